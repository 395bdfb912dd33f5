// The lanes give each lane exactly what the scalar code gives (NaN for NaN): the filter steps
// run in lanes against the same steps on plain floats, the SSE lanes against the portable ones,
// on ordinary values and on the awkward ones (signed zeros, denormals, huge values, infinities,
// NaN), with denormals kept and flushed.
#include "FilterSteps.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Equal bits; any NaN equals any other (where two NaNs meet in one operation, which one comes
// out depends on the order the compiler gives the operands).
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}

template <typename Lanes> std::array<float, 4> bitsOf(Lanes x)
{
    return {x.lane(0), x.lane(1), x.lane(2), x.lane(3)};
}

// Mostly ordinary samples and coefficients, now and then an awkward value.
class Values {
public:
    float next()
    {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t r = state >> 8;
        static const float awkward[] = {0.0f,
                                        -0.0f,
                                        1e-40f,
                                        -3e-39f,
                                        1e-8f,
                                        -1e-8f,
                                        3e38f,
                                        -3e38f,
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        std::numeric_limits<float>::quiet_NaN()};
        if (r % 16 == 0)
            return awkward[(r / 16) % (sizeof(awkward) / sizeof(awkward[0]))];
        return static_cast<float>(r % 2000001) / 1000000.0f - 1.0f;
    }
    std::array<float, 4> four() { return {next(), next(), next(), next()}; }

private:
    std::uint32_t state = 99u;
};

template <typename Lanes> Lanes lanesOf(const std::array<float, 4>& v)
{
    return Lanes::of(v[0], v[1], v[2], v[3]);
}

// Runs the second-order and all-pass steps with restarts in lanes of type Lanes and, lane by
// lane, on plain floats; every output and state must have the scalar bits.
template <typename Lanes> void stepsMatchScalar()
{
    Values values;
    for (int run = 0; run < 200; ++run) {
        const auto b0 = values.four(), b1 = values.four(), b2 = values.four(), a1 = values.four(), a2 = values.four();
        const SecondOrderCoefficients<Lanes> c {lanesOf<Lanes>(b0), lanesOf<Lanes>(b1), lanesOf<Lanes>(b2),
                                                lanesOf<Lanes>(a1), lanesOf<Lanes>(a2)};
        const auto alpha = values.four();
        Lanes s1 = lanesOf<Lanes>(values.four()), s2 = lanesOf<Lanes>(values.four());
        Lanes s3 = lanesOf<Lanes>(values.four());
        std::array<float, 4> r1 = bitsOf(s1), r2 = bitsOf(s2), r3 = bitsOf(s3);
        for (int i = 0; i < 64; ++i) {
            const auto x = values.four();
            const Lanes y = secondOrderStepRestarting(c, s1, s2, lanesOf<Lanes>(x));
            const Lanes z = allpassStep(lanesOf<Lanes>(alpha), s3, y);
            for (int k = 0; k < 4; ++k) {
                const SecondOrderCoefficients<float> ck {b0[k], b1[k], b2[k], a1[k], a2[k]};
                const float yk = secondOrderStepRestarting(ck, r1[k], r2[k], x[k]);
                const float zk = allpassStep(alpha[k], r3[k], yk);
                ASSERT_TRUE(sameBits(y.lane(k), yk)) << "run " << run << " sample " << i << " lane " << k;
                ASSERT_TRUE(sameBits(z.lane(k), zk)) << "run " << run << " sample " << i << " lane " << k;
                ASSERT_TRUE(sameBits(s1.lane(k), r1[k]) && sameBits(s2.lane(k), r2[k]) && sameBits(s3.lane(k), r3[k]));
            }
        }
    }
}

TEST(FloatLanes, FilterStepsInLanesGiveTheScalarBits)
{
    for (const bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "denormals flushed" : "denormals kept");
        const juce::ScopedNoDenormals restoreModesAfterwards;
        juce::FloatVectorOperations::disableDenormalisedNumberSupport(flush);
        stepsMatchScalar<FloatLanes>();
        stepsMatchScalar<PlainLanes>();
    }
}

template <typename Lanes, typename Mask> void movesAndChoicesMatchScalar()
{
    Values values;
    for (int run = 0; run < 2000; ++run) {
        const auto a = values.four(), b = values.four();
        const Lanes x = lanesOf<Lanes>(a), y = lanesOf<Lanes>(b);
        const auto low = bitsOf(lowHalves(x, y)), high = bitsOf(highHalf(x));
        const auto chosen = bitsOf(select(x < y, x, y)), zeroed = bitsOf(zeroUnlessFinite(x, y));
        const Mask finite = finiteLanes(x), notFinite = notFiniteLanes(x), above = x > y;
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(sameBits(low[k], k < 2 ? a[k] : b[k - 2]));
            ASSERT_TRUE(sameBits(high[k], a[2 + k % 2]));
            ASSERT_TRUE(sameBits(chosen[k], a[k] < b[k] ? a[k] : b[k]));
            ASSERT_TRUE(sameBits(zeroed[k], zeroUnlessFinite(a[k], b[k])));
            const Mask only = Mask::of(k == 0, k == 1, k == 2, k == 3);
            ASSERT_EQ((finite & only).any(), std::isfinite(a[k]));
            ASSERT_EQ((notFinite & only).any(), !std::isfinite(a[k]));
            ASSERT_EQ((above & only).any(), a[k] > b[k]);
            ASSERT_EQ((finite | only).any(), true);
        }
        float l = 0.0f, r = 0.0f;
        storePair(Lanes::loadPair(&a[0], &b[1]), &l, &r);
        ASSERT_TRUE(sameBits(l, a[0]) && sameBits(r, b[1]));
    }
}

TEST(FloatLanes, MovesAndChoicesGiveTheScalarResults)
{
    movesAndChoicesMatchScalar<FloatLanes, LaneMask>();
    movesAndChoicesMatchScalar<PlainLanes, PlainMask>();
}

} // namespace
