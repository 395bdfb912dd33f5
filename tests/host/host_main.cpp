// JUCE stays initialised for the whole run, with the main thread as the message thread: hosts
// create, configure and save plug-ins there, and the module expects exactly that.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace {

class JuceEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
    return RUN_ALL_TESTS();
}
