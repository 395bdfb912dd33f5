// The worst block: every 64-frame block of a minute of audio at 48 kHz is timed on its own, and
// the slowest is compared with the median. A real-time host must finish every block in time, so
// one slow block in thousands is a dropout even when the average is fast.
//
// Beside the late reverb, a fixed dummy workload of about the same length is timed the same way:
// its max/median is what the machine itself adds (interrupts, other processes on a shared
// machine), the floor the late reverb's figure should be read against.
#include "progenitor2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 64;
constexpr int seconds = 60;
constexpr int blocks = static_cast<int>(sampleRate) * seconds / blockSize;

// Each block's time is taken as its least over several runs of the same minute: what the
// machine adds (an interrupt, another process) lands on a different block every run, while a slow
// block of the code's own comes back at the same place in every run. A single run's raw figures
// are reported beside it.
constexpr int runs = 5;

struct BlockTimes {
    std::vector<double> least = std::vector<double>(blocks, 1e300);
    std::vector<double> firstRun = std::vector<double>(blocks);
    int completedRuns = 0;

    template <typename Work> void run(Work&& work)
    {
        using Clock = std::chrono::steady_clock;
        for (int b = 0; b < blocks; ++b) {
            const auto start = Clock::now();
            work(b);
            const auto end = Clock::now();
            const double us = std::chrono::duration<double, std::micro>(end - start).count();
            const auto i = static_cast<std::size_t>(b);
            least[i] = std::min(least[i], us);
            if (completedRuns == 0)
                firstRun[i] = us;
        }
        ++completedRuns;
    }

    void report(benchmark::State& state) const
    {
        const auto stats = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return std::make_pair(v[v.size() / 2], v.back());
        };
        const auto [median, worst] = stats(least);
        state.counters["median_us"] = median;
        state.counters["max_us"] = worst;
        state.counters["max_over_median"] = worst / median;
        int slow = 0;
        for (const double us : least)
            slow += us > 2.0 * median ? 1 : 0;
        state.counters["blocks_over_2x"] = slow;
        const auto [rawMedian, rawWorst] = stats(firstRun);
        state.counters["raw_max_over_median"] = rawWorst / rawMedian;
    }
};

std::vector<float> noise(std::size_t n, std::uint32_t seed)
{
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

void BM_worstBlockLateReverb(benchmark::State& state)
{
    // A second of input, walked block by block and repeated.
    const std::size_t span = static_cast<std::size_t>(sampleRate);
    const std::vector<float> inL = noise(span, 1u), inR = noise(span, 2u);
    std::vector<float> outL(blockSize), outR(blockSize);
    for (auto _ : state) {
        BlockTimes times;
        for (int r = 0; r < runs; ++r) {
            rvb::progenitor2_f late;
            late.setSampleRate(sampleRate);
            late.setRoomFactor(0.6f);
            late.clear();
            times.run([&](int b) {
                const std::size_t at = static_cast<std::size_t>(b) * blockSize % span;
                late.process(inL.data() + at, inR.data() + at, outL.data(), outR.data(), blockSize);
                benchmark::DoNotOptimize(outL.data());
                benchmark::DoNotOptimize(outR.data());
            });
        }
        times.report(state);
    }
}
BENCHMARK(BM_worstBlockLateReverb)->Iterations(1)->Unit(benchmark::kSecond);

// A fixed chain of dependent float operations, about as long as the late reverb's block.
void BM_worstBlockControl(benchmark::State& state)
{
    for (auto _ : state) {
        BlockTimes times;
        for (int r = 0; r < runs; ++r) {
            float v = 0.5f;
            times.run([&](int) {
                for (int i = 0; i < 2000; ++i)
                    v = v * 0.999f + 0.001f;
                benchmark::DoNotOptimize(v);
            });
        }
        times.report(state);
    }
}
BENCHMARK(BM_worstBlockControl)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
