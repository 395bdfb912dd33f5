// Lowers the wet signal while the dry key is loud: a peak envelope per channel, linked across
// channels by the maximum, into a soft-knee 4:1 gain curve, smoothed per sample.
#pragma once

#include "FloatLanes.h"
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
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
    // Per sample, whatever the rate; the step is 1 - 0.995 in single precision.
    static constexpr float gainSmoothing = 0.995f;
    static constexpr float gainSmoothingStep = 1.0f - gainSmoothing;

    class StereoGains;

    // Allocates (one follower per channel); not for the audio thread. Leaves the calling
    // thread's floating-point modes as it found them.
    void prepare(double newSampleRate, int maximumBlockSize, int numChannels);
    // strength is "focusStrength" (0..100: threshold 0 to -60 dB, not clamped), recoveryMs is
    // "focusRecovery" (at least 5 ms is used).
    void setParameters(float strength, float recoveryMs) noexcept;
    // Ducks wet in place, driven by key. key must have at least as many channels and samples
    // as wet, and wet no more channels than were prepared. Allocates nothing.
    void process(juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& key) noexcept;
    // The gains process would apply to a stereo wet buffer for the stereo key, worked out ahead
    // (the followers move on as process would move them) into gains[0..key's samples).
    void stereoGains(const juce::AudioBuffer<float>& key, float* gains) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    float getThresholdDb() const noexcept { return thresholdDb; }
    float getThresholdGain() const noexcept { return thresholdGain; }
    float getRatio() const noexcept { return ratio; }
    float getAttackMs() const noexcept { return attackMs; }
    float getSmoothedGain() const noexcept { return smoothedGain; }
    const std::vector<FollowerState>& getFollowers() const noexcept { return followers; }

private:
    // A follower's coefficients, each with 1 - coefficient made ahead (the same value as made
    // per sample).
    struct FollowerCoefficients {
        float attack, release, oneMinusAttack, oneMinusRelease;

        explicit FollowerCoefficients(const FollowerState& f) noexcept :
            attack(f.attackCoef), release(f.releaseCoef), oneMinusAttack(1.0f - f.attackCoef),
            oneMinusRelease(1.0f - f.releaseCoef)
        {
        }
    };

    // One step of a peak follower for the key magnitude a: the attack coefficient while the key
    // rises above the envelope, the release coefficient otherwise. (Both worked out, then one
    // chosen: which one depends on the signal, and a branch on it is mispredicted often enough to
    // cost more than the choice adds to the recursion.)
    static float followStep(float a, float envelope, const FollowerCoefficients& k) noexcept
    {
        const float rising = k.oneMinusAttack * a + k.attack * envelope;
        const float falling = k.oneMinusRelease * a + k.release * envelope;
        // (In lanes: with SSE the compiler keeps the choice a selection.)
        const float next = select(FloatLanes::splat(a) > FloatLanes::splat(envelope), FloatLanes::splat(rising),
                                  FloatLanes::splat(falling))
                               .lane(0);
        // A non-finite key would hold the envelope (and the ducking) there for good.
        return std::isfinite(next) ? next : 0.0f;
    }

    // The gain for a linked detector level m, before smoothing: 1 up to the threshold.
    float targetGain(float m) const noexcept { return m > thresholdGain ? gainAboveThreshold(m) : 1.0f; }
    float gainAboveThreshold(float m) const noexcept;

    std::vector<FollowerState> followers;
    float sampleRate = 44100.0f;
    float thresholdDb = 0.0f;
    float thresholdGain = 1.0f;
    float ratio = fixedRatio;
    float attackMs = fixedAttackMs;
    float smoothedGain = 1.0f;
};

// The ducker's gain sample by sample for a stereo key, for running it inside another loop:
// the followers and the smoothed gain sit in locals until the object goes, when they are
// written back. The gains are those process applies.
class FocusDucker::StereoGains {
public:
    explicit StereoGains(FocusDucker& ducker) noexcept :
        owner(ducker), left(ducker.followers[0]), right(ducker.followers[1]),
        envelopeLeft(ducker.followers[0].envelope), envelopeRight(ducker.followers[1].envelope),
        gain(ducker.smoothedGain)
    {
    }
    ~StereoGains()
    {
        owner.followers[0].envelope = envelopeLeft;
        owner.followers[1].envelope = envelopeRight;
        owner.smoothedGain = gain;
    }
    StereoGains(const StereoGains&) = delete;
    StereoGains& operator=(const StereoGains&) = delete;

    float next(float keyLeft, float keyRight) noexcept
    {
        envelopeLeft = followStep(std::abs(keyLeft), envelopeLeft, left);
        envelopeRight = followStep(std::abs(keyRight), envelopeRight, right);
        const float m = std::max(std::max(0.0f, envelopeLeft), envelopeRight);
        gain = owner.targetGain(m) * gainSmoothingStep + gain * gainSmoothing;
        return gain;
    }

private:
    FocusDucker& owner;
    const FollowerCoefficients left, right;
    float envelopeLeft, envelopeRight;
    float gain;
};
