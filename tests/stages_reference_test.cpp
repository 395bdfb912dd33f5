// The chain stages against the same computation written plainly, sample by sample, on JUCE's
// own filters and oversampler (kept here only as the reference), bit for bit: irregular block
// sizes, glides, jumps of the parameters, preparing again, non-finite input, several sample
// rates and channel counts.
#include "AirShelf.h"
#include "FocusDucker.h"
#include "SmoothedCutFilter.h"
#include "WarmthSaturator.h"
#include "WetStages.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Kind = SmoothedCutFilter::Kind;
using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
using JuceFilter = juce::dsp::IIR::Filter<float>;
using JuceCoefficients = juce::dsp::IIR::Coefficients<float>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Deterministic pseudo-random numbers for signals and events.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : state(seed) {}
    std::uint32_t next()
    {
        // Unsigned arithmetic wraps at 2^32, which serves as the generator's modulus and gives the
        // same sequence on each platform.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight are dropped. The
        // remaining 24 bits fit a float exactly.
        return state >> 8;
    }
    // Dividing by 2^24 gives a fraction below 1: a draw of 8388608 is 0.5, so uniform(-1, 1)
    // returns 0.
    float uniform(float low, float high) { return low + (high - low) * static_cast<float>(next()) / 16777216.0f; }
    // n must be positive, as zero would divide by zero. below(4) gives 0 to 3.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int oneIn) { return below(oneIn) == 0; }
    // Spread evenly over the octaves between low and high.
    float logUniform(float low, float high) { return low * std::pow(high / low, uniform(0.0f, 1.0f)); }

private:
    std::uint32_t state;
};

void fillNoise(juce::AudioBuffer<float>& buffer, Dice& dice, float amplitude)
{
    // One draw per sample, channel after channel, so the buffer's size decides where the sequence
    // stands for the decisions that follow.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, dice.uniform(-amplitude, amplitude));
}

// Now and then a NaN or an infinity somewhere in the block.
void sprinkleNonFinite(juce::AudioBuffer<float>& buffer, Dice& dice)
{
    // The size tests come first because below(0) is not allowed. An empty buffer therefore takes
    // no draw at all, while other buffers are hit about once in 25.
    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0 || !dice.chance(25))
        return;
    const float values[] = {kNaN, kInf, -kInf};
    // The order in which the arguments draw is left open by C++, so the spot may differ between
    // compilers. That does no harm, since both sides are given the same buffer afterwards.
    buffer.setSample(dice.below(buffer.getNumChannels()), dice.below(buffer.getNumSamples()), values[dice.below(3)]);
}

// Equal bits; any NaN equals any other. (Where two NaNs meet in one operation, which one comes
// out depends on the order the compiler gives the operands, in JUCE's code as in ours, and may
// differ between builds.)
bool sameBits(float a, float b)
{
    // Comparing bytes also tells -0 from +0, which == would not.
    return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}

// Gives the first sample that differs, if any.
::testing::AssertionResult sameBits(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // The loops below use the sizes of the actual buffer to index both, so the sizes must match
    // before any sample is read.
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << "different sizes";
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i) {
            const float a = actual.getSample(c, i);
            const float e = expected.getSample(c, i);
            if (!sameBits(a, e))
                return ::testing::AssertionFailure()
                    << "channel " << c << " sample " << i << ": " << a << " instead of " << e;
        }
    return ::testing::AssertionSuccess();
}

// ---- the reference computations --------------------------------------------------------------

// The gliding cut filter on JUCE's IIR filters.
class JuceCutFilter {
public:
    explicit JuceCutFilter(Kind filterKind) : kind(filterKind) {}

    void prepare(double rate, int channels)
    {
        sampleRate = static_cast<float>(rate);
        filters.resize(static_cast<std::size_t>(std::max(1, channels)));
        for (auto& filter : filters) {
            // Each filter owns its coefficient object, and install later writes into those
            // objects. The first values belong to the fully open 20 kHz position.
            filter.coefficients = new JuceCoefficients(make(20000.0f));
            filter.reset();
        }
        // The glide lasts 2 ms in whole steps: 96 at 48000 Hz, and 88 at 44100 Hz, where 88.2 is
        // cut down.
        cutoff.reset(static_cast<double>(sampleRate), 0.002);
        // Ends any glide at once. lastCutoff is left alone: if it already holds 20000, process
        // sees no change and relies on the coefficients installed here; if not, the first sample
        // installs the same values again.
        cutoff.setCurrentAndTargetValue(20000.0f);
        install(20000.0f);
    }

    // Requests are held to 20 to 20000 Hz, so -50 becomes 20 and 30000 becomes 20000. The glide
    // starts from wherever the cutoff currently is.
    void setCutoffTarget(float hz) { cutoff.setTargetValue(hz < 20.0f ? 20.0f : std::min(hz, 20000.0f)); }
    // Neither the glide nor lastCutoff is told. The coefficients stay until the gliding value next
    // differs from lastCutoff, which during a glide is the very next sample.
    void setCoefficientsNow(float hz) { install(hz); }

    void process(juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c) {
            auto& filter = filters[static_cast<std::size_t>(c)];
            for (int i = 0; i < buffer.getNumSamples(); ++i) {
                // The glide advances once per sample of each channel, and channels run one after
                // the other. With 96 steps and a stereo block of 60 samples, the left channel
                // takes steps 1 to 60 and the right one takes the remaining 36. The tested filter
                // must follow this order to match.
                const float f = cutoff.getNextValue();
                // An exact comparison, so coefficients are worked out anew only while the glide
                // moves.
                if (f != lastCutoff) {
                    lastCutoff = f;
                    install(f);
                }
                const float y = filter.processSample(buffer.getSample(c, i));
                // A NaN or infinity in the filter's memory would feed back for good. Clearing the
                // memory lets the next sample start afresh, while the bad output itself still goes
                // to the buffer.
                if (!std::isfinite(y))
                    filter.reset();
                buffer.setSample(c, i, y);
            }
        }
    }

    float getLastCutoff() const { return lastCutoff; }
    float getCurrentCutoff() const { return cutoff.getCurrentValue(); }

private:
    std::array<float, 6> make(float hz) const
    {
        // Keeps the corner below half the sample rate. At 22050 Hz a request for 20000 becomes
        // 10143; at 44100 Hz the limit is 20286 and has no effect.
        const float corner = std::min(hz, sampleRate * 0.46f);
        const auto rate = static_cast<double>(sampleRate);
        return kind == Kind::lowPass ? Maker::makeLowPass(rate, corner, 0.7071f)
                                     : Maker::makeHighPass(rate, corner, 0.7071f);
    }
    void install(float hz)
    {
        // Computed once and shared by all channels. Writing through the existing objects leaves
        // the filters' memories intact, so a glide does not restart the signal.
        const auto values = make(hz);
        for (auto& filter : filters)
            *filter.coefficients = values;
    }

    const Kind kind;
    float sampleRate = 44100.0f;
    float lastCutoff = 20000.0f;
    juce::SmoothedValue<float> cutoff;
    std::vector<JuceFilter> filters;
};

// The air shelf on JUCE's IIR filters.
class JuceAirShelf {
public:
    void prepare(double rate, int channels)
    {
        sampleRate = static_cast<float>(rate);
        filters.resize(static_cast<std::size_t>(std::max(1, channels)));
        for (auto& filter : filters) {
            filter.coefficients = new JuceCoefficients(make(0.0f));
            filter.reset();
        }
        gainDb.setCurrentAndTargetValue(0.0f);
        // reset jumps to the current target, just set to zero, so preparing again in mid-glide
        // leaves no rest of the old gain.
        gainDb.reset(static_cast<double>(sampleRate), 0.002);
        // lastGainDb keeps its earlier value. When that is already zero, process installs nothing,
        // so the flat coefficients have to be in place from here.
        install(0.0f);
    }

    // Maps 0 to 100 onto 0 to 12 dB after limiting: 50 gives 6 dB, and 120 gives 12 dB.
    void setAmount(float amount) { gainDb.setTargetValue(juce::jlimit(0.0f, 100.0f, amount) * 12.0f / 100.0f); }

    void process(juce::AudioBuffer<float>& buffer)
    {
        // One step per block, unlike the cut filter's step per sample, so all channels share one
        // gain. The 96 steps at 48000 Hz thus take 96 blocks, whatever their length.
        const float g = gainDb.getNextValue();
        for (int c = 0; c < buffer.getNumChannels(); ++c) {
            auto& filter = filters[static_cast<std::size_t>(c)];
            for (int i = 0; i < buffer.getNumSamples(); ++i) {
                // Sits inside the sample loop, so a block with no samples or channels moves the
                // glide but installs nothing. The next block that has samples catches up with the
                // newer gain.
                if (g != lastGainDb) {
                    lastGainDb = g;
                    install(g);
                }
                const float y = filter.processSample(buffer.getSample(c, i));
                // As in the cut filter, the bad sample is passed on and only the filter's memory
                // is cleared.
                if (!std::isfinite(y))
                    filter.reset();
                buffer.setSample(c, i, y);
            }
        }
    }

    float getLastGainDb() const { return lastGainDb; }
    float getCurrentGainDb() const { return gainDb.getCurrentValue(); }

private:
    std::array<float, 6> make(float db) const
    {
        // The lowest rate in kSettings, 22050 Hz, puts the limit at 10143 Hz, so the corner stays
        // at 10 kHz in all these runs.
        const float corner = std::min(10000.0f, sampleRate * 0.46f);
        return Maker::makeHighShelf(static_cast<double>(sampleRate), corner, 0.7071f,
                                    juce::Decibels::decibelsToGain(db));
    }
    void install(float db)
    {
        const auto values = make(db);
        for (auto& filter : filters)
            *filter.coefficients = values;
    }

    float sampleRate = 44100.0f;
    float lastGainDb = 0.0f;
    juce::SmoothedValue<float> gainDb;
    std::vector<JuceFilter> filters;
};

// The saturator on JUCE's 2x polyphase IIR oversampler.
class JuceSaturator {
public:
    void prepare(double rate, int maxBlock, int channels)
    {
        using Oversampler = juce::dsp::Oversampling<float>;
        // The 1 is an exponent: 2^1 gives twice the rate. The last two arguments ask for the
        // higher filter quality and no rounding of the latency to whole samples.
        oversampler = std::make_unique<Oversampler>(static_cast<std::size_t>(channels), 1,
                                                    Oversampler::filterHalfBandPolyphaseIIR, true, false);
        oversampler->initProcessing(static_cast<std::size_t>(maxBlock));
        // reset jumps to the target set last, and setAmount then aims at a gain of 1 from there.
        // Preparing again can therefore leave a glide pending, which only moves once the stage is
        // switched on.
        drive.reset(rate, 0.002);
        setAmount(0.0f);
    }

    void setAmount(float amount)
    {
        const float a = juce::jlimit(0.0f, 100.0f, amount);
        // 100 becomes 12 dB, a gain of about 3.98. The target is stored even when the amount is
        // too small to switch the stage on.
        drive.setTargetValue(juce::Decibels::decibelsToGain(a * 12.0f / 100.0f));
        enabled = a > 0.1f;
    }

    void process(juce::AudioBuffer<float>& wet)
    {
        // Leaving here also freezes the oversampler's filter memories, which carry on from the
        // same state when the stage comes back.
        if (!enabled)
            return;
        juce::dsp::AudioBlock<float> block(wet);
        // Checked before processing because the downsampling writes its result over this buffer.
        bool finite = allFinite(wet);
        auto up = oversampler->processSamplesUp(block);
        for (std::size_t c = 0; c < up.getNumChannels(); ++c) {
            float* samples = up.getChannelPointer(c);
            // The drive steps once per oversampled sample, channel after channel. At 48000 Hz the
            // 96 steps are used up by the first 48 input samples of the first channel.
            for (std::size_t i = 0; i < up.getNumSamples(); ++i)
                samples[i] = WarmthSaturator::shape(drive.getNextValue() * samples[i]);
        }
        oversampler->processSamplesDown(block);
        // Bad values may come in with the input or arise on the way, so both ends count. The reset
        // waits until the block is finished, so it affects only what follows.
        finite = finite && allFinite(wet);
        if (!finite)
            oversampler->reset();
    }

    float getCurrentDrive() const { return drive.getCurrentValue(); }

private:
    static bool allFinite(const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (!std::isfinite(buffer.getSample(c, i)))
                    return false;
        return true;
    }

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::SmoothedValue<float> drive;
    bool enabled = false;
};

// The ducker, sample by sample and channel by channel.
class PlainDucker {
public:
    void prepare(double rate, int channels)
    {
        sampleRate = static_cast<float>(rate);
        followers.assign(static_cast<std::size_t>(std::max(1, channels)), Follower {});
        for (auto& f : followers) {
            // The share of the old envelope kept per sample. For 1 ms at 48000 Hz it is
            // exp(-1/48), about 0.979.
            f.attackCoef = std::exp(-1.0f / (sampleRate * 0.001f));
            f.releaseCoef = std::exp(-1.0f / (sampleRate * 0.15f));
        }
        // Back to no reduction. The threshold is not touched, so it survives a new prepare until
        // setParameters is called.
        smoothedGain = 1.0f;
    }

    void setParameters(float strength, float recoveryMs)
    {
        // Strength 50 puts the threshold at -30 dB, a gain of about 0.032. There is no limiting
        // here: -10 gives +6 dB and 110 gives -66 dB.
        thresholdDb = -(strength * 60.0f / 100.0f);
        thresholdGain = thresholdDb > -100.0f ? std::pow(10.0f, thresholdDb * 0.05f) : 0.0f;
        // The floor of 5 ms also keeps a recovery of zero from dividing by zero below.
        const float r = std::max(recoveryMs, 5.0f);
        for (auto& f : followers) {
            f.attackCoef = std::exp(-1.0f / (1.0f * 0.001f * sampleRate));
            // The milliseconds are scaled before the rate is multiplied in. Another grouping could
            // round differently and break the bit-for-bit match. Only the coefficients change; the
            // envelopes run on.
            f.releaseCoef = std::exp(-1.0f / (r * 0.001f * sampleRate));
        }
    }

    void process(juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& key)
    {
        // Samples form the outer loop because the gain at each moment needs the envelopes of all
        // channels at that same moment.
        for (int i = 0; i < wet.getNumSamples(); ++i) {
            float m = 0.0f;
            // The count comes from the wet buffer, so a key with more channels is heard only in
            // those the wet signal has.
            for (int c = 0; c < wet.getNumChannels(); ++c) {
                auto& f = followers[static_cast<std::size_t>(c)];
                const float a = std::abs(key.getSample(c, i));
                // A rising level uses the fast attack, a falling or equal one the slower release.
                // NaN compares false and takes the release branch.
                const float coef = a > f.envelope ? f.attackCoef : f.releaseCoef;
                f.envelope = (1.0f - coef) * a + coef * f.envelope;
                // Without this a single NaN in the key would stay in the envelope, and from there
                // in the gain, for the rest of the run.
                if (!std::isfinite(f.envelope))
                    f.envelope = 0.0f;
                // The loudest channel decides for all of them, so the balance between channels is
                // kept.
                m = std::max(m, f.envelope);
            }
            float g = 1.0f;
            // Compared as linear gains, so the logarithm is only needed above the threshold.
            if (m > thresholdGain) {
                const float level = m > 0.0f ? std::max(20.0f * std::log10(m), -100.0f) : -100.0f;
                // A level 10 dB above the threshold gives a knee value of 7, and three quarters of
                // that is a reduction of 5.25 dB, a gain of about 0.546.
                const float over = level - thresholdDb;
                const float knee = over < 6.0f ? over * over / 24.0f : over - 3.0f;
                const float reduction = -(knee * (1.0f - 1.0f / 4.0f));
                g = reduction > -100.0f ? std::pow(10.0f, reduction * 0.05f) : 0.0f;
            }
            // Moves 0.5 percent of the way to the new gain on each sample. The figure does not
            // depend on the sample rate, so the same number of samples is a shorter time at higher
            // rates.
            smoothedGain = g * (1.0f - 0.995f) + smoothedGain * 0.995f;
            for (int c = 0; c < wet.getNumChannels(); ++c)
                wet.setSample(c, i, wet.getSample(c, i) * smoothedGain);
        }
    }

    float getSmoothedGain() const { return smoothedGain; }
    float getEnvelope(int c) const { return followers[static_cast<std::size_t>(c)].envelope; }

private:
    struct Follower {
        float attackCoef = 0.0f, releaseCoef = 0.0f, envelope = 0.0f;
    };
    float sampleRate = 44100.0f;
    float thresholdDb = 0.0f, thresholdGain = 1.0f;
    float smoothedGain = 1.0f;
    std::vector<Follower> followers;
};

// ---- runs ------------------------------------------------------------------------------------

struct Setting {
    // Each run has its own seed, so a failure can be repeated from the rate, channel count and
    // block number in the trace.
    double rate;
    int channels;
    std::uint32_t seed;
};

// Only 22050 and 32000 Hz are low enough for the corner limit of 0.46 x rate to fall under 20 kHz,
// so these runs cover that branch of the cut filters.
const Setting kSettings[] = {
    {48000.0, 2, 1u}, {44100.0, 2, 2u}, {96000.0, 2, 3u}, {192000.0, 2, 4u},
    {22050.0, 2, 5u}, {32000.0, 1, 6u}, {48000.0, 1, 7u}, {88200.0, 3, 8u},
};

// Mostly short and odd lengths, sometimes none, sometimes long.
int blockLength(Dice& dice, int longest)
{
    switch (dice.below(6)) {
    // Gives 0 to 3 samples, the only branch that can return an empty block while longest is
    // positive.
    case 0: return dice.below(4);
    case 1: return longest;
    default: return 1 + dice.below(longest);
    }
}

// Mostly all the prepared channels, now and then fewer.
int someChannels(Dice& dice, int prepared)
{
    return dice.chance(12) ? 1 + dice.below(prepared) : prepared;
}

// A cutoff request: anywhere in and beyond the range, now and then an end of it.
float cutoffRequest(Dice& dice)
{
    switch (dice.below(8)) {
    case 0: return 20000.0f;
    case 1: return 20.0f;
    case 2: return dice.uniform(-50.0f, 30000.0f);
    default: return dice.logUniform(10.0f, 25000.0f);
    }
}

TEST(StagesBitForBit, CutFilterGlidesAndSteadyStretches)
{
    for (const Setting& run : kSettings) {
        for (const Kind kind : {Kind::lowPass, Kind::highPass}) {
            SCOPED_TRACE(testing::Message() << run.rate << " Hz, " << run.channels << " channels, "
                                            << (kind == Kind::lowPass ? "low-pass" : "high-pass"));
            // Flushes denormal numbers to zero for both sides alike while a run lasts, since tiny
            // filter tails would otherwise depend on the processor's mode.
            const juce::ScopedNoDenormals noDenormals;
            Dice dice(run.seed * 7919u + (kind == Kind::lowPass ? 0u : 1u));
            SmoothedCutFilter filter(kind);
            JuceCutFilter reference(kind);
            // 700 is also the longest block drawn below, so the prepared size is reached but not
            // exceeded.
            filter.prepare(run.rate, 700, run.channels);
            reference.prepare(run.rate, run.channels);

            for (int n = 0; n < 400; ++n) {
                SCOPED_TRACE(n);
                if (dice.chance(3)) {
                    // Drawn once and handed to both sides. A separate draw for each would give
                    // them different targets.
                    const float hz = cutoffRequest(dice);
                    filter.setCutoffTarget(hz);
                    reference.setCutoffTarget(hz);
                }
                // Forces coefficients that do not belong to the current cutoff, which checks that
                // both sides keep or replace them at the same sample.
                if (dice.chance(60)) {
                    const float hz = dice.logUniform(20.0f, 20000.0f);
                    filter.setCoefficientsNow(hz);
                    reference.setCoefficientsNow(hz);
                }
                // Preparing in mid-run must drop filter memory and glide alike, whatever state the
                // earlier blocks left.
                if (dice.chance(90)) {
                    filter.prepare(run.rate, 700, run.channels);
                    reference.prepare(run.rate, run.channels);
                }
                juce::AudioBuffer<float> buffer(someChannels(dice, run.channels), blockLength(dice, 700));
                fillNoise(buffer, dice, 1.0f);
                sprinkleNonFinite(buffer, dice);
                // Copied after the noise and the odd non-finite value are in, because both filters
                // work in place.
                juce::AudioBuffer<float> expected(buffer);
                filter.process(buffer);
                reference.process(expected);
                // Stops at the first difference: the filters carry memory, so the blocks after it
                // would differ as well and tell nothing new.
                ASSERT_TRUE(sameBits(buffer, expected));
                // Compares the glide as well, since a step lost in one block might reach the audio
                // only in a later one.
                ASSERT_TRUE(sameBits(filter.getLastCutoff(), reference.getLastCutoff()));
                ASSERT_TRUE(sameBits(filter.getCurrentCutoff(), reference.getCurrentCutoff()));
            }
        }
    }
}

// Two cut filters in series, as the processor runs them: in one pass while neither glides.
TEST(StagesBitForBit, CutFiltersInSeries)
{
    for (const Setting& run : kSettings) {
        SCOPED_TRACE(testing::Message() << run.rate << " Hz, " << run.channels << " channels");
        const juce::ScopedNoDenormals noDenormals;
        Dice dice(run.seed * 6133u);
        SmoothedCutFilter loCut(Kind::highPass), hiCut(Kind::lowPass);
        JuceCutFilter loReference(Kind::highPass), hiReference(Kind::lowPass);
        for (auto* f : {&loCut, &hiCut})
            f->prepare(run.rate, 700, run.channels);
        for (auto* f : {&loReference, &hiReference})
            f->prepare(run.rate, run.channels);

        for (int n = 0; n < 400; ++n) {
            SCOPED_TRACE(n);
            // Now and then a new target for either; mostly both hold still for a while.
            if (dice.chance(10)) {
                const float hz = cutoffRequest(dice);
                loCut.setCutoffTarget(hz);
                loReference.setCutoffTarget(hz);
            }
            if (dice.chance(10)) {
                const float hz = cutoffRequest(dice);
                hiCut.setCutoffTarget(hz);
                hiReference.setCutoffTarget(hz);
            }
            juce::AudioBuffer<float> buffer(someChannels(dice, run.channels), blockLength(dice, 700));
            fillNoise(buffer, dice, 1.0f);
            sprinkleNonFinite(buffer, dice);
            juce::AudioBuffer<float> expected(buffer);
            // The reference runs one filter over the whole block and then the other. The combined
            // call has to give the same bits even though it may take both in one pass.
            SmoothedCutFilter::processInSeries(loCut, hiCut, buffer);
            loReference.process(expected);
            hiReference.process(expected);
            ASSERT_TRUE(sameBits(buffer, expected));
            ASSERT_TRUE(sameBits(loCut.getCurrentCutoff(), loReference.getCurrentCutoff()));
            ASSERT_TRUE(sameBits(hiCut.getCurrentCutoff(), hiReference.getCurrentCutoff()));
        }
    }
}

TEST(StagesBitForBit, AirShelfGlidesAndJumps)
{
    for (const Setting& run : kSettings) {
        SCOPED_TRACE(testing::Message() << run.rate << " Hz, " << run.channels << " channels");
        const juce::ScopedNoDenormals noDenormals;
        Dice dice(run.seed * 104729u);
        AirShelf air;
        JuceAirShelf reference;
        air.prepare(run.rate, 700, run.channels);
        reference.prepare(run.rate, run.channels);

        for (int n = 0; n < 400; ++n) {
            SCOPED_TRACE(n);
            if (dice.chance(20)) {
                // One request in four may lie outside 0 to 100, to reach the limiting at both
                // ends.
                const float amount = dice.chance(4) ? dice.uniform(-20.0f, 120.0f) : dice.uniform(0.0f, 100.0f);
                air.setAmount(amount);
                reference.setAmount(amount);
            }
            if (dice.chance(90)) {
                air.prepare(run.rate, 700, run.channels);
                reference.prepare(run.rate, run.channels);
            }
            // A block without channels still takes its step of the glide.
            juce::AudioBuffer<float> buffer(dice.chance(30) ? 0 : run.channels, blockLength(dice, 700));
            fillNoise(buffer, dice, 1.0f);
            sprinkleNonFinite(buffer, dice);
            juce::AudioBuffer<float> expected(buffer);
            air.process(buffer);
            reference.process(expected);
            ASSERT_TRUE(sameBits(buffer, expected));
            // Gains stay finite here, so plain equality is enough, with no special case for NaN.
            ASSERT_EQ(air.getLastGainDb(), reference.getLastGainDb());
            ASSERT_EQ(air.getCurrentGainDb(), reference.getCurrentGainDb());
        }
    }
}

TEST(StagesBitForBit, SaturatorDriveGlidesAndBypasses)
{
    for (const Setting& run : kSettings) {
        SCOPED_TRACE(testing::Message() << run.rate << " Hz, " << run.channels << " channels");
        const juce::ScopedNoDenormals noDenormals;
        Dice dice(run.seed * 15485863u);
        constexpr int maxBlock = 600;
        WarmthSaturator warmth;
        JuceSaturator reference;
        warmth.prepare(run.rate, maxBlock, run.channels);
        reference.prepare(run.rate, maxBlock, run.channels);

        for (int n = 0; n < 300; ++n) {
            SCOPED_TRACE(n);
            // The first block needs an amount because a freshly prepared saturator is switched off
            // and would pass the signal through unchanged.
            if (n == 0 || dice.chance(12)) {
                // Mostly on; off (0.1 and below) now and then, which holds the drive where it is.
                const float amount = dice.chance(6) ? dice.uniform(-5.0f, 0.1f) : dice.uniform(0.0f, 110.0f);
                warmth.setAmount(amount);
                reference.setAmount(amount);
            }
            // This switches the stage off until the next amount is drawn, so such a run also
            // covers blocks that pass through after a new prepare.
            if (dice.chance(100)) {
                warmth.prepare(run.rate, maxBlock, run.channels);
                reference.prepare(run.rate, maxBlock, run.channels);
            }
            // Unlike blockLength, this gives at least one sample and at most the prepared 600.
            juce::AudioBuffer<float> buffer(someChannels(dice, run.channels), 1 + dice.below(maxBlock));
            // A third of the blocks are far louder, to push the shaping curve well beyond its
            // gentle part.
            fillNoise(buffer, dice, dice.chance(3) ? 4.0f : 0.7f);
            sprinkleNonFinite(buffer, dice);
            juce::AudioBuffer<float> expected(buffer);
            warmth.process(buffer);
            reference.process(expected);
            ASSERT_TRUE(sameBits(buffer, expected));
            ASSERT_TRUE(sameBits(warmth.getCurrentDrive(), reference.getCurrentDrive()));
        }
    }
}

TEST(StagesBitForBit, DuckerEnvelopesAndGain)
{
    for (const Setting& run : kSettings) {
        SCOPED_TRACE(testing::Message() << run.rate << " Hz, " << run.channels << " channels");
        const juce::ScopedNoDenormals noDenormals;
        Dice dice(run.seed * 7927u);
        FocusDucker ducker;
        PlainDucker reference;
        ducker.prepare(run.rate, 700, run.channels);
        reference.prepare(run.rate, run.channels);
        float strength = 50.0f, recovery = 150.0f;

        for (int n = 0; n < 300; ++n) {
            SCOPED_TRACE(n);
            if (dice.chance(8)) {
                strength = dice.uniform(-10.0f, 110.0f);
                recovery = dice.uniform(0.0f, 1200.0f);
            }
            // Set again for each block even when nothing changed, so the call must leave envelopes
            // and smoothed gain as they are.
            ducker.setParameters(strength, recovery);
            reference.setParameters(strength, recovery);

            // The key: quiet, loud or silent stretches, so the detector rises, falls and rests.
            const int length = blockLength(dice, 700);
            juce::AudioBuffer<float> key(run.channels, length);
            // A quarter of the keys are silent, which lets the envelopes fall and the gain recover
            // towards 1.
            const float level = dice.chance(4) ? 0.0f : dice.logUniform(1e-4f, 4.0f);
            fillNoise(key, dice, level);
            // Only the key gets bad values in this test, so what it checks is the recovery of the
            // envelopes.
            sprinkleNonFinite(key, dice);
            juce::AudioBuffer<float> wet(run.channels, length);
            fillNoise(wet, dice, 1.0f);
            juce::AudioBuffer<float> expected(wet);
            ducker.process(wet, key);
            reference.process(expected, key);
            ASSERT_TRUE(sameBits(wet, expected));
            ASSERT_EQ(ducker.getSmoothedGain(), reference.getSmoothedGain());
            // The gain follows only the largest envelope, so an error in a quieter channel would
            // not show in the audio. Each follower is therefore compared on its own.
            for (int c = 0; c < run.channels; ++c)
                ASSERT_EQ(ducker.getFollowers()[static_cast<std::size_t>(c)].envelope, reference.getEnvelope(c));
        }
    }
}

// The wet stages from the EQ cuts to the air shelf as the processor runs them: in one pass
// while the cuts hold still, each stage on its own otherwise.
TEST(StagesBitForBit, WetStagesInOnePass)
{
    for (const Setting& run : kSettings) {
        SCOPED_TRACE(testing::Message() << run.rate << " Hz, " << run.channels << " channels");
        const juce::ScopedNoDenormals noDenormals;
        Dice dice(run.seed * 3571u);
        SmoothedCutFilter loCut(Kind::highPass), hiCut(Kind::lowPass);
        FocusDucker ducker;
        AirShelf air;
        JuceCutFilter loReference(Kind::highPass), hiReference(Kind::lowPass);
        PlainDucker duckerReference;
        JuceAirShelf airReference;
        for (auto* f : {&loCut, &hiCut})
            f->prepare(run.rate, 700, run.channels);
        ducker.prepare(run.rate, 700, run.channels);
        air.prepare(run.rate, 700, run.channels);
        for (auto* f : {&loReference, &hiReference})
            f->prepare(run.rate, run.channels);
        duckerReference.prepare(run.rate, run.channels);
        airReference.prepare(run.rate, run.channels);
        float strength = 70.0f, recovery = 100.0f;

        for (int n = 0; n < 400; ++n) {
            SCOPED_TRACE(n);
            if (dice.chance(12)) {
                // Both cuts change seldom and independently, so there are blocks where both rest,
                // where one glides and where both do.
                const float hz = cutoffRequest(dice);
                loCut.setCutoffTarget(hz);
                loReference.setCutoffTarget(hz);
            }
            if (dice.chance(12)) {
                const float hz = cutoffRequest(dice);
                hiCut.setCutoffTarget(hz);
                hiReference.setCutoffTarget(hz);
            }
            if (dice.chance(10)) {
                strength = dice.uniform(0.0f, 100.0f);
                recovery = dice.uniform(10.0f, 1200.0f);
            }
            if (dice.chance(15)) {
                const float amount = dice.uniform(-10.0f, 110.0f);
                air.setAmount(amount);
                airReference.setAmount(amount);
            }
            ducker.setParameters(strength, recovery);
            duckerReference.setParameters(strength, recovery);

            // The wet buffer may have fewer channels than the key, which always has all the
            // prepared ones. The ducker must then listen only to the channels they share.
            const int channels = someChannels(dice, run.channels);
            const int length = blockLength(dice, 700);
            juce::AudioBuffer<float> key(run.channels, length);
            fillNoise(key, dice, dice.chance(3) ? 0.0f : dice.logUniform(1e-3f, 2.0f));
            sprinkleNonFinite(key, dice);
            juce::AudioBuffer<float> wet(channels, length);
            fillNoise(wet, dice, 1.0f);
            // Bad values can enter through the wet signal as well as the key, so the filters and
            // the ducker may have to recover in the same block.
            sprinkleNonFinite(wet, dice);
            juce::AudioBuffer<float> expected(wet);
            processWetStages(loCut, hiCut, ducker, key, air, wet);
            // The separate stages fix the order the single call must reproduce: high-pass,
            // low-pass, ducker, shelf. The ducker's gain comes from the key, not from the filtered
            // signal.
            loReference.process(expected);
            hiReference.process(expected);
            duckerReference.process(expected, key);
            airReference.process(expected);
            ASSERT_TRUE(sameBits(wet, expected));
            ASSERT_EQ(ducker.getSmoothedGain(), duckerReference.getSmoothedGain());
        }
    }
}

// The input cuts with the ducker's gains worked out in their pass, and the wet stages then taking
// those gains and the trim, against the cuts and the wet stages that key the ducker themselves.
TEST(StagesBitForBit, DuckerGainsAheadOfTheWetStages)
{
    for (const Setting& run : kSettings) {
        // The chains below are prepared for two channels and use stereo buffers, so only the five
        // stereo settings run.
        if (run.channels != 2)
            continue;
        SCOPED_TRACE(testing::Message() << run.rate << " Hz");
        const juce::ScopedNoDenormals noDenormals;
        Dice dice(run.seed * 7919u);
        // Two complete chains that receive the same settings and signals. Both use the tested
        // stages, so this compares two ways of calling them and not a separate reference.
        struct Chain {
            SmoothedCutFilter inLo {Kind::highPass}, inHi {Kind::lowPass}, eqLo {Kind::highPass}, eqHi {Kind::lowPass};
            FocusDucker ducker;
            AirShelf air;
        } ahead, plain;
        for (Chain* chain : {&ahead, &plain}) {
            for (auto* f : {&chain->inLo, &chain->inHi, &chain->eqLo, &chain->eqHi})
                f->prepare(run.rate, 700, 2);
            chain->ducker.prepare(run.rate, 700, 2);
            chain->air.prepare(run.rate, 700, 2);
        }
        // One gain per sample, shared by both channels, with room for the longest block.
        std::vector<float> gains(700);
        for (int n = 0; n < 300; ++n) {
            SCOPED_TRACE(n);
            const float strength = dice.uniform(0.0f, 100.0f), recovery = dice.uniform(10.0f, 1200.0f);
            const float air = dice.uniform(-10.0f, 110.0f);
            float cutoffs[4];
            // -1 stands for no change. A drawn request of zero or less counts as none too, because
            // of the test for positive values below.
            for (float& hz : cutoffs)
                hz = dice.chance(6) ? cutoffRequest(dice) : -1.0f;
            for (Chain* chain : {&ahead, &plain}) {
                SmoothedCutFilter* cuts[] = {&chain->inLo, &chain->inHi, &chain->eqLo, &chain->eqHi};
                for (int c = 0; c < 4; ++c)
                    if (cutoffs[c] > 0.0f)
                        cuts[c]->setCutoffTarget(cutoffs[c]);
                // The parameters go in before either path runs, since the ahead path works out the
                // whole block's gains in its very first call.
                chain->ducker.setParameters(strength, recovery);
                chain->air.setAmount(air);
            }
            const int length = blockLength(dice, 700);
            juce::AudioBuffer<float> key(2, length);
            fillNoise(key, dice, dice.chance(3) ? 0.0f : dice.logUniform(1e-3f, 2.0f));
            juce::AudioBuffer<float> wet(2, length);
            fillNoise(wet, dice, 1.0f);
            // The plain path filters in place, so it gets its own copy of the key. The key itself
            // must stay unfiltered, because the ducker still listens to it afterwards.
            juce::AudioBuffer<float> dryAhead(2, length), dryPlain(key), wetAhead(wet), wetPlain(wet);
            fillNoise(dryAhead, dice, 1.0f); // overwritten: the pass makes the copy itself

            // The trim applied as the wet stages read, against the buffer's own gain first.
            constexpr float trims[] = {0.35481339f, 1.0f, 1.0000001f, 0.99999994f, 0.0f, -0.5f};
            // Each trim comes up in 50 of the 300 blocks. The two values next to 1 are its nearest
            // float neighbours, so a shortcut for a gain of 1 that is not exact would show.
            const float trim = trims[n % 6];

            // Must come before the wet stages: it fills the gains they read and moves this
            // ducker's state on by one block.
            filterInputAndDuck(ahead.inLo, ahead.inHi, key, dryAhead, ahead.ducker, gains.data());
            processWetStages(ahead.eqLo, ahead.eqHi, ahead.ducker, key, ahead.air, wetAhead, gains.data(), trim);
            SmoothedCutFilter::processInSeries(plain.inLo, plain.inHi, dryPlain);
            // This form of the wet stages is given no trim, so the gain is applied beforehand,
            // which is the result the other path has to match.
            wetPlain.applyGain(trim);
            processWetStages(plain.eqLo, plain.eqHi, plain.ducker, key, plain.air, wetPlain);
            ASSERT_TRUE(sameBits(dryAhead, dryPlain));
            ASSERT_TRUE(sameBits(wetAhead, wetPlain));
            // Equal smoothed gains show that the ahead path advanced its ducker exactly once for
            // the block, and not again in the wet stages.
            ASSERT_EQ(ahead.ducker.getSmoothedGain(), plain.ducker.getSmoothedGain());
        }
    }
}

} // namespace
