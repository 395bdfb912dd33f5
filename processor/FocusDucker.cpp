/*
 * Turns the level of a key signal into a gain and multiplies the wet signal by it. prepare comes
 * first, as it creates the followers that setParameters then tunes and that processing steps
 * through. For each sample the channel envelopes advance, the largest goes through the gain curve,
 * and the result is smoothed. Envelopes and smoothed gain carry over between blocks and are
 * advanced by both process and stereoGains, so running both on one block would move them twice.
 */
#include "FocusDucker.h"

#include <algorithm>
#include <cmath>

void FocusDucker::prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
{
    // Our work runs under the modes block processing uses; the caller's come back on return,
    // since the host's thread also runs other code (other plug-ins among it).
    const juce::ScopedNoDenormals noDenormals;

    sampleRate = static_cast<float>(newSampleRate);

    followers.resize(static_cast<std::size_t>(std::max(1, numChannels)));
    for (auto& follower : followers) {
        follower.sampleRate = sampleRate;
        // Starting values of 1 ms and 150 ms; at 48 kHz the attack coefficient is exp(-1/48),
        // about 0.979. They replace earlier settings, so setParameters has to follow each prepare.
        follower.attackCoef = std::exp(-1.0f / (follower.sampleRate * 0.001f));
        follower.releaseCoef = std::exp(-1.0f / (follower.sampleRate * 0.15f));
        follower.envelope = 0.0f;
    }

    for (auto& follower : followers)
        follower.envelope = 0.0f;
    smoothedGain = 1.0f;
}

void FocusDucker::setParameters(float strength, float recoveryMs) noexcept
{
    thresholdDb = -(strength * 60.0f / 100.0f);
    // Kept as a linear level too, so targetGain can pass quiet samples without a logarithm:
    // strength 50 gives -30 dB, about 0.0316.
    thresholdGain = thresholdDb > -100.0f ? std::pow(10.0f, thresholdDb * 0.05f) : 0.0f;
    ratio = fixedRatio;
    attackMs = fixedAttackMs;

    const float r = std::max(recoveryMs, minRecoveryMs);
    // Only coefficients change; the envelopes keep their levels, so a parameter can move while
    // sound is running.
    for (auto& follower : followers) {
        follower.attackCoef = std::exp(-1.0f / (attackMs * 0.001f * follower.sampleRate));
        follower.releaseCoef = std::exp(-1.0f / (r * 0.001f * follower.sampleRate));
    }
}

float FocusDucker::gainAboveThreshold(float m) const noexcept
{
    // The floor of -100 dB also keeps zero away from the logarithm.
    const float level = m > 0.0f ? std::max(20.0f * std::log10(m), -100.0f) : -100.0f;
    const float over = level - thresholdDb;
    const float knee = over < 6.0f ? over * over / 24.0f : over - 3.0f;
    // At ratio 4 three quarters of knee comes off: 17 dB gives -12.75 dB, a gain of about 0.23.
    const float reduction = -(knee * (1.0f - 1.0f / ratio));
    return reduction > -100.0f ? std::pow(10.0f, reduction * 0.05f) : 0.0f;
}

void FocusDucker::stereoGains(const juce::AudioBuffer<float>& key, float* gains) noexcept
{
    jassert(key.getNumChannels() >= 2 && followers.size() >= 2);
    const float* keyLeft = key.getReadPointer(0);
    const float* keyRight = key.getReadPointer(1);
    // Holds the detector state until it is destroyed on return; gains needs room for all of key's
    // samples.
    StereoGains g(*this);
    for (int i = 0; i < key.getNumSamples(); ++i)
        gains[i] = g.next(keyLeft[i], keyRight[i]);
}

void FocusDucker::process(juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& key) noexcept
{
    const int numChannels = wet.getNumChannels();
    const int numSamples = wet.getNumSamples();
    jassert(numChannels <= static_cast<int>(followers.size()));
    jassert(key.getNumChannels() >= numChannels && key.getNumSamples() >= numSamples);

    float* const* wetChannels = wet.getArrayOfWritePointers();
    const float* const* keyChannels = key.getArrayOfReadPointers();

    if (numChannels == 2) {
        // Gives the gains of the general loop below, with the coefficients made once instead of
        // per sample.
        StereoGains gains(*this);
        float* left = wetChannels[0];
        float* right = wetChannels[1];
        for (int i = 0; i < numSamples; ++i) {
            const float g = gains.next(keyChannels[0][i], keyChannels[1][i]);
            left[i] *= g;
            right[i] *= g;
        }
        return;
    }

    // Every follower must step before any channel is scaled, since they all share one gain.
    for (int i = 0; i < numSamples; ++i) {
        float m = 0.0f;
        for (int c = 0; c < numChannels; ++c) {
            auto& f = followers[static_cast<std::size_t>(c)];
            f.envelope = followStep(std::abs(keyChannels[c][i]), f.envelope, FollowerCoefficients(f));
            m = std::max(m, f.envelope);
        }

        // Covers about 63% of a change in 200 samples.
        smoothedGain = targetGain(m) * gainSmoothingStep + smoothedGain * gainSmoothing;

        for (int c = 0; c < numChannels; ++c)
            wetChannels[c][i] *= smoothedGain;
    }
}
