/*
 * Runs a second-order low-pass or high-pass in place while its cutoff ramps linearly to a target.
 * setCutoffTarget only moves the ramp's target; the coefficients follow during processing, once
 * the ramp yields a cutoff that differs from lastCutoff. A block then either runs whole on settled
 * coefficients, which holdsSteady sees to, or goes through processGliding, which steps the ramp
 * sample by sample. The channels share one ramp and one set of coefficients, but each keeps its
 * own state. prepare has to come first, because it makes those states.
 */
#include "SmoothedCutFilter.h"

#include "wide_clones.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

SmoothedCutFilter::SmoothedCutFilter(Kind filterKind) noexcept : kind(filterKind) {}

void SmoothedCutFilter::prepare(double newSampleRate, int /*maximumBlockSize*/, int numChannels)
{
    sampleRate = static_cast<float>(newSampleRate);

    // Keeps at least one state even for a channel count of zero; assigning fresh states also wipes
    // the memory of earlier audio.
    states.assign(static_cast<std::size_t>(std::max(1, numChannels)), BiquadState {});

    cutoff.reset(static_cast<double>(sampleRate), rampSeconds);
    // reset leaves the ramp at its old target, so without this jump the first glide would start
    // there, or at 0 on a new object.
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
    coefficients = normalised(makeCoefficients(hz));
}

int SmoothedCutFilter::channelsToProcess(const juce::AudioBuffer<float>& buffer) const noexcept
{
    jassert(buffer.getNumChannels() <= getNumChannels());
    return std::min(buffer.getNumChannels(), getNumChannels());
}

bool SmoothedCutFilter::holdsSteady(int numChannels, int numSamples) noexcept
{
    if (cutoff.isSmoothing())
        return false;
    // Every sample would take the target and compare it; only the first can find it new.
    const float f = cutoff.getTargetValue();
    // An empty run leaves lastCutoff alone, so the next block with samples still finds the cutoff
    // new and makes its coefficients.
    if (numChannels > 0 && numSamples > 0 && f != lastCutoff) {
        lastCutoff = f;
        setCoefficientsNow(f);
    }
    return true;
}

void SmoothedCutFilter::process(juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = channelsToProcess(buffer);
    const int numSamples = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();

    if (holdsSteady(numChannels, numSamples))
        runBiquad(coefficients, states.data(), channels, numChannels, numSamples);
    else
        processGliding(channels, numChannels, numSamples);
}

RVB_WIDE_CLONES void SmoothedCutFilter::processInSeries(SmoothedCutFilter& first, SmoothedCutFilter& second,
                                                        juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min(first.channelsToProcess(buffer), second.channelsToProcess(buffer));
    const int numSamples = buffer.getNumSamples();
    // The joint pass needs both filters to cover the whole buffer. With one state in first and two
    // in second, a stereo buffer gives numChannels 1, and the right channel would miss second.
    if (numChannels == buffer.getNumChannels() && !first.isGliding() && !second.isGliding()) {
        // The result is known from the test above; the calls bring the coefficients up to the
        // target before they are read.
        first.holdsSteady(numChannels, numSamples);
        second.holdsSteady(numChannels, numSamples);
        runBiquadCascade(first.coefficients, first.states.data(), second.coefficients, second.states.data(),
                         buffer.getArrayOfWritePointers(), numChannels, numSamples);
        return;
    }
    first.process(buffer);
    second.process(buffer);
}

// At 44100 Hz the 0.002 s ramp has 88 steps. In a stereo block of 64 samples the left channel uses
// 64 of them and the right one the other 24, then runs its last 40 samples on the target.
RVB_WIDE_CLONES void SmoothedCutFilter::processGliding(float* const* channels, int numChannels, int numSamples) noexcept
{
    // One glide for all channels, stepped per sample of each channel in turn, so a later channel
    // goes on from where the one before left it. On purpose: the glides sound as they always have.
    // Each step that moves the cutoff makes new coefficients, which every channel then shares;
    // once the ramp is done, the rest runs on the target's coefficients.
    for (int c = 0; c < numChannels; ++c) {
        float* x = channels[c];
        BiquadState& state = states[static_cast<std::size_t>(c)];
        float s1 = state.s1;
        float s2 = state.s2;
        int i = 0;
        for (; i < numSamples && cutoff.isSmoothing(); ++i) {
            const float f = cutoff.getNextValue();
            if (f != lastCutoff) {
                lastCutoff = f;
                setCoefficientsNow(f);
            }
            x[i] = secondOrderStepRestarting(coefficients, s1, s2, x[i]);
        }
        // Must be stored before the steady rest below, which carries on from this memory.
        state = {s1, s2};

        if (i < numSamples && holdsSteady(1, numSamples - i)) {
            float* rest = x + i;
            runBiquad(coefficients, &state, &rest, 1, numSamples - i);
        }
        // Holds too when the ramp ends exactly on this channel's last sample. The channels left
        // over have no glide to step, so they run together.
        if (!cutoff.isSmoothing() && c + 1 < numChannels) {
            holdsSteady(numChannels - c - 1, numSamples);
            runBiquad(coefficients, states.data() + c + 1, channels + c + 1, numChannels - c - 1, numSamples);
            return;
        }
    }
}

float SmoothedCutFilter::cornerFor(float hz) const noexcept
{
    // At 32000 Hz the limit is 14720 Hz: a cutoff of 20000 is designed at 14720, while the ramp
    // itself still runs up to 20000.
    return std::min(hz, sampleRate * maxCornerFraction);
}

std::array<float, 6> SmoothedCutFilter::makeCoefficients(float hz) const noexcept
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto rate = static_cast<double>(sampleRate);
    const float corner = cornerFor(hz);
    return kind == Kind::lowPass ? Maker::makeLowPass(rate, corner, q) : Maker::makeHighPass(rate, corner, q);
}
