/*
 * Runs the damping filters block by block, keeping one state per channel in the members between
 * calls. The input path mixes early reflections into the late input and low-passes the sum in
 * place, while the output path delegates to splitBandsThen and only stores its result.
 */
#include "DampingFilters.h"

#include "wide_clones.h"

void DampingFilters::setCoefficients(const std::array<float, 4>& lowPassValues,
                                     const std::array<float, 4>& highPassValues) noexcept
{
    // An a0 of about zero turns all three coefficients into 0 instead of dividing by it.
    lowPass = normalised(lowPassValues);
    highPass = normalised(highPassValues);
}

void DampingFilters::clearInput() noexcept
{
    inputState[0] = inputState[1] = 0.0f;
}

void DampingFilters::clear() noexcept
{
    clearInput();
    highPassState[0] = highPassState[1] = 0.0f;
    lowPassState[0] = lowPassState[1] = 0.0f;
}

RVB_WIDE_CLONES void DampingFilters::filterLateInput(float send, const float* const* early, float* const* lateIn,
                                                     int numSamples) noexcept
{
    const auto c = inLanes(lowPass, lowPass);
    const FloatLanes sendLanes = FloatLanes::splat(send);
    FloatLanes s = FloatLanes::of(inputState[0], inputState[1], 0.0f, 0.0f);
    const float* earlyL = early[0];
    const float* earlyR = early[1];
    float* inL = lateIn[0];
    float* inR = lateIn[1];
    for (int i = 0; i < numSamples; ++i) {
        // With send 0.5, early 0.2 and late input 0.1, the filter receives 0.2.
        const FloatLanes x = sendLanes * FloatLanes::loadPair(earlyL + i, earlyR + i)
            + FloatLanes::loadPair(inL + i, inR + i);
        storePair(firstOrderStep(c, s, x), inL + i, inR + i);
    }
    inputState[0] = s.lane(0);
    inputState[1] = s.lane(1);
}

RVB_WIDE_CLONES void DampingFilters::splitBands(const float* const* late, float* const* bands, int numSamples,
                                                float hiGain, float loGain) noexcept
{
    float* bandL = bands[0];
    float* bandR = bands[1];
    // Both channels of sample i are read before the lambda writes them, which lets bands be late
    // itself.
    splitBandsThen(late, numSamples, hiGain, loGain, [bandL, bandR](int i, float left, float right) {
        bandL[i] = left;
        bandR[i] = right;
    });
}
