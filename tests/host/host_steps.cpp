/*
 * Drives a hosted VST3 plug-in through JUCE for the tests. An instance comes from a fresh scan of
 * its bundle. Audio runs on a short-lived thread that is joined before the caller turns the
 * message loop, and parameter delivery repeats that cycle with silence.
 */
#include "host_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace hoststeps {

std::vector<juce::PluginDescription> scan(const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    std::vector<juce::PluginDescription> result;
    for (const auto* description : found)
        result.push_back(*description);
    return result;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::File& bundle, double sampleRate, int blockSize)
{
    const auto found = scan(bundle);
    // An empty scan and a bundle with several plug-ins both stop here, before front() is read.
    // ADD_FAILURE doesn't end the test, so callers must check for nullptr.
    if (found.size() != 1) {
        ADD_FAILURE() << "scanning " << bundle.getFullPathName() << " found " << found.size() << " plug-ins";
        return nullptr;
    }
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription(found.front(), sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "cannot instantiate the plug-in: " << error;
    return instance;
}

void runMessageLoop(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

void process(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize)
{
    std::thread audioThread([&] {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize) {
            // The last block takes the remainder: 1000 samples in blocks of 512 run as 512, then
            // 488.
            const int n = std::min(blockSize, buffer.getNumSamples() - start);
            // Refers to the caller's samples from start on without copying, so the output replaces
            // the input in place.
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            instance.processBlock(block, midi);
        }
    });
    audioThread.join();
    runMessageLoop(30);
}

void deliverParameterChanges(juce::AudioPluginInstance& instance, int blockSize)
{
    // One buffer carries both input and output, so it needs the larger channel count.
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    for (int round = 0; round < 3; ++round) {
        // Fresh silence each round, because processing overwrites the buffer with the plug-in's
        // output.
        juce::AudioBuffer<float> silence(channels, blockSize);
        silence.clear();
        process(instance, silence, blockSize);
    }
}

juce::MemoryBlock hostStateFor(const juce::MemoryBlock& component)
{
    juce::XmlElement head("VST3PluginState");
    head.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(head, state);
    return state;
}

} // namespace hoststeps
