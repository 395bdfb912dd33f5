/*
 * Sizes, clears and releases the delay lines behind four all-pass units, whose per-sample steps
 * run on the lengths and positions left here. A resize reuses lines that are large enough and
 * allocates otherwise. The single unit carries its content across, while the nested and modulated
 * ones restart from silence. Positions must stay below their lengths, since the steps wrap only
 * when a position equals the length.
 */
#include "allpass.h"

#include "ring.h"

#include <cstdio>
#include <new>

namespace rvb {

namespace {

// Line for a sizing call; prints the unit's message before the failure travels on.
template <typename Report> float* obtainLine(std::int32_t n, Report report)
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
    // With nominal 100, a request of 150 becomes 99: the line is then 199 long and reading starts
    // at 198, its last index. Callers reject a nominal length below one first, so the result is
    // never negative.
    return m < nominal ? m : nominal - 1;
}

} // namespace

// ---- allpass_f --------------------------------------------------------------------------

void allpass_f::setsize(std::int32_t n)
{
    if (n < 1)
        return;
    // The carried content is what the unit would output for silent input, oldest first.
    const std::int32_t m = (buffer != nullptr) ? length : 0;
    std::int32_t from;
    if (buffer != nullptr && n <= capacity) {
        from = detail::refitRing(buffer, m, position, n);
    } else {
        // The new line is obtained before the old one is touched, so a failed allocation throws
        // with the unit's old content and length intact.
        float* line = obtainLine(
            n, [n] { std::fprintf(stderr, "allpass::setsize(%ld) bad_alloc\n", static_cast<long>(n)); });
        from = m > 0 ? detail::copyRing(buffer, m, position, line, n) : n;
        freeLine(buffer);
        buffer = line;
        capacity = n;
    }
    // For zero input the step stores feedback * b and returns b - feedback * (feedback * b), which
    // is the value put back here. Feedback 0.5 and b = 1 give 0.75.
    for (std::int32_t k = from; k < n; ++k) {
        const float b = buffer[k];
        const float v = feedback * b;
        buffer[k] = flushNonNormal(b - feedback * v);
    }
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
    capacity = 0;
}

// ---- allpass2_f -------------------------------------------------------------------------

void allpass2_f::setsize(std::int32_t inner, std::int32_t outer)
{
    if (inner <= 0 || outer <= 0)
        return;
    if (innerLine == nullptr || outerLine == nullptr || inner > innerCapacity || outer > outerCapacity) {
        // The old lines go before the new ones are requested, so a failure leaves the unit empty,
        // with zero lengths, not at its former size.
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
        innerCapacity = inner;
        outerCapacity = outer;
    }
    // Nothing survives a resize: both sections restart from silence.
    innerPosition = outerPosition = 0;
    innerLength = inner;
    outerLength = outer;
    // clear zeroes the samples but not the positions, which is why they were reset above: an old
    // position beyond a shortened line would miss the wrap test and run off the end.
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
    innerCapacity = outerCapacity = 0;
}

// ---- allpass3_f -------------------------------------------------------------------------

void allpass3_f::setsize(std::int32_t s1, std::int32_t modulationLength, std::int32_t s2, std::int32_t s3)
{
    if (s1 <= 0 || s2 <= 0 || s3 <= 0)
        return;
    const std::int32_t m = clampModLength(modulationLength, s1);
    if (line1 == nullptr || line2 == nullptr || line3 == nullptr || s1 + m > capacity1 || s2 > capacity2
        || s3 > capacity3) {
        free();
        const auto report = [s1, s2, s3] {
            std::fprintf(stderr, "allpass3::setsize(%ld,%ld,%ld) bad_alloc\n", static_cast<long>(s1),
                         static_cast<long>(s2), static_cast<long>(s3));
        };
        float* l1 = obtainLine(s1 + m, report);
        float* l2 = nullptr;
        try {
            l2 = obtainLine(s2, report);
            // As the last request, line3 can be assigned directly: if it throws, the member keeps
            // the null that free left, and only l1 and l2 need releasing.
            line3 = obtainLine(s3, report);
        } catch (...) {
            freeLine(l1);
            freeLine(l2);
            throw;
        }
        line1 = l1;
        line2 = l2;
        capacity1 = s1 + m;
        capacity2 = s2;
        capacity3 = s3;
    }
    // Nothing survives a resize: all three sections restart from silence.
    length1 = s1 + m;
    // At modulation 0 the step reads m places behind this, a delay of s1; modulation -1 and 1 give
    // s1 - m and s1 + m. With s1 = 100 and m = 10 the line holds 110, reading starts at 20 and the
    // delay spans 90 to 110.
    readPosition1 = 2 * m;
    writePosition1 = 0;
    modLength = m;
    modulationDepth = static_cast<float>(m);
    length2 = s2;
    position2 = 0;
    length3 = s3;
    position3 = 0;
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
    capacity1 = capacity2 = capacity3 = 0;
}

// ---- allpassm_f -------------------------------------------------------------------------

void allpassm_f::setsize(std::int32_t n, std::int32_t modulationLength)
{
    if (n <= 0)
        return;
    const std::int32_t m = clampModLength(modulationLength, n);
    // Nothing of the old content survives: the line restarts from silence.
    if (buffer != nullptr && n + m <= capacity) {
        zeroFill(buffer, n + m);
    } else {
        float* line = obtainLine(n + m, [n, m] {
            std::fprintf(stderr, "allpassm::setsize(%ld) bad_alloc\n", static_cast<long>(n) + static_cast<long>(m));
        });
        freeLine(buffer);
        buffer = line;
        capacity = n + m;
    }
    length = n + m;
    readPosition = 2 * m;
    writePosition = 0;
    modLength = m;
    modulationDepth = static_cast<float>(m);
    // The interpolation feeds back on itself, so a leftover value would sound into the silent
    // line.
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
    capacity = 0;
}

} // namespace rvb
