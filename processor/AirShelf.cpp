#include "AirShelf.h"

#include <algorithm>
#include <cmath>

void AirShelf::prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
{
    sampleRate = static_cast<float>(newSampleRate);

    filters.resize(static_cast<std::size_t>(std::max(1, numChannels)));
    // Second-order coefficient sets of their own before the reset, so that the state is sized
    // here and gain changes only overwrite values in place.
    const auto flat = makeCoefficients(0.0f);
    for (auto& filter : filters) {
        filter.coefficients = new juce::dsp::IIR::Coefficients<float>(flat);
        filter.reset();
    }

    gainDb.setCurrentAndTargetValue(0.0f);
    gainDb.reset(static_cast<double>(sampleRate), rampSeconds);

    setShelfGain(0.0f);
}

void AirShelf::setAmount(float amount) noexcept
{
    const float a = juce::jlimit(0.0f, 100.0f, amount);
    gainDb.setTargetValue(a * 12.0f / 100.0f);
}

void AirShelf::setShelfGain(float newGainDb) noexcept
{
    install(makeCoefficients(newGainDb));
}

void AirShelf::process(juce::AudioBuffer<float>& buffer) noexcept
{
    const float g = gainDb.getNextValue();

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    jassert(numChannels <= getNumChannels());

    // g is fixed for the call, so at most one new set per block, before the first sample.
    if (numChannels > 0 && numSamples > 0 && g != lastGainDb) {
        lastGainDb = g;
        install(makeCoefficients(g));
    }

    for (int c = 0; c < numChannels; ++c) {
        auto& filter = filters[static_cast<std::size_t>(c)];
        float* samples = buffer.getWritePointer(c);

        for (int i = 0; i < numSamples; ++i) {
            const float y = filter.processSample(samples[i]);
            // A non-finite sample would stay in the recursion for good: start it afresh.
            if (!std::isfinite(y))
                filter.reset();
            samples[i] = y;
        }
    }
}

float AirShelf::corner() const noexcept
{
    return std::min(shelfFrequency, sampleRate * maxCornerFraction);
}

std::array<float, 6> AirShelf::makeCoefficients(float shelfGainDb) const noexcept
{
    const float gainFactor = juce::Decibels::decibelsToGain(shelfGainDb);
    return juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf(static_cast<double>(sampleRate), corner(), q,
                                                                   gainFactor);
}

void AirShelf::install(const std::array<float, 6>& values) noexcept
{
    for (auto& filter : filters)
        *filter.coefficients = values;
}
