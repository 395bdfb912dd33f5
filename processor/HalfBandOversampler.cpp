#include "HalfBandOversampler.h"

#include "FilterSteps.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <utility>

namespace {

using Sections = HalfBandOversampler::Sections;

// The all-pass coefficients of one direction, taken from JUCE's design as JUCE's oversampling
// stage takes them, and split into its direct and delayed paths the way that stage splits them.
Sections designSections(float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod(
        transitionWidth, stopbandDb);
    std::vector<float> alphas;
    for (int i = 0; i < structure.directPath.size(); ++i)
        alphas.push_back(structure.directPath.getObjectPointer(i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        alphas.push_back(structure.delayedPath.getObjectPointer(i)->coefficients[0]);

    const int numStages = static_cast<int>(alphas.size());
    const int delayedStages = numStages / 2;
    const int directStages = numStages - delayedStages;
    jassert(directStages <= HalfBandOversampler::maxSections && directStages - delayedStages <= 1);

    Sections sections;
    sections.shared = delayedStages;
    sections.directOnly = directStages - delayedStages;
    for (int k = 0; k < directStages; ++k) {
        const float direct = alphas[static_cast<std::size_t>(k)];
        // Where only the direct path has a section, alpha 0 in the other lanes makes the
        // section a mere delay there, whose result is not used.
        const float delayed = k < delayedStages ? alphas[static_cast<std::size_t>(directStages + k)] : 0.0f;
        sections.alphas[static_cast<std::size_t>(k)] = FloatLanes::of(direct, direct, delayed, delayed);
    }
    return sections;
}

// JUCE's snapToZero: a state of at most 1e-8 in magnitude (or NaN) becomes 0.
FloatLanes snappedToZero(FloatLanes s) noexcept
{
    const FloatLanes limit = FloatLanes::splat(1.0e-8f);
    return select((s < FloatLanes::splat(-1.0e-8f)) | (s > limit), s, FloatLanes::splat(0.0f));
}

// Both paths' cascades for one input in lanes (direct 0, 1, delayed 2, 3).
template <int Shared, int DirectOnly> FloatLanes cascade(const FloatLanes* alphas, FloatLanes* s, FloatLanes x) noexcept
{
    for (int k = 0; k < Shared; ++k)
        x = allpassStep(alphas[k], s[k], x);
    const LaneMask direct = LaneMask::of(true, true, false, false);
    for (int k = Shared; k < Shared + DirectOnly; ++k)
        x = select(direct, allpassStep(alphas[k], s[k], x), x);
    return x;
}

// Up-sampling: each input sample x of channels a and b goes through both paths; the direct
// path gives the even output sample, the delayed path the odd one.
template <int Shared, int DirectOnly>
void upPair(const Sections& sections, FloatLanes* states, const float* a, const float* b, float* out, int n,
            LaneMask& notFinite) noexcept
{
    FloatLanes alphas[Shared + DirectOnly];
    FloatLanes s[Shared + DirectOnly];
    for (int k = 0; k < Shared + DirectOnly; ++k) {
        alphas[k] = sections.alphas[static_cast<std::size_t>(k)];
        s[k] = states[k];
    }
    LaneMask bad = notFinite;
    for (int i = 0; i < n; ++i) {
        const FloatLanes x = FloatLanes::loadPair(a + i, b + i);
        bad = bad | notFiniteLanes(x);
        cascade<Shared, DirectOnly>(alphas, s, lowHalves(x, x)).store(out + 4 * i);
    }
    notFinite = bad;
    for (int k = 0; k < Shared + DirectOnly; ++k)
        states[k] = s[k];
}

// Down-sampling: the even samples through the direct path, the odd ones through the delayed
// path; the output is half the sum of the direct path's output and the delayed path's output
// of the sample before.
template <int Shared, int DirectOnly>
void downPair(const Sections& sections, FloatLanes* states, FloatLanes& delay, const float* in, float* a, float* b,
              int n, LaneMask written, LaneMask& notFinite) noexcept
{
    FloatLanes alphas[Shared + DirectOnly];
    FloatLanes s[Shared + DirectOnly];
    for (int k = 0; k < Shared + DirectOnly; ++k) {
        alphas[k] = sections.alphas[static_cast<std::size_t>(k)];
        s[k] = states[k];
    }
    const FloatLanes half = FloatLanes::splat(0.5f);
    FloatLanes d = delay;
    LaneMask bad = notFinite;
    for (int i = 0; i < n; ++i) {
        const FloatLanes x = cascade<Shared, DirectOnly>(alphas, s, FloatLanes::load(in + 4 * i));
        const FloatLanes y = (d + x) * half;
        d = highHalf(x);
        storePair(y, a + i, b + i);
        bad = bad | (notFiniteLanes(y) & written);
    }
    notFinite = bad;
    delay = d;
    for (int k = 0; k < Shared + DirectOnly; ++k)
        states[k] = s[k];
}

using UpPass = decltype(&upPair<1, 0>);
using DownPass = decltype(&downPair<1, 0>);

template <int DirectOnly, int... Shared>
constexpr std::array<UpPass, sizeof...(Shared)> upPasses(std::integer_sequence<int, Shared...>)
{
    return {{&upPair<Shared + 1, DirectOnly>...}};
}

template <int DirectOnly, int... Shared>
constexpr std::array<DownPass, sizeof...(Shared)> downPasses(std::integer_sequence<int, Shared...>)
{
    return {{&downPair<Shared + 1, DirectOnly>...}};
}

// The passes compiled for each shape of the design, so that every state stays in a register.
constexpr int maxShared = HalfBandOversampler::maxSections - 1;
constexpr std::array<UpPass, maxShared> upWithoutExtra = upPasses<0>(std::make_integer_sequence<int, maxShared>());
constexpr std::array<UpPass, maxShared> upWithExtra = upPasses<1>(std::make_integer_sequence<int, maxShared>());
constexpr std::array<DownPass, maxShared> downWithoutExtra = downPasses<0>(
    std::make_integer_sequence<int, maxShared>());
constexpr std::array<DownPass, maxShared> downWithExtra = downPasses<1>(std::make_integer_sequence<int, maxShared>());

UpPass upPassFor(const Sections& s) noexcept
{
    const auto index = static_cast<std::size_t>(s.shared - 1);
    return s.directOnly > 0 ? upWithExtra[index] : upWithoutExtra[index];
}

DownPass downPassFor(const Sections& s) noexcept
{
    const auto index = static_cast<std::size_t>(s.shared - 1);
    return s.directOnly > 0 ? downWithExtra[index] : downWithoutExtra[index];
}

} // namespace

void HalfBandOversampler::prepare(int numChannels, int maxBlockSize)
{
    // As dsp::Oversampling sets up its one stage at maximum quality: transition width 0.05
    // and -90 dB stop band up, 0.06 and -75 dB down.
    upSections = designSections(0.10f * 0.5f, -90.0f + 10.0f * 0.0f);
    downSections = designSections(0.12f * 0.5f, -75.0f + 10.0f * 0.0f);
    jassert(upSections.shared >= 1 && upSections.shared <= maxShared);
    jassert(downSections.shared >= 1 && downSections.shared <= maxShared);

    channels = std::max(0, numChannels);
    pairs = (channels + 1) / 2;
    maxBlock = std::max(1, maxBlockSize);
    const auto states = static_cast<std::size_t>(pairs) * maxSections;
    upStates.assign(states, FloatLanes::splat(0.0f));
    downStates.assign(states, FloatLanes::splat(0.0f));
    delays.assign(static_cast<std::size_t>(pairs), FloatLanes::splat(0.0f));
    buffer.assign(static_cast<std::size_t>(pairs) * static_cast<std::size_t>(maxBlock) * 4, 0.0f);
    unusedOutput.assign(static_cast<std::size_t>(maxBlock), 0.0f);
}

void HalfBandOversampler::reset() noexcept
{
    std::fill(upStates.begin(), upStates.end(), FloatLanes::splat(0.0f));
    std::fill(downStates.begin(), downStates.end(), FloatLanes::splat(0.0f));
    std::fill(delays.begin(), delays.end(), FloatLanes::splat(0.0f));
}

bool HalfBandOversampler::up(const float* const* input, int numChannels, int offset, int numSamples) noexcept
{
    jassert(numChannels <= channels && numSamples <= maxBlock);
    const UpPass pass = upPassFor(upSections);
    LaneMask notFinite = LaneMask::of(false, false, false, false);
    for (int pair = 0; pair * 2 < numChannels; ++pair) {
        FloatLanes* states = upStates.data() + static_cast<std::size_t>(pair) * maxSections;
        const float* a = input[pair * 2] + offset;
        const bool both = pair * 2 + 1 < numChannels;
        // A missing second channel repeats the first; a prepared one that is not processed
        // keeps its state.
        const float* b = both ? input[pair * 2 + 1] + offset : a;
        std::array<FloatLanes, maxSections> kept;
        std::copy(states, states + maxSections, kept.begin());
        pass(upSections, states, a, b,
             buffer.data() + static_cast<std::size_t>(pair) * static_cast<std::size_t>(maxBlock) * 4, numSamples,
             notFinite);
        if (!both) {
            const LaneMask first = LaneMask::of(true, false, true, false);
            for (int k = 0; k < maxSections; ++k)
                states[k] = select(first, states[k], kept[static_cast<std::size_t>(k)]);
        }
    }
    for (FloatLanes& s : upStates)
        s = snappedToZero(s);
    return !notFinite.any();
}

bool HalfBandOversampler::down(float* const* output, int numChannels, int offset, int numSamples) noexcept
{
    jassert(numChannels <= channels && numSamples <= maxBlock);
    const DownPass pass = downPassFor(downSections);
    LaneMask notFinite = LaneMask::of(false, false, false, false);
    for (int pair = 0; pair * 2 < numChannels; ++pair) {
        FloatLanes* states = downStates.data() + static_cast<std::size_t>(pair) * maxSections;
        FloatLanes& delay = delays[static_cast<std::size_t>(pair)];
        float* a = output[pair * 2] + offset;
        const bool both = pair * 2 + 1 < numChannels;
        float* b = both ? output[pair * 2 + 1] + offset : unusedOutput.data();
        std::array<FloatLanes, maxSections> kept;
        std::copy(states, states + maxSections, kept.begin());
        const FloatLanes keptDelay = delay;
        pass(downSections, states, delay,
             buffer.data() + static_cast<std::size_t>(pair) * static_cast<std::size_t>(maxBlock) * 4, a, b, numSamples,
             LaneMask::of(true, both, false, false), notFinite);
        if (!both) {
            const LaneMask first = LaneMask::of(true, false, true, false);
            for (int k = 0; k < maxSections; ++k)
                states[k] = select(first, states[k], kept[static_cast<std::size_t>(k)]);
            delay = select(first, delay, keptDelay);
        }
    }
    for (FloatLanes& s : downStates)
        s = snappedToZero(s);
    return !notFinite.any();
}
