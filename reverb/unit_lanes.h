// A left and a right unit of one kind with their coefficients and state in lanes 0 and 1 of
// lanes_f, under the units' own member names, so that the step templates of iir.h and allpass.h
// run on both at once. Renderers load them from the units before a stretch of samples and store
// them back after it.
#pragma once

#include "allpass.h"
#include "iir.h"
#include "lanes.h"

namespace rvb {

struct biquadLanes {
    lanes_f a1, a2, b0, b1, b2, x1, x2, y1, y2;

    static biquadLanes load(const biquad_f& l, const biquad_f& r) noexcept
    {
        return {lanes_f::pair(l.a1, r.a1), lanes_f::pair(l.a2, r.a2), lanes_f::pair(l.b0, r.b0),
                lanes_f::pair(l.b1, r.b1), lanes_f::pair(l.b2, r.b2), lanes_f::pair(l.x1, r.x1),
                lanes_f::pair(l.x2, r.x2), lanes_f::pair(l.y1, r.y1), lanes_f::pair(l.y2, r.y2)};
    }
    // Only the state changes while rendering.
    void store(biquad_f& l, biquad_f& r) const noexcept
    {
        x1.storePair(&l.x1, &r.x1);
        x2.storePair(&l.x2, &r.x2);
        y1.storePair(&l.y1, &r.y1);
        y2.storePair(&l.y2, &r.y2);
    }
};

struct onepoleLanes {
    lanes_f a1, b0, b1, s;

    static onepoleLanes load(const onepole_f& l, const onepole_f& r) noexcept
    {
        return {lanes_f::pair(l.a1, r.a1), lanes_f::pair(l.b0, r.b0), lanes_f::pair(l.b1, r.b1),
                lanes_f::pair(l.s, r.s)};
    }
    void store(onepole_f& l, onepole_f& r) const noexcept { s.storePair(&l.s, &r.s); }
};

struct dcblockLanes {
    lanes_f coefficient, lastInput, lastOutput;

    static dcblockLanes load(const dcblock_f& l, const dcblock_f& r) noexcept
    {
        return {lanes_f::pair(l.coefficient, r.coefficient), lanes_f::pair(l.lastInput, r.lastInput),
                lanes_f::pair(l.lastOutput, r.lastOutput)};
    }
    void store(dcblock_f& l, dcblock_f& r) const noexcept
    {
        lastInput.storePair(&l.lastInput, &r.lastInput);
        lastOutput.storePair(&l.lastOutput, &r.lastOutput);
    }
};

// Two filters in series, each a left and right pair, in one register: the first's pair in lanes 0
// and 1, the second's in lanes 2 and 3, the second running a sample behind the first, so that one
// step runs both. Each lane still runs its own filter's operations.
RVB_STEP lanes_f joined(lanes_f low, lanes_f high) noexcept
{
    return {_mm_movelh_ps(low.v, high.v)};
}
// Lanes 2 and 3 moved down to 0 and 1.
RVB_STEP lanes_f upperPair(lanes_f x) noexcept
{
    return {_mm_movehl_ps(x.v, x.v)};
}
// `now`, with the pair of a filter that had no sample this step (the first one before a run's
// start, the second one past its end) put back as it was `before`.
RVB_STEP lanes_f keepIdle(lanes_f now, lanes_f before, bool lowRan, bool highRan) noexcept
{
    if (!lowRan)
        now = {_mm_shuffle_ps(before.v, now.v, _MM_SHUFFLE(3, 2, 1, 0))};
    if (!highRan)
        now = {_mm_shuffle_ps(now.v, before.v, _MM_SHUFFLE(3, 2, 1, 0))};
    return now;
}
inline biquadLanes joined(const biquadLanes& a, const biquadLanes& b) noexcept
{
    return {joined(a.a1, b.a1), joined(a.a2, b.a2), joined(a.b0, b.b0), joined(a.b1, b.b1), joined(a.b2, b.b2),
            joined(a.x1, b.x1), joined(a.x2, b.x2), joined(a.y1, b.y1), joined(a.y2, b.y2)};
}
inline void keepIdle(biquadLanes& now, const biquadLanes& before, bool lowRan, bool highRan) noexcept
{
    for (auto member : {&biquadLanes::x1, &biquadLanes::x2, &biquadLanes::y1, &biquadLanes::y2})
        now.*member = keepIdle(now.*member, before.*member, lowRan, highRan);
}
// The states back into the two pairs.
inline void split(const biquadLanes& j, biquadLanes& a, biquadLanes& b) noexcept
{
    a.x1 = j.x1;
    a.x2 = j.x2;
    a.y1 = j.y1;
    a.y2 = j.y2;
    b.x1 = upperPair(j.x1);
    b.x2 = upperPair(j.x2);
    b.y1 = upperPair(j.y1);
    b.y2 = upperPair(j.y2);
}
inline onepoleLanes joined(const onepoleLanes& a, const onepoleLanes& b) noexcept
{
    return {joined(a.a1, b.a1), joined(a.b0, b.b0), joined(a.b1, b.b1), joined(a.s, b.s)};
}
inline void split(const onepoleLanes& j, onepoleLanes& a, onepoleLanes& b) noexcept
{
    a.s = j.s;
    b.s = upperPair(j.s);
}

// The coefficients of two nested all-passes (their lines stay with the units).
struct allpass2Lanes {
    lanes_f innerFeedback, outerFeedback, innerDecay, outerDecay;

    static allpass2Lanes load(const allpass2_f& l, const allpass2_f& r) noexcept
    {
        return {lanes_f::pair(l.innerFeedback, r.innerFeedback), lanes_f::pair(l.outerFeedback, r.outerFeedback),
                lanes_f::pair(l.innerDecay, r.innerDecay), lanes_f::pair(l.outerDecay, r.outerDecay)};
    }
    // Lanes 0 and 1 repeated in 2 and 3, for two samples of both units at once.
    allpass2Lanes doubledPairs() const noexcept
    {
        return {doubled(innerFeedback), doubled(outerFeedback), doubled(innerDecay), doubled(outerDecay)};
    }
};

// The coefficients of two triple all-passes.
struct allpass3Lanes {
    lanes_f feedback1, feedback2, feedback3, decay1, decay2, decay3;

    static allpass3Lanes load(const allpass3_f& l, const allpass3_f& r) noexcept
    {
        return {lanes_f::pair(l.feedback1, r.feedback1), lanes_f::pair(l.feedback2, r.feedback2),
                lanes_f::pair(l.feedback3, r.feedback3), lanes_f::pair(l.decay1, r.decay1),
                lanes_f::pair(l.decay2, r.decay2),       lanes_f::pair(l.decay3, r.decay3)};
    }
    allpass3Lanes doubledPairs() const noexcept
    {
        return {doubled(feedback1), doubled(feedback2), doubled(feedback3),
                doubled(decay1),    doubled(decay2),    doubled(decay3)};
    }
};

} // namespace rvb
