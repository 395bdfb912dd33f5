// A 10 kHz high shelf per channel, 0 to 12 dB from the "colorAir" amount; the gain glides one
// step per processed block.
#pragma once

#include "BiquadRuns.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

class AirShelf {
public:
    static constexpr float q = 0.7071f;
    static constexpr float shelfFrequency = 10000.0f;
    static constexpr float maxGainDb = 12.0f;
    static constexpr double rampSeconds = 0.002;
    // Like the cut filters, the shelf corner is kept below half the sample rate with a margin;
    // 10 kHz stays untouched from 21740 Hz up.
    static constexpr float maxCornerFraction = 0.46f;

    // Allocates (a state per channel); not for the audio thread.
    void prepare(double newSampleRate, int maximumBlockSize, int numChannels);
    // amount is "colorAir", 0..100 (clamped); sets the target of the shelf gain, 0..12 dB.
    void setAmount(float amount) noexcept;
    // Makes shelf coefficients for this gain and uses them for every channel.
    void setShelfGain(float newGainDb) noexcept;
    // In place; takes one ramp step per call, whatever the block length. Allocates nothing.
    // The buffer must not have more channels than were prepared (further channels are left as
    // they are).
    void process(juce::AudioBuffer<float>& buffer) noexcept;

    // For running the shelf inside a caller's own loop over a block: takes the block's ramp
    // step and sets its coefficients, as process does before its first sample.
    void beginBlock(int numChannels, int numSamples) noexcept;
    // Channels 0 and 1 for such a loop, and their state back afterwards.
    StereoBiquad stereoFilter() const noexcept { return {coefficients, states[0], states[1]}; }
    void keepState(const StereoBiquad& filter) noexcept { filter.store(states[0], states[1]); }

    // The shelf corner that the coefficient maker is given at the current rate.
    float corner() const noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    float getLastGainDb() const noexcept { return lastGainDb; }
    float getCurrentGainDb() const noexcept { return gainDb.getCurrentValue(); }
    float getTargetGainDb() const noexcept { return gainDb.getTargetValue(); }
    bool isGliding() const noexcept { return gainDb.isSmoothing(); }
    int getNumChannels() const noexcept { return static_cast<int>(states.size()); }
    // The normalised coefficients (b0, b1, b2, a1, a2) every channel runs with.
    const SecondOrderCoefficients<float>& getCoefficients() const noexcept { return coefficients; }

private:
    std::array<float, 6> makeCoefficients(float shelfGainDb) const noexcept;

    float sampleRate = 44100.0f;
    float lastGainDb = 0.0f;
    juce::SmoothedValue<float> gainDb;
    SecondOrderCoefficients<float> coefficients = passThroughSecondOrder;
    std::vector<BiquadState> states;
};
