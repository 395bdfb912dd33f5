// The value labels: the value shown while a slider is held, typed entry (commit, abandon, the
// deferred return to the name) and what a typed text reads as.
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

using namespace editor_test;

namespace {

juce::Point<float> centreOf(juce::Component& c)
{
    return c.getBounds().getCentre().toFloat();
}

// Clicks the label open and types over the pre-filled value.
void openAndType(OpenEditor& open, const juce::String& id, const juce::String& text)
{
    auto& label = open.label(id);
    open.click(centreOf(label));
    if (label.getCurrentTextEditor() == nullptr)
        throw std::runtime_error("label did not open");
    if (text.isEmpty())
        open.press(juce::KeyPress(juce::KeyPress::deleteKey));
    else
        open.type(text);
}

bool isAtRest(juce::Label& label, const juce::String& name)
{
    return label.getCurrentTextEditor() == nullptr && label.getText() == name;
}

const std::vector<std::string> oneGesture {"begin", "end"};

juce::String twoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The gesture's begin and end around any value messages.
std::vector<std::string> gestureFrame(const std::vector<std::string>& events)
{
    std::vector<std::string> frame;
    for (const auto& e : events)
        if (e == "begin" || e == "end")
            frame.push_back(e);
    return frame;
}

} // namespace

TEST(ValueLabels, CommittedTextsAndTheValuesTheyGive)
{
    const struct {
        int page;
        const char* id;
        const char* name;
        const char* text;
        float expected;
    } cases[] = {
        {0, "decay", "Decay", "2.5 s", 2.5f},
        {0, "focusRecovery", "Recovery", "350 ms", 350.0f},
        {0, "outputGain", "OUT", "-6 dB", -6.0f},
        {0, "outputGain", "OUT", "1,5", 15.0f}, // the comma is dropped
        {0, "outputGain", "OUT", "1e3", 13.0f}, // so is the letter
        {0, "outputGain", "OUT", "5-3", 5.0f}, // reading stops at the second sign
        {0, "outputGain", "OUT", "1.2.3", 1.2f}, // and at the second point
        {0, "outputGain", "OUT", ".5", 0.5f},
        {0, "outputGain", "OUT", "", 0.0f}, // no digits read as 0
        {0, "outputGain", "OUT", "loud", 0.0f},
        {0, "outputGain", "OUT", "-99", -24.0f},
        {0, "decay", "Decay", "", 0.1f}, // 0, clamped into 0.1 .. 6
        {0, "decay", "Decay", "Decay", 0.1f}, // the label's own text typed and committed
        {1, "dampingHiFreq", "Freq", "30000", 20000.0f},
    };

    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.id) + " <- \"" + c.text + "\"");
        setPlainValue(processor, "pageNum", static_cast<float>(c.page));
        // Start from the top of the range, so that every case moves the parameter.
        auto& p = parameter(processor, c.id);
        p.setValueNotifyingHost(1.0f);
        HostRecorder host(processor, c.id);

        auto& label = open.label(c.id);
        openAndType(open, c.id, c.text);
        open.press(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(pumpUntil([&] { return isAtRest(label, c.name); }));

        EXPECT_NEAR(plainValue(processor, c.id), c.expected, 1e-4f);
        EXPECT_EQ(open.slider(c.id).getValue(), static_cast<double>(c.expected));
        const auto events = host.events();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(gestureFrame(events), oneGesture);
    }
}

TEST(ValueLabels, OpeningPrefillsTheValueAllSelected)
{
    BoravelRoomAudioProcessor processor;
    setPlainValue(processor, "focusRecovery", 350.0f);
    OpenEditor open(processor);
    auto& label = open.label("focusRecovery");
    open.click(centreOf(label));
    auto* textEditor = label.getCurrentTextEditor();
    ASSERT_NE(textEditor, nullptr);
    EXPECT_EQ(textEditor->getText(), "350.00 ms");
    EXPECT_EQ(textEditor->getHighlightedRegion(), juce::Range<int>(0, 9));
    open.type("4");
    EXPECT_EQ(textEditor->getText(), "4");
}

TEST(ValueLabels, EscapeAbandonsTheEdit)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    const float before = plainValue(processor, "decay");
    HostRecorder host(processor, "decay");
    auto& label = open.label("decay");

    openAndType(open, "decay", "5");
    open.press(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([&] { return label.getCurrentTextEditor() == nullptr; }));
    pumpMessages(20);

    EXPECT_EQ(label.getText(), "Decay");
    EXPECT_EQ(plainValue(processor, "decay"), before);
    EXPECT_NEAR(open.slider("decay").getValue(), before, 1e-6);
    EXPECT_TRUE(host.events().empty());
}

// A click elsewhere commits like Return. The label keeps the typed text until the message loop
// comes round, then shows its name again.
TEST(ValueLabels, ClickElsewhereCommitsAndTheNameReturnsLater)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    HostRecorder host(processor, "mix");
    auto& label = open.label("mix");

    openAndType(open, "mix", "42 %");
    open.click({400.0f, 390.0f}); // bare backdrop at the bottom
    EXPECT_EQ(label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(label.getText(), "42 %");
    EXPECT_NEAR(plainValue(processor, "mix"), 42.0f, 1e-4f);
    EXPECT_EQ(gestureFrame(host.events()), oneGesture);

    ASSERT_TRUE(pumpUntil([&] { return label.getText() == "MIX"; }));
}

// Closing the window with the name's return still queued, or with a label still open: what is
// left queued for the closed window runs against nothing.
TEST(ValueLabels, ClosingTheWindowWhileALabelIsBusyIsSafe)
{
    BoravelRoomAudioProcessor processor;
    auto open = std::make_unique<OpenEditor>(processor);
    openAndType(*open, "mix", "42");
    open->click({400.0f, 390.0f});
    ASSERT_EQ(open->label("mix").getText(), "42");
    open.reset();
    pumpMessages(50);
    EXPECT_NEAR(plainValue(processor, "mix"), 42.0f, 1e-4f);

    open = std::make_unique<OpenEditor>(processor);
    openAndType(*open, "decay", "3");
    open.reset();
    pumpMessages(50);

    OpenEditor again(processor);
    EXPECT_EQ(again.label("mix").getText(), "MIX");
    EXPECT_EQ(again.label("decay").getText(), "Decay");
}

// While the mouse holds a knob or slider its label shows the value with two decimals and the
// unit; at release the name returns.
TEST(ValueLabels, DraggingShowsTheValue)
{
    const struct {
        const char* id;
        const char* name;
        juce::Point<float> move; // knobs follow vertical drags, the sliders horizontal ones
    } cases[] = {
        {"focusRecovery", "Recovery", {0.0f, -30.0f}},
        {"decay", "Decay", {0.0f, -30.0f}},
        {"inputGain", "IN", {-40.0f, 0.0f}},
    };

    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto& slider = open.slider(c.id);
        auto& label = open.label(c.id);
        HostRecorder host(processor, c.id);
        const float before = plainValue(processor, c.id);
        const auto start = centreOf(slider);

        open.mouseDown(start);
        open.mouseDrag(start + c.move * 0.5f);
        open.mouseDrag(start + c.move);
        EXPECT_EQ(label.getText(), twoDecimals(slider.getValue()) + slider.getTextValueSuffix());
        // Outside the slider now, still held: the label keeps following.
        open.mouseDrag(start + c.move * 3.0f);
        EXPECT_EQ(label.getText(), twoDecimals(slider.getValue()) + slider.getTextValueSuffix());
        EXPECT_NE(plainValue(processor, c.id), before);

        open.mouseUp(start + c.move * 3.0f);
        EXPECT_EQ(label.getText(), c.name);
        EXPECT_EQ(gestureFrame(host.events()), oneGesture);
    }
}

// Whatever moves the value while the button is held shows, always with two decimals.
TEST(ValueLabels, DisplayFormat)
{
    const struct {
        const char* id;
        double value;
        const char* expected;
    } cases[] = {
        {"focusRecovery", 350.0, "350.00 ms"},
        {"decay", 2.5, "2.50 s"},
        {"outputGain", -6.5, "-6.50 dB"},
        {"mix", 33.333, "33.33 %"},
    };

    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto& slider = open.slider(c.id);
        const auto at = centreOf(slider);
        open.mouseDown(at);
        slider.setValue(c.value, juce::sendNotificationSync);
        EXPECT_EQ(open.label(c.id).getText(), c.expected);
        open.mouseUp(at);
    }
}

// Changes that do not come from the mouse on the slider leave the name in place.
TEST(ValueLabels, OtherChangesLeaveTheName)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    auto& label = open.label("decay");
    auto& decay = parameter(processor, "decay");

    decay.setValueNotifyingHost(0.25f); // host, on the message thread
    std::thread([&decay] { decay.setValueNotifyingHost(0.75f); }).join(); // automation
    ASSERT_TRUE(
        pumpUntil([&] { return std::abs(open.slider("decay").getValue() - decay.convertFrom0to1(0.75f)) < 1e-4; }));
    open.wheel(centreOf(open.slider("decay")), 0.2f);
    setPlainValue(processor, "verbAlgo", 5.0f); // an algorithm load moves decay too

    EXPECT_EQ(label.getText(), "Decay");
}
