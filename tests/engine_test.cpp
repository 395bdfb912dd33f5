/*
 * Checks ReverbEngine mostly by exact comparison: with a second engine, with JUCE filters fed from
 * the engine's own chunk buffers, or with smoothing ramps stepped beside it. ReverbEngineProbe
 * opens the private state this needs. A test writes engine.params, raises changeCounter and calls
 * process, which applies the block even for zero samples. Engines that are compared must get the
 * same noise seed, block lengths and number of samples, because the late reverb draws random
 * numbers and some ramps advance once per chunk rather than once per sample.
 */
#include "ReverbEngine.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// Test access to the engine's private state.
class ReverbEngineProbe {
public:
    using Smoothed = juce::SmoothedValue<float>;

    // Returned without const so that tests can seed the late reverb's noise and compare its delay
    // lines; the ramps further down are writable so that a test can move a target itself.
    static rvb::earlyref_f& early(ReverbEngine& e) { return e.earlyReverb; }
    static rvb::progenitor2_f& late(ReverbEngine& e) { return e.lateReverb; }
    static const DampingFilters& damping(const ReverbEngine& e) { return e.damping; }
    static float hiGain(const ReverbEngine& e) { return e.hiDampGain; }
    static float loGain(const ReverbEngine& e) { return e.loDampGain; }
    // These buffers hold the chunk rendered last. A test that checks a whole block against them
    // has to keep the block within one chunk of 1024 samples.
    static const float* earlyChunk(const ReverbEngine& e, int c) { return e.earlyBuffer[c]; }
    static const float* lateChunk(const ReverbEngine& e, int c) { return e.lateBuffer[c]; }
    static Smoothed& earlySend(ReverbEngine& e) { return e.earlySendSmoothed; }
    static Smoothed& earlyLevel(ReverbEngine& e) { return e.earlyLevelSmoothed; }
    static Smoothed& lateLevel(ReverbEngine& e) { return e.lateLevelSmoothed; }
    static Smoothed& crossMix(ReverbEngine& e) { return e.crossMixSmoothed; }
    static Smoothed& modRate(ReverbEngine& e) { return e.modRateSmoothed; }
};

namespace {

using Probe = ReverbEngineProbe;
using Coefs = juce::dsp::IIR::Coefficients<float>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Up to 32000 Hz a 20 kHz damping corner lies above 0.46 of the rate, where the engine limits it;
// from 44100 Hz up it is used as given. The list covers both sides.
constexpr double kRates[] = {8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0};

struct Stereo {
    std::vector<float> l, r;
    // A fill other than zero marks samples that process must leave alone.
    explicit Stereo(std::size_t n, float fill = 0.0f) : l(n, fill), r(n, fill) {}
    std::size_t size() const { return l.size(); }
};

// Deterministic noise in [-amplitude, amplitude].
Stereo noise(std::size_t n, std::uint32_t seed, float amplitude = 1.0f)
{
    Stereo s(n);
    std::uint32_t state = seed;
    auto next = [&state, amplitude] {
        // Unsigned arithmetic wraps, so the sequence is the same everywhere. The upper 24 bits are
        // used: 0 gives -1 and 16777215 / 8388607.5 - 1 gives 1, each times the amplitude.
        state = state * 1664525u + 1013904223u;
        return amplitude * (static_cast<float>(state >> 8) / 8388607.5f - 1.0f);
    };
    for (std::size_t i = 0; i < n; ++i) {
        // Left and right take turns drawing from one sequence, so the channels differ and a swap
        // or mix-up between them shows.
        s.l[i] = next();
        s.r[i] = next();
    }
    return s;
}

// Renders `in` into `out` in blocks of `block`.
void render(ReverbEngine& engine, const Stereo& in, Stereo& out, int block = 512)
{
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
        // The last block takes what is left: 2500 samples in blocks of 512 make four full blocks
        // and one of 452. The output must be at least as long as the input and may be the same
        // object.
        const int len = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        const float* input[] = {in.l.data() + at, in.r.data() + at};
        float* output[] = {out.l.data() + at, out.r.data() + at};
        engine.process(input, output, len);
    }
}

void processNothing(ReverbEngine& engine)
{
    // Applies a pending block without rendering, so delay lines and filter states can be inspected
    // before new samples touch them. The one dummy sample only provides valid pointers.
    float dummy = 0.0f;
    const float* input[] = {&dummy, &dummy};
    float* output[] = {&dummy, &dummy};
    engine.process(input, output, 0);
}

std::unique_ptr<ReverbEngine> makeEngine(double rate, const ReverbParams& params)
{
    auto engine = std::make_unique<ReverbEngine>();
    // The settings go in before prepare because some tests read the engine straight afterwards,
    // with no process call between.
    engine->params = params;
    engine->prepare(rate);
    return engine;
}

// A block marked as new (the defaults unless given), so that the next process applies it.
ReverbParams changed(ReverbParams p = {})
{
    // The engine applies a block only when it differs from the one applied last; raising the
    // counter makes it differ even if every setting is equal.
    ++p.changeCounter;
    return p;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Comparing bytes is stricter than ==: it tells 0 from -0, and it accepts a NaN only against
    // the same NaN. The sizes are compared first so that memcmp stays within both vectors.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The same, except that any NaN equals any other: where two NaNs meet in one operation, which
// one comes out depends on the compiler's order of the operands.
bool sameBitsOrBothNaN(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

float peak(const Stereo& s, std::size_t from = 0)
{
    float m = 0.0f;
    // A NaN compares false and is passed over by the maximum, so peak alone does not reveal one;
    // tests that have to rule it out call allFinite as well.
    for (std::size_t i = from; i < s.size(); ++i)
        m = std::max({m, std::abs(s.l[i]), std::abs(s.r[i])});
    return m;
}

bool allFinite(const Stereo& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i]))
            return false;
    return true;
}

// The three damping filters' states for a channel: input low-pass, high band, low band.
std::array<float, 3> dampingStates(const ReverbEngine& engine, int channel)
{
    const DampingFilters& d = Probe::damping(engine);
    return {d.getInputState(channel), d.getHighPassState(channel), d.getLowPassState(channel)};
}

bool anyNonZero(const float* line, std::int32_t length)
{
    for (std::int32_t i = 0; i < length; ++i)
        if (line[i] != 0.0f)
            return true;
    return false;
}

// The lines that a rebuild of the late reverb restarts from silence, and the early tap line.
struct RingingLines {
    bool lateCascade, lateNested, lateTriple, earlyTaps;
};

RingingLines ringing(ReverbEngine& engine)
{
    const rvb::progenitor2_f& late = Probe::late(engine);
    const rvb::earlyref_f& early = Probe::early(engine);
    // Looks at one line of each kind as a sample, on alternating sides. A line counts as ringing
    // when a single value in it is not zero, so the test must have sent enough signal through
    // before.
    return {anyNonZero(late.allpassmL[0].buffer, late.allpassmL[0].length),
            anyNonZero(late.nestedAllpassL.outerLine, late.nestedAllpassL.outerLength),
            anyNonZero(late.tripleAllpassR.line3, late.tripleAllpassR.length3),
            anyNonZero(early.tapLineL.buffer, early.tapLineL.length)};
}

juce::SmoothedValue<float> referenceRamp(double rate, double seconds, float target)
{
    // Starts at 0, as the engine's ramps do after prepare, and moves in equal steps. At 48 kHz, 10
    // ms are 480 steps, and the target is reached on the last one.
    juce::SmoothedValue<float> ramp;
    ramp.reset(rate, seconds);
    ramp.setTargetValue(target);
    return ramp;
}

// Takes the ramp by value, so stepping it leaves the caller's ramp where it was.
float afterSteps(juce::SmoothedValue<float> ramp, int steps)
{
    for (int i = 0; i < steps; ++i)
        ramp.getNextValue();
    return ramp.getCurrentValue();
}

// ---- chunking and smoothing ----------------------------------------------------------------

// At 384 kHz the level ramps take 3840 steps and the rate ramp 7680, so none ends inside the
// block and every step count shows.
TEST(EngineChunking, A2500SampleBlockRendersAs1024_1024_452)
{
    // Earlier and later stages differ in how often they step. The send, the cross mix and the
    // modulation rate advance once per chunk, three times here; the two levels advance once per
    // sample, 2500 times. The send thus stands at 0.5 x 3 / 3840, about 0.0004, after the block,
    // while the early level has reached 0.7 x 2500 / 3840, about 0.456.
    constexpr double rate = 384000.0;
    ReverbParams p = changed();
    p.earlySend = 0.5f;
    p.earlyLvl = 0.7f;
    p.lateLvl = 0.9f;
    p.width = 0.25f;
    p.modRate = 2.0f;
    const Stereo in = noise(2500, 11, 0.5f);

    auto whole = makeEngine(rate, p);
    // The seed has to be set after prepare and before the first sample, and alike in each engine
    // whose output is compared.
    Probe::late(*whole).noise.seed(5);
    Stereo outWhole(2500);
    render(*whole, in, outWhole, 2500);

    EXPECT_EQ(Probe::earlySend(*whole).getCurrentValue(), afterSteps(referenceRamp(rate, 0.01, 0.5f), 3));
    // The cross mix aims at 1 - width, here 0.75.
    EXPECT_EQ(Probe::crossMix(*whole).getCurrentValue(), afterSteps(referenceRamp(rate, 0.01, 0.75f), 3));
    EXPECT_EQ(Probe::modRate(*whole).getCurrentValue(), afterSteps(referenceRamp(rate, 0.02, 2.0f), 3));
    EXPECT_EQ(Probe::earlyLevel(*whole).getCurrentValue(), afterSteps(referenceRamp(rate, 0.01, 0.7f), 2500));
    EXPECT_EQ(Probe::lateLevel(*whole).getCurrentValue(), afterSteps(referenceRamp(rate, 0.01, 0.9f), 2500));

    // The same chunks as separate calls render the same bits; so does rendering in place.
    auto split = makeEngine(rate, p);
    Probe::late(*split).noise.seed(5);
    Stereo outSplit(2500);
    const float* input[] = {in.l.data(), in.r.data()};
    float* output[] = {outSplit.l.data(), outSplit.r.data()};
    // These lengths are the chunks that the engine cuts for itself. Other lengths would step the
    // per-chunk ramps a different number of times and change the bits.
    for (const int len : {1024, 1024, 452}) {
        split->process(input, output, len);
        for (int c = 0; c < 2; ++c) {
            input[c] += len;
            output[c] += len;
        }
    }
    EXPECT_TRUE(sameBits(outSplit.l, outWhole.l));
    EXPECT_TRUE(sameBits(outSplit.r, outWhole.r));

    auto inPlace = makeEngine(rate, p);
    Probe::late(*inPlace).noise.seed(5);
    // The buffer serves as input and output at once, which works only if each chunk's input is
    // read before the output overwrites it.
    Stereo buffer = in;
    render(*inPlace, buffer, buffer, 2500);
    EXPECT_TRUE(sameBits(buffer.l, outWhole.l));
    EXPECT_TRUE(sameBits(buffer.r, outWhole.r));
}

// ---- applying a block ----------------------------------------------------------------------

TEST(EngineApply, RoomSizeMapsToBothRoomFactors)
{
    // The expected values lie on two straight lines: late = 0.25 + 0.7 x size and early = 0.12 +
    // 0.88 x size. A size of 0.5 gives 0.6 and 0.56.
    struct Case {
        float roomSize, late, early;
    };
    // Room sizes outside 0..1 are taken at the nearest end: larger rooms would outgrow the
    // memory reserved for the audio thread.
    const Case cases[] = {{0.0f, 0.25f, 0.12f},
                          {1.0f, 0.95f, 1.0f},
                          {0.5f, 0.6f, 0.56f},
                          {1.5f, 0.95f, 1.0f},
                          {-1.0f, 0.25f, 0.12f}};
    auto engine = makeEngine(48000.0, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roomSize);
        // One engine goes through the cases in turn, so the room grows and shrinks between them
        // and each result must depend on the new size alone.
        engine->params.roomSize = c.roomSize;
        ++engine->params.changeCounter;
        processNothing(*engine);
        EXPECT_FLOAT_EQ(Probe::late(*engine).getRoomFactor(), c.late);
        EXPECT_FLOAT_EQ(Probe::early(*engine).getRoomFactor(), c.early);
    }
}

TEST(EngineApply, ClampsAndDerivedSettings)
{
    struct Case {
        // Each case sets its fields on top of the defaults in an engine of its own, so no case
        // sees what another left behind. The check runs after a zero-sample call, when targets are
        // set but no ramp has moved.
        const char* name;
        std::function<void(ReverbParams&)> set;
        std::function<void(ReverbEngine&)> check;
    };
    const Case cases[] = {
        {"preDelay 300", [](ReverbParams& p) { p.preDelay = 300.0f; },
         [](ReverbEngine& e) {
             EXPECT_EQ(Probe::early(e).getPreDelay(), 250.0f);
             // The 250 ms maximum at 48 samples per millisecond.
             EXPECT_EQ(Probe::early(e).getInitialDelay(), 12000);
         }},
        {"preDelay -5", [](ReverbParams& p) { p.preDelay = -5.0f; },
         [](ReverbEngine& e) { EXPECT_EQ(Probe::early(e).getInitialDelay(), 0); }},
        {"decay 0.05", [](ReverbParams& p) { p.decay = 0.05f; },
         [](ReverbEngine& e) { EXPECT_EQ(Probe::late(e).decayTime, 0.1f); }},
        {"decay 20", [](ReverbParams& p) { p.decay = 20.0f; },
         [](ReverbEngine& e) { EXPECT_EQ(Probe::late(e).decayTime, 10.0f); }},
        {"modRate 0.02", [](ReverbParams& p) { p.modRate = 0.02f; },
         [](ReverbEngine& e) {
             EXPECT_EQ(Probe::modRate(e).getTargetValue(), 0.05f);
             // In both noise cases the feedback amount is 1.618 times the modulation amount: 0.025
             // x 1.618 = 0.04045 here and 0.002 x 1.618 = 0.003236 at a rate of 5.
             EXPECT_FLOAT_EQ(Probe::late(e).modulationNoise, 0.025f);
             EXPECT_FLOAT_EQ(Probe::late(e).feedbackNoise, 0.04045f);
         }},
        {"modRate 5", [](ReverbParams& p) { p.modRate = 5.0f; },
         [](ReverbEngine& e) {
             EXPECT_EQ(Probe::modRate(e).getTargetValue(), 5.0f);
             EXPECT_FLOAT_EQ(Probe::late(e).modulationNoise, 0.002f);
             EXPECT_FLOAT_EQ(Probe::late(e).feedbackNoise, 0.003236f);
         }},
        {"modRate 9", [](ReverbParams& p) { p.modRate = 9.0f; },
         [](ReverbEngine& e) { EXPECT_EQ(Probe::modRate(e).getTargetValue(), 5.0f); }},
        {"levels and send beyond 0..1",
         [](ReverbParams& p) {
             p.earlySend = 2.0f;
             p.earlyLvl = -1.0f;
             p.lateLvl = 1.5f;
             p.width = -0.5f;
         },
         [](ReverbEngine& e) {
             EXPECT_EQ(Probe::earlySend(e).getTargetValue(), 1.0f);
             EXPECT_EQ(Probe::earlyLevel(e).getTargetValue(), 0.0f);
             EXPECT_EQ(Probe::lateLevel(e).getTargetValue(), 1.0f);
             // A width of -0.5 counts as 0, and the cross mix is 1 minus that.
             EXPECT_EQ(Probe::crossMix(e).getTargetValue(), 1.0f);
         }},
        {"diffusion, not clamped", [](ReverbParams& p) { p.diffusion = 1.2f; },
         [](ReverbEngine& e) {
             // Diffusion passes through even above 1: 1.2 gives 0.95 x 1.2 = 1.14 for both
             // feedbacks. The product is written out so that the exact comparison rounds as the
             // engine does.
             EXPECT_EQ(Probe::late(e).getAllpassmFeedback(), 0.95f * 1.2f);
             EXPECT_EQ(Probe::late(e).getAllpassFeedback(), 0.95f * 1.2f);
         }},
        {"biquad all-pass", [](ReverbParams&) {},
         [](ReverbEngine& e) {
             EXPECT_EQ(Probe::late(e).biquadAllpassFrequency, 200.0f);
             EXPECT_EQ(Probe::late(e).biquadAllpassBandwidth, 0.7f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = makeEngine(48000.0, {});
        ReverbParams p = changed();
        c.set(p);
        engine->params = p;
        processNothing(*engine);
        c.check(*engine);
    }
}

TEST(EngineApply, OnlyAChangedBlockApplies)
{
    auto engine = makeEngine(48000.0, {});
    engine->params = changed();
    engine->params.earlySend = 0.4f;
    const Stereo in = noise(9600, 2, 0.5f);
    // The 7 stands for "not written": if the zero-sample call stored anything in the output, the
    // comparisons below would fail.
    Stereo out(9600, 7.0f);

    // 0 samples still apply the block, and write nothing.
    const float* input[] = {in.l.data(), in.r.data()};
    float* output[] = {out.l.data(), out.r.data()};
    engine->process(input, output, 0);
    EXPECT_EQ(Probe::earlySend(*engine).getTargetValue(), 0.4f);
    EXPECT_EQ(out.l, std::vector<float>(9600, 7.0f));
    EXPECT_EQ(out.r, std::vector<float>(9600, 7.0f));
    // 200 ms of noise fill the delay lines. Without it the last check could not tell a kept line
    // from one that was rebuilt and is silent.
    render(*engine, in, out);

    // Same bytes: nothing is applied (a target moved behind the engine's back stays moved).
    Probe::earlySend(*engine).setTargetValue(0.9f);
    // The moved target is the marker here: 0.9 survives as long as nothing is applied, and falls
    // back to 0.4 as soon as the block is.
    processNothing(*engine);
    EXPECT_EQ(Probe::earlySend(*engine).getTargetValue(), 0.9f);

    // Only the counter bumped: everything is applied again, but nothing is rebuilt.
    ++engine->params.changeCounter;
    processNothing(*engine);
    EXPECT_EQ(Probe::earlySend(*engine).getTargetValue(), 0.4f);
    const RingingLines lines = ringing(*engine);
    EXPECT_TRUE(lines.lateCascade && lines.lateNested && lines.lateTriple && lines.earlyTaps);
}

// ---- damping -------------------------------------------------------------------------------

TEST(EngineDamping, UpdatesOnlyWhenADampingFieldDiffers)
{
    struct Case {
        const char* name;
        // Lets one case start with a NaN already applied, while the others start from an ordinary
        // value.
        float appliedLoMult; // the damping field as already applied
        std::function<void(ReverbParams&)> change;
        bool updates;
    };
    const Case cases[] = {
        {"earlyLvl", 0.25f, [](ReverbParams& p) { p.earlyLvl = 0.3f; }, false},
        {"roomSize", 0.25f, [](ReverbParams& p) { p.roomSize = 0.9f; }, false},
        {"dampingHiFreq", 0.25f, [](ReverbParams& p) { p.dampingHiFreq = 5000.0f; }, true},
        {"dampingLoFreq", 0.25f, [](ReverbParams& p) { p.dampingLoFreq = 300.0f; }, true},
        {"dampingHiMult", 0.25f, [](ReverbParams& p) { p.dampingHiMult = 0.6f; }, true},
        {"dampingLoMult", 0.25f, [](ReverbParams& p) { p.dampingLoMult = 0.6f; }, true},
        // A NaN never equals the applied NaN, so any later change updates again.
        {"earlyLvl beside a NaN", kNaN, [](ReverbParams& p) { p.earlyLvl = 0.3f; }, true},
    };
    const Stereo in = noise(3000, 21, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbParams p = changed();
        p.dampingLoMult = c.appliedLoMult;
        // The engine gets the change and the twin does not. Both have rendered the same samples,
        // so the twin shows what the filter states would be without an update.
        auto engine = makeEngine(48000.0, p);
        auto twin = makeEngine(48000.0, p);
        Stereo out(in.size());
        // Seeded alike, so that the late reverbs' noise sequences match.
        Probe::late(*engine).noise.seed(4);
        render(*engine, in, out);
        Probe::late(*twin).noise.seed(4);
        render(*twin, in, out);

        c.change(engine->params);
        ++engine->params.changeCounter;
        // No samples are rendered, so any difference from the twin comes from applying the block.
        processNothing(*engine);

        for (int ch = 0; ch < 2; ++ch) {
            const auto states = dampingStates(*engine, ch);
            const auto twinStates = dampingStates(*twin, ch);
            // A damping update is recognised by the input low-pass state falling to zero. That
            // proves something only if the state was not zero before, which this line makes sure
            // of.
            ASSERT_NE(twinStates[0], 0.0f);
            EXPECT_EQ(states[0], c.updates ? 0.0f : twinStates[0]) << "channel " << ch;
            // The band filters keep their state either way.
            EXPECT_EQ(states[1], twinStates[1]);
            EXPECT_EQ(states[2], twinStates[2]);
        }
    }
}

// The damping filters get JUCE's first-order coefficients, made without allocating, with every
// corner kept below half the rate; the input low-pass and the low band share the low-pass set.
TEST(EngineDamping, CoefficientsAndGains)
{
    struct Case {
        // The gains follow from -20 dB x hiMult and -10 dB x loMult. Multipliers of 0.5 and 0.25
        // give -10 dB and -2.5 dB, so 0.316 and 0.750; a multiplier of 0 leaves the band at full
        // level.
        float hiFreq, loFreq, hiMult, loMult, hiGain, loGain;
    };
    const Case cases[] = {
        {20000.0f, 1000.0f, 1.0f, 1.0f, 0.1f, 0.31622776f},
        {6000.0f, 200.0f, 0.5f, 0.25f, 0.31622776f, 0.74989421f},
        {1000.0f, 20.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {20000.0f, 20.0f, 5.0f, 10.0f, 0.0f, 0.0f}, // -100 dB and below is silence
    };
    for (const double rate : kRates) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, corners " << c.hiFreq << " / " << c.loFreq);
            ReverbParams p = changed();
            p.dampingHiFreq = c.hiFreq;
            p.dampingLoFreq = c.loFreq;
            p.dampingHiMult = c.hiMult;
            p.dampingLoMult = c.loMult;
            auto engine = makeEngine(rate, p);

            // At 8000 Hz the limit is 3680 Hz, so corners of 20000 and 6000 Hz both end up there
            // while one of 1000 Hz stays.
            const float highest = static_cast<float>(rate) * 0.46f;
            // The names cross over: dampingHiFreq is the corner of the low-pass and dampingLoFreq
            // that of the high-pass.
            const auto lowPass = Coefs::makeFirstOrderLowPass(rate, std::min(c.hiFreq, highest));
            const auto highPass = Coefs::makeFirstOrderHighPass(rate, std::min(c.loFreq, highest));
            if (rate >= 44100.0) {
                EXPECT_EQ(lowPass->coefficients, Coefs::makeFirstOrderLowPass(rate, c.hiFreq)->coefficients)
                    << "untouched from 43479 Hz up";
            }
            const DampingFilters& d = Probe::damping(*engine);
            for (const auto& [set, juceSet] :
                 {std::make_pair(d.getLowPass(), lowPass), std::make_pair(d.getHighPass(), highPass)}) {
                // JUCE stores a first-order filter as b0, b1, a1, already divided by a0. The
                // comparison is exact, so the engine has to compute them as JUCE does.
                EXPECT_EQ(juce::Array<float>({set.b0, set.b1, set.a1}), juceSet->coefficients);
                // With a single pole, a magnitude of a1 below 1 is all that stability takes.
                EXPECT_LT(std::abs(set.a1), 1.0f) << "pole inside the unit circle";
            }
            EXPECT_FLOAT_EQ(Probe::hiGain(*engine), c.hiGain);
            EXPECT_FLOAT_EQ(Probe::loGain(*engine), c.loGain);
        }
    }
}

// The damping filters on their own against JUCE's first-order filters, bit for bit: blocks of
// every length up to a chunk, new corners (the states stay), cleared input states, loud and
// non-finite samples.
TEST(EngineDamping, FiltersFollowJuceFirstOrderFilters)
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    // Holds for the whole test, so the filters on both sides treat tiny values alike.
    const juce::ScopedNoDenormals noDenormals;
    std::uint32_t dice = 17u;
    auto roll = [&dice](float low, float high) {
        dice = dice * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(dice >> 8) / 16777216.0f;
    };
    auto sample = [&roll]() {
        // One draw picks the kind of sample: about 0.2 % are NaN, 0.2 % minus infinity, 0.6 % loud
        // up to a million, and the rest lie within -1..1.
        const float r = roll(0.0f, 1.0f);
        return r < 0.002f ? kNaN : r < 0.004f ? -kInf : r < 0.01f ? roll(-1e6f, 1e6f) : roll(-1.0f, 1.0f);
    };

    DampingFilters damping;
    juce::dsp::IIR::Filter<float> input[2], high[2], low[2];
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE(n);
        // Block 0 has to set coefficients before anything is filtered. Later changes come at
        // blocks 4, 13, 22 and so on, at 48 kHz for even numbers and 96 kHz for odd ones.
        if (n == 0 || n % 9 == 4) {
            const double rate = n % 2 == 0 ? 48000.0 : 96000.0;
            const auto lowPass = Maker::makeFirstOrderLowPass(rate, roll(100.0f, 20000.0f));
            const auto highPass = Maker::makeFirstOrderHighPass(rate, roll(10.0f, 2000.0f));
            // New coefficients must leave the states alone. The JUCE filters keep theirs too,
            // since only the contents of their coefficient objects are replaced.
            damping.setCoefficients(lowPass, highPass);
            for (int c = 0; c < 2; ++c) {
                *input[c].coefficients = lowPass;
                *low[c].coefficients = lowPass;
                *high[c].coefficients = highPass;
            }
        }
        if (n % 13 == 6) {
            // Clears the input low-pass alone, so only its two JUCE counterparts are reset. This
            // also ends a NaN that the recursion would otherwise carry on; the band filters keep
            // what they hold.
            damping.clearInput();
            input[0].reset();
            input[1].reset();
        }
        // Truncation gives lengths from 0 to 1024, so empty blocks are covered as well as a full
        // chunk.
        const int len = static_cast<int>(roll(0.0f, 1024.99f));
        const float send = roll(0.0f, 1.0f), hiGain = roll(0.0f, 1.0f), loGain = roll(0.0f, 1.0f);
        std::vector<float> early[2], lateIn[2], late[2];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < len; ++i) {
                early[c].push_back(sample());
                lateIn[c].push_back(sample());
                late[c].push_back(sample());
            }
        // The expected values have to be computed before the calls below, because both calls
        // overwrite their input.
        std::vector<float> expectedIn[2], expectedBands[2];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < len; ++i) {
                const auto k = static_cast<std::size_t>(i);
                // The send scales the early signal only; the late input is added at full level,
                // and the low-pass acts on the sum.
                expectedIn[c].push_back(input[c].processSample(send * early[c][k] + lateIn[c][k]));
                expectedBands[c].push_back(high[c].processSample(late[c][k]) * hiGain
                                           + low[c].processSample(late[c][k]) * loGain);
            }

        const float* const earlyPointers[] = {early[0].data(), early[1].data()};
        float* const lateInPointers[] = {lateIn[0].data(), lateIn[1].data()};
        damping.filterLateInput(send, earlyPointers, lateInPointers, len);
        // In place, as the engine splits the bands straight into its output.
        float* const latePointers[] = {late[0].data(), late[1].data()};
        damping.splitBands(latePointers, latePointers, len, hiGain, loGain);
        for (int c = 0; c < 2; ++c) {
            EXPECT_TRUE(sameBitsOrBothNaN(lateIn[c], expectedIn[c])) << "input low-pass, channel " << c;
            EXPECT_TRUE(sameBitsOrBothNaN(late[c], expectedBands[c])) << "bands, channel " << c;
        }
    }
}

// The output is e x early + l x (high band x hiGain + low band x loGain), clamped: the
// high-pass band takes the gain of dampingHiMult, the low-pass band that of dampingLoMult.
TEST(EngineOutput, MixesEarlyAndBothDampingBands)
{
    constexpr double rate = 48000.0;
    ReverbParams p = changed();
    p.earlyLvl = 0.7f;
    p.lateLvl = 0.9f;
    p.dampingHiMult = 0.8f;
    p.dampingLoMult = 0.3f;
    p.dampingLoFreq = 500.0f;
    p.dampingHiFreq = 4000.0f;
    // The block of 1000 samples fits into one chunk, so the probe still holds all of it
    // afterwards.
    auto engine = makeEngine(rate, p);
    const Stereo in = noise(1000, 4, 0.5f);
    Stereo out(1000);
    render(*engine, in, out, 1000);

    // The settings give -16 dB and -3 dB, gains of about 0.158 and 0.708. They are far enough
    // apart that swapping the two bands would show.
    const float hiGain = juce::Decibels::decibelsToGain(-20.0f * 0.8f);
    const float loGain = juce::Decibels::decibelsToGain(-10.0f * 0.3f);
    // The 10 ms ramps last 480 samples and end inside the block, so the check covers moving and
    // settled levels.
    juce::SmoothedValue<float> e = referenceRamp(rate, 0.01, 0.7f);
    juce::SmoothedValue<float> l = referenceRamp(rate, 0.01, 0.9f);
    // One filter per channel, since each carries its own state. Between 500 and 4000 Hz both bands
    // let the signal through, so they overlap instead of splitting the range at one point.
    juce::dsp::IIR::Filter<float> highPass[] = {Coefs::makeFirstOrderHighPass(rate, 500.0f),
                                                Coefs::makeFirstOrderHighPass(rate, 500.0f)};
    juce::dsp::IIR::Filter<float> lowPass[] = {Coefs::makeFirstOrderLowPass(rate, 4000.0f),
                                               Coefs::makeFirstOrderLowPass(rate, 4000.0f)};
    for (int i = 0; i < 1000; ++i) {
        float band[2];
        for (int c = 0; c < 2; ++c) {
            const float late = Probe::lateChunk(*engine, c)[i];
            band[c] = highPass[c].processSample(late) * hiGain + lowPass[c].processSample(late) * loGain;
        }
        // Each level steps once per sample and serves both channels. Fetching it inside the
        // channel loop would run the ramps at double speed.
        const float early = e.getNextValue();
        const float lateLevel = l.getNextValue();
        // An exact comparison, so the reference has to add and multiply in the engine's order. It
        // starts from the engine's own early and late chunks and therefore checks only the
        // damping, levels, sum and clamp.
        ASSERT_EQ(out.l[i], juce::jlimit(-1.1f, 1.1f, early * Probe::earlyChunk(*engine, 0)[i] + lateLevel * band[0]))
            << "sample " << i;
        ASSERT_EQ(out.r[i], juce::jlimit(-1.1f, 1.1f, early * Probe::earlyChunk(*engine, 1)[i] + lateLevel * band[1]))
            << "sample " << i;
    }
}

// The same against JUCE's first-order filters over many blocks of irregular length (each one
// chunk, so the probe sees all of it), with the damping and the levels changing between blocks:
// the band filters keep their state through new coefficients, the levels glide on.
TEST(EngineOutput, BandsFollowJuceFiltersAcrossBlocksAndChanges)
{
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        std::uint32_t dice = static_cast<std::uint32_t>(rate);
        auto roll = [&dice](float low, float high) {
            dice = dice * 1664525u + 1013904223u;
            return low + (high - low) * static_cast<float>(dice >> 8) / 16777216.0f;
        };
        ReverbParams p = changed();
        auto engine = makeEngine(rate, p);

        // These ramps aim at 1 because the first blocks use the default levels; the test relies on
        // those defaults being 1.
        juce::SmoothedValue<float> e = referenceRamp(rate, 0.01, 1.0f);
        juce::SmoothedValue<float> l = referenceRamp(rate, 0.01, 1.0f);
        float hiGain = 0.0f, loGain = 0.0f;
        juce::dsp::IIR::Filter<float> highPass[2], lowPass[2];
        // Gives the reference filters the corners and gains now in p. The states are cleared only
        // at the start: during the run they carry on through new coefficients, as the engine's
        // band filters must.
        auto followDamping = [&](bool keepState) {
            for (int c = 0; c < 2; ++c) {
                highPass[c].coefficients = Coefs::makeFirstOrderHighPass(rate, p.dampingLoFreq);
                lowPass[c].coefficients = Coefs::makeFirstOrderLowPass(rate, p.dampingHiFreq);
                if (!keepState) {
                    highPass[c].reset();
                    lowPass[c].reset();
                }
            }
            hiGain = juce::Decibels::decibelsToGain(-20.0f * p.dampingHiMult);
            loGain = juce::Decibels::decibelsToGain(-10.0f * p.dampingLoMult);
        };
        followDamping(false);

        for (int n = 0; n < 120; ++n) {
            SCOPED_TRACE(n);
            // Damping changes at blocks 3, 10, 17 and so on, the levels at 5, 16, 27. The two
            // first coincide at block 38, so changes are tested alone and together.
            if (n % 7 == 3) {
                p.dampingHiFreq = roll(500.0f, 19000.0f);
                p.dampingLoFreq = roll(20.0f, 2000.0f);
                p.dampingHiMult = roll(0.0f, 1.0f);
                p.dampingLoMult = roll(0.0f, 1.0f);
                followDamping(true);
            }
            if (n % 11 == 5) {
                p.earlyLvl = roll(0.0f, 1.0f);
                p.lateLvl = roll(0.0f, 1.0f);
                // A new target may arrive while a ramp still runs; it then starts again from the
                // current value, in the reference as in the engine.
                e.setTargetValue(p.earlyLvl);
                l.setTargetValue(p.lateLvl);
            }
            // Raised for every block, changed or not, so unchanged settings are applied again too
            // and must not restart a ramp or disturb a filter.
            ++p.changeCounter;
            engine->params = p;

            // Every fifth block is a full chunk and the others are shorter, from one sample up. A
            // longer block would be split, and the probe would show only its last part.
            const int len = n % 5 == 0 ? 1024 : 1 + static_cast<int>(roll(0.0f, 1023.0f));
            const Stereo in = noise(static_cast<std::size_t>(len), static_cast<std::uint32_t>(n + 100), 0.5f);
            Stereo out(in.size());
            render(*engine, in, out, len);
            for (int i = 0; i < len; ++i) {
                float band[2];
                for (int c = 0; c < 2; ++c) {
                    const float late = Probe::lateChunk(*engine, c)[i];
                    band[c] = highPass[c].processSample(late) * hiGain + lowPass[c].processSample(late) * loGain;
                }
                const float early = e.getNextValue();
                const float lateLevel = l.getNextValue();
                ASSERT_EQ(out.l[i],
                          juce::jlimit(-1.1f, 1.1f, early * Probe::earlyChunk(*engine, 0)[i] + lateLevel * band[0]))
                    << "sample " << i;
                ASSERT_EQ(out.r[i],
                          juce::jlimit(-1.1f, 1.1f, early * Probe::earlyChunk(*engine, 1)[i] + lateLevel * band[1]))
                    << "sample " << i;
            }
        }
    }
}

TEST(EngineOutput, NeverLeavesTheClampRange)
{
    auto engine = makeEngine(48000.0, changed());
    // Forty times the level used in most tests. Finding exactly 1.1 as the peak shows both that
    // the clamp was reached and that nothing went past it.
    const Stereo in = noise(24000, 9, 20.0f);
    Stereo out(in.size());
    render(*engine, in, out, 333);
    EXPECT_EQ(peak(out), 1.1f) << "loud enough to reach the clamp";
}

// ---- reset ---------------------------------------------------------------------------------

TEST(EngineReset, ClearsOnlyTheReverbObjects)
{
    ReverbParams p = changed();
    p.earlyLvl = 0.5f;
    p.width = 0.5f;
    p.modRate = 3.0f;
    auto engine = makeEngine(48000.0, p);
    auto twin = makeEngine(48000.0, p);
    const Stereo in = noise(300, 8, 0.5f); // ends inside every ramp
    Stereo out(in.size());
    Probe::late(*engine).noise.seed(4);
    render(*engine, in, out, 100);
    Probe::late(*twin).noise.seed(4);
    render(*twin, in, out, 100);

    // Only this engine is reset. The twin keeps its state and shows where the ramps and damping
    // filters stood after the same input.
    engine->reset();

    const RingingLines lines = ringing(*engine);
    EXPECT_FALSE(lines.lateCascade || lines.lateNested || lines.lateTriple || lines.earlyTaps);
    // After reset each ramp must still be on its way, at the twin's value and towards the twin's
    // target.
    for (auto smoothed :
         {&Probe::earlySend, &Probe::earlyLevel, &Probe::lateLevel, &Probe::crossMix, &Probe::modRate}) {
        EXPECT_TRUE(smoothed(*engine).isSmoothing());
        EXPECT_EQ(smoothed(*engine).getCurrentValue(), smoothed(*twin).getCurrentValue());
        EXPECT_EQ(smoothed(*engine).getTargetValue(), smoothed(*twin).getTargetValue());
    }
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(dampingStates(*engine, ch), dampingStates(*twin, ch));

    // The applied block stays: the same block is not applied again.
    Probe::earlyLevel(*engine).setTargetValue(0.25f);
    processNothing(*engine);
    EXPECT_EQ(Probe::earlyLevel(*engine).getTargetValue(), 0.25f);
}

// ---- preparing again ---------------------------------------------------------------------

// A new rate keeps the applied room and pre-delay exactly as a lone reverb object keeps them
// through its own rate change, although prepare sizes every line for the largest of both first.
TEST(EnginePrepare, ANewRateKeepsTheAppliedRoomAndPreDelay)
{
    // Lengths that are no whole number of samples make rounding visible: 3.3 ms are 145.53 samples
    // at 44100 Hz.
    for (const float preDelay : {0.0f, 3.3f, 10.01f, 77.7f, 123.45f, 250.0f}) {
        SCOPED_TRACE(preDelay);
        ReverbParams p = changed();
        p.roomSize = 0.3f;
        p.preDelay = preDelay;
        auto engine = makeEngine(44100.0, p);
        // Applies the room and pre-delay at the old rate, so that the second prepare has something
        // to keep.
        processNothing(*engine);
        engine->prepare(96000.0);

        rvb::earlyref_f reference;
        // The order mirrors the engine's history: settings at 44100 Hz, then the new rate. Setting
        // them after the change could round differently and give other lengths.
        reference.setSampleRate(44100.0f);
        reference.setRoomFactor(ReverbEngine::earlyRoomFactor(0.3f));
        reference.setPreDelay(preDelay);
        reference.setSampleRate(96000.0f);

        rvb::earlyref_f& early = Probe::early(*engine);
        EXPECT_EQ(early.getInitialDelay(), reference.getInitialDelay());
        EXPECT_EQ(early.getPreDelay(), reference.getPreDelay());
        EXPECT_EQ(early.wetDelayL.length, reference.wetDelayL.length);
        EXPECT_EQ(early.tapLineR.length, reference.tapLineR.length);
        EXPECT_EQ(Probe::late(*engine).getRoomFactor(), ReverbEngine::lateRoomFactor(0.3f));
        EXPECT_EQ(Probe::late(*engine).getSampleRate(), 96000.0f);
    }
}

// ---- rebuilds ------------------------------------------------------------------------------

// Settings other than the room size reach the reverb objects through their setters: the tail
// rings on through the change. A room change rebuilds, and restarts the all-passes.
TEST(EngineRebuild, OnlyARoomChangeRestartsTheTail)
{
    struct Case {
        const char* name;
        std::function<void(ReverbParams&)> change;
        bool rebuilds;
    };
    const Case cases[] = {
        {"counter only", [](ReverbParams&) {}, false},
        {"earlySend", [](ReverbParams& p) { p.earlySend = 0.2f; }, false},
        {"earlyLvl", [](ReverbParams& p) { p.earlyLvl = 0.2f; }, false},
        {"lateLvl", [](ReverbParams& p) { p.lateLvl = 0.2f; }, false},
        {"width", [](ReverbParams& p) { p.width = 0.3f; }, false},
        {"decay", [](ReverbParams& p) { p.decay = 4.0f; }, false},
        {"diffusion", [](ReverbParams& p) { p.diffusion = 0.3f; }, false},
        {"preDelay", [](ReverbParams& p) { p.preDelay = 40.0f; }, false},
        {"modRate", [](ReverbParams& p) { p.modRate = 2.0f; }, false},
        {"damping",
         [](ReverbParams& p) {
             p.dampingHiFreq = 3000.0f;
             p.dampingLoMult = 0.9f;
         },
         false},
        {"spares and depth",
         [](ReverbParams& p) {
             p.spare1 = 1.0f;
             p.spare2 = 2.0f;
             p.modDepth = 0.9f;
         },
         false},
        {"roomSize", [](ReverbParams& p) { p.roomSize = 0.8f; }, true},
    };
    // 300 ms of noise, enough to put signal into each line that the checks look at.
    const Stereo in = noise(14400, 5, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = makeEngine(48000.0, changed());
        Probe::late(*engine).noise.seed(3);
        Stereo out(in.size());
        render(*engine, in, out);
        const float roomBefore = Probe::late(*engine).getRoomFactor();

        c.change(engine->params);
        ++engine->params.changeCounter;
        // With zero samples nothing flows into the lines after the change, so a restarted line
        // still reads as silent and a kept one as ringing.
        processNothing(*engine);

        const RingingLines lines = ringing(*engine);
        EXPECT_EQ(lines.lateCascade, !c.rebuilds);
        EXPECT_EQ(lines.lateNested, !c.rebuilds);
        EXPECT_EQ(lines.lateTriple, !c.rebuilds);
        EXPECT_EQ(lines.earlyTaps, !c.rebuilds);
        // A second sign beside the lines: the late room factor must move in the room case and stay
        // put in the others.
        EXPECT_EQ(Probe::late(*engine).getRoomFactor() != roomBefore, c.rebuilds);
    }
}

// Re-applying the same values changes nothing at all: the output matches an engine that
// never saw the re-apply, bit for bit.
TEST(EngineRebuild, ReapplyingTheSameValuesLeavesTheOutputUntouched)
{
    const Stereo in = noise(48000, 13, 0.3f);
    Stereo outA(in.size()), outB(in.size());
    auto a = makeEngine(48000.0, changed());
    Probe::late(*a).noise.seed(9);
    // The blocks are as long as in the second run; otherwise the ramps that step once per chunk
    // would differ for a reason unrelated to the re-apply.
    render(*a, in, outA, 480);
    auto b = makeEngine(48000.0, changed());
    Probe::late(*b).noise.seed(9);
    for (std::size_t at = 0; at < in.size(); at += 4800) {
        const float* input[] = {in.l.data() + at, in.r.data() + at};
        float* output[] = {outB.l.data() + at, outB.r.data() + at};
        for (int k = 0; k < 10; ++k) {
            b->process(input, output, 480);
            // Raised after each block, so the following call applies the same settings again, up
            // to the 99 calls that come after the first.
            ++b->params.changeCounter;
            for (int c = 0; c < 2; ++c) {
                input[c] += 480;
                output[c] += 480;
            }
        }
    }
    EXPECT_TRUE(sameBits(outA.l, outB.l));
    EXPECT_TRUE(sameBits(outA.r, outB.r));
}

// A room change inside process re-positions the lines within the memory that prepare reserved;
// the result must be exactly that of an engine prepared for the new room. Both run the same
// number of samples of silence first (so the oscillators, the noise table and the ramps agree,
// and the lines hold only zeros), with the random generator seeded alike.
TEST(EngineRebuild, RoomChangeInsideProcessMatchesAFreshEngine)
{
    for (const double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        ReverbParams p = changed();
        p.preDelay = 12.0f;
        p.roomSize = 0.2f;
        // The two blocks differ only in the room size, so any difference in the output comes from
        // how the lines reached their new lengths.
        ReverbParams target = p;
        target.roomSize = 0.85f;

        const Stereo silence(1000);
        Stereo scratch(1000);
        const Stereo in = noise(20000, 17, 0.5f);
        Stereo outMoved(in.size()), outFresh(in.size());

        auto moved = makeEngine(rate, p);
        Probe::late(*moved).noise.seed(77);
        // One sample per call makes the per-chunk ramps take 1000 steps. The 10 ms ramps need 441
        // or 960 and have settled by then; blocks of 256 would have moved them only four steps.
        render(*moved, silence, scratch, 1);
        moved->params = target;
        ++moved->params.changeCounter;
        render(*moved, in, outMoved, 256);

        auto fresh = makeEngine(rate, target);
        Probe::late(*fresh).noise.seed(77);
        render(*fresh, silence, scratch, 1);
        ++fresh->params.changeCounter; // applies, as the moved engine's change does
        render(*fresh, in, outFresh, 256);

        EXPECT_FLOAT_EQ(Probe::late(*moved).getRoomFactor(), ReverbEngine::lateRoomFactor(0.85f));
        // The moved engine's lines were cut to a new length in place. A stale position or a
        // leftover value in one of them would change the bits.
        EXPECT_TRUE(sameBits(outMoved.l, outFresh.l));
        EXPECT_TRUE(sameBits(outMoved.r, outFresh.r));
    }
}

// ---- input hygiene and stability -----------------------------------------------------------

// Non-finite input enters as silence: the output is exactly that of zeros there, finite at
// every sample, and the reverb goes on working.
TEST(EngineInput, NonFiniteSamplesActAsSilence)
{
    Stereo dirty = noise(30000, 31, 0.5f);
    Stereo clean = dirty;
    const std::size_t spots[] = {0, 17, 1023, 1024, 5000};
    // Each spot places NaN, plus infinity and minus infinity on three samples in a row, over both
    // channels. The clean copy has zeros at exactly those places and is otherwise the same.
    for (const std::size_t i : spots) {
        dirty.l[i] = kNaN;
        dirty.r[i + 1] = kInf;
        dirty.l[i + 2] = -kInf;
        clean.l[i] = clean.r[i + 1] = clean.l[i + 2] = 0.0f;
    }
    for (std::size_t i = 8000; i < 12000; ++i) { // a stretch of nothing but NaN
        dirty.l[i] = dirty.r[i] = kNaN;
        clean.l[i] = clean.r[i] = 0.0f;
    }
    // Both inputs fall silent before the impulse, so the later part of the output comes from the
    // reverb's tail.
    for (std::size_t i = 20000; i < dirty.size(); ++i)
        dirty.l[i] = dirty.r[i] = clean.l[i] = clean.r[i] = 0.0f;
    dirty.l[20000] = clean.l[20000] = 1.0f; // an impulse after it all

    Stereo outDirty(dirty.size()), outClean(clean.size());
    auto a = makeEngine(48000.0, changed());
    Probe::late(*a).noise.seed(1);
    render(*a, dirty, outDirty, 700);
    auto b = makeEngine(48000.0, changed());
    Probe::late(*b).noise.seed(1);
    render(*b, clean, outClean, 700);

    // Checked apart from the bits: two outputs holding the same NaN would pass the comparison
    // below.
    EXPECT_TRUE(allFinite(outDirty));
    EXPECT_TRUE(sameBits(outDirty.l, outClean.l));
    EXPECT_TRUE(sameBits(outDirty.r, outClean.r));
    // Sample 24000 is 4000 samples, about 83 ms, behind the impulse, so the level there belongs to
    // the tail.
    EXPECT_GT(peak(outDirty, 24000), 1e-4f) << "the impulse still leaves a tail";
}

// Settings no processor range allows (NaN, corners at or below 0 Hz) still give finite,
// clamped output, and once sane values return the reverb works again.
TEST(EngineApply, NonsenseSettingsNeitherBreakTheOutputNorLinger)
{
    struct Case {
        const char* what;
        void (*spoil)(ReverbParams&);
    };
    const Case cases[] = {
        {"early send NaN", [](ReverbParams& p) { p.earlySend = kNaN; }},
        {"levels NaN", [](ReverbParams& p) { p.earlyLvl = p.lateLvl = kNaN; }},
        {"width and room NaN", [](ReverbParams& p) { p.width = p.roomSize = kNaN; }},
        {"decay, pre-delay and rate NaN", [](ReverbParams& p) { p.decay = p.preDelay = p.modRate = kNaN; }},
        {"damping corners below 0 Hz", [](ReverbParams& p) { p.dampingLoFreq = p.dampingHiFreq = -100.0f; }},
        {"damping corners NaN", [](ReverbParams& p) { p.dampingLoFreq = p.dampingHiFreq = kNaN; }},
    };
    const Stereo in = noise(24000, 5, 0.5f);
    Stereo impulse(24000);
    impulse.l[0] = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReverbParams spoiled;
        c.spoil(spoiled);
        // Prepared with ordinary settings, so the nonsense arrives through process, as a change
        // during playback would.
        auto engine = makeEngine(48000.0, changed());
        Stereo out(in.size());
        engine->params = changed(spoiled);
        render(*engine, in, out);
        EXPECT_TRUE(allFinite(out));
        EXPECT_LE(peak(out), 1.1f);

        ReverbParams sane;
        // The counter goes on from the spoiled block's, so that this block counts as new and is
        // applied.
        sane.changeCounter = engine->params.changeCounter + 1;
        engine->params = sane;
        // Clears the reverb objects only. The ramps and damping filters keep their state, so they
        // have to recover through the sane block itself.
        engine->reset();
        Stereo after(impulse.size());
        render(*engine, impulse, after);
        EXPECT_TRUE(allFinite(after));
        EXPECT_GT(peak(after, 4800), 1e-4f) << "a tail 100 ms after the impulse";
        // The upper bound catches a tail that still feeds on earlier energy and runs towards the
        // clamp.
        EXPECT_LT(peak(after, 4800), 1.0f);
    }
}

// Every rate with every setting at an end of its range: the output stays finite and well
// below the clamp, which an unstable filter would soon reach.
TEST(EngineStability, AllRatesWithExtremeSettings)
{
    // The set that holds energy longest: largest room, longest decay, strong diffusion, and
    // damping multipliers of 0, which leave both bands at full gain. Its modulation rate lies
    // below the 0.05 minimum, so the clamp is used too.
    ReverbParams large = changed();
    large.roomSize = 1.0f;
    large.width = 0.0f;
    large.decay = 10.0f;
    large.diffusion = 0.95f;
    large.preDelay = 250.0f;
    large.modRate = 0.02f;
    large.dampingHiMult = 0.0f;
    large.dampingLoMult = 0.0f;
    large.dampingLoFreq = 1000.0f;
    large.dampingHiFreq = 20000.0f;

    // The opposite ends: smallest room, shortest decay, no diffusion, fastest modulation and the
    // strongest damping in this test.
    ReverbParams small = changed();
    small.roomSize = 0.0f;
    small.width = 1.0f;
    small.decay = 0.1f;
    small.diffusion = 0.0f;
    small.modRate = 5.0f;
    small.dampingHiMult = 1.0f;
    small.dampingLoMult = 1.0f;
    small.dampingLoFreq = 20.0f;
    small.dampingHiFreq = 1000.0f;

    // Joins the long decay and strong diffusion of the first set with the smallest room and
    // fastest modulation, so the signal passes through short lines many more times.
    ReverbParams mixed = large;
    mixed.roomSize = 0.0f;
    mixed.modRate = 5.0f;
    mixed.dampingLoFreq = 20.0f;

    for (const double rate : kRates) {
        const std::size_t n = static_cast<std::size_t>(rate * 0.3);
        Stereo in = noise(n, 41, 0.05f);
        // The second half is silent: a stable reverb dies away there, while an unstable one keeps
        // growing without input.
        for (std::size_t i = n / 2; i < n; ++i)
            in.l[i] = in.r[i] = 0.0f;
        for (const ReverbParams& p : {large, small, mixed}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, room " << p.roomSize << ", decay " << p.decay);
            auto engine = makeEngine(rate, p);
            Stereo out(n);
            render(*engine, in, out, 512);
            EXPECT_TRUE(allFinite(out));
            // The input peaks at 0.05, so 0.5 leaves room for tenfold build-up yet stays well
            // under the 1.1 clamp, which would otherwise hide how far the output had grown.
            EXPECT_LT(peak(out), 0.5f);
        }
    }
}

} // namespace
