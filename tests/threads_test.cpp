// Algorithm changes, cut-filter automation, state restores and state reads arriving on other
// threads while one thread renders (and itself applies host automation before each block, as the
// VST3 client does). Run under ThreadSanitizer by tools/test.sh --tsan; bounded in time and
// iterations. tests/host/hosted_threads_test.cpp does the same through the built module.
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace test_support;
using Clock = std::chrono::steady_clock;

constexpr auto kDuration = std::chrono::milliseconds(1500);
constexpr int kBlockSize = 256;

// Saved states with moderate gains: whatever mix of them and of the algorithms the threads
// leave, the output stays well below this.
constexpr float kOutputBound = 8.0f;

std::vector<std::vector<char>> savedStates()
{
    std::vector<std::vector<char>> states;
    const struct {
        float algorithm, mix, air, warmth, eqHiCut, inLoCut;
    } settings[] = {
        {2.0f, 100.0f, 0.0f, 0.0f, 12000.0f, 20.0f},
        {6.0f, 40.0f, 80.0f, 0.0f, 3000.0f, 400.0f},
        {13.0f, 70.0f, 0.0f, 90.0f, 20000.0f, 20.0f},
        {19.0f, 100.0f, 50.0f, 50.0f, 1000.0f, 1000.0f},
    };
    for (const auto& s : settings) {
        BoravelRoomAudioProcessor p;
        setPlain(p, "verbAlgo", s.algorithm);
        setPlain(p, "mix", s.mix);
        setPlain(p, "colorAir", s.air);
        setPlain(p, "colorWarmth", s.warmth);
        setPlain(p, "eqHiCut", s.eqHiCut);
        setPlain(p, "inLoCut", s.inLoCut);
        states.push_back(saveState(p));
    }
    return states;
}

TEST(Threads, LoadsAutomationAndRestoresWhileRendering)
{
    const auto states = savedStates();
    auto p = makePrepared(48000.0, kBlockSize);
    auto& algorithm = param(*p, "verbAlgo");
    juce::RangedAudioParameter* cuts[] = {&param(*p, "inHiCut"), &param(*p, "inLoCut"), &param(*p, "eqHiCut"),
                                          &param(*p, "eqLoCut")};

    std::atomic<bool> stop {false};
    std::atomic<int> running {0};
    const auto deadline = Clock::now() + kDuration;
    const auto keepGoing = [&](int iteration, int cap) {
        return !stop.load() && iteration < cap && Clock::now() < deadline;
    };

    // The audio thread.
    std::atomic<int> blocks {0}, nonFinite {0};
    std::atomic<float> loudest {0.0f};
    std::thread audio([&] {
        ++running;
        juce::AudioBuffer<float> buffer(2, kBlockSize);
        juce::MidiBuffer midi;
        std::uint32_t noise = 3u;
        for (int n = 0; keepGoing(n, 20000); ++n) {
            if (n % 7 == 0) // host automation delivered on this thread, just before the block
                algorithm.setValueNotifyingHost(static_cast<float>((n / 7) % 21) / 20.0f);
            fillNoise(buffer, noise);
            p->processBlock(buffer, midi);
            if (!allFinite(buffer))
                ++nonFinite;
            loudest.store(std::max(loudest.load(), peak(buffer)));
            ++blocks;
        }
    });

    std::atomic<int> loads {0}, automations {0}, restores {0};
    std::thread loader([&] {
        ++running;
        for (int n = 0; keepGoing(n, 5000); ++n) {
            algorithm.setValueNotifyingHost(static_cast<float>((n * 5) % 21) / 20.0f);
            p->loadAlgorithm(n % 23 == 22 ? 40 : n % 21); // an index beyond the table now and then
            ++loads;
            std::this_thread::yield();
        }
    });
    std::thread automation([&] {
        ++running;
        std::uint32_t state = 9u;
        for (int n = 0; keepGoing(n, 50000); ++n) {
            state = state * 1664525u + 1013904223u;
            cuts[n % 4]->setValueNotifyingHost(static_cast<float>(state >> 8) / 16777216.0f);
            ++automations;
        }
    });
    std::thread restorer([&] {
        ++running;
        for (int n = 0; keepGoing(n, 2000); ++n) {
            restoreState(*p, states[static_cast<std::size_t>(n) % states.size()]);
            ++restores;
            // A state read settles a load the host may not have heard of yet.
            if (n % 3 == 0)
                saveState(*p);
            std::this_thread::yield();
        }
    });

    for (auto* t : {&audio, &loader, &automation, &restorer})
        t->join();
    stop = true;

    EXPECT_EQ(running.load(), 4);
    EXPECT_GT(blocks.load(), 10);
    EXPECT_GT(loads.load(), 10);
    EXPECT_GT(automations.load(), 10);
    EXPECT_GT(restores.load(), 10);
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_LT(loudest.load(), kOutputBound);

    // Afterwards one thread settles everything: the last restore's values, the engine block and
    // the cut filters follow them.
    for (const char* id : parameterIds) {
        const auto& range = param(*p, id).getNormalisableRange();
        EXPECT_GE(plain(*p, id), range.start) << id;
        EXPECT_LE(plain(*p, id), range.end) << id;
    }
    restoreState(*p, states[1]);
    juce::AudioBuffer<float> buffer(2, kBlockSize);
    for (int n = 0; n < 3; ++n) {
        buffer.clear();
        process(*p, buffer);
    }
    EXPECT_EQ(Probe::pendingLoad(*p), -1);
    EXPECT_EQ(saveState(*p), states[1]);
    using Slot = Probe::Slot;
    EXPECT_EQ(Probe::cutFilter(*p, Slot::inHiCut).getTargetCutoff(), plain(*p, "inHiCut"));
    EXPECT_EQ(Probe::cutFilter(*p, Slot::inLoCut).getTargetCutoff(), plain(*p, "inLoCut"));
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqHiCut).getTargetCutoff(), plain(*p, "eqHiCut"));
    EXPECT_EQ(Probe::cutFilter(*p, Slot::eqLoCut).getTargetCutoff(), plain(*p, "eqLoCut"));
    EXPECT_EQ(Probe::engineParams(*p).decay, plain(*p, "decay"));
    EXPECT_EQ(Probe::engineParams(*p).diffusion, plain(*p, "diffusion") * 0.0095f);
}

// Hosts may destroy an instance on a thread of their own while the message thread runs the
// instance's ticks. Each instance here has a load waiting to be reported, so its ticks have work.
TEST(Threads, DestroyedOffTheMessageThreadWhileTicksRun)
{
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        auto p = makePrepared(48000.0, kBlockSize);
        setPlain(*p, "verbAlgo", static_cast<float>(n % 21));
        std::atomic<bool> gone {false};
        std::thread destroyer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + 9 * (n % 4)));
            p.reset();
            gone = true;
        });
        while (!gone)
            pumpMessages(1);
        destroyer.join();
    }
    pumpMessages(100); // what the destroyers left to the message thread goes here
}

} // namespace
