#include "earlyref.h"

#include "lanes.h"
#include "numeric.h"
#include "unit_lanes.h"
#include "wide_clones.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace rvb {

const float earlyref_f::reflectionDelayL[reflectionTaps] = {
    0.0043f, 0.0215f, 0.0225f, 0.0268f, 0.027f,  0.0298f, 0.0458f, 0.0485f, 0.0572f,
    0.0587f, 0.0595f, 0.0612f, 0.0707f, 0.0708f, 0.0726f, 0.0741f, 0.0753f, 0.0797f,
};
const float earlyref_f::reflectionGainL[reflectionTaps] = {
    0.841f, 0.504f, 0.491f, 0.379f, 0.38f,  0.346f, 0.289f, 0.272f, 0.192f,
    0.193f, 0.217f, 0.181f, 0.18f,  0.181f, 0.176f, 0.142f, 0.167f, 0.134f,
};
const float earlyref_f::reflectionDelayR[reflectionTaps] = {
    0.0053f, 0.0225f, 0.0235f, 0.0278f, 0.029f,  0.0288f, 0.0468f, 0.0475f, 0.0582f,
    0.0577f, 0.0575f, 0.0622f, 0.0697f, 0.0718f, 0.0736f, 0.0751f, 0.0763f, 0.0817f,
};
const float earlyref_f::reflectionGainR[reflectionTaps] = {
    0.842f, 0.506f, 0.489f, 0.382f, 0.3f,   0.346f, 0.29f,  0.271f, 0.193f,
    0.192f, 0.217f, 0.195f, 0.192f, 0.166f, 0.186f, 0.131f, 0.168f, 0.133f,
};

namespace {

template <typename T> T* allocTapArray(std::int32_t count)
{
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
    if (allocationRefused(bytes))
        throw std::bad_alloc();
    return new T[static_cast<std::size_t>(count)];
}

// Line length for a tap table: ten samples beyond the longest tap. Computed in double so
// the margin survives float rounding; 0 when the length cannot be indexed with int32.
std::int32_t tapLineLength(const float* delays, std::int32_t count) noexcept
{
    float largest = 0.0f;
    for (std::int32_t k = 0; k < count; ++k)
        if (delays[k] > largest)
            largest = delays[k];
    const double length = static_cast<double>(largest) + 10.0;
    if (!(length < 2147483648.0))
        return 0;
    return static_cast<std::int32_t>(length);
}

// Offsets are read from a ring with a single wrap, so they must stay inside the line;
// only a negative or NaN delay could leave it, and those read the newest sample.
void truncateOffsets(const float* delays, std::int32_t* offsets, std::int32_t count) noexcept
{
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t d = truncToInt32(static_cast<double>(delays[k]));
        offsets[k] = d > 0 ? d : 0;
    }
}

} // namespace

earlyref_f::earlyref_f()
{
    setDryLinear(0.8f);
    setWetLinear(0.5f);
    stereoWidth = 0.2f;
    updateWetGains();
    setCrossDelay(0.3f);
    setCrossAllpass(750.0f, 4.0f);
    setOutAllpass(150.0f, 4.0f);
    loadReflection(reflectionDelayL, reflectionGainL, reflectionDelayR, reflectionGainR, reflectionTaps,
                   reflectionTaps);
    setLowPass(20000.0f);
    setHighPass(4.0f);
    clear();
}

earlyref_f::~earlyref_f()
{
    releaseTaps();
}

void earlyref_f::releaseTaps() noexcept
{
    delete[] tapGainL;
    delete[] tapGainR;
    delete[] tapDelayL;
    delete[] tapDelayR;
    delete[] tapOffsetL;
    delete[] tapOffsetR;
    tapGainL = tapGainR = tapDelayL = tapDelayR = nullptr;
    tapOffsetL = tapOffsetR = nullptr;
    tapCountL = tapCountR = 0;
}

void earlyref_f::loadReflection(const float* delayL, const float* gainL, const float* delayR, const float* gainR,
                                std::int32_t countL, std::int32_t countR)
{
    if (countL < 0)
        countL = 0;
    if (countR < 0)
        countR = 0;

    // Every rebuild installs a table of the same size again: its arrays are then refilled in
    // place, so that a rebuild within the lines' memory allocates nothing.
    const bool reuse = tapGainL != nullptr && tapGainR != nullptr && tapDelayL != nullptr && tapDelayR != nullptr
        && tapOffsetL != nullptr && tapOffsetR != nullptr && countL == tapCountL && countR == tapCountR;
    if (!reuse)
        releaseTaps();

    std::int32_t lineL = 0;
    std::int32_t lineR = 0;
    try {
        if (!reuse) {
            tapGainL = allocTapArray<float>(countL);
            tapGainR = allocTapArray<float>(countR);
            tapDelayL = allocTapArray<float>(countL);
            tapDelayR = allocTapArray<float>(countR);
            tapOffsetL = allocTapArray<std::int32_t>(countL);
            tapOffsetR = allocTapArray<std::int32_t>(countR);
            tapCountL = countL;
            tapCountR = countR;
        }

        const float scale = getScaledRate();
        for (std::int32_t k = 0; k < countL; ++k) {
            tapGainL[k] = gainL[k];
            tapDelayL[k] = scale * delayL[k];
        }
        for (std::int32_t k = 0; k < countR; ++k) {
            tapGainR[k] = gainR[k];
            tapDelayR[k] = scale * delayR[k];
        }
        truncateOffsets(tapDelayL, tapOffsetL, countL);
        truncateOffsets(tapDelayR, tapOffsetR, countR);

        // A line too long to index is as impossible to obtain as one the allocator refuses.
        lineL = tapLineLength(tapDelayL, countL);
        lineR = tapLineLength(tapDelayR, countR);
        if (lineL == 0 || lineR == 0)
            throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "earlyref::loadReflection() bad_alloc\n");
        releaseTaps();
        throw;
    }

    try {
        tapLineL.setsize(lineL);
        tapLineR.setsize(lineR);
    } catch (const std::bad_alloc&) {
        // The line has already reported. A line left at its old length would be read past
        // its end by the new taps, so no table stays installed.
        releaseTaps();
        throw;
    }
    clear();
}

void earlyref_f::rebuild()
{
    revbase_f::rebuild();
    setCrossDelay(0.2f);
    setCrossAllpass(crossAllpassFrequency, crossAllpassBandwidth);
    setOutAllpass(outAllpassFrequency, outAllpassBandwidth);
    loadReflection(reflectionDelayL, reflectionGainL, reflectionDelayR, reflectionGainR, reflectionTaps,
                   reflectionTaps);
    // The first-order filters keep the coefficients of construction on purpose.
}

void earlyref_f::clear()
{
    revbase_f::clear();
    tapLineL.clear();
    tapLineR.clear();
    crossDelayL.clear();
    crossDelayR.clear();
    crossAllpassL.clear();
    outAllpassL.clear();
    crossAllpassR.clear();
    outAllpassR.clear();
    // The first-order filter states are left alone: they are zeroed only at construction.
}

void earlyref_f::setCrossDelay(float ms)
{
    crossDelayLength = truncToInt32(static_cast<double>(ms * getSampleRate() / 1000.0f));
    if (crossDelayLength >= 1) {
        crossDelayL.setsize(crossDelayLength);
        crossDelayR.setsize(crossDelayLength);
    } else {
        // A length below one sample means no delay; a line kept from an earlier length
        // would delay by that instead.
        crossDelayLength = 0;
        crossDelayL.free();
        crossDelayR.free();
    }
}

void earlyref_f::setCrossAllpass(float hz, float octaves)
{
    crossAllpassFrequency = hz;
    crossAllpassBandwidth = octaves;
    crossAllpassL.setAPF(hz, octaves, getSampleRate());
    crossAllpassR.setAPF(hz, octaves, getSampleRate());
}

void earlyref_f::setOutAllpass(float hz, float octaves)
{
    outAllpassFrequency = hz;
    outAllpassBandwidth = octaves;
    outAllpassL.setAPF(hz, octaves, getSampleRate());
    outAllpassR.setAPF(hz, octaves, getSampleRate());
}

void earlyref_f::setLowPass(float hz)
{
    lowPassFrequency = limitFrequency(hz);
    lowPassL.setLPF(lowPassFrequency, getSampleRate());
    lowPassR.setLPF(lowPassFrequency, getSampleRate());
}

void earlyref_f::setHighPass(float hz)
{
    highPassFrequency = limitFrequency(hz);
    highPassL.setHPF(highPassFrequency, getSampleRate());
    highPassR.setHPF(highPassFrequency, getSampleRate());
}

namespace {

// Samples per chunk of the tap sums; the sums live on the stack.
constexpr std::int32_t tapChunk = 256;

// Taps added in one pass over a chunk's sums: each sum is loaded and stored once for them all
// (three passes for the pattern's 18 taps).
constexpr std::int32_t tapGroup = 6;

// Adds g[q] * x[q][i] to sum i < m for q = 0 to taps - 1, in that order.
template <std::int32_t taps>
__attribute__((always_inline)) inline void tapPass(const float* const* x, const float* g, float* sum,
                                                   std::int32_t m) noexcept
{
    for (std::int32_t i = 0; i < m; ++i) {
        float s = sum[i];
        for (std::int32_t q = 0; q < taps; ++q)
            s += g[q] * x[q][i];
        sum[i] = s;
    }
}

// Reflection sums for m consecutive samples of one channel, computed before those samples
// enter the line (whose newest sample is at `newest`). Each sum still adds its taps in table
// order starting from 0; only the loops are exchanged, so that a pass runs over the chunk.
// The sums are formed in reversed order, i = m - 1 - j, in which the descending line holds
// each tap's samples forward in memory: sum i's tap at offset d reads the sample of age
// i + d counted from the chunk's last input.
RVB_WIDE_CLONES void tapSums(const float* line, std::int32_t length, std::int32_t newest, const float* in,
                             const float* gain, const std::int32_t* offset, std::int32_t count, float* sum,
                             std::int32_t m) noexcept
{
    // Ages 0 to 2m - 1: the chunk's input, then the line's newest samples (as many as it
    // has), for the taps shorter than the chunk.
    float recent[2 * tapChunk];
    for (std::int32_t i = 0; i < m; ++i)
        recent[i] = in[m - 1 - i];
    const std::int32_t held = std::min(m, length);
    const std::int32_t toEnd = std::min(held, length - newest);
    std::memcpy(recent + m, line + newest, sizeof(float) * static_cast<std::size_t>(toEnd));
    std::memcpy(recent + m + toEnd, line, sizeof(float) * static_cast<std::size_t>(held - toEnd));
    // The line's last m places, then its first m, for the taps whose samples cross its end in
    // this chunk (those are at least m long, and so is their line; where it is shorter than 2m
    // the two halves hold some places twice). Copied for the first such tap: most chunks have none.
    float seam[2 * tapChunk];
    bool seamCopied = false;
    // Where tap k's m samples lie, oldest last.
    const auto source = [&](std::int32_t k) __attribute__((always_inline))->const float*
    {
        const std::int32_t d = offset[k];
        // Line place of sum 0's sample (age d - m); 64-bit so that long lines cannot overflow.
        const std::int64_t from = static_cast<std::int64_t>(newest) + d - m;
        if (d < m)
            return recent + d;
        if (from + m <= length)
            return line + from;
        if (from >= length)
            return line + (from - length);
        if (!seamCopied) {
            std::memcpy(seam, line + (length - m), sizeof(float) * static_cast<std::size_t>(m));
            std::memcpy(seam + m, line, sizeof(float) * static_cast<std::size_t>(m));
            seamCopied = true;
        }
        return seam + (from - (length - m));
    };

    float reversed[tapChunk];
    for (std::int32_t i = 0; i < m; ++i)
        reversed[i] = 0.0f;
    const float* x[tapGroup];
    for (std::int32_t k = 0; k < count; k += tapGroup) {
        const std::int32_t taps = std::min(count - k, tapGroup);
        for (std::int32_t q = 0; q < taps; ++q)
            x[q] = source(k + q);
        if (taps == tapGroup)
            tapPass<tapGroup>(x, gain + k, reversed, m);
        else
            for (std::int32_t q = 0; q < taps; ++q)
                tapPass<1>(x + q, gain + k + q, reversed, m);
    }
    for (std::int32_t j = 0; j < m; ++j)
        sum[j] = reversed[m - 1 - j];
}

} // namespace

namespace {

// What a delay unit puts out for m consecutive inputs (a unit of length 0 passes them through).
// Each line sample is read before it is overwritten, exactly as the unit's steps do it.
void delayRun(delay_f& d, const float* in, float* out, std::int32_t m) noexcept
{
    if (d.length == 0) {
        if (out != in)
            std::memcpy(out, in, sizeof(float) * static_cast<std::size_t>(m));
        return;
    }
    if (d.length < m) {
        // A line shorter than the run: what it holds comes out first, then the run's own samples
        // shifted by its length, and it keeps the run's last ones, as the steps leave them.
        const std::int32_t length = d.length;
        float held[tapChunk];
        std::memcpy(held, d.buffer + d.position, sizeof(float) * static_cast<std::size_t>(length - d.position));
        std::memcpy(held + (length - d.position), d.buffer, sizeof(float) * static_cast<std::size_t>(d.position));
        // The oldest of the kept samples sits where the position ends.
        const std::int32_t end = static_cast<std::int32_t>((d.position + static_cast<std::int64_t>(m)) % length);
        const float* const last = in + (m - length);
        std::memcpy(d.buffer + end, last, sizeof(float) * static_cast<std::size_t>(length - end));
        std::memcpy(d.buffer, last + (length - end), sizeof(float) * static_cast<std::size_t>(end));
        std::memmove(out + length, in, sizeof(float) * static_cast<std::size_t>(m - length));
        std::memcpy(out, held, sizeof(float) * static_cast<std::size_t>(length));
        d.position = end;
        return;
    }
    std::int32_t j = 0;
    while (j < m) {
        const std::int32_t stretch = std::min(m - j, d.length - d.position);
        float* const line = d.buffer + d.position;
        for (std::int32_t k = 0; k < stretch; ++k) {
            const float oldest = line[k];
            line[k] = in[j + k];
            out[j + k] = oldest;
        }
        j += stretch;
        d.position += stretch;
        if (d.position == d.length)
            d.position = 0;
    }
}

// m samples into a tap line, as its steps put them: each one place before the last. Written a
// stretch at a time between the line's wraps, so that the copy runs without a test per sample.
void pushRun(delayline_f& line, const float* in, std::int32_t m) noexcept
{
    std::int32_t p = line.position;
    for (std::int32_t j = 0; j < m;) {
        if (p == 0)
            p = line.length;
        const std::int32_t stretch = std::min(m - j, p);
        float* const top = line.buffer + p - 1; // takes in[j], the places below it the samples after
        for (std::int32_t k = 0; k < stretch; ++k)
            top[-k] = in[j + k];
        j += stretch;
        p -= stretch;
    }
    line.position = p;
}

} // namespace

void earlyref_f::process(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n) noexcept
{
    if (n <= 0 || !writesOutput())
        return;
    render(inL, inR, outL, outR, n, nullptr);
}

void earlyref_f::processFeeding(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                                OutputFeed& feed) noexcept
{
    if (n <= 0 || !writesOutput())
        return;
    render(inL, inR, outL, outR, n, &feed);
}

RVB_WIDE_CLONES void earlyref_f::render(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                                        OutputFeed* feed) noexcept
{
    // Only the four filters at the end are recursions; the taps, the delays and the cross feed
    // run a chunk at a time ahead of them. Every input sample is read before the output in its
    // place is written, so the outputs may be the inputs.
    const lanes_f dry = lanes_f::splat(dryLevel);
    const lanes_f own = lanes_f::splat(wet1);
    const lanes_f cross = lanes_f::splat(wet2);
    biquadLanes crossAllpass = biquadLanes::load(crossAllpassL, crossAllpassR);
    biquadLanes outAllpass = biquadLanes::load(outAllpassL, outAllpassR);
    onepoleLanes highPass = onepoleLanes::load(highPassL, highPassR);
    onepoleLanes lowPass = onepoleLanes::load(lowPassL, lowPassR);
    // The four filters at the end run two by two, a sample apart (see joined).
    biquadLanes allpasses = joined(crossAllpass, outAllpass);
    onepoleLanes passes = joined(highPass, lowPass);

    // The feed's filter in lanes 0 and 1 (left and right); without a feed it runs on nothing.
    struct {
        lanes_f b0, b1, a1;
    } feedFilter {lanes_f::zero(), lanes_f::zero(), lanes_f::zero()};
    lanes_f feedState = lanes_f::zero();
    lanes_f send = lanes_f::zero();
    if (feed != nullptr) {
        feedFilter = {lanes_f::splat(feed->b0), lanes_f::splat(feed->b1), lanes_f::splat(feed->a1)};
        feedState = lanes_f::pair(feed->state[0], feed->state[1]);
        send = lanes_f::splat(feed->send);
    }

    float dryL[tapChunk], dryR[tapChunk]; // the pre-delayed input, where it is delayed
    float sumL[tapChunk], sumR[tapChunk]; // the reflections, then pre-delayed
    float crossL[tapChunk], crossR[tapChunk]; // the other side's reflections and input, then delayed
    for (std::int32_t start = 0; start < n; start += tapChunk) {
        const std::int32_t m = n - start < tapChunk ? n - start : tapChunk;
        const float* const xL = inL + start;
        const float* const xR = inR + start;
        tapSums(tapLineL.buffer, tapLineL.length, tapLineL.position, xL, tapGainL, tapOffsetL, tapCountL, sumL, m);
        tapSums(tapLineR.buffer, tapLineR.length, tapLineR.position, xR, tapGainR, tapOffsetR, tapCountR, sumR, m);
        pushRun(tapLineL, xL, m);
        pushRun(tapLineR, xR, m);
        const float* const dryInL = dryDelayL.length == 0 ? xL : (delayRun(dryDelayL, xL, dryL, m), dryL);
        const float* const dryInR = dryDelayR.length == 0 ? xR : (delayRun(dryDelayR, xR, dryR, m), dryR);
        delayRun(wetDelayL, sumL, sumL, m);
        delayRun(wetDelayR, sumR, sumR, m);
        // Each side's cross path carries the other side's reflections and input.
        for (std::int32_t j = 0; j < m; ++j) {
            crossL[j] = sumR[j] + xR[j];
            crossR[j] = sumL[j] + xL[j];
        }
        delayRun(crossDelayL, crossL, crossL, m);
        delayRun(crossDelayR, crossR, crossR, m);

        float* const chunkOutL = outL + start;
        float* const chunkOutR = outR + start;
        // Step j runs the cross all-pass on sample j, the output all-pass on j - 1 and, on what
        // that just gave, the high-pass; the low-pass on j - 2, whose output it writes. Writing
        // two samples behind the reads keeps every read of the input before the write of its
        // output.
        lanes_f crossOut = lanes_f::zero(); // the cross all-pass's last output
        lanes_f highOut = lanes_f::zero(); // the high-pass's last output
        const auto step = [&](std::int32_t j, bool edge) __attribute__((always_inline))
        {
            const bool crossRuns = j < m;
            const bool outRuns = j >= 1 && j <= m;
            const bool lowRuns = j >= 2;
            const lanes_f c = !edge || crossRuns ? lanes_f::pair(crossL[j], crossR[j]) : lanes_f::zero();
            const lanes_f w = !edge || outRuns ? cross * crossOut + own * lanes_f::pair(sumL[j - 1], sumR[j - 1])
                                               : lanes_f::zero();
            const biquadLanes allpassesBefore = allpasses;
            const lanes_f y = biquadStep(allpasses, joined(c, w));
            if (edge)
                keepIdle(allpasses, allpassesBefore, crossRuns, outRuns);
            crossOut = y;
            const lanes_f sBefore = passes.s;
            const lanes_f h = onePoleStep(passes, joined(upperPair(y), highOut));
            if (edge)
                passes.s = keepIdle(passes.s, sBefore, outRuns, lowRuns);
            highOut = h;
            if (!edge || lowRuns) {
                const lanes_f o = dry * lanes_f::pair(dryInL[j - 2], dryInR[j - 2]);
                const lanes_f out = o + upperPair(h);
                out.storePair(chunkOutL + (j - 2), chunkOutR + (j - 2));
                if (feed != nullptr) {
                    // After the step's last read of the input, which the target may be.
                    float* const targetL = feed->target[0] + start + (j - 2);
                    float* const targetR = feed->target[1] + start + (j - 2);
                    const lanes_f x = send * out + lanes_f::loadPair(targetL, targetR);
                    firstOrderTdf2Step(feedFilter, feedState, x).storePair(targetL, targetR);
                }
            }
        };
        for (std::int32_t j = 0; j < 2; ++j)
            step(j, true);
        for (std::int32_t j = 2; j < m; ++j)
            step(j, false);
        for (std::int32_t j = std::max<std::int32_t>(2, m); j < m + 2; ++j)
            step(j, true);
    }

    if (feed != nullptr) {
        feed->state[0] = feedState.left();
        feed->state[1] = feedState.right();
    }
    split(allpasses, crossAllpass, outAllpass);
    split(passes, highPass, lowPass);
    crossAllpass.store(crossAllpassL, crossAllpassR);
    outAllpass.store(outAllpassL, outAllpassR);
    highPass.store(highPassL, highPassR);
    lowPass.store(lowPassL, lowPassR);
}

} // namespace rvb
