/*
 * Draws two styles of rotary knob in the same steps: a filled disc, an arc for the travel and one
 * for the value, a round marker at the value angle, and a white rim last. Both constructors set
 * the same default colours, and both drawing methods take centre and size from knobGeometry, then
 * turn the slider's proportion into one angle that the value arc and the marker share. They differ
 * in disc colour, in radius and in where the marker sits: just outside the radius, or centred on
 * the arc itself.
 */
#include "KnobLookAndFeels.h"

#include <algorithm>
#include <cmath>

namespace {

// The knob's area less a 10-pixel margin, never narrower than nothing.
struct KnobGeometry {
    float centreX;
    float centreY;
    float radiusBase; // the smaller side of the inner area
};

// Each side loses 10 pixels, so an 80 by 80 knob at (0, 0) gives centre (40, 40) and radiusBase
// 60. radiusBase is a full side, so callers divide it by more than 2 to get a radius that fits.
KnobGeometry knobGeometry(int x, int y, int width, int height)
{
    const auto inner = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(10.0f);
    return {inner.getCentreX(), inner.getCentreY(), std::min(inner.getWidth(), inner.getHeight())};
}

void strokeArc(juce::Graphics& g, const KnobGeometry& k, float arcRadius, float lineWidth, float fromAngle,
               float toAngle, juce::Colour colour)
{
    juce::Path arc;
    arc.addCentredArc(k.centreX, k.centreY, arcRadius, arcRadius, 0.0f, fromAngle, toAngle, true);
    g.setColour(colour);
    g.strokePath(arc, juce::PathStrokeType(lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Background arc over the whole travel, then the value arc while the slider can be used.
void drawArcs(juce::Graphics& g, const KnobGeometry& k, float arcRadius, float lineWidth, float startAngle,
              float endAngle, float valueAngle, juce::Slider& slider)
{
    strokeArc(g, k, arcRadius, lineWidth, startAngle, endAngle,
              slider.findColour(juce::Slider::rotarySliderOutlineColourId));
    // A disabled slider loses only this arc; the callers still draw its marker.
    if (slider.isEnabled())
        strokeArc(g, k, arcRadius, lineWidth, startAngle, valueAngle,
                  slider.findColour(juce::Slider::rotarySliderFillColourId));
}

juce::Point<float> pointAt(const KnobGeometry& k, float distance, float angle)
{
    // Angles run clockwise from 12 o'clock.
    const float a = angle - juce::MathConstants<float>::halfPi;
    // cos and sin count from 3 o'clock, hence the quarter turn, and with y pointing down growing
    // angles go clockwise. Angle 0 gives (centreX, centreY - distance), the top.
    return {k.centreX + distance * std::cos(a), k.centreY + distance * std::sin(a)};
}

// Measured from the component's corner, not from x and y, so the disc shares its centre with the
// arcs when both are 0. The 1-pixel inset leaves room for the rim, whose stroke is centred on the
// disc's edge.
juce::Rectangle<float> discArea(int width, int height)
{
    return {1.0f, 1.0f, static_cast<float>(width - 2), static_cast<float>(height - 2)};
}

void setKnobColours(juce::LookAndFeel& laf)
{
    laf.setColour(juce::Slider::thumbColourId, juce::Colour(0xffffffffu));
    // Alpha 0 makes both arcs invisible unless other colours are set for them.
    laf.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(0x00ffffffu));
    laf.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0x00ffffffu));
}

} // namespace

DotKnobLookAndFeel::DotKnobLookAndFeel(juce::Colour knobColourToUse) : knobColour(knobColourToUse)
{
    setKnobColours(*this);
}

DotKnobLookAndFeel::~DotKnobLookAndFeel() = default;

void DotKnobLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto disc = discArea(width, height);
    g.setColour(knobColour);
    g.fillEllipse(disc);

    const auto k = knobGeometry(x, y, width, height);
    const float radius = k.radiusBase / 2.5f;
    // The half-radius limit takes over below a radius of 16; at 80 by 80 the radius is 60 / 2.5 =
    // 24, so the width stays 8.
    const float lineWidth = std::min(8.0f, radius * 0.5f);
    const float arcRadius = radius - static_cast<float>(width) * arcInsetRatio;
    const float valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    drawArcs(g, k, arcRadius, lineWidth, rotaryStartAngle, rotaryEndAngle, valueAngle, slider);

    // The dot sits just outside the radius, clear of the arc.
    const float dotDiameter = static_cast<float>(width) * dotSizeRatio;
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    g.fillEllipse(juce::Rectangle<float>(dotDiameter, dotDiameter).withCentre(pointAt(k, radius + 1.0f, valueAngle)));

    g.setColour(juce::Colours::white);
    g.drawEllipse(disc, outlineThickness);
}

LargeKnobLookAndFeel::LargeKnobLookAndFeel()
{
    setKnobColours(*this);
}

LargeKnobLookAndFeel::~LargeKnobLookAndFeel() = default;

void LargeKnobLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto disc = discArea(width, height);
    g.setColour(juce::Colour::fromString("FF004aad"));
    g.fillEllipse(disc);

    // JUCE's own rotary geometry with a smaller radius, so the arc stays inside the disc.
    const auto k = knobGeometry(x, y, width, height);
    const float radius = k.radiusBase / 2.2f;
    const float lineWidth = std::min(8.0f, radius * 0.5f);
    // Pulling the arc in by half its width puts its outer edge on the radius: at 80 by 80, 27.3 -
    // 4 = 23.3.
    const float arcRadius = radius - lineWidth * 0.5f;
    const float valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    drawArcs(g, k, arcRadius, lineWidth, rotaryStartAngle, rotaryEndAngle, valueAngle, slider);

    const float thumbDiameter = lineWidth * 2.0f;
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    g.fillEllipse(juce::Rectangle<float>(thumbDiameter, thumbDiameter).withCentre(pointAt(k, arcRadius, valueAngle)));

    g.setColour(juce::Colours::white);
    g.drawEllipse(disc, 1.0f);
}
