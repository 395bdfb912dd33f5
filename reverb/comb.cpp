/*
 * Manages the memory and state of a damped comb line: a resize keeps the held samples and puts the
 * oldest at position 0, where the per-sample step reads next.
 */
#include "comb.h"

#include "ring.h"

#include <cstdio>
#include <new>

namespace rvb {

void comb_f::setsize(std::int32_t n)
{
    if (n < 1)
        return;
    // The carried values are the held samples, flushed, oldest first.
    const std::int32_t m = (buffer != nullptr) ? length : 0;
    std::int32_t from;
    if (buffer != nullptr && n <= capacity) {
        from = detail::refitRing(buffer, m, position, n);
    } else {
        float* line;
        try {
            line = allocLine(n);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "comb::setsize(%ld) bad_alloc\n", static_cast<long>(n));
            throw;
        }
        from = m > 0 ? detail::copyRing(buffer, m, position, line, n) : n;
        freeLine(buffer);
        buffer = line;
        capacity = n;
    }
    // The step outputs the held sample itself, so unlike in the all-pass no feedback term is
    // applied here. For an empty unit from equals n and the loop does nothing.
    for (std::int32_t k = from; k < n; ++k)
        buffer[k] = flushNonNormal(buffer[k]);
    position = 0;
    length = n;
    // The damping filter's memory is not carried over, even though the samples are.
    filterState = 0.0f;
}

void comb_f::clear() noexcept
{
    if (buffer == nullptr || length == 0)
        return;
    zeroFill(buffer, length);
    filterState = 0.0f;
    position = 0;
}

void comb_f::free() noexcept
{
    if (buffer == nullptr || length == 0)
        return;
    freeLine(buffer);
    buffer = nullptr;
    length = 0;
    position = 0;
    filterState = 0.0f;
    capacity = 0;
}

} // namespace rvb
