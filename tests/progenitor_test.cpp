/*
 * Tests the late reverb class progenitor2_f through its public fields: the line lengths and taps
 * it derives from rate and room, its decay gains, its setters, its oscillators, its rendering and
 * its long-term stability. The rendering tests rest on referenceRender, which steps the reverb's
 * own units one sample at a time and is compared with process bit for bit. Most tests build an
 * object with makeLate, which sets the rate and then the room, and those about engine behaviour go
 * on to applyEngineSettings. Where exact output matters, clear comes before noise.seed and both
 * objects compared get the same setup, because the noise belongs to the object's state.
 */
#include "progenitor2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using rvb::progenitor2_f;

// Sized for a rate and room factor, as the engine's preparation does.
std::unique_ptr<progenitor2_f> makeLate(float rate, float room)
{
    // A newly constructed object has empty lines, so the two setters below are what make it able
    // to render. Both change the sizes, and the gains depend on the room as well, so settings made
    // on single units by hand belong after this call.
    auto p = std::make_unique<progenitor2_f>();
    p->setSampleRate(rate);
    p->setRoomFactor(room);
    return p;
}

// What the engine sets on the late reverb for a block of its parameters.
void applyEngineSettings(progenitor2_f& p, float diffusion, float decay, float modRate, float width)
{
    // With diffusion up to 1 the feedback stays at or below 0.95, which keeps the all-passes under
    // unity. A diffusion of 0.6 gives 0.57.
    p.setAllpassmFeedback(0.95f * diffusion);
    p.setAllpassFeedback(0.95f * diffusion);
    p.setDecayTime(decay);
    // Maps the modulation rate linearly and inversely to a noise share: 0.05 gives 25 * 0.001 =
    // 0.025 and 5.0 gives 2 * 0.001 = 0.002. The clamp holds these ends for rates outside that
    // span, so slow modulation gets the most noise.
    const float t = std::clamp(25.0f - (modRate - 0.05f) * 23.0f / 4.95f, 2.0f, 25.0f) * 0.001f;
    p.setModulationNoise(t);
    // At the slowest rate this is 0.025 * 1.618 = 0.04045. Added to a feedback of 0.95 it gives
    // 0.99045, still below 1 as long as the noise itself stays within one.
    p.setFeedbackNoise(t * 1.618f);
    p.setBiquadAllpass(200.0f, 0.7f);
    p.setLfo1Frequency(modRate);
    // Full width means no cross feed between the two inputs of the tank, and width 0 means the
    // full amount.
    p.setCrossMix(1.0f - width);
}

// Reproducible full-scale white noise, independent of the C runtime's generator.
struct WhiteNoise {
    std::uint32_t state;
    explicit WhiteNoise(std::uint32_t seed) : state(seed) {}
    float next()
    {
        // The unsigned multiplication wraps modulo 2^32 by definition, so the sequence is the same
        // on each platform.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. State 0 gives -1, and the largest value,
        // 16777215, gives just under +1, so the range is [-1, 1).
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Comparing bits is stricter than comparing floats: it tells -0.0 from +0.0, and it lets two
// identical NaNs count as equal. The copy through memcpy avoids the undefined behaviour of reading
// a float through an integer pointer.
std::uint32_t bitsOf(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// ---- A plain per-sample rendering of the whole signal flow, one step after another, built only
// from the units' own steps. The class renders in chunks with the steps inlined; both must
// agree bit for bit.

float clampUnit(float v)
{
    // A NaN fails both comparisons and comes back unchanged.
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// A borrowed look at one circular line. The position is copied when the view is made, so a view is
// good only until its unit steps or is resized; referenceRender therefore makes new ones for each
// sample.
struct LineView {
    const float* line;
    std::int32_t position;
    std::int32_t length;
};

// Reads the sample that lies a distance behind the view's position.
float tapAt(LineView v, std::int32_t distance)
{
    // One wrap is enough only while the distance is at most the length. With position 5, length 10
    // and distance 8, the index is -3 and becomes 7. A distance equal to the length lands on the
    // position itself; a longer one could still be negative after the wrap, which is why the
    // length tests bound each tap.
    std::int32_t i = v.position - distance;
    if (i < 0)
        i += v.length;
    return v.line[i];
}

LineView view(const rvb::delay_f& d)
{
    return {d.buffer, d.position, d.length};
}
LineView inner(const rvb::allpass2_f& a)
{
    return {a.innerLine, a.innerPosition, a.innerLength};
}
LineView outer(const rvb::allpass2_f& a)
{
    return {a.outerLine, a.outerPosition, a.outerLength};
}
// Unlike the other views, this one counts back from the line's read position, since the first line
// of a triple all-pass is the modulated one. Its second and third lines have a plain position.
LineView first(const rvb::allpass3_f& a)
{
    return {a.line1, a.readPosition1, a.length1};
}
LineView second(const rvb::allpass3_f& a)
{
    return {a.line2, a.position2, a.length2};
}
LineView third(const rvb::allpass3_f& a)
{
    return {a.line3, a.position3, a.length3};
}

// One signed tap of an output sum. Only the sign of the last field is used; its size does not
// scale the tap.
struct Term {
    LineView line;
    std::int32_t distance;
    float sign;
};

// Adds the taps strictly in list order. Float addition is not associative, so reordering a list
// can change the last bits and break the comparison with process.
float groupSum(std::initializer_list<Term> terms)
{
    float sum = 0.0f;
    bool firstTerm = true;
    for (const Term& t : terms) {
        const float v = tapAt(t.line, t.distance);
        // The first tap starts the sum instead of being added to 0.0f. Otherwise a first value of
        // -0.0 would turn into +0.0, which bitsOf reports as a difference.
        sum = firstTerm ? (t.sign > 0 ? v : -v) : (t.sign > 0 ? sum + v : sum - v);
        firstTerm = false;
    }
    return sum;
}

// The products and sums are formed in double and rounded to float once at the end. Doing the same
// in float would round at each step and give other bits.
float weighted(float a, float b, float c, float d)
{
    return static_cast<float>(0.219 * static_cast<double>(a) + 0.469 * static_cast<double>(b)
                              + 0.064 * static_cast<double>(c) + 0.045 * static_cast<double>(d));
}

// Advances the object's own state exactly as process should, so it needs an object of its own, set
// up like the one it is compared with. The order of the steps within a sample is part of the
// definition: inputs, modulators, cascades, tank, taps, combs, then the output mix.
void referenceRender(progenitor2_f& p, const float* inL, const float* inR, float* outL, float* outR, int count)
{
    for (int k = 0; k < count; ++k) {
        const float xL = inL[k];
        const float xR = inR[k];
        const float dL = p.dcCutL.process(xL);
        const float dR = p.dcCutR.process(xR);
        // One noise value per sample serves both the modulation and the feedback below, so the
        // generator must step exactly once here.
        const float nz = p.noise.process();
        const float v = p.lfo1.step();
        // The sum of oscillator and noise is not clamped again. With depth 1 and a noise share of
        // 0.8 it can exceed 1, and keeping the read inside its line is then up to the modulated
        // units.
        const float m = (clampUnit(v) + nz * p.modulationNoise) * p.lfo1Depth;
        const float g = p.lfo1Smooth.process(m);
        const float nf = nz * p.feedbackNoise;

        float cL = dL;
        float cR = dR;
        for (int i = 0; i < 10; ++i) {
            // Even stages get -1 and odd ones +1. On the left the sign turns the modulation and
            // the feedback noise keeps its sign; on the right it is the other way round. The two
            // channels therefore move differently although they share g and nf.
            const float sigma = (i % 2 == 0) ? -1.0f : 1.0f;
            // The working feedback is rebuilt from the base value for each sample, so the noise
            // does not build up. After a render it still holds the last noisy value, which clear
            // has to undo.
            p.allpassmL[i].feedback = p.allpassmL[i].baseFeedback + nf;
            cL = p.allpassmL[i].process(cL, sigma * g);
            p.allpassmR[i].feedback = p.allpassmR[i].baseFeedback + sigma * nf;
            cR = p.allpassmR[i].process(cR, g);
        }
        // The plain all-passes continue from the cascade's output, but the cascade outputs cL and
        // cR are kept: the mix below needs both stages.
        float aL = cL;
        float aR = cR;
        for (int j = 0; j < 4; ++j) {
            aL = p.allpassL[j].process(aL);
            aR = p.allpassR[j].process(aR);
        }
        // Each side of the tank gets its own cascade output plus a share of the opposite side's
        // fully diffused signal. With crossMix 0 the two inputs are fully separate.
        const float pL = p.inputLowPassL.process(aR * p.crossMix + cL);
        const float pR = p.inputLowPassR.process(aL * p.crossMix + cR);

        // The halves of the tank feed each other: the left one takes the end of the right one and
        // the reverse. Both are read before either line is pushed further down, so both halves see
        // the previous samples' output.
        const float rL = p.loopDelayR3.peek();
        const float rR = p.loopDelayL3.peek();
        // The bass path adds up to bassAmount times the return to the return itself, so the loop
        // can carry loopGain * (1 + bassAmount). That product is what the decay tests hold at or
        // below 1.
        const float tL = (p.bassLowPassL.process(p.biquadAllpassL.process(rL)) * p.bassAmount + rL) * p.loopGain + pL;
        const float tR = (p.bassLowPassR.process(p.biquadAllpassR.process(rR)) * p.bassAmount + rR) * p.loopGain + pR;

        const float eL = p.dampingLowPassL.process(tL);
        // Within a half, the first and second modulated all-pass get opposite signs for both noise
        // and modulation, and the right half mirrors the left. Swapping one sign changes the
        // output bits.
        p.modAllpassL1.feedback = p.modAllpassL1.baseFeedback + nf;
        const float u1 = p.modAllpassL1.process(eL, g);
        const float u2 = p.modDelayL.process(u1);
        p.modAllpassL2.feedback = p.modAllpassL2.baseFeedback - nf;
        const float u3 = p.modAllpassL2.process(u2, -g);
        const float eR = p.dampingLowPassR.process(tR);
        p.modAllpassR1.feedback = p.modAllpassR1.baseFeedback - nf;
        const float z1 = p.modAllpassR1.process(eR, -g);
        const float z2 = p.modDelayR.process(z1);
        p.modAllpassR2.feedback = p.modAllpassR2.baseFeedback + nf;
        const float z3 = p.modAllpassR2.process(z2, g);
        const float u4 = p.loopDelayL1.process(u3);
        const float u5 = p.nestedAllpassL.process(u4);
        const float u6 = p.loopDelayL2.process(u5);
        p.loopDelayL3.push(p.tripleAllpassL.process(u6, g));
        const float z4 = p.loopDelayR1.process(z3);
        const float z5 = p.nestedAllpassR.process(z4);
        const float z6 = p.loopDelayR2.process(z5);
        p.loopDelayR3.push(p.tripleAllpassR.process(z6, -g));

        // The taps are read after all tank lines have taken this sample, so the distances count
        // from the advanced positions. Reading them before the pushes would shift the taps by one
        // sample.
        const std::int32_t* base = p.outputTaps;
        const std::int32_t* own = p.extraOutputTaps;
        const float sL = weighted(groupSum({{view(p.loopDelayL2), base[7], +1},
                                            {view(p.loopDelayR2), base[9], -1},
                                            {view(p.loopDelayL2), base[0], +1},
                                            {view(p.loopDelayR1), own[0], -1},
                                            {view(p.loopDelayR2), base[1], -1}}),
                                  groupSum({{view(p.loopDelayL1), base[8], +1}}),
                                  groupSum({{view(p.loopDelayL3), base[10], +1},
                                            {inner(p.nestedAllpassL), own[3], +1},
                                            {outer(p.nestedAllpassL), own[5], +1},
                                            {outer(p.nestedAllpassR), own[7], -1},
                                            {first(p.tripleAllpassL), own[9], +1},
                                            {second(p.tripleAllpassL), own[11], +1},
                                            {third(p.tripleAllpassL), own[13], +1},
                                            {second(p.tripleAllpassR), own[17], -1}}),
                                  groupSum({{view(p.loopDelayL3), own[15], +1}}));
        // The right sum is not a mirror image of the left. Its first group has six taps where the
        // left has five, and base[1] serves both sides, subtracted on the left and added here.
        const float sR = weighted(groupSum({{view(p.loopDelayR2), base[1], +1},
                                            {view(p.loopDelayL2), base[3], -1},
                                            {view(p.loopDelayR2), base[5], +1},
                                            {view(p.loopDelayL3), base[6], -1},
                                            {view(p.loopDelayL1), own[1], -1},
                                            {view(p.loopDelayL2), own[2], -1}}),
                                  groupSum({{view(p.loopDelayR1), base[2], +1}}),
                                  groupSum({{view(p.loopDelayR3), base[4], +1},
                                            {inner(p.nestedAllpassR), own[4], +1},
                                            {outer(p.nestedAllpassR), own[6], +1},
                                            {outer(p.nestedAllpassL), own[8], -1},
                                            {first(p.tripleAllpassR), own[10], +1},
                                            {second(p.tripleAllpassR), own[12], +1},
                                            {third(p.tripleAllpassR), own[14], +1},
                                            {second(p.tripleAllpassL), own[18], -1}}),
                                  groupSum({{view(p.loopDelayR3), own[16], +1}}));

        // The second oscillator has no noise share and affects the output combs alone.
        const float v2 = p.lfo2.step();
        const float g2 = p.lfo2Smooth.process(clampUnit(v2) * p.lfo2Depth);

        rvb::comb_f& cbL = p.outputCombL;
        // The comb is read before it is written, so it yields the value stored one full length
        // ago. What is stored is the tap sum and not the comb's output, so there is no recursion
        // here. The two sides use opposite signs of g2.
        const float oL = rvb::flushNonNormal(sL + g2 * cbL.buffer[cbL.position]);
        cbL.buffer[cbL.position] = sL;
        // The modulo needs a length of at least 1, which the comb keeps even when its length is
        // set to 0.
        cbL.position = (cbL.position + 1) % cbL.length;
        rvb::comb_f& cbR = p.outputCombR;
        const float oR = rvb::flushNonNormal(sR - g2 * cbR.buffer[cbR.position]);
        cbR.buffer[cbR.position] = sR;
        cbR.position = (cbR.position + 1) % cbR.length;

        const float qL = p.wetDelayL.process(p.outputLowPassL.process(oL));
        const float qR = p.wetDelayR.process(p.outputLowPassR.process(oR));
        // The dry path takes the raw input, before the DC filter, and has a delay of its own.
        const float hL = p.dryDelayL.process(xL);
        const float hR = p.dryDelayR.process(xR);
        // Outputs are written last, after both inputs of the sample were read at the top, so this
        // also works in place. The three products are added in this order to match process in the
        // last bit.
        outL[k] = rvb::flushNonNormal(p.wet2 * qR + p.wet1 * qL + p.dryLevel * hL);
        outR[k] = rvb::flushNonNormal(p.wet1 * qR + p.wet2 * qL + p.dryLevel * hR);
    }
}

// ---- Sizing -------------------------------------------------------------------------------

struct Lengths {
    std::vector<std::int32_t> modAllpass; // L1, L2, R1, R2 nominal lengths
    std::int32_t tankModulation;
    std::vector<std::int32_t> delays; // modDelayL, L1, L2, L3, modDelayR, R1, R2, R3
    std::vector<std::int32_t> tripleModulation; // L, R
    std::vector<std::int32_t> taps;
};

// A modulated all-pass allocates its nominal length plus its modulation, so the nominal part is
// recovered by subtraction. At 48 kHz and room 1 the first one is 337 + 47 = 384 samples long.
Lengths lengthsOf(const progenitor2_f& p)
{
    Lengths l;
    for (const rvb::allpassm_f* a : {&p.modAllpassL1, &p.modAllpassL2, &p.modAllpassR1, &p.modAllpassR2})
        l.modAllpass.push_back(a->length - a->modLength);
    // Taken from one unit for all four; the 48 kHz test checks that the other three agree.
    l.tankModulation = p.modAllpassL1.modLength;
    for (const rvb::delay_f* d : {&p.modDelayL, &p.loopDelayL1, &p.loopDelayL2, &p.loopDelayL3, &p.modDelayR,
                                  &p.loopDelayR1, &p.loopDelayR2, &p.loopDelayR3})
        l.delays.push_back(d->length);
    l.tripleModulation = {p.tripleAllpassL.modLength, p.tripleAllpassR.modLength};
    l.taps.assign(p.outputTaps, p.outputTaps + 11);
    return l;
}

TEST(LateReverbLengths, At48kHzRoomFactorOne)
{
    const auto p = makeLate(48000.0f, 1.0f);
    const Lengths l = lengthsOf(*p);
    EXPECT_EQ(l.modAllpass, (std::vector<std::int32_t> {337, 557, 293, 463}));
    EXPECT_EQ(l.tankModulation, 47);
    for (const rvb::allpassm_f* a : {&p->modAllpassL2, &p->modAllpassR1, &p->modAllpassR2})
        EXPECT_EQ(a->modLength, 47);
    EXPECT_EQ(l.delays, (std::vector<std::int32_t> {2, 1483, 487, 2213, 1, 2053, 709, 23}));
    // The taps are the values of the 34125 Hz test scaled by 48000 / 34125 and cut off, not
    // rounded: 312 becomes 438.86 and then 438. Unlike line lengths they are not moved to primes.
    EXPECT_EQ(l.taps, (std::vector<std::int32_t> {388, 658, 879, 438, 11, 33, 50, 56, 1, 270, 2211}));

    EXPECT_EQ(p->nestedAllpassL.innerLength, 2741);
    EXPECT_EQ(p->nestedAllpassL.outerLength, 863);
    EXPECT_EQ(p->nestedAllpassR.innerLength, 2861);
    EXPECT_EQ(p->nestedAllpassR.outerLength, 521);
    const rvb::allpass3_f& tl = p->tripleAllpassL;
    const rvb::allpass3_f& tr = p->tripleAllpassR;
    EXPECT_EQ(tl.length1 - tl.modLength, 1709);
    EXPECT_EQ(tl.modLength, 173);
    EXPECT_EQ(tl.length2, 1151);
    EXPECT_EQ(tl.length3, 1777);
    EXPECT_EQ(tr.length1 - tr.modLength, 2053);
    EXPECT_EQ(tr.modLength, 7);
    EXPECT_EQ(tr.length2, 967);
    EXPECT_EQ(tr.length3, 1889);
    EXPECT_EQ(p->outputCombL.length, 1061);
    EXPECT_EQ(p->outputCombR.length, 1061);

    // The cascade modulation follows the rate only.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p->allpassmL[i].modLength, 17);
        EXPECT_EQ(p->allpassmR[i].modLength, 17);
    }
}

TEST(LateReverbLengths, At48kHzRoomFactorQuarter)
{
    const auto p = makeLate(48000.0f, 0.25f);
    const Lengths l = lengthsOf(*p);
    EXPECT_EQ(l.modAllpass, (std::vector<std::int32_t> {89, 137, 73, 127}));
    EXPECT_EQ(l.tankModulation, 47) << "the tank modulation does not follow the room";
    EXPECT_EQ(l.delays, (std::vector<std::int32_t> {1, 373, 127, 557, 1, 521, 179, 5}));
    // The triple all-pass modulation follows the room, unlike that of the tank's single
    // all-passes: 173 at room 1 becomes 43 here, and 7 becomes 1.
    EXPECT_EQ(l.tripleModulation, (std::vector<std::int32_t> {43, 1}));
    // The first tap is 388.2 * 0.25 = 97.05, cut to 97. The ninth would fall to 0.35 but is held
    // at 1.
    EXPECT_EQ(l.taps, (std::vector<std::int32_t> {97, 164, 219, 109, 2, 8, 12, 14, 1, 67, 552}));
    EXPECT_EQ(p->outputCombL.length, 1061) << "the combs do not follow the room";
    EXPECT_EQ(p->allpassmL[0].modLength, 17);
}

TEST(LateReverbLengths, At48kHzRoomFactorPointSix)
{
    const auto p = makeLate(48000.0f, 0.6f);
    // Nominal lengths, without the modulation. The cascade follows both rate and room: 617 at
    // 34125 Hz and room 1 scales to about 520.7, next to the 521 expected here.
    const std::int32_t cascade[] = {521, 457, 367, 293, 191, 137, 127, 103, 97, 67};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p->allpassmL[i].length - p->allpassmL[i].modLength, cascade[i]) << "stage " << i;
        EXPECT_EQ(p->allpassmL[i].modLength, 17);
    }
    const std::int32_t plain[] = {367, 293, 223, 149};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(p->allpassL[j].length, plain[j]) << "all-pass " << j;
}

TEST(LateReverbLengths, AtReferenceRateLengthsArePrimesAndTapsExact)
{
    // At this rate and room the scale factor is 1, so the extra taps must equal the reference
    // table entry for entry.
    const auto p = makeLate(34125.0f, 1.0f);
    const Lengths l = lengthsOf(*p);
    EXPECT_EQ(l.modAllpass, (std::vector<std::int32_t> {239, 397, 211, 331}));
    EXPECT_EQ(l.tankModulation, 37);
    EXPECT_EQ(l.delays, (std::vector<std::int32_t> {2, 1061, 347, 1579, 1, 1471, 503, 17}));
    EXPECT_EQ(l.taps, (std::vector<std::int32_t> {276, 468, 625, 312, 8, 24, 36, 40, 1, 192, 1572}));
    EXPECT_EQ(std::vector<std::int32_t>(p->extraOutputTaps, p->extraOutputTaps + 19),
              std::vector<std::int32_t>(progenitor2_f::referenceExtraOutputTaps,
                                        progenitor2_f::referenceExtraOutputTaps + 19));
    const std::int32_t cascade[] = {617, 541, 439, 347, 223};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p->allpassmL[i].length - p->allpassmL[i].modLength, cascade[i]) << "stage " << i;
    EXPECT_EQ(p->allpassmL[0].modLength, 11);
}

// Every read of the output taps and every modulated read must stay inside its line at any
// rate and room the engine can set.
TEST(LateReverbLengths, TapsAndModulationFitTheirLinesAcrossRatesAndRooms)
{
    for (const float rate : {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (const float room : {0.25f, 0.6f, 0.95f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, room " << room);
            const auto p = makeLate(rate, room);
            const std::int32_t* b = p->outputTaps;
            const std::int32_t* o = p->extraOutputTaps;
            // Each limit gathers the taps that referenceRender takes from that line, on either
            // output. Equality is allowed because tapAt can still reach a distance of one full
            // length. A tap that moves to another line must move here too.
            EXPECT_LE(std::max({b[7], b[0], b[3], o[2]}), p->loopDelayL2.length);
            EXPECT_LE(std::max({b[9], b[1], b[5]}), p->loopDelayR2.length);
            EXPECT_LE(std::max(o[0], b[2]), p->loopDelayR1.length);
            EXPECT_LE(std::max(b[8], o[1]), p->loopDelayL1.length);
            EXPECT_LE(std::max({b[10], b[6], o[15]}), p->loopDelayL3.length);
            EXPECT_LE(std::max(b[4], o[16]), p->loopDelayR3.length);
            EXPECT_LE(o[3], p->nestedAllpassL.innerLength);
            EXPECT_LE(std::max(o[5], o[8]), p->nestedAllpassL.outerLength);
            EXPECT_LE(o[4], p->nestedAllpassR.innerLength);
            EXPECT_LE(std::max(o[6], o[7]), p->nestedAllpassR.outerLength);
            EXPECT_LE(o[9], p->tripleAllpassL.length1);
            EXPECT_LE(std::max(o[11], o[18]), p->tripleAllpassL.length2);
            EXPECT_LE(o[13], p->tripleAllpassL.length3);
            EXPECT_LE(o[10], p->tripleAllpassR.length1);
            EXPECT_LE(std::max(o[12], o[17]), p->tripleAllpassR.length2);
            EXPECT_LE(o[14], p->tripleAllpassR.length3);

            // A modulated read starts 2m ahead of the write position: m must stay below the
            // nominal length, and at least 1.
            auto checkModulated = [](const rvb::allpassm_f& a) {
                EXPECT_GE(a.modLength, 1);
                // The narrowest tank case seen above is room 0.25 at 48 kHz, where a nominal
                // length of 73 meets a modulation of 47, which does not shrink with the room.
                EXPECT_LT(a.modLength, a.length - a.modLength);
            };
            for (int i = 0; i < 10; ++i) {
                checkModulated(p->allpassmL[i]);
                checkModulated(p->allpassmR[i]);
            }
            for (const rvb::allpassm_f* a : {&p->modAllpassL1, &p->modAllpassL2, &p->modAllpassR1, &p->modAllpassR2})
                checkModulated(*a);
            for (const rvb::allpass3_f* t : {&p->tripleAllpassL, &p->tripleAllpassR}) {
                EXPECT_GE(t->modLength, 1);
                EXPECT_LT(t->modLength, t->length1 - t->modLength);
            }
        }
    }
}

TEST(LateReverbLengths, ConstructionSizesOnlyTheCombs)
{
    progenitor2_f p;
    EXPECT_EQ(p.outputCombL.length, 1061);
    EXPECT_EQ(p.loopDelayL1.length, 0);
    EXPECT_EQ(p.modAllpassL1.length, 0);
    EXPECT_EQ(p.nestedAllpassL.innerLength, 0);
    EXPECT_EQ(p.tripleAllpassR.length1, 0);
    EXPECT_EQ(p.allpassmL[0].length, 0);
    EXPECT_EQ(p.allpassR[3].length, 0);
    // The rendering tests choose their sample counts by this table size, so that a run crosses
    // from one table into the next.
    EXPECT_EQ(p.noise.table.samples, 32768);
}

// ---- Decay ---------------------------------------------------------------------------------

TEST(LateReverbDecay, DefaultGains)
{
    progenitor2_f p;
    // Each gain is a ratio raised to room / decay, and the defaults make that exponent one half:
    // the square root of 0.237 is 0.4868, that of 0.844 is 0.9187 and that of 0.906 is 0.9518.
    EXPECT_NEAR(p.loopGain, 0.4868f, 1e-4f);
    EXPECT_NEAR(p.nestedAllpassL.innerDecay, 0.9685f, 1e-4f);
    EXPECT_NEAR(p.nestedAllpassL.outerDecay, 0.9187f, 1e-4f);
    EXPECT_NEAR(p.modAllpassL2.decayFactor, 0.9518f, 1e-4f);

    // Each gain reaches every unit it governs.
    const float gInner = p.nestedAllpassL.innerDecay;
    const float gOuter = p.nestedAllpassL.outerDecay;
    const float gMod = p.modAllpassL2.decayFactor;
    for (const rvb::allpass3_f* t : {&p.tripleAllpassL, &p.tripleAllpassR}) {
        EXPECT_EQ(t->decay1, gInner);
        EXPECT_EQ(t->decay2, gInner);
        EXPECT_EQ(t->decay3, gOuter);
    }
    EXPECT_EQ(p.nestedAllpassR.innerDecay, gInner);
    EXPECT_EQ(p.nestedAllpassR.outerDecay, gOuter);
    EXPECT_EQ(p.modAllpassL1.decayFactor, gOuter);
    EXPECT_EQ(p.modAllpassR1.decayFactor, gOuter);
    EXPECT_EQ(p.modAllpassR2.decayFactor, gMod);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p.allpassmL[i].decayFactor, 1.0f) << "the cascades never decay";
}

TEST(LateReverbDecay, ZeroDecayTimeSilencesEveryGain)
{
    progenitor2_f p;
    // The exponent room / decay has no finite value here. The gains must come out as plain zeros,
    // not as NaN or infinity, since they multiply the signal in the loop.
    p.setDecayTime(0.0f);
    EXPECT_EQ(p.loopGain, 0.0f);
    EXPECT_EQ(p.nestedAllpassL.innerDecay, 0.0f);
    EXPECT_EQ(p.nestedAllpassL.outerDecay, 0.0f);
    EXPECT_EQ(p.modAllpassL2.decayFactor, 0.0f);
    EXPECT_EQ(p.tripleAllpassR.decay3, 0.0f);
}

TEST(LateReverbDecay, DoublingTheRoomSquaresTheGains)
{
    const auto one = makeLate(48000.0f, 1.0f);
    const auto two = makeLate(48000.0f, 2.0f);
    // Twice the room doubles the exponent from one half to 1, so the gains become the bare ratios
    // 0.237, 0.844 and 0.906.
    EXPECT_NEAR(two->loopGain, 0.237f, 1e-6f);
    EXPECT_NEAR(two->loopGain, one->loopGain * one->loopGain, 1e-6f);
    EXPECT_NEAR(two->nestedAllpassL.innerDecay, one->nestedAllpassL.innerDecay * one->nestedAllpassL.innerDecay, 1e-6f);
    EXPECT_NEAR(two->nestedAllpassL.outerDecay, 0.844f, 1e-6f);
    EXPECT_NEAR(two->modAllpassL2.decayFactor, 0.906f, 1e-6f);
}

TEST(LateReverbDecay, DecayTimeFactorScalesOnlyTheNestedAndModulatedRatios)
{
    progenitor2_f p;
    const float loop = p.loopGain;
    // The outer gain goes from 0.9187 to 0.844, because its exponent rises from one half to 1,
    // while the loop gain does not see the factor.
    p.setDecayTimeFactor(0.5f); // same as halving the time for the three ratios
    EXPECT_EQ(p.loopGain, loop);
    EXPECT_NEAR(p.nestedAllpassL.outerDecay, 0.844f, 1e-6f);
}

// The bass return feeds up to (1 + bassAmount) of the loop signal back; a loop gain above
// 1 / (1 + bassAmount) lets long decays in small rooms grow without bound.
TEST(LateReverbDecay, LoopGainNeverLetsTheBassReturnAmplify)
{
    const auto p = makeLate(48000.0f, 0.25f);
    // Here the formula alone would give 0.237^(0.25 / 10), about 0.965. With a bass amount of 0.1
    // the loop would then carry 1.06, so the gain is held at 1 / 1.1, about 0.909.
    p->setDecayTime(10.0f);
    EXPECT_LE(p->loopGain * (1.0f + p->bassAmount), 1.0f);
    EXPECT_NEAR(p->loopGain, 1.0f / 1.1f, 1e-6f);

    // Inside the usual range the gain is ratio^(room / decay), untouched.
    p->setRoomFactor(0.6f);
    p->setDecayTime(2.0f);
    // The exponent is 0.6 / 2 = 0.3 and the gain about 0.65, well under the limit. The comparison
    // is exact, so the expression has to keep the float order of operations used by the class.
    EXPECT_EQ(p->loopGain, std::pow(10.0f, std::log10(0.237f) / (2.0f / 0.6f)));
}

// ---- Settings ------------------------------------------------------------------------------

TEST(LateReverbSettings, SettersClampTheirValues)
{
    progenitor2_f p;
    p.setBassBandwidth(0.0f);
    EXPECT_EQ(p.getBassBandwidth(), 1.0f);
    p.setBassBandwidth(-3.0f);
    EXPECT_EQ(p.getBassBandwidth(), 1.0f);
    p.setOutputLowPassBandwidth(-1.0f);
    EXPECT_EQ(p.getOutputLowPassBandwidth(), 0.0f);
    p.setLfo1Depth(1.5f);
    EXPECT_EQ(p.getLfo1Depth(), 1.0f);
    p.setLfo2Depth(-0.5f);
    EXPECT_EQ(p.getLfo2Depth(), 0.0f);
    p.setCombLength(-4.0f);
    EXPECT_EQ(p.getCombLength(), 0.0f);
    // The stored setting may be 0, but the line may not: stepping a comb takes its position modulo
    // the length.
    EXPECT_EQ(p.outputCombL.length, 1) << "a comb keeps at least one sample";
    p.setDampingFrequency(30000.0f);
    // A new object runs at 48000 Hz, so the upper limit is half of that.
    EXPECT_EQ(p.getDampingFrequency(), 24000.0f);
    p.setInputLowPassFrequency(-10.0f);
    EXPECT_EQ(p.getInputLowPassFrequency(), 0.0f);
}

TEST(LateReverbSettings, OutputLowPassStaysBelowRateOverTwoPointFive)
{
    const auto p = makeLate(22050.0f, 1.0f);
    // 22050 / 2.5 is 8820, below the setting of 10000. At 48 kHz the limit is 19200, so the
    // setting itself applies again.
    EXPECT_EQ(p->getOutputLowPassFrequency(), 8820.0f);
    p->setSampleRate(48000.0f);
    EXPECT_EQ(p->getOutputLowPassFrequency(), 10000.0f);
}

// Frequencies limited at a low rate come back to their settings at a higher one.
TEST(LateReverbSettings, RateChangesDoNotKeepLowRateLimits)
{
    const auto fresh = makeLate(48000.0f, 1.0f);
    const auto p = makeLate(8000.0f, 1.0f);
    EXPECT_EQ(p->getInputLowPassFrequency(), 4000.0f);
    EXPECT_EQ(p->getDampingFrequency(), 4000.0f);
    p->setSampleRate(48000.0f);
    EXPECT_EQ(p->getInputLowPassFrequency(), 20000.0f);
    EXPECT_EQ(p->getDampingFrequency(), 9000.0f);
    EXPECT_EQ(p->getOutputLowPassFrequency(), 10000.0f);
    // Comparing coefficients as well as frequencies shows that the filters were recomputed at the
    // new rate, not just that the getters report the right number.
    EXPECT_EQ(p->inputLowPassL.a1, fresh->inputLowPassL.a1);
    EXPECT_EQ(p->outputLowPassR.b0, fresh->outputLowPassR.b0);
}

// A first-order low-pass at half the rate must not carry a pole outside the unit circle.
TEST(LateReverbSettings, LowPassesAtHalfTheRateAreStable)
{
    // Half of each rate lies below the input filter's 20000 Hz setting, so that filter sits
    // exactly at the limit in all three cases. The damping filter at 9000 Hz reaches it at the two
    // lower rates.
    for (const float rate : {8000.0f, 16000.0f, 32000.0f}) {
        SCOPED_TRACE(rate);
        const auto p = makeLate(rate, 1.0f);
        for (const rvb::onepole_f* f : {&p->inputLowPassL, &p->inputLowPassR, &p->dampingLowPassL})
            EXPECT_LT(std::fabs(f->a1), 1.0f);
    }
}

TEST(LateReverbSettings, CascadeFeedbackIsHeldNegated)
{
    progenitor2_f p;
    p.setAllpassmFeedback(0.57f);
    EXPECT_EQ(p.getAllpassmFeedback(), 0.57f);
    for (int i = 0; i < 10; ++i) {
        // The cascade stages hold the negated value, the getter returns the one that was set, and
        // the plain all-passes below keep their sign. Both the base and the working feedback must
        // follow a setter, since rendering starts from the base.
        EXPECT_EQ(p.allpassmL[i].baseFeedback, -0.57f);
        EXPECT_EQ(p.allpassmL[i].feedback, -0.57f);
        EXPECT_EQ(p.allpassmR[i].baseFeedback, -0.57f);
        EXPECT_EQ(p.allpassmR[i].feedback, -0.57f);
    }
    p.setAllpassFeedback(0.3f);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(p.allpassL[j].feedback, 0.3f);
        EXPECT_EQ(p.allpassR[j].feedback, 0.3f);
    }
    // A rebuild keeps them.
    p.setSampleRate(44100.0f);
    EXPECT_EQ(p.allpassmR[9].baseFeedback, -0.57f);
    EXPECT_EQ(p.allpassL[2].feedback, 0.3f);
}

TEST(LateReverbSettings, FeedbackSettersReachTheirUnits)
{
    progenitor2_f p;
    p.setModFeedback1(0.2f);
    p.setModFeedback2(0.1f);
    p.setNestedFeedbackInner(0.05f);
    p.setNestedFeedbackOuter(0.3f);
    // The first pair of modulated all-passes takes feedback 1 and the second pair feedback 2. The
    // inner value also governs the first two feedbacks of the triple all-passes, and the outer
    // value the third.
    EXPECT_EQ(p.modAllpassL1.baseFeedback, 0.2f);
    EXPECT_EQ(p.modAllpassR1.feedback, 0.2f);
    EXPECT_EQ(p.modAllpassL2.baseFeedback, 0.1f);
    EXPECT_EQ(p.modAllpassR2.feedback, 0.1f);
    EXPECT_EQ(p.nestedAllpassL.innerFeedback, 0.05f);
    EXPECT_EQ(p.tripleAllpassR.feedback1, 0.05f);
    EXPECT_EQ(p.tripleAllpassR.feedback2, 0.05f);
    EXPECT_EQ(p.nestedAllpassR.outerFeedback, 0.3f);
    EXPECT_EQ(p.tripleAllpassL.feedback3, 0.3f);
}

// ---- Oscillator ----------------------------------------------------------------------------

TEST(LateReverbOscillator, RestartsAtOneZeroAfterClear)
{
    const auto p = makeLate(48000.0f, 1.0f);
    std::vector<float> in(1000, 0.0f), outL(1000), outR(1000);
    // Silent input still advances the oscillators, so y has moved away from 0 and the clear has
    // something to undo.
    p->process(in.data(), in.data(), outL.data(), outR.data(), 1000);
    EXPECT_NE(p->lfo1.y, 0.0f);
    p->clear();
    for (rvb::lfo_f* lfo : {&p->lfo1, &p->lfo2}) {
        EXPECT_EQ(lfo->x, 1.0f);
        EXPECT_EQ(lfo->y, 0.0f);
        EXPECT_EQ(lfo->stepCount, 0);
        EXPECT_EQ(lfo->step(), 0.0f) << "the first output is the sine at phase 0";
    }
    EXPECT_EQ(p->lfo1Smooth.s, 0.0f);
}

TEST(LateReverbOscillator, TracksTheSineAndKeepsUnitLength)
{
    progenitor2_f p;
    p.setLfo2Frequency(5.0f);
    // Computed in double as an independent reference. It relies on the 48000 Hz a new object
    // starts with, since no rate is set here.
    const double w = 2.0 * 3.14159265358979323846 * 5.0 / 48000.0;
    const int steps = 48000 * 20; // about a hundred renormalisations
    double worstPhase = 0.0;
    double worstLength = 0.0;
    double worstAfterRenorm = 0.0;
    for (int n = 0; n < steps; ++n) {
        const float y = p.lfo2.step();
        const double length = std::hypot(static_cast<double>(p.lfo2.x), static_cast<double>(p.lfo2.y));
        worstLength = std::max(worstLength, std::fabs(length - 1.0));
        // The step counter returns to 0 when the vector has just been renormalised, so this picks
        // out the samples where the length should be closest to 1.
        if (p.lfo2.stepCount == 0)
            worstAfterRenorm = std::max(worstAfterRenorm, std::fabs(length - 1.0));
        // One period is 9600 samples, and 997 shares no factor with it, so the checks fall on ever
        // different phases. The error is measured against n, not n + 1, because a step returns the
        // sine before advancing.
        if (n % 997 == 0)
            worstPhase = std::max(worstPhase, std::fabs(static_cast<double>(y) - std::sin(w * n)));
    }
    EXPECT_LT(worstPhase, 2e-3);
    EXPECT_LT(worstLength, 1e-3) << "the length drifts only between renormalisations";
    EXPECT_LT(worstAfterRenorm, 1e-6);
}

TEST(LateReverbOscillator, FrequencyChangeKeepsThePhase)
{
    progenitor2_f p;
    for (int n = 0; n < 1234; ++n)
        p.lfo1.step();
    const float x = p.lfo1.x, y = p.lfo1.y;
    const std::int32_t count = p.lfo1.stepCount;
    // Only the step per sample may change. Resetting x and y would make the modulation jump, which
    // is audible when the rate is moved during playback.
    p.setLfo1Frequency(3.0f);
    EXPECT_EQ(p.lfo1.x, x);
    EXPECT_EQ(p.lfo1.y, y);
    EXPECT_EQ(p.lfo1.stepCount, count);
    EXPECT_EQ(p.lfo1.normFrequency, 3.0f / 48000.0f);
    // The normalised frequency is rounded to float first, multiplied in double and rounded again.
    // The equality is exact, so moving a cast would fail it.
    EXPECT_EQ(p.lfo1.sinStep, std::sin(static_cast<float>(2.0 * 3.14159265358979323846 * (3.0f / 48000.0f))));
}

// ---- Rendering -----------------------------------------------------------------------------

struct RenderCase {
    const char* name;
    float rate;
    float room;
    float diffusion;
    float decay;
    float modRate;
    float width;
    void (*extra)(progenitor2_f&);
    float level = 1.0f; // of the input bursts
};

void renderInBlocks(progenitor2_f& p, const std::vector<float>& inL, const std::vector<float>& inR,
                    std::vector<float>& outL, std::vector<float>& outR, bool reference)
{
    // Irregular block sizes so that chunk edges fall everywhere.
    const int sizes[] = {1, 7, 128, 129, 500, 1024, 3};
    // All state lives in the reverb object, so how the signal is cut into blocks must not show in
    // the result. The last block is shortened to what is left.
    std::size_t pos = 0;
    for (int b = 0; pos < inL.size(); ++b) {
        const int n = static_cast<int>(std::min<std::size_t>(sizes[b % 7], inL.size() - pos));
        if (reference)
            referenceRender(p, &inL[pos], &inR[pos], &outL[pos], &outR[pos], n);
        else
            p.process(&inL[pos], &inR[pos], &outL[pos], &outR[pos], n);
        pos += static_cast<std::size_t>(n);
    }
}

// The chunked rendering must reproduce the per-sample steps exactly, over several noise tables
// and oscillator renormalisations, in every configuration the code distinguishes.
TEST(LateReverbRendering, MatchesThePerSampleStepsBitForBit)
{
    const RenderCase cases[] = {
        {"engine defaults", 48000.0f, 0.6f, 0.6f, 1.5f, 0.2f, 1.0f, nullptr},
        {"small room, long decay, full diffusion", 44100.0f, 0.25f, 1.0f, 10.0f, 0.05f, 0.0f, nullptr},
        // Lines shorter than a chunk, a last delay of one sample: the tank runs in short blocks.
        {"very short lines", 3000.0f, 0.2f, 0.8f, 4.0f, 0.7f, 0.3f, nullptr},
        {"low rate, wide modulation", 8000.0f, 0.95f, 0.3f, 0.1f, 5.0f, 0.5f,
         [](progenitor2_f& p) {
             p.setLfo1Depth(1.0f);
             p.setModulationNoise(0.8f);
             p.setFeedbackNoise(0.2f);
         }},
        // Reads over nearly the whole modulation range, often at its near end, never at its far
        // end: the cascades then run long stretches with the interpolation ahead of the stores.
        {"wide modulation short of the range's ends", 8000.0f, 0.9f, 0.7f, 2.0f, 4.0f, 0.5f,
         [](progenitor2_f& p) {
             // Without noise the modulation stays within 0.9 of the range on either side.
             p.setLfo1Depth(0.9f);
             p.setModulationNoise(0.0f);
         }},
        {"pre-delay, width and dry level", 96000.0f, 0.4f, 0.8f, 3.0f, 1.0f, 0.7f,
         [](progenitor2_f& p) {
             p.setPreDelay(12.5f);
             p.setWidth(0.4f);
             p.setDry(-6.0f);
             p.setWet(-3.0f);
         }},
        {"negative pre-delay delays the dry path", 48000.0f, 0.7f, 0.5f, 2.0f, 0.3f, 1.0f,
         [](progenitor2_f& p) { p.setInitialDelay(-300); }},
        {"units set apart from their group by hand", 48000.0f, 0.5f, 0.7f, 2.0f, 0.5f, 0.8f,
         [](progenitor2_f& p) {
             // The cascade modulation would be 17 throughout at this rate. Sizes, feedback and
             // decay that differ within a group check that the rendering reads them from each unit
             // and does not assume a common value.
             p.allpassmL[3].setsize(300, 5);
             p.allpassmR[6].setsize(200, 29);
             p.allpassmR[5].setfeedback(-0.3f);
             p.allpassmL[2].setdecay(0.9f);
             p.modAllpassR2.setsize(250, 9);
             p.modAllpassL2.setsize(260, 30);
         }},
        {"triple first line one short of its read lead", 48000.0f, 0.5f, 0.7f, 2.0f, 5.0f, 0.8f,
         [](progenitor2_f& p) {
             // The nominal length 21 is just above the modulation of 20, the closest allowed. The
             // line is then 41 samples long, so its output tap has to come down to 41 as well, or
             // it would read outside the line.
             p.tripleAllpassL.setsize(21, 20, p.tripleAllpassL.length2, p.tripleAllpassL.length3);
             p.extraOutputTaps[9] = 41;
             p.tripleAllpassL.modulationDepth = 0.4f;
             p.tripleAllpassR.modulationDepth = 1.0f;
         }},
        // Input just above the smallest normal float: sums and products in the lines fall below it
        // and are flushed, in the cascades' interpolation as everywhere else.
        {"input at the edge of the normal range", 48000.0f, 0.3f, 1.0f, 1.0f, 0.7f, 1.0f, nullptr, 4.0e-37f},
    };
    const int samples = 70000; // more than two noise tables
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> inL(samples), inR(samples);
        WhiteNoise white(7);
        for (int n = 0; n < samples; ++n) {
            // Bursts with silences in between, so the tails are compared as well.
            const bool on = (n / 9000) % 2 == 0;
            // Each burst and each pause lasts 9000 samples, so the run ends in a tail from sample
            // 63000 on. The right channel gets other values at half the level, so a mix-up of the
            // channels cannot go unnoticed.
            inL[n] = on ? white.next() * c.level : 0.0f;
            inR[n] = on ? white.next() * 0.5f * c.level : 0.0f;
        }
        std::vector<float> fastL(samples), fastR(samples), refL(samples), refR(samples);
        for (int pass = 0; pass < 2; ++pass) {
            // Both passes build and set up a new object the same way, so the renderer is the only
            // difference between them. Seeding comes after the clear, just before rendering, so
            // both start from the same noise state.
            auto p = makeLate(c.rate, c.room);
            applyEngineSettings(*p, c.diffusion, c.decay, c.modRate, c.width);
            if (c.extra)
                c.extra(*p);
            p->clear();
            p->noise.seed(1234);
            if (pass == 0)
                renderInBlocks(*p, inL, inR, fastL, fastR, false);
            else
                renderInBlocks(*p, inL, inR, refL, refR, true);
        }
        int mismatches = 0;
        // Stops after five differences: once the feedback loop diverges, almost each later sample
        // would differ too and flood the log.
        for (int n = 0; n < samples && mismatches < 5; ++n) {
            if (bitsOf(fastL[n]) != bitsOf(refL[n]) || bitsOf(fastR[n]) != bitsOf(refR[n])) {
                ADD_FAILURE() << "sample " << n << ": " << fastL[n] << "/" << fastR[n] << " vs " << refL[n] << "/"
                              << refR[n];
                ++mismatches;
            }
        }
        // Two silent outputs would agree as well. The threshold scales with the input level, so
        // for the quietest case it is 4e-38, still a normal float.
        EXPECT_GT(*std::max_element(fastL.begin(), fastL.end()), 0.1f * c.level) << "the case must render something";
    }
}

TEST(LateReverbRendering, SilenceAfterClearStaysExactlySilent)
{
    const auto p = makeLate(48000.0f, 0.6f);
    applyEngineSettings(*p, 1.0f, 10.0f, 0.05f, 0.0f);
    p->setLfo1Depth(1.0f);
    const int block = 512;
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    WhiteNoise white(3);
    // Fills all lines with loud material at the longest decay first, so that anything the clear
    // leaves behind would ring on in the silent part.
    for (int b = 0; b < 50; ++b) {
        for (int n = 0; n < block; ++n) {
            inL[n] = white.next();
            inR[n] = white.next();
        }
        p->process(inL.data(), inR.data(), outL.data(), outR.data(), block);
    }
    p->clear();
    std::fill(inL.begin(), inL.end(), 0.0f);
    std::fill(inR.begin(), inR.end(), 0.0f);
    // Ten seconds: several noise tables and oscillator renormalisations.
    for (int b = 0; b < 48000 * 10 / block; ++b) {
        // Preset to 1 so that a sample process does not write fails the check.
        std::fill(outL.begin(), outL.end(), 1.0f);
        std::fill(outR.begin(), outR.end(), 1.0f);
        p->process(inL.data(), inR.data(), outL.data(), outR.data(), block);
        for (int n = 0; n < block; ++n) {
            // Noise and oscillators keep running, but they only steer delays and gains, so zeros
            // must stay zeros. The bit test also rejects -0.0, which negative feedback on a zero
            // can produce.
            ASSERT_EQ(bitsOf(outL[n]), 0u) << "block " << b << " sample " << n;
            ASSERT_EQ(bitsOf(outR[n]), 0u) << "block " << b << " sample " << n;
        }
    }
}

TEST(LateReverbRendering, EmptyOrNegativeCountsTouchNothing)
{
    const auto p = makeLate(48000.0f, 1.0f);
    float in[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float outL[4] = {9.0f, 9.0f, 9.0f, 9.0f}, outR[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    // The countdown and the oscillator show whether the modulators moved. An empty call must leave
    // them alone, or the next real block would start at another point of the noise.
    const std::int32_t countdown = p->noise.countdown;
    p->process(in, in, outL, outR, 0);
    p->process(in, in, outL, outR, -5);
    EXPECT_EQ(outL[0], 9.0f);
    EXPECT_EQ(outR[3], 9.0f);
    EXPECT_EQ(p->noise.countdown, countdown);
    EXPECT_EQ(p->lfo1.y, 0.0f);
}

// Before its first rebuild, and after a rebuild that ran out of memory part-way, the lines
// and the output taps need not match: rendering must write silence instead of reading them.
int allocationsLeft = 0;
// The test installs this as the allocation hook, where true refuses the request. With the counter
// at 6, six requests pass and the seventh fails; the counter then goes negative, so later ones
// fail too. The count is a global because the hook is a plain function pointer.
bool refuseWhenExhausted(std::size_t)
{
    return allocationsLeft-- <= 0;
}

TEST(LateReverbRendering, UnbuiltOrHalfBuiltObjectRendersSilence)
{
    std::vector<float> in(600, 0.5f), outL(600, 9.0f), outR(600, 9.0f);
    auto p = std::make_unique<progenitor2_f>();
    p->process(in.data(), in.data(), outL.data(), outR.data(), 600);
    EXPECT_EQ(*std::max_element(outL.begin(), outL.end()), 0.0f);
    EXPECT_EQ(*std::min_element(outR.begin(), outR.end()), 0.0f);

    // Grow every line (8 kHz to 192 kHz) and fail part-way: some units keep their old lines,
    // the nested all-pass that failed has none, and the taps are still those of 8 kHz.
    p->setSampleRate(8000.0f);
    allocationsLeft = 6;
    rvb::setAllocFailHook(&refuseWhenExhausted);
    EXPECT_THROW(p->setSampleRate(192000.0f), std::bad_alloc);
    // The hook is shared by the whole process and has to go before anything else allocates through
    // it. The expectation above does not leave the test when it fails, so this line is reached
    // either way.
    rvb::setAllocFailHook(nullptr);
    std::fill(outL.begin(), outL.end(), 9.0f);
    p->process(in.data(), in.data(), outL.data(), outR.data(), 600);
    EXPECT_EQ(*std::max_element(outL.begin(), outL.end()), 0.0f);

    // A completed rebuild renders again.
    p->setSampleRate(192000.0f);
    p->process(in.data(), in.data(), outL.data(), outR.data(), 600);
    EXPECT_NE(outL[0], 0.0f);
}

// The outputs may be the inputs themselves (in-place rendering).
TEST(LateReverbRendering, InPlaceRenderingMatchesSeparateBuffers)
{
    const int samples = 3000;
    std::vector<float> inL(samples), inR(samples);
    WhiteNoise white(11);
    for (int n = 0; n < samples; ++n) {
        inL[n] = white.next();
        inR[n] = white.next();
    }
    std::vector<float> outL(samples), outR(samples);
    {
        const auto p = makeLate(48000.0f, 0.6f);
        // The modulation depends on the noise, so both objects need the same seed for their
        // outputs to be comparable.
        p->noise.seed(5);
        p->process(inL.data(), inR.data(), outL.data(), outR.data(), samples);
    }
    const auto p = makeLate(48000.0f, 0.6f);
    p->noise.seed(5);
    std::vector<float> bufL = inL, bufR = inR;
    // Works only if process has read an input sample before it stores the output at that index; a
    // chunk written too early would feed output back in as input.
    p->process(bufL.data(), bufR.data(), bufL.data(), bufR.data(), samples);
    EXPECT_EQ(bufL, outL);
    EXPECT_EQ(bufR, outR);
}

// Each late reverb draws its noise from a generator of its own that starts at state 1: two
// objects render the same bits whatever else runs in between, the C runtime's rand included.
// A clear goes on with the sequence instead of starting it again.
TEST(LateReverbRendering, NoiseSequenceBelongsToEachObject)
{
    const int samples = 40000; // into the second noise table
    const int block = 500;
    std::vector<float> inL(samples), inR(samples);
    WhiteNoise white(6);
    for (int n = 0; n < samples; ++n) {
        inL[n] = white.next();
        inR[n] = white.next();
    }
    const auto renderAll = [&](progenitor2_f& p, progenitor2_f* other) {
        std::vector<float> outL(samples), outR(samples), scratchL(block), scratchR(block);
        for (int at = 0; at < samples; at += block) {
            if (other != nullptr) {
                // Reseeds the C generator with a different value for each block, so a hidden use
                // of rand in the reverb would change its output.
                std::srand(static_cast<unsigned>(at));
                static_cast<void>(std::rand());
                other->process(&inL[at], &inR[at], scratchL.data(), scratchR.data(), block);
            }
            p.process(&inL[at], &inR[at], &outL[at], &outR[at], block);
        }
        // Appends the right channel to the left so that one comparison covers both.
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    };
    const auto a = makeLate(48000.0f, 0.6f);
    const auto b = makeLate(48000.0f, 0.6f);
    const auto other = makeLate(48000.0f, 0.6f);
    const std::vector<float> first = renderAll(*a, nullptr);
    EXPECT_EQ(renderAll(*b, other.get()), first);

    a->clear();
    // The control for the check below: a clear on an unused object changes nothing, so a
    // difference in the used one comes from its advanced noise sequence and not from the clear
    // itself.
    const auto fresh = makeLate(48000.0f, 0.6f);
    fresh->clear();
    EXPECT_EQ(renderAll(*fresh, nullptr), first);
    EXPECT_NE(renderAll(*a, nullptr), first) << "a clear must not restart the noise sequence";
}

TEST(LateReverbRendering, WithoutCrossMixTheTankInputsStaySeparate)
{
    const auto p = makeLate(48000.0f, 0.6f);
    p->setCrossMix(0.0f);
    std::vector<float> inL(4000), inR(4000, 0.0f), outL(4000), outR(4000);
    WhiteNoise white(2);
    for (float& v : inL)
        v = white.next();
    p->process(inL.data(), inR.data(), outL.data(), outR.data(), 4000);
    // Exact zeros are possible because the right cascade and all-passes have received nothing but
    // silence. The tank beyond this filter still mixes the sides through its loop, so the
    // separation can only be checked up to here.
    EXPECT_EQ(p->inputLowPassR.s, 0.0f);
    EXPECT_EQ(p->allpassR[3].buffer[0], 0.0f);
    EXPECT_NE(p->inputLowPassL.s, 0.0f);

    // With the default cross mix the right tank input hears the left channel.
    p->clear();
    p->setCrossMix(0.4f);
    p->process(inL.data(), inR.data(), outL.data(), outR.data(), 4000);
    EXPECT_NE(p->inputLowPassR.s, 0.0f);
}

TEST(LateReverbRendering, ClearRestoresEveryUnit)
{
    const auto p = makeLate(48000.0f, 0.6f);
    std::vector<float> in(6000), outL(6000), outR(6000);
    WhiteNoise white(4);
    for (float& v : in)
        v = white.next();
    p->process(in.data(), in.data(), outL.data(), outR.data(), 6000);
    p->clear();
    // At 0 the next render draws a new table instead of using up the old one.
    EXPECT_EQ(p->noise.countdown, 0);
    for (int i = 0; i < 10; ++i) {
        // Rendering leaves the last noise value in the working feedback, so a clear must copy the
        // base back.
        EXPECT_EQ(p->allpassmL[i].feedback, p->allpassmL[i].baseFeedback);
        // The read position starts two modulation lengths ahead of the write position, the lead
        // that the modulated reads count on.
        EXPECT_EQ(p->allpassmR[i].readPosition, 2 * p->allpassmR[i].modLength);
        EXPECT_EQ(p->allpassmR[i].interpState, 0.0f);
    }
    EXPECT_EQ(p->modAllpassL2.feedback, p->modAllpassL2.baseFeedback);
    EXPECT_EQ(p->biquadAllpassL.y1, 0.0f);
    EXPECT_EQ(p->loopDelayL3.position, 0);
    EXPECT_EQ(p->outputCombR.position, 0);
    EXPECT_EQ(p->dcCutL.lastOutput, 0.0f);
    for (int j = 0; j < p->loopDelayR1.length; ++j)
        ASSERT_EQ(p->loopDelayR1.buffer[j], 0.0f);
}

// ---- Stability -----------------------------------------------------------------------------

struct StabilityCase {
    // The total time must be more than two seconds, so that the last second contains no part of
    // the driven one.
    float rate;
    float room;
    float decay;
    float diffusion;
    float modRate;
    float width;
    float seconds; // total; the input is noise for the first second
    float tailDrop; // the last second's peak must lie this far below the driven peak
};

// Full-scale noise for a second, then silence: the output must stay finite and bounded, and
// the last second must lie well below the driven level.
void checkStability(const StabilityCase& c)
{
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, room " << c.room << ", decay " << c.decay << " s, diffusion "
                                    << c.diffusion << ", rate " << c.modRate << " Hz, width " << c.width);
    const auto p = makeLate(c.rate, c.room);
    applyEngineSettings(*p, c.diffusion, c.decay, c.modRate, c.width);
    // Left in, the direct noise would raise the driven peak and make the relative limit on the
    // tail easier to meet.
    p->setDryLinear(0.0f); // the tail alone
    p->clear();
    p->noise.seed(99);
    const int block = 512;
    const long total = static_cast<long>(c.rate * c.seconds);
    const long noiseEnd = static_cast<long>(c.rate);
    // The loop runs in whole blocks and may go a little beyond the total; those extra samples
    // count towards the tail.
    const long lastSecond = total - static_cast<long>(c.rate);
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    WhiteNoise white(21);
    float peak = 0.0f;
    float tailPeak = 0.0f;
    for (long pos = 0; pos < total; pos += block) {
        for (int n = 0; n < block; ++n) {
            const bool on = pos + n < noiseEnd;
            inL[n] = on ? white.next() : 0.0f;
            inR[n] = on ? white.next() : 0.0f;
        }
        p->process(inL.data(), inR.data(), outL.data(), outR.data(), block);
        for (int n = 0; n < block; ++n) {
            // A failed assertion leaves this helper but not the test that called it, so the
            // remaining cases still run. The trace above tells which case it was.
            ASSERT_TRUE(std::isfinite(outL[n]) && std::isfinite(outR[n])) << "at sample " << pos + n;
            const float a = std::max(std::fabs(outL[n]), std::fabs(outR[n]));
            peak = std::max(peak, a);
            if (pos + n >= lastSecond)
                tailPeak = std::max(tailPeak, a);
        }
    }
    // An absolute bound next to the relative one: a level that grows while driven would raise the
    // peak and with it the tail limit.
    EXPECT_LT(peak, 8.0f);
    EXPECT_LT(tailPeak, peak * c.tailDrop) << "the tail must die away; peak while driven " << peak;
}

TEST(LateReverbStability, LongestDecayInTheSmallestRoomForAMinute)
{
    // This is the corner where the loop gain sits at its limit: the formula would let the bass
    // return amplify. Full diffusion puts the cascades at 0.95 and width 0 feeds the inputs across
    // fully. After 59 silent seconds the tail must be 100 dB down.
    checkStability({48000.0f, 0.25f, 10.0f, 1.0f, 0.05f, 0.0f, 60.0f, 1e-5f});
}

TEST(LateReverbStability, ExtremeSettingsAcrossRates)
{
    // Long decays are still ringing after these shorter runs, and so are short decays with
    // full diffusion (the cascades' feedback does not follow the decay time): they must have
    // fallen by 26 and 40 dB. Without diffusion a short decay falls much further.
    const StabilityCase cases[] = {
        {8000.0f, 0.25f, 10.0f, 1.0f, 5.0f, 1.0f, 12.0f, 5e-2f},
        {8000.0f, 0.95f, 0.1f, 1.0f, 0.05f, 0.0f, 4.0f, 1e-2f},
        {16000.0f, 0.25f, 0.1f, 0.0f, 0.05f, 0.0f, 4.0f, 1e-5f},
        {22050.0f, 0.95f, 10.0f, 1.0f, 0.05f, 0.0f, 10.0f, 5e-2f},
        {32000.0f, 0.25f, 0.1f, 1.0f, 5.0f, 0.0f, 4.0f, 1e-2f},
        {44100.0f, 0.25f, 10.0f, 1.0f, 5.0f, 0.5f, 10.0f, 5e-2f},
        {96000.0f, 0.95f, 0.1f, 1.0f, 0.05f, 1.0f, 4.0f, 1e-2f},
        {96000.0f, 0.25f, 10.0f, 1.0f, 0.05f, 0.0f, 8.0f, 5e-2f},
        {192000.0f, 0.95f, 0.1f, 0.0f, 5.0f, 1.0f, 3.0f, 1e-5f},
    };
    for (const StabilityCase& c : cases)
        checkStability(c);
}

// Beyond the engine's range: depth 1 with a large noise share drives every modulated read to
// the ends of its window. The reads must stay inside their lines (checked under the
// sanitizers) and the output finite.
TEST(LateReverbStability, LargestModulationStaysInsideTheLines)
{
    for (const float rate : {8000.0f, 48000.0f, 192000.0f}) {
        for (const float room : {0.25f, 0.95f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, room " << room);
            const auto p = makeLate(rate, room);
            applyEngineSettings(*p, 1.0f, 10.0f, 5.0f, 0.0f);
            p->setLfo1Depth(1.0f);
            // The noise now outweighs the oscillator by far, so the modulation is mostly well
            // beyond one and the reads are pressed against the limits of their window.
            p->setModulationNoise(50.0f);
            // The largest value applyEngineSettings can produce, reached at its slowest modulation
            // rate; the call above used the fastest and set a smaller one. Together with the full
            // diffusion this brings the cascade feedback close to 1.
            p->setFeedbackNoise(0.04045f);
            p->setLfo1SmoothFrequency(rate * 0.5f); // no smoothing: the raw extremes reach the reads
            p->clear();
            p->noise.seed(17);
            const int block = 256;
            std::vector<float> inL(block), inR(block), outL(block), outR(block);
            WhiteNoise white(5);
            // Two seconds of sound at each rate, in whole blocks.
            for (int b = 0; b < static_cast<int>(rate) * 2 / block; ++b) {
                for (int n = 0; n < block; ++n) {
                    inL[n] = white.next();
                    inR[n] = white.next();
                }
                p->process(inL.data(), inR.data(), outL.data(), outR.data(), block);
                for (int n = 0; n < block; ++n)
                    ASSERT_TRUE(std::isfinite(outL[n]) && std::isfinite(outR[n]));
            }
        }
    }
}

} // namespace
