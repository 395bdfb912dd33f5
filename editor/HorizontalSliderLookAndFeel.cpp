/*
 * Draws linear sliders as a thin line over the whole travel, a second line over the selected part
 * and a round thumb on top. The constructor stores default colours in the look and feel, and the
 * drawing looks them up through the slider, so a colour set on one slider takes precedence. Bar
 * styles take a separate path that fills a rectangle and returns early. The thumb size feeds both
 * the drawing and JUCE's layout, so changing it also moves the ends of the track.
 */
#include "HorizontalSliderLookAndFeel.h"

namespace {

constexpr float trackWidth = 2.0f;
constexpr int thumbSize = 15;

// The rounded caps reach half the stroke width past each end, 1 pixel at a width of 2.
void strokeLine(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour)
{
    juce::Path line;
    line.startNewSubPath(from);
    line.lineTo(to);
    g.setColour(colour);
    g.strokePath(line, {trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded});
}

} // namespace

HorizontalSliderLookAndFeel::HorizontalSliderLookAndFeel()
{
    setColour(juce::Slider::thumbColourId, juce::Colour(0xffffffffu));
    setColour(juce::Slider::backgroundColourId, juce::Colour::fromString("FF8a8a8a"));
    setColour(juce::Slider::trackColourId, juce::Colour(0xffffffffu));
}

HorizontalSliderLookAndFeel::~HorizontalSliderLookAndFeel() = default;

// JUCE's V4 linear slider with thin tracks and without the two- and three-value pointers.
void HorizontalSliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // For a bar, sliderPos is the edge of the fill, and neither track nor thumb is drawn.
    if (slider.isBar()) {
        g.setColour(slider.findColour(juce::Slider::trackColourId));
        g.fillRect(slider.isHorizontal()
                       ? juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(y) + 0.5f,
                                                sliderPos - static_cast<float>(x), static_cast<float>(height) - 1.0f)
                       : juce::Rectangle<float>(static_cast<float>(x) + 0.5f, sliderPos,
                                                static_cast<float>(width) - 1.0f,
                                                static_cast<float>(y) + (static_cast<float>(height) - sliderPos)));
        drawLinearSliderOutline(g, x, y, width, height, style, slider);
        return;
    }

    const bool isTwoValue = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const bool isThreeValue = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
    const bool horizontal = slider.isHorizontal();
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);

    // A vertical track starts at the bottom, where JUCE puts the minimum, so the filled part grows
    // upwards.
    const juce::Point<float> start = horizontal ? juce::Point<float>(fx, fy + fh * 0.5f)
                                                : juce::Point<float>(fx + fw * 0.5f, fy + fh);
    const juce::Point<float> end = horizontal ? juce::Point<float>(fx + fw, start.y) : juce::Point<float>(start.x, fy);
    strokeLine(g, start, end, slider.findColour(juce::Slider::backgroundColourId));

    juce::Point<float> minPoint = start;
    juce::Point<float> maxPoint;
    juce::Point<float> thumbPoint;
    if (isTwoValue || isThreeValue) {
        minPoint = horizontal ? juce::Point<float>(minSliderPos, fh * 0.5f)
                              : juce::Point<float>(fw * 0.5f, minSliderPos);
        maxPoint = horizontal ? juce::Point<float>(maxSliderPos, fh * 0.5f)
                              : juce::Point<float>(fw * 0.5f, maxSliderPos);
        thumbPoint = horizontal ? juce::Point<float>(sliderPos, fh * 0.5f) : juce::Point<float>(fw * 0.5f, sliderPos);
    } else {
        // sliderPos is already a pixel position, not a proportion, so x isn't added: with x = 15
        // and sliderPos = 40 the filled line runs from 15 to 40.
        maxPoint = horizontal ? juce::Point<float>(sliderPos, fy + fh * 0.5f)
                              : juce::Point<float>(fx + fw * 0.5f, sliderPos);
    }

    // Must come after the background line to cover it. One value fills from the start of the
    // track, two fill the stretch between them, and three fill from the minimum to the thumb.
    strokeLine(g, minPoint, isThreeValue ? thumbPoint : maxPoint, slider.findColour(juce::Slider::trackColourId));

    if (!isTwoValue) {
        const auto thumb = static_cast<float>(getSliderThumbRadius(slider));
        g.setColour(slider.findColour(juce::Slider::thumbColourId));
        // The value serves as the full width here, so 15 gives a disc reaching 7.5 pixels either
        // side of its centre.
        g.fillEllipse(juce::Rectangle<float>(thumb, thumb).withCentre(isThreeValue ? thumbPoint : maxPoint));
    }
}

int HorizontalSliderLookAndFeel::getSliderThumbRadius(juce::Slider&)
{
    return thumbSize;
}
