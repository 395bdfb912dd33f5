// The same settings and input rendered by the module on each platform. Each run writes its
// output; with a reference run given (the Linux module), the Windows module's output must agree.
#include "module_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>

namespace {

constexpr int kFrames = 3 * 48000;

// An impulse on both channels, then 100 ms of a private pseudo-random burst at -12 dBFS: the
// same bits on every platform, and enough to drive the ducker, the saturator and both reverbs.
juce::AudioBuffer<float> testInput()
{
    juce::AudioBuffer<float> buffer(2, kFrames);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    buffer.setSample(1, 0, 1.0f);
    std::uint32_t state = 22222u;
    for (int i = 4800; i < 9600; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            state = state * 1664525u + 1013904223u;
            buffer.setSample(ch, i, 0.25f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f));
        }
    return buffer;
}

juce::AudioBuffer<float> render(bool lateReverb)
{
    auto instance = modhost::runningInstance();
    if (instance == nullptr)
        return {};
    modhost::setPlain(*instance, "colorWarmth", 40.0f);
    modhost::setPlain(*instance, "colorAir", 30.0f);
    modhost::setPlain(*instance, "focusStrength", 50.0f);
    modhost::setPlain(*instance, "preDelay", 20.0f);
    if (!lateReverb)
        modhost::setPlain(*instance, "lateLvl", 0.0f);
    modhost::deliverParameterChanges(*instance);
    auto buffer = testInput();
    modhost::process(*instance, buffer);
    instance->releaseResources();
    return buffer;
}

struct Difference {
    float maxAbs = 0.0f;
    int frameOfMax = -1;
    double rms = 0.0;
    float peak = 0.0f;
    long identical = 0;
};

Difference compare(const juce::AudioBuffer<float>& ours, const juce::AudioBuffer<float>& theirs)
{
    Difference d;
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < ours.getNumSamples(); ++i) {
            const float a = ours.getSample(ch, i), b = theirs.getSample(ch, i);
            const float diff = std::abs(a - b);
            d.peak = std::max(d.peak, std::abs(b));
            d.identical += a == b ? 1 : 0;
            sum += static_cast<double>(diff) * diff;
            if (diff > d.maxAbs) {
                d.maxAbs = diff;
                d.frameOfMax = i;
            }
        }
    d.rms = std::sqrt(sum / (2.0 * ours.getNumSamples()));
    return d;
}

void expectSound(const juce::AudioBuffer<float>& out, bool lateReverb)
{
    ASSERT_EQ(out.getNumSamples(), kFrames);
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < kFrames; ++i)
            ASSERT_TRUE(std::isfinite(out.getSample(ch, i))) << "channel " << ch << " frame " << i;
        EXPECT_GT(out.getMagnitude(ch, 0, kFrames), 0.05f);
        // The late reverb rings on long after the burst and the early reflections have ended.
        if (lateReverb) {
            EXPECT_GT(out.getRMSLevel(ch, 9600 + 4800, 4800), 1e-4f) << "channel " << ch;
        }
    }
}

std::optional<Difference> compareWithReference(const juce::AudioBuffer<float>& out, const juce::String& name)
{
    modhost::writeFloats(modhost::resultFile(name), out);
    const auto file = modhost::referenceFile(name);
    if (!file)
        return std::nullopt;
    const auto theirs = modhost::readFloats(*file, 2);
    if (!theirs || theirs->getNumSamples() != out.getNumSamples()) {
        ADD_FAILURE() << "unreadable reference " << file->getFullPathName();
        return std::nullopt;
    }
    const auto d = compare(out, *theirs);
    std::cout << "render " << name << " against " << file->getFileName() << ": max |diff| " << d.maxAbs << " at frame "
              << d.frameOfMax << ", rms diff " << d.rms << ", reference peak " << d.peak << ", " << d.identical
              << " of " << 2 * kFrames << " samples identical" << std::endl;
    return d;
}

// With the late reverb off, everything left is deterministic arithmetic in 32-bit floats. The two
// builds differ only where the C runtimes' maths functions (sin, cos, exp, pow, tanh in filter
// coefficients and the saturator) round differently in the last bit: errors of about one unit
// in the last place of values near 1, i.e. 6e-8, which the recursive filters carry. 2e-6
// (-114 dB below full scale) leaves room for that and still fails on any real difference in
// processing, which shows at 1e-3 or more.
constexpr float kLateOffTolerance = 2e-6f;

// The late reverb draws its noise from its own generator, the same sequence everywhere, but its
// modulated lines read at positions computed with sin and cos, and its decay gains come from pow
// and exp: last-bit differences there move the read positions and circulate in the feedback tank
// for the whole tail, so they grow with time instead of staying at one unit in the last place
// (about 3e-6 at most over these 3 s). 1e-4 (-80 dB) allows for that; the C runtime's rand,
// which the late reverb drew from before, gave 6e-3, and any real change in processing gives
// more than 1e-3.
constexpr float kWholeTolerance = 1e-4f;
constexpr double kWholeRmsTolerance = 1e-5;

TEST(Render, WithoutLateReverbMatchesTheReference)
{
    const auto out = render(false);
    expectSound(out, false);
    if (const auto d = compareWithReference(out, "render-late-off.f32")) {
        EXPECT_LE(d->maxAbs, kLateOffTolerance);
    }
}

TEST(Render, WholeOutputMatchesTheReference)
{
    const auto out = render(true);
    expectSound(out, true);
    if (const auto d = compareWithReference(out, "render-whole.f32")) {
        EXPECT_LE(d->maxAbs, kWholeTolerance);
        EXPECT_LE(d->rms, kWholeRmsTolerance);
    }
}

} // namespace
