// Steps every test host takes with the plug-in, the same for the Linux and the Windows test hosts:
// scanning and instantiating the module, turning the message loop and processing blocks on an
// audio thread of its own.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace hoststeps {

// What JUCE's VST3 hosting finds in the bundle.
std::vector<juce::PluginDescription> scan(const juce::File& bundle);

// The bundle's one plug-in, instantiated; a test failure and nullptr when that cannot be done.
std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::File& bundle, double sampleRate, int blockSize);

// Lets the message thread handle what the plug-in handed to it, as a host's main loop does.
void runMessageLoop(int milliseconds);

// Processes the buffer in blocks of the given size on a separate thread, as a host's audio
// thread does, then turns the message loop.
void process(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize);

// Processes a few silent blocks, turning the message loop in between: what a running host does
// anyway, and what carries parameter changes in both directions.
void deliverParameterChanges(juce::AudioPluginInstance& instance, int blockSize);

// What a host stores for the module: the component state inside JUCE's host-side wrapping, as
// the hosted instance's setStateInformation takes it.
juce::MemoryBlock hostStateFor(const juce::MemoryBlock& component);

} // namespace hoststeps
