#include "noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t kTable = 32768;

std::vector<float> currentTable(const rvb::fractalnoise_f& n)
{
    return std::vector<float>(n.table.leftData, n.table.leftData + n.tableLength);
}

TEST(FractalNoise, ConstructionLeavesAnEmptyZeroTable)
{
    rvb::fractalnoise_f n(kTable);
    EXPECT_EQ(n.roughness, 0.5f);
    EXPECT_EQ(n.tableLength, kTable);
    EXPECT_EQ(n.countdown, 0);
    EXPECT_EQ(n.table.samples, kTable);
    EXPECT_EQ(n.table.channels, 1);
    const std::vector<float> t = currentTable(n);
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](float v) { return v == 0.0f; }));
}

// Each table is handed out once, in index order, starting with its 0; the request after
// the last value draws a fresh table.
TEST(FractalNoise, HandsOutEachTableInIndexOrder)
{
    rvb::fractalnoise_f n(kTable);
    std::vector<float> previous;
    for (int table = 0; table < 3; ++table) {
        EXPECT_EQ(n.process(), 0.0f) << "table " << table;
        EXPECT_EQ(n.countdown, kTable - 1);
        const std::vector<float> t = currentTable(n);
        EXPECT_NE(t, previous) << "a new table must be drawn";
        for (std::int32_t i = 1; i < kTable; ++i)
            ASSERT_EQ(n.process(), t[static_cast<std::size_t>(i)]) << "table " << table << " index " << i;
        EXPECT_EQ(n.countdown, 0);
        previous = t;
    }
}

TEST(FractalNoise, ClearRestartsWithAFreshTable)
{
    rvb::fractalnoise_f n(kTable);
    for (int i = 0; i < 1000; ++i)
        n.process();
    const std::vector<float> before = currentTable(n);
    n.clear();
    EXPECT_EQ(n.countdown, 0);
    const std::vector<float> cleared = currentTable(n);
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(n.process(), 0.0f);
    EXPECT_EQ(n.countdown, kTable - 1);
    EXPECT_NE(currentTable(n), before);
}

// The generator of the C runtime's rand on 64-bit Windows, value for value.
TEST(CrtRandom, RepeatsTheRuntimesSequence)
{
    rvb::crtrand_f r;
    EXPECT_EQ(r.state, 1u);
    for (const int expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464})
        EXPECT_EQ(r.next(), expected);
    r.seed(1);
    EXPECT_EQ(r.next(), 41) << "seed 1 is the unseeded state";
    r.seed(0);
    EXPECT_EQ(r.next(), 38);
    r.seed(0xffffffffu);
    int lowest = 32767, highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int v = r.next();
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

// Values in bulk are those of as many single calls, and leave the state where those would: for
// counts below, at and around multiples of the interleaved sequences' stride.
TEST(CrtRandom, BulkValuesAreTheSingleOnes)
{
    for (const std::int32_t count : {0, 1, 2, 7, 8, 9, 15, 16, 17, 255, 256, 257}) {
        SCOPED_TRACE(count);
        rvb::crtrand_f single, bulk;
        single.seed(0x9e3779b9u);
        bulk.seed(0x9e3779b9u);
        std::vector<std::int32_t> values(static_cast<std::size_t>(count) + 1, -1);
        bulk.next(values.data(), count);
        for (std::int32_t i = 0; i < count; ++i)
            ASSERT_EQ(values[static_cast<std::size_t>(i)], single.next()) << i;
        EXPECT_EQ(values.back(), -1) << "wrote past the count";
        EXPECT_EQ(bulk.state, single.state);
    }
}

// A table takes one draw per midpoint: the second table is the first one of a source whose
// generator starts where the first table's 32767 draws left it.
TEST(FractalNoise, OneTableTakesOneDrawPerMidpoint)
{
    rvb::crtrand_f r;
    for (std::int32_t i = 0; i < kTable - 1; ++i)
        r.next();
    rvb::fractalnoise_f n(kTable), shifted(kTable);
    shifted.seed(r.state);
    for (std::int32_t i = 0; i <= kTable; ++i)
        n.process();
    shifted.process();
    EXPECT_EQ(currentTable(n), currentTable(shifted));
}

std::uint64_t digest(const std::vector<float>& values)
{
    std::uint64_t h = 14695981039346656037ull; // FNV-1a over the bits
    for (const float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// The first tables of an unseeded source are the same on every platform and build: the first
// midpoint is (41 - 16383.5) x 2 x 0.8 / 32767 from the runtime's first value, 41; the next
// level's come from 18467 and 6334.
TEST(FractalNoise, FirstTablesAreFixed)
{
    rvb::fractalnoise_f n(kTable);
    n.process();
    const std::vector<float> first = currentTable(n);
    EXPECT_EQ(first[16384], -0.7979980111122131f);
    EXPECT_EQ(first[8192], -0.32706043124198914f);
    EXPECT_EQ(first[24576], -0.7459856867790222f);
    EXPECT_EQ(digest(first), 0xc844dc0d6e7df1bcull);
    for (std::int32_t i = 1; i < kTable; ++i)
        n.process();
    n.process();
    EXPECT_EQ(digest(currentTable(n)), 0xc81e0e634c35832full);
}

// A clear draws the next table of the sequence: it does not reseed the generator, which the
// runtime's own would not either. Nothing outside the source moves its sequence.
TEST(FractalNoise, ClearContinuesTheSequenceAndOtherDrawsDoNotMoveIt)
{
    rvb::fractalnoise_f reference(kTable);
    std::vector<std::vector<float>> tables;
    for (int t = 0; t < 3; ++t) {
        for (std::int32_t i = 0; i < kTable; ++i)
            reference.process();
        tables.push_back(currentTable(reference));
    }

    rvb::fractalnoise_f n(kTable);
    rvb::fractalnoise_f other(kTable);
    std::srand(12345);
    for (int i = 0; i < 777; ++i) {
        n.process();
        other.process();
        static_cast<void>(std::rand());
    }
    EXPECT_EQ(currentTable(n), tables[0]);
    n.clear();
    EXPECT_EQ(n.process(), 0.0f);
    EXPECT_EQ(currentTable(n), tables[1]) << "a clear hands out the table drawn next";
    other.clear();
    other.clear();
    other.process();
    EXPECT_EQ(currentTable(other), tables[1]);
    n.clear();
    n.process();
    EXPECT_EQ(currentTable(n), tables[2]);
}

TEST(FractalNoise, SeedingStartsAnotherSequence)
{
    rvb::fractalnoise_f a(kTable), b(kTable), c(kTable);
    a.seed(7);
    b.seed(7);
    c.seed(8);
    a.process();
    b.process();
    c.process();
    EXPECT_EQ(currentTable(a), currentTable(b));
    EXPECT_NE(currentTable(a), currentTable(c));
    rvb::fractalnoise_f unseeded(kTable), one(kTable);
    one.seed(1);
    unseeded.process();
    one.process();
    EXPECT_EQ(currentTable(unseeded), currentTable(one));
}

// Midpoint displacement: at the level with step c every midpoint lies within s of the mean
// of its two ends, s starting at 0.8 and shrinking by sqrt(2) per level (0.00625 at step 2);
// the last segment of a level ends at entry 0. Levels with many draws also reach close to
// their bound, which pins the rate of shrinking.
void expectMidpointStructure(const std::vector<float>& p)
{
    const std::int32_t n = static_cast<std::int32_t>(p.size());
    int level = 0;
    for (std::int32_t c = n; c > 1; c /= 2, ++level) {
        const double bound = 0.8 * std::pow(2.0, -0.5 * level);
        double largest = 0.0;
        for (std::int32_t j = 0; j < n / c; ++j) {
            const float left = p[static_cast<std::size_t>(j * c)];
            const float right = p[static_cast<std::size_t>((j * c + c) % n)];
            const double mean = static_cast<double>(left + right) * 0.5;
            const double deviation = std::fabs(p[static_cast<std::size_t>(j * c + c / 2)] - mean);
            ASSERT_LE(deviation, bound * (1.0 + 1e-6) + 1e-7) << "step " << c << " segment " << j;
            largest = std::max(largest, deviation);
        }
        if (n / c >= 256) {
            EXPECT_GE(largest, 0.9 * bound) << "step " << c;
        }
    }
}

TEST(FractalNoise, TablesStayInRangeAndFollowTheMidpointLevels)
{
    rvb::fractalnoise_f n(kTable);
    for (int table = 0; table < 3; ++table) {
        SCOPED_TRACE(table);
        n.process();
        const std::vector<float> t = currentTable(n);
        EXPECT_EQ(t[0], 0.0f);
        EXPECT_LE(std::fabs(t[16384]), 0.8f);
        for (const float v : t) {
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
        }
        expectMidpointStructure(t);
        for (std::int32_t i = 1; i < kTable; ++i)
            n.process();
    }
}

TEST(FractalNoise, SmallTables)
{
    for (const std::int32_t size : {1, 2, 16}) {
        SCOPED_TRACE(size);
        rvb::fractalnoise_f n(size);
        EXPECT_EQ(n.tableLength, size);
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(n.process(), 0.0f);
            for (std::int32_t i = 1; i < size; ++i) {
                const float v = n.process();
                EXPECT_TRUE(v >= -1.0f && v <= 1.0f) << v;
            }
            expectMidpointStructure(currentTable(n));
        }
    }
}

// ---- Drawing ahead ---------------------------------------------------------------------------

// The plain form of the source: each table drawn in place at the moment it is needed. Drawing
// ahead must hand out exactly its values.
struct OnDemandNoise {
    std::int32_t n;
    std::vector<float> table;
    std::int32_t countdown = 0;
    rvb::crtrand_f random;

    explicit OnDemandNoise(std::int32_t size) : n(size), table(static_cast<std::size_t>(size), 0.0f) {}

    float next()
    {
        if (countdown == 0) {
            draw();
            countdown = n;
        }
        --countdown;
        return table[static_cast<std::size_t>(n - countdown - 1)];
    }

    void clear()
    {
        std::fill(table.begin(), table.end(), 0.0f);
        countdown = 0;
    }

    void draw()
    {
        float* p = table.data();
        p[0] = 0.0f;
        float s = static_cast<float>(2.0 * static_cast<double>(0.5f * 0.5f) + 0.3);
        const float q = std::pow(2.0f, 0.5f);
        for (std::int32_t c = n; c > 1; c /= 2) {
            for (std::int32_t j = 0; j < n / c; ++j) {
                const float ends = p[j * c] + p[(j * c + c) % n];
                const int k = random.next();
                const float v = static_cast<float>(static_cast<double>(ends) * 0.5
                                                   + (static_cast<double>(k) - 16383.5) * 2.0 * static_cast<double>(s)
                                                       / 32767.0);
                p[j * c + c / 2] = std::clamp(v, -1.0f, 1.0f);
            }
            s = s / q;
        }
    }
};

// Requests in blocks of every size and one at a time, clears (alone, back to back, right after a
// table began, before the table drawn ahead is complete) and seeds, in a fixed random order.
TEST(FractalNoiseDrawingAhead, HandsOutTheValuesOfDrawingOnDemand)
{
    for (const std::int32_t size : {kTable, 1024, 16, 2, 1}) {
        SCOPED_TRACE(size);
        rvb::fractalnoise_f n(size);
        OnDemandNoise reference(size);
        std::uint32_t script = 12345u;
        const auto pick = [&script](std::uint32_t range) {
            script = script * 1664525u + 1013904223u;
            return (script >> 8) % range;
        };
        std::vector<float> block(5000);
        std::int64_t handedOut = 0;
        for (int step = 0; handedOut < 12LL * kTable; ++step) {
            const std::uint32_t what = pick(100);
            if (what < 60) {
                const auto count = static_cast<std::int32_t>(1 + pick(what < 10 ? 5000 : 600));
                n.fill(block.data(), count);
                for (std::int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(block[static_cast<std::size_t>(i)], reference.next()) << "step " << step << ", " << i;
                handedOut += count;
            } else if (what < 90) {
                const std::uint32_t m = 1 + pick(300);
                for (std::uint32_t i = 0; i < m; ++i)
                    ASSERT_EQ(n.process(), reference.next()) << "step " << step;
                handedOut += m;
            } else if (what < 98) {
                n.clear();
                reference.clear();
            } else {
                const std::uint32_t seed = pick(1u << 20);
                n.seed(seed);
                reference.random.seed(seed);
            }
        }
    }
}

// Draws since the generator was at `from`, up to a limit; -1 beyond it.
int drawsBetween(std::uint32_t from, std::uint32_t to, int limit)
{
    rvb::crtrand_f r;
    r.seed(from);
    for (int draws = 0; draws <= limit; ++draws) {
        if (r.state == to)
            return draws;
        r.next();
    }
    return -1;
}

// No block draws a whole table: in 64-value blocks each request does at most its own slice of
// the drawing, also across clears (each hands out a table that is already drawn).
TEST(FractalNoiseDrawingAhead, EveryBlockDrawsOnlyItsSlice)
{
    constexpr std::int32_t block = 64;
    constexpr int slice = block * rvb::fractalnoise_f::midpointsPerValue;
    rvb::fractalnoise_f n(kTable);
    float out[block];
    int largest = 0;
    for (int b = 0; b < 12 * kTable / block; ++b) {
        if (b % 1500 == 700)
            n.clear();
        const std::uint32_t before = n.random.state;
        n.fill(out, block);
        const int draws = drawsBetween(before, n.random.state, slice);
        ASSERT_GE(draws, 0) << "block " << b << " drew more than its slice";
        largest = std::max(largest, draws);
    }
    EXPECT_EQ(largest, slice);
}

} // namespace
