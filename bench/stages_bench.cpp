// Throughput of the processor's chain stages on their own, at 48 kHz stereo in 512-sample
// blocks, at settings that hold still (as they do most of the time): the cut filters in pairs
// as the processor runs them, the air shelf, the focus ducker below and above its threshold,
// the warmth saturator. Items are frames (one left and one right sample).
#include "AirShelf.h"
#include "FocusDucker.h"
#include "SmoothedCutFilter.h"
#include "WarmthSaturator.h"
#include "WetStages.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int span = 93 * blockSize; // about a second, walked block by block

// Noise in [-amplitude, amplitude], a second of it per channel.
juce::AudioBuffer<float> noise(float amplitude, std::uint32_t seed)
{
    juce::AudioBuffer<float> b(2, span);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < span; ++i) {
            seed = seed * 1664525u + 1013904223u;
            b.setSample(c, i, amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f));
        }
    return b;
}

// Runs stage (block) over the input, block after block, and counts frames.
template <typename Stage> void run(benchmark::State& state, const juce::AudioBuffer<float>& input, Stage stage)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> block(2, blockSize);
    int offset = 0;
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, input, c, offset, blockSize);
        stage(block, offset);
        benchmark::DoNotOptimize(block.getReadPointer(0));
        benchmark::DoNotOptimize(block.getReadPointer(1));
        offset = (offset + blockSize) % span;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * blockSize);
}

void BM_cutFilterPair(benchmark::State& state)
{
    SmoothedCutFilter loCut(SmoothedCutFilter::Kind::highPass), hiCut(SmoothedCutFilter::Kind::lowPass);
    for (auto* f : {&loCut, &hiCut})
        f->prepare(sampleRate, blockSize, 2);
    loCut.setCutoffTarget(100.0f);
    hiCut.setCutoffTarget(12000.0f);
    run(state, noise(0.5f, 1u),
        [&](juce::AudioBuffer<float>& b, int) { SmoothedCutFilter::processInSeries(loCut, hiCut, b); });
}
BENCHMARK(BM_cutFilterPair);

void BM_airShelf(benchmark::State& state)
{
    AirShelf air;
    air.prepare(sampleRate, blockSize, 2);
    air.setAmount(60.0f);
    run(state, noise(0.5f, 2u), [&](juce::AudioBuffer<float>& b, int) { air.process(b); });
}
BENCHMARK(BM_airShelf);

// Strength 0 (the default) keeps a key of half scale below the threshold; 80 puts it above.
void BM_focusDucker(benchmark::State& state)
{
    FocusDucker ducker;
    ducker.prepare(sampleRate, blockSize, 2);
    const juce::AudioBuffer<float> key = noise(0.5f, 3u);
    const float strength = static_cast<float>(state.range(0));
    run(state, noise(0.5f, 4u), [&](juce::AudioBuffer<float>& b, int offset) {
        const juce::AudioBuffer<float> keyBlock(const_cast<float* const*>(key.getArrayOfReadPointers()), 2, offset,
                                                blockSize);
        ducker.setParameters(strength, 150.0f);
        ducker.process(b, keyBlock);
    });
}
BENCHMARK(BM_focusDucker)->Arg(0)->Arg(80);

// The EQ cuts, the ducker (strength 0) and the air shelf as the processor runs them on the
// wet signal, in one pass.
void BM_wetStages(benchmark::State& state)
{
    SmoothedCutFilter loCut(SmoothedCutFilter::Kind::highPass), hiCut(SmoothedCutFilter::Kind::lowPass);
    for (auto* f : {&loCut, &hiCut})
        f->prepare(sampleRate, blockSize, 2);
    loCut.setCutoffTarget(100.0f);
    hiCut.setCutoffTarget(12000.0f);
    FocusDucker ducker;
    ducker.prepare(sampleRate, blockSize, 2);
    AirShelf air;
    air.prepare(sampleRate, blockSize, 2);
    air.setAmount(60.0f);
    const juce::AudioBuffer<float> key = noise(0.5f, 3u);
    run(state, noise(0.5f, 6u), [&](juce::AudioBuffer<float>& b, int offset) {
        const juce::AudioBuffer<float> keyBlock(const_cast<float* const*>(key.getArrayOfReadPointers()), 2, offset,
                                                blockSize);
        ducker.setParameters(0.0f, 150.0f);
        processWetStages(loCut, hiCut, ducker, keyBlock, air, b);
    });
}
BENCHMARK(BM_wetStages);

void BM_warmthSaturator(benchmark::State& state)
{
    WarmthSaturator warmth;
    warmth.prepare(sampleRate, blockSize, 2);
    warmth.setAmount(60.0f);
    run(state, noise(0.5f, 5u), [&](juce::AudioBuffer<float>& b, int) { warmth.process(b); });
}
BENCHMARK(BM_warmthSaturator);

} // namespace
