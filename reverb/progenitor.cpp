/*
 * Sizes, tunes, clears and releases a stereo network of delays, all-passes, combs, filters and two
 * oscillators. The constructor sets the defaults; rebuild then scales the reference lengths to the
 * current rates and runs the setters again, because filter coefficients and oscillator steps
 * depend on the rate. Frequency setters store the requested value beside the limited one, so each
 * rebuild starts from what was asked for. Decay setters all go through recomputeDecay, which turns
 * times and ratios into the loop gain and the all-pass gains.
 */
#include "progenitor.h"

#include <cmath>

namespace rvb {

namespace {
constexpr double twoPi = 6.283185307179586476925286766559;

// Computes ratio^(1/time) by way of the logarithm: ratio 0.25 with time 2 gives 0.5. For a ratio
// between 0 and 1 a longer time brings the gain closer to 1, and a time of +0 gives a gain of 0,
// since the exponent becomes minus infinity.
float decayGain(float ratio, float time) noexcept
{
    return std::pow(10.0f, std::log10(ratio) / time);
}
} // namespace

// Positions in samples at referenceRate. rebuild writes entry i, scaled, to outputTaps[i], so the
// order here is the order there.
const std::int32_t progenitor_f::referenceOutputTaps[progenitor_f::outputTapCount] = {276, 468, 625, 312, 8,   24,
                                                                                      36,  40,  1,   192, 1572};

progenitor_f::progenitor_f()
{
    // Only the combs get lines here; everything else waits for the first rebuild.
    recomputeDecay();
    setDcCutFrequency(5.0f);
    setModFeedback1(0.375f);
    setModFeedback2(0.312f);
    setNestedFeedbackInner(0.25f);
    setNestedFeedbackOuter(0.406f);
    setInputLowPassFrequency(20000.0f);
    setDampingFrequency(9000.0f);
    setOutputLowPassFrequency(10000.0f);
    setOutputLowPassBandwidth(2.0f);
    setLfo1Frequency(0.5f);
    setLfo1SmoothFrequency(20.0f);
    lfo1Depth = 0.5f;
    setCombLength(22.0f);
    setLfo2Frequency(2.4f);
    setLfo2SmoothFrequency(12.0f);
    lfo2Depth = 0.3f;
    setDecayRatioLoop(0.237f);
    setDecayRatioInner(0.938f);
    setDecayRatioOuter(0.844f);
    setDecayRatioMod(0.906f);
    setDecayTimeFactor(1.0f);
    setBassFrequency(500.0f);
    setBassBandwidth(2.0f);
    bassAmount = 0.1f;
}

// Releases the same units that rebuild sizes, the combs among them through setCombLength, and that
// clear empties. A delay or all-pass added to the network belongs in all three places.
progenitor_f::~progenitor_f()
{
    outputCombL.free();
    outputCombR.free();
    tripleAllpassR.free();
    tripleAllpassL.free();
    nestedAllpassR.free();
    nestedAllpassL.free();
    modAllpassR2.free();
    modAllpassR1.free();
    modAllpassL2.free();
    modAllpassL1.free();
    loopDelayR3.free();
    loopDelayR1.free();
    modDelayR.free();
    loopDelayR2.free();
    loopDelayL3.free();
    loopDelayL2.free();
    loopDelayL1.free();
    modDelayL.free();
}

void progenitor_f::rebuild()
{
    // The base goes first, so that the two rates read below are the ones it leaves behind.
    revbase_f::rebuild();

    const float k = getScaledRate() / referenceRate;
    const float km = getProcessingRate() / referenceRate;

    // The modulation of the tank's modulated all-passes follows the rate, not the room.
    const std::int32_t modLength = scalePrimeLength(32, km);
    modAllpassL1.setsize(scalePrimeLength(239, k), modLength);
    modAllpassL2.setsize(scalePrimeLength(392, k), modLength);
    modAllpassR1.setsize(scalePrimeLength(205, k), modLength);
    modAllpassR2.setsize(scalePrimeLength(329, k), modLength);

    nestedAllpassL.setsize(scalePrimeLength(1944, k), scalePrimeLength(612, k));
    nestedAllpassR.setsize(scalePrimeLength(2032, k), scalePrimeLength(368, k));

    tripleAllpassL.setsize(scalePrimeLength(1212, k), scalePrimeLength(121, k), scalePrimeLength(816, k),
                           scalePrimeLength(1264, k));
    tripleAllpassR.setsize(scalePrimeLength(1452, k), scalePrimeLength(5, k), scalePrimeLength(688, k),
                           scalePrimeLength(1340, k));

    modDelayL.setsize(scalePrimeLength(2, k));
    loopDelayL1.setsize(scalePrimeLength(1055, k));
    loopDelayL2.setsize(scalePrimeLength(344, k));
    loopDelayL3.setsize(scalePrimeLength(1572, k));
    modDelayR.setsize(scalePrimeLength(1, k));
    loopDelayR1.setsize(scalePrimeLength(1460, k));
    loopDelayR2.setsize(scalePrimeLength(500, k));
    loopDelayR3.setsize(scalePrimeLength(16, k));

    // Taps go through scaleLength, not through scalePrimeLength as the line lengths do.
    for (std::int32_t i = 0; i < outputTapCount; ++i)
        outputTaps[i] = scaleLength(referenceOutputTaps[i], k);

    recomputeDecay();

    // Frequencies come from the requested values, not the limited ones; otherwise a limit met at a
    // low rate would stick. An output low-pass of 10000 Hz is capped at 8820 Hz or less at a rate
    // of 22050, yet at 44100 its ceiling is 17640 and the request counts again.
    setDcCutFrequency(requested.dcCut);
    setModFeedback1(modFeedback1);
    setModFeedback2(modFeedback2);
    setNestedFeedbackInner(nestedFeedbackInner);
    setNestedFeedbackOuter(nestedFeedbackOuter);
    setInputLowPassFrequency(requested.inputLowPass);
    setDampingFrequency(requested.damping);
    setOutputLowPassFrequency(requested.outputLowPass);
    setOutputLowPassBandwidth(outputLowPassBandwidth);
    setLfo1Frequency(requested.lfo1);
    setLfo1SmoothFrequency(requested.lfo1Smooth);
    setLfo1Depth(lfo1Depth);
    setCombLength(combLength);
    setLfo2Frequency(requested.lfo2);
    setLfo2SmoothFrequency(requested.lfo2Smooth);
    setLfo2Depth(lfo2Depth);
    setBassFrequency(requested.bass);
    setBassBandwidth(bassBandwidth);
}

// Empties the signal path and restarts the modulation without running any setter, so the stored
// settings, the decay gains and the output taps stay as they are.
void progenitor_f::clear()
{
    revbase_f::clear();

    dcCutL.clear();
    dcCutR.clear();
    inputLowPassL.clear();
    inputLowPassR.clear();
    dampingLowPassL.clear();
    dampingLowPassR.clear();
    bassLowPassL.clear();
    bassLowPassR.clear();
    outputLowPassL.clear();
    outputLowPassR.clear();

    modDelayL.clear();
    loopDelayL1.clear();
    loopDelayL2.clear();
    loopDelayL3.clear();
    loopDelayR2.clear();
    modDelayR.clear();
    loopDelayR1.clear();
    loopDelayR3.clear();

    modAllpassL1.clear();
    modAllpassL2.clear();
    modAllpassR1.clear();
    modAllpassR2.clear();

    nestedAllpassL.clear();
    nestedAllpassR.clear();
    tripleAllpassL.clear();
    tripleAllpassR.clear();

    lfo1.reset();
    lfo2.reset();
    lfo1Smooth.clear();
    lfo2Smooth.clear();

    outputCombL.clear();
    outputCombR.clear();
}

// The loop uses the decay time itself and the all-passes use it multiplied by decayTimeFactor.
// Dividing by the room factor makes gains fall as the room factor grows: loop ratio 0.237 with a
// decay time of 2 gives about 0.487 at factor 1 and 0.237 at factor 2. An infinite quotient, as
// from a zero room factor, is flushed to 0 before decayGain sees it.
void progenitor_f::recomputeDecay()
{
    const float rf = getRoomFactor();
    const float t1 = flushNonNormal(decayTime / rf);
    const float t2 = flushNonNormal(decayTime * decayTimeFactor / rf);

    loopGain = decayGain(decayRatioLoop, t1);
    // The bass return adds up to |bassAmount| of the loop signal back in. Above this gain
    // the loop amplifies its low end, and long decays in small rooms run away.
    const float loopCeiling = 1.0f / (1.0f + std::fabs(bassAmount));
    // With a bassAmount of 0.1 the ceiling is 1 / 1.1, about 0.909. Ratio 0.237 with t1 = 20 would
    // give about 0.930 and is held at that ceiling.
    if (loopGain > loopCeiling)
        loopGain = loopCeiling;
    const float gInner = decayGain(decayRatioInner, t2);
    const float gOuter = decayGain(decayRatioOuter, t2);
    const float gMod = decayGain(decayRatioMod, t2);

    // Inner stages take gInner and the outermost stage takes gOuter: that is stage 2 of the nested
    // all-passes and stage 3 of the triple ones. setNestedFeedbackInner and setNestedFeedbackOuter
    // split the stages the same way, so a change of grouping has to be made in both.
    nestedAllpassL.setdecay1(gInner);
    nestedAllpassR.setdecay1(gInner);
    tripleAllpassL.setdecay1(gInner);
    tripleAllpassL.setdecay2(gInner);
    tripleAllpassR.setdecay1(gInner);
    tripleAllpassR.setdecay2(gInner);

    modAllpassL1.setdecay(gOuter);
    modAllpassR1.setdecay(gOuter);
    nestedAllpassL.setdecay2(gOuter);
    nestedAllpassR.setdecay2(gOuter);
    tripleAllpassL.setdecay3(gOuter);
    tripleAllpassR.setdecay3(gOuter);

    modAllpassL2.setdecay(gMod);
    modAllpassR2.setdecay(gMod);
}

void progenitor_f::setDecayTime(float seconds)
{
    decayTime = seconds;
    recomputeDecay();
}

void progenitor_f::setDecayRatioLoop(float ratio)
{
    decayRatioLoop = ratio;
    recomputeDecay();
}

void progenitor_f::setDecayRatioInner(float ratio)
{
    decayRatioInner = ratio;
    recomputeDecay();
}

void progenitor_f::setDecayRatioOuter(float ratio)
{
    decayRatioOuter = ratio;
    recomputeDecay();
}

void progenitor_f::setDecayRatioMod(float ratio)
{
    decayRatioMod = ratio;
    recomputeDecay();
}

void progenitor_f::setDecayTimeFactor(float factor)
{
    decayTimeFactor = factor;
    recomputeDecay();
}

void progenitor_f::setDcCutFrequency(float hz)
{
    // The unlimited value is kept for rebuild, which passes it in again once the rate may have
    // changed. The other frequency setters follow the same pattern.
    requested.dcCut = hz;
    dcCutFrequency = limitFrequency(hz);
    dcCutL.setCutOnFreq(dcCutFrequency, getProcessingRate());
    dcCutR.setCutOnFreq(dcCutFrequency, getProcessingRate());
}

// The test is written as a negation so that a NaN pole, which fails every comparison, also ends up
// as the pass-through. With b0 = 1 and both other coefficients 0 the output equals the input.
void progenitor_f::applyLowPass(onepole_f& filter, float hz)
{
    filter.setLPF(hz, getProcessingRate());
    // At half the rate the corner's tangent overflows to a huge negative value and rounding
    // leaves the pole just outside the unit circle: a Nyquist tone that grows without bound.
    // The response there is flat, so the filter becomes the pass-through it tends to.
    if (!(filter.a1 > -1.0f)) {
        filter.b0 = 1.0f;
        filter.b1 = 0.0f;
        filter.a1 = 0.0f;
    }
}

void progenitor_f::setInputLowPassFrequency(float hz)
{
    requested.inputLowPass = hz;
    inputLowPassFrequency = limitFrequency(hz);
    applyLowPass(inputLowPassL, inputLowPassFrequency);
    applyLowPass(inputLowPassR, inputLowPassFrequency);
}

void progenitor_f::setDampingFrequency(float hz)
{
    requested.damping = hz;
    dampingFrequency = limitFrequency(hz);
    applyLowPass(dampingLowPassL, dampingFrequency);
    applyLowPass(dampingLowPassR, dampingFrequency);
}

// Both coefficients sets depend on frequency, bandwidth and rate together, so a change to any one
// of them recomputes left and right from the stored values.
void progenitor_f::applyBassFilters()
{
    bassLowPassL.setLPF(bassFrequency, bassBandwidth, getProcessingRate());
    bassLowPassR.setLPF(bassFrequency, bassBandwidth, getProcessingRate());
}

void progenitor_f::setBassFrequency(float hz)
{
    requested.bass = hz;
    bassFrequency = limitFrequency(hz);
    applyBassFilters();
}

void progenitor_f::setBassBandwidth(float octaves)
{
    // Zero or a negative width falls back to one octave here, whereas setOutputLowPassBandwidth
    // turns it into 0.
    bassBandwidth = octaves <= 0.0f ? 1.0f : octaves;
    applyBassFilters();
}

void progenitor_f::applyOutputFilters()
{
    outputLowPassL.setLPF(outputLowPassFrequency, outputLowPassBandwidth, getProcessingRate());
    outputLowPassR.setLPF(outputLowPassFrequency, outputLowPassBandwidth, getProcessingRate());
}

void progenitor_f::setOutputLowPassFrequency(float hz)
{
    requested.outputLowPass = hz;
    // Keeps the two-octave low-pass clear of half the rate at low rates.
    const double ceiling = static_cast<double>(getProcessingRate()) / 2.5;
    float f = hz;
    // The cap is applied before limitFrequency and only to the working copy;
    // requested.outputLowPass keeps the full value.
    if (static_cast<double>(f) > ceiling)
        f = static_cast<float>(ceiling);
    outputLowPassFrequency = limitFrequency(f);
    applyOutputFilters();
}

void progenitor_f::setOutputLowPassBandwidth(float octaves)
{
    outputLowPassBandwidth = octaves > 0.0f ? octaves : 0.0f;
    applyOutputFilters();
}

void progenitor_f::setModFeedback1(float g)
{
    modFeedback1 = g;
    modAllpassL1.setfeedback(g);
    modAllpassR1.setfeedback(g);
}

void progenitor_f::setModFeedback2(float g)
{
    modFeedback2 = g;
    modAllpassL2.setfeedback(g);
    modAllpassR2.setfeedback(g);
}

void progenitor_f::setNestedFeedbackInner(float g)
{
    nestedFeedbackInner = g;
    nestedAllpassL.setfeedback1(g);
    nestedAllpassR.setfeedback1(g);
    tripleAllpassL.setfeedback1(g);
    tripleAllpassL.setfeedback2(g);
    tripleAllpassR.setfeedback1(g);
    tripleAllpassR.setfeedback2(g);
}

void progenitor_f::setNestedFeedbackOuter(float g)
{
    nestedFeedbackOuter = g;
    nestedAllpassL.setfeedback2(g);
    nestedAllpassR.setfeedback2(g);
    tripleAllpassL.setfeedback3(g);
    tripleAllpassR.setfeedback3(g);
}

// Turns hertz into cycles per sample and then into the angle per sample: 2.4 Hz at 48000 is
// 0.00005 cycles, about 0.000314 radians. The cosine and sine must come from the same angle,
// because a rotation by a pair whose squares do not add up to 1 would grow or shrink with each
// step.
void progenitor_f::applyOscillatorFrequency(lfo_f& lfo, float hz)
{
    // Only the step changes: the oscillator keeps its phase.
    lfo.normFrequency = hz / getProcessingRate();
    const float w = static_cast<float>(twoPi * static_cast<double>(lfo.normFrequency));
    lfo.cosStep = std::cos(w);
    lfo.sinStep = std::sin(w);
}

void progenitor_f::setLfo1Frequency(float hz)
{
    requested.lfo1 = hz;
    lfo1Frequency = limitFrequency(hz);
    applyOscillatorFrequency(lfo1, lfo1Frequency);
}

void progenitor_f::setLfo2Frequency(float hz)
{
    requested.lfo2 = hz;
    lfo2Frequency = limitFrequency(hz);
    applyOscillatorFrequency(lfo2, lfo2Frequency);
}

void progenitor_f::setLfo1SmoothFrequency(float hz)
{
    // The smoothing filter uses applyLowPass as the audio filters do, so it gets the same
    // pass-through when its pole reaches the unit circle.
    requested.lfo1Smooth = hz;
    lfo1SmoothFrequency = limitFrequency(hz);
    applyLowPass(lfo1Smooth, lfo1SmoothFrequency);
}

void progenitor_f::setLfo2SmoothFrequency(float hz)
{
    requested.lfo2Smooth = hz;
    lfo2SmoothFrequency = limitFrequency(hz);
    applyLowPass(lfo2Smooth, lfo2SmoothFrequency);
}

namespace {
// Limits depths to 0..1: -0.2 becomes 0 and 1.7 becomes 1.
float unitClamp(float v) noexcept
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

void progenitor_f::setLfo1Depth(float depth)
{
    lfo1Depth = unitClamp(depth);
}

void progenitor_f::setLfo2Depth(float depth)
{
    lfo2Depth = unitClamp(depth);
}

void progenitor_f::setCombLength(float ms)
{
    combLength = ms > 0.0f ? ms : 0.0f;
    // Samples per millisecond at the processing rate, so 22 ms at 48000 is 22 x 48 = 1056 samples
    // before scalePrimeLength settles the length. The scaled rate used for the network's other
    // lines plays no part, and because combLength stays in milliseconds, rebuild can derive the
    // length afresh at a new rate.
    const float factor = static_cast<float>(static_cast<double>(getProcessingRate()) * 0.001);
    const std::int32_t n = scalePrimeLength(combLength, factor);
    outputCombL.setsize(n);
    outputCombR.setsize(n);
}

} // namespace rvb
