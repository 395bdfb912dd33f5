// What the module tests share: where the module and the result folders are, loading the module
// through JUCE's VST3 hosting as a host does, setting parameters the host's way, rendering, and
// the files through which a run on one platform is compared with the reference run on another.
#pragma once

#include "host_steps.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

namespace modhost {

inline constexpr const char* kPluginName = "Boravel Room Reverb Free Demo";
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;

// The processor's 27 parameter ids in the order hosts list them; the client adds its bypass last.
const std::vector<juce::String>& parameterIds();

// Set from the command line: the bundle under test, where results go, and (optionally) the
// results of the reference run to compare with.
struct Paths {
    juce::File bundle;
    juce::File results;
    std::optional<juce::File> reference;
};
Paths& paths();

// "windows" or "linux": the prefix of every result file.
juce::String platform();

std::vector<juce::PluginDescription> scan();
std::unique_ptr<juce::AudioPluginInstance> createInstance();

// A new instance prepared for 48 kHz and 512-sample blocks, with its first blocks processed.
std::unique_ptr<juce::AudioPluginInstance> runningInstance();

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& id);

// Sets a plain value of a parameter the tests touch (their ranges are in module_host.cpp) as one
// host gesture, the way a host's automation does.
void setPlain(juce::AudioPluginInstance& instance, const juce::String& id, float plain);
float getPlain(juce::AudioPluginInstance& instance, const juce::String& id);

// The host's steps (tests/host/host_steps.h), with this host's block size.
inline void runMessageLoop(int milliseconds = 30)
{
    hoststeps::runMessageLoop(milliseconds);
}
inline void process(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
{
    hoststeps::process(instance, buffer, kBlockSize);
}
inline void deliverParameterChanges(juce::AudioPluginInstance& instance)
{
    hoststeps::deliverParameterChanges(instance, kBlockSize);
}

// One line per parameter: index, host id, name, label, steps, default and current value as text.
juce::StringArray describeParameters(juce::AudioPluginInstance& instance);

// Result files of this run, and the reference run's file of the same name (without the prefix).
juce::File resultFile(const juce::String& name);
std::optional<juce::File> referenceFile(const juce::String& name);

void writeFloats(const juce::File& file, const juce::AudioBuffer<float>& buffer);
std::optional<juce::AudioBuffer<float>> readFloats(const juce::File& file, int channels);

} // namespace modhost
