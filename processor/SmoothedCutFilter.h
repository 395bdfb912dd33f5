// A second-order low-pass or high-pass per channel whose cutoff glides linearly to its target.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

class SmoothedCutFilter {
public:
    enum class Kind { lowPass, highPass };

    static constexpr float q = 0.7071f;
    static constexpr float minCutoff = 20.0f;
    static constexpr float maxCutoff = 20000.0f;
    static constexpr float startCutoff = 20000.0f;
    static constexpr double rampSeconds = 0.002;
    // Highest corner handed to the coefficient makers, as a fraction of the sample rate: the
    // designs turn unstable at and above half the rate. 0.46 keeps a clear margin there and
    // still leaves the whole 20..20000 Hz range untouched from 43479 Hz up.
    static constexpr float maxCornerFraction = 0.46f;

    explicit SmoothedCutFilter(Kind filterKind) noexcept;

    // Allocates (one filter and one coefficient set per channel); not for the audio thread.
    void prepare(double newSampleRate, int maximumBlockSize, int numChannels);
    // Clamps to 20..20000 Hz and glides there over the ramp (jumps before the first prepare).
    void setCutoffTarget(float hz) noexcept;
    // Makes coefficients for hz and installs them in every channel filter at once.
    void setCoefficientsNow(float hz) noexcept;
    // In place; the ramp advances once per sample of each channel, running on from one
    // channel to the next. Allocates nothing. The buffer must not have more channels than
    // were prepared.
    void process(juce::AudioBuffer<float>& buffer) noexcept;

    // The corner that the coefficient maker is given for a cutoff of hz at the current rate.
    float cornerFor(float hz) const noexcept;

    Kind getKind() const noexcept { return kind; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getLastCutoff() const noexcept { return lastCutoff; }
    float getCurrentCutoff() const noexcept { return cutoff.getCurrentValue(); }
    float getTargetCutoff() const noexcept { return cutoff.getTargetValue(); }
    bool isGliding() const noexcept { return cutoff.isSmoothing(); }
    int getNumChannels() const noexcept { return static_cast<int>(filters.size()); }
    const juce::dsp::IIR::Coefficients<float>& getCoefficients(int channel) const noexcept
    {
        return *filters[static_cast<std::size_t>(channel)].coefficients;
    }

private:
    std::array<float, 6> makeCoefficients(float hz) const noexcept;
    void install(const std::array<float, 6>& values) noexcept;

    const Kind kind;
    float sampleRate = 44100.0f;
    float lastCutoff = startCutoff;
    juce::SmoothedValue<float> cutoff;
    std::vector<juce::dsp::IIR::Filter<float>> filters;
};
