// Throughput of the two reverb objects at 48 kHz stereo. Items are frames (one left and one
// right sample), so the real-time factor is items_per_second / 48000.
#include "earlyref.h"
#include "progenitor2.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr float sampleRate = 48000.0f;

std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

template <typename Reverb> void renderBlocks(benchmark::State& state, Reverb& reverb)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    // A second of input, walked block by block, so the lines see varied signal.
    const std::size_t span = static_cast<std::size_t>(sampleRate) / block * block;
    const std::vector<float> inL = noise(span, 1u), inR = noise(span, 2u);
    std::vector<float> outL(block), outR(block);
    std::size_t offset = 0;
    for (auto _ : state) {
        reverb.process(inL.data() + offset, inR.data() + offset, outL.data(), outR.data(),
                       static_cast<std::int32_t>(block));
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        offset += block;
        if (offset >= span)
            offset = 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_lateReverb(benchmark::State& state)
{
    rvb::progenitor2_f late;
    late.setSampleRate(sampleRate);
    late.setRoomFactor(0.6f);
    late.clear();
    renderBlocks(state, late);
}
BENCHMARK(BM_lateReverb)->Arg(64)->Arg(512);

void BM_earlyReflections(benchmark::State& state)
{
    rvb::earlyref_f early;
    early.setSampleRate(sampleRate);
    early.setRoomFactor(0.56f);
    early.clear();
    renderBlocks(state, early);
}
BENCHMARK(BM_earlyReflections)->Arg(64)->Arg(512);

} // namespace
