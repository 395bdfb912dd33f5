// Algorithm changes and saved states as a host drives them: through the hosted parameters, blocks
// processed on the audio thread, and the component state the host stores in its project.
#include "hosted_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

float tolerance(const juce::String& id)
{
    const auto& s = host::parameterInfo(id);
    return (s.end - s.start) * 1e-5f;
}

// Sets plain values as a host does and lets the plug-in receive them.
void apply(juce::AudioPluginInstance& plugin, const std::map<juce::String, float>& values)
{
    for (const auto& [id, value] : values)
        host::setHostValue(plugin, id, value);
    host::deliverParameterChanges(plugin);
}

std::unique_ptr<juce::AudioPluginInstance> runningInstance()
{
    auto plugin = host::createInstance();
    if (plugin != nullptr) {
        plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
        host::deliverParameterChanges(*plugin);
    }
    return plugin;
}

juce::MemoryBlock hostState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

class HostedAlgorithms : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin = runningInstance();
        ASSERT_NE(plugin, nullptr);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    void set(const std::map<juce::String, float>& values) { apply(*plugin, values); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// Choosing an algorithm in the host sets the eighteen parameters of its row, in the processor and in
// what the host shows, and leaves the others alone.
TEST_F(HostedAlgorithms, AlgorithmChosenByTheHostSetsItsRow)
{
    const std::map<juce::String, float> untouched = {{"mix", 35.0f},
                                                     {"colorAir", 20.0f},
                                                     {"colorWarmth", 15.0f},
                                                     {"focusStrength", 10.0f},
                                                     {"inputGain", -3.0f}};
    set(untouched);

    for (const int index : {4, 20, 8, 1}) {
        const auto& row = host::algorithmRow(index);
        SCOPED_TRACE(row.name);
        set({{"verbAlgo", float(index)}});

        auto* algorithm = host::findParameter(*plugin, "verbAlgo");
        ASSERT_NE(algorithm, nullptr);
        EXPECT_EQ(algorithm->getCurrentValueAsText(), row.name);

        // The processor's own values first, so a failure shows whether the load or its report to the host failed.
        const auto stored = host::storedValues(hostState(*plugin));
        ASSERT_TRUE(stored.has_value());
        for (const auto& [id, value] : row.values) {
            SCOPED_TRACE(id + " in the processor");
            ASSERT_EQ(stored->count(id), 1u);
            EXPECT_NEAR(stored->at(id), value, tolerance(id));
        }
        for (const auto& [id, value] : row.values) {
            SCOPED_TRACE(id + " as the host shows it");
            EXPECT_NEAR(host::hostValue(*plugin, id), value, tolerance(id));
        }
        for (const auto& [id, value] : untouched) {
            SCOPED_TRACE(id + " is not part of the row");
            EXPECT_NEAR(stored->at(id), value, tolerance(id));
            EXPECT_NEAR(host::hostValue(*plugin, id), value, tolerance(id));
        }
    }
}

// The component state carries the processor's parameter document: every parameter once, by id, with
// its plain value, the same the host shows.
TEST_F(HostedAlgorithms, StateHoldsEveryParameterByIdAndPlainValue)
{
    const std::map<juce::String, float> edits = {{"decay", 4.5f},
                                                 {"roomSize", 70.0f},
                                                 {"mix", 40.0f},
                                                 {"inputGain", -4.5f},
                                                 {"pageNum", 1.0f}};
    set(edits);

    const auto document = host::storedDocument(hostState(*plugin));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "PARAMS");

    std::vector<juce::String> ids;
    for (const auto* child : document->getChildIterator()) {
        EXPECT_EQ(child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute("id");
        ids.push_back(id);
        SCOPED_TRACE(id);
        const float value = float(child->getDoubleAttribute("value"));
        EXPECT_NEAR(value, host::hostValue(*plugin, id), tolerance(id));
        if (const auto edit = edits.find(id); edit != edits.end()) {
            EXPECT_NEAR(value, edit->second, tolerance(id));
        }
    }
    std::vector<juce::String> expected;
    for (const auto& s : host::declaredParameters())
        expected.push_back(s.id);
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.compare(b) < 0; });
    EXPECT_EQ(ids, expected);
}

// Another instance restored from a saved state reports exactly the saved values, whether or not the
// saved algorithm is the one it has loaded: a restore never lets an algorithm load overwrite them.
TEST(HostedState, RestoredInstanceReportsTheSavedValues)
{
    const struct {
        const char* what;
        std::map<juce::String, float> algorithm;
        std::map<juce::String, float> edits;
        bool bypassed;
    } cases[] = {
        {"same algorithm as a new instance, bypassed",
         {},
         {{"mix", 35.0f},
          {"colorAir", 20.0f},
          {"colorWarmth", 15.0f},
          {"decay", 4.2f},
          {"roomSize", 80.0f},
          {"pageNum", 1.0f},
          {"inputGain", -6.0f},
          {"outputGain", 3.0f},
          {"focusRecovery", 600.0f},
          {"eqHiCut", 9000.0f}},
         true},
        {"another algorithm, edited after loading",
         {{"verbAlgo", 4.0f}},
         {{"decay", 3.3f},
          {"roomSize", 77.0f},
          {"width", 20.0f},
          {"diffusion", 30.0f},
          {"preDelay", 60.0f},
          {"modDepth", 80.0f},
          {"modRate", 2.0f},
          {"dampingHiMult", 0.9f},
          {"dampingLoMult", 0.7f},
          {"dampingLoFreq", 500.0f},
          {"dampingHiFreq", 12000.0f},
          {"earlySend", 0.3f},
          {"earlyLvl", 0.4f},
          {"lateLvl", 0.6f},
          {"inHiCut", 9000.0f},
          {"inLoCut", 200.0f},
          {"eqHiCut", 8000.0f},
          {"eqLoCut", 300.0f},
          {"mix", 50.0f}},
         false},
        {"another algorithm as loaded", {{"verbAlgo", 20.0f}}, {}, false},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto saved = runningInstance();
        ASSERT_NE(saved, nullptr);
        apply(*saved, c.algorithm);
        apply(*saved, c.edits);
        if (c.bypassed) {
            saved->getBypassParameter()->setValueNotifyingHost(1.0f);
            host::deliverParameterChanges(*saved);
        }
        const auto state = hostState(*saved);

        const auto stored = host::storedValues(state);
        ASSERT_TRUE(stored.has_value());
        for (const auto& [id, value] : c.edits)
            ASSERT_NEAR(stored->at(id), value, tolerance(id)) << id << " did not reach the saving instance";

        auto restored = host::createInstance();
        ASSERT_NE(restored, nullptr);
        restored->setStateInformation(state.getData(), int(state.getSize()));
        host::runMessageLoop();

        // The processor's values and what the host shows, both read back after the restore.
        EXPECT_EQ(restored->getBypassParameter()->getValue(), c.bypassed ? 1.0f : 0.0f);
        const auto restoredStored = host::storedValues(hostState(*restored));
        ASSERT_TRUE(restoredStored.has_value());
        EXPECT_EQ(stored->size(), std::size_t(host::kNumProcessorParameters));
        for (const auto& [id, value] : *stored) {
            SCOPED_TRACE(id);
            EXPECT_NEAR(restoredStored->at(id), value, tolerance(id));
            EXPECT_NEAR(host::hostValue(*restored, id), value, tolerance(id));
        }
    }
}

} // namespace
