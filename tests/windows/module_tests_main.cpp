// brr_module_tests BUNDLE.vst3 RESULTS_DIR [REFERENCE_DIR] [GoogleTest options]
// JUCE stays initialised for the whole run, with the main thread as the message thread: hosts
// create, configure and save plug-ins there.
#include "module_host.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

class JuceEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

juce::File absolute(const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: brr_module_tests BUNDLE.vst3 RESULTS_DIR [REFERENCE_DIR] [GoogleTest options]\n";
        return 2;
    }
    auto& paths = modhost::paths();
    paths.bundle = absolute(argv[1]);
    paths.results = absolute(argv[2]);
    if (argc == 4)
        paths.reference = absolute(argv[3]);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
    return RUN_ALL_TESTS();
}
