// Saved states from damaged projects, restored through the module as a host does: their JUCE
// private-data trailer is damaged (a length past the end of the stream, property counts in the
// hundreds of millions), the plug-in's own state in front of it is intact. The restore returns,
// brings back that state and leaves the bypass the host had set as it was.
#include "damaged_states.h"
#include "module_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The parameter values of the plug-in's own state document inside a component state.
std::map<juce::String, double> ownValues(const juce::MemoryBlock& component)
{
    std::map<juce::String, double> values;
    if (const auto document = juce::AudioProcessor::getXmlFromBinary(component.getData(), int(component.getSize())))
        for (const auto* child : document->getChildIterator())
            values[child->getStringAttribute("id")] = child->getDoubleAttribute("value");
    return values;
}

std::map<juce::String, double> savedValues(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    const auto head = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    juce::MemoryBlock component;
    if (head == nullptr || head->getChildByName("IComponent") == nullptr
        || !component.fromBase64Encoding(head->getChildByName("IComponent")->getAllSubText()))
        return {};
    return ownValues(component);
}

TEST(DamagedState, OwnStateRestoresAndTheTrailerIsIgnored)
{
    for (const auto& damaged : damagedStates()) {
        SCOPED_TRACE(damaged.name);
        const juce::MemoryBlock component(damaged.bytes.data(), damaged.bytes.size());
        const auto expected = ownValues(component);
        ASSERT_FALSE(expected.empty());

        auto instance = modhost::runningInstance();
        ASSERT_NE(instance, nullptr);
        instance->getBypassParameter()->setValueNotifyingHost(1.0f);
        modhost::deliverParameterChanges(*instance);

        const auto state = hoststeps::hostStateFor(component);
        instance->setStateInformation(state.getData(), int(state.getSize()));
        modhost::deliverParameterChanges(*instance);

        EXPECT_EQ(instance->getBypassParameter()->getValue(), 1.0f);
        const auto restored = savedValues(*instance);
        for (const auto& [id, value] : expected) {
            SCOPED_TRACE(id);
            ASSERT_EQ(restored.count(id), 1u);
            EXPECT_NEAR(restored.at(id), value, 1e-4 * std::max(1.0, std::abs(value)));
        }
        instance->releaseResources();
    }
}

} // namespace
