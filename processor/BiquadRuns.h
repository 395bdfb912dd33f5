// Second-order filters run over whole blocks of a buffer's channels, in place, with JUCE's
// filter step: coefficients and state in locals for the block, left and right in the lanes of
// one register, and two filters in a row fused into one pass (their recursions, latency-bound
// each, then run side by side). A channel's recursion restarts
// (state zero) after a non-finite output. Each channel gives exactly the bits that running
// dsp::IIR::Filter::processSample over it sample by sample gives.
#pragma once

#include "FilterSteps.h"

// One second-order filter's state for one channel.
struct BiquadState {
    float s1 = 0.0f;
    float s2 = 0.0f;
};

// One second-order filter for a pair of channels, in lanes 0 and 1, with coefficients and
// state in locals while a block runs (then stored back).
struct StereoBiquad {
    SecondOrderCoefficients<FloatLanes> c;
    FloatLanes s1, s2;

    StereoBiquad(const SecondOrderCoefficients<float>& coefficients, const BiquadState& a,
                 const BiquadState& b) noexcept :
        c(inLanes(coefficients, coefficients)),
        s1(FloatLanes::of(a.s1, b.s1, 0.0f, 0.0f)), s2(FloatLanes::of(a.s2, b.s2, 0.0f, 0.0f))
    {
    }
    FloatLanes step(FloatLanes x) noexcept { return secondOrderStepRestarting(c, s1, s2, x); }
    void store(BiquadState& a, BiquadState& b) const noexcept
    {
        a = {s1.lane(0), s2.lane(0)};
        b = {s1.lane(1), s2.lane(1)};
    }
};

// Every channel through the filter c; states holds one entry per channel.
void runBiquad(const SecondOrderCoefficients<float>& c, BiquadState* states, float* const* channels, int numChannels,
               int numSamples) noexcept;

// Every channel through the filter first and then through second, as runBiquad with first and
// then runBiquad with second would do, in one pass.
void runBiquadCascade(const SecondOrderCoefficients<float>& first, BiquadState* firstStates,
                      const SecondOrderCoefficients<float>& second, BiquadState* secondStates, float* const* channels,
                      int numChannels, int numSamples) noexcept;
