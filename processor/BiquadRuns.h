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

// Two filters in series on a stereo signal in one register: the first's left and right in lanes
// 0 and 1 on sample k, the second's in lanes 2 and 3 on sample k - 1, on what the first gave a step
// earlier. One step runs both, and each lane runs its own filter's operations. A run starts with
// stepFirst (the second has no sample yet) and ends with stepSecond (the first has none left).
struct SkewedStereoBiquads {
    SecondOrderCoefficients<FloatLanes> c;
    FloatLanes s1, s2;
    FloatLanes firstOut; // the first filter's output of the step before, in lanes 0 and 1

    SkewedStereoBiquads(const StereoBiquad& first, const StereoBiquad& second) noexcept :
        c {lowHalves(first.c.b0, second.c.b0), lowHalves(first.c.b1, second.c.b1), lowHalves(first.c.b2, second.c.b2),
           lowHalves(first.c.a1, second.c.a1), lowHalves(first.c.a2, second.c.a2)},
        s1(lowHalves(first.s1, second.s1)), s2(lowHalves(first.s2, second.s2)), firstOut(FloatLanes::splat(0.0f))
    {
    }
    // x is sample k; gives the second filter's output of sample k - 1 in lanes 0 and 1.
    FloatLanes step(FloatLanes x) noexcept
    {
        const FloatLanes y = secondOrderStepRestarting(c, s1, s2, lowHalves(x, firstOut));
        firstOut = y;
        return highHalf(y);
    }
    void stepFirst(FloatLanes x) noexcept
    {
        const FloatLanes before1 = s1, before2 = s2;
        step(x);
        s1 = lowHalves(s1, highHalf(before1));
        s2 = lowHalves(s2, highHalf(before2));
    }
    FloatLanes stepSecond() noexcept
    {
        const FloatLanes before1 = s1, before2 = s2;
        const FloatLanes out = step(FloatLanes::splat(0.0f));
        s1 = lowHalves(before1, highHalf(s1));
        s2 = lowHalves(before2, highHalf(s2));
        return out;
    }
    void split(StereoBiquad& first, StereoBiquad& second) const noexcept
    {
        first.s1 = s1;
        first.s2 = s2;
        second.s1 = highHalf(s1);
        second.s2 = highHalf(s2);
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
