/*
 * Checks two ring-buffer delays and an aligned channel store, mostly by comparing exact sample
 * values. The delay_f cases push whole vectors through run, and state left by one call is where
 * the next begins. The delayline_f cases step single samples and then read the ring through tap,
 * or through buffer and position. The slot_f cases look at pointers, alignment and contents after
 * alloc, clear and free. Sizes of zero or below go to all three types and must leave an existing
 * buffer as it was.
 */
#include "delay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Does not reset d, so consecutive calls on the same unit continue one stream of samples.
std::vector<float> run(rvb::delay_f& d, const std::vector<float>& in)
{
    std::vector<float> out;
    for (const float x : in)
        out.push_back(d.process(x));
    return out;
}

// ---- delay_f ----------------------------------------------------------------------------

TEST(Delay, UnsizedUnitPassesThroughAndRejectsNonPositiveSizes)
{
    rvb::delay_f d;
    EXPECT_EQ(run(d, {1, -2, 3}), (std::vector<float> {1, -2, 3}));
    for (const std::int32_t n : {0, -5}) {
        d.setsize(n);
        EXPECT_EQ(d.length, 0);
        EXPECT_EQ(d.buffer, nullptr);
    }
    EXPECT_EQ(run(d, {4, 5}), (std::vector<float> {4, 5}));

    d.setsize(3);
    d.setsize(0);
    EXPECT_EQ(d.length, 3) << "a non-positive size must not touch an existing line";
}

TEST(Delay, DelaysByItsLength)
{
    rvb::delay_f d;
    d.setsize(3);
    // The first three outputs are the zeros a new line holds; the 1 leaves on the fourth call,
    // three steps after it entered.
    EXPECT_EQ(run(d, {1, 2, 3, 4, 5}), (std::vector<float> {0, 0, 0, 1, 2}));
}

TEST(Delay, PeekAndPushAreTheTwoHalvesOfProcess)
{
    rvb::delay_f d;
    d.setsize(2);
    // Two samples fill the two slots, so the oldest held one is 1. The push below drops it, which
    // leaves 2 and 3 as the next two outputs.
    run(d, {1, 2});
    EXPECT_EQ(d.peek(), 1.0f);
    EXPECT_EQ(d.peek(), 1.0f) << "peek must not advance";
    d.push(3);
    EXPECT_EQ(run(d, {0, 0}), (std::vector<float> {2, 3}));
}

struct ResizeCase {
    // Becomes the suffix of the generated test name, so it should be unique in the table and hold
    // only letters and digits.
    const char* name;
    std::int32_t oldLength;
    std::vector<float> before;
    std::int32_t newLength;
    std::vector<float> expected; // outputs for the inputs 10, 11, 12, ... after the resize
};

class DelayResize : public testing::TestWithParam<ResizeCase> {};

// Every held sample must still leave exactly newLength steps after it entered: growing pads
// zeros in front, shrinking drops the oldest, also when the old position has wrapped.
TEST_P(DelayResize, CarriesHeldSamplesOver)
{
    const ResizeCase& c = GetParam();
    rvb::delay_f d;
    d.setsize(c.oldLength);
    run(d, c.before);
    d.setsize(c.newLength);
    EXPECT_EQ(d.length, c.newLength);
    EXPECT_EQ(d.position, 0);
    std::vector<float> in;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        in.push_back(10.0f + static_cast<float>(i));
    EXPECT_EQ(run(d, in), c.expected);
}

// GrowWrapped4To6 as an example: after six inputs a line of four holds 3, 4, 5, 6 and has wrapped.
// Growing to six puts two zeros in front, so 3 leaves on the third step and 10 on the seventh, six
// steps after it entered. In EmptyToSized the 7 and 8 passed straight through a line of length 0,
// so nothing is carried over.
INSTANTIATE_TEST_SUITE_P(Table, DelayResize,
                         testing::Values(ResizeCase {"Grow2To4", 2, {1, 2}, 4, {0, 0, 1, 2, 10, 11}},
                                         ResizeCase {"Shrink4To2", 4, {1, 2, 3, 4}, 2, {3, 4, 10, 11}},
                                         ResizeCase {
                                             "GrowWrapped4To6", 4, {1, 2, 3, 4, 5, 6}, 6, {0, 0, 3, 4, 5, 6, 10, 11}},
                                         ResizeCase {"ShrinkWrapped4To3", 4, {1, 2, 3, 4, 5, 6}, 3, {4, 5, 6, 10, 11}},
                                         ResizeCase {"ShrinkTo1", 4, {1, 2, 3, 4, 5}, 1, {5, 10, 11}},
                                         ResizeCase {"SameLengthWrapped", 3, {1, 2, 3, 4}, 3, {2, 3, 4, 10, 11}},
                                         ResizeCase {"EmptyToSized", 0, {7, 8}, 3, {0, 0, 0, 10, 11}}),
                         [](const testing::TestParamInfo<ResizeCase>& p) { return std::string(p.param.name); });

TEST(Delay, ClearAndFree)
{
    rvb::delay_f d;
    d.setsize(4);
    // Six samples in four slots leave the position off zero, so the check after clear proves that
    // it rewinds as well as zeroing.
    run(d, {1, 2, 3, 4, 5, 6});
    d.clear();
    EXPECT_EQ(d.position, 0);
    EXPECT_EQ(run(d, {7, 8, 9, 10, 11}), (std::vector<float> {0, 0, 0, 0, 7}));

    d.free();
    EXPECT_EQ(d.buffer, nullptr);
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.position, 0);
    EXPECT_EQ(run(d, {1, 2}), (std::vector<float> {1, 2}));
    d.clear(); // no line: nothing to do
    d.free();
    EXPECT_EQ(d.length, 0);
}

// ---- delayline_f ------------------------------------------------------------------------

TEST(DelayLine, ProcessReturnsTheSampleLengthStepsOldAndTapsReadBackwards)
{
    rvb::delayline_f line;
    line.setsize(3);
    const float a = 1.5f, b = -2.0f, c = 3.25f, d = 4.0f;
    EXPECT_EQ(line.process(a), 0.0f);
    EXPECT_EQ(line.process(b), 0.0f);
    EXPECT_EQ(line.process(c), 0.0f);
    EXPECT_EQ(line.process(d), a);
    // Position rests on the sample just written, and older ones follow at rising indices, modulo
    // the length. The ring is therefore written downwards.
    EXPECT_EQ(line.buffer[line.position], d);
    EXPECT_EQ(line.buffer[(line.position + 1) % 3], c);
    EXPECT_EQ(line.buffer[(line.position + 2) % 3], b);
    EXPECT_EQ(line.tap(0), d);
    EXPECT_EQ(line.tap(1), c);
    EXPECT_EQ(line.tap(2), b);
    EXPECT_EQ(line.step(5.0f), b) << "step is the same ring step as process";
}

TEST(DelayLine, MsToSamples)
{
    struct Case {
        float rate;
        float ms;
        bool prime;
        std::int32_t expected;
    };
    // A time becomes a whole number of samples: 0.03 ms at 48000 Hz is 1.44 samples and gives 1.
    // With primes on, the count moves up to the next prime, 480 to 487 and 441 to 443, and a time
    // of zero gives 1 instead of 0.
    const Case cases[] = {
        {48000, 10, false, 480}, {48000, 10, true, 487}, {44100, 10, false, 441},  {44100, 10, true, 443},
        {48000, 0, false, 0},    {48000, 0, true, 1},    {48000, 0.03f, false, 1}, {96000, 250, false, 24000},
    };
    for (const Case& c : cases) {
        rvb::delayline_f line;
        line.setSampleRate(c.rate);
        line.setPrimeLengths(c.prime);
        EXPECT_EQ(line.getSampleRate(), c.rate);
        EXPECT_EQ(line.getPrimeLengths(), c.prime);
        EXPECT_EQ(line.msToSamples(c.ms), c.expected) << c.ms << " ms at " << c.rate << " Hz, prime " << c.prime;
        EXPECT_EQ(line.length, 0) << "setting the rate must not size the line";
    }
}

TEST(DelayLine, ClearKeepsPositionAndResizeKeepsNewestSamples)
{
    rvb::delayline_f line;
    EXPECT_EQ(line.getSampleRate(), 48000.0f);
    line.setsize(4);
    for (const float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        line.process(x);
    // Unlike delay_f, whose clear rewinds to 0, this type zeroes the samples and leaves the ring
    // where it stands.
    const std::int32_t position = line.position;
    line.clear();
    EXPECT_EQ(line.position, position);
    for (std::int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(line.tap(k), 0.0f);

    for (const float x : {6.0f, 7.0f, 8.0f})
        line.process(x);
    // Growing from 4 to 6 keeps the ages: 8, 7 and 6 stay at taps 0 to 2, tap 3 is a zero left by
    // clear, and taps 4 and 5 are new zeros.
    line.setsize(6);
    EXPECT_EQ(line.length, 6);
    EXPECT_EQ(line.position, 0);
    EXPECT_EQ(line.tap(0), 8.0f);
    EXPECT_EQ(line.tap(1), 7.0f);
    EXPECT_EQ(line.tap(2), 6.0f);
    EXPECT_EQ(line.tap(4), 0.0f);
    line.setsize(2);
    EXPECT_EQ(line.tap(0), 8.0f);
    EXPECT_EQ(line.tap(1), 7.0f);

    line.setsize(0);
    line.setsize(-1);
    EXPECT_EQ(line.length, 2);
    line.free();
    EXPECT_EQ(line.buffer, nullptr);
    EXPECT_EQ(line.length, 0);
    EXPECT_EQ(line.position, 0);
    line.clear();
}

// ---- slot_f -----------------------------------------------------------------------------

bool allZero(const float* p, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        if (p[i] != 0.0f)
            return false;
    return true;
}

TEST(Slot, EmptySlotHasNoData)
{
    rvb::slot_f s;
    EXPECT_EQ(s.leftData, nullptr);
    EXPECT_EQ(s.rightData, nullptr);
    EXPECT_EQ(s.getChannel(0), nullptr);
    EXPECT_EQ(s.samples, 0);
    EXPECT_EQ(s.channels, 0);
    s.clear();
    s.free();
    s.alloc(0, 1);
    s.alloc(-3, 1);
    EXPECT_EQ(s.channelData, nullptr);
}

TEST(Slot, SingleChannelAlloc)
{
    rvb::slot_f s;
    s.alloc(32768, 1);
    ASSERT_NE(s.leftData, nullptr);
    EXPECT_EQ(s.samples, 32768);
    EXPECT_EQ(s.channels, 1);
    // With one channel both pointers name the same block, so a write through one side shows on the
    // other.
    EXPECT_EQ(s.rightData, s.leftData);
    EXPECT_EQ(s.getChannel(0), s.leftData);
    EXPECT_EQ(s.getChannel(3), s.leftData);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.leftData) % 32u, 0u);
    EXPECT_TRUE(allZero(s.leftData, 32768));

    s.leftData[0] = 1.0f;
    s.leftData[32767] = 2.0f;
    s.clear();
    EXPECT_TRUE(allZero(s.leftData, 32768));

    float* const before = s.leftData;
    s.alloc(0, 1);
    EXPECT_EQ(s.leftData, before) << "a zero size must change nothing";
    EXPECT_EQ(s.samples, 32768);

    // A new size replaces the block (the sanitizer build reports the old one if it leaks).
    s.leftData[5] = 9.0f;
    s.alloc(100, 1);
    EXPECT_EQ(s.samples, 100);
    ASSERT_NE(s.leftData, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.leftData) % 32u, 0u);
    // The 9 written at index 5 lies within the new 100 samples, so memory that was reused without
    // zeroing would fail here.
    EXPECT_TRUE(allZero(s.leftData, 100));

    s.free();
    EXPECT_EQ(s.leftData, nullptr);
    EXPECT_EQ(s.rightData, nullptr);
    EXPECT_EQ(s.channelData, nullptr);
    EXPECT_EQ(s.samples, 0);
    EXPECT_EQ(s.channels, 0);
    EXPECT_EQ(s.getChannel(0), nullptr);
}

TEST(Slot, SeveralChannelsAreSeparateAlignedBlocks)
{
    rvb::slot_f s;
    // 33 floats take 132 bytes, which is no multiple of 32, so channels packed end to end could
    // not all be aligned.
    s.alloc(33, 3);
    ASSERT_EQ(s.channels, 3);
    for (std::int32_t c = 0; c < 3; ++c) {
        ASSERT_NE(s.getChannel(c), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.getChannel(c)) % 32u, 0u);
        EXPECT_TRUE(allZero(s.getChannel(c), 33));
        // Each channel gets its own value, and the last samples are read only after all three are
        // filled, so a block reaching into its neighbour shows up.
        for (std::int32_t i = 0; i < 33; ++i)
            s.getChannel(c)[i] = static_cast<float>(c + 1);
    }
    EXPECT_EQ(s.leftData, s.getChannel(0));
    EXPECT_EQ(s.getChannel(7), s.getChannel(0));
    for (std::int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(s.getChannel(c)[32], static_cast<float>(c + 1)) << "channels overlap";
    s.clear();
    for (std::int32_t c = 0; c < 3; ++c)
        EXPECT_TRUE(allZero(s.getChannel(c), 33));
}

} // namespace
