// The module as a guest in a host: the tail it reports against what it rings, and the
// floating-point modes of the host's thread.
#include "hosted_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

std::unique_ptr<juce::AudioPluginInstance> preparedInstance()
{
    auto plugin = host::createInstance();
    if (plugin != nullptr) {
        plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
        host::deliverParameterChanges(*plugin);
    }
    return plugin;
}

// Seconds from the end of the input until the output stays 90 dB below its peak.
double timeToFall90dB(const juce::AudioBuffer<float>& out, int inputEnd)
{
    float peak = 0.0f;
    for (int c = 0; c < out.getNumChannels(); ++c)
        peak = std::max(peak, out.getMagnitude(c, 0, out.getNumSamples()));
    const float floor = peak * std::pow(10.0f, -90.0f / 20.0f);
    int last = inputEnd;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = inputEnd; i < out.getNumSamples(); ++i)
            if (std::abs(out.getSample(c, i)) > floor)
                last = std::max(last, i);
    return (last - inputEnd) / host::kSampleRate;
}

// The reported tail covers the ring at the settings that ring shortest and longest, after an
// impulse and after two seconds of noise (which fills the late reverb). Latency stays 0.
TEST(HostedTail, CoversTheRingAtTheShortestAndLongestSettings)
{
    const struct {
        const char* what;
        std::map<juce::String, float> settings;
    } cases[] = {
        {"Vocal Room S", {{"verbAlgo", 18.0f}}},
        {"decay 0.1 s, smallest room, no pre-delay", {{"decay", 0.1f}, {"roomSize", 0.0f}, {"preDelay", 0.0f}}},
        {"Dark Chamber L", {{"verbAlgo", 14.0f}}},
        {"decay 6 s, smallest room, 250 ms pre-delay, late reverb only, narrow bands",
         {{"decay", 6.0f},
          {"roomSize", 0.0f},
          {"preDelay", 250.0f},
          {"earlyLvl", 0.0f},
          {"earlySend", 0.0f},
          {"inHiCut", 1000.0f},
          {"dampingHiMult", 1.0f},
          {"dampingHiFreq", 1000.0f},
          {"dampingLoFreq", 1000.0f}}},
    };
    const int settle = static_cast<int>(0.2 * host::kSampleRate); // the cut filters' glide after preparing

    double shortestTail = 1e9, longestTail = 0.0;
    for (const auto& c : cases) {
        for (const bool noise : {false, true}) {
            SCOPED_TRACE(juce::String(c.what) + (noise ? ", after noise" : ", after an impulse"));
            auto plugin = preparedInstance();
            ASSERT_NE(plugin, nullptr);
            for (const auto& [id, value] : c.settings)
                host::setHostValue(*plugin, id, value);
            host::deliverParameterChanges(*plugin);
            EXPECT_EQ(plugin->getLatencySamples(), 0);
            const double tail = plugin->getTailLengthSeconds();
            shortestTail = std::min(shortestTail, tail);
            longestTail = std::max(longestTail, tail);

            const int inputEnd = settle + (noise ? static_cast<int>(2.0 * host::kSampleRate) : 1);
            const int length = inputEnd + static_cast<int>((tail + 1.0) * host::kSampleRate);
            juce::AudioBuffer<float> buffer(2, length);
            buffer.clear();
            juce::Random random(11);
            for (int c2 = 0; c2 < 2; ++c2)
                for (int i = settle; i < inputEnd; ++i)
                    buffer.setSample(c2, i, noise ? random.nextFloat() - 0.5f : 1.0f);
            host::process(*plugin, buffer);

            const double ring = timeToFall90dB(buffer, inputEnd);
            ::testing::Test::RecordProperty(
                std::string(c.what) + (noise ? " (noise)" : " (impulse)"),
                (juce::String(ring, 3) + " s of " + juce::String(tail, 3) + " s").toStdString());
            EXPECT_GT(ring, 0.1) << "no ring measured";
            EXPECT_LE(ring, tail);
            plugin->releaseResources();
        }
    }
    EXPECT_LT(shortestTail, 1.0);
    EXPECT_GT(longestTail, 15.0);
}

// The thread's floating-point modes, without the sticky exception flags that any arithmetic sets.
unsigned floatingPointModes()
{
#if defined(__SSE__) || defined(_M_X64)
    return _mm_getcsr() & ~0x3fu;
#else
    return juce::FloatVectorOperations::areDenormalsDisabled() ? 1u : 0u;
#endif
}

// The host prepares and runs the module on its own thread, which also runs other plug-ins and
// the host's own code: the module leaves that thread's floating-point modes as it found them.
TEST(HostedGuest, HostThreadKeepsItsFloatingPointModes)
{
    const juce::ScopedNoDenormals restoreModesAfterwards;
    for (const bool flushing : {false, true}) {
        SCOPED_TRACE(flushing ? "host flushes denormals" : "host keeps denormals");
        juce::FloatVectorOperations::disableDenormalisedNumberSupport(flushing);
        const auto modes = floatingPointModes();

        auto plugin = host::createInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(host::kSampleRate, host::kBlockSize);
        EXPECT_EQ(floatingPointModes(), modes) << "after preparing";
        juce::AudioBuffer<float> block(2, host::kBlockSize);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock(block, midi);
        EXPECT_EQ(floatingPointModes(), modes) << "after a block";
        plugin->releaseResources();
        plugin->prepareToPlay(44100.0, 1024);
        EXPECT_EQ(floatingPointModes(), modes) << "after preparing again";
        plugin->releaseResources();
    }
}

} // namespace
