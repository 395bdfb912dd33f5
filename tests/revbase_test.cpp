/*
 * Drives the reverb base class through a small concrete subclass and checks the values it settles
 * on. The setters under test feed three results: the rebuild and clear counts, the lengths of the
 * four pre-delay units, and the wet and dry gains. Most expectations compare floats exactly, so
 * the inputs are picked to convert without rounding or the expected value repeats the same
 * arithmetic. Fixtures are built fresh inside each test, which keeps counts and delay memory from
 * leaking between tests.
 */
#include "numeric.h"
#include "revbase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Smallest concrete reverb: passes each side through its pre-delay and counts the
// rebuilds and clears that the base triggers.
class CountingReverb : public rvb::revbase_f {
public:
    int rebuilds = 0;
    int clears = 0;

    void rebuild() override
    {
        ++rebuilds;
        // Forwarding keeps the base's own rebuild work in place, so counting does not alter what
        // is being tested.
        revbase_f::rebuild();
    }
    void clear() override
    {
        ++clears;
        revbase_f::clear();
    }
    void process(const float* inL, const float* inR, float* outL, float* outR, std::int32_t count) override
    {
        for (std::int32_t i = 0; i < count; ++i) {
            // With both gains at 1 and no pre-delay the two paths add up, so an input of 1 gives
            // 2. wet2 is left out, so the sides do not mix.
            outL[i] = dryLevel * dryDelayL.process(inL[i]) + wet1 * wetDelayL.process(inL[i]);
            outR[i] = dryLevel * dryDelayR.process(inR[i]) + wet1 * wetDelayR.process(inR[i]);
        }
    }

    std::int32_t wetLength() const
    {
        // A mismatch is recorded as a non-fatal failure and the left length is still returned, so
        // callers only need to compare one number.
        EXPECT_EQ(wetDelayL.length, wetDelayR.length);
        return wetDelayL.length;
    }
    std::int32_t dryLength() const
    {
        EXPECT_EQ(dryDelayL.length, dryDelayR.length);
        return dryDelayL.length;
    }
};

void expectAllUnitsPassThrough(rvb::revbase_f& r)
{
    for (rvb::delay_f* d : {&r.dryDelayL, &r.dryDelayR, &r.wetDelayL, &r.wetDelayR}) {
        EXPECT_EQ(d->length, 0);
        EXPECT_EQ(d->process(0.75f), 0.75f);
    }
}

TEST(RevBase, ConstructionValues)
{
    CountingReverb r;
    EXPECT_EQ(r.getSampleRate(), 48000.0f);
    EXPECT_EQ(r.getProcessingRate(), 48000.0f);
    EXPECT_EQ(r.getRoomFactor(), 1.0f);
    EXPECT_EQ(r.getScaledRate(), 48000.0f);
    EXPECT_EQ(r.getPreDelay(), 0.0f);
    EXPECT_EQ(r.getInitialDelay(), 0);
    EXPECT_EQ(r.getLatency(), 0);
    EXPECT_EQ(r.getWetLinear(), 1.0f);
    EXPECT_EQ(r.getWet(), 0.0f);
    EXPECT_EQ(r.getDryLinear(), 1.0f);
    EXPECT_EQ(r.getDry(), 0.0f);
    EXPECT_EQ(r.getWidth(), 1.0f);
    EXPECT_EQ(r.wet1, 1.0f);
    EXPECT_EQ(r.wet2, 0.0f);
    EXPECT_TRUE(r.getPrimeLengths());
    EXPECT_FALSE(r.getMuteOnChange());
    EXPECT_EQ(r.getType(), 0);
    // A virtual call made inside the base constructor would not reach the override, so this count
    // covers only what happens after construction.
    EXPECT_EQ(r.rebuilds, 0);
    expectAllUnitsPassThrough(r);
    // The pass-through check has already pushed a sample through each unit, so this also shows
    // that processing at length zero allocates nothing.
    for (const rvb::delay_f* d : {&r.dryDelayL, &r.dryDelayR, &r.wetDelayL, &r.wetDelayR})
        EXPECT_EQ(d->buffer, nullptr) << "construction allocates nothing";

    r.setType(3);
    EXPECT_EQ(r.getType(), 3);
}

TEST(RevBase, NonPositiveRateOrFactorIsIgnored)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    CountingReverb r;
    // A pre-delay is set first so that a wrongly accepted rate would also show up as a wet length
    // other than 480.
    r.setPreDelay(10.0f);
    // NaN compares false with everything, so a guard that only looks for values at or below zero
    // would let it through.
    for (const float v : {0.0f, -44100.0f, -0.0f, kNaN}) {
        r.setSampleRate(v);
        r.setRoomFactor(v);
    }
    EXPECT_EQ(r.rebuilds, 0);
    EXPECT_EQ(r.getSampleRate(), 48000.0f);
    EXPECT_EQ(r.getRoomFactor(), 1.0f);
    EXPECT_EQ(r.wetLength(), 480);
}

TEST(RevBase, RateAndFactorRebuildAndClearOnlyWhenMuted)
{
    CountingReverb r;
    r.setSampleRate(44100.0f);
    r.setRoomFactor(1.5f);
    // One rebuild for each accepted change. The scaled rate is the product of both: 44100 x 1.5 =
    // 66150.
    EXPECT_EQ(r.rebuilds, 2);
    EXPECT_EQ(r.clears, 0);
    EXPECT_EQ(r.getScaledRate(), 66150.0f);

    r.setMuteOnChange(true);
    EXPECT_TRUE(r.getMuteOnChange());
    r.setSampleRate(48000.0f);
    r.setRoomFactor(0.5f);
    // The counts run on from above: two more changes make four rebuilds, and only these two clear.
    // Switching the mute on adds to neither count.
    EXPECT_EQ(r.rebuilds, 4);
    EXPECT_EQ(r.clears, 2);
    EXPECT_EQ(r.getScaledRate(), 24000.0f);
}

struct PreDelayCase {
    float rate;
    float ms;
    std::int32_t samples;
};

// The pre-delay is quantised down to whole samples and the stored milliseconds follow.
TEST(RevBase, PreDelayQuantisation)
{
    // 10.01 ms at 48000 Hz is 480.48 samples and becomes 480; 0.01 ms is 0.48 and becomes 0; 0.03
    // ms at 44100 Hz is 1.323 and becomes 1.
    const PreDelayCase cases[] = {
        {48000, 10, 480},    {48000, 10.01f, 480}, {44100, 10, 441},   {48000, 0.01f, 0},
        {48000, 250, 12000}, {44100, 0.03f, 1},    {96000, 2.5f, 240},
    };
    for (const PreDelayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms at " << c.rate << " Hz");
        CountingReverb r;
        r.setSampleRate(c.rate);
        r.setPreDelay(c.ms);
        EXPECT_EQ(r.getInitialDelay(), c.samples);
        // Written as samples x 1000 / rate in this order because the comparison is exact and
        // another grouping could round differently.
        EXPECT_EQ(r.getPreDelay(), static_cast<float>(c.samples) * 1000.0f / c.rate);
        EXPECT_EQ(r.wetLength(), c.samples);
        EXPECT_EQ(r.dryLength(), 0);
    }

    CountingReverb r;
    r.setPreDelay(10.01f);
    EXPECT_EQ(r.getPreDelay(), 10.0f);
}

TEST(RevBase, PreDelayDelaysTheWetPathUntilItIsRemoved)
{
    CountingReverb r;
    r.setPreDelay(50.0f);
    EXPECT_EQ(r.wetLength(), 2400);
    // One sample more than the delay, so that index 2400, where the impulse leaves the wet line,
    // is still inside the block.
    std::vector<float> in(2401, 0.0f), outL(2401), outR(2401);
    in[0] = 1.0f;
    r.process(in.data(), in.data(), outL.data(), outR.data(), 2401);
    EXPECT_EQ(outL[0], 1.0f) << "dry only";
    EXPECT_EQ(outL[2400], 1.0f) << "wet arrives after the pre-delay";

    r.setPreDelay(0.0f);
    EXPECT_EQ(r.getInitialDelay(), 0);
    expectAllUnitsPassThrough(r);
}

// Removing the pre-delay keeps the wet units' memory, so automating it back and forth
// allocates nothing, and a returning pre-delay starts from silence as a fresh line would.
TEST(RevBase, PreDelayReturnsWithinItsMemoryAndFromSilence)
{
    CountingReverb r;
    r.setPreDelay(50.0f); // 2400 samples
    const float* memory = r.wetDelayL.buffer;
    std::vector<float> ones(3000, 1.0f), outL(3000), outR(3000);
    // 3000 ones overfill the 2400-sample line, so any sample left behind would later come out as 1
    // instead of 0.
    r.process(ones.data(), ones.data(), outL.data(), outR.data(), 3000);
    r.setPreDelay(0.0f);

    struct RefuseAll {
        RefuseAll()
        {
            rvb::setAllocFailHook([](std::size_t) { return true; });
        }
        // Runs even when the ASSERT below leaves the test early, so the refusing hook does not
        // stay installed for later tests.
        ~RefuseAll() { rvb::setAllocFailHook(nullptr); }
    } refuse;
    r.setPreDelay(20.0f); // 960 samples
    EXPECT_EQ(r.wetDelayL.buffer, memory);
    EXPECT_EQ(r.wetLength(), 960);
    std::vector<float> impulse(961, 0.0f);
    impulse[0] = 1.0f;
    r.process(impulse.data(), impulse.data(), outL.data(), outR.data(), 961);
    // The dry impulse sits at 0 and the wet one at 960; whatever appears between them is old
    // content of the line.
    for (std::size_t i = 1; i < 960; ++i)
        ASSERT_EQ(outL[i], 0.0f) << "stale wet sample at " << i;
    EXPECT_EQ(outL[0], 1.0f);
    EXPECT_EQ(outL[960], 1.0f);
}

TEST(RevBase, NegativeInitialDelayMovesTheDelayToTheDryPath)
{
    CountingReverb r;
    r.setInitialDelay(-5);
    // A negative value holds back the dry side instead, so the wet signal leads by 5 samples.
    // Changing sign must also empty the side used before.
    EXPECT_EQ(r.dryLength(), 5);
    EXPECT_EQ(r.wetLength(), 0);
    EXPECT_EQ(r.getPreDelay(), -5.0f * 1000.0f / 48000.0f);
    r.setInitialDelay(7);
    EXPECT_EQ(r.dryLength(), 0);
    EXPECT_EQ(r.wetLength(), 7);
    EXPECT_EQ(r.getPreDelay(), 7.0f * 1000.0f / 48000.0f);
}

TEST(RevBase, RateChangeKeepsThePreDelayInMilliseconds)
{
    CountingReverb r;
    r.setPreDelay(10.0f);
    r.setSampleRate(96000.0f);
    EXPECT_EQ(r.getInitialDelay(), 960);
    EXPECT_EQ(r.wetLength(), 960);
    EXPECT_EQ(r.getPreDelay(), 10.0f);
    r.setRoomFactor(2.0f); // the pre-delay does not scale with the room
    EXPECT_EQ(r.getInitialDelay(), 960);
}

TEST(RevBase, ClearSilencesThePreDelay)
{
    CountingReverb r;
    r.setPreDelay(1.0f); // 48 samples
    std::vector<float> in(10, 1.0f), outL(60), outR(60);
    // The ten ones are still inside the 48-sample line here. Without the clear they would come out
    // at indices 38 to 47 of the next block, which is why that block has 60 samples.
    r.process(in.data(), in.data(), outL.data(), outR.data(), 10);
    r.clear();
    std::vector<float> zeros(60, 0.0f);
    r.process(zeros.data(), zeros.data(), outL.data(), outR.data(), 60);
    EXPECT_EQ(outL, zeros);
    EXPECT_EQ(outR, zeros);
}

TEST(RevBase, LengthScaling)
{
    const float factor = 48000.0f / 34125.0f;
    EXPECT_EQ(factor, 1.4065934f);
    CountingReverb r;
    EXPECT_EQ(r.scaleLength(0.4f, 1.0f), 1);
    // 239 x 1.4065934 is about 336.18, cut to 336; the prime form then moves up to 337.
    EXPECT_EQ(r.scaleLength(239.0f, factor), 336);
    EXPECT_EQ(r.scaleLength(239, factor), 336);
    EXPECT_EQ(r.scaleLength(0.0f, 1.0f), 1);
    EXPECT_EQ(r.scaleLength(-12.0f, 1.0f), 1);
    EXPECT_EQ(r.scaleLength(1000.9f, 1.0f), 1000);
    EXPECT_EQ(r.scalePrimeLength(239.0f, factor), 337);
    EXPECT_EQ(r.scalePrimeLength(239, factor), 337);
    struct Case {
        std::int32_t length, prime;
    };
    // 1 and 2 stay as they are, and 9 skips both 10 and itself (3 x 3) to reach 11.
    for (const Case c : {Case {1, 1}, Case {2, 2}, Case {4, 5}, Case {9, 11}})
        EXPECT_EQ(r.scalePrimeLength(c.length, 1.0f), c.prime) << c.length;

    r.setPrimeLengths(false);
    EXPECT_FALSE(r.getPrimeLengths());
    EXPECT_EQ(r.scalePrimeLength(239.0f, factor), 336);
    EXPECT_EQ(r.scalePrimeLength(4, 1.0f), 4);
}

TEST(RevBase, PrimeLengthsAreNeverEvenAboveTwo)
{
    CountingReverb r;
    for (const float factor : {48000.0f / 34125.0f, 1.0f, 0.37f, 2.8f}) {
        for (std::int32_t length = 1; length <= 1500; ++length) {
            const std::int32_t n = r.scalePrimeLength(length, factor);
            ASSERT_TRUE(n <= 2 || n % 2 == 1) << length << " x " << factor << " -> " << n;
            // The search for a prime only goes upwards from the plain scaled length.
            ASSERT_GE(n, r.scaleLength(length, factor));
        }
    }
}

// The int forms and the prime form reach the float scaling through the virtual table.
TEST(RevBase, ScalingFormsDispatchThroughTheOverride)
{
    class FixedScale : public CountingReverb {
    public:
        using revbase_f::scaleLength;
        // Declaring this overload hides the inherited ones, so the using-declaration is what keeps
        // the int form callable. The prime form must start from 9 and so return 11.
        std::int32_t scaleLength(float, float) override { return 9; }
    };
    FixedScale r;
    EXPECT_EQ(r.scaleLength(100, 1.0f), 9);
    EXPECT_EQ(r.scalePrimeLength(100.0f, 1.0f), 11);
    EXPECT_EQ(r.scalePrimeLength(100, 1.0f), 11);
}

TEST(RevBase, WetGainsFollowWidthAndWetLevel)
{
    struct Case {
        float width, wetLinear, wet1, wet2;
    };
    // wet1 is wet x (1 + width) / 2 and wet2 is wet x (1 - width) / 2: width 0.5 and wet 0.5 give
    // 0.375 and 0.125. These values are exact in binary, which allows exact comparison.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 0.0f},     {0.0f, 1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.75f, 0.25f},
        {0.5f, 0.5f, 0.375f, 0.125f}, {0.0f, 2.0f, 1.0f, 1.0f}, {1.0f, 0.25f, 0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        CountingReverb r;
        r.setWidth(c.width);
        r.setWetLinear(c.wetLinear);
        EXPECT_EQ(r.getWidth(), c.width);
        EXPECT_EQ(r.wet1, c.wet1) << c.width << ", " << c.wetLinear;
        EXPECT_EQ(r.wet2, c.wet2) << c.width << ", " << c.wetLinear;

        // The same gains when the width is set last.
        CountingReverb s;
        s.setWetLinear(c.wetLinear);
        s.setWidth(c.width);
        EXPECT_EQ(s.wet1, c.wet1);
        EXPECT_EQ(s.wet2, c.wet2);
    }
}

TEST(RevBase, DecibelAndLinearLevelsAreTwoViewsOfOneValue)
{
    CountingReverb r;
    r.setWidth(0.5f);
    // -6.0206 dB is a gain of one half, so at width 0.5 the wet gains become 0.375 and 0.125.
    r.setWet(-6.0206f);
    EXPECT_EQ(r.getWet(), -6.0206f);
    EXPECT_NEAR(r.getWetLinear(), 0.5f, 1e-6f);
    EXPECT_NEAR(r.wet1, 0.375f, 1e-6f);
    EXPECT_NEAR(r.wet2, 0.125f, 1e-6f);

    r.setWetLinear(0.25f);
    EXPECT_NEAR(r.getWet(), -12.0412f, 1e-4f);

    const float wet1 = r.wet1, wet2 = r.wet2;
    r.setDry(-6.0206f);
    EXPECT_EQ(r.getDry(), -6.0206f);
    EXPECT_NEAR(r.getDryLinear(), 0.5f, 1e-6f);
    r.setDryLinear(0.1f);
    EXPECT_NEAR(r.getDry(), -20.0f, 1e-4f);
    EXPECT_EQ(r.getDryLinear(), 0.1f);
    EXPECT_EQ(r.wet1, wet1) << "the dry level leaves the wet gains alone";
    EXPECT_EQ(r.wet2, wet2);
}

TEST(RevBase, LimitFrequency)
{
    struct Case {
        float rate, in, out;
    };
    // Requests are held between 0 and half the sample rate, so 30000 Hz becomes 24000 at 48000 Hz
    // and 22050 at 44100 Hz.
    const Case cases[] = {
        {48000, -5, 0}, {48000, 30000, 24000}, {48000, 1000, 1000}, {48000, 24000, 24000}, {44100, 30000, 22050},
    };
    for (const Case& c : cases) {
        CountingReverb r;
        r.setSampleRate(c.rate);
        EXPECT_EQ(r.limitFrequency(c.in), c.out) << c.in << " Hz at " << c.rate;
    }
}

TEST(RevBase, PrintConfigWritesTheLinearLevels)
{
    CountingReverb r;
    r.setSampleRate(44100.0f);
    r.setWetLinear(0.5f);
    // -100 dB is a gain of 0.00001, printed with six decimals as 0.000010.
    r.setDry(-100.0f);
    r.setWidth(0.25f);
    testing::internal::CaptureStderr();
    r.printConfig();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** revbase config ***\nFs = 44100.000000[Hz]\nWet 0.500000 Dry 0.000010 Width 0.250000\n");
}

// Lengths that cannot be represented (NaN, infinite or beyond int32) fall back to one sample.
TEST(RevBase, UnrepresentableLengthsScaleToOne)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    CountingReverb r;
    struct Case {
        float length, factor;
    };
    // The last case has two harmless operands whose product, 1e10, is beyond int32, so the check
    // has to look at the product.
    for (const Case c : {Case {kNaN, 1}, Case {1, kNaN}, Case {kInf, 1}, Case {-kInf, 1}, Case {1e10f, 1},
                         Case {-1e10f, 1}, Case {3e9f, 1}, Case {1000, 1e7f}}) {
        EXPECT_EQ(r.scaleLength(c.length, c.factor), 1) << c.length << " x " << c.factor;
        EXPECT_EQ(r.scalePrimeLength(c.length, c.factor), 1) << c.length << " x " << c.factor;
    }
    // Floats just below 2^31 are 128 apart, hence 2147483648 - 128.
    EXPECT_EQ(r.scaleLength(2147483520.0f, 1.0f), 2147483520) << "largest float below 2^31 still fits";
}

} // namespace
