// The 21 room algorithms: a display name plus the values that loading one writes into eighteen
// parameters and into the engine's settings block. The row index is the value of "verbAlgo".
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct AlgorithmPreset {
    std::string_view name; // display name and choice text of "verbAlgo"
    float roomSize; // 0..1 ("roomSize" is this times 100)
    float width; // 0..1 ("width" is this times 100)
    float decay; // s
    float diffusion; // 0..1 ("diffusion" is this times 100)
    float preDelay; // ms
    float modDepth; // 0..1 ("modDepth" is this times 100)
    float modRate; // Hz
    float dampingHiMult;
    float dampingLoMult;
    float dampingLoFreq; // Hz
    float dampingHiFreq; // Hz
    float inHiCut; // Hz, input low-pass
    float inLoCut; // Hz, input high-pass
    float eqHiCut; // Hz, wet low-pass
    float eqLoCut; // Hz, wet high-pass
    float earlySend;
    float earlyLvl;
    float lateLvl;
    float spare2; // for the engine block's field of the same name, which nothing reads
};

inline constexpr std::size_t numAlgorithms = 21;
// "Classic Room M": the choice default and the algorithm a new instance loads.
inline constexpr int defaultAlgorithm = 1;

extern const std::array<AlgorithmPreset, numAlgorithms> algorithmPresets;
