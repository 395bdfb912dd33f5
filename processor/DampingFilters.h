// The reverb engine's damping filters for its two channels: a first-order low-pass on the late
// reverb's input, and a first-order high-pass and low-pass that split the late reverb's output
// into a high band and a low band. JUCE's first-order filter step (dsp::IIR::Filter with a
// first-order set), with left and right, and both band filters, side by side in lanes.
#pragma once

#include "FilterSteps.h"
#include "earlyref.h"

#include <array>

class DampingFilters {
public:
    // New coefficients as JUCE's makers give them (b0, b1, a0, a1): lowPass for the input
    // low-pass and the low band, highPass for the high band. The states stay.
    void setCoefficients(const std::array<float, 4>& lowPass, const std::array<float, 4>& highPass) noexcept;
    // Zeroes the input low-pass's states.
    void clearInput() noexcept;
    // Zeroes every state.
    void clear() noexcept;

    // lateIn[c][i] := input low-pass of (send x early[c][i] + lateIn[c][i]), for c = 0, 1.
    void filterLateInput(float send, const float* const* early, float* const* lateIn, int numSamples) noexcept;
    // The same input low-pass, for the early reflections to run in their own last loop as they
    // put out early[c][i] (earlyref_f::processFeeding); then its state back from there.
    rvb::earlyref_f::OutputFeed lateInputFeed(float send, float* const* lateIn) const noexcept
    {
        return {lowPass.b0, lowPass.b1, lowPass.a1, send, {inputState[0], inputState[1]}, {lateIn[0], lateIn[1]}};
    }
    void keepLateInputState(const rvb::earlyref_f::OutputFeed& feed) noexcept
    {
        inputState[0] = feed.state[0];
        inputState[1] = feed.state[1];
    }
    // bands[c][i] := high-pass of late[c][i] x hiGain + low-pass of late[c][i] x loGain, for
    // c = 0, 1. bands may be late itself.
    void splitBands(const float* const* late, float* const* bands, int numSamples, float hiGain, float loGain) noexcept;
    // The same bands handed to finish(i, left, right) sample by sample instead of stored: what the
    // caller does with them runs in the same loop, beside the filters' recursion.
    template <typename Finish>
    void splitBandsThen(const float* const* late, int numSamples, float hiGain, float loGain, Finish&& finish) noexcept
    {
        // Lanes 0 and 1: the high-pass of left and right; lanes 2 and 3: the low-pass.
        const auto c = inLanes(highPass, lowPass);
        const FloatLanes gains = FloatLanes::of(hiGain, hiGain, loGain, loGain);
        FloatLanes s = FloatLanes::of(highPassState[0], highPassState[1], lowPassState[0], lowPassState[1]);
        const float* lateL = late[0];
        const float* lateR = late[1];
        for (int i = 0; i < numSamples; ++i) {
            const FloatLanes x = FloatLanes::loadPair(lateL + i, lateR + i);
            const FloatLanes weighted = firstOrderStep(c, s, lowHalves(x, x)) * gains;
            float band[2];
            storePair(weighted + highHalf(weighted), band, band + 1);
            finish(i, band[0], band[1]);
        }
        highPassState[0] = s.lane(0);
        highPassState[1] = s.lane(1);
        lowPassState[0] = s.lane(2);
        lowPassState[1] = s.lane(3);
    }

    const FirstOrderCoefficients<float>& getLowPass() const noexcept { return lowPass; }
    const FirstOrderCoefficients<float>& getHighPass() const noexcept { return highPass; }
    float getInputState(int channel) const noexcept { return inputState[channel]; }
    float getHighPassState(int channel) const noexcept { return highPassState[channel]; }
    float getLowPassState(int channel) const noexcept { return lowPassState[channel]; }

private:
    FirstOrderCoefficients<float> lowPass = passThroughFirstOrder;
    FirstOrderCoefficients<float> highPass = passThroughFirstOrder;
    float inputState[2] = {};
    float highPassState[2] = {};
    float lowPassState[2] = {};
};
