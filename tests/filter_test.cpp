/*
 * Checks the audio filters of the rvb namespace (a feedback comb, a biquad, a one-pole and a DC
 * blocker) against exact samples, frequency-domain figures and internal state. Two templated
 * helpers drive a filter through its process call, one with an impulse and one with a long steady
 * signal, while the two response functions evaluate the transfer function from the coefficients
 * alone. Filters keep state between calls, so a test that reuses one for a new measurement clears
 * it first. Several cases write public fields directly to reach states that ordinary input would
 * not conveniently produce.
 */
#include "comb.h"
#include "iir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 1e-40 lies below the smallest normal float, about 1.18e-38, so it is subnormal. Together with
// the infinities and NaN it covers the values the filters are expected to flush to zero.
const float kNonNormals[] = {1e-40f, kInf, -kInf, kNaN};
constexpr double kPi = 3.14159265358979323846;

// Starts from whatever state the unit already holds and leaves it advanced by n samples, so pass a
// fresh or cleared unit to get a true impulse response.
template <typename Unit> std::vector<float> impulseResponse(Unit& unit, std::size_t n)
{
    std::vector<float> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(unit.process(i == 0 ? 1.0f : 0.0f));
    return out;
}

// Output after a long run of a constant (DC) or alternating (fs / 2) input of amplitude 1.
template <typename Unit> float settledGain(Unit& unit, bool alternating)
{
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float x = alternating && (i & 1) ? -1.0f : 1.0f;
        y = unit.process(x);
        // Undoing the input's sign on odd samples makes the result a signed gain at fs / 2: a
        // filter that passes the signal in phase gives +1, not a value that flips each sample. The
        // last index, 19999, is odd, so the returned value has been through this step.
        if (alternating && (i & 1))
            y = -y;
    }
    return y;
}

// ---- comb_f -----------------------------------------------------------------------------

TEST(Comb, UnsizedCombPassesThrough)
{
    rvb::comb_f comb;
    comb.feedback = 0.5f;
    for (const float x : {1.0f, -3.0f, 0.25f})
        EXPECT_EQ(comb.process(x), x);
    // Zero and negative lengths must leave the comb unsized, with no buffer allocated.
    comb.setsize(0);
    comb.setsize(-4);
    EXPECT_EQ(comb.length, 0);
    EXPECT_EQ(comb.buffer, nullptr);
}

TEST(Comb, ImpulseResponses)
{
    struct Case {
        std::int32_t length;
        float feedback;
        float damping;
        std::vector<float> expected;
    };
    // Second row traced: the impulse is stored at step 0 and comes out as 1 at step 1. The filter
    // state becomes 0.5 * 1 = 0.5, and 0.5 * 0.5 = 0.25 is written back. Step 2 outputs 0.25, the
    // state becomes 0.125 + 0.25 = 0.375, and 0.1875 follows. These values are exact in binary, so
    // the vectors can be compared without a tolerance.
    const Case cases[] = {
        // Construction damping (damp1 0, damp2 1): plain feedback comb.
        {2, 0.5f, -1.0f, {0, 0, 1, 0, 0.5f, 0, 0.25f}},
        // The one-pole in the loop smears each echo into the next.
        {1, 0.5f, 0.5f, {0, 1, 0.25f, 0.1875f, 0.140625f}},
        {3, 1.0f, 0.0f, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        rvb::comb_f comb;
        comb.setsize(c.length);
        comb.feedback = c.feedback;
        // A negative damping in the table means setdamp is not called, which exercises the weights
        // set at construction.
        if (c.damping >= 0.0f)
            comb.setdamp(c.damping);
        EXPECT_EQ(impulseResponse(comb, c.expected.size()), c.expected)
            << "length " << c.length << " damping " << c.damping;
    }
}

// The two weights sum to 1, so the loop filter has unity gain at DC and damping does not change
// the loop gain there.
TEST(Comb, SetdampSplitsTheFilterWeights)
{
    rvb::comb_f comb;
    EXPECT_EQ(comb.damp1, 0.0f);
    EXPECT_EQ(comb.damp2, 1.0f);
    comb.setdamp(0.25f);
    EXPECT_EQ(comb.damp1, 0.25f);
    EXPECT_EQ(comb.damp2, 0.75f);
}

// A comb of length 3 fed 1, 2, 3, 4 without feedback holds 2, 3, 4 oldest first.
TEST(Comb, ResizeCarriesTheHeldSamplesOverAndResetsTheFilter)
{
    struct Case {
        std::int32_t newLength;
        std::vector<float> line;
    };
    // Samples stay aligned to the end of the new line: growing puts zeros in front, shrinking
    // drops the oldest. With position back at 0, the oldest slot is read first, so the newest
    // sample still comes out last.
    const Case cases[] = {{5, {0, 0, 2, 3, 4}}, {3, {2, 3, 4}}, {2, {3, 4}}, {1, {4}}};
    for (const Case& c : cases) {
        rvb::comb_f comb;
        comb.setsize(3);
        comb.setdamp(0.5f);
        // The fourth sample matters: the first three calls read zeros, and only the fourth reads
        // the stored 1, giving a filter state of 0.5 * 1 = 0.5. It also wraps the write position,
        // so the held samples are no longer in buffer order.
        for (const float x : {1.0f, 2.0f, 3.0f, 4.0f})
            comb.process(x);
        ASSERT_NE(comb.filterState, 0.0f);
        comb.setsize(c.newLength);
        EXPECT_EQ(comb.length, c.newLength);
        EXPECT_EQ(comb.position, 0);
        EXPECT_EQ(comb.filterState, 0.0f);
        EXPECT_EQ(std::vector<float>(comb.buffer, comb.buffer + comb.length), c.line) << c.newLength;
    }

    rvb::comb_f comb;
    comb.setsize(2);
    // Planted directly in the line. An unflushed NaN would fail the comparison below, since NaN
    // never equals anything.
    comb.buffer[0] = kNaN;
    comb.buffer[1] = 1e-40f;
    comb.setsize(3);
    EXPECT_EQ(std::vector<float>(comb.buffer, comb.buffer + 3), (std::vector<float> {0, 0, 0}))
        << "carried samples are flushed";
}

TEST(Comb, ClearAndFree)
{
    rvb::comb_f comb;
    comb.setsize(4);
    comb.feedback = 0.7f;
    comb.setdamp(0.3f);
    // Six samples in a line of four leave the position at 2 and the filter state non-zero, so
    // clear has something to reset in each field.
    for (const float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        comb.process(x);
    comb.clear();
    EXPECT_EQ(comb.position, 0);
    EXPECT_EQ(comb.filterState, 0.0f);
    EXPECT_EQ(std::vector<float>(comb.buffer, comb.buffer + 4), std::vector<float>(4, 0.0f));
    comb.free();
    EXPECT_EQ(comb.buffer, nullptr);
    EXPECT_EQ(comb.length, 0);
    EXPECT_EQ(comb.position, 0);
    EXPECT_EQ(comb.filterState, 0.0f);
    EXPECT_EQ(comb.process(2.0f), 2.0f);
}

TEST(Comb, DelayedSampleIsFlushedBeforeItReachesTheFilter)
{
    for (const float bad : kNonNormals) {
        rvb::comb_f comb;
        comb.setsize(2);
        comb.feedback = 0.5f;
        // Position is still 0, so the next call reads this slot. Unflushed, a NaN or infinity
        // would enter the filter state and recirculate through the feedback.
        comb.buffer[0] = bad;
        EXPECT_EQ(comb.process(0.0f), 0.0f) << bad;
        EXPECT_EQ(comb.filterState, 0.0f) << bad;
    }
}

// ---- biquad_f ---------------------------------------------------------------------------

std::complex<double> biquadResponse(const rvb::biquad_f& f, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return (double(f.b0) + double(f.b1) * z1 + double(f.b2) * z2) / (1.0 + double(f.a1) * z1 + double(f.a2) * z2);
}

TEST(Biquad, AllpassFigures)
{
    rvb::biquad_f f;
    f.setAPF(150.0f, 4.0f, 48000.0f);
    EXPECT_NEAR(f.b0, 0.92898f, 5e-6f);
    EXPECT_NEAR(f.b1, -1.92861f, 5e-6f);
    EXPECT_FLOAT_EQ(f.b2, 1.0f);
    // The numerator is the denominator in reverse order, which is what gives an all-pass its unit
    // magnitude at every frequency.
    EXPECT_EQ(f.a1, f.b1);
    EXPECT_EQ(f.a2, f.b0);
}

// Corner frequency in Hz, bandwidth in octaves and sample rate in Hz.
struct Shape {
    float fc, bw, fs;
};
const Shape kShapes[] = {{150, 4, 48000}, {1000, 1, 48000}, {5000, 0.5f, 44100}, {12000, 2, 96000}};

TEST(Biquad, AllpassHasFlatMagnitudeAndAUnitEnergyImpulseResponse)
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.fc << " Hz, " << s.bw << " oct, " << s.fs << " Hz");
        rvb::biquad_f f;
        f.setAPF(s.fc, s.bw, s.fs);
        for (int i = 0; i <= 64; ++i) {
            const double w = kPi * i / 64.0;
            EXPECT_NEAR(std::abs(biquadResponse(f, w)), 1.0, 1e-5) << "w = " << w;
        }
        double energy = 0.0;
        // By Parseval's theorem the energy of the impulse response equals the mean of |H|^2 over
        // frequency, which is 1 for an all-pass. Unlike the coefficient check above, this runs the
        // actual recursion, and 50000 samples give its tail time to die out.
        for (const float y : impulseResponse(f, 50000))
            energy += double(y) * y;
        EXPECT_NEAR(energy, 1.0, 1e-4);
    }
}

// The low-pass shares its poles with the all-pass of the same settings.
TEST(Biquad, LowpassPassesDCAndStopsNyquist)
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.fc << " Hz, " << s.bw << " oct, " << s.fs << " Hz");
        rvb::biquad_f ap;
        ap.setAPF(s.fc, s.bw, s.fs);
        rvb::biquad_f lp;
        lp.setLPF(s.fc, s.bw, s.fs);
        EXPECT_EQ(lp.a1, ap.a1);
        EXPECT_EQ(lp.a2, ap.b0);
        EXPECT_EQ(lp.b2, lp.b0);
        // With b2 equal to b0 this forms a double zero at z = -1: at fs / 2 the numerator is b0 -
        // 2 * b0 + b0 = 0.
        EXPECT_EQ(lp.b1, 2.0f * lp.b0);
        // Narrow low corners amplify float rounding in the recursion, hence the loose bound.
        EXPECT_NEAR(settledGain(lp, false), 1.0f, 2e-3f);
        // The DC run leaves the state settled at 1; clearing it lets the alternating run start
        // from rest.
        lp.clear();
        EXPECT_NEAR(settledGain(lp, true), 0.0f, 1e-4f);
    }
}

TEST(Biquad, SettersKeepTheStateAndClearResetsIt)
{
    rvb::biquad_f f;
    f.setLPF(1000.0f, 1.0f, 48000.0f);
    for (const float x : {1.0f, 0.5f, -0.25f})
        f.process(x);
    // Snapshot taken before the coefficients change. Keeping the history means a filter can be
    // retuned while running without restarting from silence.
    const float x1 = f.x1, x2 = f.x2, y1 = f.y1, y2 = f.y2;
    f.setAPF(300.0f, 2.0f, 48000.0f);
    EXPECT_EQ(f.x1, x1);
    EXPECT_EQ(f.x2, x2);
    EXPECT_EQ(f.y1, y1);
    EXPECT_EQ(f.y2, y2);
    const float b0 = f.b0;
    f.clear();
    EXPECT_EQ(f.x1, 0.0f);
    EXPECT_EQ(f.x2, 0.0f);
    EXPECT_EQ(f.y1, 0.0f);
    EXPECT_EQ(f.y2, 0.0f);
    EXPECT_EQ(f.b0, b0);
}

TEST(Biquad, NonNormalOutputIsStoredAsZero)
{
    for (const float x : {1e-20f, kInf, kNaN}) {
        rvb::biquad_f f;
        f.b0 = 1e-20f; // 1e-20 * 1e-20 is subnormal; inf and NaN pass through b0 unchanged
        EXPECT_EQ(f.process(x), 0.0f) << x;
        // The stored output feeds the recursion, so flushing only the returned value would let the
        // bad number come back on later samples.
        EXPECT_EQ(f.y1, 0.0f) << x;
    }
}

// ---- onepole_f --------------------------------------------------------------------------

struct PoleCase {
    float fc, fs;
};
const PoleCase kPoleCases[] = {{1000, 48000}, {150, 44100}, {8000, 96000}, {10000, 48000}};

// Here a1 is subtracted in the denominator, the opposite sign convention to the biquad, so the
// recursion adds a1 * y.
double onepoleMagnitude(const rvb::onepole_f& f, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w);
    return std::abs((double(f.b0) + double(f.b1) * z1) / (1.0 - double(f.a1) * z1));
}

TEST(OnePole, LowpassAndHighpassAreMirrorImages)
{
    for (const PoleCase& c : kPoleCases) {
        SCOPED_TRACE(testing::Message() << c.fc << " Hz at " << c.fs << " Hz");
        rvb::onepole_f lp;
        lp.setLPF(c.fc, c.fs);
        rvb::onepole_f hp;
        hp.setHPF(c.fc, c.fs);
        EXPECT_NEAR(settledGain(lp, false), 1.0f, 1e-4f);
        lp.clear();
        EXPECT_NEAR(settledGain(lp, true), 0.0f, 1e-4f);
        EXPECT_NEAR(settledGain(hp, false), 0.0f, 1e-4f);
        hp.clear();
        EXPECT_NEAR(settledGain(hp, true), 1.0f, 1e-4f);

        // Prewarped bilinear design: both are 3 dB down exactly at the corner.
        const double wc = 2.0 * kPi * c.fc / c.fs;
        EXPECT_NEAR(onepoleMagnitude(lp, wc), std::sqrt(0.5), 1e-5);
        EXPECT_NEAR(onepoleMagnitude(hp, wc), std::sqrt(0.5), 1e-5);
    }
}

TEST(OnePole, SettersKeepTheStateAndClearResetsIt)
{
    rvb::onepole_f f;
    EXPECT_EQ(f.s, 0.0f);
    f.setLPF(1000.0f, 48000.0f);
    f.process(1.0f);
    const float s = f.s;
    ASSERT_NE(s, 0.0f);
    f.setHPF(200.0f, 48000.0f);
    EXPECT_EQ(f.s, s);
    f.clear();
    EXPECT_EQ(f.s, 0.0f);
}

TEST(OnePole, OutputAndStateAreFlushed)
{
    for (const float bad : kNonNormals) {
        SCOPED_TRACE(bad);
        rvb::onepole_f out;
        out.b0 = 1.0f;
        EXPECT_EQ(out.process(bad), 0.0f);

        rvb::onepole_f state;
        state.b0 = 1.0f;
        // Output and state are flushed separately, so this case keeps the output normal and makes
        // only the state term bad. For the subnormal case y is 1e-20 and a1 * y is 1e-40;
        // otherwise y is 1 and a1 * y is the bad value itself.
        state.a1 = bad == 1e-40f ? 1e-20f : bad;
        state.process(bad == 1e-40f ? 1e-20f : 1.0f); // a1 * y comes out non-normal
        EXPECT_EQ(state.s, 0.0f);
    }
}

// ---- dcblock_f --------------------------------------------------------------------------

TEST(DcBlock, CoefficientFigures)
{
    rvb::dcblock_f f;
    EXPECT_EQ(f.coefficient, 0.9999f);
    f.setCutOnFreq(5.0f, 48000.0f);
    EXPECT_FLOAT_EQ(f.coefficient, 0.99886703f);
    // A higher cut-on frequency gives a faster leak.
    rvb::dcblock_f g;
    g.setCutOnFreq(20.0f, 48000.0f);
    EXPECT_LT(g.coefficient, f.coefficient);
    // Doubling the sample rate halves the time per sample, so the same cut-on needs less leak per
    // step and a coefficient closer to 1.
    g.setCutOnFreq(5.0f, 96000.0f);
    EXPECT_GT(g.coefficient, f.coefficient);
}

TEST(DcBlock, ConstantInputDecaysTowardsZero)
{
    rvb::dcblock_f f;
    f.setCutOnFreq(5.0f, 48000.0f);
    EXPECT_EQ(f.process(1.0f), 1.0f);
    float previous = 1.0f;
    // After the first sample the input difference is zero, so each output is the previous one
    // times the coefficient. At about 0.998867 per step, 48000 steps leave roughly 2e-24, well
    // under the bound below yet still a normal float, so the strict decrease holds throughout.
    for (int i = 0; i < 48000; ++i) {
        const float y = f.process(1.0f);
        ASSERT_LT(y, previous) << i;
        ASSERT_GE(y, 0.0f) << i;
        previous = y;
    }
    EXPECT_LT(previous, 1e-10f);

    f.clear();
    EXPECT_EQ(f.lastInput, 0.0f);
    EXPECT_EQ(f.lastOutput, 0.0f);
    EXPECT_EQ(f.process(1.0f), 1.0f) << "a cleared filter starts over";
}

TEST(DcBlock, ReturnedValueIsFlushedButTheStateIsNot)
{
    rvb::dcblock_f f;
    // A zero coefficient removes the feedback term, so the output is just the input minus the last
    // input, here exactly 1e-40.
    f.coefficient = 0.0f;
    EXPECT_EQ(f.process(1e-40f), 0.0f);
    EXPECT_EQ(f.lastOutput, 1e-40f);
    for (const float bad : {kInf, kNaN}) {
        rvb::dcblock_f g;
        EXPECT_EQ(g.process(bad), 0.0f) << bad;
    }
}

} // namespace
