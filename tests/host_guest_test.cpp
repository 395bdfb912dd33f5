// What the processor owes the host it runs in: an algorithm load reported even when the host's
// own call swallowed it, the tail and its changes, blocks of no samples, and the host thread's
// floating-point modes.
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

using namespace test_support;

// What the host hears from the processor, and on which thread.
class HostEar final : public juce::AudioProcessorListener {
public:
    struct Change {
        int index;
        float value;
        std::thread::id thread;
    };

    explicit HostEar(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostEar() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        changes.push_back({index, value, std::this_thread::get_id()});
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        displayUpdates.push_back({details.latencyChanged, std::this_thread::get_id()});
    }

    std::vector<Change> takeChanges()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(changes, {});
    }

    std::vector<std::pair<bool, std::thread::id>> takeDisplayUpdates()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(displayUpdates, {});
    }

private:
    juce::AudioProcessor& processor;
    std::mutex mutex;
    std::vector<Change> changes;
    std::vector<std::pair<bool, std::thread::id>> displayUpdates;
};

const std::vector<const char*> rowIds = {
    "preDelay", "decay",         "roomSize",      "width",         "diffusion",     "modRate",
    "modDepth", "dampingHiMult", "dampingLoMult", "dampingLoFreq", "dampingHiFreq", "earlySend",
    "earlyLvl", "lateLvl",       "inHiCut",       "inLoCut",       "eqHiCut",       "eqLoCut",
};

void expectPlain(BoravelRoomAudioProcessor& p, const char* id, float expected)
{
    const auto& range = param(p, id).getNormalisableRange();
    EXPECT_NEAR(plain(p, id), expected, 1e-5f * (range.end - range.start)) << id;
}

int indexOf(BoravelRoomAudioProcessor& p, const char* id)
{
    return param(p, id).getParameterIndex();
}

void processOneBlock(BoravelRoomAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    process(p, buffer);
}

template <typename Fn> void onOtherThread(Fn&& fn)
{
    std::thread thread(std::forward<Fn>(fn));
    thread.join();
}

// ---- Reporting a load --------------------------------------------------------------------

// A host that keeps its own copy of the values learns nothing of a load made inside its own
// call, and may send its old copy afterwards, from any thread. The next block puts the row back
// where the old copy landed, keeps every other change, and tells the host all eighteen.
TEST(LoadReport, NextBlockPutsTheRowBackOverTheHostsOldCopy)
{
    auto p = makePrepared();
    processOneBlock(*p);
    const std::map<std::string, float> before = {{"decay", plain(*p, "decay")},
                                                 {"preDelay", plain(*p, "preDelay")},
                                                 {"inHiCut", plain(*p, "inHiCut")},
                                                 {"width", plain(*p, "width")}};
    HostEar ear(*p);

    setPlain(*p, "verbAlgo", 14.0f); // Dark Chamber L
    editPlain(*p, "width", before.at("width")); // the user's own choice in the plug-in's window

    std::thread::id audioThread;
    onOtherThread([&] {
        audioThread = std::this_thread::get_id();
        // The host's old copy, as it arrives with a block.
        setPlain(*p, "decay", before.at("decay"));
        setPlain(*p, "preDelay", before.at("preDelay"));
        setPlain(*p, "inHiCut", before.at("inHiCut"));
        // A change of its own, to a value the row does not have.
        setPlain(*p, "roomSize", 33.0f);
        ear.takeChanges();
        processOneBlock(*p);
    });

    expectPlain(*p, "decay", 2.8f);
    expectPlain(*p, "preDelay", 20.0f);
    expectPlain(*p, "inHiCut", 9000.0f);
    expectPlain(*p, "roomSize", 33.0f);
    expectPlain(*p, "width", before.at("width"));
    expectPlain(*p, "diffusion", 60.0f);
    EXPECT_EQ(Probe::cutFilter(*p, Probe::Slot::inHiCut).getTargetCutoff(), 9000.0f);

    // The block told the host every one of the eighteen, as it now stands, from the audio thread.
    std::map<int, float> heard;
    for (const auto& change : ear.takeChanges()) {
        EXPECT_EQ(change.thread, audioThread);
        heard[change.index] = change.value;
    }
    EXPECT_EQ(heard.size(), rowIds.size());
    for (const char* id : rowIds) {
        SCOPED_TRACE(id);
        ASSERT_EQ(heard.count(indexOf(*p, id)), 1u);
        EXPECT_EQ(heard[indexOf(*p, id)], param(*p, id).getValue());
    }

    // Until the host has heard of the row (two more blocks), its old copy still gives way, also
    // on the thread that loaded; afterwards the old value is the host's own choice again.
    setPlain(*p, "decay", before.at("decay"));
    processOneBlock(*p);
    expectPlain(*p, "decay", 2.8f);
    processOneBlock(*p);
    setPlain(*p, "decay", before.at("decay"));
    processOneBlock(*p);
    expectPlain(*p, "decay", before.at("decay"));
}

// Automation written before the choice keeps sending a row parameter's old value with every
// block. It gives way to the row only until the host has heard of it, two blocks on; then it
// plays as written.
TEST(LoadReport, AutomationOfAnOldValuePlaysOnceTheHostHeardTheRow)
{
    auto p = makePrepared();
    processOneBlock(*p);
    const float oldDecay = plain(*p, "decay");
    std::vector<float> decays;
    onOtherThread([&] {
        setPlain(*p, "verbAlgo", 14.0f); // Dark Chamber L, decay 2.8 s
        for (int n = 0; n < 4; ++n) {
            setPlain(*p, "decay", oldDecay);
            processOneBlock(*p);
            decays.push_back(plain(*p, "decay"));
        }
    });
    const std::vector<float> expected = {2.8f, 2.8f, oldDecay, oldDecay};
    ASSERT_EQ(decays.size(), expected.size());
    for (std::size_t n = 0; n < decays.size(); ++n)
        EXPECT_NEAR(decays[n], expected[n], 1e-4f) << "block " << n;
}

// A host hands a block's changes over in one go, in an order of its own: a row parameter the user
// set after choosing can come ahead of the choice. It stands, as it would had it come second, also
// before the first block. A change made before an earlier block, from another thread, or well
// before the choice, an edit in the plug-in's window, and the host's old copy of an earlier
// choice still give way to the row.
TEST(LoadReport, HostValueAheadOfTheChoiceInOneBlockStands)
{
    enum class On { renderingThread, otherThread };
    enum class Before { nothing, block, pause, windowEdit };
    struct Case {
        const char* what;
        bool renderedBefore; // a block ran on this (the message) thread first
        On sends; // the host's values for Space Size and In Hi-Cut
        On chooses;
        Before between; // what comes between the host's values and the choice
        bool earlierChoice; // Dark Room L chosen first from another thread, not yet reported
        float roomSize;
        float inHiCut;
        bool stands;
    };
    constexpr auto rendering = On::renderingThread;
    constexpr auto other = On::otherThread;
    const Case cases[] = {
        {"same block, ahead of the choice", true, rendering, rendering, Before::nothing, false, 23, 5000, true},
        {"before the first block", false, other, other, Before::nothing, false, 23, 5000, true},
        {"a new value after an earlier choice", true, rendering, rendering, Before::nothing, true, 23, 5000, true},
        {"a block earlier", true, rendering, rendering, Before::block, false, 23, 5000, false},
        {"from another thread", true, other, rendering, Before::nothing, false, 23, 5000, false},
        {"well before the choice", false, rendering, rendering, Before::pause, false, 23, 5000, false},
        {"then an edit in the window", true, rendering, rendering, Before::windowEdit, false, 23, 5000, false},
        {"the old copy of an earlier choice", true, rendering, rendering, Before::nothing, true, 45, 17500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = makePrepared();
        if (c.renderedBefore)
            processOneBlock(*p);
        if (c.earlierChoice)
            onOtherThread([&] { setPlain(*p, "verbAlgo", 8.0f); });
        const auto hostSends = [&] {
            setPlain(*p, "roomSize", c.roomSize);
            setPlain(*p, "inHiCut", c.inHiCut);
        };
        const auto hostChooses = [&] { setPlain(*p, "verbAlgo", 14.0f); }; // Dark Chamber L: 70, 9000 Hz
        if (c.sends == other && c.chooses == other) {
            onOtherThread([&] {
                hostSends();
                hostChooses();
            });
        } else {
            if (c.sends == other)
                onOtherThread(hostSends);
            else
                hostSends();
            if (c.between == Before::block)
                processOneBlock(*p);
            if (c.between == Before::pause)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (c.between == Before::windowEdit) // the user's own order: Space Size, then the choice
            {
                editPlain(*p, "roomSize", c.roomSize + 1.0f);
                editPlain(*p, "inHiCut", c.inHiCut + 1.0f);
            }
            hostChooses();
        }
        for (int n = 0; n < 4; ++n)
            processOneBlock(*p);

        expectPlain(*p, "roomSize", c.stands ? c.roomSize : 70.0f);
        expectPlain(*p, "inHiCut", c.stands ? c.inHiCut : 9000.0f);
        EXPECT_EQ(Probe::cutFilter(*p, Probe::Slot::inHiCut).getTargetCutoff(), c.stands ? c.inHiCut : 9000.0f);
        expectPlain(*p, "decay", 2.8f);
        expectPlain(*p, "preDelay", 20.0f);
    }
}

// With no block coming (a host that is not processing), the message thread reports the row.
TEST(LoadReport, MessageThreadReportsWhenNoBlockComes)
{
    auto p = makePrepared();
    const float oldDecay = plain(*p, "decay");
    HostEar ear(*p);

    onOtherThread([&] { setPlain(*p, "verbAlgo", 8.0f); }); // a host's own thread: Dark Room L
    setPlain(*p, "decay", oldDecay); // its old copy, from another one
    ear.takeChanges();
    pumpUntil([&] { return plain(*p, "decay") != oldDecay; });
    pumpMessages(100);

    expectPlain(*p, "decay", 2.0f);
    std::map<int, float> heard;
    for (const auto& change : ear.takeChanges()) {
        EXPECT_EQ(change.thread, std::this_thread::get_id());
        heard[change.index] = change.value;
    }
    EXPECT_EQ(heard.size(), rowIds.size());
    EXPECT_EQ(heard[indexOf(*p, "decay")], param(*p, "decay").getValue());
}

// ---- Tail --------------------------------------------------------------------------------

TEST(Tail, FollowsDecayRoomSizeAndPreDelay)
{
    BoravelRoomAudioProcessor p;
    EXPECT_EQ(p.getLatencySamples(), 0);
    const auto tailWith = [&p](float decay, float roomSize, float preDelay) {
        setPlain(p, "decay", decay);
        setPlain(p, "roomSize", roomSize);
        setPlain(p, "preDelay", preDelay);
        return p.getTailLengthSeconds();
    };
    const double shortest = tailWith(0.1f, 0.0f, 0.0f);
    EXPECT_GT(shortest, 0.1);
    EXPECT_GT(tailWith(3.0f, 0.0f, 0.0f), shortest + 2.9);
    EXPECT_GT(tailWith(6.0f, 0.0f, 0.0f), tailWith(3.0f, 0.0f, 0.0f) + 3.0);
    EXPECT_NEAR(tailWith(1.0f, 0.0f, 250.0f) - tailWith(1.0f, 0.0f, 0.0f), 0.25, 1e-6);
    EXPECT_GT(tailWith(0.1f, 100.0f, 0.0f), shortest);
    EXPECT_LT(tailWith(6.0f, 100.0f, 250.0f), 30.0);
}

// The host hears of a changed tail from the message thread, once per change, whatever thread
// changed the setting; other settings do not disturb it.
TEST(Tail, ChangesReachTheHostFromTheMessageThread)
{
    auto p = makePrepared();
    HostEar ear(*p);
    pumpMessages(100);
    ASSERT_TRUE(ear.takeDisplayUpdates().empty());

    setPlain(*p, "mix", 40.0f);
    setPlain(*p, "colorAir", 70.0f);
    pumpMessages(150);
    EXPECT_TRUE(ear.takeDisplayUpdates().empty()) << "nothing that governs the tail changed";

    setPlain(*p, "decay", 4.0f);
    std::vector<std::pair<bool, std::thread::id>> updates;
    pumpUntil([&] {
        auto more = ear.takeDisplayUpdates();
        updates.insert(updates.end(), more.begin(), more.end());
        return !updates.empty();
    });
    pumpMessages(150);
    for (const auto& update : ear.takeDisplayUpdates())
        updates.push_back(update);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].first);
    EXPECT_EQ(updates[0].second, std::this_thread::get_id());

    // Automation on the audio thread, blocks rendered there, the message loop turning here.
    std::atomic<bool> done {false};
    std::thread audio([&] {
        for (int n = 0; n < 40; ++n) {
            setPlain(*p, "preDelay", static_cast<float>(n * 5));
            processOneBlock(*p);
            juce::Thread::sleep(5);
        }
        done = true;
    });
    while (!done)
        pumpMessages(10);
    audio.join();
    updates.clear();
    pumpUntil([&] {
        auto more = ear.takeDisplayUpdates();
        updates.insert(updates.end(), more.begin(), more.end());
        return !updates.empty();
    });
    EXPECT_FALSE(updates.empty());
    for (const auto& update : updates)
        EXPECT_EQ(update.second, std::this_thread::get_id());
}

// ---- Blocks of no samples ----------------------------------------------------------------

// A host that only flushes parameters sends blocks of no samples: they leave every later
// sample as it would have been, whatever state the processor is in. (Both runs seed the C
// library's generator alike, in case the reverb core draws from it.)
TEST(EmptyBlocks, ChangeNothing)
{
    const auto render = [](bool withEmptyBlocks) {
        std::srand(1);
        BoravelRoomAudioProcessor p;
        juce::AudioBuffer<float> empty(2, 0);
        if (withEmptyBlocks)
            process(p, empty); // before any preparation
        p.prepareToPlay(48000.0, 512);

        std::vector<float> out;
        std::uint32_t seed = 5u;
        for (int n = 0; n < 24; ++n) {
            if (n == 4)
                setPlain(p, "colorWarmth", 60.0f); // the oversampler runs
            if (n == 9)
                setPlain(p, "verbAlgo", 6.0f);
            if (n == 15)
                setPlain(p, "decay", 3.0f);
            if (withEmptyBlocks) {
                process(p, empty);
                process(p, empty);
            }
            juce::AudioBuffer<float> block(2, 512);
            fillNoise(block, seed);
            process(p, block);
            for (int c = 0; c < 2; ++c)
                out.insert(out.end(), block.getReadPointer(c), block.getReadPointer(c) + 512);
        }
        return out;
    };

    const auto expected = render(false);
    const auto flushed = render(true);
    ASSERT_EQ(flushed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(flushed[i], expected[i]) << "block " << i / 1024 << ", sample " << i % 512;
}

// ---- Floating-point modes ----------------------------------------------------------------

// The calling thread's floating-point modes, or as much of them as this machine shows.
unsigned floatingPointModes()
{
#if defined(__SSE__) || defined(_M_X64)
    return _mm_getcsr() & ~0x3fu; // without the sticky exception flags, which any arithmetic sets
#else
    return juce::FloatVectorOperations::areDenormalsDisabled() ? 1u : 0u;
#endif
}

// Preparing and processing run under flush-to-zero and denormals-are-zero but hand the calling
// thread back with the modes it came with: the host runs other code on it.
TEST(FloatingPointModes, CallersModesSurvivePreparationAndProcessing)
{
    const juce::ScopedNoDenormals restoreModesAfterwards;
    for (const bool flushing : {false, true}) {
        SCOPED_TRACE(flushing ? "caller flushes denormals" : "caller keeps denormals");
        juce::FloatVectorOperations::disableDenormalisedNumberSupport(flushing);
        const auto modes = floatingPointModes();

        BoravelRoomAudioProcessor p;
        p.prepareToPlay(44100.0, 256);
        EXPECT_EQ(floatingPointModes(), modes);
        processOneBlock(p);
        EXPECT_EQ(floatingPointModes(), modes);
        p.prepareToPlay(96000.0, 1024);
        EXPECT_EQ(floatingPointModes(), modes);
    }
}

} // namespace
