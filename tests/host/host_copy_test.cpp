// A host that keeps its own copy of every parameter value and replays it to the processor, as
// Ardour 7 does: it queues its copy for the processor's next block, and a change of "Algorithm"
// reaches the processor through the edit controller first. JUCE's VST3 client passes on nothing
// the processor changes inside that call, so the host's copy still holds the old row when the
// block replays it. JUCE's own VST3 hosting keeps such a copy (the values it shows, queued for the
// next block when set), which makes it the host here.
#include "hosted_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

void expectClose(float actual, float expected, const juce::String& what)
{
    EXPECT_NEAR(actual, expected, 1e-4f * std::max(1.0f, std::abs(expected))) << what;
}

TEST(HostKeepingItsOwnCopy, AlgorithmChangeOutlastsTheReplayOfTheOldCopy)
{
    const struct {
        const char* what;
        int algorithm;
        bool ownDecay; // the host sets "Decay" itself after choosing the algorithm
    } cases[] = {
        {"the old copy replayed with the next block", 8, false},
        {"another row, and a decay of the host's own after it", 20, true},
    };
    constexpr float ownDecay = 3.3f;
    constexpr float ownDecayNormalised = (ownDecay - 0.1f) / 5.9f; // "Decay" runs from 0.1 to 6 s

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plugin = host::createInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
        host::deliverParameterChanges(*plugin);
        const auto& row = host::algorithmRow(c.algorithm);

        // The host queues its copy of the row's parameters for the processor ...
        for (const auto& entry : row.values) {
            auto* parameter = host::findParameter(*plugin, entry.first);
            ASSERT_NE(parameter, nullptr) << entry.first;
            parameter->setValue(parameter->getValue());
        }
        // ... and then the algorithm changes through the edit controller, which hands it to the
        // processor at once: the host is not playing. So does the host's own decay.
        host::findParameter(*plugin, "verbAlgo")->setValue(static_cast<float>(c.algorithm) / 20.0f);
        if (c.ownDecay)
            host::findParameter(*plugin, "decay")->setValue(ownDecayNormalised);

        // One block replays the copy on the audio thread.
        juce::AudioBuffer<float> block(2, host::kBlockSize);
        block.clear();
        host::process(*plugin, block);

        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        const auto stored = host::storedValues(state);
        ASSERT_TRUE(stored.has_value());
        expectClose(stored->at("verbAlgo"), static_cast<float>(c.algorithm), "verbAlgo in the processor");
        for (const auto& [id, value] : row.values) {
            const float expected = c.ownDecay && id == "decay" ? ownDecay : value;
            expectClose(stored->at(id), expected, id + " in the processor");
            expectClose(host::hostValue(*plugin, id), expected, id + " as the host shows it");
        }
        plugin->releaseResources();
    }
}

} // namespace
