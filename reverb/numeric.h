// Small numeric helpers shared by every unit of the reverb core.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The per-sample steps are tiny and sit in the hot loops, including the loops' AVX2 copies:
// inlined everywhere, so that no copy of a loop calls out to a step compiled for another set of
// instructions.
#define RVB_STEP inline __attribute__((always_inline))

namespace rvb {

// Values that are neither normal nor zero (subnormal, infinite, NaN) become 0.
// The exponent test comes first so that normal values, the common case, pass at once: the
// magnitudes of normal numbers form one range of bit patterns, so it is a single comparison.
inline float flushNonNormal(float v) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude - 0x00800000u < 0x7f000000u)
        return v;
    return magnitude == 0u ? v : 0.0f;
}

// Trial division by odd numbers; 1 counts as prime (line lengths of 1 stay 1).
inline bool isPrime(std::int32_t n) noexcept
{
    if (n == 2)
        return true;
    if (n < 1 || (n & 1) == 0)
        return false;
    const double limit = std::floor(std::sqrt(static_cast<double>(n))) + 1.0;
    for (std::int32_t j = 3; static_cast<double>(j) < limit; j += 2)
        if (n % j == 0)
            return false;
    return true;
}

// Smallest m >= n that isPrime accepts. INT32_MAX is itself prime, so this never overflows.
inline std::int32_t nextPrime(std::int32_t n) noexcept
{
    while (!isPrime(n))
        ++n;
    return n;
}

inline float linearToDB(float x) noexcept
{
    const float lnX = std::log(x);
    const float ln10 = std::log(10.0f);
    return static_cast<float>(20.0 * static_cast<double>(lnX) / static_cast<double>(ln10));
}

inline float dbToLinear(float dB) noexcept
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(dB) / 20.0));
}

// 32-byte aligned block from malloc; the block's own address sits in the 8 bytes before
// the returned pointer so that alignedFree can hand it back. Null when malloc fails.
void* alignedAlloc(std::size_t bytes) noexcept;
void alignedFree(void* p) noexcept;

inline void zeroFill(float* buffer, std::int32_t count) noexcept
{
    for (std::int32_t i = 0; i < count; ++i)
        buffer[i] = 0.0f;
}

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
std::int32_t truncToInt32(double v) noexcept;

// Zero-filled line of n floats (n >= 1) for the core's units; throws std::bad_alloc.
float* allocLine(std::int32_t n);
void freeLine(float* line) noexcept;

// Test seam: when set, every allocation the core makes first asks the hook, and fails
// (null from alignedAlloc, std::bad_alloc elsewhere) when it returns true. Not for
// production use: it is a plain global read only while sizing, never while rendering.
using AllocFailHook = bool (*)(std::size_t bytes);
void setAllocFailHook(AllocFailHook hook) noexcept;
bool allocationRefused(std::size_t bytes) noexcept;

} // namespace rvb
