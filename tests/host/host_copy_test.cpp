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
#include <thread>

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

// ---- A host that replays its copy at any moment, as Ardour 7 does ----------------------------
//
// Ardour keeps its own copy of every value. It pushes that copy through the edit controller when
// it reads values or saves (which is also where a choice made in its generic editor reaches the
// processor, on its own thread), and replays queued values and automation with the next block on
// its processing thread. The processor's change of the eighteen inside such a call goes unheard
// until the processor reports it. Here JUCE's VST3 hosting is that host, driven step by step.
// Steps, separated by blanks:
//   c<n>    the host chooses algorithm n through the edit controller, on its message thread
//   a<n>    the host's automation chooses algorithm n with a block, on the audio thread
//   a<n>+r  the same, with the host's copy of the eighteen replayed in that very block
//   r       the host pushes its copy of the eighteen through the edit controller
//   R       the host replays its copy of the eighteen with a block
//   s       the host reads the plug-in's state
//   b       one block
//   i       the host's message loop turns for a while (its timers, the plug-in's own ticks)
//           JUCE's hosting passes a value set on its audio thread to the edit controller only when
//           its message loop turns, so the loop turns after such a choice before any other one:
//           otherwise the host itself would hand the plug-in its older choice afterwards.
//   u       the user sets Space Size to 37 % through the host
class ReplayingHost {
public:
    explicit ReplayingHost(juce::AudioPluginInstance& p) : plugin(p) {}

    void run(const juce::String& steps)
    {
        for (const auto& step : juce::StringArray::fromTokens(steps, " ", ""))
            runStep(step);
    }

    int lastChoice = 1;
    bool userSpaceSize = false;

private:
    void runStep(const juce::String& step)
    {
        const auto choose = [this](int row) {
            lastChoice = row;
            userSpaceSize = false;
            host::findParameter(plugin, "verbAlgo")->setValue(static_cast<float>(row) / 20.0f);
        };
        if (step.startsWith("c")) {
            choose(step.substring(1).getIntValue());
        } else if (step.startsWith("a")) {
            const bool withCopy = step.endsWith("+r");
            block([&] {
                choose(step.substring(1).getIntValue());
                if (withCopy)
                    replayCopy();
            });
        } else if (step == "r") {
            replayCopy();
        } else if (step == "R") {
            block([this] { replayCopy(); });
        } else if (step == "s") {
            juce::MemoryBlock state;
            plugin.getStateInformation(state);
        } else if (step == "b") {
            block([] {});
        } else if (step == "i") {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(120);
        } else if (step == "u") {
            userSpaceSize = true;
            host::setHostValue(plugin, "roomSize", 37.0f);
        } else {
            FAIL() << "unknown step " << step;
        }
    }

    // The eighteen as the host shows them, sent back to the plug-in.
    void replayCopy()
    {
        for (const auto& entry : host::algorithmRow(1).values) {
            auto* parameter = host::findParameter(plugin, entry.first);
            parameter->setValue(parameter->getValue());
        }
    }

    // One block on a thread of the host's own; what comes with the block is done there first.
    template <typename Fn> void block(Fn&& withTheBlock)
    {
        std::thread audio([&] {
            withTheBlock();
            juce::AudioBuffer<float> buffer(2, host::kBlockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            plugin.processBlock(buffer, midi);
        });
        audio.join();
    }

    juce::AudioPluginInstance& plugin;
};

TEST(HostReplayingItsCopy, LastChosenAlgorithmWinsInAnyOrder)
{
    const char* sequences[] = {
        // A choice, the host's copy pushed at once, the state read before any block.
        "c14 r s",
        "c14 s r s",
        // A second choice after a first one the host heard of, with or without its timers between.
        "c14 b c20 r s",
        "a14 b i c20 r s",
        "c14 b b i c20 r s",
        "c14 i c7 r s b",
        // Automation: a choice and the host's copy in one block, or the copy in the next one.
        "a14+r",
        "a14 b b a20+r",
        "a20 b i c14 R s",
        // Three choices in a row.
        "c7 b i c14 b i c20 r s",
        "c7 c14 c20 r s",
        "c7 c14 c20 R s",
        "a7 a14 r a20+r s",
        "c7 r s c14 r s c20 r s",
        // Back to the first row.
        "c14 b i c1 r s",
        // The user's own Space Size after the choice stands, before or after the host heard of it.
        "c14 r u s",
        "c14 u r s",
        "a14 b b i u s",
        "c7 b i c20 r s u R",
    };

    for (const char* sequence : sequences) {
        SCOPED_TRACE(sequence);
        auto plugin = host::createInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
        host::deliverParameterChanges(*plugin);

        ReplayingHost hostModel(*plugin);
        hostModel.run(sequence);
        // Afterwards the host runs on for a while and saves.
        hostModel.run("b b b i b");
        juce::MemoryBlock saved;
        plugin->getStateInformation(saved);

        auto expected = host::algorithmRow(hostModel.lastChoice).values;
        if (hostModel.userSpaceSize)
            expected["roomSize"] = 37.0f;
        const auto stored = host::storedValues(saved);
        ASSERT_TRUE(stored.has_value());
        expectClose(stored->at("verbAlgo"), static_cast<float>(hostModel.lastChoice), "verbAlgo in the state");
        for (const auto& [id, value] : expected) {
            expectClose(stored->at(id), value, id + " in the state");
            expectClose(host::hostValue(*plugin, id), value, id + " as the host shows it");
        }
        plugin->releaseResources();

        // Reopened, the project plays and shows the same.
        auto reopened = host::createInstance();
        ASSERT_NE(reopened, nullptr);
        reopened->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        reopened->prepareToPlay(host::kSampleRate, host::kBlockSize);
        host::deliverParameterChanges(*reopened);
        juce::MemoryBlock resaved;
        reopened->getStateInformation(resaved);
        const auto restored = host::storedValues(resaved);
        ASSERT_TRUE(restored.has_value());
        for (const auto& [id, value] : expected) {
            expectClose(restored->at(id), value, id + " after reopening");
            expectClose(host::hostValue(*reopened, id), value, id + " as the host shows it after reopening");
        }
        reopened->releaseResources();
    }
}

} // namespace
