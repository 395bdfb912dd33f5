// The tank of the late reverb: a figure-of-eight loop of two halves (damping low-pass,
// modulated all-passes, loop delays, nested and triple all-passes), its input and output
// filters, the output combs and two quadrature oscillators. The rendering that runs all of
// it lives in progenitor2_f; this class owns the units, sizes them and sets their gains.
#pragma once

#include "allpass.h"
#include "comb.h"
#include "delay.h"
#include "iir.h"
#include "numeric.h"
#include "revbase.h"

#include <cmath>
#include <cstdint>

namespace rvb {

// Quadrature oscillator: a unit vector rotated by a fixed angle per sample, so no sine is
// evaluated per sample. The vector is renormalised now and then to keep its length at 1.
struct lfo_f {
    float normFrequency = 0.0f; // frequency / processing rate
    float x = 1.0f;
    float y = 0.0f;
    float cosStep = 1.0f;
    float sinStep = 0.0f;
    std::int32_t renormInterval = 10000;
    std::int32_t stepCount = 0;

    void reset() noexcept
    {
        x = 1.0f;
        y = 0.0f;
        stepCount = 0;
    }

    // Returns y as it was before the rotation.
    float step() noexcept
    {
        const float out = y;
        float nx = flushNonNormal(cosStep * x - sinStep * y);
        float ny = flushNonNormal(x * sinStep + cosStep * y);
        if (countStep(stepCount, renormInterval))
            renormalise(nx, ny);
        x = nx;
        y = ny;
        return out;
    }

    // Counts a step; true when this step pulls the point back onto the unit circle.
    static bool countStep(std::int32_t& count, std::int32_t interval) noexcept
    {
        const std::int32_t old = count;
        count = old > interval ? 0 : old + 1;
        return old > interval;
    }
    static void renormalise(float& nx, float& ny) noexcept
    {
        const float len = flushNonNormal(std::sqrt(nx * nx + ny * ny));
        nx = nx / len;
        ny = ny / len;
    }
};

class progenitor_f : public revbase_f {
public:
    // Lengths are given in samples at this rate and scaled from it.
    static constexpr float referenceRate = 34125.0f;
    static constexpr std::int32_t outputTapCount = 11;
    static const std::int32_t referenceOutputTaps[outputTapCount];

    // Settings.
    float decayTime = 2.0f;
    float decayRatioLoop = 0.237f;
    float dcCutFrequency = 5.0f;
    float inputLowPassFrequency = 20000.0f;
    float dampingFrequency = 9000.0f;
    float bassFrequency = 500.0f;
    float outputLowPassFrequency = 10000.0f;
    float outputLowPassBandwidth = 2.0f;
    float decayRatioInner = 0.938f;
    float decayRatioOuter = 0.844f;
    float decayRatioMod = 0.906f;
    float decayTimeFactor = 1.0f;
    float modFeedback1 = 0.375f;
    float modFeedback2 = 0.312f;
    float nestedFeedbackOuter = 0.406f;
    float nestedFeedbackInner = 0.25f;
    float lfo1Frequency = 0.5f;
    float lfo1SmoothFrequency = 20.0f;
    float lfo1Depth = 0.5f;
    float lfo2Frequency = 2.4f;
    float combLength = 22.0f;
    float lfo2SmoothFrequency = 12.0f;
    float lfo2Depth = 0.3f;
    float bassBandwidth = 2.0f;
    float bassAmount = 0.1f;
    float loopGain = 0.0f;

    // Units.
    dcblock_f dcCutL, dcCutR;
    onepole_f inputLowPassL, inputLowPassR;
    onepole_f dampingLowPassL, dampingLowPassR;
    biquad_f bassLowPassL, bassLowPassR;
    biquad_f outputLowPassL, outputLowPassR;
    delay_f modDelayL;
    delay_f loopDelayL1;
    delay_f loopDelayL2;
    delay_f loopDelayL3;
    delay_f loopDelayR2;
    delay_f modDelayR;
    delay_f loopDelayR1;
    delay_f loopDelayR3;
    allpassm_f modAllpassL1;
    allpassm_f modAllpassL2;
    allpassm_f modAllpassR1;
    allpassm_f modAllpassR2;
    allpass2_f nestedAllpassL;
    allpass2_f nestedAllpassR;
    allpass3_f tripleAllpassL;
    allpass3_f tripleAllpassR;
    lfo_f lfo1, lfo2;
    onepole_f lfo1Smooth, lfo2Smooth;
    comb_f outputCombL, outputCombR;
    std::int32_t outputTaps[outputTapCount] = {};

    progenitor_f();
    ~progenitor_f() override;

    void rebuild() override;
    void clear() override;

    void recomputeDecay();

    void setDecayTime(float seconds);
    void setDecayRatioLoop(float ratio);
    void setDecayRatioInner(float ratio);
    void setDecayRatioOuter(float ratio);
    void setDecayRatioMod(float ratio);
    void setDecayTimeFactor(float factor);

    void setDcCutFrequency(float hz);
    float getDcCutFrequency() const noexcept { return dcCutFrequency; }
    void setInputLowPassFrequency(float hz);
    float getInputLowPassFrequency() const noexcept { return inputLowPassFrequency; }
    void setDampingFrequency(float hz);
    float getDampingFrequency() const noexcept { return dampingFrequency; }
    void setBassFrequency(float hz);
    float getBassFrequency() const noexcept { return bassFrequency; }
    void setBassBandwidth(float octaves);
    float getBassBandwidth() const noexcept { return bassBandwidth; }
    void setOutputLowPassFrequency(float hz);
    float getOutputLowPassFrequency() const noexcept { return outputLowPassFrequency; }
    void setOutputLowPassBandwidth(float octaves);
    float getOutputLowPassBandwidth() const noexcept { return outputLowPassBandwidth; }
    void setModFeedback1(float g);
    float getModFeedback1() const noexcept { return modFeedback1; }
    void setModFeedback2(float g);
    float getModFeedback2() const noexcept { return modFeedback2; }
    void setNestedFeedbackInner(float g);
    float getNestedFeedbackInner() const noexcept { return nestedFeedbackInner; }
    void setNestedFeedbackOuter(float g);
    float getNestedFeedbackOuter() const noexcept { return nestedFeedbackOuter; }
    void setLfo1Frequency(float hz);
    float getLfo1Frequency() const noexcept { return lfo1Frequency; }
    void setLfo2Frequency(float hz);
    float getLfo2Frequency() const noexcept { return lfo2Frequency; }
    void setLfo1SmoothFrequency(float hz);
    float getLfo1SmoothFrequency() const noexcept { return lfo1SmoothFrequency; }
    void setLfo2SmoothFrequency(float hz);
    float getLfo2SmoothFrequency() const noexcept { return lfo2SmoothFrequency; }
    void setLfo1Depth(float depth);
    float getLfo1Depth() const noexcept { return lfo1Depth; }
    void setLfo2Depth(float depth);
    float getLfo2Depth() const noexcept { return lfo2Depth; }
    void setCombLength(float ms);
    float getCombLength() const noexcept { return combLength; }

protected:
    // Frequencies as last requested. The stored settings are limited to the current rate;
    // a rebuild applies the requests again, so a stay at a low rate does not leave the
    // filters limited after a return to a higher one.
    struct FrequencyRequests {
        float dcCut = 5.0f;
        float inputLowPass = 20000.0f;
        float damping = 9000.0f;
        float bass = 500.0f;
        float outputLowPass = 10000.0f;
        float lfo1 = 0.5f;
        float lfo1Smooth = 20.0f;
        float lfo2 = 2.4f;
        float lfo2Smooth = 12.0f;
    } requested;

private:
    void applyOscillatorFrequency(lfo_f& lfo, float hz);
    void applyLowPass(onepole_f& filter, float hz);
    void applyBassFilters();
    void applyOutputFilters();
};

} // namespace rvb
