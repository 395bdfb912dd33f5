// Per-sample cost of the reverb core's building blocks (items = samples).
#include "allpass.h"
#include "comb.h"
#include "iir.h"
#include "noise.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The seed is fixed, so the input is the same on every run and for every benchmark, which keeps
// their timings comparable.
std::vector<float> noiseBlock(std::size_t n)
{
    std::vector<float> v(n);
    unsigned state = 12345u;
    for (float& x : v) {
        state = state * 1664525u + 1013904223u;
        // The shift keeps the top 24 bits, which a float holds exactly, and the rest maps them to
        // [-1, 1): 0 gives -1, and 12582912 gives 1.5 - 1 = 0.5.
        x = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

constexpr std::size_t blockSize = 512;

// The noise is made before the timed loop, so its cost isn't counted. The same block is fed in
// every iteration, while the object behind step carries its state on.
template <typename Step> void runBlocks(benchmark::State& state, Step step)
{
    const std::vector<float> in = noiseBlock(blockSize);
    for (auto _ : state) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < blockSize; ++i)
            acc += step(in[i], i);
        // The sum makes acc depend on each output, and handing it over here stops the compiler
        // from dropping the work as unused.
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(blockSize));
}

void BM_allpass(benchmark::State& state)
{
    rvb::allpass_f ap;
    ap.setsize(557);
    ap.setfeedback(0.6f);
    runBlocks(state, [&](float x, std::size_t) { return ap.process(x); });
}
BENCHMARK(BM_allpass);

void BM_allpassm(benchmark::State& state)
{
    rvb::allpassm_f ap;
    ap.setsize(557, 20);
    ap.setfeedback(0.6f);
    // The second argument ramps from -0.5 to 63 / 64 - 0.5 = 0.484375 and restarts every 64
    // samples; 512 is a multiple of 64, so the pattern carries on evenly from block to block.
    runBlocks(state, [&](float x, std::size_t i) { return ap.process(x, static_cast<float>(i % 64) / 64.0f - 0.5f); });
}
BENCHMARK(BM_allpassm);

void BM_allpass3(benchmark::State& state)
{
    rvb::allpass3_f ap;
    ap.setsize(443, 20, 557, 881);
    ap.setfeedback1(0.5f);
    ap.setfeedback2(0.5f);
    ap.setfeedback3(0.5f);
    runBlocks(state, [&](float x, std::size_t i) { return ap.process(x, static_cast<float>(i % 64) / 64.0f - 0.5f); });
}
BENCHMARK(BM_allpass3);

void BM_comb(benchmark::State& state)
{
    rvb::comb_f comb;
    comb.setsize(1117);
    comb.feedback = 0.7f;
    comb.setdamp(0.3f);
    runBlocks(state, [&](float x, std::size_t) { return comb.process(x); });
}
BENCHMARK(BM_comb);

void BM_biquad(benchmark::State& state)
{
    rvb::biquad_f bq;
    bq.setAPF(750.0f, 4.0f, 48000.0f);
    runBlocks(state, [&](float x, std::size_t) { return bq.process(x); });
}
BENCHMARK(BM_biquad);

void BM_fractalnoise(benchmark::State& state)
{
    rvb::fractalnoise_f noise(32768);
    runBlocks(state, [&](float x, std::size_t) { return x * noise.process(); });
}
BENCHMARK(BM_fractalnoise);

} // namespace
