#include "allpass.h"

#include <cstdio>
#include <new>

namespace rvb {

namespace {

// Line for a sizing call; prints the unit's message before the failure travels on.
template <typename Report>
float* obtainLine(std::int32_t n, Report report)
{
    try {
        return allocLine(n);
    } catch (const std::bad_alloc&) {
        report();
        throw;
    }
}

void releaseLine(float*& line) noexcept
{
    freeLine(line);
    line = nullptr;
}

// A modulated read runs 2m places ahead of the write position, so m must stay below the
// nominal length or the read would start outside the line.
std::int32_t clampModLength(std::int32_t m, std::int32_t nominal) noexcept
{
    if (m < 0)
        return 0;
    return m < nominal ? m : nominal - 1;
}

} // namespace

// ---- allpass_f --------------------------------------------------------------------------

void allpass_f::setsize(std::int32_t n)
{
    if (n < 1)
        return;
    float* line = obtainLine(n, [n] { std::fprintf(stderr, "allpass::setsize(%ld) bad_alloc\n", static_cast<long>(n)); });
    const std::int32_t m = (buffer != nullptr) ? length : 0;
    if (m > 0) {
        // Carry over what the unit would output for silent input, oldest first.
        const std::int32_t skip = m > n ? m - n : 0;
        const std::int32_t dest = m > n ? 0 : n - m;
        std::int32_t src = position;
        for (std::int32_t k = 0; k < m; ++k) {
            const float b = buffer[src];
            const float v = feedback * b;
            const float y = flushNonNormal(b - feedback * v);
            if (k >= skip)
                line[dest + k - skip] = y;
            detail::advance(src, m);
        }
    }
    freeLine(buffer);
    buffer = line;
    position = 0;
    length = n;
}

void allpass_f::clear() noexcept
{
    if (buffer == nullptr || length == 0)
        return;
    zeroFill(buffer, length);
    position = 0;
}

void allpass_f::free() noexcept
{
    if (buffer == nullptr || length == 0)
        return;
    releaseLine(buffer);
    length = 0;
    position = 0;
}

// ---- allpass2_f -------------------------------------------------------------------------

void allpass2_f::setsize(std::int32_t inner, std::int32_t outer)
{
    if (inner <= 0 || outer <= 0)
        return;
    free();
    const auto report = [inner, outer] {
        std::fprintf(stderr, "allpass2::setsize(%ld,%ld) bad_alloc\n", static_cast<long>(inner),
                     static_cast<long>(outer));
    };
    float* in = obtainLine(inner, report);
    float* out;
    try {
        out = obtainLine(outer, report);
    } catch (...) {
        freeLine(in);
        throw;
    }
    innerLine = in;
    outerLine = out;
    innerLength = inner;
    outerLength = outer;
    clear();
}

void allpass2_f::clear() noexcept
{
    if (innerLine == nullptr || outerLine == nullptr || innerLength == 0 || outerLength == 0)
        return;
    zeroFill(innerLine, innerLength);
    zeroFill(outerLine, outerLength);
}

void allpass2_f::free() noexcept
{
    releaseLine(innerLine);
    releaseLine(outerLine);
    innerLength = innerPosition = outerLength = outerPosition = 0;
}

// ---- allpass3_f -------------------------------------------------------------------------

void allpass3_f::setsize(std::int32_t s1, std::int32_t modulationLength, std::int32_t s2, std::int32_t s3)
{
    if (s1 <= 0 || s2 <= 0 || s3 <= 0)
        return;
    const std::int32_t m = clampModLength(modulationLength, s1);
    free();
    const auto report = [s1, s2, s3] {
        std::fprintf(stderr, "allpass3::setsize(%ld,%ld,%ld) bad_alloc\n", static_cast<long>(s1),
                     static_cast<long>(s2), static_cast<long>(s3));
    };
    float* l1 = obtainLine(s1 + m, report);
    float* l2 = nullptr;
    try {
        l2 = obtainLine(s2, report);
        line3 = obtainLine(s3, report);
    } catch (...) {
        freeLine(l1);
        freeLine(l2);
        throw;
    }
    line1 = l1;
    line2 = l2;
    length1 = s1 + m;
    readPosition1 = 2 * m;
    writePosition1 = 0;
    modLength = m;
    modulationDepth = static_cast<float>(m);
    length2 = s2;
    length3 = s3;
    clear();
}

void allpass3_f::clear() noexcept
{
    if (line1 == nullptr || line2 == nullptr || line3 == nullptr || length1 == 0 || length2 == 0 || length3 == 0)
        return;
    zeroFill(line1, length1);
    zeroFill(line2, length2);
    zeroFill(line3, length3);
    writePosition1 = 0;
    readPosition1 = 2 * modLength;
}

void allpass3_f::free() noexcept
{
    releaseLine(line1);
    releaseLine(line2);
    releaseLine(line3);
    length1 = readPosition1 = writePosition1 = 0;
    length2 = position2 = length3 = position3 = 0;
    modLength = 0;
}

// ---- allpassm_f -------------------------------------------------------------------------

void allpassm_f::setsize(std::int32_t n, std::int32_t modulationLength)
{
    if (n <= 0)
        return;
    const std::int32_t m = clampModLength(modulationLength, n);
    float* line = obtainLine(n + m, [n, m] {
        std::fprintf(stderr, "allpassm::setsize(%ld) bad_alloc\n", static_cast<long>(n) + static_cast<long>(m));
    });
    freeLine(buffer);
    buffer = line;
    length = n + m;
    readPosition = 2 * m;
    writePosition = 0;
    modLength = m;
    modulationDepth = static_cast<float>(m);
    interpState = 0.0f;
}

void allpassm_f::clear() noexcept
{
    if (buffer == nullptr || length == 0)
        return;
    zeroFill(buffer, length);
    writePosition = 0;
    readPosition = 2 * modLength;
    interpState = 0.0f;
    feedback = baseFeedback;
}

void allpassm_f::free() noexcept
{
    if (buffer == nullptr || length == 0)
        return;
    releaseLine(buffer);
    length = 0;
    writePosition = 0;
    interpState = 0.0f;
}

} // namespace rvb
