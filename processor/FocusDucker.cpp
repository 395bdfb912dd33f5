#include "FocusDucker.h"

#include <algorithm>
#include <cmath>

namespace {

// 1 - 0.995 in single precision; per sample, whatever the rate.
constexpr float gainSmoothing = 0.995f;
constexpr float gainSmoothingStep = 1.0f - gainSmoothing;

} // namespace

void FocusDucker::prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
{
    sampleRate = static_cast<float>(newSampleRate);

    followers.resize(static_cast<std::size_t>(std::max(1, numChannels)));
    for (auto& follower : followers) {
        follower.sampleRate = sampleRate;
        follower.attackCoef = std::exp(-1.0f / (follower.sampleRate * 0.001f));
        follower.releaseCoef = std::exp(-1.0f / (follower.sampleRate * 0.15f));
        follower.envelope = 0.0f;
    }

    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);

    for (auto& follower : followers)
        follower.envelope = 0.0f;
    smoothedGain = 1.0f;
}

void FocusDucker::setParameters(float strength, float recoveryMs) noexcept
{
    thresholdDb = -(strength * 60.0f / 100.0f);
    thresholdGain = thresholdDb > -100.0f ? std::pow(10.0f, thresholdDb * 0.05f) : 0.0f;
    ratio = fixedRatio;
    attackMs = fixedAttackMs;

    const float r = std::max(recoveryMs, minRecoveryMs);
    for (auto& follower : followers) {
        follower.attackCoef = std::exp(-1.0f / (attackMs * 0.001f * follower.sampleRate));
        follower.releaseCoef = std::exp(-1.0f / (r * 0.001f * follower.sampleRate));
    }
}

void FocusDucker::process(juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& key) noexcept
{
    const int numChannels = wet.getNumChannels();
    const int numSamples = wet.getNumSamples();
    jassert(numChannels <= static_cast<int>(followers.size()));
    jassert(key.getNumChannels() >= numChannels && key.getNumSamples() >= numSamples);

    float* const* wetChannels = wet.getArrayOfWritePointers();
    const float* const* keyChannels = key.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i) {
        float m = 0.0f;
        for (int c = 0; c < numChannels; ++c) {
            auto& follower = followers[static_cast<std::size_t>(c)];
            const float a = std::abs(keyChannels[c][i]);
            const float coef = a > follower.envelope ? follower.attackCoef : follower.releaseCoef;
            follower.envelope = (1.0f - coef) * a + coef * follower.envelope;
            // A non-finite key would hold the envelope (and the ducking) there for good.
            if (!std::isfinite(follower.envelope))
                follower.envelope = 0.0f;
            m = std::max(m, follower.envelope);
        }

        float g = 1.0f;
        if (m > thresholdGain) {
            const float level = m > 0.0f ? std::max(20.0f * std::log10(m), -100.0f) : -100.0f;
            const float over = level - thresholdDb;
            const float knee = over < 6.0f ? over * over / 24.0f : over - 3.0f;
            const float reduction = -(knee * (1.0f - 1.0f / ratio));
            g = reduction > -100.0f ? std::pow(10.0f, reduction * 0.05f) : 0.0f;
        }

        smoothedGain = g * gainSmoothingStep + smoothedGain * gainSmoothing;

        for (int c = 0; c < numChannels; ++c)
            wetChannels[c][i] *= smoothedGain;
    }
}
