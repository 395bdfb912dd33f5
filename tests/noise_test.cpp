#include "noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

TEST(FractalNoise, OneTableTakesOneDrawPerMidpoint)
{
    rvb::fractalnoise_f n(kTable);
    std::srand(12345);
    n.process();
    const int next = std::rand();
    std::srand(12345);
    for (std::int32_t i = 0; i < kTable - 1; ++i)
        std::rand();
    EXPECT_EQ(std::rand(), next);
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

} // namespace
