// Fractal (midpoint-displacement) noise: a table that starts and ends at 0 and stays within
// -1..1, handed out one value per request and replaced by the next table when used up or after a
// clear. The next tables are drawn ahead, a slice per block, so that no single request has to
// draw a whole table: the tables and the order of their values are those of drawing each one at
// the moment it is needed.
#pragma once

#include "delay.h"

#include <cstdint>

namespace rvb {

// The linear congruential generator behind the C runtime's rand on 64-bit Windows:
// state := state x 214013 + 2531011 (mod 2^32), value := bits 16..30 of the state, so values
// span 0..32767. Each noise source owns one: its sequence is the same on every platform, takes
// no lock, and no other code in the host process that calls rand (or seeds it) can move it.
class crtrand_f {
public:
    static constexpr std::uint32_t initialState = 1u; // the runtime's state until seeded

    std::uint32_t state = initialState;

    void seed(std::uint32_t s) noexcept { state = s; }

    int next() noexcept
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fffu);
    }

    // The next count values, those of count calls of next(). Eight interleaved sequences, each
    // eight steps at a time, leave no chain from value to value, so the loop runs in lanes.
    void next(std::int32_t* out, std::int32_t count) noexcept
    {
        if (count <= 0)
            return;
        std::uint32_t lane[stride];
        for (std::uint32_t& x : lane)
            x = state = state * 214013u + 2531011u;
        std::int32_t i = 0;
        for (; count - i > stride; i += stride)
            for (std::int32_t l = 0; l < stride; ++l) {
                out[i + l] = static_cast<std::int32_t>((lane[l] >> 16) & 0x7fffu);
                lane[l] = lane[l] * strideMultiplier + strideIncrement;
            }
        for (std::int32_t l = 0; l < count - i; ++l)
            out[i + l] = static_cast<std::int32_t>((lane[l] >> 16) & 0x7fffu);
        state = lane[count - i - 1];
    }

private:
    static constexpr std::int32_t stride = 8;
    // stride steps at once: state x 214013^stride + 2531011 x (1 + 214013 + ... + 214013^(stride-1))
    static constexpr std::uint32_t strideMultiplier = [] {
        std::uint32_t a = 1u;
        for (std::int32_t i = 0; i < stride; ++i)
            a *= 214013u;
        return a;
    }();
    static constexpr std::uint32_t strideIncrement = [] {
        std::uint32_t c = 0u;
        for (std::int32_t i = 0; i < stride; ++i)
            c = c * 214013u + 2531011u;
        return c;
    }();
};

class fractalnoise_f {
public:
    float roughness = 0.5f;
    std::int32_t tableLength;
    std::int32_t countdown = 0; // values left; 0 hands out the next table at the next request
    slot_f table; // the table being handed out
    crtrand_f random; // starts at state 1; a clear does not reseed it

    // Allocates the table and the two drawn ahead, and draws those two.
    explicit fractalnoise_f(std::int32_t size);

    float process() noexcept
    {
        if (countdown == 0)
            nextTable();
        --countdown;
        return table.leftData[tableLength - countdown - 1];
    }

    // Hands out the next count values and draws a slice of the tables to come: two midpoints per
    // value, so the table after the next is ready long before the next runs out. Allocates nothing.
    void fill(float* out, std::int32_t count) noexcept;

    // The tables drawn from now on come from this seed; those already drawn ahead are dropped and
    // the next one is drawn at once (a set-up call: it does the work of a whole table).
    void seed(std::uint32_t s) noexcept;

    // The next request hands out the table drawn next; the generator goes on where it is.
    void clear() noexcept;

    // Midpoints drawn ahead per value handed out by fill.
    static constexpr std::int32_t midpointsPerValue = 2;

private:
    slot_f ahead[2]; // tables drawn ahead, in the order they will be handed out
    std::int32_t readyTables = 0; // complete tables at the front of `ahead`
    // The table being drawn, ahead[readyTables] while readyTables < 2: the level's step, the
    // next segment within it and the level's displacement bound.
    std::int32_t drawStep = 0;
    std::int32_t drawSegment = 0;
    float drawSpread = 0.0f;
    float drawShrink = 1.0f; // the bound's divisor from level to level

    void nextTable() noexcept;
    void finishNextTable() noexcept;
    void startDrawing() noexcept;
    void drawAhead(std::int64_t midpoints) noexcept;
    std::int64_t drawSlice(float* p, std::int64_t midpoints) noexcept;
};

} // namespace rvb
