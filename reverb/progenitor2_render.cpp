// The late reverb's rendering: per chunk, the modulation, the front end, the tank and the output
// stage. Wherever a left and a right unit run the same operations they share one lanes_f, left in
// lane 0 and right in lane 1; each lane computes exactly what the unit's own step computes.
#include "progenitor2.h"

#include "lanes.h"
#include "unit_lanes.h"
#include "wide_clones.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

namespace rvb {

namespace {

inline bool sameBits(float a, float b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline void advance(std::int32_t& position, std::int32_t length) noexcept
{
    if (++position == length)
        position = 0;
}

inline void advanceBy(std::int32_t& position, std::int32_t steps, std::int32_t length) noexcept
{
    position += steps;
    if (position == length)
        position = 0;
}

// Index `back` places before `position` in a line of `length`, for 0 <= back <= length.
inline std::int32_t behind(std::int32_t position, std::int32_t back, std::int32_t length) noexcept
{
    const std::int32_t i = position - back;
    return i < 0 ? i + length : i;
}

// ---- Lines held in locals over a chunk -----------------------------------------------------

// A delay unit's line: the sample at `position` is the oldest, the next to leave.
struct Ring {
    float* line;
    std::int32_t length;
    std::int32_t position;

    static Ring of(const delay_f& d) noexcept { return {d.buffer, d.length, d.position}; }
    RVB_STEP float* at() const noexcept { return line + position; }
    RVB_STEP void step() noexcept { advance(position, length); }
};

// A modulated all-pass's line and positions.
struct ModulatedLine {
    float* line;
    std::int32_t length;
    std::int32_t readPosition;
    std::int32_t writePosition;

    static ModulatedLine of(const allpassm_f& a) noexcept
    {
        return {a.buffer, a.length, a.readPosition, a.writePosition};
    }
    void storeTo(allpassm_f& a) const noexcept
    {
        a.readPosition = readPosition;
        a.writePosition = writePosition;
    }
    // The line's samples `whole` and `whole + 1` places behind the read position.
    RVB_STEP void read(std::int32_t whole, const float*& newer, const float*& older) const noexcept
    {
        const std::int32_t i0 = behind(readPosition, whole, length);
        newer = line + i0;
        older = line + (i0 == 0 ? length - 1 : i0 - 1);
    }
    // The same, `ahead` samples on, where the read position does not reach the line's end.
    RVB_STEP void readAt(std::int32_t ahead, std::int32_t whole, const float*& newer,
                         const float*& older) const noexcept
    {
        const std::int32_t i0 = behind(readPosition + ahead, whole, length);
        newer = line + i0;
        older = i0 == 0 ? line + length - 1 : newer - 1;
    }
    RVB_STEP void step() noexcept
    {
        advance(readPosition, length);
        advance(writePosition, length);
    }
};

// ---- Cascade stages ---------------------------------------------------------------------------

// A cascade stage's state held in locals over a chunk, written back at the end. The left and
// the right stage run side by side: their data sit in separate lines.
struct CascadeRun {
    allpassm_f* stage = nullptr;
    float* line = nullptr;
    std::int32_t length = 0;
    std::int32_t readPosition = 0;
    std::int32_t writePosition = 0;
    float interp = 0.0f;
    float decay = 1.0f;
    const std::int32_t* whole = nullptr;
    const float* keep = nullptr;
    std::int32_t guard = 0; // read positions below this may wrap within a read
    const float* feedbacks = nullptr; // interleaved with the other channel's
    // Samples that may pass through the interpolation before the first of them is stored: every
    // read of such a run finds a sample stored before it (see CascadeFront). 0 when none may.
    std::int32_t span = 0;
    // Floats the line's memory holds past its end (kept for longer rooms): free to take a copy of
    // the line's start while a stretch reads across the end.
    std::int32_t spare = 0;

    CascadeRun() = default;
    CascadeRun(allpassm_f& s, const progenitor2_f::OffsetTable& o, const float* f, std::int32_t channel) noexcept :
        stage(&s), line(s.buffer), length(s.length), readPosition(s.readPosition), writePosition(s.writePosition),
        interp(s.interpState), decay(s.decayFactor), whole(o.whole), keep(o.keep), guard(o.largestWhole + 1),
        feedbacks(f + channel), spare(s.capacity - s.length)
    {
        const std::int32_t ahead = behind(readPosition, writePosition, length);
        if (o.largestWhole < ahead)
            span = length - ahead;
    }

    void finish(std::int32_t count) noexcept
    {
        stage->readPosition = readPosition;
        stage->writePosition = writePosition;
        stage->interpState = interp;
        if (count > 0)
            stage->feedback = feedbacks[2 * (count - 1)];
    }

    float step(float x, std::int32_t n) noexcept
    {
        const std::int32_t i0 = behind(readPosition, whole[n], length);
        const std::int32_t i1 = i0 == 0 ? length - 1 : i0 - 1;
        float stored;
        const float y = modulatedStep(x, line[i0], line[i1], keep[n], feedbacks[2 * n], decay, interp, stored);
        line[writePosition] = stored;
        advance(readPosition, length);
        advance(writePosition, length);
        return y;
    }

    // The same step within a stretch where neither position wraps and both reads lie below the
    // read position.
    template <bool unitDecay> float stepUnwrapped(const float* read, float* write, float x, std::int32_t n) noexcept
    {
        const float* const at = read - whole[n];
        return modulatedStep<unitDecay>(x, at[0], at[-1], keep[n], feedbacks[2 * n], decay, interp, *write);
    }
};

// The all-pass half of the step for a run of a left and a right stage, whose interpolated values
// (interleaved, left and right) are known: two samples of both channels in the four lanes at a
// time. The stored samples go to the two lines, which do not wrap within the run.
template <bool unitDecay>
void allpassRun(const CascadeRun& l, const CascadeRun& r, const float* interps, float* signal, float* writeL,
                float* writeR, std::int32_t n, std::int32_t count) noexcept
{
    const float* const feedbacks = l.feedbacks; // the right channel's follow each left one
    const lanes_f decay {_mm_setr_ps(l.decay, r.decay, l.decay, r.decay)};
    std::int32_t k = 0;
    for (; k + 2 <= count; k += 2) {
        lanes_f stored;
        const lanes_f y = modulatedAllpass<unitDecay>(lanes_f::load4(signal + 2 * k), lanes_f::load4(interps + 2 * k),
                                                      lanes_f::load4(feedbacks + 2 * (n + k)), decay, stored);
        y.store4(signal + 2 * k);
        // (left k, right k, left k + 1, right k + 1) to the left line's two and the right line's two.
        const __m128 split = _mm_shuffle_ps(stored.v, stored.v, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_pi(reinterpret_cast<__m64*>(writeL + k), split);
        _mm_storeh_pi(reinterpret_cast<__m64*>(writeR + k), split);
    }
    for (; k < count; ++k) {
        signal[2 * k] = modulatedAllpass<unitDecay>(signal[2 * k], interps[2 * k], feedbacks[2 * (n + k)], l.decay,
                                                    writeL[k]);
        signal[2 * k + 1] = modulatedAllpass<unitDecay>(signal[2 * k + 1], interps[2 * k + 1],
                                                        feedbacks[2 * (n + k) + 1], r.decay, writeR[k]);
    }
}

// One stage of each channel over the chunk, side by side, step by step: two independent chains
// for the processor to overlap. Wherever both stages are clear of their line ends the positions
// need no wrapping.
template <bool unitDecay> void runCascadePair(CascadeRun& l, CascadeRun& r, float* signal, std::int32_t count) noexcept
{
    std::int32_t n = 0;
    while (n < count) {
        if (l.readPosition < l.guard || r.readPosition < r.guard) {
            signal[2 * n] = l.step(signal[2 * n], n);
            signal[2 * n + 1] = r.step(signal[2 * n + 1], n);
            ++n;
            continue;
        }
        std::int32_t run = count - n;
        run = std::min(run, std::min(l.length - l.readPosition, l.length - l.writePosition));
        run = std::min(run, std::min(r.length - r.readPosition, r.length - r.writePosition));
        const float* const readL = l.line + l.readPosition;
        float* const writeL = l.line + l.writePosition;
        const float* const readR = r.line + r.readPosition;
        float* const writeR = r.line + r.writePosition;
        float* const x = signal + 2 * n;
        for (std::int32_t k = 0; k < run; ++k) {
            x[2 * k] = l.stepUnwrapped<unitDecay>(readL + k, writeL + k, x[2 * k], n + k);
            x[2 * k + 1] = r.stepUnwrapped<unitDecay>(readR + k, writeR + k, x[2 * k + 1], n + k);
        }
        n += run;
        advanceBy(l.readPosition, run, l.length);
        advanceBy(l.writePosition, run, l.length);
        advanceBy(r.readPosition, run, r.length);
        advanceBy(r.writePosition, run, r.length);
    }
}

// A run of consecutive stages (from an even one on) of both channels over the chunk, in two halves
// per stretch of samples. First the interpolation, the step's only recursion from sample to sample,
// of every stage side by side: independent chains for the processor to overlap, as no stage's reads
// depend on what the stage before it puts out in the stretch. Then the all-pass half of each stage
// in turn, which needs only the interpolated values and its input, for two samples of both
// channels at a time.
//
// That reads every line sample of the stretch before the stretch stores any, as the step does
// sample by sample as long as no read finds a sample stored within the stretch. The read position
// runs `ahead` places in front of the write position, so a read `whole` places behind it finds
// the sample stored length - ahead + whole steps earlier and its neighbour the one stored a step
// before that; only at whole = ahead does the neighbour become the sample stored in the step just
// before. With every whole below `ahead`, stretches of at most length - ahead samples (the span)
// read only samples stored before them. The shortest line of a run bounds its stretches, so the
// cascade runs as two such runs, its long lines apart from its short ones.
//
// Each stretch first finds what its reads can reach of every line in a row, from `margin` samples
// behind the read position on (the line itself; where that wraps around the line's end, the line
// followed by a copy of its start in the memory past its end, or a copy of its own): the reads then
// need no wrapping, and all stages that share a read table read their rows at one index.
template <std::int32_t Stages> class CascadeFront {
public:
    static constexpr std::int32_t stages = Stages;
    static constexpr std::int32_t chains = 2 * stages;
    static_assert(chains % 4 == 0, "chains fill whole registers");
    static constexpr std::int32_t window = progenitor2_f::cascadeWindowLength;

    // `runs`: left and right of stage 0, then of stage 1, and so on; the left stages of even number
    // read at `down` (-g), all others at `up` (+g). `copies` holds a window per run (chains x
    // window floats), `interps` the interpolated values (stages x 2 x chunk length).
    CascadeFront(CascadeRun* runs, const progenitor2_f::OffsetTable& up, const progenitor2_f::OffsetTable& down,
                 float* copies, float* interps) noexcept :
        run(runs),
        upReads(up), downReads(down), lines(copies), values(interps),
        margin(std::max(up.largestWhole, down.largestWhole) + 1)
    {
        longest = window - margin;
        for (std::int32_t c = 0; c < chains; ++c)
            longest = std::min(longest, run[c].span);
        // The copies and the values of a stretch packed close, each row a cache line more than it
        // needs: rows a power of two apart would compete for the same few sets of the data cache.
        const std::int32_t stretch = std::min(longest, progenitor2_f::chunkLength);
        const auto padded = [](std::int32_t floats) { return (floats + 15) / 16 * 16 + 16; };
        copyStride = std::min(window, padded(margin + stretch));
        valueStride = std::min(2 * progenitor2_f::chunkLength, padded(2 * stretch));
    }

    // Whether the spans allow stretches long enough to pay.
    bool fits() const noexcept { return longest >= 4; }

    // (Inlined into its caller, which is compiled for each instruction set.)
    __attribute__((always_inline)) void render(float* signal, std::int32_t count) noexcept
    {
        for (std::int32_t from = 0; from < count; from += longest) {
            const std::int32_t n = std::min(longest, count - from);
            findWindows(n);
            interpolate(from, n);
            for (std::int32_t s = 0; s < stages; ++s)
                allpassHalf(run[2 * s], run[2 * s + 1], values + s * valueStride, signal, from, n);
        }
    }

private:
    CascadeRun* const run;
    const progenitor2_f::OffsetTable& upReads;
    const progenitor2_f::OffsetTable& downReads;
    float* const lines; // the copies
    float* const values;
    const std::int32_t margin; // samples of a window behind the read position
    std::int32_t longest; // samples per stretch
    std::int32_t copyStride; // floats from one copy to the next
    std::int32_t valueStride; // floats from one stage's values to the next
    const float* windows[chains]; // of the stretch

    static constexpr bool takesDown(std::int32_t chain) noexcept { return chain % 4 == 0; }

    // The samples at `at` - 1 and `at` in lanes 0 and 1.
    static __m128 pairBehind(const float* at) noexcept
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at - 1)));
    }

    // Where every run's samples from `margin` behind its read position to `count` ahead of it lie
    // in a row: in the line itself; where they wrap around its end, in the line followed by a copy
    // of its start in the memory past its end, or, where that is too short, in a copy.
    void findWindows(std::int32_t count) noexcept
    {
        for (std::int32_t c = 0; c < chains; ++c) {
            const CascadeRun& r = run[c];
            std::int32_t start = r.readPosition - margin;
            if (start >= 0 && r.readPosition + count <= r.length) {
                windows[c] = r.line + start;
                continue;
            }
            if (start < 0) // the margin is shorter than the line (a span of at least one is left)
                start += r.length;
            const std::int32_t wrapped = start + margin + count - r.length;
            if (wrapped <= r.spare) {
                std::memcpy(r.line + r.length, r.line, sizeof(float) * static_cast<std::size_t>(wrapped));
                windows[c] = r.line + start;
                continue;
            }
            float* const copy = lines + c * copyStride;
            float* out = copy;
            for (std::int32_t left = margin + count; left > 0;) {
                const std::int32_t part = std::min(left, r.length - start);
                std::memcpy(out, r.line + start, sizeof(float) * static_cast<std::size_t>(part));
                out += part;
                left -= part;
                start = 0;
            }
            windows[c] = copy;
        }
    }

    // Samples from..from+count: the interpolated values into `values`, from index 0. Four chains
    // share a register, the left and right stage of two consecutive stages; the first of each four
    // (a left stage of even number) reads at -g, the other three at +g. Each lane runs the scalar
    // step's operations.
    void interpolate(std::int32_t from, std::int32_t count) noexcept
    {
        constexpr std::int32_t groups = chains / 4;
        const std::int32_t stride = valueStride;
        lanes_f interp[groups];
        for (std::int32_t g = 0; g < groups; ++g)
            interp[g] = {
                _mm_setr_ps(run[4 * g].interp, run[4 * g + 1].interp, run[4 * g + 2].interp, run[4 * g + 3].interp)};
        for (std::int32_t j = 0; j < count; ++j) {
            const std::int32_t n = from + j;
            const std::int32_t up = margin + j - upReads.whole[n];
            const std::int32_t down = margin + j - downReads.whole[n];
            const float upKeep = upReads.keep[n];
            const lanes_f keep {_mm_setr_ps(downReads.keep[n], upKeep, upKeep, upKeep)};
            lanes_f raw[groups];
            __m128i normal = _mm_set1_epi32(-1);
#pragma GCC unroll 8
            for (std::int32_t g = 0; g < groups; ++g) {
                static_assert(takesDown(0) && !takesDown(1) && !takesDown(2) && !takesDown(3), "lane 0 reads at -g");
                // A chain's two samples lie side by side: one 64-bit load each, then regrouped.
                const __m128 p0 = pairBehind(windows[4 * g] + down);
                const __m128 p1 = pairBehind(windows[4 * g + 1] + up);
                const __m128 p2 = pairBehind(windows[4 * g + 2] + up);
                const __m128 p3 = pairBehind(windows[4 * g + 3] + up);
                const __m128 low = _mm_unpacklo_ps(p0, p1); // older 0, older 1, newer 0, newer 1
                const __m128 high = _mm_unpacklo_ps(p2, p3);
                const lanes_f a0 {_mm_movehl_ps(high, low)};
                const lanes_f a1 {_mm_movelh_ps(low, high)};
                // interpolationStep, with the test for values to flush taken once for all groups
                // (zeros, which it keeps, fail the quick test and take the exact one).
                raw[g] = interpolationSum(a0, a1, keep, interp[g]);
                normal = _mm_and_si128(normal, normalOnly(raw[g]));
            }
            if (_mm_movemask_epi8(normal) != 0xffff) {
                for (std::int32_t g = 0; g < groups; ++g)
                    raw[g] = {_mm_and_ps(raw[g].v, _mm_castsi128_ps(normalOrZero(raw[g])))};
            }
            // Lanes 0 and 1 to the first stage's values, 2 and 3 to the second's.
            for (std::int32_t g = 0; g < groups; ++g) {
                interp[g] = raw[g];
                float* const out = values + 2 * g * stride + 2 * j;
                _mm_storel_pi(reinterpret_cast<__m64*>(out), interp[g].v);
                _mm_storeh_pi(reinterpret_cast<__m64*>(out + stride), interp[g].v);
            }
        }
        for (std::int32_t g = 0; g < groups; ++g) {
            alignas(16) float last[4];
            _mm_store_ps(last, interp[g].v);
            for (std::int32_t lane = 0; lane < 4; ++lane)
                run[4 * g + lane].interp = last[lane];
        }
        for (std::int32_t c = 0; c < chains; ++c) {
            CascadeRun& r = run[c];
            r.readPosition += count; // count is below the line's length
            if (r.readPosition >= r.length)
                r.readPosition -= r.length;
        }
    }

    // The all-pass half of one stage of each channel for samples from..from+count, stretch by
    // stretch between the wraps of their write positions.
    static void allpassHalf(CascadeRun& l, CascadeRun& r, const float* interps, float* signal, std::int32_t from,
                            std::int32_t count) noexcept
    {
        // The cascades never decay (factor 1) unless a stage is set otherwise by hand.
        const bool unitDecay = sameBits(l.decay, 1.0f) && sameBits(r.decay, 1.0f);
        std::int32_t k = 0;
        while (k < count) {
            const std::int32_t n = std::min(count - k,
                                            std::min(l.length - l.writePosition, r.length - r.writePosition));
            float* const writeL = l.line + l.writePosition;
            float* const writeR = r.line + r.writePosition;
            if (unitDecay)
                allpassRun<true>(l, r, interps + 2 * k, signal + 2 * (from + k), writeL, writeR, from + k, n);
            else
                allpassRun<false>(l, r, interps + 2 * k, signal + 2 * (from + k), writeL, writeR, from + k, n);
            k += n;
            advanceBy(l.writePosition, n, l.length);
            advanceBy(r.writePosition, n, r.length);
        }
    }
};

} // namespace

RVB_WIDE_CLONES void progenitor2_f::fillOffsets(OffsetTable& table, float depth, float sign, std::int32_t count,
                                                bool linear) noexcept
{
    // A linear read weighs by the fraction, an all-pass interpolation by `keep`: only the weights
    // the reader takes are written, which keeps the tables' share of the data cache down.
    std::int32_t largest = 0;
    if (linear) {
        for (std::int32_t n = 0; n < count; ++n) {
            const detail::ModulationOffset o = detail::modulationOffset(depth, sign * chunkMod[n]);
            table.whole[n] = o.whole;
            table.fraction[n] = o.fraction;
            largest = o.whole > largest ? o.whole : largest;
        }
    } else {
        for (std::int32_t n = 0; n < count; ++n) {
            const detail::ModulationOffset o = detail::modulationOffset(depth, sign * chunkMod[n]);
            table.whole[n] = o.whole;
            table.keep[n] = detail::interpolationKeep(o.fraction);
            largest = o.whole > largest ? o.whole : largest;
        }
    }
    table.largestWhole = largest;
}

const progenitor2_f::OffsetTable& progenitor2_f::offsetsFor(const allpassm_f& stage, const OffsetTable& shared,
                                                            float modSign, OffsetTable& own,
                                                            std::int32_t count) noexcept
{
    if (sameBits(stage.modulationDepth, allpassmL[0].modulationDepth))
        return shared;
    fillOffsets(own, stage.modulationDepth, modSign, count);
    return own;
}

void progenitor2_f::process(const float* inL, const float* inR, float* outL, float* outR, std::int32_t count)
{
    if (!built) {
        // Never built, or a rebuild failed part-way: the lines and the taps need not match.
        for (std::int32_t n = 0; n < count; ++n) {
            outL[n] = 0.0f;
            outR[n] = 0.0f;
        }
        return;
    }
    for (std::int32_t offset = 0; offset < count; offset += chunkLength) {
        const std::int32_t n = count - offset < chunkLength ? count - offset : chunkLength;
        renderChunk(inL + offset, inR + offset, outL + offset, outR + offset, n);
    }
}

void progenitor2_f::renderChunk(const float* inL, const float* inR, float* outL, float* outR,
                                std::int32_t count) noexcept
{
    renderModulation(inL, inR, count);
    renderFrontEnd(count);
    renderTank(count);
    renderOutput(inL, inR, outL, outR, count);
}

RVB_WIDE_CLONES void progenitor2_f::renderModulation(const float* inL, const float* inR, std::int32_t count) noexcept
{
    // The noise and both oscillators, one value each per sample; none depends on the audio. The
    // DC cuts, the front end's first units, run in the same loop: each of these recursions waits
    // on its own previous result, and side by side they overlap.
    const float modNoise = modulationNoise;
    const float fbNoise = feedbackNoise;
    const float depth1 = lfo1Depth;
    const float depth2 = lfo2Depth;
    noise.fill(chunkFbNoise, count);
    // Both oscillators (lfo_f::step) side by side: the point (x1, x2, y1, y2) turns by
    // (cos, sin) as x' = cos x - sin y and y' = x sin + cos y, lane by lane; then both smoothers.
    lanes_f point {_mm_setr_ps(lfo1.x, lfo2.x, lfo1.y, lfo2.y)};
    const lanes_f cosSteps {_mm_setr_ps(lfo1.cosStep, lfo2.cosStep, lfo1.cosStep, lfo2.cosStep)};
    const lanes_f sinSteps {_mm_setr_ps(lfo1.sinStep, lfo2.sinStep, lfo1.sinStep, lfo2.sinStep)};
    const __m128 negateXs = _mm_castsi128_ps(
        _mm_setr_epi32(static_cast<int>(0x80000000u), static_cast<int>(0x80000000u), 0, 0));
    std::int32_t count1 = lfo1.stepCount;
    std::int32_t count2 = lfo2.stepCount;
    const std::int32_t interval1 = lfo1.renormInterval;
    const std::int32_t interval2 = lfo2.renormInterval;
    onepoleLanes smooth = onepoleLanes::load(lfo1Smooth, lfo2Smooth);
    const lanes_f depths = lanes_f::pair(depth1, depth2);
    const lanes_f one = lanes_f::splat(1.0f);
    const lanes_f minusOne = lanes_f::splat(-1.0f);
    dcblockLanes dc = dcblockLanes::load(dcCutL, dcCutR);
    for (std::int32_t n = 0; n < count; ++n) {
        dcCutStep(dc, lanes_f::pair(inL[n], inR[n])).storeTwo(front + 2 * n);
        // y of both, as it was before the rotation, in lanes 0 and 1.
        const lanes_f out {_mm_movehl_ps(point.v, point.v)};
        const lanes_f along = cosSteps * point; // cos x, cos y
        const lanes_f across = sinSteps
            * lanes_f {_mm_shuffle_ps(point.v, point.v, _MM_SHUFFLE(1, 0, 3, 2))}; // sin y, sin x
        point = flush(along + lanes_f {_mm_xor_ps(across.v, negateXs)}); // a - b is a + -b
        const bool renorm1 = lfo_f::countStep(count1, interval1);
        const bool renorm2 = lfo_f::countStep(count2, interval2);
        if (renorm1 || renorm2) {
            alignas(16) float p[4];
            _mm_store_ps(p, point.v);
            if (renorm1)
                lfo_f::renormalise(p[0], p[2]);
            if (renorm2)
                lfo_f::renormalise(p[1], p[3]);
            point = {_mm_load_ps(p)};
        }
        // Both held within -1..1 (a NaN passes).
        const lanes_f clamped {_mm_max_ps(minusOne.v, _mm_min_ps(one.v, out.v))};
        const float nz = chunkFbNoise[n];
        // The second oscillator takes no noise: adding -0 leaves every value as it is.
        const lanes_f smoothed = onePoleStep(smooth, (clamped + lanes_f::pair(nz * modNoise, -0.0f)) * depths);
        chunkMod[n] = smoothed.left();
        const float g2 = smoothed.right();
        const float nf = nz * fbNoise;
        chunkFbNoise[n] = nf;
        chunkMod2[n] = g2;
        combGain[2 * n] = g2;
        combGain[2 * n + 1] = -g2;
        // The halves' modulated all-passes add the noise with opposite signs; x + -nf is x - nf.
        negatedFbNoise[n] = -1.0f * nf;
    }
    dc.store(dcCutL, dcCutR);
    alignas(16) float p[4];
    _mm_store_ps(p, point.v);
    lfo1.x = p[0];
    lfo2.x = p[1];
    lfo1.y = p[2];
    lfo2.y = p[3];
    lfo1.stepCount = count1;
    lfo2.stepCount = count2;
    smooth.store(lfo1Smooth, lfo2Smooth);

    // Where the modulated lines read: shared by every unit of one depth and direction.
    fillOffsets(cascadeUp, allpassmL[0].modulationDepth, 1.0f, count);
    fillOffsets(cascadeDown, allpassmL[0].modulationDepth, -1.0f, count);
    fillOffsets(tankUp, modAllpassL1.modulationDepth, 1.0f, count);
    fillOffsets(tankDown, modAllpassL1.modulationDepth, -1.0f, count);
    fillOffsets(tripleOffsetsL, tripleAllpassL.modulationDepth, 1.0f, count, true);
    fillOffsets(tripleOffsetsR, tripleAllpassR.modulationDepth, -1.0f, count, true);

    // The cascades: the left stages alternate the sign of the modulation, the right stages the
    // sign of the feedback noise; stage 0 (even) takes the negative one.
    const float base = allpassmL[0].baseFeedback;
    for (std::int32_t n = 0; n < count; ++n) {
        const float nf = chunkFbNoise[n];
        const float plus = base + nf;
        cascadeFeedback[0][2 * n] = plus;
        cascadeFeedback[0][2 * n + 1] = base + -1.0f * nf;
        cascadeFeedback[1][2 * n] = plus;
        cascadeFeedback[1][2 * n + 1] = plus;
    }
}

RVB_WIDE_CLONES void progenitor2_f::renderFrontEnd(std::int32_t count) noexcept
{
    renderCascades(count);

    // Plain all-passes, each channel on its own. A sample's step reads what the line took a
    // whole line length earlier, so in a line of at least four samples four consecutive samples
    // never depend on each other: they run in the four lanes at once, stretch by stretch between
    // the line's wraps.
    for (std::int32_t n = 0; n < count; ++n) {
        diffuseLeft[n] = front[2 * n];
        diffuseRight[n] = front[2 * n + 1];
    }
    for (std::int32_t j = 0; j < plainAllpasses; ++j) {
        for (allpass_f* unit : {&allpassL[j], &allpassR[j]}) {
            allpass_f& a = *unit;
            float* const signal = unit == &allpassL[j] ? diffuseLeft : diffuseRight;
            const lanes_f feedback4 = lanes_f::splat(a.feedback);
            std::int32_t n = 0;
            while (n < count) {
                const std::int32_t stretch = std::min(count - n, a.length - a.position);
                float* const line = a.buffer + a.position;
                float* const x = signal + n;
                std::int32_t k = 0;
                if (a.length >= 4) {
                    for (; k + 4 <= stretch; k += 4) {
                        lanes_f stored;
                        allpassStep(lanes_f::load4(x + k), lanes_f::load4(line + k), feedback4, stored).store4(x + k);
                        stored.store4(line + k);
                    }
                }
                for (; k < stretch; ++k)
                    x[k] = allpassStep(x[k], line[k], a.feedback, line[k]);
                n += stretch;
                advanceBy(a.position, stretch, a.length);
            }
        }
    }
    // The cross mix and the input low-pass, which feed the tank, run in the tank's loop (see
    // TankFeed).
}

RVB_WIDE_CLONES void progenitor2_f::renderCascades(std::int32_t count) noexcept
{
    // The left stages alternate the sign of the modulation, the right stages the sign of the
    // feedback noise; stage 0 takes the negative one.
    bool regular = true;
    for (std::int32_t i = 0; i < cascadeStages; ++i)
        for (const allpassm_f* stage : {&allpassmL[i], &allpassmR[i]})
            regular = regular && sameBits(stage->modulationDepth, allpassmL[0].modulationDepth)
                && sameBits(stage->baseFeedback, allpassmL[0].baseFeedback);
    if (regular) {
        // The stages in two parts (see CascadeFront), unless lines are too short for it.
        CascadeRun runs[2 * cascadeStages];
        for (std::int32_t i = 0; i < cascadeStages; ++i) {
            const bool negative = (i & 1) == 0;
            const float* const feedbacks = cascadeFeedback[negative ? 0 : 1];
            runs[2 * i] = CascadeRun(allpassmL[i], negative ? cascadeDown : cascadeUp, feedbacks, 0);
            runs[2 * i + 1] = CascadeRun(allpassmR[i], cascadeUp, feedbacks, 1);
        }
        // In two parts, each over the whole chunk: the first stages have long lines, which allow
        // long stretches, the last ones short lines (see CascadeFront).
        constexpr std::int32_t firstPart = 6;
        static_assert(firstPart % 2 == 0 && (cascadeStages - firstPart) % 2 == 0, "parts of whole registers");
        CascadeFront<firstPart> first(runs, cascadeUp, cascadeDown, cascadeWindows[0], cascadeInterps[0]);
        CascadeFront<cascadeStages - firstPart> last(runs + 2 * firstPart, cascadeUp, cascadeDown,
                                                     cascadeWindows[2 * firstPart], cascadeInterps[firstPart]);
        if (first.fits() && last.fits()) {
            first.render(front, count);
            last.render(front, count);
            for (CascadeRun& run : runs)
                run.finish(count);
            return;
        }
    }

    // A stage at a time. Stages set apart from the rest by hand (own depth or own base feedback)
    // get their reads and feedbacks worked out on their own.
    for (std::int32_t i = 0; i < cascadeStages; ++i) {
        const bool negative = (i & 1) == 0;
        const float sign = negative ? -1.0f : 1.0f;
        const OffsetTable& offL = offsetsFor(allpassmL[i], negative ? cascadeDown : cascadeUp, sign, ownOffsetsL,
                                             count);
        const OffsetTable& offR = offsetsFor(allpassmR[i], cascadeUp, 1.0f, ownOffsetsR, count);
        const float* feedbacks = cascadeFeedback[negative ? 0 : 1];
        if (!sameBits(allpassmL[i].baseFeedback, allpassmL[0].baseFeedback)
            || !sameBits(allpassmR[i].baseFeedback, allpassmL[0].baseFeedback)) {
            const float baseL = allpassmL[i].baseFeedback;
            const float baseR = allpassmR[i].baseFeedback;
            for (std::int32_t n = 0; n < count; ++n) {
                scratchFeedback[2 * n] = baseL + chunkFbNoise[n];
                scratchFeedback[2 * n + 1] = baseR + sign * chunkFbNoise[n];
            }
            feedbacks = scratchFeedback;
        }
        CascadeRun l(allpassmL[i], offL, feedbacks, 0);
        CascadeRun r(allpassmR[i], offR, feedbacks, 1);
        // The cascades never decay (factor 1) unless a stage is set otherwise by hand.
        if (sameBits(l.decay, 1.0f) && sameBits(r.decay, 1.0f))
            runCascadePair<true>(l, r, front, count);
        else
            runCascadePair<false>(l, r, front, count);
        l.finish(count);
        r.finish(count);
    }
}

namespace {

// Copies `count` samples of a ring from `start` on, wrapping once at its end.
void copyRing(const float* line, std::int32_t length, std::int32_t start, float* out, std::int32_t count) noexcept
{
    const std::int32_t first = std::min(count, length - start);
    std::memcpy(out, line + start, sizeof(float) * static_cast<std::size_t>(first));
    if (count > first) // most copies do not wrap
        std::memcpy(out + first, line, sizeof(float) * static_cast<std::size_t>(count - first));
}

// The units of one half of the tank, in signal order, and what drives them.
struct TankHalf {
    biquad_f& returnAllpass;
    biquad_f& bassLowPass;
    onepole_f& damping;
    allpassm_f& modulated1;
    delay_f& modDelay;
    allpassm_f& modulated2;
    delay_f& delay1;
    allpass2_f& nested;
    delay_f& delay2;
    allpass3_f& triple;
    delay_f& delay3;
    const progenitor2_f::OffsetTable& offsets1; // reads of the first modulated all-pass
    const float* noise1; // +-nf of its feedback
    const progenitor2_f::OffsetTable& offsets2;
    const float* noise2;
    const progenitor2_f::OffsetTable& tripleOffsets;
};

// A modulated all-pass of each half, the line and positions of each apart, the rest in lanes.
struct ModulatedPair {
    ModulatedLine left;
    ModulatedLine right;
    lanes_f interp;
    lanes_f decay;
    lanes_f base;

    static ModulatedPair of(const allpassm_f& l, const allpassm_f& r) noexcept
    {
        return {ModulatedLine::of(l), ModulatedLine::of(r), lanes_f::pair(l.interpState, r.interpState),
                lanes_f::pair(l.decayFactor, r.decayFactor), lanes_f::pair(l.baseFeedback, r.baseFeedback)};
    }
    void storeTo(allpassm_f& l, allpassm_f& r) const noexcept
    {
        left.storeTo(l);
        right.storeTo(r);
        interp.storePair(&l.interpState, &r.interpState);
    }
};

// A line of each half with its position, stepped together within a stretch.
struct LinePair {
    float* left;
    float* right;
    std::int32_t lengthLeft, lengthRight;
    std::int32_t positionLeft, positionRight;

    RVB_STEP lanes_f read(std::int32_t k) const noexcept
    {
        return lanes_f::loadPair(left + positionLeft + k, right + positionRight + k);
    }
    RVB_STEP void write(std::int32_t k, lanes_f x) const noexcept
    {
        x.storePair(left + positionLeft + k, right + positionRight + k);
    }
    // Samples k and k + 1 of both lines: left k, right k, left k + 1, right k + 1.
    RVB_STEP lanes_f readTwo(std::int32_t k) const noexcept
    {
        return {_mm_unpacklo_ps(lanes_f::loadTwo(left + positionLeft + k).v,
                                lanes_f::loadTwo(right + positionRight + k).v)};
    }
    RVB_STEP void writeTwo(std::int32_t k, lanes_f x) const noexcept
    {
        const __m128 split = _mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_pi(reinterpret_cast<__m64*>(left + positionLeft + k), split);
        _mm_storeh_pi(reinterpret_cast<__m64*>(right + positionRight + k), split);
    }
    std::int32_t room() const noexcept { return std::min(lengthLeft - positionLeft, lengthRight - positionRight); }
    void advance(std::int32_t steps) noexcept
    {
        advanceBy(positionLeft, steps, lengthLeft);
        advanceBy(positionRight, steps, lengthRight);
    }
};

LinePair linePair(const delay_f& l, const delay_f& r) noexcept
{
    return {l.buffer, r.buffer, l.length, r.length, l.position, r.position};
}

// What enters the tank: each side takes its own cascade output (`front`, interleaved) and the
// other side's plain all-pass output, through the input low-pass. Worked out in the tank's loop, so
// that the low-pass's recursion runs beside the loop filters' instead of on its own.
struct TankFeed {
    const float* front;
    const float* diffuseLeft;
    const float* diffuseRight;
    float cross;
    onepole_f& lowPassL;
    onepole_f& lowPassR;
};

// Both halves of the tank over samples from..from+count of the chunk, left in lane 0 and right in
// lane 1. What re-enters the right half (`returnRight`) is known before the block; what re-enters
// the left half is, for the first `beforeBlock` samples, in `returnLeft`, and after that what the
// right half pushed `lengthR3` samples earlier in this very block (`pushedRight`, which receives
// what enters the right half's last delay). `feed` gives the halves' inputs.
RVB_WIDE_CLONES void runTank(const TankHalf& l, const TankHalf& r, const float* returnLeft, std::int32_t beforeBlock,
                             std::int32_t lengthR3, const float* returnRight, const TankFeed& feed, float loopGain,
                             float bassAmount, float* pushedRight, std::int32_t from, std::int32_t count) noexcept
{
    onepoleLanes inputLowPass = onepoleLanes::load(feed.lowPassL, feed.lowPassR);
    const lanes_f cross = lanes_f::splat(feed.cross);
    biquadLanes allpass = biquadLanes::load(l.returnAllpass, r.returnAllpass);
    biquadLanes bass = biquadLanes::load(l.bassLowPass, r.bassLowPass);
    onepoleLanes damp = onepoleLanes::load(l.damping, r.damping);
    biquadLanes returnFilters = joined(allpass, bass);
    onepoleLanes onePoles = joined(inputLowPass, damp);
    ModulatedPair m1 = ModulatedPair::of(l.modulated1, r.modulated1);
    ModulatedPair m2 = ModulatedPair::of(l.modulated2, r.modulated2);
    Ring mdL = Ring::of(l.modDelay), mdR = Ring::of(r.modDelay);
    Ring d3L = Ring::of(l.delay3), d3R = Ring::of(r.delay3);
    LinePair d1 = linePair(l.delay1, r.delay1);
    // The front writes the first delay where the back read it, from the block's start on.
    LinePair d1Front = d1;
    LinePair d2 = linePair(l.delay2, r.delay2);
    const allpass2Lanes nested = allpass2Lanes::load(l.nested, r.nested);
    LinePair inner {l.nested.innerLine,   r.nested.innerLine,     l.nested.innerLength,
                    r.nested.innerLength, l.nested.innerPosition, r.nested.innerPosition};
    LinePair outer {l.nested.outerLine,   r.nested.outerLine,     l.nested.outerLength,
                    r.nested.outerLength, l.nested.outerPosition, r.nested.outerPosition};
    const allpass3Lanes triple = allpass3Lanes::load(l.triple, r.triple);
    LinePair write1 {l.triple.line1,   r.triple.line1,          l.triple.length1,
                     r.triple.length1, l.triple.writePosition1, r.triple.writePosition1};
    LinePair read1 {l.triple.line1,   r.triple.line1,         l.triple.length1,
                    r.triple.length1, l.triple.readPosition1, r.triple.readPosition1};
    LinePair line2 {l.triple.line2,   r.triple.line2,     l.triple.length2,
                    r.triple.length2, l.triple.position2, r.triple.position2};
    LinePair line3 {l.triple.line3,   r.triple.line3,     l.triple.length3,
                    r.triple.length3, l.triple.position3, r.triple.position3};
    const lanes_f gain = lanes_f::splat(loopGain);
    const lanes_f amount = lanes_f::splat(bassAmount);
    const lanes_f one = lanes_f::splat(1.0f);

    // The back of each half (nested all-pass, second delay, triple all-pass, last delay) runs first
    // over all the block's samples, then the front (loop return filters, damping, modulated
    // all-passes, first delay): the back reads of the first delay only what was written at least a
    // block ago, and the front reads of the back only what the right half pushed `lengthR3`
    // samples ago. Each unit still sees its samples in order. (The loops are inlined so that the
    // units' state stays local, out of reach of the stores to the lines.)
    std::int32_t j = 0; // where the current stretch starts in the block
    float damped[2 * progenitor2_f::chunkLength]; // the damped loop returns of the block, interleaved
    // What the back stores of sample k (or of k and k + 1, two samples of both halves in lanes).
    const auto storeBack = [&](auto twoSamples, std::int32_t k, lanes_f outerStored, lanes_f innerStored, lanes_f u5,
                               lanes_f stored3, lanes_f stored2, lanes_f stored1) __attribute__((always_inline))
    {
        const std::pair<const LinePair*, lanes_f> stores[] = {
            {&outer, outerStored}, {&inner, innerStored}, {&d2, u5},
            {&line3, stored3},     {&line2, stored2},     {&write1, stored1}};
        for (const auto& [line, x] : stores) {
            if constexpr (decltype(twoSamples)::value)
                line->writeTwo(k, x);
            else
                line->write(k, x);
        }
    };
    // Where the triple all-passes' first lines are read over the stretch: the offsets from the
    // stretch's first sample on, and the read positions.
    const auto tripleReads = [&]() __attribute__((always_inline))
    {
        return std::make_tuple(l.tripleOffsets.whole + from + j, r.tripleOffsets.whole + from + j,
                               l.tripleOffsets.fraction + from + j, r.tripleOffsets.fraction + from + j,
                               static_cast<const float*>(read1.left + read1.positionLeft),
                               static_cast<const float*>(read1.right + read1.positionRight));
    };
    // Samples first..last of the stretch, the first line's reads wrapped where they reach back
    // past its start.
    const auto runBack = [&](std::int32_t first, std::int32_t last) __attribute__((always_inline))
    {
        [[maybe_unused]] const auto [wholeL, wholeR, fractionL, fractionR, readL, readR] = tripleReads();
        for (std::int32_t k = first; k < last; ++k) {
            const lanes_f u4 = d1.read(k);
            lanes_f outerStored, innerStored;
            lanes_f u5 = nestedStep<false>(nested, u4, inner.read(k), outer.read(k), outerStored, innerStored);

            const lanes_f u6 = d2.read(k);
            const std::int32_t i0L = behind(read1.positionLeft + k, wholeL[k], read1.lengthLeft);
            const std::int32_t i0R = behind(read1.positionRight + k, wholeR[k], read1.lengthRight);
            const float* const axL = read1.left + i0L;
            const float* const axR = read1.right + i0R;
            const float* const axOlderL = i0L == 0 ? read1.left + read1.lengthLeft - 1 : axL - 1;
            const float* const axOlderR = i0R == 0 ? read1.right + read1.lengthRight - 1 : axR - 1;
            const lanes_f fraction = lanes_f::pair(fractionL[k], fractionR[k]);
            lanes_f stored3, stored2, stored1;
            lanes_f u7 = tripleStep<false>(triple, u6, line2.read(k), line3.read(k), lanes_f::loadPair(axL, axR),
                                           lanes_f::loadPair(axOlderL, axOlderR), one - fraction, fraction, stored3,
                                           stored2, stored1);
            flushPairs(u5, outerStored, u7, stored3, stored2);
            storeBack(std::false_type {}, k, outerStored, innerStored, u5, stored3, stored2, stored1);

            // The right half's last delay can be short: both keep their wrap tests.
            u7.storePair(d3L.at(), d3R.at());
            d3L.step();
            d3R.step();
            pushedRight[j + k] = u7.right();
        }
    };
    // The back is feed-forward within a stretch, so two samples of both halves can share the four
    // lanes: left k, right k, left k + 1, right k + 1, each lane doing the step's operations. Only
    // where the reads are clear of the lines' starts, and the first line's reads keep at least two
    // samples behind its writes (so that sample k + 1 never reads what sample k stores). Samples
    // 0..pairs of the stretch, pairs even.
    const allpass2Lanes nestedPaired = nested.doubledPairs();
    const allpass3Lanes triplePaired = triple.doubledPairs();
    const auto runBackPaired = [&](std::int32_t pairs) __attribute__((always_inline))
    {
        const auto [wholeL, wholeR, fractionL, fractionR, readL, readR] = tripleReads();
        const lanes_f one4 = lanes_f::splat(1.0f);
        for (std::int32_t k = 0; k < pairs; k += 2) {
            const lanes_f u4 = d1.readTwo(k);
            lanes_f outerStored, innerStored;
            lanes_f u5 = nestedStep<false>(nestedPaired, u4, inner.readTwo(k), outer.readTwo(k), outerStored,
                                           innerStored);

            const lanes_f u6 = d2.readTwo(k);
            // The first line's samples whole and whole + 1 behind the read position, side by side.
            const __m128 p0 = lanes_f::loadTwo(readL + k - wholeL[k] - 1).v;
            const __m128 p1 = lanes_f::loadTwo(readR + k - wholeR[k] - 1).v;
            const __m128 p2 = lanes_f::loadTwo(readL + k + 1 - wholeL[k + 1] - 1).v;
            const __m128 p3 = lanes_f::loadTwo(readR + k + 1 - wholeR[k + 1] - 1).v;
            const __m128 low = _mm_unpacklo_ps(p0, p1); // older and newer of sample k
            const __m128 high = _mm_unpacklo_ps(p2, p3); // of sample k + 1
            const lanes_f newer {_mm_movehl_ps(high, low)};
            const lanes_f older {_mm_movelh_ps(low, high)};
            const lanes_f fraction {
                _mm_unpacklo_ps(lanes_f::loadTwo(fractionL + k).v, lanes_f::loadTwo(fractionR + k).v)};
            lanes_f stored3, stored2, stored1;
            lanes_f u7 = tripleStep<false>(triplePaired, u6, line2.readTwo(k), line3.readTwo(k), newer, older,
                                           one4 - fraction, fraction, stored3, stored2, stored1);
            flushLanes(u5, outerStored, u7, stored3, stored2);
            storeBack(std::true_type {}, k, outerStored, innerStored, u5, stored3, stored2, stored1);

            alignas(16) float out[4];
            u7.store4(out);
            *d3L.at() = out[0];
            *d3R.at() = out[1];
            d3L.step();
            d3R.step();
            *d3L.at() = out[2];
            *d3R.at() = out[3];
            d3L.step();
            d3R.step();
            pushedRight[j + k] = out[1];
            pushedRight[j + k + 1] = out[3];
        }
    };
    // The input low-pass, the loop return filters and the damping of the block's samples
    // 0..stretch: recursions of their own, which the rest does not feed back into within the
    // block. Two by two in one register, a sample apart (see joined): the return all-pass on sample
    // k beside the bass filter on k - 1, the input low-pass on k beside the damping on k - 1. Lane 0
    // takes what re-entered from before the block up to `split`, then what the right half pushed
    // `lengthR3` samples earlier.
    const auto runDamped = [&](std::int32_t split, std::int32_t stretch) __attribute__((always_inline))
    {
        const std::int32_t n0 = from;
        // The returns first, in the places of the damped values they become.
        for (std::int32_t k = 0; k < split; ++k)
            lanes_f::pair(returnLeft[k], returnRight[k]).storeTwo(damped + 2 * k);
        for (std::int32_t k = split; k < stretch; ++k)
            lanes_f::pair(pushedRight[k - lengthR3], returnRight[k]).storeTwo(damped + 2 * k);
        lanes_f returnBefore = lanes_f::zero(); // the return of sample k - 1
        lanes_f allpassOut = lanes_f::zero(); // the return all-pass's output of sample k - 1
        lanes_f inputBefore = lanes_f::zero(); // the low-passed input of sample k - 1
        const auto step = [&](std::int32_t k, bool edge) __attribute__((always_inline))
        {
            const bool firstRuns = k < stretch;
            const bool secondRuns = k >= 1;
            lanes_f x = lanes_f::zero();
            lanes_f in = lanes_f::zero();
            if (!edge || firstRuns) {
                const std::int32_t n = n0 + k;
                x = lanes_f::loadTwo(damped + 2 * k);
                in = lanes_f::pair(feed.diffuseRight[n], feed.diffuseLeft[n]) * cross
                    + lanes_f::loadTwo(feed.front + 2 * n);
            }
            const biquadLanes filtersBefore = returnFilters;
            const lanes_f y = biquadStep(returnFilters, joined(x, allpassOut));
            if (edge)
                keepIdle(returnFilters, filtersBefore, firstRuns, secondRuns);
            allpassOut = y;
            const lanes_f t = (upperPair(y) * amount + returnBefore) * gain + inputBefore;
            const lanes_f sBefore = onePoles.s;
            const lanes_f o = onePoleStep(onePoles, joined(in, t));
            if (edge)
                onePoles.s = keepIdle(onePoles.s, sBefore, firstRuns, secondRuns);
            if (!edge || secondRuns)
                upperPair(o).storeTwo(damped + 2 * (k - 1));
            returnBefore = x;
            inputBefore = o;
        };
        step(0, true);
        for (std::int32_t k = 1; k < stretch; ++k)
            step(k, false);
        step(stretch, true);
    };
    // Then the modulated all-passes and the first delay, samples 0..last of the stretch from j on.
    const auto runFront = [&](auto clearReads, std::int32_t last) __attribute__((always_inline))
    {
        const std::int32_t n0 = from + j;
        float* const write1L = m1.left.line + m1.left.writePosition;
        float* const write1R = m1.right.line + m1.right.writePosition;
        float* const write2L = m2.left.line + m2.left.writePosition;
        float* const write2R = m2.right.line + m2.right.writePosition;
        const float* const read1L = m1.left.line + m1.left.readPosition;
        const float* const read1R = m1.right.line + m1.right.readPosition;
        const float* const read2L = m2.left.line + m2.left.readPosition;
        const float* const read2R = m2.right.line + m2.right.readPosition;
        // The first and the second unit of both halves in the four lanes (first left, first right,
        // second left, second right). Within a sample the second unit takes what the delay between
        // them let out, stored a delay's length ago, not what the first unit puts out now, so the
        // four steps do not depend on each other; each lane runs its unit's operations.
        lanes_f interp {_mm_movelh_ps(m1.interp.v, m2.interp.v)};
        const lanes_f base {_mm_movelh_ps(m1.base.v, m2.base.v)};
        const lanes_f decay {_mm_movelh_ps(m1.decay.v, m2.decay.v)};
        const auto four = [](const float* a, const float* b, const float* c, const float* d)
            __attribute__((always_inline))
        {
            return lanes_f {_mm_movelh_ps(lanes_f::loadPair(a, b).v, lanes_f::loadPair(c, d).v)};
        };
        // A unit's samples whole + 1 and whole behind its read position, in lanes 0 and 1.
        const auto olderAndNewer = [](auto clear, const ModulatedLine& m, const float* read, std::int32_t k,
                                      std::int32_t whole) __attribute__((always_inline))
        {
            if constexpr (decltype(clear)::value) {
                return lanes_f::loadTwo(read + k - whole - 1).v;
            } else {
                const float *newer, *older;
                m.readAt(k, whole, newer, older);
                return lanes_f::loadPair(older, newer).v;
            }
        };
        for (std::int32_t k = 0; k < last; ++k) {
            const std::int32_t n = n0 + k;
            const __m128 p0 = olderAndNewer(clearReads, m1.left, read1L, k, l.offsets1.whole[n]);
            const __m128 p1 = olderAndNewer(clearReads, m1.right, read1R, k, r.offsets1.whole[n]);
            const __m128 p2 = olderAndNewer(clearReads, m2.left, read2L, k, l.offsets2.whole[n]);
            const __m128 p3 = olderAndNewer(clearReads, m2.right, read2R, k, r.offsets2.whole[n]);
            const __m128 low = _mm_unpacklo_ps(p0, p1); // older, older, newer, newer of the first units
            const __m128 high = _mm_unpacklo_ps(p2, p3);
            const lanes_f newer {_mm_movehl_ps(high, low)};
            const lanes_f older {_mm_movelh_ps(low, high)};
            interp = interpolationSum(
                newer, older, four(&l.offsets1.keep[n], &r.offsets1.keep[n], &l.offsets2.keep[n], &r.offsets2.keep[n]),
                interp);
            // flush, with the cheaper test first (zeros, which flushing keeps, fail it).
            if (_mm_movemask_ps(_mm_castsi128_ps(normalOnly(interp))) != 0xf)
                maskNonNormal(interp);

            const lanes_f x {
                _mm_movelh_ps(lanes_f::loadTwo(damped + 2 * (j + k)).v, lanes_f::loadPair(mdL.at(), mdR.at()).v)};
            lanes_f stored;
            const lanes_f y = modulatedAllpass(
                x, interp, base + four(&l.noise1[n], &r.noise1[n], &l.noise2[n], &r.noise2[n]), decay, stored);
            stored.storePair(write1L + k, write1R + k);
            lanes_f {_mm_movehl_ps(stored.v, stored.v)}.storePair(write2L + k, write2R + k);
            y.storePair(mdL.at(), mdR.at());
            mdL.step();
            mdR.step();
            d1Front.write(k, {_mm_movehl_ps(y.v, y.v)});
        }
        m1.interp = interp;
        m2.interp = {_mm_movehl_ps(interp.v, interp.v)};
    };
    // The back over the whole block first, then the loop filters, then the front. Each part runs in
    // stretches in which none of its own positions reaches its line's end, without wrap tests (the
    // short delays keep theirs). Where every modulated read, which reaches back from its read
    // position, stays clear of its line's start over the stretch, the reads need no tests either
    // (decided for the two triple all-passes, and for the four modulated all-passes together); a
    // read position short of that runs the tested form until it gets there.
    const auto clearOf = [](std::int32_t readPosition, const progenitor2_f::OffsetTable& o, std::int32_t& stretch) {
        const std::int32_t mark = o.largestWhole + 1;
        if (readPosition >= mark)
            return true;
        stretch = std::min(stretch, mark - readPosition);
        return false;
    };
    const auto pairable = [](const LinePair& read, const LinePair& write, const progenitor2_f::OffsetTable& o,
                             bool left) {
        const std::int32_t ahead = left ? behind(read.positionLeft, write.positionLeft, read.lengthLeft)
                                        : behind(read.positionRight, write.positionRight, read.lengthRight);
        const std::int32_t length = left ? read.lengthLeft : read.lengthRight;
        return o.largestWhole + 2 <= ahead && ahead + 2 <= length;
    };
    for (j = 0; j < count;) {
        std::int32_t stretch = count - j;
        for (const LinePair* p : {&d1, &d2, &inner, &outer, &write1, &read1, &line2, &line3})
            stretch = std::min(stretch, p->room());
        const bool clear3 = clearOf(read1.positionLeft, l.tripleOffsets, stretch)
            & clearOf(read1.positionRight, r.tripleOffsets, stretch);
        // The rest (an odd sample, or stretches that cannot pair) one sample at a time.
        const std::int32_t pairs = clear3 && pairable(read1, write1, l.tripleOffsets, true)
                && pairable(read1, write1, r.tripleOffsets, false)
            ? stretch & ~1
            : 0;
        if (pairs > 0)
            runBackPaired(pairs);
        runBack(pairs, stretch);
        j += stretch;
        for (LinePair* p : {&d1, &d2, &inner, &outer, &write1, &read1, &line2, &line3})
            p->advance(stretch);
    }
    // The left half's returns: from before the block up to `beforeBlock`, then pushed within it.
    runDamped(std::min(beforeBlock, count), count);
    for (j = 0; j < count;) {
        std::int32_t stretch = std::min(count - j, d1Front.room());
        for (const ModulatedLine* m : {&m1.left, &m1.right, &m2.left, &m2.right})
            stretch = std::min(stretch, std::min(m->length - m->readPosition, m->length - m->writePosition));
        const bool clear1 = clearOf(m1.left.readPosition, l.offsets1, stretch)
            & clearOf(m1.right.readPosition, r.offsets1, stretch);
        const bool clear2 = clearOf(m2.left.readPosition, l.offsets2, stretch)
            & clearOf(m2.right.readPosition, r.offsets2, stretch);
        if (clear1 && clear2)
            runFront(std::true_type {}, stretch);
        else
            runFront(std::false_type {}, stretch);
        j += stretch;
        for (ModulatedLine* m : {&m1.left, &m1.right, &m2.left, &m2.right}) {
            advanceBy(m->readPosition, stretch, m->length);
            advanceBy(m->writePosition, stretch, m->length);
        }
        d1Front.advance(stretch);
    }

    split(returnFilters, allpass, bass);
    split(onePoles, inputLowPass, damp);
    inputLowPass.store(feed.lowPassL, feed.lowPassR);
    allpass.store(l.returnAllpass, r.returnAllpass);
    bass.store(l.bassLowPass, r.bassLowPass);
    damp.store(l.damping, r.damping);
    m1.storeTo(l.modulated1, r.modulated1);
    m2.storeTo(l.modulated2, r.modulated2);
    if (count > 0) {
        const std::int32_t last = from + count - 1;
        l.modulated1.feedback = l.modulated1.baseFeedback + l.noise1[last];
        r.modulated1.feedback = r.modulated1.baseFeedback + r.noise1[last];
        l.modulated2.feedback = l.modulated2.baseFeedback + l.noise2[last];
        r.modulated2.feedback = r.modulated2.baseFeedback + r.noise2[last];
    }
    l.modDelay.position = mdL.position;
    r.modDelay.position = mdR.position;
    l.delay1.position = d1.positionLeft;
    r.delay1.position = d1.positionRight;
    l.delay2.position = d2.positionLeft;
    r.delay2.position = d2.positionRight;
    l.delay3.position = d3L.position;
    r.delay3.position = d3R.position;
    l.nested.innerPosition = inner.positionLeft;
    r.nested.innerPosition = inner.positionRight;
    l.nested.outerPosition = outer.positionLeft;
    r.nested.outerPosition = outer.positionRight;
    l.triple.readPosition1 = read1.positionLeft;
    r.triple.readPosition1 = read1.positionRight;
    l.triple.writePosition1 = write1.positionLeft;
    r.triple.writePosition1 = write1.positionRight;
    l.triple.position2 = line2.positionLeft;
    r.triple.position2 = line2.positionRight;
    l.triple.position3 = line3.positionLeft;
    r.triple.position3 = line3.positionRight;
}

// Where an output tap term reads. At sample j of a block the tap reads the sample written at
// step j + c of the block (the line's write position at step 0 is `position`): for c < 0 and j
// below -c, and for any c > 0, that is a sample from before the block; otherwise one written in
// the block, found in the line after the block or, for a line shorter than the block, in
// `history` (what was written, step by step).
// `spare`: floats the line's memory holds past its end (kept for longer rooms).
struct TapSource {
    float* line;
    std::int32_t length;
    std::int32_t position;
    std::int32_t c;
    const float* history;
    std::int32_t spare;
};

TapSource delayTap(const delay_f& d, std::int32_t t, const float* history = nullptr) noexcept
{
    return {d.buffer, d.length, d.position, 1 - t, history, d.capacity - d.length};
}
TapSource lineTap(float* line, std::int32_t length, std::int32_t position, std::int32_t t,
                  std::int32_t capacity) noexcept
{
    return {line, length, position, 1 - t, nullptr, capacity - length};
}
// The first line of a triple all-pass is tapped from its read position, which runs ahead of the
// write position.
TapSource firstLineTap(const allpass3_f& a, std::int32_t t) noexcept
{
    const std::int32_t ahead = behind(a.readPosition1, a.writePosition1, a.length1);
    return {a.line1, a.length1, a.writePosition1, 1 + ahead - t, nullptr, a.capacity1 - a.length1};
}

// Sample j of the samples written before the block: (position + j + c) of the line.
void readBefore(const TapSource& s, float* out, std::int32_t count) noexcept
{
    const std::int32_t oldCount = s.c > 0 ? count : std::min(count, -s.c);
    std::int32_t start = s.position + s.c;
    if (start < 0)
        start += s.length;
    else if (start >= s.length)
        start -= s.length;
    copyRing(s.line, s.length, start, out, oldCount);
}

void readWithin(const TapSource& s, float* out, std::int32_t count) noexcept
{
    if (s.c > 0 || -s.c >= count)
        return;
    const std::int32_t first = -s.c;
    if (s.history != nullptr)
        std::memcpy(out + first, s.history, sizeof(float) * static_cast<std::size_t>(count - first));
    else
        copyRing(s.line, s.length, s.position, out + first, count - first);
}

// Where a tap behind the write position (c < 0) starts in its ring.
std::int32_t ringStart(const TapSource& s) noexcept
{
    const std::int32_t start = s.position + s.c;
    return start < 0 ? start + s.length : start;
}

// Whether a term can be read from its line after the block, all in one run: a tap behind the
// write position whose samples from before the block lie behind what the block writes, and which
// does not wrap its ring in the block, or wraps by no more than the memory past the line's end
// can take of a copy of its start (copying one that wraps further costs less than breaking the
// tap pass there).
bool readsAfterBlock(const TapSource& s, std::int32_t count) noexcept
{
    return s.history == nullptr && s.c < 0 && count <= s.length + s.c && ringStart(s) + count <= s.length + s.spare;
}

// Where a term read after the block runs in one row: in its line, which for a term that wraps
// goes on with a copy of the line's start in the memory past its end.
const float* rowAfterBlock(const TapSource& s, std::int32_t count) noexcept
{
    const std::int32_t start = ringStart(s);
    const std::int32_t wrapped = start + count - s.length;
    if (wrapped > 0)
        std::memcpy(s.line + s.length, s.line, sizeof(float) * static_cast<std::size_t>(wrapped));
    return s.line + start;
}

// Eight samples in a row, in as many lanes as the build has (two registers of four for the
// baseline, one of eight for AVX2), and their values in double. (Only ever returned from inlined
// helpers: GCC's warning that AVX changes how such vectors are returned does not apply.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using floats8 = float __attribute__((vector_size(32)));
using doubles8 = double __attribute__((vector_size(64)));

// Sample j of term k, at terms[k][j]: one float or eight in a row.
template <class V> struct TermsAt {
    const float* const* terms;
    std::int32_t j;
    RVB_STEP V operator()(std::int32_t k) const noexcept
    {
        V x;
        std::memcpy(&x, terms[k] + j, sizeof x);
        return x;
    }
};

// The four group sums of each side, summed in float in their order, and the terms weighted on
// their own (5, 14, 21, 30).
template <class V> struct TapGroups {
    V aL, bL, cL, dL, aR, bR, cR, dR;
};
template <class V> RVB_STEP TapGroups<V> tapGroups(TermsAt<V> x) noexcept
{
    return {x(0) - x(1) + x(2) - x(3) - x(4),
            x(5),
            x(6) + x(7) + x(8) - x(9) + x(10) + x(11) + x(12) - x(13),
            x(14),
            x(15) - x(16) + x(17) - x(18) - x(19) - x(20),
            x(21),
            x(22) + x(23) + x(24) - x(25) + x(26) + x(27) + x(28) - x(29),
            x(30)};
}

// One side's group values weighted in double, back in float: one float or eight.
RVB_STEP double widen(float x) noexcept
{
    return static_cast<double>(x);
}
RVB_STEP doubles8 widen(const floats8& x) noexcept
{
    return __builtin_convertvector(x, doubles8);
}
RVB_STEP float narrow(double x) noexcept
{
    return static_cast<float>(x);
}
RVB_STEP floats8 narrow(const doubles8& x) noexcept
{
    return __builtin_convertvector(x, floats8);
}
template <class V> RVB_STEP V weigh(const V& a, const V& b, const V& c, const V& d) noexcept
{
    return narrow(0.219 * widen(a) + 0.469 * widen(b) + 0.064 * widen(c) + 0.045 * widen(d));
}

// The tap sums of a block, interleaved, in one pass: every term read once, eight samples at a
// time, no sum stored between terms. Out of line, one copy of the wide code.
RVB_WIDE_CLONES __attribute__((noinline)) void weighTapTerms(const float* const* terms, float* out,
                                                             std::int32_t count) noexcept
{
    std::int32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        const TapGroups<floats8> g = tapGroups(TermsAt<floats8> {terms, j});
        const floats8 left = weigh(g.aL, g.bL, g.cL, g.dL);
        const floats8 right = weigh(g.aR, g.bR, g.cR, g.dR);
        const floats8 low = __builtin_shufflevector(left, right, 0, 8, 1, 9, 2, 10, 3, 11);
        const floats8 high = __builtin_shufflevector(left, right, 4, 12, 5, 13, 6, 14, 7, 15);
        std::memcpy(out + 2 * j, &low, sizeof low);
        std::memcpy(out + 2 * j + 8, &high, sizeof high);
    }
    for (; j < count; ++j) {
        const TapGroups<float> g = tapGroups(TermsAt<float> {terms, j});
        out[2 * j] = weigh(g.aL, g.bL, g.cL, g.dL);
        out[2 * j + 1] = weigh(g.aR, g.bR, g.cR, g.dR);
    }
}
#pragma GCC diagnostic pop

} // namespace

RVB_WIDE_CLONES void progenitor2_f::renderTank(std::int32_t count) noexcept
{
    // A tank all-pass whose depth differs from the first one's gets offsets of its own.
    const float tankDepth = modAllpassL1.modulationDepth;
    const auto offsetsOf = [&](const allpassm_f& a, const OffsetTable& shared, float modSign,
                               OffsetTable& own) -> const OffsetTable& {
        if (sameBits(a.modulationDepth, tankDepth))
            return shared;
        fillOffsets(own, a.modulationDepth, modSign, count);
        return own;
    };
    const OffsetTable& offL2 = offsetsOf(modAllpassL2, tankDown, -1.0f, ownOffsetsL);
    const OffsetTable& offR1 = offsetsOf(modAllpassR1, tankDown, -1.0f, ownOffsetsR);
    const OffsetTable& offR2 = offsetsOf(modAllpassR2, tankUp, 1.0f, ownOffsetsTank);

    // The tank runs a block at a time, both halves side by side: the right half's returns come
    // from the left half's last delay, which the block must not reach into, the left half's from
    // the right half's short last delay, up to what the right half pushes in the block, and the
    // taps are read after the block from every line but that short delay, which the block must
    // not wrap.
    std::int32_t block = loopDelayL3.length;
    for (const std::int32_t length :
         {loopDelayL1.length, loopDelayL2.length, loopDelayR1.length, loopDelayR2.length, nestedAllpassL.innerLength,
          nestedAllpassL.outerLength, nestedAllpassR.innerLength, nestedAllpassR.outerLength, tripleAllpassL.length1,
          tripleAllpassL.length2, tripleAllpassL.length3, tripleAllpassR.length1, tripleAllpassR.length2,
          tripleAllpassR.length3})
        block = std::min(block, length);

    const TankHalf right {biquadAllpassR, bassLowPassR,   dampingLowPassR, modAllpassR1,   modDelayR,   modAllpassR2,
                          loopDelayR1,    nestedAllpassR, loopDelayR2,     tripleAllpassR, loopDelayR3, offR1,
                          negatedFbNoise, offR2,          chunkFbNoise,    tripleOffsetsR};
    const TankHalf left {biquadAllpassL, bassLowPassL,   dampingLowPassL, modAllpassL1,   modDelayL,   modAllpassL2,
                         loopDelayL1,    nestedAllpassL, loopDelayL2,     tripleAllpassL, loopDelayL3, tankUp,
                         chunkFbNoise,   offL2,          negatedFbNoise,  tripleOffsetsL};
    const TankFeed tankFeed {front, diffuseLeft, diffuseRight, crossMix, inputLowPassL, inputLowPassR};
    const std::int32_t* const tb = outputTaps;
    const std::int32_t* const to = extraOutputTaps;
    const allpass2_f& nL = nestedAllpassL;
    const allpass2_f& nR = nestedAllpassR;
    const allpass3_f& xL = tripleAllpassL;
    const allpass3_f& xR = tripleAllpassR;

    for (std::int32_t from = 0; from < count; from += block) {
        const std::int32_t n = std::min(block, count - from);

        // The output tap terms, left sums then right sums, each group in its order of summation.
        const TapSource sources[tapTermCount] = {
            // left A, B
            delayTap(loopDelayL2, tb[7]),
            delayTap(loopDelayR2, tb[9]),
            delayTap(loopDelayL2, tb[0]),
            delayTap(loopDelayR1, to[0]),
            delayTap(loopDelayR2, tb[1]),
            delayTap(loopDelayL1, tb[8]),
            // left C, D
            delayTap(loopDelayL3, tb[10]),
            lineTap(nL.innerLine, nL.innerLength, nL.innerPosition, to[3], nL.innerCapacity),
            lineTap(nL.outerLine, nL.outerLength, nL.outerPosition, to[5], nL.outerCapacity),
            lineTap(nR.outerLine, nR.outerLength, nR.outerPosition, to[7], nR.outerCapacity),
            firstLineTap(xL, to[9]),
            lineTap(xL.line2, xL.length2, xL.position2, to[11], xL.capacity2),
            lineTap(xL.line3, xL.length3, xL.position3, to[13], xL.capacity3),
            lineTap(xR.line2, xR.length2, xR.position2, to[17], xR.capacity2),
            delayTap(loopDelayL3, to[15]),
            // right A, B
            delayTap(loopDelayR2, tb[1]),
            delayTap(loopDelayL2, tb[3]),
            delayTap(loopDelayR2, tb[5]),
            delayTap(loopDelayL3, tb[6]),
            delayTap(loopDelayL1, to[1]),
            delayTap(loopDelayL2, to[2]),
            delayTap(loopDelayR1, tb[2]),
            // right C, D
            delayTap(loopDelayR3, tb[4], pushedRight),
            lineTap(nR.innerLine, nR.innerLength, nR.innerPosition, to[4], nR.innerCapacity),
            lineTap(nR.outerLine, nR.outerLength, nR.outerPosition, to[6], nR.outerCapacity),
            lineTap(nL.outerLine, nL.outerLength, nL.outerPosition, to[8], nL.outerCapacity),
            firstLineTap(xR, to[10]),
            lineTap(xR.line2, xR.length2, xR.position2, to[12], xR.capacity2),
            lineTap(xR.line3, xR.length3, xR.position3, to[14], xR.capacity3),
            lineTap(xL.line2, xL.length2, xL.position2, to[18], xL.capacity2),
            delayTap(loopDelayR3, to[16], pushedRight),
        };
        // Terms read after the block straight from their lines need no copy; the others take what
        // the block will overwrite now and the rest after it.
        bool direct[tapTermCount];
        for (std::int32_t k = 0; k < tapTermCount; ++k) {
            direct[k] = readsAfterBlock(sources[k], n);
            if (!direct[k])
                readBefore(sources[k], tapTerms[k], n);
        }

        // What re-enters each half: for the right half samples the left half wrote at least a
        // block ago; for the left half what the right half wrote, partly in this very block.
        copyRing(loopDelayL3.buffer, loopDelayL3.length, loopDelayL3.position, returnRight, n);
        const std::int32_t lengthR3 = loopDelayR3.length;
        const std::int32_t beforeBlock = std::min(n, lengthR3);
        copyRing(loopDelayR3.buffer, lengthR3, loopDelayR3.position, returnLeft, beforeBlock);
        runTank(left, right, returnLeft, beforeBlock, lengthR3, returnRight, tankFeed, loopGain, bassAmount,
                pushedRight, from, n);

        const float* at[tapTermCount];
        for (std::int32_t k = 0; k < tapTermCount; ++k) {
            if (direct[k]) {
                at[k] = rowAfterBlock(sources[k], n);
            } else {
                readWithin(sources[k], tapTerms[k], n);
                at[k] = tapTerms[k];
            }
        }
        weighTapTerms(at, tapSum + 2 * from, n);
    }
}
RVB_WIDE_CLONES void progenitor2_f::renderOutput(const float* inL, const float* inR, float* outL, float* outR,
                                                 std::int32_t count) noexcept
{
    // Feed-forward combs: the line only delays, and the modulated gain mixes its output back in,
    // with opposite signs on the two sides (s + -g2 x b is s - g2 x b).
    comb_f& combL = outputCombL;
    comb_f& combR = outputCombR;
    biquadLanes lowPass = biquadLanes::load(outputLowPassL, outputLowPassR);
    // Left: wet2 x qR + wet1 x qL + dry x hL; right: wet1 x qR + wet2 x qL + dry x hR.
    const lanes_f gainOfRight = lanes_f::pair(wet2, wet1);
    const lanes_f gainOfLeft = lanes_f::pair(wet1, wet2);
    const lanes_f dry = lanes_f::splat(dryLevel);
    const bool plain = wetDelayL.length == 0 && wetDelayR.length == 0 && dryDelayL.length == 0 && dryDelayR.length == 0;
    Ring ringL {combL.buffer, combL.length, combL.position}, ringR {combR.buffer, combR.length, combR.position};
    for (std::int32_t n = 0; n < count; ++n) {
        const lanes_f s = lanes_f::loadTwo(tapSum + 2 * n);
        const lanes_f o = flush(s + lanes_f::loadTwo(combGain + 2 * n) * lanes_f::loadPair(ringL.at(), ringR.at()));
        s.storePair(ringL.at(), ringR.at());
        ringL.step();
        ringR.step();

        lanes_f q = biquadStep(lowPass, o);
        // Both inputs are read before either output is written, so the buffers may alias.
        lanes_f h = lanes_f::pair(inL[n], inR[n]);
        if (!plain) {
            q = lanes_f::pair(wetDelayL.process(q.left()), wetDelayR.process(q.right()));
            h = lanes_f::pair(dryDelayL.process(h.left()), dryDelayR.process(h.right()));
        }
        const lanes_f right = {_mm_shuffle_ps(q.v, q.v, _MM_SHUFFLE(1, 1, 1, 1))};
        const lanes_f left = {_mm_shuffle_ps(q.v, q.v, _MM_SHUFFLE(0, 0, 0, 0))};
        flush(gainOfRight * right + gainOfLeft * left + dry * h).storePair(outL + n, outR + n);
    }
    lowPass.store(outputLowPassL, outputLowPassR);
    combL.position = ringL.position;
    combR.position = ringR.position;
    if (count > 0) {
        combL.feedback = chunkMod2[count - 1];
        combR.feedback = static_cast<float>(-static_cast<double>(chunkMod2[count - 1]));
    }
}

} // namespace rvb
