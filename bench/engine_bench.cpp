// Throughput of the reverb engine at 48 kHz stereo in 512-sample blocks with the default
// settings. Items are frames (one left and one right sample), so the real-time factor is
// items_per_second / 48000.
#include "ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

void BM_reverbEngine(benchmark::State& state)
{
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare(sampleRate);
    engine->params.changeCounter = 1; // the defaults, applied as a writer would hand them over

    // A second of input, walked block by block, so the lines see varied signal.
    const std::size_t span = static_cast<std::size_t>(sampleRate) / blockSize * blockSize;
    const std::vector<float> inL = noise(span, 1u), inR = noise(span, 2u);
    std::vector<float> outL(blockSize), outR(blockSize);
    float* output[] = {outL.data(), outR.data()};
    std::size_t offset = 0;
    for (auto _ : state) {
        const float* input[] = {inL.data() + offset, inR.data() + offset};
        engine->process(input, output, blockSize);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        offset += blockSize;
        if (offset >= span)
            offset = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * blockSize);
}
BENCHMARK(BM_reverbEngine);

} // namespace
