// The processor's 27 automatable parameters: ids, names, ranges, defaults and choice lists.
// The order is the order in which hosts list them, and the ids are the keys of the saved state.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>

// Index of each parameter in creation order (host parameter index).
enum class ParameterIndex : int {
    verbAlgo,
    focusStrength,
    focusRecovery,
    preDelay,
    decay,
    diffusion,
    colorAir,
    colorWarmth,
    roomSize,
    width,
    dampingHiFreq,
    dampingHiMult,
    dampingLoFreq,
    dampingLoMult,
    modRate,
    modDepth,
    eqHiCut,
    eqLoCut,
    earlySend,
    earlyLvl,
    lateLvl,
    inHiCut,
    inLoCut,
    inputGain,
    mix,
    outputGain,
    pageNum,
};

inline constexpr std::size_t numParameters = 27;

// Ids in creation order, indexed by ParameterIndex.
inline constexpr std::array<const char*, numParameters> parameterIds = {
    "verbAlgo",    "focusStrength", "focusRecovery", "preDelay",      "decay",         "diffusion",     "colorAir",
    "colorWarmth", "roomSize",      "width",         "dampingHiFreq", "dampingHiMult", "dampingLoFreq", "dampingLoMult",
    "modRate",     "modDepth",      "eqHiCut",       "eqLoCut",       "earlySend",     "earlyLvl",      "lateLvl",
    "inHiCut",     "inLoCut",       "inputGain",     "mix",           "outputGain",    "pageNum",
};

constexpr const char* parameterId(ParameterIndex index) noexcept
{
    return parameterIds[static_cast<std::size_t>(index)];
}

// Version hint of every parameter id; hosts key automation on id and hint.
inline constexpr int parameterVersionHint = 1;

// Builds the 27 parameters in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
