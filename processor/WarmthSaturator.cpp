#include "WarmthSaturator.h"

#include "FloatTanh.h"

#include <algorithm>

void WarmthSaturator::prepare(double sampleRate, int maximumBlockSize, int numChannels)
{
    oversampler.prepare(numChannels, maximumBlockSize);

    drive.reset(sampleRate, rampSeconds);

    setAmount(0.0f);
}

void WarmthSaturator::setAmount(float amount) noexcept
{
    const float a = juce::jlimit(0.0f, 100.0f, amount);
    const float driveDb = a * 12.0f / 100.0f;
    drive.setTargetValue(juce::Decibels::decibelsToGain(driveDb));
    enabled = a > enableThreshold;
}

namespace {

float curve(float v) noexcept
{
    const float sign = v >= 0.0f ? 1.0f : -1.0f;
    return sign * (v * v) * 0.15f + v * 0.85f;
}

} // namespace

float WarmthSaturator::shape(float v) noexcept
{
    return floatTanh(curve(v));
}

void WarmthSaturator::process(juce::AudioBuffer<float>& wet) noexcept
{
    // An empty block has nothing to saturate.
    if (!enabled || !oversampler.isPrepared() || wet.getNumSamples() == 0)
        return;

    jassert(wet.getNumChannels() <= oversampler.getNumChannels());
    const int numChannels = std::min(wet.getNumChannels(), oversampler.getNumChannels());
    const int numSamples = wet.getNumSamples();
    jassert(numSamples <= oversampler.getMaxBlockSize());
    for (int offset = 0; offset < numSamples; offset += oversampler.getMaxBlockSize())
        saturate(wet.getArrayOfWritePointers(), numChannels, offset,
                 std::min(numSamples - offset, oversampler.getMaxBlockSize()));
}

void WarmthSaturator::saturate(float* const* channels, int numChannels, int offset, int numSamples) noexcept
{
    bool finite = oversampler.up(channels, numChannels, offset, numSamples);

    if (drive.isSmoothing()) {
        // The ramp advances once per oversampled sample, channel after channel, over every
        // channel the oversampler was made for, as it did when the oversampler handed out all
        // of its channels: a block with fewer channels still moves the drive as far.
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < 2 * numSamples; ++j) {
                float& s = oversampler.oversampled(c, j);
                s = shape(drive.getNextValue() * s);
            }
        for (int c = numChannels; c < oversampler.getNumChannels(); ++c)
            for (int j = 0; j < 2 * numSamples; ++j)
                drive.getNextValue();
    } else {
        // A steady drive shapes every sample alike: the curve, then tanh a block at a time.
        const float d = drive.getTargetValue();
        const int count = 4 * numSamples;
        for (int pair = 0; pair * 2 < numChannels; ++pair) {
            float* samples = oversampler.pairSamples(pair);
            for (int i = 0; i < count; ++i)
                samples[i] = curve(d * samples[i]);
            floatTanhInPlace(samples, count);
        }
    }

    finite = oversampler.down(channels, numChannels, offset, numSamples) && finite;

    // A non-finite sample would stay in the oversampler's filters for good; seen at the input
    // or the output of a block, they are cleared once the block is done.
    if (!finite)
        oversampler.reset();
}
