// Early reflections: a fixed pattern of 18 taps per side read from each channel's recent
// input, pre-delayed, cross-fed to the other side and shaped by all-passes and first-order
// filters, then added to the scaled dry input.
#pragma once

#include "delay.h"
#include "iir.h"
#include "revbase.h"

#include <cstdint>

namespace rvb {

class earlyref_f : public revbase_f {
public:
    delayline_f tapLineL;
    delayline_f tapLineR;
    delay_f crossDelayR; // left reflections + left input, on their way to the right output
    delay_f crossDelayL; // right reflections + right input, on their way to the left output
    biquad_f crossAllpassL;
    biquad_f outAllpassL;
    biquad_f crossAllpassR;
    biquad_f outAllpassR;
    onepole_f lowPassL;
    onepole_f lowPassR;
    onepole_f highPassL;
    onepole_f highPassR;
    std::int32_t tapCountL = 0; // 0 while no table is installed
    std::int32_t tapCountR = 0;
    std::int32_t crossDelayLength = 0;
    float crossAllpassFrequency = 750.0f;
    float crossAllpassBandwidth = 4.0f;
    float outAllpassFrequency = 150.0f;
    float outAllpassBandwidth = 4.0f;
    float lowPassFrequency = 0.0f;
    float highPassFrequency = 0.0f;
    float* tapGainL = nullptr;
    float* tapGainR = nullptr;
    float* tapDelayL = nullptr; // samples, as floats
    float* tapDelayR = nullptr;
    // The tap delays truncated once per table load, so that rendering does no conversions.
    std::int32_t* tapOffsetL = nullptr;
    std::int32_t* tapOffsetR = nullptr;

    // The reflection pattern the renderer installs: delays in seconds, plain gains.
    static constexpr std::int32_t reflectionTaps = 18;
    static const float reflectionDelayL[reflectionTaps];
    static const float reflectionGainL[reflectionTaps];
    static const float reflectionDelayR[reflectionTaps];
    static const float reflectionGainR[reflectionTaps];

    earlyref_f();
    ~earlyref_f() override;

    void rebuild() override;
    void clear() override;
    // Allocates nothing. An output may be the very buffer of an input (in-place): every
    // input sample is read before the output sample of the same index is written.
    void process(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n) noexcept override;
    // Whether process writes its outputs (it leaves them untouched while no table is installed).
    bool writesOutput() const noexcept { return tapCountL != 0 && tapCountR != 0; }

    // A first-order filter that the output feeds into a signal of the owner's, run in the last
    // loop beside the reflections' own filters: target[c][i] becomes firstOrderTdf2Step (with b0,
    // b1, a1 and state[c]) of send x out[c][i] + target[c][i]. A target may be the input of its
    // side, but not an output. (The engine feeds its late reverb's input so, one pass fewer.)
    struct OutputFeed {
        float b0, b1, a1;
        float send;
        float state[2];
        float* target[2];
    };
    // process, feeding `feed` as well; nothing is fed while no table is installed (see
    // writesOutput).
    void processFeeding(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                        OutputFeed& feed) noexcept;

    // Installs a reflection table (delays in seconds, scaled by the sample rate and the
    // room factor). A table with the installed entry counts refills the tap arrays in place.
    // On an allocation failure no table stays installed and process() then leaves its
    // outputs untouched; std::bad_alloc propagates.
    void loadReflection(const float* delayL, const float* gainL, const float* delayR, const float* gainR,
                        std::int32_t countL, std::int32_t countR);

    void setCrossDelay(float ms);
    void setCrossAllpass(float hz, float octaves);
    void setOutAllpass(float hz, float octaves);
    void setLowPass(float hz);
    void setHighPass(float hz);

private:
    void render(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                OutputFeed* feed) noexcept;
    void releaseTaps() noexcept;
};

} // namespace rvb
