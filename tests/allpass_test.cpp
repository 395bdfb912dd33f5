/*
 * Checks the four all-pass units against figures worked out by hand, against each other and
 * against general properties such as unit energy. Most tests feed an impulse or seeded noise
 * through process() and compare the output exactly; others read or plant values directly in the
 * public lines to reach one step of the calculation. The sections follow one pattern: sizing,
 * response, clear and free, then the flushing of values that are not normal numbers. The last
 * section runs all four units through the same energy check and gives the modulated ones inputs
 * beyond their range.
 */
#include "allpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 1e-40 lies below the smallest normal float, about 1.18e-38. Each of these, read from a line, has
// to come out as 0.
const float kNonNormals[] = {1e-40f, kInf, -kInf, kNaN};

using Step = std::function<float(float)>;

// Element i of the result is the output i samples after the impulse. The step keeps its unit's
// state, so the unit should be silent beforehand.
std::vector<float> impulseResponse(const Step& step, std::size_t n)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(step(i == 0 ? 1.0f : 0.0f));
    return out;
}

// The seed fixes the sequence, so two units given the same seed see identical input.
std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(gen);
    return v;
}

// Impulse response that is zero except for the given (delay, amplitude) taps.
void expectTaps(const std::vector<float>& ir, const std::vector<std::pair<std::size_t, float>>& taps)
{
    // The comparison is exact and covers the zeros too, so a stray echo fails. Each delay must lie
    // below ir.size(), because the write below is not bounds-checked.
    std::vector<float> expected(ir.size(), 0.0f);
    for (const auto& [delay, amplitude] : taps)
        expected[delay] = amplitude;
    EXPECT_EQ(ir, expected);
}

// ---- allpass_f --------------------------------------------------------------------------

TEST(Allpass, LengthOneFigures)
{
    rvb::allpass_f ap;
    ap.setsize(1);
    ap.setfeedback(0.5f);
    // With b the sample leaving the line, the figures fit storing x + 0.5 b and returning b - 0.5
    // times the stored value. The second call finds b = 1, stores 0.5 and returns 0.75; the third
    // finds 0.5, stores 0.25 and returns 0.375.
    EXPECT_EQ(ap.process(1.0f), -0.5f);
    EXPECT_EQ(ap.process(0.0f), 0.75f);
    EXPECT_EQ(ap.process(0.0f), 0.375f);
}

TEST(Allpass, ImpulseResponseOfASchroederSection)
{
    struct Case {
        std::int32_t length;
        float g;
    };
    for (const Case c : {Case {1, 0.5f}, Case {5, 0.7f}, Case {13, -0.4f}}) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " feedback " << c.g);
        rvb::allpass_f ap;
        ap.setsize(c.length);
        ap.setfeedback(c.g);
        // Long enough for eight passes through the line, the last one falling on the final sample.
        const std::vector<float> ir = impulseResponse([&](float x) { return ap.process(x); }, 8 * c.length + 1);
        EXPECT_FLOAT_EQ(ir[0], -c.g);
        for (std::size_t i = 1; i < ir.size(); ++i) {
            if (i % c.length != 0) {
                EXPECT_EQ(ir[i], 0.0f) << i;
                continue;
            }
            const int k = static_cast<int>(i / c.length);
            // Pass k comes out as (1 - g * g) * g^(k - 1): for length 5 and g = 0.7 that is 0.51
            // at sample 5 and 0.357 at sample 10.
            EXPECT_NEAR(ir[i], (1.0 - c.g * c.g) * std::pow(c.g, k - 1), 1e-6) << i;
        }
    }
}

struct CarryCase {
    std::int32_t newLength;
    std::vector<float> line;
};

// A unit of length 3 with feedback 0.5 fed 1, 2, 3, 4 holds 2, 3, 4.5 oldest first; a resize
// keeps what it would output for silent input (0.75 b), aligned to the end of the new line.
TEST(Allpass, ResizeCarriesOverTheSilentInputOutputs)
{
    const CarryCase cases[] = {
        {5, {0, 0, 1.5f, 2.25f, 3.375f}},
        {3, {1.5f, 2.25f, 3.375f}},
        {2, {2.25f, 3.375f}},
        {1, {3.375f}},
    };
    for (const CarryCase& c : cases) {
        rvb::allpass_f ap;
        ap.setsize(3);
        ap.setfeedback(0.5f);
        for (const float x : {1.0f, 2.0f, 3.0f, 4.0f})
            ap.process(x);
        // Asking for the current length 3 also re-lays the ring: 4.5, 2, 3 in memory with the
        // oldest at place 1 becomes 1.5, 2.25, 3.375 from place 0. Shorter lines drop the oldest
        // values, longer ones get zeros in front.
        ap.setsize(c.newLength);
        EXPECT_EQ(ap.length, c.newLength);
        EXPECT_EQ(ap.position, 0);
        EXPECT_EQ(std::vector<float>(ap.buffer, ap.buffer + ap.length), c.line) << "new length " << c.newLength;
    }
}

TEST(Allpass, ClearFreeAndRejectedSizes)
{
    rvb::allpass_f ap;
    ap.setfeedback(0.5f);
    ap.setsize(4);
    // Lengths of zero or less are ignored and leave the existing line in place.
    ap.setsize(0);
    ap.setsize(-2);
    EXPECT_EQ(ap.length, 4);
    for (const float x : {1.0f, 2.0f, 3.0f})
        ap.process(x);
    ap.clear();
    EXPECT_EQ(ap.position, 0);
    EXPECT_EQ(std::vector<float>(ap.buffer, ap.buffer + 4), std::vector<float>(4, 0.0f));
    ap.free();
    EXPECT_EQ(ap.buffer, nullptr);
    EXPECT_EQ(ap.length, 0);
    EXPECT_EQ(ap.position, 0);
    // The unit has no line any more, and both calls must cope with that.
    ap.clear();
    ap.free();
}

TEST(Allpass, OutputIsFlushed)
{
    for (const float bad : kNonNormals) {
        rvb::allpass_f ap;
        ap.setsize(2);
        ap.setfeedback(0.0f);
        // Place 0 is the next one read after sizing, and with feedback 0 its content would reach
        // the output unchanged.
        ap.buffer[0] = bad;
        EXPECT_EQ(ap.process(0.0f), 0.0f) << bad;
    }
}

// ---- allpass2_f -------------------------------------------------------------------------

TEST(Allpass2, WithoutFeedbackDelaysByInnerPlusOuterTimesBothDecays)
{
    struct Case {
        std::int32_t inner, outer;
        float innerDecay, outerDecay;
    };
    for (const Case c : {Case {1, 1, 1, 1}, Case {3, 5, 1, 1}, Case {7, 2, 0.5f, 0.25f}}) {
        rvb::allpass2_f ap;
        // The decays are set before sizing on purpose: setsize must not reset them.
        ap.setdecay1(c.innerDecay);
        ap.setdecay2(c.outerDecay);
        ap.setsize(c.inner, c.outer);
        const std::size_t delay = static_cast<std::size_t>(c.inner + c.outer);
        SCOPED_TRACE(testing::Message() << c.inner << " + " << c.outer);
        // For lengths 7 and 2 the impulse appears at sample 9 with 0.5 * 0.25 = 0.125. Running
        // three times the delay would reveal any repeat.
        expectTaps(impulseResponse([&](float x) { return ap.process(x); }, 3 * delay),
                   {{delay, c.innerDecay * c.outerDecay}});
    }
}

// Feedback and decay together: the decay weights only the delayed sample of each section.
TEST(Allpass2, FeedbackAndDecayFigures)
{
    rvb::allpass2_f ap;
    ap.setsize(1, 1);
    ap.setfeedback1(0.5f);
    ap.setfeedback2(0.5f);
    ap.setdecay1(0.5f);
    ap.setdecay2(0.5f);
    // The figures fit sections that store x + 0.5 b and return 0.5 b - 0.5 times the stored value.
    // For the second sample the outer line yields -0.5, left there by the inner section; -0.25 is
    // stored and -0.25 + 0.125 = -0.125 comes out.
    EXPECT_EQ(impulseResponse([&](float x) { return ap.process(x); }, 4),
              (std::vector<float> {-0.5f, -0.125f, 0.09375f, -0.0078125f}));
}

TEST(Allpass2, SizingRestartsFromSilenceAndClearKeepsPositions)
{
    rvb::allpass2_f ap;
    // One length that is not positive rejects the whole call, even if the other is usable.
    ap.setsize(0, 4);
    ap.setsize(4, -1);
    EXPECT_EQ(ap.innerLine, nullptr);
    EXPECT_EQ(ap.innerLength, 0);

    ap.setsize(3, 4);
    ap.setfeedback1(0.3f);
    ap.setfeedback2(0.6f);
    for (const float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        ap.process(x);
    // Five samples have gone round lines of 3 and 4, leaving 5 mod 3 = 2 and 5 mod 4 = 1.
    EXPECT_EQ(ap.innerPosition, 2);
    EXPECT_EQ(ap.outerPosition, 1);
    ap.clear();
    EXPECT_EQ(ap.innerPosition, 2);
    EXPECT_EQ(ap.outerPosition, 1);
    EXPECT_EQ(std::vector<float>(ap.innerLine, ap.innerLine + 3), std::vector<float>(3, 0.0f));
    EXPECT_EQ(std::vector<float>(ap.outerLine, ap.outerLine + 4), std::vector<float>(4, 0.0f));

    for (const float x : {1.0f, 2.0f, 3.0f})
        ap.process(x);
    ap.setsize(2, 5);
    EXPECT_EQ(ap.innerLength, 2);
    EXPECT_EQ(ap.outerLength, 5);
    EXPECT_EQ(ap.innerPosition, 0);
    EXPECT_EQ(ap.outerPosition, 0);
    EXPECT_EQ(ap.innerFeedback, 0.3f) << "sizing keeps the coefficients";
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ap.process(0.0f), 0.0f) << "old content must not survive a resize";

    ap.free();
    EXPECT_EQ(ap.innerLine, nullptr);
    EXPECT_EQ(ap.outerLine, nullptr);
    EXPECT_EQ(ap.innerLength + ap.outerLength + ap.innerPosition + ap.outerPosition, 0);
}

TEST(Allpass2, OutputAndOuterLineWritesAreFlushed)
{
    for (const float bad : kNonNormals) {
        SCOPED_TRACE(bad);
        rvb::allpass2_f ap;
        ap.setsize(2, 2);
        // The first unit tests the output, which comes from the outer line. The second plants the
        // value in the inner line and looks at what the inner section hands on to the outer one.
        ap.outerLine[0] = bad;
        EXPECT_EQ(ap.process(0.0f), 0.0f);

        rvb::allpass2_f inner;
        inner.setsize(2, 2);
        inner.innerLine[0] = bad;
        inner.process(0.0f);
        EXPECT_EQ(inner.outerLine[0], 0.0f);
    }
}

// ---- allpass3_f -------------------------------------------------------------------------

TEST(Allpass3, SizingFigures)
{
    rvb::allpass3_f ap;
    ap.setsize(50, 10, 20, 30);
    EXPECT_EQ(ap.length1, 60);
    EXPECT_EQ(ap.readPosition1, 20);
    EXPECT_EQ(ap.writePosition1, 0);
    EXPECT_EQ(ap.modLength, 10);
    EXPECT_EQ(ap.modulationDepth, 10.0f);
    EXPECT_EQ(ap.length2, 20);
    EXPECT_EQ(ap.length3, 30);

    // A negative modulation length counts as 0, unlike a line length, which would reject the call.
    ap.setsize(50, -3, 20, 30);
    EXPECT_EQ(ap.length1, 50);
    EXPECT_EQ(ap.readPosition1, 0);
    EXPECT_EQ(ap.modulationDepth, 0.0f);

    // The zero or negative entry sits in a different line length each time; the second number is
    // the modulation length.
    for (const auto& bad : {std::vector<std::int32_t> {0, 1, 2, 3}, {4, 1, 0, 3}, {4, 1, 2, -1}}) {
        ap.setsize(bad[0], bad[1], bad[2], bad[3]);
        EXPECT_EQ(ap.length1, 50);
        EXPECT_EQ(ap.length2, 20);
        EXPECT_EQ(ap.length3, 30);
    }
}

struct ModCase {
    float mu;
    std::vector<std::pair<std::size_t, float>> line1Taps; // delay of line 1 -> amplitude
};

// Line 1 of nominal length 8 with modulation length 4: mu = -1 reads 4 samples back, 0 reads
// 8, and mu -> 1 approaches 12; the fraction leans towards the older sample.
const ModCase kModCases[] = {
    {0.0f, {{8, 1.0f}}},
    {-1.0f, {{4, 1.0f}}},
    {-0.5f, {{6, 1.0f}}},
    {0.5f, {{10, 1.0f}}},
    {0.75f, {{11, 1.0f}}},
    {0.125f, {{8, 0.5f}, {9, 0.5f}}},
    {0.0625f, {{8, 0.75f}, {9, 0.25f}}},
};

TEST(Allpass3, ModulatedInnerReadWithoutFeedback)
{
    constexpr std::int32_t s2 = 3, s3 = 2;
    for (const ModCase& c : kModCases) {
        SCOPED_TRACE(c.mu);
        rvb::allpass3_f ap;
        ap.setsize(8, 4, s2, s3);
        // Start from a cleared line that has seen other input.
        for (const float x : noise(37, 1))
            ap.process(x, 0.3f);
        ap.clear();
        std::vector<std::pair<std::size_t, float>> taps;
        for (const auto& [delay, amplitude] : c.line1Taps)
            taps.emplace_back(delay + s2 + s3, amplitude);
        expectTaps(impulseResponse([&](float x) { return ap.process(x, c.mu); }, 24), taps);
    }
}

TEST(Allpass3, DecaysWeightEachSection)
{
    rvb::allpass3_f ap;
    ap.setsize(4, 2, 3, 5);
    ap.setdecay1(0.5f);
    ap.setdecay2(0.25f);
    ap.setdecay3(2.0f);
    // The delay is 4 + 3 + 5 = 12 and the amplitude 0.5 * 0.25 * 2 = 0.25.
    expectTaps(impulseResponse([&](float x) { return ap.process(x, 0.0f); }, 20), {{12, 0.25f}});
}

// g1 and k1 are the feedback and decay of the inner section, g2 and k2 those of the outer.
struct Allpass2Settings {
    std::int32_t inner, outer;
    float g1, g2, k1, k2;
};

std::vector<float> runAllpass2(const Allpass2Settings& s, const std::vector<float>& in)
{
    rvb::allpass2_f ap;
    ap.setsize(s.inner, s.outer);
    ap.setfeedback1(s.g1);
    ap.setfeedback2(s.g2);
    ap.setdecay1(s.k1);
    ap.setdecay2(s.k2);
    std::vector<float> out;
    for (const float x : in)
        out.push_back(ap.process(x));
    return out;
}

// At mu = 0 the three nested sections are plain all-passes: a transparent innermost section
// turns lines 1 and 2 into one delay, a transparent outermost section into a plain delay;
// either way the result is a two-section nested all-pass, bit for bit.
TEST(Allpass3, AtZeroModulationReducesToTheNestedPair)
{
    const std::vector<float> in = noise(1000, 2);
    constexpr float g = 0.45f, h = -0.6f, kg = 0.9f, kh = 0.8f;

    {
        rvb::allpass3_f ap;
        ap.setsize(7, 3, 4, 11);
        ap.setfeedback1(0.0f);
        ap.setdecay1(1.0f);
        ap.setfeedback2(g);
        ap.setdecay2(kg);
        ap.setfeedback3(h);
        ap.setdecay3(kh);
        std::vector<float> out;
        for (const float x : in)
            out.push_back(ap.process(x, 0.0f));
        EXPECT_EQ(out, runAllpass2({7 + 4, 11, g, h, kg, kh}, in)) << "transparent innermost section";
    }
    {
        rvb::allpass3_f ap;
        ap.setsize(7, 3, 4, 11);
        ap.setfeedback1(g);
        ap.setdecay1(kg);
        ap.setfeedback2(h);
        ap.setdecay2(kh);
        ap.setfeedback3(0.0f);
        ap.setdecay3(1.0f);
        std::vector<float> out;
        for (const float x : in)
            out.push_back(ap.process(x, 0.0f));
        // The outermost section only delays by its 11 samples, so the expected output is 11 zeros
        // followed by the pair's output without its last 11 samples, 1000 in all.
        std::vector<float> expected(11, 0.0f);
        const std::vector<float> pair = runAllpass2({7, 4, g, h, kg, kh}, in);
        expected.insert(expected.end(), pair.begin(), pair.end() - 11);
        EXPECT_EQ(out, expected) << "transparent outermost section";
    }
}

TEST(Allpass3, ClearResetsLineOnePositionsOnly)
{
    rvb::allpass3_f ap;
    ap.setsize(9, 3, 4, 5);
    ap.setfeedback1(0.5f);
    for (const float x : noise(7, 3))
        ap.process(x, 0.2f);
    // Seven samples have moved these to 7 mod 4 = 3 and 7 mod 5 = 2, so a reset to 0 would be
    // noticed.
    const std::int32_t p2 = ap.position2, p3 = ap.position3;
    ap.clear();
    EXPECT_EQ(ap.writePosition1, 0);
    // Twice the modulation length 3, as right after sizing.
    EXPECT_EQ(ap.readPosition1, 6);
    EXPECT_EQ(ap.position2, p2);
    EXPECT_EQ(ap.position3, p3);
    EXPECT_EQ(std::vector<float>(ap.line1, ap.line1 + 12), std::vector<float>(12, 0.0f));
    EXPECT_EQ(std::vector<float>(ap.line2, ap.line2 + 4), std::vector<float>(4, 0.0f));
    EXPECT_EQ(std::vector<float>(ap.line3, ap.line3 + 5), std::vector<float>(5, 0.0f));

    ap.free();
    EXPECT_EQ(ap.line1, nullptr);
    EXPECT_EQ(ap.line2, nullptr);
    EXPECT_EQ(ap.line3, nullptr);
    EXPECT_EQ(ap.length1 + ap.length2 + ap.length3 + ap.readPosition1 + ap.writePosition1 + ap.position2 + ap.position3,
              0);
}

TEST(Allpass3, OutputAndSectionWritesAreFlushed)
{
    for (const float bad : kNonNormals) {
        SCOPED_TRACE(bad);
        rvb::allpass3_f ap;
        ap.setsize(4, 1, 3, 3);
        ap.line3[0] = bad;
        EXPECT_EQ(ap.process(0.0f, 0.0f), 0.0f);

        ap.clear();
        // The call above moved both positions to 1 and clear() leaves them there. Back at 0, they
        // make place 0 the next one read and written.
        ap.position2 = ap.position3 = 0;
        ap.line2[0] = bad;
        ap.process(0.0f, 0.0f);
        // The value has to be flushed before it is stored in the next line, not only at the
        // output.
        EXPECT_EQ(ap.line3[0], 0.0f);

        ap.clear();
        ap.position2 = ap.position3 = 0;
        ap.line1[ap.readPosition1 - 1] = bad; // the sample read at mu = 0
        ap.process(0.0f, 0.0f);
        EXPECT_EQ(ap.line2[0], 0.0f);
    }
}

// ---- allpassm_f -------------------------------------------------------------------------

TEST(AllpassM, SizingFigures)
{
    rvb::allpassm_f ap;
    ap.setfeedback(0.4f);
    ap.setdecay(0.9f);
    ap.setsize(100, 30);
    EXPECT_EQ(ap.length, 130);
    EXPECT_EQ(ap.readPosition, 60);
    EXPECT_EQ(ap.writePosition, 0);
    EXPECT_EQ(ap.modLength, 30);
    EXPECT_EQ(ap.modulationDepth, 30.0f);
    EXPECT_EQ(ap.feedback, 0.4f);
    EXPECT_EQ(ap.decayFactor, 0.9f);

    // Planted so that the expectation below can tell a reset from a field that was 0 all along.
    ap.interpState = 0.5f;
    ap.setsize(100, -4);
    EXPECT_EQ(ap.length, 100);
    EXPECT_EQ(ap.modLength, 0);
    EXPECT_EQ(ap.readPosition, 0);
    EXPECT_EQ(ap.interpState, 0.0f);

    ap.setsize(0, 5);
    ap.setsize(-7, 5);
    EXPECT_EQ(ap.length, 100);
}

TEST(AllpassM, ModulatedReadWithoutFeedbackIsAnExactDelay)
{
    for (const ModCase& c : kModCases) {
        // The 0.125 and 0.0625 cases have two taps and are left to the allpass3 test.
        if (c.line1Taps.size() != 1)
            continue; // a fractional read is an all-pass interpolator, not a tap
        SCOPED_TRACE(c.mu);
        rvb::allpassm_f ap;
        ap.setsize(8, 4);
        ap.setfeedback(0.0f);
        for (const float x : noise(29, 4))
            ap.process(x, 0.3f);
        // The noise ran at mu = 0.3, a fractional read of 0.3 * 4 = 1.2 places, so the
        // interpolator's state has to be cleared as well as the line.
        ap.clear();
        expectTaps(impulseResponse([&](float x) { return ap.process(x, c.mu); }, 24), c.line1Taps);
    }
}

TEST(AllpassM, AtZeroModulationValuesLeaveAfterTheNominalLength)
{
    rvb::allpassm_f ap;
    ap.setsize(10, 3);
    ap.setfeedback(0.0f);
    std::vector<float> in;
    // Whole numbers from -5 to 5 are exact as floats, and neighbours always differ, so a delay
    // that is off by one sample shows.
    for (int i = 0; i < 40; ++i)
        in.push_back(static_cast<float>((i * 7) % 11 - 5));
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(ap.process(in[i], 0.0f), i < 10 ? 0.0f : in[i - 10]) << i;
}

TEST(AllpassM, FeedbackAndDecayFigures)
{
    rvb::allpassm_f ap;
    ap.setsize(2, 1);
    ap.setfeedback(0.5f);
    ap.setdecay(0.5f);
    // An echo appears every 2 samples. At the first, the line yields 1: the unit stores 0.5 and
    // returns 0.5 * 1 - 0.5 * 0.5 = 0.25; at the next it yields 0.5 and gives half of that.
    EXPECT_EQ(impulseResponse([&](float x) { return ap.process(x, 0.0f); }, 7),
              (std::vector<float> {-0.5f, 0, 0.25f, 0, 0.125f, 0, 0.0625f}));
}

TEST(AllpassM, AtZeroModulationMatchesAPlainAllpassOfTheNominalLength)
{
    rvb::allpassm_f mod;
    mod.setsize(23, 6);
    mod.setfeedback(0.6f);
    rvb::allpass_f plain;
    plain.setsize(23);
    plain.setfeedback(0.6f);
    // Compared within a tolerance, not bit for bit. ASSERT stops at the first mismatch instead of
    // reporting up to 2000 of them.
    for (const float x : noise(2000, 5))
        ASSERT_NEAR(mod.process(x, 0.0f), plain.process(x), 1e-5f);
}

TEST(AllpassM, ClearRestoresTheBaseFeedback)
{
    rvb::allpassm_f ap;
    ap.setsize(12, 4);
    ap.setfeedback(0.5f);
    for (const float x : noise(9, 6)) {
        ap.feedback = 0.5f + 0.1f * x; // owners wobble the feedback per sample
        ap.process(x, 0.5f * x);
    }
    ap.clear();
    // setfeedback() fills baseFeedback as well, and clear() copies it back over whatever the loop
    // last wrote to feedback.
    EXPECT_EQ(ap.feedback, 0.5f);
    EXPECT_EQ(ap.baseFeedback, 0.5f);
    EXPECT_EQ(ap.writePosition, 0);
    EXPECT_EQ(ap.readPosition, 8);
    EXPECT_EQ(ap.interpState, 0.0f);
    EXPECT_EQ(std::vector<float>(ap.buffer, ap.buffer + 16), std::vector<float>(16, 0.0f));

    ap.free();
    EXPECT_EQ(ap.buffer, nullptr);
    EXPECT_EQ(ap.length, 0);
    EXPECT_EQ(ap.writePosition, 0);
}

TEST(AllpassM, InterpolatedValueIsFlushed)
{
    for (const float bad : kNonNormals) {
        rvb::allpassm_f ap;
        ap.setsize(4, 1);
        ap.setfeedback(0.0f);
        ap.buffer[ap.readPosition - 1] = bad; // the sample read at mu = 0
        EXPECT_EQ(ap.process(0.0f, 0.0f), 0.0f) << bad;
        // The state takes part in later interpolated reads, so a bad value kept here would outlast
        // this sample.
        EXPECT_EQ(ap.interpState, 0.0f) << bad;
    }
}

// ---- shared behaviour -------------------------------------------------------------------

// With unit decay every unit is an all-pass: the impulse response carries unit energy.
TEST(AllpassFamily, UnitDecayPreservesImpulseEnergy)
{
    rvb::allpass_f single;
    single.setsize(7);
    single.setfeedback(0.6f);
    rvb::allpass2_f pair;
    pair.setsize(5, 9);
    pair.setfeedback1(0.5f);
    pair.setfeedback2(-0.4f);
    rvb::allpass3_f triple;
    triple.setsize(8, 4, 3, 5);
    triple.setfeedback1(0.4f);
    triple.setfeedback2(0.5f);
    triple.setfeedback3(-0.3f);
    rvb::allpassm_f modulated;
    modulated.setsize(11, 3);
    modulated.setfeedback(0.6f);

    // The steps hold references to the units above, which therefore have to stay alive until the
    // loop below is done.
    const std::pair<const char*, Step> units[] = {
        {"allpass", [&](float x) { return single.process(x); }},
        {"allpass2", [&](float x) { return pair.process(x); }},
        {"allpass3", [&](float x) { return triple.process(x, 0.0f); }},
        {"allpassm", [&](float x) { return modulated.process(x, 0.0f); }},
    };
    for (const auto& [name, step] : units) {
        double energy = 0.0;
        // For a single section the squares sum to g * g + (1 - g * g) = 1, for g = 0.6 that is
        // 0.36 + 0.64. The run is long enough for the tail to die away, and summing in double
        // keeps its tiny squares from being lost.
        for (const float y : impulseResponse(step, 20000))
            energy += static_cast<double>(y) * y;
        EXPECT_NEAR(energy, 1.0, 1e-4) << name;
    }
}

// Modulation inputs outside -1..1 (or NaN) read like the nearest limit instead of leaving
// the line, and a modulation length is kept below the nominal length.
TEST(AllpassFamily, UnsafeModulationInputsStayInsideTheLine)
{
    struct Case {
        float mu, equivalent;
    };
    const Case cases[] = {{5.0f, 1.0f}, {kInf, 1.0f}, {-7.0f, -1.0f}, {-kInf, -1.0f}, {kNaN, -1.0f}};
    const std::vector<float> in = noise(300, 7);
    // Builds a fresh unit per call, so two runs differ in nothing but mu and can be compared bit
    // for bit.
    const auto runM = [&](float mu) {
        rvb::allpassm_f ap;
        ap.setsize(9, 4);
        ap.setfeedback(0.5f);
        std::vector<float> out;
        for (const float x : in)
            out.push_back(ap.process(x, mu));
        return out;
    };
    const auto run3 = [&](float mu) {
        rvb::allpass3_f ap;
        ap.setsize(9, 4, 3, 2);
        ap.setfeedback1(0.5f);
        ap.setfeedback2(0.3f);
        std::vector<float> out;
        for (const float x : in)
            out.push_back(ap.process(x, mu));
        return out;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runM(c.mu), runM(c.equivalent)) << "allpassm, mu " << c.mu;
        EXPECT_EQ(run3(c.mu), run3(c.equivalent)) << "allpass3, mu " << c.mu;
    }

    rvb::allpassm_f m;
    m.setsize(10, 10);
    // Limited to 10 - 1, so that at mu = -1 the read still lies one sample back. A modulation
    // length of 10 would bring that distance down to 0. The read position is again twice the
    // limited value, 18.
    EXPECT_EQ(m.modLength, 9);
    EXPECT_EQ(m.length, 19);
    EXPECT_EQ(m.readPosition, 18);
    m.setsize(10, 500);
    EXPECT_EQ(m.modLength, 9);
    rvb::allpass3_f t;
    t.setsize(10, 10, 2, 2);
    EXPECT_EQ(t.modLength, 9);
    EXPECT_EQ(t.length1, 19);
    EXPECT_EQ(t.readPosition1, 18);
    // Fifty samples take each ring of 19 places round more than twice with the read close to its
    // far limit. Nothing is compared: a read outside the line would show up as a crash or a
    // sanitizer report.
    for (int i = 0; i < 50; ++i) {
        m.process(1.0f, 0.99f);
        t.process(1.0f, 0.99f);
    }
}

} // namespace
