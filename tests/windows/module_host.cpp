/*
 * Opens the module under test, moves parameters between plain and normalised values, and keeps the
 * files by which two platforms are compared. The paths in paths() are shared by scanning, loading
 * and the result files, so main fills them before any test runs. Parameters are found through the
 * numeric id the VST3 host shows, and setPlain and getPlain use one range table, so they are
 * inverses of each other. Results carry a platform prefix, and the reference lookup takes only
 * files with a different one.
 */
#include "module_host.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace modhost {

// The order matters as much as the names: the identity test expects entry i at the host's index i,
// so a new id has to go in at its listed position.
const std::vector<juce::String>& parameterIds()
{
    static const std::vector<juce::String> ids = {
        "verbAlgo",      "focusStrength", "focusRecovery", "preDelay", "decay",         "diffusion",
        "colorAir",      "colorWarmth",   "roomSize",      "width",    "dampingHiFreq", "dampingHiMult",
        "dampingLoFreq", "dampingLoMult", "modRate",       "modDepth", "eqHiCut",       "eqLoCut",
        "earlySend",     "earlyLvl",      "lateLvl",       "inHiCut",  "inLoCut",       "inputGain",
        "mix",           "outputGain",    "pageNum",
    };
    return ids;
}

// One mutable object, built at the first call and shared by everything in the run.
Paths& paths()
{
    static Paths p;
    return p;
}

juce::String platform()
{
#if JUCE_WINDOWS
    return "windows";
#else
    return "linux";
#endif
}

std::vector<juce::PluginDescription> scan()
{
    return hoststeps::scan(paths().bundle);
}

std::unique_ptr<juce::AudioPluginInstance> createInstance()
{
    return hoststeps::createInstance(paths().bundle, kSampleRate, kBlockSize);
}

// A failed load comes back as null for the caller to assert on. Preparation has to come before the
// delivery, which processes audio.
std::unique_ptr<juce::AudioPluginInstance> runningInstance()
{
    auto instance = createInstance();
    if (instance != nullptr) {
        instance->prepareToPlay(kSampleRate, kBlockSize);
        deliverParameterChanges(*instance);
    }
    return instance;
}

// A VST3 host sees a number made from the string id, so the id is converted the same way before
// comparing. The flag has to agree with how the module made its ids, or lookups can fail. Returns
// null when nothing matches.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto vstId = juce::String(juce::VST3ClientExtensions::convertJuceParameterId(id, true));
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (hosted->getParameterID() == vstId)
                return parameter;
    return nullptr;
}

namespace {

struct Range {
    float start, end;
};

// Covers only the parameters the tests set or read; another id throws until its range is added
// here. The bounds must equal the plug-in's own, or setPlain would send a different value than the
// test names.
Range rangeOf(const juce::String& id)
{
    static const std::map<juce::String, Range> ranges = {
        {"verbAlgo", {0.0f, 20.0f}},      {"focusStrength", {0.0f, 100.0f}}, {"preDelay", {0.0f, 250.0f}},
        {"decay", {0.1f, 6.0f}},          {"diffusion", {0.0f, 100.0f}},     {"colorAir", {0.0f, 100.0f}},
        {"colorWarmth", {0.0f, 100.0f}},  {"roomSize", {0.0f, 100.0f}},      {"width", {0.0f, 100.0f}},
        {"lateLvl", {0.0f, 1.0f}},        {"mix", {0.0f, 100.0f}},           {"pageNum", {0.0f, 1.0f}},
        {"eqHiCut", {1000.0f, 20000.0f}}, {"inputGain", {-24.0f, 24.0f}},
    };
    const auto it = ranges.find(id);
    if (it == ranges.end())
        throw std::invalid_argument(("no range for " + id).toStdString());
    return it->second;
}

// For callers that cannot go on without the parameter: the exception fails the running test
// instead of passing a null on.
juce::AudioProcessorParameter& parameter(juce::AudioPluginInstance& instance, const juce::String& id)
{
    auto* p = findParameter(instance, id);
    if (p == nullptr)
        throw std::runtime_error(("the host shows no parameter " + id).toStdString());
    return *p;
}

} // namespace

// Maps linearly onto 0 to 1: preDelay 20 in 0 to 250 is sent as 0.08, inputGain 0 in -24 to 24 as
// 0.5. Nothing is clamped here, so the value must lie within the range. Call
// deliverParameterChanges before relying on its effect.
void setPlain(juce::AudioPluginInstance& instance, const juce::String& id, float plain)
{
    const auto range = rangeOf(id);
    auto& p = parameter(instance, id);
    p.beginChangeGesture();
    p.setValueNotifyingHost((plain - range.start) / (range.end - range.start));
    p.endChangeGesture();
}

float getPlain(juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto range = rangeOf(id);
    return range.start + parameter(instance, id).getValue() * (range.end - range.start);
}

// Lines follow the host's order. A parameter that is not a hosted one keeps an empty id, so the
// columns stay in place.
juce::StringArray describeParameters(juce::AudioPluginInstance& instance)
{
    juce::StringArray lines;
    const auto& parameters = instance.getParameters();
    for (int i = 0; i < parameters.size(); ++i) {
        auto* p = parameters[i];
        juce::String id;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            id = hosted->getParameterID();
        lines.add(juce::String(i) + " | " + id + " | " + p->getName(64) + " | " + p->getLabel() + " | "
                  + juce::String(p->getNumSteps()) + " | " + p->getText(p->getDefaultValue(), 32) + " | "
                  + p->getText(p->getValue(), 32));
    }
    return lines;
}

// Creates the folder on each call, so callers can write at once; "tail.txt" becomes
// "linux-tail.txt" on Linux.
juce::File resultFile(const juce::String& name)
{
    paths().results.createDirectory();
    return paths().results.getChildFile(platform() + "-" + name);
}

std::optional<juce::File> referenceFile(const juce::String& name)
{
    if (!paths().reference)
        return std::nullopt;
    const auto dir = *paths().reference;
    // The wildcard alone is too wide: "load.txt" would also match
    // "linux-parameters-after-load.txt". Comparing what follows the first hyphen settles it, so a
    // platform name must not contain one. Files of this platform are skipped, so a run is not
    // compared with itself.
    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false, "*-" + name))
        if (file.getFileName().fromFirstOccurrenceOf("-", false, false) == name
            && !file.getFileName().startsWith(platform() + "-"))
            return file;
    return std::nullopt;
}

// Raw floats without a header, all of channel 0 and then all of channel 1; readFloats relies on
// that layout.
void writeFloats(const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    // FileOutputStream appends to an existing file, so an earlier run's samples have to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk()) {
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return;
    }
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        out.write(buffer.getReadPointer(ch), sizeof(float) * static_cast<size_t>(buffer.getNumSamples()));
}

// The channel count is not stored, so the caller must pass the one used for writing, above zero.
// Two channels take 8 bytes a frame: 1152000 bytes give 144000 frames, and a size that does not
// divide evenly is refused.
std::optional<juce::AudioBuffer<float>> readFloats(const juce::File& file, int channels)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data) || data.getSize() % (sizeof(float) * static_cast<size_t>(channels)) != 0)
        return std::nullopt;
    const int frames = static_cast<int>(data.getSize() / (sizeof(float) * static_cast<size_t>(channels)));
    juce::AudioBuffer<float> buffer(channels, frames);
    const auto* floats = static_cast<const float*>(data.getData());
    // Channel ch starts ch * frames floats into the data.
    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom(ch, 0, floats + static_cast<size_t>(ch) * static_cast<size_t>(frames), frames);
    return buffer;
}

} // namespace modhost
