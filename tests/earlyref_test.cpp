/*
 * Tests a stereo early-reflection renderer, mostly down to the exact float: its tap tables and
 * line lengths, impulse arrival times, block handling, allocation failures and long-run stability.
 * makeEarly configures an instance, noise supplies repeatable input, and render feeds it through
 * process in blocks while the instance keeps its state between calls. DirectRenderer computes the
 * same signal path one sample at a time as an independent result to compare with. The allocation
 * cases share refuseCountdown with the hook refuseNth, and a guard removes the hook at the end of
 * its scope so that it cannot affect later tests.
 */
#include "earlyref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using rvb::earlyref_f;

constexpr std::int32_t taps = earlyref_f::reflectionTaps;

// Set up the way the reverb engine does: rate (rebuilds), room factor (rebuilds), pre-delay.
std::unique_ptr<earlyref_f> makeEarly(float rate, float factor, float preDelayMs = 0.0f)
{
    // An object from here has been through a rebuild, so its cross delay is the 0.2 ms one, 9
    // samples at 48 kHz, and not the 14 samples of a bare constructor.
    auto er = std::make_unique<earlyref_f>();
    er->setSampleRate(rate);
    er->setRoomFactor(factor);
    er->setPreDelay(preDelayMs);
    return er;
}

// Two channels of equal length. The fill value lets an output start from something rendering must
// overwrite, or must leave alone, so that a skipped or stray write is visible.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t n, float fill = 0.0f) : l(n, fill), r(n, fill) {}
};

// Deterministic full-scale noise in [-1, 1], identical on every platform.
Stereo noise(std::size_t n, std::uint32_t seed)
{
    Stereo s(n);
    std::uint32_t state = seed;
    auto next = [&state] {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence does not depend on
        // the compiler. The shift then keeps the upper 24 bits, which a float holds exactly: 0
        // maps to -1, and 16777215 / 8388607.5 - 1 gives 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388607.5f - 1.0f;
    };
    for (std::size_t i = 0; i < n; ++i) {
        s.l[i] = next();
        s.r[i] = next();
    }
    return s;
}

// Splits the input into consecutive blocks with a shorter last one: 6000 samples at 512 make
// eleven full blocks and one of 368. The output must be at least as long as the input. Nothing is
// reset, so a second call continues the stream of the first.
void render(earlyref_f& er, const Stereo& in, Stereo& out, std::int32_t block = 512)
{
    const std::int32_t n = static_cast<std::int32_t>(in.l.size());
    for (std::int32_t at = 0; at < n; at += block) {
        const std::int32_t len = n - at < block ? n - at : block;
        er.process(in.l.data() + at, in.r.data() + at, out.l.data() + at, out.r.data() + at, len);
    }
}

// The first value the output path produces from an input v to its all-pass, with every
// state still zero: each stage then reduces to its b0 times its input.
float firstPathOutput(const rvb::biquad_f& outAllpass, const rvb::onepole_f& highPass, const rvb::onepole_f& lowPass,
                      float v)
{
    // The nesting follows the signal order: all-pass, high-pass, low-pass. Float multiplication is
    // not associative, so regrouping the factors could change the last bit and break the exact
    // comparisons made with this value.
    return 0.0f + lowPass.b0 * (highPass.b0 * (outAllpass.b0 * v));
}

// Restores the allocation hook even when an assertion fails half-way.
struct AllocHookGuard {
    ~AllocHookGuard() { rvb::setAllocFailHook(nullptr); }
};

// ---- construction and geometry ---------------------------------------------------------

TEST(EarlyRefConstruction, FixedLevelsFiltersAndTable)
{
    earlyref_f er;
    EXPECT_EQ(er.getDryLinear(), 0.8f);
    EXPECT_EQ(er.getWetLinear(), 0.5f);
    EXPECT_EQ(er.getWidth(), 0.2f);
    // wet1 weights a side's own reflections and wet2 the path crossed over from the other side;
    // together they make up the wet level. The values agree with 0.5 x (1 + 0.2) / 2 = 0.3 and 0.5
    // x (1 - 0.2) / 2 = 0.2.
    EXPECT_EQ(er.wet1, 0.3f);
    EXPECT_EQ(er.wet2, 0.2f);

    // 0.3 ms at the construction rate; later rebuilds switch to 0.2 ms.
    EXPECT_EQ(er.crossDelayLength, 14);
    EXPECT_EQ(er.crossDelayL.length, 14);
    EXPECT_EQ(er.crossDelayR.length, 14);

    EXPECT_EQ(er.tapCountL, taps);
    EXPECT_EQ(er.tapCountR, taps);
    EXPECT_EQ(er.tapLineL.length, 3835);
    EXPECT_EQ(er.tapLineR.length, 3931);

    // The expected coefficients come from the same setters on fresh filters. This checks which
    // frequency and rate the renderer passed on, not the filter design itself.
    rvb::biquad_f ap750, ap150;
    ap750.setAPF(750.0f, 4.0f, 48000.0f);
    ap150.setAPF(150.0f, 4.0f, 48000.0f);
    for (const rvb::biquad_f* b : {&er.crossAllpassL, &er.crossAllpassR}) {
        EXPECT_EQ(b->b0, ap750.b0);
        EXPECT_EQ(b->a1, ap750.a1);
        EXPECT_EQ(b->b2, ap750.b2);
    }
    for (const rvb::biquad_f* b : {&er.outAllpassL, &er.outAllpassR}) {
        EXPECT_EQ(b->b0, ap150.b0);
        EXPECT_EQ(b->a1, ap150.a1);
        EXPECT_EQ(b->b2, ap150.b2);
    }

    EXPECT_EQ(er.lowPassFrequency, 20000.0f);
    EXPECT_EQ(er.highPassFrequency, 4.0f);
    rvb::onepole_f lp, hp;
    lp.setLPF(20000.0f, 48000.0f);
    hp.setHPF(4.0f, 48000.0f);
    for (const rvb::onepole_f* f : {&er.lowPassL, &er.lowPassR})
        EXPECT_TRUE(f->a1 == lp.a1 && f->b0 == lp.b0 && f->b1 == lp.b1 && f->s == 0.0f);
    for (const rvb::onepole_f* f : {&er.highPassL, &er.highPassR})
        EXPECT_TRUE(f->a1 == hp.a1 && f->b0 == hp.b0 && f->b1 == hp.b1 && f->s == 0.0f);
}

TEST(EarlyRefGeometry, TapAndLineLengthsFollowRateTimesRoomFactor)
{
    struct Case {
        float rate, factor;
        std::int32_t lineL, lineR, cross, firstL, lastL, firstR, lastR;
    };
    // Tap delays scale with rate and room factor and are cut to whole samples: the last left tap,
    // about 3825.5 at 48 kHz, becomes 459 at factor 0.12. In each row the line is ten samples
    // longer than its last tap. The cross delay follows the rate alone, 0.2 ms being 9.6 samples
    // at 48 kHz and 19.2 at 96 kHz, cut to 9 and 19.
    const Case cases[] = {
        {48000.0f, 1.0f, 3835, 3931, 9, 206, 3825, 254, 3921},
        {48000.0f, 0.12f, 469, 480, 9, 24, 459, 30, 470},
        {48000.0f, 0.56f, 2152, 2206, 9, 115, 2142, 142, 2196},
        {44100.0f, 1.0f, 3524, 3612, 8, 189, 3514, 233, 3602},
        {96000.0f, 1.0f, 7661, 7853, 19, 412, 7651, 508, 7843},
        {8000.0f, 0.12f, 86, 88, 1, 4, 76, 5, 78},
        // 0.2 ms is under one sample here: the cross path passes through instead of keeping
        // the 14 samples of construction.
        {4000.0f, 1.0f, 328, 336, 0, 17, 318, 21, 326},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, factor " << c.factor);
        auto er = makeEarly(c.rate, c.factor);
        EXPECT_EQ(er->tapLineL.length, c.lineL);
        EXPECT_EQ(er->tapLineR.length, c.lineR);
        EXPECT_EQ(er->crossDelayLength, c.cross);
        EXPECT_EQ(er->crossDelayL.length, c.cross);
        EXPECT_EQ(er->crossDelayR.length, c.cross);
        ASSERT_EQ(er->tapCountL, taps);
        ASSERT_EQ(er->tapCountR, taps);
        EXPECT_EQ(static_cast<std::int32_t>(er->tapDelayL[0]), c.firstL);
        EXPECT_EQ(static_cast<std::int32_t>(er->tapDelayL[taps - 1]), c.lastL);
        EXPECT_EQ(static_cast<std::int32_t>(er->tapDelayR[0]), c.firstR);
        EXPECT_EQ(static_cast<std::int32_t>(er->tapDelayR[taps - 1]), c.lastR);
    }

    // The whole left pattern at 48 kHz; the delays are kept unrounded and truncated on use.
    auto er = makeEarly(48000.0f, 1.0f);
    const std::int32_t left[taps] = {206,  1032, 1080, 1286, 1296, 1430, 2198, 2328, 2745,
                                     2817, 2856, 2937, 3393, 3398, 3484, 3556, 3614, 3825};
    for (std::int32_t k = 0; k < taps; ++k) {
        EXPECT_EQ(static_cast<std::int32_t>(er->tapDelayL[k]), left[k]) << "tap " << k;
        EXPECT_EQ(er->tapGainL[k], earlyref_f::reflectionGainL[k]) << "tap " << k;
        EXPECT_EQ(er->tapDelayL[k], 48000.0f * earlyref_f::reflectionDelayL[k]) << "tap " << k;
    }
    // The fraction of this delay is above one half, so rounding would give 3826 where the pattern
    // above expects 3825. This is the tap that tells the two conversions apart.
    EXPECT_GT(er->tapDelayL[taps - 1], 3825.5f);
}

TEST(EarlyRefGeometry, RebuildRescalesAllButTheFirstOrderFilters)
{
    earlyref_f er;
    er.setPreDelay(10.0f);
    ASSERT_EQ(er.getInitialDelay(), 480);
    // Copies, because the rebuild works on the filters inside the object and the old coefficients
    // are needed for the comparison afterwards.
    const rvb::onepole_f lp = er.lowPassL;
    const rvb::onepole_f hp = er.highPassR;

    // Doubling the rate doubles the pre-delay from 480 to 960 samples. The cross delay goes from
    // 14 only to 19, because the rebuild also changes its time from 0.3 to 0.2 ms.
    er.setSampleRate(96000.0f);

    EXPECT_EQ(er.getInitialDelay(), 960);
    EXPECT_EQ(er.wetDelayL.length, 960);
    EXPECT_EQ(er.wetDelayR.length, 960);
    EXPECT_EQ(er.crossDelayLength, 19);
    rvb::biquad_f ap;
    ap.setAPF(150.0f, 4.0f, 96000.0f);
    EXPECT_EQ(er.outAllpassR.b0, ap.b0);
    EXPECT_EQ(er.outAllpassR.a1, ap.a1);
    // Corners stay those computed for 48 kHz: the coefficients are untouched.
    EXPECT_EQ(er.lowPassFrequency, 20000.0f);
    EXPECT_TRUE(er.lowPassL.a1 == lp.a1 && er.lowPassL.b0 == lp.b0 && er.lowPassL.b1 == lp.b1);
    EXPECT_TRUE(er.highPassR.a1 == hp.a1 && er.highPassR.b0 == hp.b0 && er.highPassR.b1 == hp.b1);
}

TEST(EarlyRefGeometry, NonPositiveRoomFactorChangesNothing)
{
    const Stereo in = noise(6000, 7);
    // A NaN compares false with everything, so a guard written as factor <= 0 would let it
    // through, while one that demands factor > 0 turns away all four values.
    for (float bad : {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(testing::Message() << "factor " << bad);
        auto probe = makeEarly(48000.0f, 0.56f);
        // The twin receives the same calls except the rejected one, so equal output shows that
        // neither the geometry nor any running state was disturbed.
        auto twin = makeEarly(48000.0f, 0.56f);
        Stereo outProbe(in.l.size()), outTwin(in.l.size());

        probe->process(in.l.data(), in.r.data(), outProbe.l.data(), outProbe.r.data(), 3000);
        twin->process(in.l.data(), in.r.data(), outTwin.l.data(), outTwin.r.data(), 3000);
        probe->setRoomFactor(bad);
        // A rebuild would have cleared the lines and changed the rest of the output.
        probe->process(in.l.data() + 3000, in.r.data() + 3000, outProbe.l.data() + 3000, outProbe.r.data() + 3000,
                       3000);
        twin->process(in.l.data() + 3000, in.r.data() + 3000, outTwin.l.data() + 3000, outTwin.r.data() + 3000, 3000);

        EXPECT_EQ(probe->getRoomFactor(), 0.56f);
        EXPECT_EQ(probe->tapLineL.length, 2152);
        EXPECT_EQ(outProbe.l, outTwin.l);
        EXPECT_EQ(outProbe.r, outTwin.r);
    }
}

// ---- impulse behaviour -------------------------------------------------------------------

TEST(EarlyRefImpulse, DirectReflectionAndCrossPathArriveOnTime)
{
    struct Case {
        bool leftImpulse;
        bool rebuilt; // through setSampleRate, as the engine always does
        std::int32_t crossDelay;
    };
    for (const Case c :
         {Case {true, true, 9}, Case {false, true, 9}, Case {true, false, 14}, Case {false, false, 14}}) {
        SCOPED_TRACE(testing::Message() << (c.leftImpulse ? "left" : "right") << " impulse, cross " << c.crossDelay);
        // Setting the rate rebuilds even when the value is the same, which is how the cross delay
        // drops from 14 to 9 without any other difference between the two variants.
        earlyref_f er;
        if (c.rebuilt)
            er.setSampleRate(48000.0f);
        ASSERT_EQ(er.crossDelayLength, c.crossDelay);

        const std::int32_t n = 400;
        Stereo in(n), out(n, 99.0f);
        (c.leftImpulse ? in.l : in.r)[0] = 1.0f;
        render(er, in, out);

        const std::vector<float>& same = c.leftImpulse ? out.l : out.r;
        const std::vector<float>& other = c.leftImpulse ? out.r : out.l;
        const std::int32_t firstTap = c.leftImpulse ? 206 : 254;
        const float firstGain = c.leftImpulse ? 0.841f : 0.842f;

        EXPECT_EQ(same[0], 0.8f);
        // Until its first tap, the side with the impulse carries only the dry sample. Its cross
        // path is fed from the opposite input and the opposite reflections, and both are silent
        // here.
        for (std::int32_t i = 1; i < firstTap; ++i)
            ASSERT_EQ(same[i], 0.0f) << "sample " << i;
        const float reflection = c.leftImpulse
            ? firstPathOutput(er.outAllpassL, er.highPassL, er.lowPassL, er.wet1 * firstGain)
            : firstPathOutput(er.outAllpassR, er.highPassR, er.lowPassR, er.wet1 * firstGain);
        EXPECT_EQ(same[firstTap], reflection);

        // The raw input crosses over without any reflection: cross all-pass, wet2, output path.
        for (std::int32_t i = 0; i < c.crossDelay; ++i)
            ASSERT_EQ(other[i], 0.0f) << "sample " << i;
        // The crossing uses the receiving side's filters: a left impulse passes the right cross
        // all-pass and then the right output filters. The cross all-pass state is still zero too,
        // so that stage reduces to its b0.
        const float crossed = c.leftImpulse
            ? firstPathOutput(er.outAllpassR, er.highPassR, er.lowPassR, er.wet2 * er.crossAllpassR.b0)
            : firstPathOutput(er.outAllpassL, er.highPassL, er.lowPassL, er.wet2 * er.crossAllpassL.b0);
        EXPECT_EQ(other[c.crossDelay], crossed);
    }
}

TEST(EarlyRefImpulse, PreDelayShiftsOnlyTheReflectionSums)
{
    struct Case {
        float ms;
        std::int32_t shift;
    };
    // The time is cut to whole samples: 0.01 ms at 48 kHz is 0.48 and gives no shift at all, 0.05
    // ms is 2.4 and gives 2.
    const Case cases[] = {{0.0f, 0}, {0.01f, 0}, {0.05f, 2}, {10.0f, 480}, {250.0f, 12000}};
    auto plain = makeEarly(48000.0f, 1.0f);
    // Computed once from an object without pre-delay and used for each case, since a pre-delay may
    // change when a reflection arrives but not its value.
    const float reflection = firstPathOutput(plain->outAllpassL, plain->highPassL, plain->lowPassL,
                                             plain->wet1 * 0.841f);
    const float crossed = firstPathOutput(plain->outAllpassR, plain->highPassR, plain->lowPassR,
                                          plain->wet2 * plain->crossAllpassR.b0);

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pre-delay " << c.ms << " ms");
        auto er = makeEarly(48000.0f, 1.0f, c.ms);
        ASSERT_EQ(er->getInitialDelay(), c.shift);
        const std::int32_t arrival = 206 + c.shift;
        Stereo in(arrival + 64), out(arrival + 64);
        in.l[0] = 1.0f;
        render(*er, in, out, 1024);

        EXPECT_EQ(out.l[0], 0.8f);
        for (std::int32_t i = 1; i < arrival; ++i)
            ASSERT_EQ(out.l[i], 0.0f) << "sample " << i;
        EXPECT_EQ(out.l[arrival], reflection);
        for (std::int32_t i = 0; i < 9; ++i)
            ASSERT_EQ(out.r[i], 0.0f) << "sample " << i;
        // The raw input joins the cross path behind the pre-delay, so it still arrives after 9
        // samples when the reflections are held back by 12000.
        EXPECT_EQ(out.r[9], crossed);
    }
}

// ---- silence and clearing ----------------------------------------------------------------

TEST(EarlyRefSilence, ZeroInputGivesExactZeros)
{
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "after engine set-up" : "after construction");
        auto er = configured ? makeEarly(44100.0f, 0.3f, 20.0f) : std::make_unique<earlyref_f>();
        // The run is several times longer than the lines, which reach 3931 samples after
        // construction, so it also covers what comes out once they have wrapped. The fill of 5
        // makes an unwritten sample fail.
        Stereo in(20000), out(20000, 5.0f);
        render(*er, in, out);
        for (std::size_t i = 0; i < out.l.size(); ++i) {
            ASSERT_EQ(out.l[i], 0.0f) << "sample " << i;
            ASSERT_EQ(out.r[i], 0.0f) << "sample " << i;
        }
    }
}

TEST(EarlyRefSilence, ClearLeavesOnlyTheFirstOrderFilterStates)
{
    auto er = makeEarly(48000.0f, 1.0f, 10.0f);
    const Stereo in = noise(5000, 11);
    Stereo out(in.l.size());
    render(*er, in, out);
    er->clear();

    // Everything else is silent after clear, so the output is the first-order filters
    // ringing out on their own.
    rvb::onepole_f hpL = er->highPassL, lpL = er->lowPassL, hpR = er->highPassR, lpR = er->lowPassR;
    // Without leftover state the loop below would compare zeros with zeros and prove nothing.
    ASSERT_NE(hpL.s, 0.0f);
    ASSERT_NE(lpR.s, 0.0f);
    Stereo silence(30000), tail(30000);
    render(*er, silence, tail);
    for (std::size_t i = 0; i < tail.l.size(); ++i) {
        ASSERT_EQ(tail.l[i], 0.0f + lpL.process(hpL.process(0.0f))) << "sample " << i;
        ASSERT_EQ(tail.r[i], 0.0f + lpR.process(hpR.process(0.0f))) << "sample " << i;
    }
}

// ---- processing ----------------------------------------------------------------------------

TEST(EarlyRefProcess, OutputsUntouchedWithoutSamplesOrTaps)
{
    const float none[1] = {0.0f};
    struct Case {
        const char* what;
        std::int32_t n;
        std::int32_t countL, countR; // table sizes installed before processing
    };
    // A missing table on one side stops both sides, and a negative count acts like an empty table.
    const Case cases[] = {
        {"n = 0", 0, taps, taps},       {"n < 0", -5, taps, taps},        {"no left taps", 64, 0, taps},
        {"no right taps", 64, taps, 0}, {"negative count", 64, -3, taps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        earlyref_f er;
        er.loadReflection(c.countL > 0 ? earlyref_f::reflectionDelayL : none,
                          c.countL > 0 ? earlyref_f::reflectionGainL : none,
                          c.countR > 0 ? earlyref_f::reflectionDelayR : none,
                          c.countR > 0 ? earlyref_f::reflectionGainR : none, c.countL, c.countR);
        // The input is 1 throughout, so even the dry path would change the outputs. They must keep
        // their -7, which means a caller finds its old buffer contents after such a call and not
        // silence.
        Stereo in(64, 1.0f), out(64, -7.0f);
        er.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), c.n);
        EXPECT_EQ(out.l, std::vector<float>(64, -7.0f));
        EXPECT_EQ(out.r, std::vector<float>(64, -7.0f));
    }
}

// Straight per-sample rendering, one step after the other with plain histories instead of
// rings, to hold the block-wise renderer to the same bits.
class DirectRenderer {
public:
    // Copies levels, delays, coefficients and filter states when it is built. It must therefore be
    // made after er is configured and before er processes anything; the histories start empty,
    // which matches only an er whose lines are silent.
    explicit DirectRenderer(const earlyref_f& er) :
        dry(er.dryLevel), wet1(er.wet1), wet2(er.wet2), preDelay(er.initialDelay), crossDelay(er.crossDelayLength),
        crossApL(er.crossAllpassL), outApL(er.outAllpassL), crossApR(er.crossAllpassR), outApR(er.outAllpassR),
        lpL(er.lowPassL), lpR(er.lowPassR), hpL(er.highPassL), hpR(er.highPassR)
    {
        for (std::int32_t k = 0; k < er.tapCountL; ++k)
            left.push_back({er.tapGainL[k], static_cast<std::int32_t>(er.tapDelayL[k])});
        for (std::int32_t k = 0; k < er.tapCountR; ++k)
            right.push_back({er.tapGainR[k], static_cast<std::int32_t>(er.tapDelayR[k])});
    }

    void render(const Stereo& in, Stereo& out)
    {
        for (std::size_t t = 0; t < in.l.size(); ++t) {
            // A negative pre-delay delays the dry input instead of the reflections.
            const std::int32_t dryBy = preDelay < 0 ? -preDelay : 0;
            const std::int32_t wetBy = preDelay > 0 ? preDelay : 0;
            const float oL = dry * delayed(in.l, t, dryBy);
            const float oR = dry * delayed(in.r, t, dryBy);
            // The sums are appended before they are read, because with a pre-delay of zero the
            // read below wants the entry of this very step. The cross inputs follow the same order
            // for a cross delay of zero.
            sumsL.push_back(reflections(left, in.l, t));
            sumsR.push_back(reflections(right, in.r, t));
            const float eL = delayed(sumsL, t, wetBy);
            const float eR = delayed(sumsR, t, wetBy);
            // Each cross input joins the opposite side's delayed reflections with its raw input
            // and is then delayed as one signal, so the pre-delay acts on the first part only.
            crossInL.push_back(eR + in.r[t]);
            crossInR.push_back(eL + in.l[t]);
            const float xL = delayed(crossInL, t, crossDelay);
            const float xR = delayed(crossInR, t, crossDelay);
            // The grouping of these expressions is part of the expected result. An algebraically
            // equal form may round differently and would no longer match bit for bit.
            const float yL = outApL.process(wet2 * crossApL.process(xL) + wet1 * eL);
            const float yR = outApR.process(wet2 * crossApR.process(xR) + wet1 * eR);
            out.l[t] = oL + lpL.process(hpL.process(yL));
            out.r[t] = oR + lpR.process(hpR.process(yR));
        }
    }

private:
    struct Tap {
        float gain;
        std::int32_t delay;
    };

    static float reflections(const std::vector<Tap>& pattern, const std::vector<float>& in, std::size_t t)
    {
        // Taps are added in table order starting from zero; another order could round to a
        // different sum.
        float sum = 0.0f;
        for (const Tap& tap : pattern)
            sum += tap.gain * delayed(in, t, tap.delay);
        return sum;
    }

    static float delayed(const std::vector<float>& history, std::size_t t, std::int32_t by)
    {
        // The histories are never trimmed, so a delay of 0 reads the current entry, and a delay
        // reaching back before the start gives 0 as a cleared line would. The delay must not be
        // negative: the cast would turn it into a huge count and the result would be 0.
        return t >= static_cast<std::size_t>(by) ? history[t - static_cast<std::size_t>(by)] : 0.0f;
    }

    float dry, wet1, wet2;
    std::int32_t preDelay, crossDelay;
    rvb::biquad_f crossApL, outApL, crossApR, outApR;
    rvb::onepole_f lpL, lpR, hpL, hpR;
    std::vector<Tap> left, right;
    std::vector<float> sumsL, sumsR, crossInL, crossInR;
};

TEST(EarlyRefProcess, MatchesDirectRenderingBitForBit)
{
    struct Case {
        float rate, factor, preDelayMs;
    };
    // The last row has a negative pre-delay, which takes the branch that holds back the dry
    // signal. The fifth has the longest lines, with 48000 samples of pre-delay alone.
    const Case cases[] = {
        {48000.0f, 1.0f, 0.0f},  {44100.0f, 0.56f, 12.5f},  {8000.0f, 0.12f, 3.0f},
        {96000.0f, 0.3f, 0.05f}, {192000.0f, 1.0f, 250.0f}, {48000.0f, 0.3f, -4.0f},
    };
    // Irregular blocks: shorter than, equal to and longer than any internal chunking.
    const std::int32_t blocks[] = {1, 7, 255, 256, 257, 512, 1023, 4096, 5000};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, factor " << c.factor << ", pre-delay " << c.preDelayMs);
        auto er = makeEarly(c.rate, c.factor, c.preDelayMs);
        // Has to be built before the first process call below, while the filter states it copies
        // are still those of a fresh object.
        DirectRenderer direct(*er);
        // Runs 20000 samples past the pre-delay and the longer of the two tap lines, so that each
        // tap has delivered real input for a good while.
        const std::size_t n = static_cast<std::size_t>(std::abs(er->getInitialDelay()) + er->tapLineR.length) + 20000u;
        const Stereo in = noise(n, 1234u);
        Stereo got(n), want(n);

        std::size_t at = 0;
        for (std::size_t b = 0; at < n; ++b) {
            // The 9 is the number of entries in blocks and must follow it if a size is added. One
            // round of the sizes covers 11407 samples, and n is above 20000, so each size occurs
            // at least once.
            const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(blocks[b % 9]), n - at);
            er->process(in.l.data() + at, in.r.data() + at, got.l.data() + at, got.r.data() + at,
                        static_cast<std::int32_t>(len));
            at += len;
        }
        direct.render(in, want);

        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(got.l[i], want.l[i]) << "left sample " << i;
            ASSERT_EQ(got.r[i], want.r[i]) << "right sample " << i;
        }
    }
}

TEST(EarlyRefProcess, InPlaceMatchesSeparateBuffers)
{
    auto separate = makeEarly(48000.0f, 0.12f, 1.0f);
    auto inPlace = makeEarly(48000.0f, 0.12f, 1.0f);
    const Stereo in = noise(8000, 99);
    Stereo out(in.l.size());
    Stereo buffer = in;
    render(*separate, in, out, 700);
    for (std::int32_t at = 0; at < 8000; at += 700) {
        const std::int32_t len = 8000 - at < 700 ? 8000 - at : 700;
        // Input and output are the same memory here, so the renderer has to take in a sample
        // before it writes the output at that place, on both channels.
        inPlace->process(buffer.l.data() + at, buffer.r.data() + at, buffer.l.data() + at, buffer.r.data() + at, len);
    }
    EXPECT_EQ(buffer.l, out.l);
    EXPECT_EQ(buffer.r, out.r);
}

// Feeding the output into the input itself (as the engine feeds its late reverb): the outputs
// stay those of process, and each input sample becomes the first-order step of send x output +
// input, run on after the block in the feed's state. A pre-delay reads the input through a line.
TEST(EarlyRefProcess, FeedingFiltersTheOutputIntoItsTarget)
{
    for (const float preDelayMs : {0.0f, 3.0f}) {
        SCOPED_TRACE(preDelayMs);
        auto plain = makeEarly(44100.0f, 0.3f, preDelayMs);
        auto feeding = makeEarly(44100.0f, 0.3f, preDelayMs);
        const Stereo in = noise(6000, 7);
        Stereo out(in.l.size()), fedOut(in.l.size());
        Stereo target = in;
        // The fourth number, 0.7, is the send level that the check below multiplies the output by.
        // The two starting states are not zero, so a feed that ignored them would already fail at
        // the first sample.
        earlyref_f::OutputFeed feed {0.3f, 0.2f, -0.5f, 0.7f, {0.25f, -0.125f}, {nullptr, nullptr}};
        float state[2] = {feed.state[0], feed.state[1]};
        std::int32_t at = 0;
        // The lengths add up to 3709 of the 6000 samples. Both outputs keep their initial zeros
        // beyond that, so comparing the whole vectors at the end remains valid.
        for (const std::int32_t len : {1, 2, 3, 255, 256, 257, 700, 1000, 1, 1234}) {
            plain->process(in.l.data() + at, in.r.data() + at, out.l.data() + at, out.r.data() + at, len);
            // The target pointers are relative to the block and have to be moved on by hand,
            // whereas the filter state in feed carries over by itself. The target is also the
            // input, so a block must be read before its samples are replaced.
            feed.target[0] = target.l.data() + at;
            feed.target[1] = target.r.data() + at;
            feeding->processFeeding(target.l.data() + at, target.r.data() + at, fedOut.l.data() + at,
                                    fedOut.r.data() + at, len, feed);
            for (std::int32_t i = at; i < at + len; ++i) {
                const auto k = static_cast<std::size_t>(i);
                for (int c = 0; c < 2; ++c) {
                    // Uses the untouched copy in and the output of plain, because target has
                    // already been overwritten by this point.
                    const float x = 0.7f * (c == 0 ? out.l : out.r)[k] + (c == 0 ? in.l : in.r)[k];
                    const float expected = rvb::firstOrderTdf2Step(feed, state[c], x);
                    ASSERT_EQ((c == 0 ? target.l : target.r)[k], expected) << "sample " << i << ", side " << c;
                }
            }
            ASSERT_EQ(feed.state[0], state[0]);
            ASSERT_EQ(feed.state[1], state[1]);
            at += len;
        }
        EXPECT_EQ(fedOut.l, out.l);
        EXPECT_EQ(fedOut.r, out.r);
    }
}

// ---- allocation failures ---------------------------------------------------------------------

std::int32_t refuseCountdown = -1;
// Returning true refuses the request. The decrement comes after the comparison, so a countdown of
// 2 lets two allocations pass and refuses the third; it is negative from then on, and later
// requests succeed.
bool refuseNth(std::size_t)
{
    return refuseCountdown-- == 0;
}

TEST(EarlyRefAllocation, FailedLoadInstallsNoTableAndRethrows)
{
    // Twice as long as the installed pattern, so every line has to grow: a line left at its
    // old length would be read past its end by the new taps.
    float longL[taps], longR[taps];
    for (std::int32_t k = 0; k < taps; ++k) {
        longL[k] = earlyref_f::reflectionDelayL[k] * 2.0f;
        longR[k] = earlyref_f::reflectionDelayR[k] * 2.0f;
    }
    struct Case {
        std::int32_t refused; // index of the refused allocation within loadReflection
        const char* message;
    };
    // Requests 0 to 5 are the six tap arrays: gains, delays and offsets for two sides. Requests 6
    // and 7 are the grown lines, where setsize prints its own message and loadReflection adds
    // none. The 7661 is the doubled last left delay cut to 7651, plus ten.
    const Case cases[] = {
        {0, "earlyref::loadReflection() bad_alloc\n"}, {1, "earlyref::loadReflection() bad_alloc\n"},
        {2, "earlyref::loadReflection() bad_alloc\n"}, {3, "earlyref::loadReflection() bad_alloc\n"},
        {4, "earlyref::loadReflection() bad_alloc\n"}, {5, "earlyref::loadReflection() bad_alloc\n"},
        {6, "delayline::setsize(7661) bad_alloc\n"},   {7, "delayline::setsize(7853) bad_alloc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "refusing allocation " << c.refused);
        earlyref_f er;
        // A table of another size first: the load under test then needs arrays of its own.
        er.loadReflection(earlyref_f::reflectionDelayL, earlyref_f::reflectionGainL, earlyref_f::reflectionDelayR,
                          earlyref_f::reflectionGainR, taps - 1, taps - 1);
        AllocHookGuard guard;
        refuseCountdown = c.refused;
        rvb::setAllocFailHook(refuseNth);
        testing::internal::CaptureStderr();
        EXPECT_THROW(
            er.loadReflection(longL, earlyref_f::reflectionGainL, longR, earlyref_f::reflectionGainR, taps, taps),
            std::bad_alloc);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        rvb::setAllocFailHook(nullptr);

        // The table of 17 taps that was installed before must be gone as well. With zero counts
        // process returns without touching its outputs, so no tap can be read from a line that did
        // not grow.
        EXPECT_EQ(er.tapCountL, 0);
        EXPECT_EQ(er.tapCountR, 0);
        EXPECT_TRUE(er.tapGainL == nullptr && er.tapGainR == nullptr && er.tapDelayL == nullptr
                    && er.tapDelayR == nullptr && er.tapOffsetL == nullptr && er.tapOffsetR == nullptr);

        Stereo in(8000, 0.5f), out(8000, -3.0f);
        render(er, in, out);
        EXPECT_EQ(out.l, std::vector<float>(8000, -3.0f));
        EXPECT_EQ(out.r, std::vector<float>(8000, -3.0f));

        // A later successful load brings the renderer back.
        er.loadReflection(longL, earlyref_f::reflectionGainL, longR, earlyref_f::reflectionGainR, taps, taps);
        EXPECT_EQ(er.tapLineL.length, 7661);
        Stereo impulse(16), first(16);
        impulse.l[0] = 1.0f;
        render(er, impulse, first);
        EXPECT_EQ(first.l[0], 0.8f);
    }
}

// A rebuild installs a table of the installed size again: within the lines' memory it must
// allocate nothing and render exactly as an object built for that room factor from the start.
TEST(EarlyRefAllocation, RebuildWithinMemoryReusesTheTapArrays)
{
    // Starting with the full room and 250 ms gives the lines large memory first. The smaller
    // settings that follow shrink them in use, and the later 0.56 and 12 ms then fit into what is
    // already there.
    auto er = makeEarly(48000.0f, 1.0f, 250.0f);
    er->setRoomFactor(0.3f);
    er->setPreDelay(0.0f);
    const float* gains = er->tapGainL;
    const std::int32_t* offsets = er->tapOffsetR;
    {
        // The guard sits in a block of its own so that the refusals end before fresh is built,
        // which does need to allocate.
        AllocHookGuard guard;
        // Refuses each request, so a single allocation in the two calls below would surface as an
        // exception and fail the test.
        rvb::setAllocFailHook([](std::size_t) { return true; });
        er->setRoomFactor(0.56f);
        er->setPreDelay(12.0f);
    }
    EXPECT_EQ(er->tapGainL, gains);
    EXPECT_EQ(er->tapOffsetR, offsets);

    // Has never held a larger table or a longer pre-delay, so samples or offsets left over in the
    // reused memory would show up as a difference.
    auto fresh = makeEarly(48000.0f, 0.56f, 12.0f);
    const Stereo in = noise(5000, 3);
    Stereo outReused(in.l.size()), outFresh(in.l.size());
    render(*er, in, outReused);
    render(*fresh, in, outFresh);
    EXPECT_EQ(outReused.l, outFresh.l);
    EXPECT_EQ(outReused.r, outFresh.r);
}

TEST(EarlyRefAllocation, UnindexableLineLengthFailsLikeAnAllocation)
{
    // Even 1e7 asks for about 3.8e10 samples at 48 kHz, far above the 2147483647 a 32-bit index
    // can reach. Converting such a float to that integer type is undefined in C++, so the length
    // has to be judged while it is still a float. The message expected below is that of
    // loadReflection, not that of setsize.
    for (float factor : {std::numeric_limits<float>::infinity(), 1e30f, 1e7f}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        earlyref_f er;
        testing::internal::CaptureStderr();
        EXPECT_THROW(er.setRoomFactor(factor), std::bad_alloc);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "earlyref::loadReflection() bad_alloc\n");
        EXPECT_EQ(er.tapCountL, 0);
        EXPECT_EQ(er.tapCountR, 0);
        Stereo in(256, 1.0f), out(256, 4.0f);
        render(er, in, out);
        EXPECT_EQ(out.l, std::vector<float>(256, 4.0f));

        // A refused factor must not stick: the next valid one rebuilds the full table and the
        // usual line lengths from the empty state.
        er.setRoomFactor(1.0f);
        EXPECT_EQ(er.tapCountL, taps);
        EXPECT_EQ(er.tapLineR.length, 3931);
    }
}

// ---- stability ---------------------------------------------------------------------------------

struct Extremes {
    float peak = 0.0f;
    bool finite = true;
};

Extremes scan(const Stereo& s, std::size_t from = 0)
{
    Extremes e;
    for (std::size_t i = from; i < s.l.size(); ++i)
        for (float v : {s.l[i], s.r[i]}) {
            // fmax returns the other operand when one is a NaN, so a NaN would not show in the
            // peak. The flag catches it and stays false once any sample has failed.
            e.finite = e.finite && std::isfinite(v);
            e.peak = std::fmax(e.peak, std::fabs(v));
        }
    return e;
}

// Dry 0.8, plus 0.3 x the own reflection gains (5.3) and 0.2 x the crossed gains plus the
// crossed input (6.3) comes to about 3.6; the all-passes do not add gain.
constexpr float outputBound = 4.0f;

TEST(EarlyRefStability, FullScaleNoiseStaysBoundedAndDiesAway)
{
    for (float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (float factor : {0.12f, 0.56f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, factor " << factor);
            auto er = makeEarly(rate, factor, 30.0f);
            const std::size_t second = static_cast<std::size_t>(rate);
            // The seed varies with rate and factor, 48056 for 48000 Hz at 0.56 for instance, so
            // the combinations do not share one noise sequence.
            Stereo in = noise(second, static_cast<std::uint32_t>(rate + factor * 100.0f));
            in.l[100] = 1.0f;
            in.r[100] = -1.0f;
            Stereo loud(second);
            render(*er, in, loud);
            const Extremes e = scan(loud);
            EXPECT_TRUE(e.finite);
            EXPECT_LT(e.peak, outputBound);

            // The high-pass keeps its 48 kHz coefficients, so its decay is fixed in samples, about
            // 1910 for each factor of e. At 8000 Hz the 23200 samples before the final tenth of a
            // second are only about twelve such steps, which makes the lowest rate the tightest
            // case for the limit below.
            Stereo silence(3 * second), tail(3 * second);
            render(*er, silence, tail);
            const Extremes t = scan(tail);
            EXPECT_TRUE(t.finite);
            EXPECT_LT(t.peak, outputBound);
            // Only the 4 Hz high-pass rings this long; the last 100 ms are close to silence.
            EXPECT_LT(scan(tail, tail.l.size() - second / 10).peak, 1e-5f);
        }
}

TEST(EarlyRefStability, OneMinuteOfNoise)
{
    auto er = makeEarly(48000.0f, 1.0f, 250.0f);
    const Stereo in = noise(48000, 2024);
    Stereo out(in.l.size());
    Extremes worst;
    // The same second of noise is rendered sixty times without a clear, so lines and filters run
    // on through 2.88 million samples and a slow build-up would reach the peak.
    for (int second = 0; second < 60; ++second) {
        render(*er, in, out);
        const Extremes e = scan(out);
        worst.finite = worst.finite && e.finite;
        worst.peak = std::fmax(worst.peak, e.peak);
    }
    EXPECT_TRUE(worst.finite);
    EXPECT_LT(worst.peak, outputBound);

    // Three seconds of silence follow, and the 4800 samples checked at the end are the last 100 ms
    // at 48 kHz.
    const Stereo silence(3 * 48000);
    Stereo tail(silence.l.size());
    render(*er, silence, tail);
    EXPECT_LT(scan(tail, tail.l.size() - 4800).peak, 1e-5f);
}

} // namespace
