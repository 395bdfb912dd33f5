/*
 * Gives the host tests their expected values and the means to compare them with a running
 * instance. The parameter table holds each range, and the conversions between plain and normalised
 * values go through it, so a wrong range there shifts both what a test sets and what it reads.
 * Parameters are found in the instance by the id the VST3 client publishes, not by position or
 * name. Saved states are unwrapped down to the processor's own document, which lets a test check
 * the processor separately from the host's view. Unknown ids and algorithm indices throw, while
 * unreadable states come back empty.
 */
#include "hosted_plugin.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace host {

juce::File bundle()
{
    return juce::File(BRR_VST3_BUNDLE);
}

std::vector<juce::PluginDescription> scan(const juce::File& bundleToScan)
{
    return hoststeps::scan(bundleToScan);
}

std::unique_ptr<juce::AudioPluginInstance> createInstance()
{
    return hoststeps::createInstance(bundle(), kSampleRate, kBlockSize);
}

const std::vector<ParameterInfo>& declaredParameters()
{
    // Written out by hand as the expectation the instance is checked against, in the order hosts
    // must list it. Columns are id, name, start, end, default and whether it is a choice. The
    // table is built on the first call and lives until the program ends, so references into it
    // stay valid.
    static const std::vector<ParameterInfo> declared = {
        {"verbAlgo", "Algorithm", 0.0f, 20.0f, 1.0f, true},
        {"focusStrength", "Strength", 0.0f, 100.0f, 0.0f, false},
        {"focusRecovery", "Recovery", 10.0f, 1200.0f, 150.0f, false},
        {"preDelay", "PreDelay", 0.0f, 250.0f, 0.0f, false},
        {"decay", "Decay", 0.1f, 6.0f, 1.5f, false},
        {"diffusion", "Diffuse", 0.0f, 100.0f, 60.0f, false},
        {"colorAir", "Air", 0.0f, 100.0f, 0.0f, false},
        {"colorWarmth", "Warmth", 0.0f, 100.0f, 0.0f, false},
        {"roomSize", "Space Size", 0.0f, 100.0f, 50.0f, false},
        {"width", "Space Width", 0.0f, 100.0f, 100.0f, false},
        {"dampingHiFreq", "Freq", 1000.0f, 20000.0f, 6000.0f, false},
        {"dampingHiMult", "Mult", 0.0f, 1.0f, 0.5f, false},
        {"dampingLoFreq", "Freq", 20.0f, 1000.0f, 200.0f, false},
        {"dampingLoMult", "Mult", 0.0f, 1.0f, 0.3f, false},
        {"modRate", "Rate", 0.02f, 5.0f, 0.2f, false},
        {"modDepth", "Depth", 0.0f, 100.0f, 40.0f, false},
        {"eqHiCut", "HiCut", 1000.0f, 20000.0f, 12000.0f, false},
        {"eqLoCut", "LoCut", 20.0f, 1000.0f, 100.0f, false},
        {"earlySend", "ER Send", 0.0f, 1.0f, 0.7f, false},
        {"earlyLvl", "ER Lvl", 0.0f, 1.0f, 0.7f, false},
        {"lateLvl", "Late Lvl", 0.0f, 1.0f, 0.9f, false},
        {"inHiCut", "In Hi-Cut", 1000.0f, 20000.0f, 20000.0f, false},
        {"inLoCut", "In Lo-Cut", 20.0f, 1000.0f, 20.0f, false},
        {"inputGain", "IN", -24.0f, 24.0f, 0.0f, false},
        {"mix", "MIX", 0.0f, 100.0f, 100.0f, false},
        {"outputGain", "OUT", -24.0f, 24.0f, 0.0f, false},
        {"pageNum", "Page", 0.0f, 1.0f, 0.0f, true},
    };
    return declared;
}

// Returns a reference, so there is no null to hand back: a mistyped id throws and names itself in
// the test's failure.
const ParameterInfo& parameterInfo(const juce::String& id)
{
    for (const auto& s : declaredParameters())
        if (id == s.id)
            return s;
    throw std::invalid_argument(("no parameter " + id).toStdString());
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& id)
{
    // The host knows the parameter by the decimal text of its hashed id, so the plain id is
    // converted the same way before comparing. The flag changes the resulting number and must
    // match how the plug-in makes its ids.
    const auto vstId = juce::String(juce::VST3ClientExtensions::convertJuceParameterId(id, true));
    // The id is available just on the hosted parameter type, hence the cast; entries of another
    // type are passed over.
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (hosted->getParameterID() == vstId)
                return parameter;
    return nullptr;
}

float hostValue(juce::AudioPluginInstance& instance, const juce::String& id)
{
    auto* parameter = findParameter(instance, id);
    if (parameter == nullptr)
        throw std::runtime_error(("the host shows no parameter " + id).toStdString());
    return parameterInfo(id).toPlain(parameter->getValue());
}

void setHostValue(juce::AudioPluginInstance& instance, const juce::String& id, float plain)
{
    auto* parameter = findParameter(instance, id);
    if (parameter == nullptr)
        throw std::runtime_error(("the host shows no parameter " + id).toStdString());
    // The gesture brackets the change as a user's edit would. Values are not clamped on the way:
    // an input gain of 12 dB becomes (12 + 24) / 48 = 0.75, and a value outside the range would
    // leave 0 to 1.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameterInfo(id).toNormalised(plain));
    parameter->endChangeGesture();
}

// A host state is nested: binary XML whose IComponent child holds, as text, the component's state,
// which is binary XML again. A failure at any layer gives null, and the caller owns the returned
// document.
std::unique_ptr<juce::XmlElement> storedDocument(const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), int(hostState.getSize()));
    if (head == nullptr)
        return nullptr;
    const auto* component = head->getChildByName("IComponent");
    if (component == nullptr)
        return nullptr;
    juce::MemoryBlock componentState;
    // This reads the MemoryBlock's own text format, which starts with the size and differs from
    // standard Base64, so a general decoder would not do.
    if (!componentState.fromBase64Encoding(component->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(componentState.getData(), int(componentState.getSize()));
}

std::optional<std::map<juce::String, float>> storedValues(const juce::MemoryBlock& hostState)
{
    const auto document = storedDocument(hostState);
    if (document == nullptr)
        return std::nullopt;
    std::map<juce::String, float> values;
    // Looks at direct children that carry an id. A repeated id keeps its last value, a missing
    // value reads as 0, and a document without such children gives an empty map, distinct from
    // nullopt.
    for (const auto* child : document->getChildIterator())
        if (child->hasAttribute("id"))
            values[child->getStringAttribute("id")] = float(child->getDoubleAttribute("value"));
    return values;
}

const std::vector<AlgorithmRow>& algorithmRows()
{
    // Room size, width, diffusion and modulation depth are stored as fractions in the algorithm table
    // and shown as percentages.
    const auto row = [](int index, const char* name, float roomSize, float width, float decay, float diffusion,
                        float preDelay, float modDepth, float modRate, float hiMult, float loMult, float loFreq,
                        float hiFreq, float inHiCut, float inLoCut, float eqHiCut, float eqLoCut) {
        return AlgorithmRow {index,
                             name,
                             {{"roomSize", roomSize},
                              {"width", width},
                              {"decay", decay},
                              {"diffusion", diffusion},
                              {"preDelay", preDelay},
                              {"modDepth", modDepth},
                              {"modRate", modRate},
                              {"dampingHiMult", hiMult},
                              {"dampingLoMult", loMult},
                              {"dampingLoFreq", loFreq},
                              {"dampingHiFreq", hiFreq},
                              {"inHiCut", inHiCut},
                              {"inLoCut", inLoCut},
                              {"eqHiCut", eqHiCut},
                              {"eqLoCut", eqLoCut},
                              {"earlySend", 1.0f},
                              {"earlyLvl", 1.0f},
                              {"lateLvl", 1.0f}}};
    };
    static const std::vector<AlgorithmRow> rows = {
        row(1, "Classic Room M", 45, 65, 1.2f, 65, 25, 35, 0.18f, 0.6f, 0, 200, 3000, 17500, 40, 16000, 80),
        row(4, "Bright Room M", 40, 100, 1.1f, 75, 15, 45, 0.25f, 0.45f, 0, 160, 8000, 17500, 80, 15000, 120),
        row(7, "Dark Room M", 42, 30, 1.35f, 55, 10, 30, 0.15f, 0.8f, 0.5f, 80, 1500, 10000, 60, 6500, 150),
        row(8, "Dark Room L", 55, 30, 2.0f, 55, 12, 35, 0.18f, 0.8f, 0.5f, 80, 1500, 10000, 60, 6500, 150),
        row(14, "Dark Chamber L", 70, 30, 2.8f, 60, 20, 55, 0.3f, 0.75f, 0.55f, 90, 1700, 9000, 60, 7000, 150),
        row(20, "Vocal Room L", 45, 65, 1.2f, 70, 10, 45, 0.22f, 0.5f, 0.2f, 120, 6500, 14000, 100, 12000, 150),
    };
    return rows;
}

// Searches by algorithm index, not by position: 4 gives the second row. The table covers a
// selection of the algorithms, so an index such as 2 throws.
const AlgorithmRow& algorithmRow(int index)
{
    for (const auto& r : algorithmRows())
        if (r.index == index)
            return r;
    throw std::invalid_argument("no such algorithm row in the test table");
}

} // namespace host
