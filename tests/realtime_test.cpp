// Every stage's process and the reverb engine allocate nothing, for any block size, while their
// settings move every block. The processor's processBlock under full automation, garbage values
// included, is in bad_input_test.cpp.
#include "AirShelf.h"
#include "FocusDucker.h"
#include "ReverbEngine.h"
#include "SmoothedCutFilter.h"
#include "WarmthSaturator.h"
#include "alloc_counter.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Fixed sizes run from a single sample to 8192. 7 is the one that is not a power of two, so code
// that works in even chunks also meets a leftover.
constexpr int kBlockSizes[] = {1, 7, 64, 512, 4096, 8192};
constexpr double kSampleRate = 48000.0;
constexpr int kChannels = 2;
// Longer than the eleven-step cycle of sweep, so each setting passes through its whole range at
// least three times, even with one-sample blocks.
constexpr int kBlocks = 40;

// Fills every channel with values from -1 up to but not including 1. The caller owns the generator
// and seeds it with a constant, so each run sees the same signal.
void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, 2.0f * random.nextFloat() - 1.0f);
}

// Automation values for block n: sweeps across and beyond each range.
float sweep(int n, float low, float high)
{
    // 7 and 11 share no factor, so eleven consecutive n visit all of 0.0 to 1.0 in steps of 0.1,
    // in jumps rather than a ramp: n = 0, 1, 2, 3 gives 0, 0.7, 0.3, 1.0. Both ends are therefore
    // reached within the first four blocks. n must not be negative, or t would be too.
    const float t = static_cast<float>((n * 7) % 11) / 10.0f;
    return low + t * (high - low);
}

TEST(AllocationCounter, CountsAllocationsOnThisThreadOnly)
{
    AllocationCounter counter;
    EXPECT_EQ(counter.count(), 0u);
    auto owned = std::make_unique<int>(1);
    std::vector<float> grown(100);
    // One allocation for the int and one for the vector's storage. The exact count also relies on
    // the passing check above not allocating.
    EXPECT_EQ(counter.count(), 2u);
    {
        AllocationCounter inner;
        // What a gliding filter would do with JUCE's allocating coefficient makers.
        auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(kSampleRate, 1000.0f);
        // Only a lower bound, because how many allocations JUCE makes for one coefficient set is
        // its own affair.
        EXPECT_GE(inner.count(), 1u);
    }
    // Scopes nest: what the inner counter saw is added to the outer one too, so 2 plus at least 1.
    EXPECT_GE(counter.count(), 3u);
    {
        // JUCE's own buffers go through malloc and calloc rather than operator new.
        AllocationCounter inner;
        juce::HeapBlock<float> block(16);
        juce::AudioBuffer<float> buffer(2, 64);
        EXPECT_NE(block.get(), buffer.getReadPointer(0)); // keeps both allocations in the program
        // One block each: the AudioBuffer keeps its channel pointers and samples in a single
        // allocation.
        EXPECT_EQ(inner.count(), 2u);
    }
    owned.reset();
    EXPECT_GE(counter.releases(), 2u);

    // Another thread's allocations stay out of this thread's scope.
    std::atomic<int> stage {0};
    // Started before the count is read, since constructing a std::thread may itself allocate on
    // this thread. The new thread spins until stage becomes 1, so its vector is created only after
    // that reading.
    std::thread other([&stage] {
        while (stage.load() != 1) {}
        std::vector<double> elsewhere(1000);
        stage.store(elsewhere.size() == 1000 ? 2 : 3);
    });
    const std::size_t before = counter.count();
    stage.store(1);
    // stage leaves 1 only once the other thread has allocated, so the comparison below cannot run
    // too early. Spinning on the atomic adds no allocation here.
    while (stage.load() == 1) {}
    EXPECT_EQ(counter.count(), before);
    other.join();
    EXPECT_EQ(stage.load(), 2);
}

TEST(Realtime, CutFiltersAllocateNothingWhileGliding)
{
    for (const int blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        SmoothedCutFilter lowPass(SmoothedCutFilter::Kind::lowPass);
        SmoothedCutFilter highPass(SmoothedCutFilter::Kind::highPass);
        // Allocation is allowed in prepare, so it runs before any counter exists. Each block size
        // gets fresh filters.
        lowPass.prepare(kSampleRate, blockSize, kChannels);
        highPass.prepare(kSampleRate, blockSize, kChannels);
        juce::AudioBuffer<float> buffer(kChannels, blockSize);
        juce::Random random(1);

        std::size_t allocations = 0;
        for (int n = 0; n < kBlocks; ++n) {
            fillNoise(buffer, random);
            // Opened after the noise is written and read before the block ends, so only the
            // setters and process are measured. The sum is checked once after the loop, keeping
            // test macros out of the measured part.
            AllocationCounter counter;
            // The offset of 3 keeps the two filters apart: in block 0 the low-pass is sent to 5 Hz
            // and the high-pass to 25000 Hz, which is above the 24000 Hz Nyquist limit.
            lowPass.setCutoffTarget(sweep(n, 5.0f, 25000.0f));
            highPass.setCutoffTarget(sweep(n + 3, 5.0f, 25000.0f));
            lowPass.process(buffer);
            highPass.process(buffer);
            allocations += counter.count();
        }
        EXPECT_EQ(allocations, 0u);
    }
}

TEST(Realtime, AirShelfAllocatesNothingWhileGliding)
{
    for (const int blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        AirShelf air;
        air.prepare(kSampleRate, blockSize, kChannels);
        juce::AudioBuffer<float> buffer(kChannels, blockSize);
        juce::Random random(2);

        std::size_t allocations = 0;
        for (int n = 0; n < kBlocks; ++n) {
            fillNoise(buffer, random);
            AllocationCounter counter;
            air.setAmount(sweep(n, -10.0f, 110.0f));
            air.process(buffer);
            allocations += counter.count();
        }
        EXPECT_EQ(allocations, 0u);
    }
}

TEST(Realtime, FocusDuckerAllocatesNothing)
{
    // Saves the floating-point mode and restores it when the test ends, so a mode change made in
    // here does not reach later tests.
    const juce::ScopedNoDenormals restoreModesAfterwards;
    for (const int blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        FocusDucker ducker;
        ducker.prepare(kSampleRate, blockSize, kChannels);
        juce::AudioBuffer<float> wet(kChannels, blockSize);
        juce::AudioBuffer<float> key(kChannels, blockSize);
        juce::Random random(3);

        std::size_t allocations = 0;
        for (int n = 0; n < kBlocks; ++n) {
            fillNoise(wet, random);
            fillNoise(key, random);
            AllocationCounter counter;
            ducker.setParameters(sweep(n, 0.0f, 100.0f), sweep(n + 5, 0.0f, 1000.0f));
            ducker.process(wet, key);
            allocations += counter.count();
        }
        EXPECT_EQ(allocations, 0u);
    }
}

TEST(Realtime, WarmthSaturatorAllocatesNothing)
{
    for (const int blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        WarmthSaturator warmth;
        warmth.prepare(kSampleRate, blockSize, kChannels);
        juce::AudioBuffer<float> buffer(kChannels, blockSize);
        juce::Random random(4);

        std::size_t allocations = 0;
        for (int n = 0; n < kBlocks; ++n) {
            fillNoise(buffer, random);
            // Written after the noise and before the counter opens, so block 20 is measured while
            // handling the NaN, and blocks 21 to 39 while running on after it.
            if (n == kBlocks / 2)
                buffer.setSample(0, 0, std::numeric_limits<float>::quiet_NaN()); // clears the oversampler
            AllocationCounter counter;
            // Crosses the enabling threshold both ways as well.
            warmth.setAmount(sweep(n, -5.0f, 105.0f));
            warmth.process(buffer);
            allocations += counter.count();
        }
        EXPECT_EQ(allocations, 0u);
    }
}

// Every engine setting moves every block (across and beyond its range), the counter with it,
// the room size every third block, and an algorithm load's reset now and then.
TEST(Realtime, ReverbEngineAllocatesNothingUnderAutomation)
{
    struct Case {
        double rate;
        int blockSize;
        int blocks;
    };
    const Case cases[] = {
        {48000.0, 1, 400},   {48000.0, 7, 200},   {48000.0, 64, 60},   {48000.0, 512, 40}, {48000.0, 1024, 40},
        {48000.0, 1500, 40}, {48000.0, 4096, 30}, {48000.0, 8192, 24}, {8000.0, 512, 40},  {192000.0, 512, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        auto engine = std::make_unique<ReverbEngine>();
        // Takes only the rate; the engine is told the block length in each process call, so even
        // 8192 samples must be handled without allocating then.
        engine->prepare(c.rate);
        juce::AudioBuffer<float> in(kChannels, c.blockSize);
        juce::AudioBuffer<float> out(kChannels, c.blockSize);
        juce::Random random(5);

        std::size_t allocations = 0;
        for (int n = 0; n < c.blocks; ++n) {
            fillNoise(in, random);
            ReverbParams& p = engine->params;
            // Offsets keep neighbouring settings at different points of their ranges. They repeat
            // after eleven, so dampingHiMult at n + 11 moves in step with earlySend.
            p.earlySend = sweep(n, -0.5f, 1.5f);
            p.spare1 = sweep(n + 1, -1.0f, 1.0f);
            p.earlyLvl = sweep(n + 2, -0.5f, 1.5f);
            p.lateLvl = sweep(n + 3, -0.5f, 1.5f);
            // Dividing by 3 steps the sweep one place per change: blocks 0, 3 and 6 set -0.5, 0.9
            // and 0.1, each held for three blocks. Even the shortest case, 24 blocks, reaches both
            // ends.
            if (n % 3 == 0)
                p.roomSize = sweep(n / 3, -0.5f, 1.5f);
            p.width = sweep(n + 4, -0.5f, 1.5f);
            p.decay = sweep(n + 5, 0.0f, 20.0f);
            p.diffusion = sweep(n + 6, 0.0f, 0.95f);
            p.spare2 = sweep(n + 7, -1.0f, 1.0f);
            p.preDelay = sweep(n + 8, -50.0f, 300.0f);
            p.modRate = sweep(n + 9, 0.0f, 8.0f);
            p.modDepth = sweep(n + 10, 0.0f, 1.0f);
            p.dampingHiMult = sweep(n + 11, -0.5f, 1.5f);
            p.dampingLoMult = sweep(n + 12, -0.5f, 1.5f);
            p.dampingLoFreq = sweep(n + 13, 10.0f, 25000.0f);
            p.dampingHiFreq = sweep(n + 14, 10.0f, 25000.0f);
            ++p.changeCounter;

            AllocationCounter counter;
            engine->process(in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), c.blockSize);
            // Runs after blocks 8, 17 and so on, inside the counter's scope, so reset must not
            // allocate either, nor the process call that follows it.
            if (n % 9 == 8)
                engine->reset();
            allocations += counter.count();
        }
        EXPECT_EQ(allocations, 0u);
    }
}

} // namespace
