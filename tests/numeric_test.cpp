/*
 * Exercises the numeric helpers one by one: flushing non-normal floats to zero, prime search,
 * decibel conversion, aligned allocation and zero filling. The tests share no mutable state, so
 * they can run in any order. Flushing is first pinned for single values, and that scalar result
 * then serves as the reference for the versions working on pairs of lanes. The prime search is
 * likewise checked against the primality test, whose own answers are fixed by a table. Where the
 * sign of zero matters, the comparison is by bits or sign bit, since -0.0f == 0.0f.
 */
#include "lanes.h"
#include "numeric.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(FlushNonNormal, ReplacesSubnormalInfiniteAndNaNByZero)
{
    for (const float v : {1e-40f, -1e-40f, std::numeric_limits<float>::denorm_min(), kInf, -kInf, kNaN, -kNaN}) {
        SCOPED_TRACE(v);
        const float r = rvb::flushNonNormal(v);
        EXPECT_EQ(r, 0.0f);
        // The equality above also accepts -0.0f, so the sign needs its own check: -1e-40f and
        // -kInf must both come out as +0.
        EXPECT_FALSE(std::signbit(r));
    }
}

TEST(FlushNonNormal, PassesZeroAndNormalValuesUnchanged)
{
    // FLT_MIN is the smallest normal magnitude, so it sits right at the edge of what must pass;
    // FLT_MAX is the edge towards infinity.
    for (const float v : {0.0f, -0.0f, 1e-30f, 1.0f, -1.0f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX}) {
        SCOPED_TRACE(v);
        const float r = rvb::flushNonNormal(v);
        EXPECT_EQ(std::memcmp(&r, &v, sizeof v), 0) << "bits must be preserved, including the sign of zero";
    }
}

// The pairs flushed with one test for all give, lane by lane, what flushNonNormal gives: each
// awkward value in turn in every left and right lane of every pair, the others ordinary.
TEST(FlushNonNormal, PairsFlushedTogetherMatchEachLaneFlushedAlone)
{
    // Zeros and normals that must survive, then subnormals (half of FLT_MIN is one), infinities
    // and NaN that must become zero.
    const float values[] = {0.0f,   -0.0f,           1e-30f,
                            -1.0f,  FLT_MIN,         -FLT_MAX,
                            1e-40f, -FLT_MIN / 2.0f, std::numeric_limits<float>::denorm_min(),
                            kInf,   -kInf,           kNaN};
    // One value for each lane of five pairs. All are zero or normal, so none triggers a flush
    // itself, and a neighbour altered by mistake shows up.
    const float ordinary[] = {0.25f, -3.0f, 1e-20f, 7e30f, -0.5f, 2.0f, -1e-3f, 9.0f, 0.0f, -6.5f};
    for (const std::int32_t pairs : {2, 5}) {
        for (std::int32_t lane = 0; lane < 2 * pairs; ++lane) {
            for (const float v : values) {
                SCOPED_TRACE(testing::Message() << pairs << " pairs, lane " << lane << ", value " << v);
                float in[10];
                for (std::int32_t i = 0; i < 10; ++i)
                    in[i] = i == lane ? v : ordinary[i];
                // All five pairs are filled even when two are flushed; the check below then reads
                // only the first 2 * pairs lanes.
                rvb::lanes_f x[5];
                for (std::int32_t p = 0; p < 5; ++p)
                    x[p] = rvb::lanes_f::pair(in[2 * p], in[2 * p + 1]);
                if (pairs == 2)
                    rvb::flushPairs(x[0], x[1]);
                else
                    rvb::flushPairs(x[0], x[1], x[2], x[3], x[4]);
                for (std::int32_t i = 0; i < 2 * pairs; ++i) {
                    // Lane i lives in pair i / 2, left when even and right when odd: lane 7 is the
                    // right side of pair 3.
                    const rvb::lanes_f& pair = x[i / 2];
                    const float got = i % 2 == 0 ? pair.left() : pair.right();
                    const float expected = rvb::flushNonNormal(in[i]);
                    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "lane " << i;
                }
            }
        }
    }
}

TEST(Primes, IsPrimeTable)
{
    // 1 counts as prime here. 10403 is 101 x 103, a product of two close primes, and 2147483647 is
    // the largest 32-bit signed value, where squaring a divisor of 46341 would already overflow.
    struct Case {
        std::int32_t n;
        bool prime;
    };
    // Squares of odd primes check that the divisor loop includes floor(sqrt(n)).
    const Case cases[] = {
        {0, false},   {1, true},      {2, true},     {3, true},           {4, false},
        {9, false},   {25, false},    {49, false},   {97, true},          {121, false},
        {361, false}, {10403, false}, {65537, true}, {2147483646, false}, {2147483647, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rvb::isPrime(c.n), c.prime) << "n = " << c.n;
}

TEST(Primes, NextPrimeTable)
{
    struct Case {
        std::int32_t n;
        std::int32_t expected;
    };
    // A prime input is its own answer, and 0 gives 1 because 1 counts as prime. The last case must
    // reach the top of the type without stepping past it.
    const Case cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {9, 11}, {25, 29}, {336, 337}, {1000, 1009}, {2147483646, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rvb::nextPrime(c.n), c.expected) << "n = " << c.n;
}

TEST(Primes, NextPrimeIsTheSmallestPrimeNotBelowItsInput)
{
    for (std::int32_t n = 0; n <= 2000; ++n) {
        const std::int32_t p = rvb::nextPrime(n);
        ASSERT_GE(p, n);
        ASSERT_TRUE(rvb::isPrime(p));
        for (std::int32_t k = n; k < p; ++k)
            ASSERT_FALSE(rvb::isPrime(k)) << "n = " << n << " skipped prime " << k;
    }
}

TEST(Decibels, KnownValues)
{
    // The scale is 20 * log10(gain), so 20 dB is a factor of 10 and halving is about -6.0206 dB.
    EXPECT_EQ(rvb::linearToDB(1.0f), 0.0f);
    EXPECT_EQ(rvb::dbToLinear(0.0f), 1.0f);
    EXPECT_EQ(rvb::dbToLinear(20.0f), 10.0f);
    EXPECT_NEAR(rvb::dbToLinear(-6.0206f), 0.5f, 1e-6f);
    EXPECT_NEAR(rvb::linearToDB(0.5f), -6.0206f, 1e-4f);
    EXPECT_NEAR(rvb::linearToDB(10.0f), 20.0f, 1e-5f);
    EXPECT_NEAR(rvb::linearToDB(0.001f), -60.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rvb::dbToLinear(-100.0f), 1e-5f);
}

TEST(Decibels, ConversionsAreInverse)
{
    // 0.75 is exact in binary, so the repeated addition gathers no error and the loop ends exactly
    // on 24.
    for (float dB = -90.0f; dB <= 24.0f; dB += 0.75f) {
        EXPECT_NEAR(rvb::linearToDB(rvb::dbToLinear(dB)), dB, 1e-4f) << dB;
    }
}

TEST(AlignedAlloc, EveryBlockIs32ByteAlignedAndRemembersItsMallocBlock)
{
    std::vector<std::size_t> counts;
    for (std::size_t n = 1; n <= 300; ++n)
        counts.push_back(n);
    for (const std::size_t n : {1023u, 1024u, 4097u, 32768u, 1000000u})
        counts.push_back(n);

    for (const std::size_t n : counts) {
        const std::size_t bytes = 4 * n;
        void* p = rvb::alignedAlloc(bytes);
        ASSERT_NE(p, nullptr) << "n = " << n;
        const auto addr = reinterpret_cast<std::uintptr_t>(p);
        EXPECT_EQ(addr % 32u, 0u) << "n = " << n;

        // The block's own address sits just before the pointer; the pointer lies at most
        // 40 bytes into a block of bytes + 40, so the requested bytes fit.
        void* block;
        // Eight bytes hold the block's address, which assumes 64-bit pointers.
        std::memcpy(&block, static_cast<char*>(p) - 8, sizeof block);
        const auto base = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_GE(addr, base + 8u) << "n = " << n;
        EXPECT_LE(addr, base + 40u) << "n = " << n;
#if defined(__GLIBC__)
        EXPECT_GE(malloc_usable_size(block), bytes + 40u) << "stored address is not the malloc'd block";
#endif
        std::memset(p, 0xab, bytes); // the whole request must be writable
        rvb::alignedFree(p);
    }
}

TEST(AlignedAlloc, FreeOfNullDoesNothingAndOverflowingRequestsFail)
{
    rvb::alignedFree(nullptr);
    EXPECT_EQ(rvb::alignedAlloc(std::numeric_limits<std::size_t>::max()), nullptr);
    // Adding the 40 extra bytes wraps to exactly 0 here, making this the smallest request that
    // overflows.
    EXPECT_EQ(rvb::alignedAlloc(std::numeric_limits<std::size_t>::max() - 39u), nullptr);
}

TEST(ZeroFill, ClearsExactlyCountFloats)
{
    std::vector<float> v(8, 3.0f);
    // Clears indices 1 to 5; the 3s at 0, 6 and 7 reveal a write on either side.
    rvb::zeroFill(v.data() + 1, 5);
    EXPECT_EQ(v, (std::vector<float> {3, 0, 0, 0, 0, 0, 3, 3}));
    rvb::zeroFill(v.data(), 0);
    EXPECT_EQ(v[0], 3.0f);
}

} // namespace
