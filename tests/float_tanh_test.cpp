// The saturator's own tanh: the bits of the float tanh the GNU C library computed up to version
// 2.40 (the processor's saved renders were made with it), in scalar form and in every block form
// this processor runs.
#include "FloatTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float floatOf(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// A spread over every float: each exponent, both signs, several mantissas, plus the edges of
// the algorithm's ranges and the special values, in a count that leaves a tail for the scalar.
std::vector<float> probeValues()
{
    std::vector<float> values;
    for (std::uint64_t u = 0; u < (1ull << 32); u += 65521)
        values.push_back(floatOf(static_cast<std::uint32_t>(u)));
    for (const std::uint32_t edge : {0x24000000u, 0x3eb17218u, 0x3f800000u, 0x3F851592u, 0x4195b844u, 0x41b00000u,
                                     0x33000000u, 0x7f800000u, 0x7fc00000u, 0x00000001u, 0x007fffffu})
        for (const std::uint32_t sign : {0u, 0x80000000u})
            for (std::uint32_t d = 0; d < 3; ++d) {
                values.push_back(floatOf((edge | sign) + d));
                values.push_back(floatOf((edge | sign) - d));
            }
    values.push_back(0.0f);
    values.push_back(-0.0f);
    return values;
}

bool sameValue(float a, float b)
{
    return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b));
}

} // namespace

TEST(FloatTanh, BlockFormGivesTheScalarBitsAndBothMatchTheLinuxLibrary)
{
    const std::vector<float> values = probeValues();
    std::vector<std::vector<float>> blocks;
    for (const TanhForm form : {TanhForm::baseline, TanhForm::avx2, TanhForm::avx512}) {
        if (form > widestTanhForm())
            break;
        blocks.push_back(values);
        floatTanhInPlace(blocks.back().data(), static_cast<int>(values.size()), form);
    }
    std::vector<float> widest(values);
    floatTanhInPlace(widest.data(), static_cast<int>(widest.size()));
    blocks.push_back(widest);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float x = values[i];
        const float scalar = floatTanh(x);
        for (std::size_t b = 0; b < blocks.size(); ++b)
            ASSERT_TRUE(sameValue(blocks[b][i], scalar))
                << "form " << b << " " << std::hexfloat << x << " " << blocks[b][i] << " " << scalar;
#if defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ < 41
        // (Later versions compute tanh in another way.)
        ASSERT_TRUE(sameValue(scalar, std::tanh(x))) << std::hexfloat << x << " " << scalar;
#endif
    }
    // A few values of each range of the algorithm, as the library gave them, on every platform.
    const std::uint32_t known[][2] = {
        {0x21800000u, 0x21800000u}, {0x3089705fu, 0x3089705fu}, {0x3dcccccdu, 0x3dcc1ebcu}, {0x3e99999au, 0x3e9526edu},
        {0x3f4ccccdu, 0x3f29fe50u}, {0x3f800000u, 0x3f42f7d6u}, {0x3fc00000u, 0x3f67b7ccu}, {0x41100000u, 0x3f7fffffu},
        {0x41a00000u, 0x3f800000u}, {0x41f00000u, 0x3f800000u}, {0xbe99999au, 0xbe9526edu}, {0xbfc00000u, 0xbf67b7ccu},
        {0xc1100000u, 0xbf7fffffu},
    };
    for (const auto& k : known)
        EXPECT_EQ(bitsOf(floatTanh(floatOf(k[0]))), k[1]) << std::hex << k[0];
    EXPECT_EQ(floatTanh(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(floatTanh(-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_EQ(bitsOf(floatTanh(-0.0f)), bitsOf(-0.0f));
}
