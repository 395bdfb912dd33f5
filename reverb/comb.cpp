#include "comb.h"

#include <cstdio>
#include <new>

namespace rvb {

void comb_f::setsize(std::int32_t n)
{
    if (n < 1)
        return;
    float* line;
    try {
        line = allocLine(n);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "comb::setsize(%ld) bad_alloc\n", static_cast<long>(n));
        throw;
    }
    const std::int32_t m = (buffer != nullptr) ? length : 0;
    if (m > 0) {
        // The carried values are the held samples, flushed, oldest first.
        const std::int32_t skip = m > n ? m - n : 0;
        const std::int32_t dest = m > n ? 0 : n - m;
        std::int32_t src = position + skip;
        if (src >= m)
            src -= m;
        for (std::int32_t k = 0; k < m - skip; ++k) {
            line[dest + k] = flushNonNormal(buffer[src]);
            if (++src == m)
                src = 0;
        }
    }
    freeLine(buffer);
    buffer = line;
    position = 0;
    length = n;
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
}

} // namespace rvb
