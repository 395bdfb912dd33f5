#include "ReverbEngine.h"

#include "wide_clones.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using CoefficientMaker = juce::dsp::IIR::ArrayCoefficients<float>;

// Unlike jlimit, a NaN setting ends at the low end instead of passing through.
float clampTo(float v, float low, float high) noexcept
{
    return v >= low ? (v <= high ? v : high) : low;
}

// The output clamp; a NaN sample (only a NaN level could make one) becomes silence. The limit lies a
// little above full scale on purpose: a guard against runaway sums, not a limiter for loud rooms.
float clampOutput(float v) noexcept
{
    return v == v ? clampTo(v, -1.1f, 1.1f) : 0.0f;
}

} // namespace

float ReverbEngine::lateRoomFactor(float roomSize) noexcept
{
    return roomSize * 0.7f + 0.25f;
}

float ReverbEngine::earlyRoomFactor(float roomSize) noexcept
{
    const float s = lateRoomFactor(roomSize);
    return (s - 0.25f) * 0.88f / 0.7f + 0.12f;
}

void ReverbEngine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    earlyReverb.setSampleRate(static_cast<float>(sampleRate));
    lateReverb.setSampleRate(static_cast<float>(sampleRate));
    reserveLines();

    for (auto* smoothed : {&earlySendSmoothed, &earlyLevelSmoothed, &lateLevelSmoothed, &crossMixSmoothed})
        smoothed->reset(sampleRate, levelRampSeconds);
    modRateSmoothed.reset(sampleRate, modRateRampSeconds);

    damping.clear();

    earlyReverb.clear();
    lateReverb.clear();
    updateDampingFilters();
}

void ReverbEngine::reserveLines()
{
    // Every line is sized once for the largest room factor and pre-delay that applying a block
    // can ask for, then set back: a rebuild inside process then only re-positions lines within
    // memory they already hold, and allocates nothing. Room factors never applied yet (the
    // objects' own 1.0) count as well.
    const float earlyFactor = earlyReverb.getRoomFactor();
    const std::int32_t initialDelay = earlyReverb.getInitialDelay();
    const float largestEarly = earlyRoomFactor(1.0f);
    earlyReverb.setPreDelay(maxPreDelayMs);
    if (largestEarly > earlyFactor) {
        earlyReverb.setRoomFactor(largestEarly);
        earlyReverb.setRoomFactor(earlyFactor);
    }
    // Restored in samples: going through milliseconds again could round one sample lower.
    earlyReverb.setInitialDelay(initialDelay);

    const float lateFactor = lateReverb.getRoomFactor();
    const float largestLate = lateRoomFactor(1.0f);
    if (largestLate > lateFactor) {
        lateReverb.setRoomFactor(largestLate);
        lateReverb.setRoomFactor(lateFactor);
    }
}

void ReverbEngine::reset() noexcept
{
    earlyReverb.clear();
    lateReverb.clear();
}

float ReverbEngine::limitCorner(float hz) const noexcept
{
    // Below 1 Hz (or at 0 and below) the first-order designs degenerate or turn unstable.
    const float highest = static_cast<float>(sampleRate) * maxCornerFraction;
    if (!(hz < highest))
        return highest;
    return hz > 1.0f ? hz : 1.0f;
}

void ReverbEngine::applyParameters() noexcept
{
    if (std::memcmp(&params, &appliedParams, sizeof(ReverbParams)) == 0)
        return;

    earlySendSmoothed.setTargetValue(clampTo(params.earlySend, 0.0f, 1.0f));
    earlyLevelSmoothed.setTargetValue(clampTo(params.earlyLvl, 0.0f, 1.0f));
    lateLevelSmoothed.setTargetValue(clampTo(params.lateLvl, 0.0f, 1.0f));
    crossMixSmoothed.setTargetValue(1.0f - clampTo(params.width, 0.0f, 1.0f));

    // A rebuild restarts the all-passes and the early reflections from silence, so it happens
    // only when a room factor really moves; everything else goes through the setters and the
    // tail rings on. Room sizes beyond 0..1 would outgrow the memory reserved by prepare.
    const float room = clampTo(params.roomSize, 0.0f, 1.0f);
    const float earlyFactor = earlyRoomFactor(room);
    const float lateFactor = lateRoomFactor(room);
    if (earlyFactor != earlyReverb.getRoomFactor())
        earlyReverb.setRoomFactor(earlyFactor);
    if (lateFactor != lateReverb.getRoomFactor())
        lateReverb.setRoomFactor(lateFactor);

    // Only the reflections wait for the pre-delay; the late reverb starts at once. That is the sound
    // of the product, not an oversight: moving it would change every saved project.
    earlyReverb.setPreDelay(clampTo(params.preDelay, 0.0f, maxPreDelayMs));

    const float feedback = 0.95f * params.diffusion;
    lateReverb.setAllpassmFeedback(feedback);
    lateReverb.setAllpassFeedback(feedback);
    lateReverb.setDecayTime(clampTo(params.decay, 0.1f, 10.0f));

    const float rate = clampTo(params.modRate, 0.05f, 5.0f);
    modRateSmoothed.setTargetValue(rate);
    const float noise = clampTo(25.0f - (rate - 0.05f) * 23.0f / 4.95f, 2.0f, 25.0f) * 0.001f;
    lateReverb.setModulationNoise(noise);
    lateReverb.setFeedbackNoise(noise * 1.618f);

    lateReverb.setBiquadAllpass(200.0f, 0.7f);

    // Compared as floats: a NaN never equals itself, so it always counts as a change.
    if (params.dampingHiFreq != appliedParams.dampingHiFreq || params.dampingLoFreq != appliedParams.dampingLoFreq
        || params.dampingHiMult != appliedParams.dampingHiMult || params.dampingLoMult != appliedParams.dampingLoMult)
        updateDampingFilters();

    std::memcpy(&appliedParams, &params, sizeof(ReverbParams));
}

void ReverbEngine::updateDampingFilters() noexcept
{
    // Made as plain arrays: no allocation.
    const auto lowPass = CoefficientMaker::makeFirstOrderLowPass(sampleRate, limitCorner(params.dampingHiFreq));
    const auto highPass = CoefficientMaker::makeFirstOrderHighPass(sampleRate, limitCorner(params.dampingLoFreq));
    damping.setCoefficients(lowPass, highPass);
    damping.clearInput();
    hiDampGain = juce::Decibels::decibelsToGain(-20.0f * params.dampingHiMult);
    loDampGain = juce::Decibels::decibelsToGain(-10.0f * params.dampingLoMult);
}

RVB_WIDE_CLONES void ReverbEngine::process(const float* const* input, float* const* output, int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    applyParameters();

    // Silence where the early reflections leave their output untouched (the late reverb always
    // writes its own); only what this call reads.
    if (!earlyReverb.writesOutput()) {
        const int used = std::clamp(numSamples, 0, chunkSize);
        for (int c = 0; c < 2; ++c)
            std::fill(earlyBuffer[c], earlyBuffer[c] + used, 0.0f);
    }

    float lateIn[2][chunkSize];
    for (int offset = 0; offset < numSamples; offset += chunkSize) {
        const int len = std::min(numSamples - offset, chunkSize);

        // The chunk's input, with non-finite samples as silence: once inside, a NaN or an
        // infinity would stay in the filters' and the late reverb's recursions for good.
        // Copying it first also lets the output be the input's own buffer.
        for (int c = 0; c < 2; ++c) {
            const float* in = input[c] + offset;
            for (int i = 0; i < len; ++i)
                lateIn[c][i] = std::isfinite(in[i]) ? in[i] : 0.0f;
        }

        // The late reverb's input: its low-pass runs in the early reflections' last loop, on each
        // sample as they put it out.
        float* const lateInput[] = {lateIn[0], lateIn[1]};
        const float send = earlySendSmoothed.getNextValue();
        if (earlyReverb.writesOutput()) {
            rvb::earlyref_f::OutputFeed feed = damping.lateInputFeed(send, lateInput);
            earlyReverb.processFeeding(lateIn[0], lateIn[1], earlyBuffer[0], earlyBuffer[1], len, feed);
            damping.keepLateInputState(feed);
        } else {
            const float* const early[] = {earlyBuffer[0], earlyBuffer[1]};
            damping.filterLateInput(send, early, lateInput, len);
        }

        lateReverb.setLfo1Frequency(modRateSmoothed.getNextValue());
        lateReverb.setCrossMix(crossMixSmoothed.getNextValue());
        lateReverb.process(lateIn[0], lateIn[1], lateBuffer[0], lateBuffer[1], len);

        // Both reverb objects keep their own dry gains (0.8 early, 1.0 late), so the wet output
        // carries the direct signal as well: on purpose, it is part of the room sound. The two
        // bands are mixed into the output as they come, in the band filters' loop.
        float* outL = output[0] + offset;
        float* outR = output[1] + offset;
        const float* const late[] = {lateBuffer[0], lateBuffer[1]};
        const float* const earlyL = earlyBuffer[0];
        const float* const earlyR = earlyBuffer[1];
        damping.splitBandsThen(late, len, hiDampGain, loDampGain, [&](int i, float bandL, float bandR) {
            const float e = earlyLevelSmoothed.getNextValue();
            const float l = lateLevelSmoothed.getNextValue();
            outL[i] = clampOutput(e * earlyL[i] + l * bandL);
            outR[i] = clampOutput(e * earlyR[i] + l * bandR);
        });
    }
}
