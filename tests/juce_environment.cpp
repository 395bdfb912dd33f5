// JUCE's message manager and the rest of its runtime for the whole test program: the parameter
// tree starts a timer, and parameter notifications expect an initialised JUCE.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class JuceEnvironment : public testing::Environment {
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new JuceEnvironment);

} // namespace
