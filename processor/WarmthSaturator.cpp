#include "WarmthSaturator.h"

#include <cmath>

namespace {

bool allFinite(const juce::dsp::AudioBlock<float>& block) noexcept
{
    for (std::size_t c = 0; c < block.getNumChannels(); ++c) {
        const float* samples = block.getChannelPointer(c);
        for (std::size_t i = 0; i < block.getNumSamples(); ++i)
            if (!std::isfinite(samples[i]))
                return false;
    }
    return true;
}

} // namespace

void WarmthSaturator::prepare(double sampleRate, int maximumBlockSize, int numChannels)
{
    using Oversampler = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampler>(static_cast<std::size_t>(numChannels), 1,
                                                Oversampler::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing(static_cast<std::size_t>(maximumBlockSize));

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

float WarmthSaturator::shape(float v) noexcept
{
    const float sign = v >= 0.0f ? 1.0f : -1.0f;
    return std::tanh(sign * (v * v) * 0.15f + v * 0.85f);
}

void WarmthSaturator::process(juce::AudioBuffer<float>& wet) noexcept
{
    if (!enabled || oversampler == nullptr)
        return;

    juce::dsp::AudioBlock<float> block(wet);
    // A non-finite sample would stay in the oversampler's filters for good; seen at the input
    // or the output of a block, they are cleared once the block is done.
    bool finite = allFinite(block);

    auto up = oversampler->processSamplesUp(block);
    for (std::size_t c = 0; c < up.getNumChannels(); ++c) {
        float* samples = up.getChannelPointer(c);
        for (std::size_t i = 0; i < up.getNumSamples(); ++i)
            samples[i] = shape(drive.getNextValue() * samples[i]);
    }
    oversampler->processSamplesDown(block);

    finite = finite && allFinite(block);
    if (!finite)
        oversampler->reset();
}
