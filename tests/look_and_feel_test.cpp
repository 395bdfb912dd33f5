// The look-and-feels drawn alone on a transparent image: where the indicator of each knob
// lands, what the arcs show, and the thin track and round thumb of the horizontal sliders.
#include "HorizontalSliderLookAndFeel.h"
#include "KnobLookAndFeels.h"

#include <gtest/gtest.h>

namespace {

const juce::Colour knobBlue(0xff004aadu);

juce::Image draw(juce::LookAndFeel& laf, juce::Slider::SliderStyle style, int width, int height, double value,
                 bool enabled = true)
{
    juce::Slider slider(style, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&laf);
    slider.setRange(0.0, 1.0);
    slider.setValue(value, juce::dontSendNotification);
    slider.setEnabled(enabled);
    slider.setBounds(0, 0, width, height);
    auto image = slider.createComponentSnapshot(slider.getLocalBounds());
    slider.setLookAndFeel(nullptr);
    return image;
}

bool isWhite(juce::Colour c)
{
    return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240 && c.getAlpha() > 240;
}

} // namespace

// The travel runs clockwise from about 7 o'clock to about 5 o'clock. The dot knob's dot lies
// 14.2 px from its centre, the large knob's thumb on its arc, 52.8 px out.
TEST(KnobLookAndFeels, IndicatorAtBothEndsOfTheTravel)
{
    DotKnobLookAndFeel dot(knobBlue);
    LargeKnobLookAndFeel large;
    const struct {
        const char* what;
        juce::LookAndFeel* laf;
        int size;
        double value;
        juce::Point<int> white;
        juce::Point<int> blue;
    } cases[] = {
        {"dot, minimum", &dot, 53, 0.0, {18, 37}, {34, 37}},
        {"dot, maximum", &dot, 53, 1.0, {34, 37}, {18, 37}},
        {"large, minimum", &large, 145, 0.0, {41, 115}, {103, 115}},
        {"large, maximum", &large, 145, 1.0, {103, 115}, {41, 115}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = draw(*c.laf, juce::Slider::RotaryVerticalDrag, c.size, c.size, c.value);
        EXPECT_TRUE(isWhite(image.getPixelAt(c.white.x, c.white.y)))
            << image.getPixelAt(c.white.x, c.white.y).toString();
        EXPECT_EQ(image.getPixelAt(c.blue.x, c.blue.y), knobBlue);
        // The disc fills the centre, the white rim shows at the top, nothing is drawn outside.
        EXPECT_EQ(image.getPixelAt(c.size / 2, c.size / 2), knobBlue);
        EXPECT_GT(image.getPixelAt(c.size / 2, 1).getRed(), 80);
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    }
}

// With the arcs given opaque colours, the dot knob's arc band lies 4.6 to 11.2 px from its
// centre (radius 13.2 less a tenth of the width, 6.6 wide); the value arc only while enabled.
TEST(KnobLookAndFeels, DotKnobArcs)
{
    DotKnobLookAndFeel dot(knobBlue);
    EXPECT_EQ(draw(dot, juce::Slider::RotaryVerticalDrag, 53, 53, 1.0).getPixelAt(26, 20), knobBlue); // invisible

    dot.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    const auto enabled = draw(dot, juce::Slider::RotaryVerticalDrag, 53, 53, 1.0);
    EXPECT_EQ(enabled.getPixelAt(26, 20), juce::Colours::red); // 6 px above the centre
    EXPECT_EQ(enabled.getPixelAt(26, 13), knobBlue); // 13 px: beyond the band
    const auto disabled = draw(dot, juce::Slider::RotaryVerticalDrag, 53, 53, 1.0, false);
    EXPECT_EQ(disabled.getPixelAt(26, 20), knobBlue);
}

// A knob too small for its 10-pixel margin still draws its disc, rim and dot.
TEST(KnobLookAndFeels, TinyKnob)
{
    DotKnobLookAndFeel dot(knobBlue);
    const auto image = draw(dot, juce::Slider::RotaryVerticalDrag, 16, 16, 0.5);
    EXPECT_EQ(image.getWidth(), 16);
    EXPECT_GT(image.getPixelAt(8, 8).getAlpha(), 200);
}

// The 145 x 15 slider of the editor: track inset 15 px at each end, 2 px thick, white up to a
// 15 px thumb and grey after it.
TEST(HorizontalSliderLookAndFeel, TrackAndThumb)
{
    HorizontalSliderLookAndFeel laf;
    const juce::Colour grey(0xff8a8a8au);
    const struct {
        double value;
        int thumbX;
        juce::Colour atX100;
    } cases[] = {{0.0, 15, grey}, {1.0, 130, juce::Colours::white}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto image = draw(laf, juce::Slider::LinearHorizontal, 145, 15, c.value);
        EXPECT_EQ(image.getPixelAt(c.thumbX, 7), juce::Colours::white);
        EXPECT_EQ(image.getPixelAt(c.thumbX, 1).getAlpha(), 255); // the thumb fills the height
        EXPECT_EQ(image.getPixelAt(100, 7), c.atX100);
        EXPECT_EQ(image.getPixelAt(100, 5).getAlpha(), 0); // the track is only 2 px thick
        EXPECT_EQ(image.getPixelAt(100, 9).getAlpha(), 0);
    }
    EXPECT_EQ(draw(laf, juce::Slider::LinearHorizontal, 145, 15, 0.5).getPixelAt(3, 7).getAlpha(), 0);
}
