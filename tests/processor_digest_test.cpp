// The processor's output, bit for bit: a minute of noise at 48 kHz, rendered with automation of
// most parameters (algorithm loads, room size, cuts, warmth, air, damping, levels, gains) in
// blocks of changing size, hashed and compared with the digest of the code as it was before any
// speed work. Any change in the arithmetic of any stage, however small, changes the digest.
//
// The digest of the first ten seconds is checked as well, which tells whether a difference starts
// early or late. The float results are the same in every build (debug, sanitizers, release): no
// fast-math, no contraction, and the same instruction set.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int preparedBlock = 512;
constexpr int shortSeconds = 10;
constexpr int fullSeconds = 60;

// Digests made by the code before the speed work. They must never change.
constexpr std::uint64_t shortDigest = 0x1c700272dc48b12eull;
constexpr std::uint64_t fullDigest = 0xd3cde25250d6578aull;

// FNV-1a over the bytes of the output samples.
struct Digest {
    std::uint64_t value = 14695981039346656037ull;

    void add(const float* samples, int count)
    {
        for (int i = 0; i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &samples[i], sizeof bits);
            for (int b = 0; b < 4; ++b) {
                value ^= (bits >> (8 * b)) & 0xffu;
                value *= 1099511628211ull;
            }
        }
    }
};

// A small deterministic generator for the input and the automation, independent of any library.
struct Lcg {
    std::uint32_t state;
    explicit Lcg(std::uint32_t seed) : state(seed) {}
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; } // 0 <= u < 1
};

void setNormalised(BoravelRoomAudioProcessor& p, const char* id, float normalised)
{
    auto* parameter = p.getValueTreeState().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(normalised);
}

// The automated parameters and the share of their range the automation moves through.
struct Automated {
    const char* id;
    float low;
    float high;
};
const Automated automated[] = {
    {"roomSize", 0.0f, 1.0f},      {"decay", 0.0f, 1.0f},         {"preDelay", 0.0f, 0.4f},
    {"diffusion", 0.0f, 1.0f},     {"width", 0.0f, 1.0f},         {"modRate", 0.0f, 1.0f},
    {"modDepth", 0.0f, 1.0f},      {"inHiCut", 0.0f, 1.0f},       {"inLoCut", 0.0f, 1.0f},
    {"eqHiCut", 0.0f, 1.0f},       {"eqLoCut", 0.0f, 1.0f},       {"colorWarmth", 0.0f, 1.0f},
    {"colorAir", 0.0f, 1.0f},      {"dampingHiFreq", 0.0f, 1.0f}, {"dampingHiMult", 0.0f, 1.0f},
    {"dampingLoFreq", 0.0f, 1.0f}, {"dampingLoMult", 0.0f, 1.0f}, {"earlySend", 0.0f, 1.0f},
    {"earlyLvl", 0.0f, 1.0f},      {"lateLvl", 0.0f, 1.0f},       {"focusStrength", 0.0f, 1.0f},
    {"focusRecovery", 0.0f, 1.0f}, {"mix", 0.3f, 1.0f},           {"inputGain", 0.35f, 0.6f},
    {"outputGain", 0.4f, 0.55f},
};

struct Rendered {
    std::uint64_t shortDigest = 0;
    std::uint64_t fullDigest = 0;
    float peak = 0.0f;
    bool finite = true;
};

Rendered render(int seconds)
{
    Rendered result;
    auto processor = std::make_unique<BoravelRoomAudioProcessor>();
    BoravelRoomAudioProcessor& p = *processor;
    p.prepareToPlay(sampleRate, preparedBlock);

    // Blocks of changing size, one longer than prepared (it runs in prepared pieces).
    const int blockSizes[] = {512, 480, 64, 1, 333, 512, 128, 1000, 37, 256};
    const long total = static_cast<long>(sampleRate) * seconds;
    const long shortEnd = static_cast<long>(sampleRate) * shortSeconds;
    constexpr long automationStep = 2400; // 50 ms
    constexpr long loadStep = 48000 * 3 + 1234;
    const long reprepareAt = static_cast<long>(sampleRate) * 40 + 17;

    Lcg input(20250101u);
    Lcg automation(77u);
    juce::AudioBuffer<float> buffer(2, 1000);
    juce::MidiBuffer midi;
    Digest digest;
    long nextAutomation = automationStep;
    long nextLoad = 4321;
    int algorithm = 0;
    bool reprepared = false;

    long at = 0;
    for (int b = 0; at < total; ++b) {
        int n = blockSizes[b % 10];
        if (at < shortEnd && at + n > shortEnd)
            n = static_cast<int>(shortEnd - at); // the short digest ends on a block boundary
        if (at + n > total)
            n = static_cast<int>(total - at);

        if (at >= nextLoad) {
            algorithm = (algorithm + 7) % 21;
            setNormalised(p, "verbAlgo", static_cast<float>(algorithm) / 20.0f);
            nextLoad += loadStep;
        }
        while (at >= nextAutomation) {
            const int changes = 1 + static_cast<int>(automation.next() % 3);
            for (int c = 0; c < changes; ++c) {
                const Automated& a = automated[automation.next() % std::size(automated)];
                setNormalised(p, a.id, a.low + (a.high - a.low) * automation.unit());
            }
            nextAutomation += automationStep;
        }
        if (!reprepared && at >= reprepareAt) {
            p.prepareToPlay(sampleRate, preparedBlock); // a host that stops and starts again
            reprepared = true;
        }

        // Noise in bursts with silences between them, so tails are part of the digest too.
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, 0, n);
        for (int i = 0; i < n; ++i) {
            const bool on = ((at + i) / 24000) % 4 != 3;
            const float l = input.unit() - 0.5f;
            const float r = input.unit() - 0.5f;
            block.setSample(0, i, on ? l : 0.0f);
            block.setSample(1, i, on ? r : 0.0f);
        }
        p.processBlock(block, midi);

        for (int c = 0; c < 2; ++c) {
            const float* out = block.getReadPointer(c);
            for (int i = 0; i < n; ++i) {
                result.finite = result.finite && std::isfinite(out[i]);
                result.peak = std::max(result.peak, std::fabs(out[i]));
            }
            digest.add(out, n);
        }
        at += n;
        if (at == shortEnd)
            result.shortDigest = digest.value;
    }
    result.fullDigest = digest.value;
    return result;
}

TEST(ProcessorDigest, AMinuteOfAutomatedNoiseRendersTheSameBits)
{
    const Rendered r = render(fullSeconds);
    EXPECT_TRUE(r.finite);
    EXPECT_GT(r.peak, 0.05f) << "the render must carry signal";
    EXPECT_EQ(r.shortDigest, shortDigest) << "first " << shortSeconds << " s: 0x" << std::hex << r.shortDigest;
    EXPECT_EQ(r.fullDigest, fullDigest) << "all " << fullSeconds << " s: 0x" << std::hex << r.fullDigest;
}

} // namespace
