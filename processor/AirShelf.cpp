/*
 * Boosts the treble with one shelf filter per channel, all running on shared coefficients.
 * setAmount only moves the ramp's target; beginBlock takes a step and remakes the coefficients
 * when the gain has changed, and then the samples run. prepare must come first, since it sizes the
 * filter states and the ramp.
 */
#include "AirShelf.h"

#include "wide_clones.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

void AirShelf::prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
{
    sampleRate = static_cast<float>(newSampleRate);

    states.assign(static_cast<std::size_t>(std::max(1, numChannels)), BiquadState {});

    gainDb.setCurrentAndTargetValue(0.0f);
    gainDb.reset(static_cast<double>(sampleRate), rampSeconds);

    setShelfGain(0.0f);
}

void AirShelf::setAmount(float amount) noexcept
{
    const float a = juce::jlimit(0.0f, 100.0f, amount);
    // Linear in decibels: an amount of 50 gives 6 dB.
    gainDb.setTargetValue(a * 12.0f / 100.0f);
}

void AirShelf::setShelfGain(float newGainDb) noexcept
{
    coefficients = normalised(makeCoefficients(newGainDb));
}

void AirShelf::beginBlock(int numChannels, int numSamples) noexcept
{
    // The 2 ms ramp counts 96 steps at 48 kHz, so a glide spreads over 96 blocks. An empty block
    // uses up a step too.
    const float g = gainDb.getNextValue();
    // g is fixed for the block, so at most one new set per block, before the first sample.
    if (numChannels > 0 && numSamples > 0 && g != lastGainDb) {
        lastGainDb = g;
        setShelfGain(g);
    }
}

RVB_WIDE_CLONES void AirShelf::process(juce::AudioBuffer<float>& buffer) noexcept
{
    jassert(buffer.getNumChannels() <= getNumChannels());
    const int numChannels = std::min(buffer.getNumChannels(), getNumChannels());
    const int numSamples = buffer.getNumSamples();

    beginBlock(numChannels, numSamples);
    runBiquad(coefficients, states.data(), buffer.getArrayOfWritePointers(), numChannels, numSamples);
}

float AirShelf::corner() const noexcept
{
    // At 16 kHz the limit is 7360 Hz, so the shelf moves down from 10 kHz.
    return std::min(shelfFrequency, sampleRate * maxCornerFraction);
}

std::array<float, 6> AirShelf::makeCoefficients(float shelfGainDb) const noexcept
{
    const float gainFactor = juce::Decibels::decibelsToGain(shelfGainDb);
    return juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf(static_cast<double>(sampleRate), corner(), q,
                                                                   gainFactor);
}
