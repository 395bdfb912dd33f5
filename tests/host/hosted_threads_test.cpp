// The built module under a host's threads at once, as ThreadSanitizer sees them (tools/test.sh
// --tsan): the audio thread renders and delivers automation of the algorithm (and the host's copy
// of the eighteen) with its blocks, while the message thread chooses algorithms through the edit
// controller, restores and reads saved states, and turns the message loop, where the plug-in
// reports its loads. Bounded in time and iterations.
#include "hosted_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kDuration = std::chrono::milliseconds(1500);
// JUCE's hosting takes a MessageManagerLock for each restore and each state read, and on the
// message thread such a lock leaves its entry mutex held (MessageManager::Lock::exit): the thread
// sanitizer's deadlock detector follows at most 64 held mutexes per thread.
constexpr int kMaxStateCalls = 16;

void replayHostsCopy(juce::AudioPluginInstance& plugin)
{
    for (const auto& entry : host::algorithmRow(1).values) {
        auto* parameter = host::findParameter(plugin, entry.first);
        parameter->setValue(parameter->getValue());
    }
}

juce::MemoryBlock stateWith(int algorithm, float mix)
{
    auto plugin = host::createInstance();
    if (plugin == nullptr)
        return {};
    plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
    host::setHostValue(*plugin, "verbAlgo", static_cast<float>(algorithm));
    host::setHostValue(*plugin, "mix", mix);
    host::deliverParameterChanges(*plugin);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    plugin->releaseResources();
    return state;
}

TEST(HostedThreads, ChoicesRestoresAndStateReadsWhileRendering)
{
    const std::vector<juce::MemoryBlock> states = {stateWith(2, 100.0f), stateWith(13, 60.0f), stateWith(19, 30.0f)};
    for (const auto& state : states)
        ASSERT_GT(state.getSize(), 0u);

    auto plugin = host::createInstance();
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
    host::deliverParameterChanges(*plugin);
    auto* algorithm = host::findParameter(*plugin, "verbAlgo");

    std::atomic<bool> stop {false};
    std::atomic<int> blocks {0}, nonFinite {0};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, host::kBlockSize);
        juce::MidiBuffer midi;
        std::uint32_t noise = 7u;
        for (int n = 0; !stop.load() && n < 20000; ++n) {
            if (n % 5 == 0) // automation of the algorithm, now and then with the host's copy
                algorithm->setValue(static_cast<float>((n / 5) % 21) / 20.0f);
            if (n % 10 == 0)
                replayHostsCopy(*plugin);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i) {
                    noise = noise * 1664525u + 1013904223u;
                    buffer.setSample(c, i, (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 0.5f);
                }
            plugin->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (!std::isfinite(buffer.getSample(c, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    // The message thread: the host's own calls.
    int choices = 0, restores = 0, reads = 0;
    const auto deadline = Clock::now() + kDuration;
    for (int n = 0; Clock::now() < deadline && n < 3000; ++n) {
        switch (n % 4) {
        case 0:
            algorithm->setValue(static_cast<float>((n * 7) % 21) / 20.0f);
            replayHostsCopy(*plugin);
            ++choices;
            break;
        case 1: {
            if (restores >= kMaxStateCalls)
                break;
            const auto& state = states[static_cast<std::size_t>(n / 4) % states.size()];
            plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            ++restores;
            break;
        }
        case 2: {
            if (reads >= kMaxStateCalls)
                break;
            juce::MemoryBlock state;
            plugin->getStateInformation(state);
            ++reads;
            break;
        }
        default: juce::MessageManager::getInstance()->runDispatchLoopUntil(5); break;
        }
    }
    stop = true;
    audio.join();

    EXPECT_GT(blocks.load(), 10);
    EXPECT_GT(choices, 10);
    EXPECT_GT(restores, 10);
    EXPECT_GT(reads, 10);
    EXPECT_EQ(nonFinite.load(), 0);

    // Settled on one thread, the last restore stands, in the processor and in the host's view.
    plugin->setStateInformation(states[1].getData(), static_cast<int>(states[1].getSize()));
    host::deliverParameterChanges(*plugin);
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    const auto stored = host::storedValues(saved);
    ASSERT_TRUE(stored.has_value());
    EXPECT_NEAR(stored->at("verbAlgo"), 13.0f, 1e-3f);
    EXPECT_NEAR(stored->at("mix"), 60.0f, 1e-3f);
    EXPECT_NEAR(host::hostValue(*plugin, "mix"), 60.0f, 1e-3f);
    EXPECT_NEAR(host::hostValue(*plugin, "verbAlgo"), 13.0f, 1e-3f);
    plugin->releaseResources();
}

} // namespace
