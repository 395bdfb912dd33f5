/*
 * Exercises four audio stages one at a time and then side by side, calling each in the order
 * prepare, set a target or parameters, process a buffer in place. Where JUCE offers a matching
 * maker or filter, the expected coefficients and samples come from it and are compared bit for
 * bit; elsewhere they come from closed formulas with a tolerance. Signals are constants, tones or
 * noise from fixed seeds, so a run can be repeated exactly. Much of the checking counts steps of 2
 * ms ramps, which are 96 steps at 48000 Hz, so block lengths and channel counts are part of the
 * expected results.
 */
#include "AirShelf.h"
#include "FocusDucker.h"
#include "SmoothedCutFilter.h"
#include "WarmthSaturator.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Coefs = juce::dsp::IIR::Coefficients<float>;
using Kind = SmoothedCutFilter::Kind;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The first three rates are too low for a 20 kHz corner, the other four leave room for it; only
// 8000 also forces the 10 kHz shelf corner down. Dropping a low rate removes coverage of the
// corner limit.
constexpr double kRates[] = {8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0};

// Values are uniform from -amplitude up to just below +amplitude. Samples are drawn channel after
// channel from the caller's generator, so another call continues the sequence and gives different
// noise, and changing a buffer size shifts the values that follow.
void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 1.0f)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

void fillConstant(juce::AudioBuffer<float>& buffer, float value)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, buffer.getNumSamples());
}

// firstSample lets a test skip the settling part of a response. An empty range gives 0. A NaN is
// passed over, because std::max(m, NaN) keeps m, so finiteness has to be asserted with allFinite;
// an infinity does show up as the peak.
float peak(const juce::AudioBuffer<float>& buffer, int firstSample = 0)
{
    float m = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = firstSample; i < buffer.getNumSamples(); ++i)
            m = std::max(m, std::abs(buffer.getSample(c, i)));
    return m;
}

bool allFinite(const juce::AudioBuffer<float>& buffer, int firstSample = 0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = firstSample; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

// Both makers get the literal 0.7071f as Q, and it has to stay the same float as the filter's own,
// since the results are compared for equality and not within a tolerance.
Coefs::Ptr referenceCutCoefficients(Kind kind, double rate, float hz)
{
    return kind == Kind::lowPass ? Coefs::makeLowPass(rate, hz, 0.7071f) : Coefs::makeHighPass(rate, hz, 0.7071f);
}

// The stages keep JUCE's normalised coefficients b0 b1 b2 a1 a2, bit for bit.
void expectSameCoefficients(const SecondOrderCoefficients<float>& actual, const Coefs& expected)
{
    // The size check protects the indexing below: a first-order set in JUCE holds three values,
    // not five. A failed ASSERT leaves only this helper, so the calling test carries on with its
    // next line.
    ASSERT_EQ(expected.coefficients.size(), 5);
    const float values[] = {actual.b0, actual.b1, actual.b2, actual.a1, actual.a2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], expected.coefficients[i]) << "coefficient " << i;
}

// The same set as JUCE's coefficient object (a0 = 1 leaves the values as they are).
Coefs asJuce(const SecondOrderCoefficients<float>& c)
{
    return Coefs(c.b0, c.b1, c.b2, 1.0f, c.a1, c.a2);
}

// A second-order section with normalised coefficients b0 b1 b2 a1 a2 has both poles inside the
// unit circle exactly when |a2| < 1 and |a1| < 1 + a2.
bool isStable(const SecondOrderCoefficients<float>& c)
{
    // Both comparisons are strict, so poles on the circle count as unstable, and NaN coefficients
    // fail as well because any comparison with NaN is false. Example: a1 = -1.9, a2 = 0.95 passes,
    // as 1.9 < 1.95; a1 = -1.96 with the same a2 does not.
    return std::abs(c.a2) < 1.0f && std::abs(c.a1) < 1.0f + c.a2;
}

// Gain of a ducked constant wet signal of 1, in dB, on channel 0 at sample i.
float gainDbAt(const juce::AudioBuffer<float>& wet, int i)
{
    // This reads as a gain only because the wet buffer was filled with 1 before processing; a gain
    // of 0 would give minus infinity.
    return 20.0f * std::log10(wet.getSample(0, i));
}

// ---- SmoothedCutFilter -------------------------------------------------------------------

TEST(SmoothedCutFilter, PrepareStartsEveryChannelAt20kHzWithJuceCoefficients)
{
    for (const Kind kind : {Kind::lowPass, Kind::highPass}) {
        SmoothedCutFilter filter(kind);
        filter.prepare(48000.0, 512, 2);
        EXPECT_EQ(filter.getNumChannels(), 2);
        EXPECT_EQ(filter.getCurrentCutoff(), 20000.0f);
        EXPECT_EQ(filter.getTargetCutoff(), 20000.0f);
        EXPECT_FALSE(filter.isGliding());
        expectSameCoefficients(filter.getCoefficients(), *referenceCutCoefficients(kind, 48000.0, 20000.0f));

        // The coefficients made in place during a glide equal JUCE's allocating makers.
        filter.setCoefficientsNow(1234.5f);
        expectSameCoefficients(filter.getCoefficients(), *referenceCutCoefficients(kind, 48000.0, 1234.5f));
    }

    SmoothedCutFilter mono(Kind::lowPass);
    // A request for zero channels still has to leave one channel of filter state.
    mono.prepare(44100.0, 64, 0);
    EXPECT_EQ(mono.getNumChannels(), 1);
}

TEST(SmoothedCutFilter, GlideRunsOnFromOneChannelToTheNext)
{
    // 48000 Hz: a 96-step ramp. Stereo blocks of 512: the left channel takes all 96 steps,
    // the right channel runs at the target from its first sample.
    SmoothedCutFilter filter(Kind::lowPass);
    filter.prepare(48000.0, 512, 2);
    filter.setCutoffTarget(100.0f);
    EXPECT_TRUE(filter.isGliding());

    juce::Random random(7);
    juce::AudioBuffer<float> buffer(2, 512);
    fillNoise(buffer, random);
    // Processing overwrites the buffer, so the reference filters below need this copy of the
    // untouched noise.
    juce::AudioBuffer<float> input(buffer);
    filter.process(buffer);
    EXPECT_FALSE(filter.isGliding());
    EXPECT_EQ(filter.getLastCutoff(), 100.0f);

    juce::SmoothedValue<float> ramp;
    ramp.reset(48000.0, 0.002);
    // The start value has to be set before the target: setTargetValue ramps from wherever the
    // value currently is, and this call alone makes it jump.
    ramp.setCurrentAndTargetValue(20000.0f);
    ramp.setTargetValue(100.0f);
    // Two reference filters keep separate histories. The left one begins at the start corner and
    // is retuned per sample; the right one stays at 100 Hz, because the ramp is already used up
    // when the right channel is reached.
    juce::dsp::IIR::Filter<float> left(Coefs::makeLowPass(48000.0, 20000.0f, 0.7071f));
    juce::dsp::IIR::Filter<float> right(Coefs::makeLowPass(48000.0, 100.0f, 0.7071f));
    int steps = 0;
    for (int i = 0; i < 512; ++i) {
        // isSmoothing is read before getNextValue, which consumes a step. Read afterwards, the
        // final step would be missed and the count would be 95. The first value returned is
        // already one step down: 20000 - 19900 / 96, about 19792.7 Hz.
        steps += ramp.isSmoothing() ? 1 : 0;
        // Only the coefficient object is exchanged. The filter's delayed values survive because
        // the order stays two, which is what a gliding filter needs.
        left.coefficients = Coefs::makeLowPass(48000.0, ramp.getNextValue(), 0.7071f);
        ASSERT_EQ(buffer.getSample(0, i), left.processSample(input.getSample(0, i))) << "left sample " << i;
        ASSERT_EQ(buffer.getSample(1, i), right.processSample(input.getSample(1, i))) << "right sample " << i;
    }
    EXPECT_EQ(steps, 96);

    // Stereo blocks of 32 advance the ramp 64 steps per block: the glide spans 1.5 blocks.
    filter.prepare(48000.0, 32, 2);
    filter.setCutoffTarget(100.0f);
    juce::AudioBuffer<float> small(2, 32);
    fillNoise(small, random);
    filter.process(small);
    EXPECT_TRUE(filter.isGliding());
    // After 32 left and 32 right steps of about 207.29 Hz each, the cutoff is near 6733.3 Hz with
    // 32 steps to go. The next block's left channel uses those up, so its right channel already
    // runs at 100 Hz.
    EXPECT_NEAR(filter.getCurrentCutoff(), 20000.0f - 64.0f * (19900.0f / 96.0f), 0.05f);
    filter.process(small);
    EXPECT_FALSE(filter.isGliding());
    EXPECT_EQ(filter.getCurrentCutoff(), 100.0f);
}

TEST(SmoothedCutFilter, TargetIsClampedToTheCutRange)
{
    struct Case {
        float requested;
        float expected;
    };
    const Case cases[] = {{5.0f, 20.0f},      {-100.0f, 20.0f},     {20.0f, 20.0f},
                          {1000.0f, 1000.0f}, {20000.0f, 20000.0f}, {25000.0f, 20000.0f}};
    for (const auto& tc : cases) {
        // Before the first prepare there is no ramp: the value jumps.
        SmoothedCutFilter unprepared(Kind::highPass);
        unprepared.setCutoffTarget(tc.requested);
        EXPECT_EQ(unprepared.getCurrentCutoff(), tc.expected) << tc.requested;

        SmoothedCutFilter prepared(Kind::highPass);
        prepared.prepare(44100.0, 256, 2);
        prepared.setCutoffTarget(tc.requested);
        EXPECT_EQ(prepared.getTargetCutoff(), tc.expected) << tc.requested;
        // A prepared filter starts at 20000 Hz, so a request that clamps to that value (20000 or
        // 25000) changes nothing and must not start a glide.
        EXPECT_EQ(prepared.isGliding(), tc.expected != 20000.0f) << tc.requested;
    }
}

TEST(SmoothedCutFilter, SettingTheSameTargetAgainKeepsTheGlide)
{
    SmoothedCutFilter filter(Kind::lowPass);
    filter.prepare(48000.0, 64, 1);
    filter.setCutoffTarget(500.0f);
    // One channel of 50 samples takes 50 of the 96 steps, leaving the cutoff at about 20000 - 50 *
    // 19500 / 96 = 9843.75 Hz.
    juce::AudioBuffer<float> buffer(1, 50);
    buffer.clear();
    filter.process(buffer);
    const float midway = filter.getCurrentCutoff();
    // Were the ramp restarted from here, it would need 96 fresh steps, and the 46 samples below
    // would leave it still gliding.
    filter.setCutoffTarget(500.0f);
    EXPECT_EQ(filter.getCurrentCutoff(), midway);
    buffer.setSize(1, 46, false, false, true);
    filter.process(buffer); // 50 + 46 = 96 steps: done unless restarted
    EXPECT_FALSE(filter.isGliding());
    EXPECT_EQ(filter.getCurrentCutoff(), 500.0f);
}

TEST(SmoothedCutFilter, EndsOfTheRangeStillFilter)
{
    // No bypass at 20 kHz or 20 Hz: the low-pass removes the rate's Nyquist tone, the
    // high-pass removes DC.
    SmoothedCutFilter lowPass(Kind::lowPass);
    lowPass.prepare(48000.0, 4096, 1);
    juce::AudioBuffer<float> nyquist(1, 4096);
    // Alternating +1 and -1 is a tone at exactly half the sample rate, where this kind of low-pass
    // has its zero. Only the second half of the block is measured, after the start-up transient
    // has died away.
    for (int i = 0; i < 4096; ++i)
        nyquist.setSample(0, i, (i & 1) ? -1.0f : 1.0f);
    lowPass.process(nyquist);
    EXPECT_LT(peak(nyquist, 2048), 1e-3f);

    SmoothedCutFilter highPass(Kind::highPass);
    highPass.prepare(48000.0, 48000, 1);
    // The corner glides down during the first 96 samples; after that a 20 Hz high-pass forgets a
    // DC step with a time constant of roughly 11 ms. The last 1000 samples of the second are
    // therefore far past the transient.
    highPass.setCutoffTarget(20.0f);
    juce::AudioBuffer<float> dc(1, 48000);
    fillConstant(dc, 1.0f);
    highPass.process(dc);
    EXPECT_LT(peak(dc, 47000), 1e-3f);
}

TEST(SmoothedCutFilter, CornersStayBelowHalfTheSampleRate)
{
    for (const double rate : kRates) {
        SCOPED_TRACE(rate);
        for (const Kind kind : {Kind::lowPass, Kind::highPass}) {
            SmoothedCutFilter filter(kind);
            filter.prepare(rate, 512, 2);
            // Freshly prepared at the 20 kHz start value.
            EXPECT_TRUE(isStable(filter.getCoefficients()));
            // The corner is limited to 0.46 of the rate. At 44100 that is 20286 Hz, so 20 kHz
            // fits; at 32000 it is 14720 Hz and the start value is lowered to it. Corners already
            // below the limit, such as 20 Hz, pass unchanged.
            if (rate >= 44100.0) {
                EXPECT_EQ(filter.cornerFor(20000.0f), 20000.0f);
                expectSameCoefficients(filter.getCoefficients(), *referenceCutCoefficients(kind, rate, 20000.0f));
            } else {
                EXPECT_EQ(filter.cornerFor(20000.0f), static_cast<float>(rate) * 0.46f);
                EXPECT_EQ(filter.cornerFor(20.0f), 20.0f);
            }
            // The lowest corner is the tightest case for float coefficients. At 192000 Hz the
            // margin 1 + a2 - |a1| is only about 4.3e-7, a few rounding steps for values near 2,
            // so a small change in how the coefficients are computed can push a pole out.
            filter.setCoefficientsNow(20.0f);
            EXPECT_TRUE(isStable(filter.getCoefficients()));
        }

        AirShelf air;
        air.prepare(rate, 512, 2);
        air.setShelfGain(12.0f);
        EXPECT_TRUE(isStable(air.getCoefficients()));
        // The same 0.46 limit applies to the shelf: 22050 gives 10143 Hz, leaving 10 kHz
        // untouched, while 8000 gives 3680 Hz.
        EXPECT_EQ(air.corner(), rate >= 22050.0 ? 10000.0f : static_cast<float>(rate) * 0.46f);
    }
}

// ---- AirShelf ----------------------------------------------------------------------------

TEST(AirShelf, GainGlidesOneStepPerBlock)
{
    // 48000 Hz: 96 blocks from 0 to 12 dB, whatever their length; a block without channels
    // still takes its step, and its coefficients follow with the next block that has some.
    AirShelf air;
    air.prepare(48000.0, 1024, 2);
    air.setAmount(100.0f);
    juce::Random random(3);
    juce::AudioBuffer<float> noChannels;
    for (int block = 1; block <= 96; ++block) {
        if (block == 10) {
            air.process(noChannels);
            // The ramp has moved to 10 * 0.125 = 1.25 dB, but the gain last turned into
            // coefficients is still that of block 9, 1.125 dB. Block 11 catches up, so the checks
            // below hold again.
            EXPECT_NE(air.getLastGainDb(), air.getCurrentGainDb());
            continue;
        }
        // Lengths vary between 1 and 1024 samples, for example 38 for block 1 and 13 for block 28,
        // so a gain that advanced per sample would miss the expected 0.125 dB per block.
        juce::AudioBuffer<float> buffer(2, 1 + (block * 37) % 1024);
        fillNoise(buffer, random);
        air.process(buffer);
        EXPECT_NEAR(air.getCurrentGainDb(), 12.0f * static_cast<float>(block) / 96.0f, 1e-4f) << block;
        EXPECT_EQ(air.getLastGainDb(), air.getCurrentGainDb());
        EXPECT_EQ(air.isGliding(), block < 96);
        // JUCE's shelf maker wants a linear gain, hence the conversion from dB. It is made from
        // the stage's own current gain, so the comparison can be exact even though the ramp itself
        // is only checked to 1e-4.
        expectSameCoefficients(
            air.getCoefficients(),
            *Coefs::makeHighShelf(48000.0, 10000.0f, 0.7071f, juce::Decibels::decibelsToGain(air.getCurrentGainDb())));
    }
    EXPECT_EQ(air.getCurrentGainDb(), 12.0f);
}

TEST(AirShelf, AmountSetsAClampedShelfGain)
{
    struct Case {
        float amount;
        float gainDb;
    };
    // Each unit of amount is worth 0.12 dB, so 50 gives 6 dB; amounts outside 0 to 100 are held at
    // the ends.
    const Case cases[] = {{-10.0f, 0.0f}, {0.0f, 0.0f}, {50.0f, 6.0f}, {100.0f, 12.0f}, {150.0f, 12.0f}};
    for (const auto& tc : cases) {
        AirShelf air;
        air.prepare(48000.0, 64, 2);
        air.setAmount(tc.amount);
        EXPECT_EQ(air.getTargetGainDb(), tc.gainDb) << tc.amount;
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        // The glide takes one step per block, so 96 calls are needed before the coefficients
        // describe the target. The gain is then read at 24000 Hz, where the shelf is fully raised,
        // and at 100 Hz, where it must stay near 0 dB.
        for (int block = 0; block < 96; ++block)
            air.process(buffer);
        const Coefs c = asJuce(air.getCoefficients());
        EXPECT_NEAR(juce::Decibels::gainToDecibels(c.getMagnitudeForFrequency(24000.0, 48000.0)), tc.gainDb, 0.05)
            << tc.amount;
        EXPECT_NEAR(juce::Decibels::gainToDecibels(c.getMagnitudeForFrequency(100.0, 48000.0)), 0.0, 0.01) << tc.amount;
    }

    // At 0 the shelf is flat: the signal passes as it is.
    AirShelf flat;
    flat.prepare(44100.0, 256, 1);
    juce::Random random(5);
    juce::AudioBuffer<float> buffer(1, 256);
    fillNoise(buffer, random);
    juce::AudioBuffer<float> input(buffer);
    flat.process(buffer);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(buffer.getSample(0, i), input.getSample(0, i), 1e-6f) << i;
}

// ---- FocusDucker -------------------------------------------------------------------------

TEST(FocusDucker, PrepareResetsFollowersAndKeepsTheCallersModes)
{
    // This object itself switches denormals off and puts back the previous mode when the test
    // ends. The next line turns them on again, so that prepare is tried with both modes and has to
    // leave each as it found it.
    const juce::ScopedNoDenormals restoreModesAfterwards;
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(false);

    FocusDucker ducker;
    ducker.prepare(48000.0, 512, 0);
    EXPECT_FALSE(juce::FloatVectorOperations::areDenormalsDisabled());
    ASSERT_EQ(ducker.getFollowers().size(), 1u);
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
    ducker.prepare(48000.0, 512, 0);
    EXPECT_TRUE(juce::FloatVectorOperations::areDenormalsDisabled());

    ducker.prepare(48000.0, 512, 2);
    ASSERT_EQ(ducker.getFollowers().size(), 2u);
    for (const auto& follower : ducker.getFollowers()) {
        EXPECT_EQ(follower.sampleRate, 48000.0f);
        // Both coefficients are exp(-1 / (time in seconds * rate)): 1 ms is 48 samples and 150 ms
        // is 7200. A value closer to 1 means a slower follower.
        EXPECT_FLOAT_EQ(follower.attackCoef, std::exp(-1.0f / 48.0f)); // 1 ms
        EXPECT_FLOAT_EQ(follower.releaseCoef, std::exp(-1.0f / 7200.0f)); // 150 ms
        EXPECT_EQ(follower.envelope, 0.0f);
    }
    EXPECT_EQ(ducker.getSmoothedGain(), 1.0f);
}

TEST(FocusDucker, ActsOnlyAboveTheThresholdSetByStrength)
{
    struct Case {
        float strength;
        float keyLevel;
        bool ducks;
    };
    // Strength 0: threshold 0 dB (full scale); strength 100: -60 dB.
    const Case cases[] = {{0.0f, 0.99f, false},
                          {0.0f, 1.01f, true},
                          {100.0f, 0.00099f, false},
                          {100.0f, 0.00101f, true}};
    // The key levels lie about 0.09 dB to either side of the threshold. Just above it the
    // reduction is tiny, near 0.0002 dB, so the ducking cases can only ask for a gain below 1, and
    // only at the last sample, when the follower has had 100 ms to settle.
    for (const auto& tc : cases) {
        const juce::ScopedNoDenormals restoreModesAfterwards;
        FocusDucker ducker;
        ducker.prepare(48000.0, 4800, 2);
        ducker.setParameters(tc.strength, 100.0f);
        juce::AudioBuffer<float> wet(2, 4800);
        juce::AudioBuffer<float> key(2, 4800);
        fillConstant(wet, 1.0f);
        fillConstant(key, tc.keyLevel);
        ducker.process(wet, key);
        if (tc.ducks) {
            EXPECT_LT(wet.getSample(1, 4799), 1.0f) << tc.strength << " " << tc.keyLevel;
        } else {
            EXPECT_EQ(peak(wet), 1.0f) << tc.strength << " " << tc.keyLevel;
        }
    }
}

TEST(FocusDucker, SteadyReductionFollowsTheSoftKnee)
{
    // Ratio 4: over^2 / 32 dB below 6 dB over the threshold, 0.75 over - 2.25 dB from there.
    struct Case {
        float overDb;
        float reductionDb;
    };
    // Worked values: 3 dB over gives 9 / 32 = 0.28125 dB, and 12 dB over gives 0.75 * 12 - 2.25 =
    // 6.75 dB. The cases 5.9 and 6.1 pin down where one formula takes over from the other.
    const Case cases[] = {{1.0f, -1.0f / 32.0f},           {3.0f, -0.28125f}, {5.9f, -5.9f * 5.9f / 32.0f},
                          {6.1f, -(0.75f * 6.1f - 2.25f)}, {12.0f, -6.75f},   {24.0f, -15.75f}};
    for (const auto& tc : cases) {
        const juce::ScopedNoDenormals restoreModesAfterwards;
        FocusDucker ducker;
        ducker.prepare(48000.0, 48000, 1);
        ducker.setParameters(50.0f, 100.0f); // threshold -30 dB
        juce::AudioBuffer<float> wet(1, 48000);
        juce::AudioBuffer<float> key(1, 48000);
        fillConstant(wet, 1.0f);
        fillConstant(key, juce::Decibels::decibelsToGain(-30.0f + tc.overDb));
        // A full second of constant key lets both the level follower and the gain smoothing
        // settle, so the last sample shows the static curve.
        ducker.process(wet, key);
        EXPECT_NEAR(gainDbAt(wet, 47999), tc.reductionDb, 0.01f) << tc.overDb;
    }
}

TEST(FocusDucker, GainSmoothingIsPerSampleWhateverTheRate)
{
    // A key far above the threshold gives a target gain of exactly 0 from the first sample,
    // so the applied gain falls as 0.995^n at every rate: one half after 138 samples.
    std::vector<float> gains[2];
    const double rates[] = {44100.0, 192000.0};
    for (int r = 0; r < 2; ++r) {
        const juce::ScopedNoDenormals restoreModesAfterwards;
        FocusDucker ducker;
        ducker.prepare(rates[r], 256, 2);
        ducker.setParameters(100.0f, 10.0f);
        juce::AudioBuffer<float> wet(2, 256);
        juce::AudioBuffer<float> key(2, 256);
        fillConstant(wet, 1.0f);
        fillConstant(key, 1e7f);
        ducker.process(wet, key);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(wet.getSample(0, i), wet.getSample(1, i));
            gains[r].push_back(wet.getSample(0, i));
        }
    }
    // Exact equality works only because the target is exactly 0 at both rates; any remainder
    // depending on the rate would change the samples.
    EXPECT_EQ(gains[0], gains[1]);
    EXPECT_NEAR(gains[0][0], 0.995f, 1e-7f);
    // Index 0 already holds one factor of 0.995, so index 138 holds 0.995^139, about 0.498, which
    // the tolerance of 0.003 allows for.
    EXPECT_NEAR(gains[0][138], 0.5f, 0.003f);
}

TEST(FocusDucker, RecoveryTimeGovernsTheRelease)
{
    // After a loud burst, the number of silent-key samples until the gain is back above 0.9.
    auto samplesToRecover = [](float recoveryMs) {
        const juce::ScopedNoDenormals restoreModesAfterwards;
        FocusDucker ducker;
        ducker.prepare(48000.0, 96000, 1);
        ducker.setParameters(100.0f, recoveryMs);
        juce::AudioBuffer<float> wet(1, 96000);
        juce::AudioBuffer<float> key(1, 96000);
        fillConstant(wet, 1.0f);
        key.clear();
        // The key is at full scale for 4800 samples, 100 ms, and silent from there on; the search
        // below starts at that edge, so results count from the end of the burst.
        juce::FloatVectorOperations::fill(key.getWritePointer(0), 1.0f, 4800);
        ducker.process(wet, key);
        for (int i = 4800; i < 96000; ++i)
            if (wet.getSample(0, i) > 0.9f)
                return i - 4800;
        // A gain that does not climb above 0.9 within the buffer is reported as 96000, more than
        // any index the loop can return (at most 91199), so a very slow release still sorts as the
        // longest.
        return 96000;
    };
    const int atZero = samplesToRecover(0.0f);
    const int atFive = samplesToRecover(5.0f);
    const int atTen = samplesToRecover(10.0f);
    const int atSecond = samplesToRecover(1000.0f);
    EXPECT_EQ(atZero, atFive); // raised to 5 ms
    EXPECT_LT(atFive, atTen); // 10 ms is used as it is
    EXPECT_LT(atTen, atSecond);
    EXPECT_GT(atSecond, 48000 / 2);
}

TEST(FocusDucker, ChannelsAreLinkedByTheLouderKey)
{
    const juce::ScopedNoDenormals restoreModesAfterwards;
    FocusDucker ducker;
    ducker.prepare(48000.0, 4800, 2);
    ducker.setParameters(100.0f, 100.0f);
    juce::AudioBuffer<float> wet(2, 4800);
    juce::AudioBuffer<float> key(2, 4800);
    fillConstant(wet, 1.0f);
    key.clear();
    juce::FloatVectorOperations::fill(key.getWritePointer(1), 0.5f, 4800);
    ducker.process(wet, key);
    // The left key is silent, so this reduction can come only from the right one. A level of 0.5
    // is about 54 dB over the -60 dB threshold, which means some 38 dB of reduction, a gain near
    // 0.012.
    EXPECT_LT(wet.getSample(0, 4799), 0.1f);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(wet.getSample(0, i), wet.getSample(1, i)) << i;
}

// ---- WarmthSaturator ---------------------------------------------------------------------

TEST(WarmthSaturator, AmountEnablesAboveOneTenthAndSetsTheDrive)
{
    struct Case {
        float amount;
        bool enabled;
        float drive;
    };
    // The drive is the gain of 0.12 dB per unit of amount, clamped to 0 to 100: 100 gives 12 dB,
    // or 3.98. The enabling limit is strict, so exactly 0.1 stays off although its drive target is
    // still set.
    const Case cases[] = {{-5.0f, false, 1.0f},     {0.0f, false, 1.0f},        {0.1f, false, 1.0013825f},
                          {0.2f, true, 1.0027668f}, {100.0f, true, 3.9810717f}, {150.0f, true, 3.9810717f}};
    for (const auto& tc : cases) {
        WarmthSaturator warmth;
        warmth.prepare(48000.0, 256, 2);
        warmth.setAmount(tc.amount);
        EXPECT_EQ(warmth.isEnabled(), tc.enabled) << tc.amount;
        EXPECT_NEAR(warmth.getTargetDrive(), tc.drive, 1e-6f) << tc.amount;

        juce::Random random(11);
        juce::AudioBuffer<float> buffer(2, 256);
        fillNoise(buffer, random);
        const juce::AudioBuffer<float> input(buffer);
        // Read after setAmount, so that a difference found later can come only from process.
        const float driveBefore = warmth.getCurrentDrive();
        warmth.process(buffer);
        if (!tc.enabled) {
            // A bypass: no oversampling, no drive step.
            EXPECT_EQ(warmth.getCurrentDrive(), driveBefore) << tc.amount;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(buffer.getSample(c, i), input.getSample(c, i)) << tc.amount;
        } else {
            EXPECT_NE(warmth.getCurrentDrive(), driveBefore) << tc.amount;
        }
    }
}

TEST(WarmthSaturator, DriveGlidesUpFromSilenceAtTwiceTheRate)
{
    // After the first prepare the drive sits at 0; the first enabling glides it up over
    // 96 steps at 48000 Hz, two per input sample and channel: 24 stereo samples.
    WarmthSaturator warmth;
    warmth.prepare(48000.0, 64, 2);
    EXPECT_EQ(warmth.getCurrentDrive(), 0.0f);
    EXPECT_EQ(warmth.getTargetDrive(), 1.0f);
    warmth.setAmount(100.0f);

    juce::AudioBuffer<float> buffer(2, 16);
    fillConstant(buffer, 0.5f);
    warmth.process(buffer); // 64 steps
    EXPECT_TRUE(warmth.isDriveGliding());
    // 16 samples * 2 channels * 2 for the doubled rate makes 64 of 96 steps, a drive of about
    // 2.654. The 8-sample block further down supplies the remaining 32.
    EXPECT_NEAR(warmth.getCurrentDrive(), 3.9810717f * 64.0f / 96.0f, 1e-5f);
    EXPECT_LT(std::abs(buffer.getSample(0, 0)), 0.01f); // fades in from silence

    juce::AudioBuffer<float> empty(2, 0);
    warmth.process(empty); // nothing to saturate, no step
    EXPECT_NEAR(warmth.getCurrentDrive(), 3.9810717f * 64.0f / 96.0f, 1e-5f);

    buffer.setSize(2, 8, false, false, true);
    warmth.process(buffer); // 32 more
    EXPECT_FALSE(warmth.isDriveGliding());
    EXPECT_EQ(warmth.getCurrentDrive(), warmth.getTargetDrive());

    // A later preparation keeps the drive at its last target.
    warmth.setAmount(50.0f);
    warmth.prepare(48000.0, 64, 2);
    // Half the amount is 6 dB, about 1.995. No block is processed between setAmount and prepare,
    // so prepare itself must have moved the drive to the target.
    EXPECT_NEAR(warmth.getCurrentDrive(), juce::Decibels::decibelsToGain(6.0f), 1e-6f);
}

TEST(WarmthSaturator, ShaperIsOddSymmetricAndBounded)
{
    for (const float v : {1e-6f, 0.01f, 0.3f, 1.0f, 2.5f, 40.0f, 1e6f}) {
        EXPECT_EQ(WarmthSaturator::shape(-v), -WarmthSaturator::shape(v)) << v;
        // The bound includes 1, because a float result may round to exactly 1 for large inputs.
        EXPECT_LE(std::abs(WarmthSaturator::shape(v)), 1.0f) << v;
    }
    EXPECT_NEAR(WarmthSaturator::shape(1e-4f) / 1e-4f, 0.85f, 1e-4f);
    EXPECT_NEAR(WarmthSaturator::shape(8.0f), 1.0f, 1e-6f);
    EXPECT_EQ(WarmthSaturator::shape(0.0f), 0.0f);

    // Through the oversampler too: a negated input gives the exactly negated output.
    juce::Random random(13);
    juce::AudioBuffer<float> positive(2, 512);
    fillNoise(positive, random, 2.0f);
    juce::AudioBuffer<float> negative(positive);
    negative.applyGain(-1.0f);
    WarmthSaturator a;
    WarmthSaturator b;
    // Two instances are needed since the drive ramp and the oversampling filters carry history;
    // given identical calls, they differ only in the sign of their input, and multiplying by -1 is
    // exact in floating point.
    for (auto* warmth : {&a, &b}) {
        warmth->prepare(44100.0, 512, 2);
        warmth->setAmount(70.0f);
    }
    a.process(positive);
    b.process(negative);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(negative.getSample(c, i), -positive.getSample(c, i)) << c << " " << i;
    // The shaper stays within +-1; the down-sampling filter can overshoot that on noise.
    EXPECT_LT(peak(positive), 3.0f);
}

// ---- all stages --------------------------------------------------------------------------

TEST(Stages, StayFiniteAndBoundedAtEverySampleRateWithExtremeSettings)
{
    // About one second of full-scale noise through every stage at its extreme settings. The
    // 2 ms cut glides across the whole range ring for a while (up to about 13 times the input
    // peak); once settled, every stage keeps within a small multiple of the input.
    for (const double rate : kRates) {
        SCOPED_TRACE(rate);
        const juce::ScopedNoDenormals restoreModesAfterwards;
        const int block = 512;
        SmoothedCutFilter cuts[] = {SmoothedCutFilter(Kind::lowPass), SmoothedCutFilter(Kind::highPass),
                                    SmoothedCutFilter(Kind::lowPass), SmoothedCutFilter(Kind::highPass)};
        // The first and last filters already stand at their targets and do not glide; the middle
        // two sweep the whole range, a high-pass down to 20 Hz and a low-pass down to 20 Hz.
        const float targets[] = {20000.0f, 20.0f, 20.0f, 20000.0f};
        for (int f = 0; f < 4; ++f) {
            cuts[f].prepare(rate, block, 2);
            cuts[f].setCutoffTarget(targets[f]);
        }
        AirShelf air;
        FocusDucker ducker;
        WarmthSaturator warmth;
        air.prepare(rate, block, 2);
        ducker.prepare(rate, block, 2);
        warmth.prepare(rate, block, 2);

        juce::Random random(17);
        juce::AudioBuffer<float> key(2, block);
        juce::AudioBuffer<float> signal(2, block);
        // This rounds up to about a second: 94 blocks at 48000 Hz, 16 at 8000. The tighter limit
        // on the cuts applies from the halfway block, here 47 or 8, long after the 2 ms glide.
        const int blocks = static_cast<int>(rate) / block + 1;
        for (int n = 0; n < blocks; ++n) {
            const bool settled = n >= blocks / 2;
            fillNoise(key, random, 0.5f);
            for (auto& cut : cuts) {
                // Every cut gets fresh noise, so the filters are judged separately and not as a
                // chain. Only the shelf further down works on another stage's output, that of the
                // ducker.
                fillNoise(signal, random);
                cut.process(signal);
                ASSERT_TRUE(allFinite(signal)) << n;
                ASSERT_LT(peak(signal), settled ? 4.0f : 32.0f) << n;
            }
            fillNoise(signal, random);
            ducker.setParameters(100.0f, 10.0f);
            ducker.process(signal, key);
            // The noise stays within 1 and the ducker may only lower it, so any gain above unity
            // could show here.
            ASSERT_LE(peak(signal), 1.0f) << n;
            air.setAmount(100.0f);
            air.process(signal);
            ASSERT_TRUE(allFinite(signal)) << n;
            ASSERT_LT(peak(signal), 8.0f) << n;
            warmth.setAmount(100.0f);
            fillNoise(signal, random, 4.0f);
            warmth.process(signal);
            ASSERT_TRUE(allFinite(signal)) << n;
            ASSERT_LT(peak(signal), 3.0f) << n;
        }
    }
}

TEST(Stages, RecoverFromNonFiniteInput)
{
    // A non-finite value at sample 100 of the first block, finite noise before and after.
    // Filters: finite again from the next sample. Ducker: finite throughout, and its detector
    // is not stuck. Saturator: finite again from the next block.
    constexpr int block = 256;
    for (const float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        const juce::ScopedNoDenormals restoreModesAfterwards;
        juce::Random random(19);
        // The bad value goes only into channel 0 of block 0, yet the checks cover both channels
        // and four blocks, which also catches it spreading through shared state.
        auto blockWithBad = [&](juce::AudioBuffer<float>& buffer, int n) {
            fillNoise(buffer, random);
            if (n == 0)
                buffer.setSample(0, 100, bad);
        };

        SmoothedCutFilter lowPass(Kind::lowPass);
        SmoothedCutFilter highPass(Kind::highPass);
        AirShelf air;
        lowPass.prepare(48000.0, block, 2);
        highPass.prepare(48000.0, block, 2);
        air.prepare(48000.0, block, 2);
        lowPass.setCutoffTarget(1000.0f);
        highPass.setCutoffTarget(1000.0f);
        air.setAmount(100.0f);
        juce::AudioBuffer<float> buffer(2, block);
        for (int n = 0; n < 4; ++n) {
            for (const int stage : {0, 1, 2}) {
                // Refilling before each stage matters because processing is in place: a bad output
                // sample left by one stage would otherwise reach the next.
                blockWithBad(buffer, n);
                if (stage == 0)
                    lowPass.process(buffer);
                else if (stage == 1)
                    highPass.process(buffer);
                else
                    air.process(buffer);
                // Sample 100 itself may come out non-finite, so checking begins at 101. A
                // recursive filter feeds its output back, and without clearing its state one NaN
                // would stay in it for good.
                EXPECT_TRUE(allFinite(buffer, n == 0 ? 101 : 0)) << "stage " << stage << " block " << n;
            }
        }

        WarmthSaturator warmth;
        warmth.prepare(48000.0, block, 2);
        warmth.setAmount(100.0f);
        for (int n = 0; n < 4; ++n) {
            blockWithBad(buffer, n);
            warmth.process(buffer);
            // Block 0 is left unchecked, since the saturator is only required to be finite again
            // from the following block.
            if (n > 0) {
                EXPECT_TRUE(allFinite(buffer)) << "saturator block " << n;
            }
        }

        // The ducker's key carries the bad value; a silent key afterwards lets the gain return
        // to 1, and a loud key ducks again.
        FocusDucker ducker;
        ducker.prepare(48000.0, 4800, 2);
        ducker.setParameters(50.0f, 10.0f);
        juce::AudioBuffer<float> wet(2, 4800);
        juce::AudioBuffer<float> key(2, 4800);
        fillConstant(wet, 1.0f);
        key.clear();
        key.setSample(0, 100, bad);
        ducker.process(wet, key);
        EXPECT_TRUE(allFinite(wet));
        EXPECT_GT(wet.getSample(0, 4799), 0.99f);
        // The wet buffer has been multiplied by the first pass, so it is reset to 1 to read as a
        // gain again. The ducker is deliberately the same instance: a detector stuck by the bad
        // value would fail here.
        fillConstant(wet, 1.0f);
        fillConstant(key, 1.0f);
        ducker.process(wet, key);
        // Strength 50 puts the threshold at -30 dB, so a key of 1 is 30 dB over it and gives 20.25
        // dB of reduction, a gain of about 0.1, well under the limit.
        EXPECT_LT(wet.getSample(0, 4799), 0.5f);
    }
}

} // namespace
