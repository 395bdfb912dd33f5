// A tanh saturation of the wet signal at twice the sample rate, drive 0 to 12 dB from the
// "colorWarmth" amount; bypassed entirely while the amount is 0.1 or less.
#pragma once

#include "HalfBandOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

class WarmthSaturator {
public:
    static constexpr float enableThreshold = 0.1f;
    static constexpr float maxDriveDb = 12.0f;
    static constexpr double rampSeconds = 0.002;

    // Sets up a new 2x oversampler for this channel count and largest block (allocates; not
    // for the audio thread) and sets the amount to 0.
    void prepare(double sampleRate, int maximumBlockSize, int numChannels);
    // amount is "colorWarmth", 0..100 (clamped): drive 1 to 3.98, enabled above 0.1.
    void setAmount(float amount) noexcept;
    // In place when enabled. The buffer must fit what was prepared: no more channels (further
    // channels are left as they are), no more samples than maximumBlockSize (longer blocks run
    // in pieces of that size). Allocates nothing.
    void process(juce::AudioBuffer<float>& wet) noexcept;

    // The wave shaper: tanh(0.85 v + 0.15 v |v|), odd-symmetric.
    static float shape(float v) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    float getCurrentDrive() const noexcept { return drive.getCurrentValue(); }
    float getTargetDrive() const noexcept { return drive.getTargetValue(); }
    bool isDriveGliding() const noexcept { return drive.isSmoothing(); }

private:
    void saturate(float* const* channels, int numChannels, int offset, int numSamples) noexcept;

    HalfBandOversampler oversampler;
    juce::SmoothedValue<float> drive;
    bool enabled = false;
};
