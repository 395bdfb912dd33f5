// In-place resizing of ring buffers, shared by the units with lines. A resize that fits the
// memory a unit already holds must leave exactly what a fresh, zero-filled line with the
// carried samples would hold, so the result never depends on whether memory was reused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rvb::detail {

// Re-lays a ring of m samples (oldest at `position`) as a line of n: the newest min(m, n)
// samples, oldest first, end at place n - 1; zeros in front. Returns where they start.
inline std::int32_t refitRing(float* buffer, std::int32_t m, std::int32_t position, std::int32_t n) noexcept
{
    const std::int32_t kept = m < n ? m : n;
    if (kept > 0) {
        std::rotate(buffer, buffer + position, buffer + m);
        std::memmove(buffer + (n - kept), buffer + (m - kept), static_cast<std::size_t>(kept) * sizeof(float));
    }
    std::fill(buffer, buffer + (n - kept), 0.0f);
    return n - kept;
}

// Copies the newest min(m, n) samples of a ring (oldest at `position`), oldest first, into a
// fresh zero-filled line of n so that they end at place n - 1. Returns where they start.
inline std::int32_t copyRing(const float* ring, std::int32_t m, std::int32_t position, float* line,
                             std::int32_t n) noexcept
{
    const std::int32_t kept = m < n ? m : n;
    std::int32_t src = position + (m - kept);
    if (src >= m)
        src -= m;
    for (std::int32_t k = 0; k < kept; ++k) {
        line[n - kept + k] = ring[src];
        if (++src == m)
            src = 0;
    }
    return n - kept;
}

} // namespace rvb::detail
