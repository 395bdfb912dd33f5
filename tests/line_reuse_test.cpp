// A resize that fits the memory a unit already holds must give exactly what a fresh
// allocation gives, so that reserving memory ahead never changes the sound.
#include "allpass.h"
#include "comb.h"
#include "delay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks that a delay line, comb or allpass resized inside memory it already owns behaves bit for
// bit like one that had to allocate. The test hands a shared template four small functions per
// unit type: how to size it, step it, make it forget its capacity and show its memory. The
// template feeds two units the same signal, resizes both midway and goes on comparing, so state
// that only one of them carries over shows as a differing sample.
struct ResizeCase {
    std::int32_t from;
    std::int32_t to;
};

// Shrinking, growing, unchanged, growing from one and shrinking to one. All sizes stay below the
// 40 the reused unit starts with, so its capacity always suffices.
const ResizeCase resizeCases[] = {{5, 3}, {5, 9}, {7, 7}, {1, 4}, {9, 1}};

// Repeatable input from -1 to 1 in steps of 0.02: it starts -1.0, -0.18, 0.64, -0.56. As 101 is
// prime, no value recurs within 101 samples, so a sample read from the wrong place differs.
std::vector<float> signal(std::size_t n)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>((i * 7919u) % 101u) / 50.0f - 1.0f;
    return v;
}

// Stricter than ==, which would accept 0.0 for -0.0 and reject two identical NaNs.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Drives two units of one kind: `reused` was sized large first, `fresh` is forced to allocate
// on the resize under test. Both must then produce bit-identical output.
template <typename Unit>
void expectReuseMatchesFresh(const std::string& name, const std::function<void(Unit&, std::int32_t)>& size,
                             const std::function<float(Unit&, float)>& step,
                             const std::function<void(Unit&)>& forgetCapacity,
                             const std::function<const void*(const Unit&)>& memory)
{
    const std::vector<float> in = signal(64);
    for (const ResizeCase& c : resizeCases) {
        Unit reused, fresh;
        size(reused, 40);
        size(reused, c.from);
        size(fresh, c.from);
        // 13 samples exceed every starting size, so the resize meets units already in use. A
        // failed ASSERT leaves only this helper; the caller goes on to the next unit type.
        for (std::size_t i = 0; i < 13; ++i)
            ASSERT_TRUE(sameBits(step(reused, in[i]), step(fresh, in[i]))) << name;
        const void* before = memory(reused);
        // Must come before the resize: at 5 -> 3 the new size would otherwise fit the memory of
        // `fresh` too, and both units would take the same path.
        forgetCapacity(fresh);
        size(reused, c.to);
        size(fresh, c.to);
        EXPECT_EQ(memory(reused), before) << name << ": a resize within capacity must not allocate";
        for (std::size_t i = 13; i < in.size(); ++i)
            ASSERT_TRUE(sameBits(step(reused, in[i]), step(fresh, in[i])))
                << name << " " << c.from << " -> " << c.to << " at sample " << i;
    }
}

TEST(LineReuse, ResizeWithinCapacityMatchesFreshAllocation)
{
    // The unit type is spelled out because it cannot be deduced from lambdas passed as
    // std::function.
    expectReuseMatchesFresh<rvb::delay_f>(
        "delay", [](rvb::delay_f& u, std::int32_t n) { u.setsize(n); },
        [](rvb::delay_f& u, float x) { return u.process(x); }, [](rvb::delay_f& u) { u.capacity = 0; },
        [](const rvb::delay_f& u) -> const void* { return u.buffer; });

    // The tap index is taken from the current length, so it moves with each resize.
    expectReuseMatchesFresh<rvb::delayline_f>(
        "delayline", [](rvb::delayline_f& u, std::int32_t n) { u.setsize(n); },
        [](rvb::delayline_f& u, float x) { return u.step(x) + 0.5f * u.tap(u.length - 1); },
        [](rvb::delayline_f& u) { u.capacity = 0; }, [](const rvb::delayline_f& u) -> const void* { return u.buffer; });

    // Coefficients are set along with the size, so both units have them before their first sample.
    expectReuseMatchesFresh<rvb::allpass_f>(
        "allpass",
        [](rvb::allpass_f& u, std::int32_t n) {
            u.setfeedback(0.6f);
            u.setsize(n);
        },
        [](rvb::allpass_f& u, float x) { return u.process(x); }, [](rvb::allpass_f& u) { u.capacity = 0; },
        [](const rvb::allpass_f& u) -> const void* { return u.buffer; });

    expectReuseMatchesFresh<rvb::comb_f>(
        "comb",
        [](rvb::comb_f& u, std::int32_t n) {
            u.feedback = 0.7f;
            u.setdamp(0.3f);
            u.setsize(n);
        },
        [](rvb::comb_f& u, float x) { return u.process(x); }, [](rvb::comb_f& u) { u.capacity = 0; },
        [](const rvb::comb_f& u) -> const void* { return u.buffer; });

    expectReuseMatchesFresh<rvb::allpassm_f>(
        "allpassm",
        [](rvb::allpassm_f& u, std::int32_t n) {
            u.setfeedback(0.5f);
            u.setsize(n + 3, 2);
        },
        [](rvb::allpassm_f& u, float x) { return u.process(x, 0.3f); }, [](rvb::allpassm_f& u) { u.capacity = 0; },
        [](const rvb::allpassm_f& u) -> const void* { return u.buffer; });

    // Both capacities are zeroed, since the unit keeps one for each of its two lines.
    expectReuseMatchesFresh<rvb::allpass2_f>(
        "allpass2",
        [](rvb::allpass2_f& u, std::int32_t n) {
            u.setfeedback1(0.4f);
            u.setfeedback2(0.6f);
            u.setsize(n, n + 2);
        },
        [](rvb::allpass2_f& u, float x) { return u.process(x); },
        [](rvb::allpass2_f& u) { u.innerCapacity = u.outerCapacity = 0; },
        [](const rvb::allpass2_f& u) -> const void* { return u.innerLine; });

    // The sizes follow n: 9 -> 1 takes them from 12, 2, 10, 14 to 4, 2, 2, 6, all within the 43,
    // 2, 41, 45 requested at first.
    expectReuseMatchesFresh<rvb::allpass3_f>(
        "allpass3",
        [](rvb::allpass3_f& u, std::int32_t n) {
            u.setfeedback1(0.4f);
            u.setfeedback2(0.5f);
            u.setfeedback3(0.6f);
            u.setsize(n + 3, 2, n + 1, n + 5);
        },
        [](rvb::allpass3_f& u, float x) { return u.process(x, -0.4f); },
        [](rvb::allpass3_f& u) { u.capacity1 = u.capacity2 = u.capacity3 = 0; },
        [](const rvb::allpass3_f& u) -> const void* { return u.line1; });
}

} // namespace
