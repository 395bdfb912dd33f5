// The reverb engine: maps the processor's reverb settings onto the early reflections and the
// late reverb, feeds the late reverb with the input plus a send of the early reflections,
// splits the late reverb's output into two damping bands and writes early and late sound
// into the processor's wet buffer.
#pragma once

#include "DampingFilters.h"
#include "earlyref.h"
#include "progenitor2.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The settings the processor hands to the engine. The engine compares and copies it as one
// 68-byte block, byte for byte, so it stays a plain block of seventeen 4-byte fields.
struct ReverbParams {
    float earlySend = 1.0f; // early reflections into the late reverb, 0..1
    float spare1 = 0.0f; // carried, never read
    float earlyLvl = 1.0f; // 0..1
    float lateLvl = 1.0f; // 0..1
    float roomSize = 0.5f; // 0..1, mapped to both room factors
    float width = 1.0f; // 0..1; the late cross mix follows 1 - width
    float decay = 1.5f; // seconds, 0.1..10
    float diffusion = 0.6f; // both late all-pass feedbacks become 0.95 x this
    float spare2 = 0.05f; // carried, never read
    float preDelay = 0.0f; // ms, 0..250; delays the early reflections only, on purpose (see applyParameters)
    float modRate = 0.2f; // Hz, 0.05..5
    float modDepth = 0.4f; // carried, never read: the Depth knob has never changed the sound, on purpose
    float dampingHiMult = 0.5f; // high band at -20 x this dB
    float dampingLoMult = 0.25f; // low band at -10 x this dB
    float dampingLoFreq = 200.0f; // Hz, high-pass corner of the high band
    float dampingHiFreq = 6000.0f; // Hz, low-pass corner of the late input and the low band
    std::int32_t changeCounter = 0; // writers bump it with every changed block
};

static_assert(sizeof(ReverbParams) == 68, "ReverbParams is compared and copied as 68 bytes");
static_assert(std::is_trivially_copyable_v<ReverbParams> && std::is_standard_layout_v<ReverbParams>,
              "ReverbParams is compared and copied as raw bytes");
static_assert(offsetof(ReverbParams, earlySend) == 0 && offsetof(ReverbParams, spare1) == 4
                  && offsetof(ReverbParams, earlyLvl) == 8 && offsetof(ReverbParams, lateLvl) == 12
                  && offsetof(ReverbParams, roomSize) == 16 && offsetof(ReverbParams, width) == 20
                  && offsetof(ReverbParams, decay) == 24 && offsetof(ReverbParams, diffusion) == 28
                  && offsetof(ReverbParams, spare2) == 32 && offsetof(ReverbParams, preDelay) == 36
                  && offsetof(ReverbParams, modRate) == 40 && offsetof(ReverbParams, modDepth) == 44
                  && offsetof(ReverbParams, dampingHiMult) == 48 && offsetof(ReverbParams, dampingLoMult) == 52
                  && offsetof(ReverbParams, dampingLoFreq) == 56 && offsetof(ReverbParams, dampingHiFreq) == 60
                  && offsetof(ReverbParams, changeCounter) == 64,
              "ReverbParams fields sit at 4-byte steps in declaration order, without padding");

class ReverbEngine {
public:
    static constexpr int chunkSize = 1024; // samples rendered per reverb call
    static constexpr double levelRampSeconds = 0.01;
    static constexpr double modRateRampSeconds = 0.02;
    static constexpr float maxPreDelayMs = 250.0f;
    // Highest damping corner handed to the coefficient makers, as a fraction of the sample rate
    // (the cut filters use the same): first-order designs turn unstable at half the rate.
    static constexpr float maxCornerFraction = 0.46f;

    ReverbEngine() = default;
    ReverbEngine(const ReverbEngine&) = delete;
    ReverbEngine& operator=(const ReverbEngine&) = delete;

    // Sets the rate on both reverb objects and gives every line the memory of the largest room
    // and pre-delay the engine can ask for; sets the ramps, resets the filters and clears the
    // reverb state. Allocates; must not overlap process or reset.
    void prepare(double newSampleRate);

    // Applies params when they changed in any byte, then renders numSamples samples of both
    // channels into output (replacing it). Any block size; allocates nothing. The input may be
    // the output itself. Requires a preceding prepare.
    void process(const float* const* input, float* const* output, int numSamples) noexcept;

    // Clears both reverb objects; smoothing, damping filters and the applied block stay.
    void reset() noexcept;

    // Room factors for a room size, which is taken as 0..1.
    static float lateRoomFactor(float roomSize) noexcept;
    static float earlyRoomFactor(float roomSize) noexcept;

    // Written by the processor before each process call, and by algorithm loads.
    ReverbParams params;

private:
    friend class ReverbEngineProbe; // tests look inside through this

    void applyParameters() noexcept;
    void updateDampingFilters() noexcept;
    void reserveLines();
    float limitCorner(float hz) const noexcept;

    rvb::earlyref_f earlyReverb;
    rvb::progenitor2_f lateReverb;
    DampingFilters damping; // the late input's low-pass and the two bands of the late output
    float hiDampGain = 1.0f;
    float loDampGain = 1.0f;
    float earlyBuffer[2][chunkSize] = {};
    float lateBuffer[2][chunkSize] = {};
    double sampleRate = 48000.0;
    ReverbParams appliedParams;
    juce::SmoothedValue<float> earlySendSmoothed;
    juce::SmoothedValue<float> earlyLevelSmoothed;
    juce::SmoothedValue<float> lateLevelSmoothed;
    juce::SmoothedValue<float> crossMixSmoothed;
    juce::SmoothedValue<float> modRateSmoothed;
};
