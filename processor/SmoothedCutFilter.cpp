#include "SmoothedCutFilter.h"

#include <algorithm>
#include <cmath>

SmoothedCutFilter::SmoothedCutFilter(Kind filterKind) noexcept : kind(filterKind) {}

void SmoothedCutFilter::prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
{
    sampleRate = static_cast<float>(newSampleRate);

    filters.resize(static_cast<std::size_t>(std::max(1, numChannels)));
    // Every filter gets a second-order coefficient set of its own before its state is reset,
    // so the state is sized here and later coefficient changes only overwrite values in place.
    const auto initial = makeCoefficients(startCutoff);
    for (auto& filter : filters) {
        filter.coefficients = new juce::dsp::IIR::Coefficients<float>(initial);
        filter.reset();
    }

    cutoff.reset(static_cast<double>(sampleRate), rampSeconds);
    cutoff.setCurrentAndTargetValue(startCutoff);

    setCoefficientsNow(startCutoff);
}

void SmoothedCutFilter::setCutoffTarget(float hz) noexcept
{
    const float v = hz < minCutoff ? minCutoff : std::min(hz, maxCutoff);
    cutoff.setTargetValue(v);
}

void SmoothedCutFilter::setCoefficientsNow(float hz) noexcept
{
    install(makeCoefficients(hz));
}

void SmoothedCutFilter::process(juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    jassert(numChannels <= getNumChannels());

    for (int c = 0; c < numChannels; ++c) {
        auto& filter = filters[static_cast<std::size_t>(c)];
        float* samples = buffer.getWritePointer(c);

        for (int i = 0; i < numSamples; ++i) {
            const float f = cutoff.getNextValue();
            if (f != lastCutoff) {
                lastCutoff = f;
                install(makeCoefficients(f));
            }

            const float y = filter.processSample(samples[i]);
            // A non-finite sample would stay in the recursion for good: start it afresh.
            if (!std::isfinite(y))
                filter.reset();
            samples[i] = y;
        }
    }
}

float SmoothedCutFilter::cornerFor(float hz) const noexcept
{
    return std::min(hz, sampleRate * maxCornerFraction);
}

std::array<float, 6> SmoothedCutFilter::makeCoefficients(float hz) const noexcept
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto rate = static_cast<double>(sampleRate);
    const float corner = cornerFor(hz);
    return kind == Kind::lowPass ? Maker::makeLowPass(rate, corner, q) : Maker::makeHighPass(rate, corner, q);
}

void SmoothedCutFilter::install(const std::array<float, 6>& values) noexcept
{
    // Overwrites the values of the existing coefficient sets; their storage already holds a
    // second-order set, so nothing is allocated.
    for (auto& filter : filters)
        *filter.coefficients = values;
}
