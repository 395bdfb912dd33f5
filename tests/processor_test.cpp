// The processor: fixed answers, bus rules, the block chain, the hand-over of settings to the
// engine, algorithm loads and the handling of blocks no host should send.
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace test_support;

// Twenty decibels make a factor of ten, so -24 dB gives 10^-1.2, about 0.0631. At -100 dB and
// below the gain is exactly zero. The chain tests compare samples with ASSERT_EQ, so this must
// round as the processor's own conversion does; computing it in double could change the last bit
// and fail them.
float dbToGain(float db)
{
    return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f;
}

// The instance is not prepared here, so all these answers must hold before prepareToPlay, when a
// host may already ask for them.
TEST(Processor, FixedAnswers)
{
    BoravelRoomAudioProcessor p;
    EXPECT_EQ(p.getName(), "Boravel Room Reverb Free Demo");
    EXPECT_GT(p.getTailLengthSeconds(), 0.0); // what the settings ring, see host_guest_test
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    // Both calls must have no effect: the index stays 0 although 3 was asked for, and the name
    // stays empty after the rename.
    p.setCurrentProgram(3);
    p.changeProgramName(0, "renamed");
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "");
    EXPECT_EQ(p.getBusCount(true), 1);
    EXPECT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getTotalNumInputChannels(), 2);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);

    // The factory returns a raw pointer that the caller owns, so the unique_ptr deletes it. The
    // cast fails on a null pointer as well as on a processor of another type.
    std::unique_ptr<juce::AudioProcessor> fromFactory(createPluginFilter());
    EXPECT_NE(dynamic_cast<BoravelRoomAudioProcessor*>(fromFactory.get()), nullptr);
}

// The output must be stereo and the input mono or stereo; each refused case breaks one of these
// two conditions. The layouts are only asked about and not applied, so one instance serves for all
// cases.
TEST(Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case {
        const char* what;
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        {"mono in, stereo out", Set::mono(), Set::stereo(), true},
        {"stereo in, stereo out", Set::stereo(), Set::stereo(), true},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
        {"no input, stereo out", Set::disabled(), Set::stereo(), false},
        {"surround in, stereo out", Set::create5point1(), Set::stereo(), false},
        {"stereo in, surround out", Set::stereo(), Set::create5point1(), false},
    };
    BoravelRoomAudioProcessor p;
    for (const Case& c : cases) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.supported) << c.what;
    }
}

// ---- Block chain -------------------------------------------------------------------------

// The chain assembled by hand from the stage classes in the order of the chain, with the engine
// block computed from the parameter values; the processor must produce the same samples.
TEST(BlockChain, MatchesTheStagesInTheirOrder)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocks = 12;
    struct Setting {
        const char* id;
        float value;
    };
    // These are all the parameters except the algorithm choice and the page number. They are set
    // before prepareToPlay, so the filters get these values as the targets of their first glide.
    const Setting settings[] = {
        {"inputGain", 3.0f},      {"outputGain", -2.0f},      {"mix", 70.0f},          {"focusStrength", 60.0f},
        {"focusRecovery", 80.0f}, {"colorAir", 50.0f},        {"colorWarmth", 40.0f},  {"decay", 2.0f},
        {"roomSize", 45.0f},      {"width", 80.0f},           {"diffusion", 70.0f},    {"modRate", 0.5f},
        {"modDepth", 50.0f},      {"dampingHiFreq", 5000.0f}, {"dampingHiMult", 0.4f}, {"dampingLoFreq", 300.0f},
        {"dampingLoMult", 0.2f},  {"earlySend", 0.6f},        {"earlyLvl", 0.8f},      {"lateLvl", 0.9f},
        {"inHiCut", 9000.0f},     {"inLoCut", 150.0f},        {"eqHiCut", 8000.0f},    {"eqLoCut", 200.0f},
        {"preDelay", 12.0f},
    };

    BoravelRoomAudioProcessor processor;
    for (const Setting& s : settings)
        setPlain(processor, s.id, s.value);
    // The reference reads its values back from the processor and not from the table above, so
    // rounding on the way through a parameter is the same on both sides and exact comparison stays
    // possible.
    const auto v = [&processor](const char* id) { return plain(processor, id); };
    processor.prepareToPlay(rate, blockSize);

    // The inputs are kept because processing works in place: the processor gets a copy of each
    // block, and the reference later starts from the same untouched samples.
    std::vector<juce::AudioBuffer<float>> inputs;
    std::uint32_t state = 11u;
    for (int n = 0; n < blocks; ++n) {
        inputs.emplace_back(2, blockSize);
        fillNoise(inputs.back(), state);
    }

    std::vector<juce::AudioBuffer<float>> actual;
    for (const auto& input : inputs) {
        actual.emplace_back(input);
        process(processor, actual.back());
    }

    // The reference, prepared in the order prepareToPlay uses.
    const juce::ScopedNoDenormals noDenormals;
    // The stages live across all twelve blocks, as they do in the processor. Filter memory, glides
    // and reverb tails therefore carry over from block to block and are compared too.
    FocusDucker focus;
    AirShelf air;
    WarmthSaturator warmth;
    auto engine = std::make_unique<ReverbEngine>();
    // A high cut is a low-pass and a low cut a high-pass. The first pair works on what enters the
    // engine, the second on what leaves it.
    SmoothedCutFilter inHi(SmoothedCutFilter::Kind::lowPass), inLo(SmoothedCutFilter::Kind::highPass);
    SmoothedCutFilter eqHi(SmoothedCutFilter::Kind::lowPass), eqLo(SmoothedCutFilter::Kind::highPass);
    focus.prepare(rate, blockSize, 2);
    air.prepare(rate, blockSize, 2);
    warmth.prepare(rate, blockSize, 2);
    engine->prepare(rate);
    for (auto* f : {&inHi, &inLo, &eqHi, &eqLo})
        f->prepare(rate, blockSize, 2);
    // The targets follow prepare, since a preparation puts the cutoff at 20000 Hz and the filter
    // glides from there to its target. Setting them in another order could give a different glide
    // and different samples in the first blocks.
    inHi.setCutoffTarget(v("inHiCut"));
    inLo.setCutoffTarget(v("inLoCut"));
    eqHi.setCutoffTarget(v("eqHiCut"));
    eqLo.setCutoffTarget(v("eqLoCut"));

    // This is a reference to the engine's own block, so the assignments below take effect without
    // a further call. The scaling repeats what the processor does when it pushes its parameters.
    ReverbParams& p = engine->params;
    p.preDelay = v("preDelay");
    p.decay = v("decay");
    p.roomSize = v("roomSize") * 0.01f;
    p.width = v("width") * 0.01f;
    // The factor keeps full diffusion at 0.95 instead of 1, which leaves room for modulation in
    // the depth limit below. The 70 set here becomes 0.665.
    p.diffusion = v("diffusion") * 0.0095f;
    p.modRate = v("modRate");
    // Diffusion and rate must be stored before this line, because the limit is computed from them.
    // Here 50 x 0.008 = 0.4 is below (1 - 0.665) / 0.5 = 0.67, so the limit does not act;
    // DepthIsLimitedByDiffusionAndRate covers the case where it does.
    p.modDepth = std::min(v("modDepth") * 0.008f, (1.0f - p.diffusion) / p.modRate);
    p.dampingHiFreq = v("dampingHiFreq");
    p.dampingLoFreq = v("dampingLoFreq");
    p.dampingHiMult = v("dampingHiMult");
    p.dampingLoMult = v("dampingLoMult");
    p.earlySend = v("earlySend");
    p.earlyLvl = v("earlyLvl");
    p.lateLvl = v("lateLvl");
    // The settings stay the same for the whole run, so there is one changed push and the counter
    // is set once, outside the block loop.
    p.changeCounter = 1;

    const float gIn = dbToGain(v("inputGain"));
    const float gOut = dbToGain(v("outputGain"));
    const float m = v("mix") * 0.01f;
    // A fixed trim of -9 dB, applied to the engine's output before the output cuts. It is
    // independent of the gain and mix parameters.
    const float trim = std::pow(10.0f, -9.0f * 0.05f);
    EXPECT_NEAR(trim, 0.3548134f, 1e-7f);

    // Both late reverbs draw the same noise: each generator starts at state 1.
    juce::AudioBuffer<float> dry(2, blockSize), wet(2, blockSize);
    for (int n = 0; n < blocks; ++n) {
        SCOPED_TRACE(n);
        // After the input gain this buffer is the dry part of the final mix. The copy made from it
        // goes through the input cuts into the engine, so despite its name the buffer called dry
        // holds the reverb send.
        juce::AudioBuffer<float> buffer(inputs[static_cast<std::size_t>(n)]);
        buffer.applyGain(gIn);
        dry.makeCopyOf(buffer);
        inLo.process(dry);
        inHi.process(dry);
        engine->process(dry.getArrayOfReadPointers(), wet.getArrayOfWritePointers(), blockSize);
        wet.applyGain(trim);
        eqLo.process(wet);
        eqHi.process(wet);
        // The ducker gets the wet signal to work on and, as its second signal, the input after the
        // input gain but before the cuts. Passing the filtered send instead would make its
        // response depend on the cut settings.
        focus.setParameters(v("focusStrength"), v("focusRecovery"));
        focus.process(wet, buffer);
        air.setAmount(v("colorAir"));
        warmth.setAmount(v("colorWarmth"));
        air.process(wet);
        warmth.process(wet);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i) {
                // The grouping of this expression matters, because float arithmetic is not
                // associative. The output gain scales the finished mix, dry and wet alike; with
                // mix at 70 that is about 0.3 of the dry and 0.7 of the wet sample, then -2 dB.
                const float expected = ((1.0f - m) * buffer.getSample(c, i) + m * wet.getSample(c, i)) * gOut;
                // The assertion ends the test at the first wrong sample; otherwise one early
                // difference could report up to 12288 failures.
                ASSERT_EQ(actual[static_cast<std::size_t>(n)].getSample(c, i), expected)
                    << "channel " << c << " sample " << i;
            }
    }
}

// With no wet share the output is the input scaled by both gains, whatever the reverb does, and
// the input cuts never touch it.
TEST(BlockChain, DryOnlyIsInputTimesBothGains)
{
    struct Case {
        float inDb, outDb;
    };
    // Each gain is tried alone, then both together, then both as a boost. In the last case the
    // input is multiplied by about 15.8 and the output by about 2.1, which would show a clipper or
    // limiter in the dry path.
    const Case cases[] = {{0.0f, 0.0f}, {-24.0f, 0.0f}, {0.0f, -24.0f}, {-24.0f, -24.0f}, {24.0f, 6.5f}};
    EXPECT_NEAR(dbToGain(-24.0f), 0.0630957f, 1e-6f);

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inDb << " dB in, " << c.outDb << " dB out");
        // A new instance for each case keeps filter states and reverb tails of the case before out
        // of the result.
        auto p = makePrepared();
        setPlain(*p, "mix", 0.0f);
        setPlain(*p, "inputGain", c.inDb);
        setPlain(*p, "outputGain", c.outDb);
        // Both cuts at 1000 Hz would change white noise heavily, so the exact comparison below
        // fails if they reach the dry path. Equality from the first sample on also shows that mix
        // and gains act at once, without a ramp.
        setPlain(*p, "inHiCut", 1000.0f);
        setPlain(*p, "inLoCut", 1000.0f);
        const float gIn = dbToGain(plain(*p, "inputGain"));
        const float gOut = dbToGain(plain(*p, "outputGain"));

        std::uint32_t state = 3u;
        for (int n = 0; n < 4; ++n) {
            juce::AudioBuffer<float> in(2, 512);
            fillNoise(in, state);
            juce::AudioBuffer<float> out(in);
            process(*p, out);
            // The input gain is multiplied first and the output gain second, as in the chain.
            // Multiplying the two gains with each other first could round differently and break
            // the exact match.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ(out.getSample(ch, i), in.getSample(ch, i) * gIn * gOut) << ch << ", " << i;
        }
    }
}

TEST(BlockChain, MonoInputSilencesTheSecondChannel)
{
    // Renders eight blocks with a mono input bus and a stereo output bus. The right channel of the
    // buffer holds either noise or silence on entry, which is what a host may leave in a channel
    // that carries no input.
    const auto run = [](bool garbageOnRight, float mix) {
        auto p = std::make_unique<BoravelRoomAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        // The layout has to be in place before prepareToPlay, which sets the processor up for the
        // channels it then has.
        EXPECT_TRUE(p->setBusesLayout(layout));
        EXPECT_EQ(p->getTotalNumInputChannels(), 1);
        p->prepareToPlay(48000.0, 256);
        setPlain(*p, "mix", mix);
        // Left and right noise have separate generator states, so both kinds of run get the same
        // left channel whatever is put on the right.
        std::uint32_t left = 1u, right = 2u;
        std::vector<float> out;
        for (int n = 0; n < 8; ++n) {
            juce::AudioBuffer<float> buffer(2, 256), garbage(1, 256);
            fillNoise(buffer, left);
            fillNoise(garbage, right, 0.9f);
            if (garbageOnRight)
                buffer.copyFrom(1, 0, garbage, 0, 0, 256);
            else
                buffer.clear(1, 0, 256);
            process(*p, buffer);
            // Each block adds 512 values to the result, the 256 of the left channel and then the
            // 256 of the right. Sample 5 of the right channel in block 2 is therefore at 2 x 512 +
            // 256 + 5 = 1285.
            for (int c = 0; c < 2; ++c)
                out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + 256);
        }
        return out;
    };

    // Dry only: the right channel comes out silent.
    const auto dryOnly = run(true, 0.0f);
    for (std::size_t block = 0; block < 8; ++block)
        for (std::size_t i = 0; i < 256; ++i)
            ASSERT_EQ(dryOnly[block * 512 + 256 + i], 0.0f);

    // Whatever arrives on the right never reaches the reverb either.
    const auto withGarbage = run(true, 100.0f);
    const auto withSilence = run(false, 100.0f);
    // The sizes must match before the comparison, since std::equal with three iterators reads as
    // many elements from the second range as the first one has.
    ASSERT_EQ(withGarbage.size(), withSilence.size());
    EXPECT_TRUE(std::equal(withGarbage.begin(), withGarbage.end(), withSilence.begin()));
}

// ---- Hand-over to the engine -------------------------------------------------------------

TEST(EngineBlock, FourteenFieldsFromTheParameters)
{
    auto p = makePrepared();
    const struct {
        const char* id;
        float value;
    } settings[] = {
        {"preDelay", 40.0f},       {"decay", 3.5f},          {"roomSize", 70.0f},      {"width", 30.0f},
        {"diffusion", 80.0f},      {"modRate", 1.0f},        {"modDepth", 10.0f},      {"dampingHiFreq", 9000.0f},
        {"dampingLoFreq", 500.0f}, {"dampingHiMult", 0.25f}, {"dampingLoMult", 0.75f}, {"earlySend", 0.2f},
        {"earlyLvl", 0.3f},        {"lateLvl", 0.4f},
    };
    for (const auto& s : settings)
        setPlain(*p, s.id, s.value);
    // A short silent block is enough: the parameters are pushed to the engine whatever the audio
    // contains.
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    process(*p, buffer);

    const ReverbParams& e = Probe::engineParams(*p);
    const auto v = [&p](const char* id) { return plain(*p, id); };
    EXPECT_EQ(e.preDelay, v("preDelay"));
    EXPECT_EQ(e.decay, v("decay"));
    EXPECT_EQ(e.roomSize, v("roomSize") * 0.01f);
    EXPECT_EQ(e.width, v("width") * 0.01f);
    EXPECT_EQ(e.diffusion, v("diffusion") * 0.0095f);
    EXPECT_EQ(e.modRate, v("modRate"));
    // The plain product can be expected here because the depth limit does not act: diffusion 80
    // gives 0.76, the limit is (1 - 0.76) / 1 = 0.24, and the depth is 0.08.
    EXPECT_EQ(e.modDepth, v("modDepth") * 0.008f);
    EXPECT_EQ(e.dampingHiFreq, v("dampingHiFreq"));
    EXPECT_EQ(e.dampingLoFreq, v("dampingLoFreq"));
    EXPECT_EQ(e.dampingHiMult, v("dampingHiMult"));
    EXPECT_EQ(e.dampingLoMult, v("dampingLoMult"));
    EXPECT_EQ(e.earlySend, v("earlySend"));
    EXPECT_EQ(e.earlyLvl, v("earlyLvl"));
    EXPECT_EQ(e.lateLvl, v("lateLvl"));
    // Never written by a push.
    EXPECT_EQ(e.spare1, 0.0f);
    EXPECT_EQ(e.spare2, 0.05f);
    // The processor keeps a copy of the block it sent last. After a push the copy agrees with the
    // engine's block in all bytes, the change counter included.
    EXPECT_EQ(std::memcmp(&e, &Probe::lastSent(*p), sizeof(ReverbParams)), 0);
}

TEST(EngineBlock, DepthIsLimitedByDiffusionAndRate)
{
    struct Case {
        float modDepth, diffusion, modRate, expected;
    };
    // The smaller of the scaled depth and the limit wins. In the first case that is the limit,
    // 0.01 against 0.8. In the last, zero diffusion gives a limit of 1 / 0.5 = 2 and the full 0.8
    // stays. A depth of zero stays zero.
    const Case cases[] = {
        {100.0f, 100.0f, 5.0f, 0.01f}, // (1 - 0.95) / 5
        {40.0f, 60.0f, 0.2f, 0.32f}, // the limit 2.15 leaves 40 x 0.008
        {0.0f, 100.0f, 5.0f, 0.0f},
        {100.0f, 0.0f, 0.5f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modDepth << ", " << c.diffusion << ", " << c.modRate);
        auto p = makePrepared();
        setPlain(*p, "modDepth", c.modDepth);
        setPlain(*p, "diffusion", c.diffusion);
        setPlain(*p, "modRate", c.modRate);
        juce::AudioBuffer<float> buffer(2, 32);
        buffer.clear();
        process(*p, buffer);
        EXPECT_NEAR(Probe::engineParams(*p).modDepth, c.expected, 1e-6f);
    }
}

TEST(EngineBlock, ChangeCounterCountsChangedBlocksAndWraps)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer(2, 32);
    // Runs one silent block and returns the counter as the engine then sees it, so each call
    // stands for one possible push.
    const auto block = [&] {
        buffer.clear();
        process(*p, buffer);
        return Probe::engineParams(*p).changeCounter;
    };

    const std::int32_t first = block();
    EXPECT_EQ(block(), first) << "unchanged values";
    EXPECT_EQ(block(), first);
    setPlain(*p, "decay", 2.5f);
    setPlain(*p, "width", 20.0f); // two changes, one block: one increment
    EXPECT_EQ(block(), first + 1);
    EXPECT_EQ(block(), first + 1);

    struct Case {
        std::int32_t before, after;
    };
    // The counter runs up to 99998 and a further push takes it to 1, not to 0. The values are
    // written straight into the engine block, as reaching them by real changes would take about a
    // hundred thousand blocks.
    const Case cases[] = {{99997, 99998}, {99998, 1}, {1, 2}};
    float decay = 1.0f;
    for (const Case& c : cases) {
        Probe::engineParams(*p).changeCounter = c.before;
        // Decay takes a new value for each case, 1.25, 1.5 and 1.75, because a block with
        // unchanged parameters would leave the counter alone.
        decay += 0.25f;
        setPlain(*p, "decay", decay);
        EXPECT_EQ(block(), c.after) << c.before;
    }

    // A load bumps the counter once more: 99998, then 99999 from the load, then past the wrap.
    Probe::engineParams(*p).changeCounter = 99998;
    // The copy of the last push is brought in line with the edited block, so the load and the push
    // after it are the only changes counted here.
    std::memcpy(&Probe::lastSent(*p), &Probe::engineParams(*p), sizeof(ReverbParams));
    p->loadAlgorithm(4);
    EXPECT_EQ(block(), 1);
}

// ---- Algorithm loads ---------------------------------------------------------------------

TEST(AlgorithmLoad, RowOneFigures)
{
    BoravelRoomAudioProcessor p;
    // Away from row 1 first, and the nine uncontrolled parameters off their defaults.
    p.loadAlgorithm(14);
    const struct {
        const char* id;
        float value;
    } untouched[] = {
        {"colorAir", 33.0f},      {"colorWarmth", 12.0f},    {"mix", 55.0f},
        {"focusStrength", 20.0f}, {"focusRecovery", 400.0f}, {"inputGain", -3.0f},
        {"outputGain", 4.0f},     {"pageNum", 1.0f},         {"verbAlgo", 14.0f},
    };
    // The choice of algorithm is set last and can itself load row 14 again. That does no harm: a
    // load leaves these nine parameters alone, and row 1 is loaded afterwards. The check further
    // down also shows that a direct load does not move the choice, which stays at 14.
    for (const auto& u : untouched)
        setPlain(p, u.id, u.value);

    p.loadAlgorithm(1);

    const struct {
        const char* id;
        float value;
    } loaded[] = {
        {"roomSize", 45.0f},       {"width", 65.0f},           {"decay", 1.2f},
        {"diffusion", 65.0f},      {"preDelay", 25.0f},        {"modRate", 0.18f},
        {"modDepth", 35.0f},       {"dampingHiMult", 0.6f},    {"dampingLoMult", 0.0f},
        {"dampingLoFreq", 200.0f}, {"dampingHiFreq", 3000.0f}, {"earlySend", 1.0f},
        {"earlyLvl", 1.0f},        {"lateLvl", 1.0f},          {"inHiCut", 17500.0f},
        {"inLoCut", 40.0f},        {"eqHiCut", 16000.0f},      {"eqLoCut", 80.0f},
    };
    // The tolerance grows with the value, from 0.0001 up to 1 to 1.75 for 17500 Hz. The lower
    // bound of 1 keeps it above zero for parameters that are zero, such as dampingLoMult.
    for (const auto& l : loaded)
        EXPECT_NEAR(plain(p, l.id), l.value, 1e-4f * std::max(1.0f, l.value)) << l.id;
    for (const auto& u : untouched)
        EXPECT_NEAR(plain(p, u.id), u.value, 1e-4f * std::max(1.0f, std::abs(u.value))) << u.id;

    // Every row sets all eighteen, the levels to their maximum.
    for (int row = 0; row < 21; ++row) {
        SCOPED_TRACE(row);
        p.loadAlgorithm(row);
        const AlgorithmPreset& r = algorithmPresets[static_cast<std::size_t>(row)];
        // The table holds shares from 0 to 1 where the parameters are in percent, hence the factor
        // 100. These fifteen and the three levels checked below make up the eighteen.
        const std::pair<const char*, float> expected[] = {
            {"preDelay", r.preDelay},
            {"decay", r.decay},
            {"roomSize", r.roomSize * 100.0f},
            {"width", r.width * 100.0f},
            {"diffusion", r.diffusion * 100.0f},
            {"modRate", r.modRate},
            {"modDepth", r.modDepth * 100.0f},
            {"dampingHiMult", r.dampingHiMult},
            {"dampingLoMult", r.dampingLoMult},
            {"dampingLoFreq", r.dampingLoFreq},
            {"dampingHiFreq", r.dampingHiFreq},
            {"inHiCut", r.inHiCut},
            {"inLoCut", r.inLoCut},
            {"eqHiCut", r.eqHiCut},
            {"eqLoCut", r.eqLoCut},
        };
        for (const auto& [id, value] : expected)
            EXPECT_NEAR(plain(p, id), value, 1e-4f * std::max(1.0f, value)) << id;
        // The level parameters go to 1 whatever the row says. The row's own levels reach the
        // engine block and stay there until the next push, as the following test shows.
        EXPECT_EQ(plain(p, "earlySend"), 1.0f);
        EXPECT_EQ(plain(p, "earlyLvl"), 1.0f);
        EXPECT_EQ(plain(p, "lateLvl"), 1.0f);
    }
}

// The row reaches the engine block unscaled when the audio thread takes the load over (here:
// the next preparation), and the next block's push replaces all but spare2 with the scaled
// parameter values.
TEST(AlgorithmLoad, EngineBlockHoldsTheRowUntilTheNextPush)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer(2, 128);
    buffer.clear();
    process(*p, buffer);

    for (const int row : {1, 19}) {
        SCOPED_TRACE(row);
        const AlgorithmPreset& r = algorithmPresets[static_cast<std::size_t>(row)];
        // The counter is read before the load, so the check after the preparation sees the load's
        // own increment without one from a push.
        const std::int32_t counter = Probe::engineParams(*p).changeCounter;
        p->loadAlgorithm(row);
        EXPECT_EQ(Probe::pendingLoad(*p), row);
        // A preparation takes the waiting row over without pushing the parameters. Processing a
        // block here would do both, and the raw row values could not be seen.
        p->prepareToPlay(48000.0, 128);
        EXPECT_EQ(Probe::pendingLoad(*p), -1);

        // This is a reference, not a copy: the checks after the next block read the values that
        // the push has written by then.
        const ReverbParams& e = Probe::engineParams(*p);
        EXPECT_EQ(e.changeCounter, counter + 1);
        EXPECT_EQ(e.earlySend, r.earlySend);
        EXPECT_EQ(e.earlyLvl, r.earlyLvl);
        EXPECT_EQ(e.lateLvl, r.lateLvl);
        EXPECT_EQ(e.roomSize, r.roomSize);
        EXPECT_EQ(e.width, r.width);
        EXPECT_EQ(e.decay, r.decay);
        EXPECT_EQ(e.diffusion, r.diffusion);
        EXPECT_EQ(e.spare2, r.spare2);
        EXPECT_EQ(e.preDelay, r.preDelay);
        EXPECT_EQ(e.modRate, r.modRate);
        EXPECT_EQ(e.modDepth, r.modDepth);
        EXPECT_EQ(e.dampingHiMult, r.dampingHiMult);
        EXPECT_EQ(e.dampingLoMult, r.dampingLoMult);
        EXPECT_EQ(e.dampingLoFreq, r.dampingLoFreq);
        EXPECT_EQ(e.dampingHiFreq, r.dampingHiFreq);

        buffer.clear();
        process(*p, buffer);
        EXPECT_EQ(e.diffusion, plain(*p, "diffusion") * 0.0095f);
        EXPECT_EQ(e.roomSize, plain(*p, "roomSize") * 0.01f);
        EXPECT_EQ(e.spare2, r.spare2);
        // Row 1 has a diffusion of 0.65. The parameter becomes 65, and the push turns it into 65 x
        // 0.0095 = 0.6175, so the engine's value changes although nobody moved a control.
        if (row == 1) {
            EXPECT_NEAR(e.diffusion, 0.6175f, 1e-6f);
        }
    }
}

TEST(AlgorithmLoad, EveryLoadCountsAsAChange)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer(2, 64);
    const auto block = [&] {
        buffer.clear();
        process(*p, buffer);
        return Probe::engineParams(*p).changeCounter;
    };
    std::int32_t counter = block();
    for (int i = 0; i < 3; ++i) {
        p->loadAlgorithm(1); // the same values every time
        const std::int32_t next = block();
        // The push counts even though the row is the same each time, because the load puts
        // unscaled values into the block and the scaled ones differ from them. The block after
        // that finds nothing new.
        EXPECT_EQ(next, counter + 2) << "one bump from the load, one from the push that follows";
        counter = next;
        EXPECT_EQ(block(), counter);
    }
}

TEST(AlgorithmLoad, ChoiceChangesLoadOnlyWhenTheValueChanges)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    process(*p, buffer);

    setPlain(*p, "verbAlgo", 1.0f); // already selected
    EXPECT_EQ(Probe::pendingLoad(*p), -1);
    setPlain(*p, "pageNum", 1.0f); // the editor's business only
    EXPECT_EQ(Probe::pendingLoad(*p), -1);

    setPlain(*p, "verbAlgo", 9.0f);
    EXPECT_EQ(Probe::pendingLoad(*p), 9);
    // The parameters follow the choice at once, before any audio is processed. Only the engine's
    // part of the load waits for the audio thread.
    EXPECT_NEAR(plain(*p, "decay"), algorithmPresets[9].decay, 1e-6f);
    // The latest request wins.
    setPlain(*p, "verbAlgo", 12.0f);
    EXPECT_EQ(Probe::pendingLoad(*p), 12);
    buffer.clear();
    process(*p, buffer);
    EXPECT_EQ(Probe::pendingLoad(*p), -1);
    // A push does not write spare2, so after the block it still tells which row arrived: 12, and
    // not the replaced 9.
    EXPECT_EQ(Probe::engineParams(*p).spare2, algorithmPresets[12].spare2);
}

// The reverb is cleared by a load, also one whose index lies outside the table (which changes
// nothing else); a waiting row is not downgraded by a later clear-only request.
TEST(AlgorithmLoad, LoadsClearTheReverb)
{
    // Fills the reverb of a new instance with sound, applies the action and measures the peak of
    // what still rings while the input is silent.
    const auto tailAfter = [](auto&& action) {
        auto p = makePrepared();
        excite(*p);
        action(*p);
        return silentTailPeak(*p, 6);
    };
    const float untouched = tailAfter([](BoravelRoomAudioProcessor&) {});
    // Without an audible tail in the untouched case the limits below, a tenth of this peak, would
    // mean little, so the test stops here.
    ASSERT_GT(untouched, 1e-3f);

    for (const int index : {-1, 21, 2}) {
        SCOPED_TRACE(index);
        // The reverb core's clear leaves a few first-order filter states, hence not silence.
        EXPECT_LT(tailAfter([index](BoravelRoomAudioProcessor& p) { p.loadAlgorithm(index); }), untouched * 0.1f);
    }

    BoravelRoomAudioProcessor p;
    const float decay = plain(p, "decay");
    p.loadAlgorithm(-5);
    // An index outside 0 to 20 is stored as 21, one past the last row, and asks for a clear
    // without new values. It cannot be stored as -1, which stands for no request. Nothing is
    // processed here, so the request stays visible.
    EXPECT_EQ(Probe::pendingLoad(p), 21);
    EXPECT_EQ(plain(p, "decay"), decay);
    p.loadAlgorithm(6);
    p.loadAlgorithm(99);
    EXPECT_EQ(Probe::pendingLoad(p), 6);
}

// Cut-filter targets set on any thread reach the filters at the start of the next block.
TEST(AlgorithmLoad, CutTargetsReachTheFiltersAtTheNextBlock)
{
    using Slot = Probe::Slot;
    // A new instance has the row's targets at once (its filters have no ramp yet).
    {
        BoravelRoomAudioProcessor fresh;
        EXPECT_EQ(Probe::cutFilter(fresh, Slot::inHiCut).getTargetCutoff(), 17500.0f);
        EXPECT_EQ(Probe::cutFilter(fresh, Slot::inLoCut).getTargetCutoff(), 40.0f);
        EXPECT_EQ(Probe::cutFilter(fresh, Slot::eqHiCut).getTargetCutoff(), 16000.0f);
        EXPECT_EQ(Probe::cutFilter(fresh, Slot::eqLoCut).getTargetCutoff(), 80.0f);
        EXPECT_EQ(Probe::cutFilter(fresh, Slot::eqLoCut).getCurrentCutoff(), 80.0f);
    }

    auto p = makePrepared();
    // Each preparation glides from 20000 Hz to the parameter.
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqLoCut).getCurrentCutoff(), 20000.0f);
    EXPECT_FLOAT_EQ(Probe::cutFilter(*p, Slot::eqLoCut).getTargetCutoff(), 80.0f);

    setPlain(*p, "eqHiCut", 5000.0f);
    setPlain(*p, "inLoCut", 300.0f);
    // The new target first lands in a hand-over slot, and the filter keeps its old one until a
    // block starts. This way the filter is not changed by another thread while it runs.
    EXPECT_EQ(Probe::handedOverCutTarget(*p, Slot::eqHiCut), 5000.0f);
    EXPECT_FLOAT_EQ(Probe::cutFilter(*p, Slot::eqHiCut).getTargetCutoff(), 16000.0f) << "not before the block";
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    process(*p, buffer);
    EXPECT_FLOAT_EQ(Probe::cutFilter(*p, Slot::eqHiCut).getTargetCutoff(), 5000.0f);
    EXPECT_FLOAT_EQ(Probe::cutFilter(*p, Slot::inLoCut).getTargetCutoff(), 300.0f);

    // A load sends all four cut targets by the same route, so they too arrive with the next block.
    p->loadAlgorithm(6);
    buffer.clear();
    process(*p, buffer);
    EXPECT_EQ(Probe::cutFilter(*p, Slot::inHiCut).getTargetCutoff(), 10000.0f);
    EXPECT_EQ(Probe::cutFilter(*p, Slot::inLoCut).getTargetCutoff(), 60.0f);
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqHiCut).getTargetCutoff(), 6500.0f);
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqLoCut).getTargetCutoff(), 150.0f);
}

// ---- Blocks no host should send ----------------------------------------------------------

// A block longer than announced runs in pieces of the announced size: the same samples as the
// host handing over those pieces one by one.
TEST(Robustness, LongBlocksRunInPreparedPieces)
{
    constexpr int maxBlock = 256;
    // 845 samples, which split into three pieces of 256 and a rest of 77, so an incomplete last
    // piece is covered as well.
    constexpr int longBlock = 3 * maxBlock + 77;
    const auto render = [&](bool split) {
        auto p = makePrepared(48000.0, maxBlock);
        setPlain(*p, "colorWarmth", 60.0f); // the oversampler is sized for the announced block
        setPlain(*p, "mix", 80.0f);
        std::uint32_t state = 4u;
        juce::AudioBuffer<float> all(2, longBlock * 3);
        fillNoise(all, state);
        for (int b = 0; b < 3; ++b) {
            // The view refers to the memory of the large buffer and copies nothing. Processing it
            // in place leaves the rendered samples where the comparison looks for them.
            juce::AudioBuffer<float> view(all.getArrayOfWritePointers(), 2, b * longBlock, longBlock);
            if (!split) {
                process(*p, view);
                continue;
            }
            // The split starts anew at each long block, giving 256, 256, 256, 77 each time.
            // Cutting the whole buffer evenly into 256 would put the boundaries elsewhere than the
            // processor does.
            for (int start = 0; start < longBlock; start += maxBlock) {
                juce::AudioBuffer<float> piece(view.getArrayOfWritePointers(), 2, start,
                                               std::min(maxBlock, longBlock - start));
                process(*p, piece);
            }
        }
        return all;
    };
    const auto whole = render(false);
    const auto pieces = render(true);
    EXPECT_TRUE(allFinite(whole));
    // Two silent renders would also be equal, so the result must carry some signal.
    EXPECT_GT(peak(whole), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ(whole.getSample(c, i), pieces.getSample(c, i)) << c << ", " << i;
}

TEST(Robustness, ExtraChannelsAreSilencedAndTheRestUnchanged)
{
    const auto render = [](int channels) {
        auto p = makePrepared(48000.0, 128);
        std::uint32_t state = 9u;
        // The extra channels start with noise, so zeros in them at the end show that they were
        // cleared and not just left alone. The comparison needs the same noise in the first two
        // channels of both renders.
        juce::AudioBuffer<float> out(channels, 128 * 6);
        fillNoise(out, state);
        for (int b = 0; b < 6; ++b) {
            juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), channels, b * 128, 128);
            process(*p, view);
        }
        return out;
    };
    const auto stereo = render(2);
    const auto quad = render(4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < stereo.getNumSamples(); ++i)
            ASSERT_EQ(quad.getSample(c, i), stereo.getSample(c, i));
    EXPECT_EQ(quad.getMagnitude(2, 0, quad.getNumSamples()), 0.0f);
    EXPECT_EQ(quad.getMagnitude(3, 0, quad.getNumSamples()), 0.0f);

    // One channel, no samples, no channels: nothing to trip over.
    auto p = makePrepared(48000.0, 128);
    // Warmth and air are turned on so that their stages meet the odd block shapes too. One
    // instance takes all four in a row, and must still give finite output after an empty block.
    // The last, 300 samples in one channel, is also longer than the prepared 128.
    setPlain(*p, "colorWarmth", 50.0f);
    setPlain(*p, "colorAir", 50.0f);
    std::uint32_t state = 2u;
    for (const auto& [channels, samples] :
         {std::pair {1, 128}, std::pair {2, 0}, std::pair {0, 64}, std::pair {1, 300}}) {
        juce::AudioBuffer<float> buffer(channels, samples);
        fillNoise(buffer, state);
        process(*p, buffer);
        EXPECT_TRUE(allFinite(buffer));
    }
}

// Before prepareToPlay the stages have no sample rate or block size to work with. The processor
// must then write zeros over the noise, and not pass its input through.
TEST(Robustness, UnpreparedProcessorOutputsSilence)
{
    BoravelRoomAudioProcessor p;
    juce::AudioBuffer<float> buffer(2, 64);
    std::uint32_t state = 1u;
    fillNoise(buffer, state);
    process(p, buffer);
    EXPECT_EQ(peak(buffer), 0.0f);
}

} // namespace
