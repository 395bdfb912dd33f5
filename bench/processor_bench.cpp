// Throughput of the whole processor (processBlock) at 48 kHz stereo in 512-sample blocks: the
// settings of a new instance, and with warmth and air switched on. Items are frames (one left
// and one right sample), so the real-time factor is items_per_second / 48000.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setPlain(BoravelRoomAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void runProcessor(benchmark::State& state, bool colour)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<BoravelRoomAudioProcessor>();
    if (colour) {
        setPlain(*processor, "colorWarmth", 60.0f);
        setPlain(*processor, "colorAir", 60.0f);
    }
    processor->prepareToPlay(sampleRate, blockSize);

    // A second of input, walked block by block, so the lines see varied signal.
    const int blocks = static_cast<int>(sampleRate) / blockSize;
    juce::AudioBuffer<float> input(2, blocks * blockSize);
    unsigned seed = 1u;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            input.setSample(c, i, 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f));
        }

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto _ : state) {
        buffer.copyFrom(0, 0, input, 0, block * blockSize, blockSize);
        buffer.copyFrom(1, 0, input, 1, block * blockSize, blockSize);
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::DoNotOptimize(buffer.getReadPointer(1));
        block = (block + 1) % blocks;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * blockSize);
}

void BM_processBlockDefault(benchmark::State& state)
{
    runProcessor(state, false);
}
BENCHMARK(BM_processBlockDefault);

void BM_processBlockWarmthAndAir(benchmark::State& state)
{
    runProcessor(state, true);
}
BENCHMARK(BM_processBlockWarmthAndAir);

} // namespace
