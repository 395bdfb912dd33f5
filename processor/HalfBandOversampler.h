// The saturator's 2x oversampler: JUCE's dsp::Oversampling as the saturator sets it up (one
// polyphase IIR half-band stage, maximum quality, no integer latency), computed the same way.
// The all-pass coefficients come from JUCE's own design; each section runs JUCE's step in
// JUCE's order, and tiny states snap to zero after each pass as JUCE's do, so the result has
// JUCE's bits. Channels run in pairs: the direct and the delayed all-pass path of both channels
// of a pair in the four lanes of one register, so one pass serves both channels.
#pragma once

#include "FloatLanes.h"

#include <array>
#include <vector>

class HalfBandOversampler {
public:
    // More all-pass sections per path than the design needs at maximum quality.
    static constexpr int maxSections = 6;

    // Designs the filters and sizes the buffers for this many channels and input samples per
    // block; every state starts at zero. Allocates; not for the audio thread.
    void prepare(int numChannels, int maxBlockSize);
    // Zeroes every filter state.
    void reset() noexcept;

    // Up-samples samples [offset, offset + numSamples) of the first numChannels channels into
    // the oversampled buffer (numSamples at most the prepared block size). Tells whether every
    // input sample was finite.
    bool up(const float* const* input, int numChannels, int offset, int numSamples) noexcept;
    // Down-samples the oversampled buffer back into samples [offset, offset + numSamples) of
    // output. Tells whether every output sample is finite.
    bool down(float* const* output, int numChannels, int offset, int numSamples) noexcept;

    // Sample j (0 .. 2 x numSamples - 1) of channel c of the oversampled buffer.
    float& oversampled(int channel, int j) noexcept
    {
        const auto pair = static_cast<std::size_t>(channel / 2);
        const auto i = static_cast<std::size_t>(j / 2);
        return buffer[(pair * static_cast<std::size_t>(maxBlock) + i) * 4
                      + static_cast<std::size_t>((j % 2) * 2 + channel % 2)];
    }
    // The oversampled samples of channel pair p (channels 2p and 2p + 1), 4 per input sample as
    // oversampled() lays them out. A pair's missing second channel holds values from the first
    // that down() leaves out, so a function may run over all of them alike.
    float* pairSamples(int pair) noexcept
    {
        return buffer.data() + static_cast<std::size_t>(pair) * static_cast<std::size_t>(maxBlock) * 4;
    }

    int getNumChannels() const noexcept { return channels; }
    int getMaxBlockSize() const noexcept { return maxBlock; }
    bool isPrepared() const noexcept { return maxBlock > 0; }

    // One path's sections in lanes: the direct path's in lanes 0 and 1, the delayed path's in
    // lanes 2 and 3; the sections both paths have first, then those only the direct path has.
    struct Sections {
        std::array<FloatLanes, maxSections> alphas;
        int shared = 0;
        int directOnly = 0;
    };

private:
    int channels = 0;
    int pairs = 0;
    int maxBlock = 0;
    Sections upSections, downSections;
    std::vector<FloatLanes> upStates; // maxSections per pair
    std::vector<FloatLanes> downStates; // maxSections per pair
    std::vector<FloatLanes> delays; // per pair, lanes 0 and 1: the delayed path's last output
    std::vector<float> buffer; // per pair and input sample: even 0, even 1, odd 0, odd 1
    std::vector<float> unusedOutput; // where the missing second channel of a pair goes
};
