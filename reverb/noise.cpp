#include "noise.h"

#include "wide_clones.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace rvb {

fractalnoise_f::fractalnoise_f(std::int32_t size) : tableLength(size < 1 ? 1 : size)
{
    table.alloc(tableLength, 1);
    ahead[0].alloc(tableLength, 1);
    ahead[1].alloc(tableLength, 1);
    countdown = 0;
    startDrawing();
    drawAhead(std::numeric_limits<std::int64_t>::max());
}

void fractalnoise_f::clear() noexcept
{
    table.clear();
    countdown = 0;
}

void fractalnoise_f::seed(std::uint32_t s) noexcept
{
    random.seed(s);
    readyTables = 0;
    startDrawing();
    finishNextTable();
}

void fractalnoise_f::fill(float* out, std::int32_t count) noexcept
{
    drawAhead(static_cast<std::int64_t>(count) * midpointsPerValue);
    while (count > 0) {
        if (countdown == 0)
            nextTable();
        const std::int32_t run = count < countdown ? count : countdown;
        std::memcpy(out, table.leftData + (tableLength - countdown), static_cast<std::size_t>(run) * sizeof(float));
        countdown -= run;
        out += run;
        count -= run;
    }
}

void fractalnoise_f::nextTable() noexcept
{
    // Normally the next table is long complete; only a clear or a seed shortly before can leave
    // it unfinished, and then the rest of it is drawn here.
    if (readyTables == 0)
        finishNextTable();
    const bool wasFull = readyTables == 2;
    table.swap(ahead[0]);
    ahead[0].swap(ahead[1]); // a table in progress moves along with its drawing state
    --readyTables;
    if (wasFull)
        startDrawing();
    countdown = tableLength;
}

void fractalnoise_f::finishNextTable() noexcept
{
    drawSlice(ahead[0].leftData, std::numeric_limits<std::int64_t>::max());
    readyTables = 1;
    startDrawing();
}

void fractalnoise_f::startDrawing() noexcept
{
    float* const p = ahead[readyTables].leftData;
    const std::int32_t n = tableLength;
    // With a length that is not a power of two some ends are read before this table writes them;
    // they read 0, as in a table drawn over a cleared one. Every entry of a power-of-two table is
    // written before it is read.
    if ((n & (n - 1)) != 0)
        ahead[readyTables].clear();
    p[0] = 0.0f;
    const float r = roughness;
    drawSpread = static_cast<float>(2.0 * static_cast<double>(r * r) + 0.3);
    drawShrink = std::pow(2.0f, r);
    drawStep = n;
    drawSegment = 0;
}

void fractalnoise_f::drawAhead(std::int64_t midpoints) noexcept
{
    while (readyTables < 2) {
        midpoints = drawSlice(ahead[readyTables].leftData, midpoints);
        if (drawStep > 1)
            return; // the slice ended inside the table
        ++readyTables;
        if (readyTables < 2)
            startDrawing();
        if (midpoints <= 0)
            return;
    }
}

// Midpoint displacement, level by level (step c = N, N/2, ... while c > 1), left to right: each
// midpoint is the mean of its segment's ends plus a uniform displacement of up to the level's
// bound, which shrinks by 2^roughness per level; the last segment of a level ends at entry 0.
// Draws up to `midpoints` of them and returns what is left of that budget.
RVB_WIDE_CLONES std::int64_t fractalnoise_f::drawSlice(float* p, std::int64_t midpoints) noexcept
{
    const std::int32_t n = tableLength;
    while (midpoints > 0 && drawStep > 1) {
        const std::int32_t c = drawStep;
        const std::int32_t half = c / 2;
        const std::int32_t segments = n / c;
        const std::int32_t first = drawSegment;
        const std::int32_t end = segments - first > midpoints ? first + static_cast<std::int32_t>(midpoints) : segments;
        const double s = static_cast<double>(drawSpread);
        const auto midpoint = [s](float ends, std::int32_t k) {
            const float v = static_cast<float>(static_cast<double>(ends) * 0.5
                                               + (static_cast<double>(k) - 16383.5) * 2.0 * s / 32767.0);
            return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
        };
        // A run of midpoints at a time, the generator's values first: a level reads only ends that
        // earlier levels wrote, so the midpoints of a run can be worked out side by side.
        constexpr std::int32_t run = 256;
        std::int32_t k[run];
        for (std::int32_t j0 = first; j0 < end; j0 += run) {
            const std::int32_t m = end - j0 < run ? end - j0 : run;
            random.next(k, m);
            float* const q = p + j0 * c;
            const std::int32_t rightEnd = (j0 + m) * c; // at most n: the last segment ends at entry 0
            if (c == 2) {
                // Half of all midpoints. With the ends written back, unchanged, between them, the
                // stores have no gaps and run in lanes too.
                float ends[run + 1];
                float mid[run];
                for (std::int32_t i = 0; i < m; ++i)
                    ends[i] = q[2 * i];
                ends[m] = p[rightEnd == n ? 0 : rightEnd];
                for (std::int32_t i = 0; i < m; ++i)
                    mid[i] = midpoint(ends[i] + ends[i + 1], k[i]);
                for (std::int32_t i = 0; i < m; ++i) {
                    q[2 * i] = ends[i];
                    q[2 * i + 1] = mid[i];
                }
            } else {
                const std::int32_t inside = rightEnd == n ? m - 1 : m;
                for (std::int32_t i = 0; i < inside; ++i)
                    q[i * c + half] = midpoint(q[i * c] + q[i * c + c], k[i]);
                if (inside < m)
                    q[inside * c + half] = midpoint(q[inside * c] + p[0], k[inside]);
            }
        }
        midpoints -= end - first;
        if (end == segments) {
            drawSpread = drawSpread / drawShrink;
            drawStep = c / 2;
            drawSegment = 0;
        } else {
            drawSegment = end;
        }
    }
    return midpoints;
}

} // namespace rvb
