#include "host_steps.h"

#include <algorithm>
#include <thread>

namespace hoststeps {

void runMessageLoop(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

void process(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize)
{
    std::thread audioThread([&] {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize) {
            const int n = std::min(blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            instance.processBlock(block, midi);
        }
    });
    audioThread.join();
    runMessageLoop(30);
}

void deliverParameterChanges(juce::AudioPluginInstance& instance, int blockSize)
{
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    for (int round = 0; round < 3; ++round) {
        juce::AudioBuffer<float> silence(channels, blockSize);
        silence.clear();
        process(instance, silence, blockSize);
    }
}

} // namespace hoststeps
