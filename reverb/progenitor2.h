// The late reverb as the engine renders it: a diffusion front end (two ten-stage cascades
// of modulated all-passes and four plain all-passes per channel, with a cross mix), the
// tank of progenitor_f with a biquad all-pass in each loop return, fractal noise on the
// modulation and the all-pass feedbacks, 30 output taps, modulated output combs and the
// wet/dry mix.
#pragma once

#include "allpass.h"
#include "iir.h"
#include "noise.h"
#include "progenitor.h"

#include <cstdint>

namespace rvb {

class progenitor2_f : public progenitor_f {
public:
    static constexpr std::int32_t cascadeStages = 10;
    static constexpr std::int32_t plainAllpasses = 4;
    static constexpr std::int32_t extraOutputTapCount = 19;
    static const std::int32_t referenceCascadeL[cascadeStages];
    static const std::int32_t referenceCascadeR[cascadeStages];
    static const std::int32_t referenceAllpassL[plainAllpasses];
    static const std::int32_t referenceAllpassR[plainAllpasses];
    static const std::int32_t referenceExtraOutputTaps[extraOutputTapCount];
    static constexpr std::int32_t referenceCascadeModulation = 10;
    static constexpr std::int32_t noiseTableLength = 32768;

    float allpassmFeedback = 0.78f; // the cascade stages hold it negated
    float modulationNoise = 0.09f;
    float feedbackNoise = 0.06f;
    float allpassFeedback = 0.78f;
    float crossMix = 0.4f;
    float biquadAllpassFrequency = 150.0f;
    float biquadAllpassBandwidth = 4.0f;
    biquad_f biquadAllpassL, biquadAllpassR;
    fractalnoise_f noise {noiseTableLength};
    allpassm_f allpassmL[cascadeStages];
    allpassm_f allpassmR[cascadeStages];
    allpass_f allpassL[plainAllpasses];
    allpass_f allpassR[plainAllpasses];
    std::int32_t extraOutputTaps[extraOutputTapCount] = {};

    progenitor2_f();
    ~progenitor2_f() override;

    void rebuild() override;
    void clear() override;
    void process(const float* inL, const float* inR, float* outL, float* outR, std::int32_t count) override;

    void setAllpassmFeedback(float g);
    float getAllpassmFeedback() const noexcept { return allpassmFeedback; }
    void setAllpassFeedback(float g);
    float getAllpassFeedback() const noexcept { return allpassFeedback; }
    void setModulationNoise(float amount) noexcept { modulationNoise = amount; }
    void setFeedbackNoise(float amount) noexcept { feedbackNoise = amount; }
    void setCrossMix(float amount) noexcept { crossMix = amount; }
    void setBiquadAllpass(float hz, float octaves);

    // Where the modulated lines read, per sample of a chunk, for one depth and direction.
    static constexpr std::int32_t chunkLength = 512;
    static constexpr std::int32_t cascadeWindowLength = 2 * chunkLength;
    struct OffsetTable {
        std::int32_t whole[chunkLength];
        float fraction[chunkLength]; // for a linear read only
        float keep[chunkLength]; // for an all-pass interpolation only: 1 - fraction, worked out in double
        std::int32_t largestWhole;
    };

private:
    // The noise and the oscillators do not depend on the audio, and the front end (DC cuts,
    // cascades, plain all-passes) and the output stage are feed-forward. A block is therefore
    // rendered in chunks, one unit (or a left and right pair of units) at a time over the chunk;
    // the cascades run in two parts, each the interpolation of all its stages first, stretch by
    // stretch, and then the rest of each stage. The tank (a loop) runs a block at a time, shorter
    // than any of its lines: both halves side by side, the back of the loop over the whole block,
    // then the loop filters, then the front; the output taps are read from the lines around the
    // block. Every unit sees exactly its per-sample arithmetic. Signals of both channels are mostly
    // kept interleaved (left, right), as the renderers hold them in two lanes of one register.
    bool built = false; // every line sized by a completed rebuild

    float chunkMod[chunkLength] = {}; // g, the smoothed first oscillator with noise
    float chunkFbNoise[chunkLength] = {}; // nf, the feedback noise
    float chunkMod2[chunkLength] = {}; // g2, the smoothed second oscillator
    OffsetTable cascadeUp = {}; // cascade reads at +g
    OffsetTable cascadeDown = {}; // cascade reads at -g
    OffsetTable tankUp = {}; // tank all-pass reads at +g
    OffsetTable tankDown = {}; // tank all-pass reads at -g
    OffsetTable tripleOffsetsL = {}; // first line of the left triple all-pass (+g)
    OffsetTable tripleOffsetsR = {}; // first line of the right triple all-pass (-g)
    OffsetTable ownOffsetsL = {}; // units whose depth differs from their group's
    OffsetTable ownOffsetsR = {};
    OffsetTable ownOffsetsTank = {};
    // Interleaved per-sample values of left and right units, as the lanes take them.
    float cascadeFeedback[2][2 * chunkLength] = {}; // even and odd stages
    float scratchFeedback[2 * chunkLength] = {}; // a stage set apart from its group
    // What the cascade stages' reads reach of their lines, a stretch at a time, and their
    // interpolated values.
    float cascadeWindows[2 * cascadeStages][cascadeWindowLength] = {};
    float cascadeInterps[cascadeStages][2 * chunkLength] = {};
    float negatedFbNoise[chunkLength] = {}; // -nf
    float combGain[2 * chunkLength] = {}; // g2, -g2
    float front[2 * chunkLength] = {}; // DC cut, then cascade output
    float diffuseLeft[chunkLength] = {}; // plain all-pass output
    float diffuseRight[chunkLength] = {};
    float tapSum[2 * chunkLength] = {}; // output tap sums
    // The tank, a block at a time: what the right half pushes into its last delay (the left
    // half's return), the left half's returns, and the value of every output tap term.
    static constexpr std::int32_t tapTermCount = 31;
    float pushedRight[chunkLength] = {};
    float returnLeft[chunkLength] = {};
    float returnRight[chunkLength] = {};
    // (Rows a cache line longer than the chunk: the tap pass reads every row at once, and rows a
    // multiple of 4 KiB apart would share a few cache sets.)
    float tapTerms[tapTermCount][chunkLength + 16] = {};

    // The reads of one depth and direction over the chunk: the fractions for a linear read
    // (`linear`), else the all-pass interpolation's weights.
    void fillOffsets(OffsetTable& table, float depth, float sign, std::int32_t count, bool linear = false) noexcept;
    const OffsetTable& offsetsFor(const allpassm_f& stage, const OffsetTable& shared, float modSign, OffsetTable& own,
                                  std::int32_t count) noexcept;
    void renderChunk(const float* inL, const float* inR, float* outL, float* outR, std::int32_t count) noexcept;
    void renderModulation(const float* inL, const float* inR, std::int32_t count) noexcept;
    void renderFrontEnd(std::int32_t count) noexcept;
    void renderCascades(std::int32_t count) noexcept;
    void renderTank(std::int32_t count) noexcept;
    void renderOutput(const float* inL, const float* inR, float* outL, float* outR, std::int32_t count) noexcept;
};

} // namespace rvb
