/*
 * Sets up and resizes the units that surround the tank: the cascades, plain all-passes, extra
 * output taps and return all-passes. The constructor only stores gains and settings; rebuild()
 * sizes the lines for the current rate and then reapplies those settings through the same setters.
 * Rendering is gated by the built flag, so a rebuild must complete before process() produces
 * sound.
 */
#include "progenitor2.h"

namespace rvb {

// Keep the lengths descending: renderCascades runs the first six stages and the last four as
// separate parts, and the shortest line of a part bounds its stretches.
const std::int32_t progenitor2_f::referenceCascadeL[cascadeStages] = {617, 535, 434, 347, 218, 162, 144, 122, 109, 74};
const std::int32_t progenitor2_f::referenceCascadeR[cascadeStages] = {603, 547, 416, 364, 236, 162, 140, 131, 111, 79};
const std::int32_t progenitor2_f::referenceAllpassL[plainAllpasses] = {430, 341, 264, 174};
const std::int32_t progenitor2_f::referenceAllpassR[plainAllpasses] = {447, 324, 247, 191};
// The position matters: renderTank ties each index to one line, so entry 0 (110) taps loopDelayR1
// and entry 15 (780) taps loopDelayL3.
const std::int32_t progenitor2_f::referenceExtraOutputTaps[extraOutputTapCount] = {
    110, 790, 189, 121, 10, 480, 359, 103, 30, 26, 10, 780, 109, 1200, 1310, 780, 10, 310, 800};

progenitor2_f::progenitor2_f()
{
    setAllpassmFeedback(0.78f);
    allpassFeedback = 0.78f;
    for (allpass_f& ap : allpassL)
        ap.setfeedback(0.78f);
    for (allpass_f& ap : allpassR)
        ap.setfeedback(0.78f);
    modulationNoise = 0.09f;
    feedbackNoise = 0.06f;
    crossMix = 0.4f;
    setBiquadAllpass(150.0f, 4.0f);
}

progenitor2_f::~progenitor2_f()
{
    for (allpass_f& ap : allpassR)
        ap.free();
    for (allpass_f& ap : allpassL)
        ap.free();
    for (allpassm_f& ap : allpassmR)
        ap.free();
    for (allpassm_f& ap : allpassmL)
        ap.free();
    noise.table.free();
}

void progenitor2_f::rebuild()
{
    // Until every step has succeeded the lines and the taps may not match; an allocation
    // failure leaves the object unrenderable rather than half-sized.
    built = false;
    progenitor_f::rebuild();

    // Reference lengths grow by this ratio; a scaled rate of 68250 gives k = 2.
    const float k = getScaledRate() / referenceRate;
    const float km = getProcessingRate() / referenceRate;

    // The cascade modulation follows the rate only, like the tank's.
    const std::int32_t modLength = scalePrimeLength(referenceCascadeModulation, km);
    for (std::int32_t i = 0; i < cascadeStages; ++i) {
        allpassmL[i].setsize(scalePrimeLength(referenceCascadeL[i], k), modLength);
        allpassmR[i].setsize(scalePrimeLength(referenceCascadeR[i], k), modLength);
    }

    for (std::int32_t j = 0; j < extraOutputTapCount; ++j)
        extraOutputTaps[j] = scaleLength(referenceExtraOutputTaps[j], k);

    for (std::int32_t j = 0; j < plainAllpasses; ++j) {
        allpassL[j].setsize(scalePrimeLength(referenceAllpassL[j], k));
        allpassR[j].setsize(scalePrimeLength(referenceAllpassR[j], k));
    }

    // The filter coefficients depend on the processing rate, so the stored settings are applied
    // again after a change.
    setAllpassmFeedback(allpassmFeedback);
    setAllpassFeedback(allpassFeedback);
    setBiquadAllpass(biquadAllpassFrequency, biquadAllpassBandwidth);
    // Until this is set, process() writes zeros to both outputs.
    built = true;
}

void progenitor2_f::clear()
{
    progenitor_f::clear();
    biquadAllpassL.clear();
    biquadAllpassR.clear();
    noise.clear();
    for (std::int32_t i = 0; i < cascadeStages; ++i) {
        allpassmL[i].clear();
        allpassmR[i].clear();
    }
    for (std::int32_t j = 0; j < plainAllpasses; ++j) {
        allpassL[j].clear();
        allpassR[j].clear();
    }
}

void progenitor2_f::setAllpassmFeedback(float g)
{
    allpassmFeedback = g;
    // A setting of 0.78 reaches the stages as -0.78, while the getter still returns 0.78; the
    // plain all-passes take theirs unnegated.
    const float stageFeedback = static_cast<float>(static_cast<double>(g) * -1.0);
    for (std::int32_t i = 0; i < cascadeStages; ++i) {
        allpassmL[i].setfeedback(stageFeedback);
        allpassmR[i].setfeedback(stageFeedback);
    }
}

void progenitor2_f::setAllpassFeedback(float g)
{
    allpassFeedback = g;
    for (std::int32_t j = 0; j < plainAllpasses; ++j) {
        allpassL[j].setfeedback(g);
        allpassR[j].setfeedback(g);
    }
}

void progenitor2_f::setBiquadAllpass(float hz, float octaves)
{
    biquadAllpassFrequency = hz;
    biquadAllpassBandwidth = octaves;
    biquadAllpassL.setAPF(hz, octaves, getProcessingRate());
    biquadAllpassR.setAPF(hz, octaves, getProcessingRate());
}

} // namespace rvb
