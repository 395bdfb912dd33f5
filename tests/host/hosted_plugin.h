// What the host-level tests share: finding and instantiating the built module through JUCE's VST3
// hosting, the plug-in's parameters as hosts must see them, driving blocks as a host's audio thread
// does, and reading the processor's own values out of a saved state.
#pragma once

#include "host_steps.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace host {

inline constexpr const char* kPluginName = "Boravel Room Reverb Free Demo";
inline constexpr int kNumProcessorParameters = 27;
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;

juce::File bundle();

// Scans a bundle with JUCE's VST3 format as a host's plug-in scanner does.
std::vector<juce::PluginDescription> scan(const juce::File& bundleToScan);

// A new instance created from the scanned description; not prepared, so its buses can still change.
std::unique_ptr<juce::AudioPluginInstance> createInstance();

// One parameter as the processor declares it. Choice parameters run from 0 to their last index.
struct ParameterInfo {
    const char* id;
    const char* name;
    float start;
    float end;
    float defaultValue;
    bool isChoice;

    float toNormalised(float plain) const { return (plain - start) / (end - start); }
    float toPlain(float normalised) const { return start + normalised * (end - start); }
};

// The processor's parameters in the order hosts list them.
const std::vector<ParameterInfo>& declaredParameters();
const ParameterInfo& parameterInfo(const juce::String& id);

// The parameter the host shows for a processor parameter id: the VST3 client publishes each under a
// hash of its id, so a host's automation keeps pointing at the same parameter across versions.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& id);

// Plain value as the host sees it, mapped with the parameter's linear range.
float hostValue(juce::AudioPluginInstance& instance, const juce::String& id);

// Sets a plain value the way a host's generic editor or automation lane does.
void setHostValue(juce::AudioPluginInstance& instance, const juce::String& id, float plain);

// The host's steps (host_steps.h), with this host's block size.
inline void runMessageLoop(int milliseconds = 30)
{
    hoststeps::runMessageLoop(milliseconds);
}
inline void process(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize = kBlockSize)
{
    hoststeps::process(instance, buffer, blockSize);
}
inline void deliverParameterChanges(juce::AudioPluginInstance& instance)
{
    hoststeps::deliverParameterChanges(instance, kBlockSize);
}

// The parameter values the processor itself stored, read from the component part of a host state.
std::optional<std::map<juce::String, float>> storedValues(const juce::MemoryBlock& hostState);

// The processor's own state document inside a host state, or null when there is none.
std::unique_ptr<juce::XmlElement> storedDocument(const juce::MemoryBlock& hostState);

// Values of the eighteen preset-controlled parameters for one algorithm, in plain units.
struct AlgorithmRow {
    int index;
    const char* name;
    std::map<juce::String, float> values;
};
const std::vector<AlgorithmRow>& algorithmRows();
const AlgorithmRow& algorithmRow(int index);

} // namespace host
