// The two pages: the invisible button that switches them as a host gesture, the page following
// "pageNum" from any thread, and the page kept across closing and reopening the window.
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace editor_test;

namespace {

const juce::Point<float> advancedCaption {720.0f, 27.0f}; // top right of page 0
const juce::Point<float> dashboardCaption {80.0f, 27.0f}; // top left of page 1

// Which page the window shows, from what is visible; -1 if it is a mixture.
int shownPage(OpenEditor& open)
{
    int frontVisible = 0, advancedVisible = 0;
    const auto front = open.pageComponents(0);
    const auto advanced = open.pageComponents(1);
    for (auto* c : front)
        frontVisible += c->isVisible() ? 1 : 0;
    for (auto* c : advanced)
        advancedVisible += c->isVisible() ? 1 : 0;
    if (frontVisible == static_cast<int>(front.size()) && advancedVisible == 0)
        return 0;
    if (advancedVisible == static_cast<int>(advanced.size()) && frontVisible == 0)
        return 1;
    return -1;
}

// The skin shows through left of the frames: deep blue on page 0, grey on page 1.
int skinPage(OpenEditor& open)
{
    const auto picture = open.snapshot();
    double r = 0, b = 0;
    for (int y = 100; y < 300; y += 4)
        for (int x = 0; x < 50; x += 2) {
            r += picture.getPixelAt(x, y).getRed();
            b += picture.getPixelAt(x, y).getBlue();
        }
    return (b - r) / (25.0 * 50.0) > 30.0 ? 0 : 1;
}

} // namespace

TEST(EditorPages, ClickingTheCaptionSwitchesPagesAsOneHostGesture)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    HostRecorder host(processor, "pageNum");
    ASSERT_EQ(shownPage(open), 0);
    ASSERT_EQ(skinPage(open), 0);

    // Just beside the button on the top edge: nothing happens.
    open.click({650.0f, 27.0f});
    open.click({795.0f, 27.0f});
    EXPECT_EQ(shownPage(open), 0);
    EXPECT_TRUE(host.events().empty());

    open.click(advancedCaption);
    EXPECT_EQ(host.events(), (std::vector<std::string> {"begin", "value 1.0000", "end"}));
    EXPECT_EQ(static_cast<int>(plainValue(processor, "pageNum")), 1);
    EXPECT_EQ(shownPage(open), 1);
    EXPECT_EQ(skinPage(open), 1);
    EXPECT_EQ(open.pageButton().getBounds(), juce::Rectangle<int>(10, 13, 144, 29));
    EXPECT_TRUE(open.pageButton().isVisible());

    host.clear();
    open.click(dashboardCaption);
    EXPECT_EQ(host.events(), (std::vector<std::string> {"begin", "value 0.0000", "end"}));
    EXPECT_EQ(shownPage(open), 0);
    EXPECT_EQ(skinPage(open), 0);
    EXPECT_EQ(open.pageButton().getBounds(), juce::Rectangle<int>(655, 13, 136, 29));
}

// Automation on another thread reaches the window through the message loop, latest value first.
TEST(EditorPages, PageFollowsChangesFromAnotherThread)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    auto& page = parameter(processor, "pageNum");

    std::thread([&page] { page.setValueNotifyingHost(1.0f); }).join();
    EXPECT_EQ(shownPage(open), 0); // not before the message loop has run
    ASSERT_TRUE(pumpUntil([&] { return shownPage(open) == 1; }));
    EXPECT_EQ(skinPage(open), 1);

    std::thread([&page] {
        page.setValueNotifyingHost(0.0f);
        page.setValueNotifyingHost(1.0f);
        page.setValueNotifyingHost(0.0f);
    }).join();
    ASSERT_TRUE(pumpUntil([&] { return shownPage(open) == 0; }));
    pumpMessages(50);
    EXPECT_EQ(shownPage(open), 0);
}

TEST(EditorPages, WindowReopensOnTheStoredPage)
{
    BoravelRoomAudioProcessor processor;
    {
        OpenEditor open(processor);
        open.click(advancedCaption);
        ASSERT_EQ(shownPage(open), 1);
    }
    {
        OpenEditor open(processor);
        EXPECT_EQ(shownPage(open), 1);
        EXPECT_EQ(skinPage(open), 1);
        EXPECT_EQ(open.pageButton().getBounds(), juce::Rectangle<int>(10, 13, 144, 29));
    }
    // Changed while no window is open: only the parameter moves, the next window follows it.
    setPlainValue(processor, "pageNum", 0.0f);
    OpenEditor open(processor);
    EXPECT_EQ(shownPage(open), 0);
    EXPECT_EQ(skinPage(open), 0);
}
