#include "progenitor2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rvb {

const std::int32_t progenitor2_f::referenceCascadeL[cascadeStages] = {617, 535, 434, 347, 218, 162, 144, 122, 109, 74};
const std::int32_t progenitor2_f::referenceCascadeR[cascadeStages] = {603, 547, 416, 364, 236, 162, 140, 131, 111, 79};
const std::int32_t progenitor2_f::referenceAllpassL[plainAllpasses] = {430, 341, 264, 174};
const std::int32_t progenitor2_f::referenceAllpassR[plainAllpasses] = {447, 324, 247, 191};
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

    setAllpassmFeedback(allpassmFeedback);
    setAllpassFeedback(allpassFeedback);
    setBiquadAllpass(biquadAllpassFrequency, biquadAllpassBandwidth);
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

namespace {

// flushNonNormal with a single range test on the magnitude's bits (normal numbers have an
// exponent field of 1..254): the same result for every input, in fewer instructions.
inline float flush(float v) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude - 0x00800000u < 0x7f000000u)
        return v;
    return magnitude == 0u ? v : 0.0f;
}

inline bool sameBits(float a, float b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline void advance(std::int32_t& position, std::int32_t length) noexcept
{
    if (++position == length)
        position = 0;
}

inline void advanceBy(std::int32_t& position, std::int32_t steps, std::int32_t length) noexcept
{
    position += steps;
    if (position == length)
        position = 0;
}

inline float clampUnit(float v) noexcept
{
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// ---- The units' per-sample steps, written out here so that the rendering loops keep their
// state in registers. Each is the unit's own arithmetic, operation for operation.

inline float onePoleStep(onepole_f& f, float x) noexcept
{
    const float y = flush(f.b0 * x + f.s);
    f.s = flush(f.a1 * y + f.b1 * x);
    return y;
}

inline float biquadStep(biquad_f& f, float x) noexcept
{
    const float y = flush((f.b1 * f.x1 + f.b2 * f.x2 + f.b0 * x) - (f.a2 * f.y2 + f.a1 * f.y1));
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

inline float dcCutStep(dcblock_f& f, float x) noexcept
{
    const float y = f.coefficient * f.lastOutput + (x - f.lastInput);
    f.lastInput = x;
    f.lastOutput = y;
    return flush(y);
}

// For lines that exist, as the tank's do once built.
inline float delayStep(delay_f& d, float x) noexcept
{
    float* const slot = d.buffer + d.position;
    const float out = *slot;
    *slot = x;
    advance(d.position, d.length);
    return out;
}

inline float nestedStep(allpass2_f& a, float x) noexcept
{
    const float b2 = a.outerLine[a.outerPosition];
    const float u = x + a.outerFeedback * b2;
    const float y = flush(a.outerDecay * b2 - a.outerFeedback * u);
    const float b1 = a.innerLine[a.innerPosition];
    const float v = u + a.innerFeedback * b1;
    a.outerLine[a.outerPosition] = flush(a.innerDecay * b1 - a.innerFeedback * v);
    a.innerLine[a.innerPosition] = v;
    advance(a.innerPosition, a.innerLength);
    advance(a.outerPosition, a.outerLength);
    return y;
}

// allpass3_f's step with the read of its first line worked out beforehand.
inline float tripleStep(allpass3_f& a, std::int32_t whole, float fraction, float x) noexcept
{
    std::int32_t i0 = a.readPosition1 - whole;
    if (i0 < 0)
        i0 += a.length1;
    std::int32_t i1 = i0 - 1;
    if (i1 < 0)
        i1 += a.length1;
    const float b3 = a.line3[a.position3];
    const float u = x + a.feedback3 * b3;
    const float y = flush(a.decay3 * b3 - a.feedback3 * u);
    const float b2 = a.line2[a.position2];
    const float v = u + a.feedback2 * b2;
    a.line3[a.position3] = flush(a.decay2 * b2 - a.feedback2 * v);
    const float z = (1.0f - fraction) * a.line1[i0] + fraction * a.line1[i1];
    const float w = v + a.feedback1 * z;
    a.line2[a.position2] = flush(a.decay1 * z - a.feedback1 * w);
    a.line1[a.writePosition1] = w;
    advance(a.writePosition1, a.length1);
    advance(a.readPosition1, a.length1);
    advance(a.position2, a.length2);
    advance(a.position3, a.length3);
    return y;
}

// allpassm_f's step with its read worked out beforehand; the owner has set the feedback.
inline float modulatedStep(allpassm_f& a, std::int32_t whole, float keep, float x) noexcept
{
    float* const line = a.buffer;
    const std::int32_t length = a.length;
    std::int32_t i0 = a.readPosition - whole;
    if (i0 < 0)
        i0 += length;
    std::int32_t i1 = i0 - 1;
    if (i1 < 0)
        i1 += length;
    const float z = flush(keep * (line[i0] - a.interpState) + line[i1]);
    a.interpState = z;
    advance(a.readPosition, length);
    const float w = z * a.feedback + x;
    line[a.writePosition] = w;
    const float y = a.decayFactor * z - a.feedback * w;
    advance(a.writePosition, length);
    return y;
}

// A tap t samples back from a line's current position; t never exceeds the line's length.
inline float tapBack(const float* line, std::int32_t position, std::int32_t length, std::int32_t t) noexcept
{
    std::int32_t i = position - t;
    if (i < 0)
        i += length;
    return line[i];
}

inline float tapBack(const delay_f& d, std::int32_t t) noexcept
{
    return tapBack(d.buffer, d.position, d.length, t);
}

// A cascade stage's state held in locals over a chunk, written back at the end.
struct CascadeRun {
    allpassm_f& stage;
    float* const line;
    const std::int32_t length;
    std::int32_t readPosition;
    std::int32_t writePosition;
    float interp;
    const float decay;
    const std::int32_t* const whole;
    const float* const keep;
    const std::int32_t largestWhole;
    const float* const feedbacks;

    CascadeRun(allpassm_f& s, const progenitor2_f::OffsetTable& o, const float* f) noexcept :
        stage(s), line(s.buffer), length(s.length), readPosition(s.readPosition), writePosition(s.writePosition),
        interp(s.interpState), decay(s.decayFactor), whole(o.whole), keep(o.keep), largestWhole(o.largestWhole),
        feedbacks(f)
    {
    }

    void finish(std::int32_t count) noexcept
    {
        stage.readPosition = readPosition;
        stage.writePosition = writePosition;
        stage.interpState = interp;
        if (count > 0)
            stage.feedback = feedbacks[count - 1];
    }

    // The modulated all-pass step. With a decay factor of exactly 1 its product is the
    // identity, so the unit-decay form leaves it out.
    template <bool unitDecay> float step(float x, std::int32_t n) noexcept
    {
        const float feedback = feedbacks[n];
        std::int32_t i0 = readPosition - whole[n];
        if (i0 < 0)
            i0 += length;
        std::int32_t i1 = i0 - 1;
        if (i1 < 0)
            i1 += length;
        const float z = flush(keep[n] * (line[i0] - interp) + line[i1]);
        interp = z;
        advance(readPosition, length);
        const float w = z * feedback + x;
        line[writePosition] = w;
        advance(writePosition, length);
        return (unitDecay ? z : decay * z) - feedback * w;
    }

    // The same step within a stretch where neither position wraps and both reads lie below
    // the read position.
    template <bool unitDecay> float stepUnwrapped(const float* read, float* write, float x, std::int32_t n) noexcept
    {
        const float feedback = feedbacks[n];
        const float* const at = read - whole[n];
        const float z = flush(keep[n] * (at[0] - interp) + at[-1]);
        interp = z;
        const float w = z * feedback + x;
        *write = w;
        return (unitDecay ? z : decay * z) - feedback * w;
    }
};

// One stage of each channel over the chunk, side by side: two independent chains for the
// processor to overlap. Wherever both stages are clear of their line ends the positions need
// no wrapping.
template <bool unitDecay>
void runCascadePair(CascadeRun& l, CascadeRun& r, float* signalL, float* signalR, std::int32_t count) noexcept
{
    // Reads reach back at most one place beyond the largest whole offset of the chunk.
    const std::int32_t guardL = l.largestWhole + 1;
    const std::int32_t guardR = r.largestWhole + 1;
    std::int32_t n = 0;
    while (n < count) {
        if (l.readPosition < guardL || r.readPosition < guardR) {
            signalL[n] = l.step<unitDecay>(signalL[n], n);
            signalR[n] = r.step<unitDecay>(signalR[n], n);
            ++n;
            continue;
        }
        std::int32_t run = count - n;
        run = std::min(run, std::min(l.length - l.readPosition, l.length - l.writePosition));
        run = std::min(run, std::min(r.length - r.readPosition, r.length - r.writePosition));
        const float* const readL = l.line + l.readPosition;
        float* const writeL = l.line + l.writePosition;
        const float* const readR = r.line + r.readPosition;
        float* const writeR = r.line + r.writePosition;
        for (std::int32_t k = 0; k < run; ++k) {
            signalL[n + k] = l.stepUnwrapped<unitDecay>(readL + k, writeL + k, signalL[n + k], n + k);
            signalR[n + k] = r.stepUnwrapped<unitDecay>(readR + k, writeR + k, signalR[n + k], n + k);
        }
        n += run;
        advanceBy(l.readPosition, run, l.length);
        advanceBy(l.writePosition, run, l.length);
        advanceBy(r.readPosition, run, r.length);
        advanceBy(r.writePosition, run, r.length);
    }
}

} // namespace

void progenitor2_f::fillOffsets(OffsetTable& table, float depth, float sign, std::int32_t count) noexcept
{
    // The modulated units' read arithmetic, including their clamp of d to [0, 2 * depth],
    // which keeps every read inside its line whatever the modulation.
    const float limit = depth + depth;
    std::int32_t largest = 0;
    for (std::int32_t n = 0; n < count; ++n) {
        float d = static_cast<float>(static_cast<double>(depth) * (static_cast<double>(sign * chunkMod[n]) + 1.0));
        d = d >= 0.0f ? d : 0.0f;
        d = d > limit ? limit : d;
        // d >= 0, so truncation is the floor.
        const std::int32_t whole = static_cast<std::int32_t>(d);
        const float fraction = d - static_cast<float>(whole);
        table.whole[n] = whole;
        table.fraction[n] = fraction;
        table.keep[n] = static_cast<float>(1.0 - static_cast<double>(fraction));
        largest = whole > largest ? whole : largest;
    }
    table.largestWhole = largest;
}

const progenitor2_f::OffsetTable& progenitor2_f::offsetsFor(const allpassm_f& stage, const OffsetTable& shared,
                                                            float modSign, OffsetTable& own,
                                                            std::int32_t count) noexcept
{
    if (sameBits(stage.modulationDepth, allpassmL[0].modulationDepth))
        return shared;
    fillOffsets(own, stage.modulationDepth, modSign, count);
    return own;
}

const float* progenitor2_f::feedbacksFor(const allpassm_f& stage, float noiseSign, float* own,
                                         std::int32_t count) noexcept
{
    if (sameBits(stage.baseFeedback, allpassmL[0].baseFeedback))
        return noiseSign < 0.0f ? cascadeFeedbackMinus : cascadeFeedbackPlus;
    for (std::int32_t n = 0; n < count; ++n)
        own[n] = stage.baseFeedback + noiseSign * chunkFbNoise[n];
    return own;
}

void progenitor2_f::process(const float* inL, const float* inR, float* outL, float* outR, std::int32_t count)
{
    if (!built) {
        // Never built, or a rebuild failed part-way: the lines and the taps need not match.
        for (std::int32_t n = 0; n < count; ++n) {
            outL[n] = 0.0f;
            outR[n] = 0.0f;
        }
        return;
    }
    for (std::int32_t offset = 0; offset < count; offset += chunkLength) {
        const std::int32_t n = count - offset < chunkLength ? count - offset : chunkLength;
        renderChunk(inL + offset, inR + offset, outL + offset, outR + offset, n);
    }
}

void progenitor2_f::renderChunk(const float* inL, const float* inR, float* outL, float* outR,
                                std::int32_t count) noexcept
{
    renderModulation(count);
    renderFrontEnd(inL, inR, count);
    renderTank(count);
    renderOutput(inL, inR, outL, outR, count);
}

void progenitor2_f::renderModulation(std::int32_t count) noexcept
{
    // The noise and both oscillators, one value each per sample; none depends on the audio.
    const float modNoise = modulationNoise;
    const float fbNoise = feedbackNoise;
    const float depth1 = lfo1Depth;
    const float depth2 = lfo2Depth;
    for (std::int32_t n = 0; n < count; ++n) {
        const float nz = noise.process();
        const float m = (clampUnit(lfo1.step()) + nz * modNoise) * depth1;
        chunkMod[n] = onePoleStep(lfo1Smooth, m);
        chunkFbNoise[n] = nz * fbNoise;
        chunkMod2[n] = onePoleStep(lfo2Smooth, clampUnit(lfo2.step()) * depth2);
    }

    // Where the modulated lines read: shared by every unit of one depth and direction.
    fillOffsets(cascadeUp, allpassmL[0].modulationDepth, 1.0f, count);
    fillOffsets(cascadeDown, allpassmL[0].modulationDepth, -1.0f, count);
    fillOffsets(tankUp, modAllpassL1.modulationDepth, 1.0f, count);
    fillOffsets(tankDown, modAllpassL1.modulationDepth, -1.0f, count);
    fillOffsets(tripleOffsetsL, tripleAllpassL.modulationDepth, 1.0f, count);
    fillOffsets(tripleOffsetsR, tripleAllpassR.modulationDepth, -1.0f, count);

    // Current feedbacks of the cascade stages, which share one base feedback.
    const float base = allpassmL[0].baseFeedback;
    for (std::int32_t n = 0; n < count; ++n) {
        cascadeFeedbackPlus[n] = base + chunkFbNoise[n];
        cascadeFeedbackMinus[n] = base + -1.0f * chunkFbNoise[n];
    }
}

void progenitor2_f::renderFrontEnd(const float* inL, const float* inR, std::int32_t count) noexcept
{
    for (std::int32_t n = 0; n < count; ++n) {
        frontL[n] = dcCutStep(dcCutL, inL[n]);
        frontR[n] = dcCutStep(dcCutR, inR[n]);
    }

    // Cascades: the left stages alternate the sign of the modulation, the right stages the
    // sign of the feedback noise; stage 0 takes the negative one.
    for (std::int32_t i = 0; i < cascadeStages; ++i) {
        const bool negative = (i & 1) == 0;
        const float sign = negative ? -1.0f : 1.0f;
        CascadeRun l(allpassmL[i],
                     offsetsFor(allpassmL[i], negative ? cascadeDown : cascadeUp, sign, ownOffsetsL, count),
                     feedbacksFor(allpassmL[i], 1.0f, ownFeedbacksL, count));
        CascadeRun r(allpassmR[i], offsetsFor(allpassmR[i], cascadeUp, 1.0f, ownOffsetsR, count),
                     feedbacksFor(allpassmR[i], sign, ownFeedbacksR, count));
        if (sameBits(l.decay, 1.0f) && sameBits(r.decay, 1.0f))
            runCascadePair<true>(l, r, frontL, frontR, count);
        else
            runCascadePair<false>(l, r, frontL, frontR, count);
        l.finish(count);
        r.finish(count);
    }

    // Plain all-passes, both channels side by side, in stretches without a wrap.
    for (std::int32_t n = 0; n < count; ++n) {
        diffuseL[n] = frontL[n];
        diffuseR[n] = frontR[n];
    }
    for (std::int32_t j = 0; j < plainAllpasses; ++j) {
        allpass_f& a = allpassL[j];
        allpass_f& b = allpassR[j];
        const float fa = a.feedback;
        const float fb = b.feedback;
        std::int32_t n = 0;
        while (n < count) {
            const std::int32_t run = std::min(count - n, std::min(a.length - a.position, b.length - b.position));
            float* const la = a.buffer + a.position;
            float* const lb = b.buffer + b.position;
            for (std::int32_t k = 0; k < run; ++k) {
                const float ba = la[k];
                const float va = diffuseL[n + k] + fa * ba;
                diffuseL[n + k] = flush(ba - fa * va);
                la[k] = va;
                const float bb = lb[k];
                const float vb = diffuseR[n + k] + fb * bb;
                diffuseR[n + k] = flush(bb - fb * vb);
                lb[k] = vb;
            }
            n += run;
            advanceBy(a.position, run, a.length);
            advanceBy(b.position, run, b.length);
        }
    }

    // Each side takes its own cascade output and the other side's plain all-pass output.
    const float cross = crossMix;
    for (std::int32_t n = 0; n < count; ++n) {
        feedL[n] = onePoleStep(inputLowPassL, diffuseR[n] * cross + frontL[n]);
        feedR[n] = onePoleStep(inputLowPassR, diffuseL[n] * cross + frontR[n]);
    }
}

void progenitor2_f::renderTank(std::int32_t count) noexcept
{
    const float gainLoop = loopGain;
    const float bass = bassAmount;
    const float base1L = modAllpassL1.baseFeedback;
    const float base2L = modAllpassL2.baseFeedback;
    const float base1R = modAllpassR1.baseFeedback;
    const float base2R = modAllpassR2.baseFeedback;
    const std::int32_t* const tb = outputTaps;
    const std::int32_t* const to = extraOutputTaps;
    const allpass2_f& nL = nestedAllpassL;
    const allpass2_f& nR = nestedAllpassR;
    const allpass3_f& xL = tripleAllpassL;
    const allpass3_f& xR = tripleAllpassR;

    // A tank all-pass whose depth differs from the first one's gets offsets of its own.
    const float tankDepth = modAllpassL1.modulationDepth;
    const auto offsetsOf = [&](const allpassm_f& a, const OffsetTable& shared, float modSign,
                               OffsetTable& own) -> const OffsetTable& {
        if (sameBits(a.modulationDepth, tankDepth))
            return shared;
        fillOffsets(own, a.modulationDepth, modSign, count);
        return own;
    };
    const OffsetTable& offL2 = offsetsOf(modAllpassL2, tankDown, -1.0f, ownOffsetsL);
    const OffsetTable& offR1 = offsetsOf(modAllpassR1, tankDown, -1.0f, ownOffsetsR);
    const OffsetTable& offR2 = offsetsOf(modAllpassR2, tankUp, 1.0f, ownOffsetsTank);

    for (std::int32_t n = 0; n < count; ++n) {
        const float nf = chunkFbNoise[n];

        // Loop returns: each half is fed by the end of the other.
        const float rL = loopDelayR3.peek();
        const float rR = loopDelayL3.peek();
        const float tL = (biquadStep(bassLowPassL, biquadStep(biquadAllpassL, rL)) * bass + rL) * gainLoop + feedL[n];
        const float tR = (biquadStep(bassLowPassR, biquadStep(biquadAllpassR, rR)) * bass + rR) * gainLoop + feedR[n];

        const float eL = onePoleStep(dampingLowPassL, tL);
        modAllpassL1.feedback = base1L + nf;
        const float u1 = modulatedStep(modAllpassL1, tankUp.whole[n], tankUp.keep[n], eL);
        const float u2 = delayStep(modDelayL, u1);
        modAllpassL2.feedback = base2L - nf;
        const float u3 = modulatedStep(modAllpassL2, offL2.whole[n], offL2.keep[n], u2);

        const float eR = onePoleStep(dampingLowPassR, tR);
        modAllpassR1.feedback = base1R - nf;
        const float z1 = modulatedStep(modAllpassR1, offR1.whole[n], offR1.keep[n], eR);
        const float z2 = delayStep(modDelayR, z1);
        modAllpassR2.feedback = base2R + nf;
        const float z3 = modulatedStep(modAllpassR2, offR2.whole[n], offR2.keep[n], z2);

        const float u4 = delayStep(loopDelayL1, u3);
        const float u5 = nestedStep(nestedAllpassL, u4);
        const float u6 = delayStep(loopDelayL2, u5);
        loopDelayL3.push(tripleStep(tripleAllpassL, tripleOffsetsL.whole[n], tripleOffsetsL.fraction[n], u6));

        const float z4 = delayStep(loopDelayR1, z3);
        const float z5 = nestedStep(nestedAllpassR, z4);
        const float z6 = delayStep(loopDelayR2, z5);
        loopDelayR3.push(tripleStep(tripleAllpassR, tripleOffsetsR.whole[n], tripleOffsetsR.fraction[n], z6));

        // Output taps in four groups per side: each group summed in float in this order,
        // the group sums weighted in double.
        float a = tapBack(loopDelayL2, tb[7]);
        a = a - tapBack(loopDelayR2, tb[9]);
        a = a + tapBack(loopDelayL2, tb[0]);
        a = a - tapBack(loopDelayR1, to[0]);
        a = a - tapBack(loopDelayR2, tb[1]);
        const float b = tapBack(loopDelayL1, tb[8]);
        float c = tapBack(loopDelayL3, tb[10]);
        c = c + tapBack(nL.innerLine, nL.innerPosition, nL.innerLength, to[3]);
        c = c + tapBack(nL.outerLine, nL.outerPosition, nL.outerLength, to[5]);
        c = c - tapBack(nR.outerLine, nR.outerPosition, nR.outerLength, to[7]);
        c = c + tapBack(xL.line1, xL.readPosition1, xL.length1, to[9]);
        c = c + tapBack(xL.line2, xL.position2, xL.length2, to[11]);
        c = c + tapBack(xL.line3, xL.position3, xL.length3, to[13]);
        c = c - tapBack(xR.line2, xR.position2, xR.length2, to[17]);
        const float d = tapBack(loopDelayL3, to[15]);
        tapSumL[n] = static_cast<float>(0.219 * static_cast<double>(a) + 0.469 * static_cast<double>(b)
                                        + 0.064 * static_cast<double>(c) + 0.045 * static_cast<double>(d));

        float ar = tapBack(loopDelayR2, tb[1]);
        ar = ar - tapBack(loopDelayL2, tb[3]);
        ar = ar + tapBack(loopDelayR2, tb[5]);
        ar = ar - tapBack(loopDelayL3, tb[6]);
        ar = ar - tapBack(loopDelayL1, to[1]);
        ar = ar - tapBack(loopDelayL2, to[2]);
        const float br = tapBack(loopDelayR1, tb[2]);
        float cr = tapBack(loopDelayR3, tb[4]);
        cr = cr + tapBack(nR.innerLine, nR.innerPosition, nR.innerLength, to[4]);
        cr = cr + tapBack(nR.outerLine, nR.outerPosition, nR.outerLength, to[6]);
        cr = cr - tapBack(nL.outerLine, nL.outerPosition, nL.outerLength, to[8]);
        cr = cr + tapBack(xR.line1, xR.readPosition1, xR.length1, to[10]);
        cr = cr + tapBack(xR.line2, xR.position2, xR.length2, to[12]);
        cr = cr + tapBack(xR.line3, xR.position3, xR.length3, to[14]);
        cr = cr - tapBack(xL.line2, xL.position2, xL.length2, to[18]);
        const float dr = tapBack(loopDelayR3, to[16]);
        tapSumR[n] = static_cast<float>(0.219 * static_cast<double>(ar) + 0.469 * static_cast<double>(br)
                                        + 0.064 * static_cast<double>(cr) + 0.045 * static_cast<double>(dr));
    }
}

void progenitor2_f::renderOutput(const float* inL, const float* inR, float* outL, float* outR,
                                 std::int32_t count) noexcept
{
    const float wetGain1 = wet1;
    const float wetGain2 = wet2;
    const float dryGain = dryLevel;
    comb_f& combL = outputCombL;
    comb_f& combR = outputCombR;
    for (std::int32_t n = 0; n < count; ++n) {
        const float g2 = chunkMod2[n];
        const float sL = tapSumL[n];
        const float sR = tapSumR[n];

        // Feed-forward combs: the line only delays, and the modulated gain mixes its output
        // back in, with opposite signs on the two sides.
        combL.feedback = g2;
        const float oL = flush(sL + g2 * combL.buffer[combL.position]);
        combL.buffer[combL.position] = sL;
        advance(combL.position, combL.length);
        combR.feedback = static_cast<float>(-static_cast<double>(g2));
        const float oR = flush(sR - g2 * combR.buffer[combR.position]);
        combR.buffer[combR.position] = sR;
        advance(combR.position, combR.length);

        const float qL = wetDelayL.process(biquadStep(outputLowPassL, oL));
        const float qR = wetDelayR.process(biquadStep(outputLowPassR, oR));

        // Both inputs are read before either output is written, so the buffers may alias.
        const float hL = dryDelayL.process(inL[n]);
        const float hR = dryDelayR.process(inR[n]);
        outL[n] = flush(wetGain2 * qR + wetGain1 * qL + dryGain * hL);
        outR[n] = flush(wetGain1 * qR + wetGain2 * qL + dryGain * hR);
    }
}

} // namespace rvb
