// Lowers the wet signal while the dry key is loud: a peak envelope per channel, linked across
// channels by the maximum, into a soft-knee 4:1 gain curve, smoothed per sample.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

struct FollowerState {
    float sampleRate = 44100.0f;
    float attackCoef = 0.0f; // one-pole coefficient while the input rises above the envelope
    float releaseCoef = 0.0f; // otherwise
    float envelope = 0.0f; // linear peak level
};

class FocusDucker {
public:
    static constexpr float fixedRatio = 4.0f;
    static constexpr float fixedAttackMs = 1.0f;
    static constexpr float minRecoveryMs = 5.0f;

    // Allocates (one follower per channel); not for the audio thread. Leaves flush-to-zero
    // and denormals-are-zero switched on for the calling thread.
    void prepare(double newSampleRate, int maximumBlockSize, int numChannels);
    // strength is "focusStrength" (0..100: threshold 0 to -60 dB, not clamped), recoveryMs is
    // "focusRecovery" (at least 5 ms is used).
    void setParameters(float strength, float recoveryMs) noexcept;
    // Ducks wet in place, driven by key. key must have at least as many channels and samples
    // as wet, and wet no more channels than were prepared. Allocates nothing.
    void process(juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& key) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    float getThresholdDb() const noexcept { return thresholdDb; }
    float getThresholdGain() const noexcept { return thresholdGain; }
    float getRatio() const noexcept { return ratio; }
    float getAttackMs() const noexcept { return attackMs; }
    float getSmoothedGain() const noexcept { return smoothedGain; }
    const std::vector<FollowerState>& getFollowers() const noexcept { return followers; }

private:
    std::vector<FollowerState> followers;
    float sampleRate = 44100.0f;
    float thresholdDb = 0.0f;
    float thresholdGain = 1.0f;
    float ratio = fixedRatio;
    float attackMs = fixedAttackMs;
    float smoothedGain = 1.0f;
};
