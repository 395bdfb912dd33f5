// A second-order low-pass or high-pass per channel whose cutoff glides linearly to its target.
#pragma once

#include "BiquadRuns.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

class SmoothedCutFilter {
public:
    enum class Kind { lowPass, highPass };

    static constexpr float q = 0.7071f;
    static constexpr float minCutoff = 20.0f;
    static constexpr float maxCutoff = 20000.0f;
    static constexpr float startCutoff = 20000.0f;
    static constexpr double rampSeconds = 0.002;
    // Highest corner handed to the coefficient makers, as a fraction of the sample rate: the
    // designs turn unstable at and above half the rate. 0.46 keeps a clear margin there and
    // still leaves the whole 20..20000 Hz range untouched from 43479 Hz up.
    static constexpr float maxCornerFraction = 0.46f;

    explicit SmoothedCutFilter(Kind filterKind) noexcept;

    // Allocates (a state per channel); not for the audio thread.
    void prepare(double newSampleRate, int maximumBlockSize, int numChannels);
    // Clamps to 20..20000 Hz and glides there over the ramp (jumps before the first prepare).
    void setCutoffTarget(float hz) noexcept;
    // Makes coefficients for hz and uses them for every channel at once.
    void setCoefficientsNow(float hz) noexcept;
    // In place; the ramp advances once per sample of each channel, running on from one
    // channel to the next. Allocates nothing. The buffer must not have more channels than
    // were prepared (further channels are left as they are).
    void process(juce::AudioBuffer<float>& buffer) noexcept;
    // first.process (buffer), then second.process (buffer): the same bits, in one pass while
    // neither glides.
    static void processInSeries(SmoothedCutFilter& first, SmoothedCutFilter& second,
                                juce::AudioBuffer<float>& buffer) noexcept;

    // For running the filter inside a caller's own loop over a block of this size: when the
    // cutoff does not glide, settles on the target's coefficients (as the block's first sample
    // would) and tells that the whole block runs on them.
    bool holdsSteady(int numChannels, int numSamples) noexcept;
    // Channels 0 and 1 for such a loop, and their state back afterwards.
    StereoBiquad stereoFilter() const noexcept { return {coefficients, states[0], states[1]}; }
    void keepState(const StereoBiquad& filter) noexcept { filter.store(states[0], states[1]); }

    // The corner that the coefficient maker is given for a cutoff of hz at the current rate.
    float cornerFor(float hz) const noexcept;

    Kind getKind() const noexcept { return kind; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getLastCutoff() const noexcept { return lastCutoff; }
    float getCurrentCutoff() const noexcept { return cutoff.getCurrentValue(); }
    float getTargetCutoff() const noexcept { return cutoff.getTargetValue(); }
    bool isGliding() const noexcept { return cutoff.isSmoothing(); }
    int getNumChannels() const noexcept { return static_cast<int>(states.size()); }
    // The normalised coefficients (b0, b1, b2, a1, a2) every channel runs with.
    const SecondOrderCoefficients<float>& getCoefficients() const noexcept { return coefficients; }
    const BiquadState& getState(int channel) const noexcept { return states[static_cast<std::size_t>(channel)]; }

private:
    std::array<float, 6> makeCoefficients(float hz) const noexcept;
    int channelsToProcess(const juce::AudioBuffer<float>& buffer) const noexcept;
    void processGliding(float* const* channels, int numChannels, int numSamples) noexcept;

    const Kind kind;
    float sampleRate = 44100.0f;
    float lastCutoff = startCutoff;
    juce::SmoothedValue<float> cutoff;
    SecondOrderCoefficients<float> coefficients = passThroughSecondOrder;
    std::vector<BiquadState> states;
};
