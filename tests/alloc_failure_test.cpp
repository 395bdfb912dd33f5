/*
 * Makes a chosen allocation fail inside a sizing call and checks the exception, the text on stderr
 * and the state left behind. armFailure installs a counting hook through rvb::setAllocFailHook,
 * and the table near the end pairs each scenario with the number of the allocation to refuse and
 * the expected message. Two outcomes are pinned down: units with a single line keep it untouched,
 * while slot_f, allpass2_f and allpass3_f end up empty. The hook and its counters are global, so
 * the fixture removes the hook after each test.
 */
#include "allpass.h"
#include "comb.h"
#include "delay.h"
#include "numeric.h"
#include "revbase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// Refuses the allocation with this 1-based number after arming; 0 refuses nothing.
int refuseNumber = 0;
// Allocations since the last armFailure, including the refused one.
int allocationsSeen = 0;

// Returning true refuses the allocation. The counter moves first, so the first allocation is
// number 1, and since it passes refuseNumber once, the ones after it succeed again.
bool refuseChosenAllocation(std::size_t)
{
    return ++allocationsSeen == refuseNumber;
}

// Call this straight before the call under test: the count restarts here, so allocations made
// while setting the unit up do not shift the number.
void armFailure(int which)
{
    allocationsSeen = 0;
    refuseNumber = which;
    rvb::setAllocFailHook(&refuseChosenAllocation);
}

class AllocationFailure : public testing::Test {
protected:
    // Runs even when an expectation in the test has failed, so an armed hook cannot reach the next
    // test.
    void TearDown() override
    {
        rvb::setAllocFailHook(nullptr);
        refuseNumber = 0;
    }
};

// Copies the buffer in memory order and not by age, so two equal copies mean an unchanged ring
// only if the position is compared as well.
template <typename Unit> std::vector<float> line(const Unit& unit)
{
    return std::vector<float>(unit.buffer, unit.buffer + unit.length);
}

struct FailureCase {
    const char* name;
    int refused; // which allocation of the sizing call fails
    const char* message; // exactly what stderr receives
    // Builds a unit, arms the failure with armFailure(refused), makes the failing call
    // (which must throw std::bad_alloc) and checks the state left behind.
    std::function<void(int refused)> scenario;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// AllocationFailure already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class SizingFailure : public AllocationFailure, public testing::WithParamInterface<FailureCase> {};

TEST_P(SizingFailure, ReportsRethrowsAndLeavesAKnownState)
{
    const FailureCase& c = GetParam();
    // The capture covers the whole scenario, so its set-up steps must print nothing either.
    testing::internal::CaptureStderr();
    c.scenario(c.refused);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
}

// ---- scenarios --------------------------------------------------------------------------

void delayKeepsItsLine(int refused)
{
    // The fourth sample overwrites the first in a line of three: memory holds 4, 2, 3 and position
    // 1 points at the 2, the oldest.
    rvb::delay_f d;
    d.setsize(3);
    for (const float x : {1.0f, 2.0f, 3.0f, 4.0f})
        d.process(x);
    // Comparing the address later shows that the old block itself survived and not a copy of it.
    const float* buffer = d.buffer;
    armFailure(refused);
    EXPECT_THROW(d.setsize(7), std::bad_alloc);
    EXPECT_EQ(d.buffer, buffer);
    EXPECT_EQ(d.length, 3);
    EXPECT_EQ(d.position, 1);
    EXPECT_EQ(d.process(0), 2.0f);
    EXPECT_EQ(d.process(0), 3.0f);
    EXPECT_EQ(d.process(0), 4.0f);
}

void emptyDelayStaysEmpty(int refused)
{
    rvb::delay_f d;
    armFailure(refused);
    EXPECT_THROW(d.setsize(5), std::bad_alloc);
    EXPECT_EQ(d.buffer, nullptr);
    EXPECT_EQ(d.length, 0);
    // Without a line the unit passes its input straight through, and the failed call must not
    // change that.
    EXPECT_EQ(d.process(0.5f), 0.5f);
}

void delaylineKeepsItsLine(int refused)
{
    rvb::delayline_f dl;
    dl.setsize(4);
    for (const float x : {1.0f, 2.0f, 3.0f})
        dl.process(x);
    const float* buffer = dl.buffer;
    const std::int32_t position = dl.position;
    armFailure(refused);
    EXPECT_THROW(dl.setsize(9), std::bad_alloc);
    EXPECT_EQ(dl.buffer, buffer);
    EXPECT_EQ(dl.length, 4);
    EXPECT_EQ(dl.position, position);
    // tap(0) is the newest sample and tap(2) the one written two samples earlier.
    EXPECT_EQ(dl.tap(0), 3.0f);
    EXPECT_EQ(dl.tap(2), 1.0f);
}

std::function<void(int)> slotIsEmptied(std::int32_t channels)
{
    // The channel count is captured by value, so one scenario serves the mono and the stereo rows.
    return [channels](int refused) {
        rvb::slot_f s;
        // Gives the slot something to lose: after the failure neither this block nor any part of
        // the new one may be left in it.
        s.alloc(32, 1);
        armFailure(refused);
        EXPECT_THROW(s.alloc(64, channels), std::bad_alloc);
        EXPECT_EQ(s.leftData, nullptr);
        EXPECT_EQ(s.rightData, nullptr);
        EXPECT_EQ(s.channelData, nullptr);
        EXPECT_EQ(s.samples, 0);
        EXPECT_EQ(s.channels, 0);
        EXPECT_EQ(s.getChannel(0), nullptr);
    };
}

void allpassKeepsItsLine(int refused)
{
    rvb::allpass_f ap;
    ap.setsize(3);
    ap.setfeedback(0.5f);
    for (const float x : {1.0f, 2.0f, 3.0f, 4.0f})
        ap.process(x);
    // The fourth sample stores 4 + 0.5 * 1 = 4.5 over the 1, so memory holds 4.5, 2, 3. A
    // successful resize would scale these values, so the failure must strike before any of them is
    // rewritten.
    const std::vector<float> before = line(ap);
    const float* buffer = ap.buffer;
    armFailure(refused);
    EXPECT_THROW(ap.setsize(5), std::bad_alloc);
    EXPECT_EQ(ap.buffer, buffer);
    EXPECT_EQ(ap.length, 3);
    EXPECT_EQ(ap.position, 1);
    EXPECT_EQ(line(ap), before);
}

void combKeepsItsLine(int refused)
{
    rvb::comb_f comb;
    comb.setsize(3);
    comb.feedback = 0.5f;
    comb.setdamp(0.25f);
    for (const float x : {1.0f, 2.0f, 3.0f, 4.0f})
        comb.process(x);
    const std::vector<float> before = line(comb);
    // The damping filter's memory is a separate field and has to survive along with the line.
    const float filterState = comb.filterState;
    armFailure(refused);
    EXPECT_THROW(comb.setsize(5), std::bad_alloc);
    EXPECT_EQ(comb.length, 3);
    EXPECT_EQ(comb.position, 1);
    EXPECT_EQ(comb.filterState, filterState);
    EXPECT_EQ(line(comb), before);
}

void allpassmKeepsItsLine(int refused)
{
    rvb::allpassm_f ap;
    ap.setsize(50, 10);
    ap.setfeedback(0.5f);
    for (const float x : {1.0f, 2.0f, 3.0f})
        ap.process(x, 0.0f);
    const std::vector<float> before = line(ap);
    const float interp = ap.interpState;
    armFailure(refused);
    EXPECT_THROW(ap.setsize(100, 30), std::bad_alloc);
    EXPECT_EQ(ap.length, 60);
    EXPECT_EQ(ap.modLength, 10);
    EXPECT_EQ(ap.modulationDepth, 10.0f);
    // Sizing to 50 with modulation 10 puts the read position at 2 * 10 = 20 and the write position
    // at 0; three samples move them to 23 and 3.
    EXPECT_EQ(ap.readPosition, 23);
    EXPECT_EQ(ap.writePosition, 3);
    EXPECT_EQ(ap.interpState, interp);
    EXPECT_EQ(line(ap), before);
}

void allpass2IsEmptied(int refused)
{
    rvb::allpass2_f ap;
    ap.setsize(3, 4);
    for (const float x : {1.0f, 2.0f})
        ap.process(x);
    // Refusing the first or the second line must give the same result, so a unit never holds one
    // new line beside a missing or old one.
    armFailure(refused);
    EXPECT_THROW(ap.setsize(7, 11), std::bad_alloc);
    EXPECT_EQ(ap.innerLine, nullptr);
    EXPECT_EQ(ap.outerLine, nullptr);
    EXPECT_EQ(ap.innerLength, 0);
    EXPECT_EQ(ap.outerLength, 0);
    EXPECT_EQ(ap.innerPosition, 0);
    EXPECT_EQ(ap.outerPosition, 0);
}

void allpass3IsEmptied(int refused)
{
    rvb::allpass3_f ap;
    ap.setsize(9, 2, 4, 5);
    for (const float x : {1.0f, 2.0f})
        ap.process(x, 0.0f);
    armFailure(refused);
    // The message in the table lists 20, 7 and 11 and leaves out the modulation length 3.
    EXPECT_THROW(ap.setsize(20, 3, 7, 11), std::bad_alloc);
    EXPECT_EQ(ap.line1, nullptr);
    EXPECT_EQ(ap.line2, nullptr);
    EXPECT_EQ(ap.line3, nullptr);
    EXPECT_EQ(ap.length1, 0);
    EXPECT_EQ(ap.length2, 0);
    EXPECT_EQ(ap.length3, 0);
    EXPECT_EQ(ap.readPosition1, 0);
    EXPECT_EQ(ap.writePosition1, 0);
    EXPECT_EQ(ap.position2, 0);
    EXPECT_EQ(ap.position3, 0);
}

// The smallest concrete reverb: process() is the only pure virtual method, and these tests never
// need it to produce sound.
class Silent : public rvb::revbase_f {
public:
    void process(const float*, const float*, float* outL, float* outR, std::int32_t count) override
    {
        for (std::int32_t i = 0; i < count; ++i)
            outL[i] = outR[i] = 0.0f;
    }
};

// setPreDelay(20) at 48 kHz resizes the left, then the right wet unit from 480 to 960.
std::function<void(int)> preDelayFailure(std::int32_t leftAfter, std::int32_t rightAfter)
{
    // Captures by value because the lambda runs long after this function has returned.
    return [=](int refused) {
        Silent r;
        r.setPreDelay(10.0f);
        const float* right = r.wetDelayR.buffer;
        armFailure(refused);
        EXPECT_THROW(r.setPreDelay(20.0f), std::bad_alloc);
        EXPECT_EQ(r.getInitialDelay(), 960);
        EXPECT_EQ(r.getPreDelay(), 20.0f);
        // Refusing allocation 1 stops at the left unit and leaves 480 and 480; refusing 2 comes
        // after the left has grown and leaves 960 and 480.
        EXPECT_EQ(r.wetDelayL.length, leftAfter);
        EXPECT_EQ(r.wetDelayR.length, rightAfter);
        EXPECT_EQ(r.wetDelayR.buffer, right) << "the failing unit keeps its previous line";
        // A positive delay belongs to the wet path, so the dry units stay empty.
        EXPECT_EQ(r.dryDelayL.length, 0);
    };
}

void sampleRateFailure(int refused)
{
    Silent r;
    r.setPreDelay(10.0f);
    armFailure(refused);
    EXPECT_THROW(r.setSampleRate(96000.0f), std::bad_alloc);
    EXPECT_EQ(r.getSampleRate(), 96000.0f);
    // 10 ms at 96 kHz is 960 samples. The rate and the delay already show the new values although
    // the wet line still has its old 480.
    EXPECT_EQ(r.getInitialDelay(), 960);
    EXPECT_EQ(r.wetDelayL.length, 480);
}

// A row must refuse an allocation that its call really makes: with a higher number nothing throws
// and EXPECT_THROW fails. The first field becomes the test's suffix, so it has to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, SizingFailure,
    testing::Values(FailureCase {"DelayUnchanged", 1, "delay::setsize(7) bad_alloc\n", delayKeepsItsLine},
                    FailureCase {"EmptyDelayStaysEmpty", 1, "delay::setsize(5) bad_alloc\n", emptyDelayStaysEmpty},
                    FailureCase {"DelaylineUnchanged", 1, "delayline::setsize(9) bad_alloc\n", delaylineKeepsItsLine},
                    FailureCase {"SlotPointerArray", 1, "slot::alloc(64, 1) bad_alloc\n", slotIsEmptied(1)},
                    FailureCase {"SlotChannelBlock", 2, "slot::alloc(64, 1) bad_alloc\n", slotIsEmptied(1)},
                    FailureCase {"SlotSecondChannelBlock", 3, "slot::alloc(64, 2) bad_alloc\n", slotIsEmptied(2)},
                    FailureCase {"AllpassUnchanged", 1, "allpass::setsize(5) bad_alloc\n", allpassKeepsItsLine},
                    FailureCase {"CombUnchanged", 1, "comb::setsize(5) bad_alloc\n", combKeepsItsLine},
                    FailureCase {"AllpassmUnchanged", 1, "allpassm::setsize(130) bad_alloc\n", allpassmKeepsItsLine},
                    FailureCase {"Allpass2FirstLine", 1, "allpass2::setsize(7,11) bad_alloc\n", allpass2IsEmptied},
                    FailureCase {"Allpass2SecondLine", 2, "allpass2::setsize(7,11) bad_alloc\n", allpass2IsEmptied},
                    FailureCase {"Allpass3FirstLine", 1, "allpass3::setsize(20,7,11) bad_alloc\n", allpass3IsEmptied},
                    FailureCase {"Allpass3SecondLine", 2, "allpass3::setsize(20,7,11) bad_alloc\n", allpass3IsEmptied},
                    FailureCase {"Allpass3ThirdLine", 3, "allpass3::setsize(20,7,11) bad_alloc\n", allpass3IsEmptied},
                    FailureCase {"PreDelayLeftUnit", 1, "delay::setsize(960) bad_alloc\n", preDelayFailure(480, 480)},
                    FailureCase {"PreDelayRightUnit", 2, "delay::setsize(960) bad_alloc\n", preDelayFailure(960, 480)},
                    FailureCase {"SampleRateRebuild", 1, "delay::setsize(960) bad_alloc\n", sampleRateFailure}),
    [](const testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST_F(AllocationFailure, RefusedAlignedAllocationReturnsNull)
{
    armFailure(1);
    EXPECT_EQ(rvb::alignedAlloc(128), nullptr);
    void* p = rvb::alignedAlloc(128); // only the first one was refused
    EXPECT_NE(p, nullptr);
    rvb::alignedFree(p);
}

} // namespace
