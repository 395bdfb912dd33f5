// Saved state through the host: a state saved by one instance restores in another, and a state
// saved by the module on the other platform restores to the same parameters (projects move
// between machines).
#include "module_host.h"

#include <gtest/gtest.h>

namespace {

void applySettings(juce::AudioPluginInstance& instance)
{
    modhost::setPlain(instance, "verbAlgo", 20.0f); // "Vocal Room L"
    modhost::deliverParameterChanges(instance);
    modhost::setPlain(instance, "decay", 3.25f);
    modhost::setPlain(instance, "roomSize", 70.0f);
    modhost::setPlain(instance, "colorWarmth", 25.0f);
    modhost::setPlain(instance, "mix", 80.0f);
    modhost::setPlain(instance, "pageNum", 1.0f);
    modhost::deliverParameterChanges(instance);
}

juce::StringArray restoredParameters(const juce::MemoryBlock& state)
{
    auto instance = modhost::runningInstance();
    if (instance == nullptr)
        return {};
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    modhost::deliverParameterChanges(*instance);
    auto lines = modhost::describeParameters(*instance);
    instance->releaseResources();
    return lines;
}

// The state of an instance set up the same way on every platform, and what that instance shows.
struct Saved {
    juce::MemoryBlock state;
    juce::StringArray parameters;
};

Saved savedState()
{
    Saved saved;
    auto instance = modhost::runningInstance();
    if (instance == nullptr)
        return saved;
    applySettings(*instance);
    EXPECT_NEAR(modhost::getPlain(*instance, "decay"), 3.25f, 1e-4f);
    saved.parameters = modhost::describeParameters(*instance);
    instance->getStateInformation(saved.state);
    instance->releaseResources();
    return saved;
}

TEST(State, SavedStateRestoresInANewInstance)
{
    const auto saved = savedState();
    ASSERT_GT(saved.state.getSize(), 0u);
    ASSERT_TRUE(modhost::resultFile("state.bin").replaceWithData(saved.state.getData(), saved.state.getSize()));

    const auto restored = restoredParameters(saved.state);
    ASSERT_EQ(restored.size(), saved.parameters.size());
    for (int i = 0; i < saved.parameters.size(); ++i)
        EXPECT_EQ(restored[i], saved.parameters[i]);
}

TEST(State, StateSavedOnTheOtherPlatformRestoresTheSame)
{
    const auto reference = modhost::referenceFile("state.bin");
    if (!reference)
        GTEST_SKIP() << "no reference run to compare with";
    juce::MemoryBlock theirs;
    ASSERT_TRUE(reference->loadFileAsData(theirs));

    const auto fromTheirs = restoredParameters(theirs);
    const auto fromOurs = restoredParameters(savedState().state);
    ASSERT_EQ(fromTheirs.size(), fromOurs.size());
    ASSERT_GT(fromOurs.size(), 0);
    for (int i = 0; i < fromOurs.size(); ++i)
        EXPECT_EQ(fromTheirs[i], fromOurs[i]);
}

} // namespace
