/*
 * Builds the parameter list that the processor hands to its value tree state on construction. The
 * algorithm choice goes in first, then the continuous parameters through one local helper, and the
 * page choice last. The order of these calls fixes the host index, so it has to match
 * ParameterIndex entry by entry.
 */
#include "ParameterLayout.h"

#include "AlgorithmPresets.h"

#include <memory>

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Continuous, linear mapping between plain and normalised values: interval 0, skew 1.
    auto addFloatParameter = [&layout](ParameterIndex index, const char* name, float start, float end,
                                       float defaultValue) {
        // The index only looks up the id here; the parameter's position comes from when the helper
        // is called. The default is a plain value, not a normalised one.
        layout.add(
            std::make_unique<juce::AudioParameterFloat>(juce::ParameterID {parameterId(index), parameterVersionHint},
                                                        name, juce::NormalisableRange<float>(start, end, 0.0f, 1.0f),
                                                        defaultValue, juce::AudioParameterFloatAttributes()));
    };

    juce::StringArray algorithmNames;
    // The choice number is later used as the row number in algorithmPresets, so the names must
    // keep the table's order.
    for (const auto& preset : algorithmPresets)
        algorithmNames.add(juce::String(preset.name.data(), preset.name.size()));

    // Changing the algorithm changes eighteen other parameters, which hosts learn from "meta".
    layout.add(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID {parameterId(ParameterIndex::verbAlgo), parameterVersionHint}, "Algorithm", algorithmNames,
        defaultAlgorithm, juce::AudioParameterChoiceAttributes().withMeta(true)));

    using P = ParameterIndex;
    // The processor's readers copy these ranges and defaults: values are clamped to the range, and
    // a non-finite one becomes the default.
    addFloatParameter(P::focusStrength, "Strength", 0.0f, 100.0f, 0.0f);
    addFloatParameter(P::focusRecovery, "Recovery", 10.0f, 1200.0f, 150.0f);
    addFloatParameter(P::preDelay, "PreDelay", 0.0f, 250.0f, 0.0f);
    addFloatParameter(P::decay, "Decay", 0.1f, 6.0f, 1.5f);
    // Percentages are scaled on the way to the engine: 60 here becomes 60 x 0.0095 = 0.57.
    addFloatParameter(P::diffusion, "Diffuse", 0.0f, 100.0f, 60.0f);
    addFloatParameter(P::colorAir, "Air", 0.0f, 100.0f, 0.0f);
    addFloatParameter(P::colorWarmth, "Warmth", 0.0f, 100.0f, 0.0f);
    addFloatParameter(P::roomSize, "Space Size", 0.0f, 100.0f, 50.0f);
    addFloatParameter(P::width, "Space Width", 0.0f, 100.0f, 100.0f);
    // The high and low damping pairs share the names "Freq" and "Mult"; only their ids tell them
    // apart.
    addFloatParameter(P::dampingHiFreq, "Freq", 1000.0f, 20000.0f, 6000.0f);
    addFloatParameter(P::dampingHiMult, "Mult", 0.0f, 1.0f, 0.5f);
    addFloatParameter(P::dampingLoFreq, "Freq", 20.0f, 1000.0f, 200.0f);
    addFloatParameter(P::dampingLoMult, "Mult", 0.0f, 1.0f, 0.3f);
    // The minimum must stay above zero, because the push to the engine divides by this rate.
    addFloatParameter(P::modRate, "Rate", 0.02f, 5.0f, 0.2f);
    addFloatParameter(P::modDepth, "Depth", 0.0f, 100.0f, 40.0f);
    addFloatParameter(P::eqHiCut, "HiCut", 1000.0f, 20000.0f, 12000.0f);
    addFloatParameter(P::eqLoCut, "LoCut", 20.0f, 1000.0f, 100.0f);
    addFloatParameter(P::earlySend, "ER Send", 0.0f, 1.0f, 0.7f);
    addFloatParameter(P::earlyLvl, "ER Lvl", 0.0f, 1.0f, 0.7f);
    addFloatParameter(P::lateLvl, "Late Lvl", 0.0f, 1.0f, 0.9f);
    addFloatParameter(P::inHiCut, "In Hi-Cut", 1000.0f, 20000.0f, 20000.0f);
    addFloatParameter(P::inLoCut, "In Lo-Cut", 20.0f, 1000.0f, 20.0f);
    addFloatParameter(P::inputGain, "IN", -24.0f, 24.0f, 0.0f);
    addFloatParameter(P::mix, "MIX", 0.0f, 100.0f, 100.0f);
    addFloatParameter(P::outputGain, "OUT", -24.0f, 24.0f, 0.0f);

    layout.add(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID {parameterId(P::pageNum), parameterVersionHint},
                                                     "Page", juce::StringArray {"Front", "Advanced"}, 0));

    return layout;
}
