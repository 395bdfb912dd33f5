/*
 * Filters blocks in place, two channels at a time in one lane register, with a scalar loop for an
 * odd last channel. Each helper copies the state into locals, loops, and writes it back at the
 * end, so successive blocks continue one recursion when the caller passes the same states.
 */
#include "BiquadRuns.h"

#include "wide_clones.h"

namespace {

RVB_WIDE_CLONES void runOne(const SecondOrderCoefficients<float>& c, BiquadState& state, float* x, int n) noexcept
{
    // Locals can stay in registers; through the reference, each write to x might alias the state
    // and force a reload.
    float s1 = state.s1;
    float s2 = state.s2;
    for (int i = 0; i < n; ++i)
        x[i] = secondOrderStepRestarting(c, s1, s2, x[i]);
    state = {s1, s2};
}

// Two channels in lanes 0 and 1.
RVB_WIDE_CLONES void runTwo(const SecondOrderCoefficients<float>& c, BiquadState& stateA, BiquadState& stateB, float* a,
                            float* b, int n) noexcept
{
    // Lanes 2 and 3 hold zero state and get zero input; storePair and store read only lanes 0 and
    // 1.
    StereoBiquad filter(c, stateA, stateB);
    for (int i = 0; i < n; ++i)
        storePair(filter.step(FloatLanes::loadPair(a + i, b + i)), a + i, b + i);
    filter.store(stateA, stateB);
}

// Two channels through two filters, both steps for a sample in one iteration: the four
// recursions are independent from one sample to the next, so they run side by side.
RVB_WIDE_CLONES void runTwoCascaded(const SecondOrderCoefficients<float>& first, BiquadState& firstA,
                                    BiquadState& firstB, const SecondOrderCoefficients<float>& second,
                                    BiquadState& secondA, BiquadState& secondB, float* a, float* b, int n) noexcept
{
    StereoBiquad one(first, firstA, firstB), two(second, secondA, secondB);
    for (int i = 0; i < n; ++i)
        storePair(two.step(one.step(FloatLanes::loadPair(a + i, b + i))), a + i, b + i);
    one.store(firstA, firstB);
    two.store(secondA, secondB);
}

} // namespace

RVB_WIDE_CLONES void runBiquad(const SecondOrderCoefficients<float>& c, BiquadState* states, float* const* channels,
                               int numChannels, int numSamples) noexcept
{
    int ch = 0;
    // With 5 channels the pairs are (0, 1) and (2, 3), and ch ends at 4 for runOne; with none,
    // neither branch runs.
    for (; ch + 1 < numChannels; ch += 2)
        runTwo(c, states[ch], states[ch + 1], channels[ch], channels[ch + 1], numSamples);
    if (ch < numChannels)
        runOne(c, states[ch], channels[ch], numSamples);
}

RVB_WIDE_CLONES void runBiquadCascade(const SecondOrderCoefficients<float>& first, BiquadState* firstStates,
                                      const SecondOrderCoefficients<float>& second, BiquadState* secondStates,
                                      float* const* channels, int numChannels, int numSamples) noexcept
{
    int ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
        runTwoCascaded(first, firstStates[ch], firstStates[ch + 1], second, secondStates[ch], secondStates[ch + 1],
                       channels[ch], channels[ch + 1], numSamples);
    if (ch < numChannels) {
        // The second run reads what the first wrote in place, so the order matters.
        runOne(first, firstStates[ch], channels[ch], numSamples);
        runOne(second, secondStates[ch], channels[ch], numSamples);
    }
}
