// Bursts of finite samples far beyond full scale, as a broken plug-in before ours or a damaged
// file can send them: once the input is silent again, the output must fall below -100 dBFS
// within the tail the processor reports, and stay there.
#include "AlgorithmPresets.h"
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace test_support;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kSilence = 1e-5f; // -100 dBFS
// Once the ducker is open again the output shows the reverb as it is; a tail that has fallen
// this far below the silence level is decaying, not held by a state out of range.
constexpr float kDeep = 1e-7f; // -140 dBFS
// Long enough for the ducker to release from the largest envelope and for a held tail to show.
constexpr double kLongestRunSeconds = 60.0;

enum class Side { left, right, both };

struct Burst {
    std::string_view algorithm;
    float value; // alternating in sign, sample by sample
    int length; // samples, at the start of the first block
    Side side;
    float inputGainDb = 0.0f;
};

const char* sideName(Side side)
{
    return side == Side::left ? "left" : side == Side::right ? "right" : "both";
}

float rowOf(std::string_view name)
{
    for (std::size_t i = 0; i < algorithmPresets.size(); ++i)
        if (std::string_view(algorithmPresets[i].name.data(), algorithmPresets[i].name.size()) == name)
            return static_cast<float>(i);
    throw std::runtime_error("no algorithm " + std::string(name));
}

std::vector<Burst> bursts()
{
    // The cases the fault was found with.
    std::vector<Burst> table = {
        {"Bright Room S", kFloatMax, 64, Side::left},
        {"Classic Room L", 1e38f, 64, Side::left},
        {"Bright Room L", 1e38f, 64, Side::left},
        {"Dark Room L", 1e38f, 64, Side::left},
        {"Clear Chamber M", 1e38f, 64, Side::left},
        {"Dense Room L", 1e38f, 64, Side::left},
        {"Clear Chamber L", 1e30f, 64, Side::left},
        // The largest burst the bound lets through, at the largest input gain.
        {"Clear Chamber L", kFloatMax, 512, Side::both, 24.0f},
        {"Bright Room S", 1e20f, 512, Side::both, 24.0f},
    };
    // Every algorithm with every value; lengths and sides in turn.
    const std::string_view algorithms[] = {"Bright Room S",   "Classic Room L", "Bright Room L",  "Dark Room L",
                                           "Clear Chamber M", "Dense Room L",   "Clear Chamber L"};
    const float values[] = {1e20f, 1e30f, 1e38f, kFloatMax};
    const int lengths[] = {1, 16, 64, 512};
    const Side sides[] = {Side::left, Side::right, Side::both};
    for (int a = 0; a < 7; ++a)
        for (int v = 0; v < 4; ++v)
            table.push_back({algorithms[a], values[v], lengths[(a + v) % 4], sides[(a + 2 * v) % 3]});
    return table;
}

TEST(InputBursts, TailFallsSilentWithinTheReportedTail)
{
    for (const Burst& burst : bursts()) {
        SCOPED_TRACE(testing::Message() << std::setprecision(3) << burst.algorithm << ", " << burst.length << " x +-"
                                        << burst.value << " " << sideName(burst.side) << ", input gain "
                                        << burst.inputGainDb << " dB");
        auto p = makePrepared(kSampleRate, kBlock);
        setPlain(*p, "verbAlgo", rowOf(burst.algorithm));
        setPlain(*p, "inputGain", burst.inputGainDb);
        const double tail = p->getTailLengthSeconds();

        juce::AudioBuffer<float> buffer(2, kBlock);
        buffer.clear();
        for (int i = 0; i < burst.length; ++i) {
            const float s = i % 2 == 0 ? burst.value : -burst.value;
            if (burst.side != Side::right)
                buffer.setSample(0, i, s);
            if (burst.side != Side::left)
                buffer.setSample(1, i, s);
        }

        // Samples since the burst's last one; the first block's output after it counts as well.
        long since = -burst.length;
        float secondPeak = 0.0f;
        long secondStart = 0;
        bool done = false;
        while (!done) {
            process(*p, buffer);
            for (int i = 0; i < kBlock; ++i, ++since) {
                if (since < 0)
                    continue;
                const float a = std::max(std::abs(buffer.getSample(0, i)), std::abs(buffer.getSample(1, i)));
                const double t = static_cast<double>(since) / kSampleRate;
                if (t >= tail && !(a < kSilence)) {
                    ADD_FAILURE() << "at " << t << " s (tail " << tail << " s) the output is at "
                                  << 20.0 * std::log10(static_cast<double>(a)) << " dBFS";
                    done = true;
                    break;
                }
                secondPeak = std::max(secondPeak, a);
                if (since - secondStart == static_cast<long>(kSampleRate)) {
                    const bool duckerOpen = Probe::focus(*p).getSmoothedGain() > 0.999f;
                    if (t >= tail && duckerOpen && secondPeak < kDeep)
                        done = true;
                    secondPeak = 0.0f;
                    secondStart = since;
                }
            }
            if (!done && static_cast<double>(since) / kSampleRate > kLongestRunSeconds) {
                ADD_FAILURE() << "no steady decay after " << kLongestRunSeconds << " s (tail " << tail << " s)";
                done = true;
            }
            buffer.clear();
        }
    }
}

} // namespace
