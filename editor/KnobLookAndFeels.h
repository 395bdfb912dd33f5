// The two rotary knob looks: a filled blue disc with a white rim, showing the value by a white
// dot (the small knobs) or a thumb on the value arc (the large Decay knob). Both arcs are drawn
// in colours that are transparent by default, so only disc, indicator and rim show.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DotKnobLookAndFeel : public juce::LookAndFeel_V4 {
public:
    explicit DotKnobLookAndFeel(juce::Colour knobColourToUse);
    ~DotKnobLookAndFeel() override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    juce::Colour knobColour;
    float outlineThickness = 1.0f;
    float arcInsetRatio = 0.1f; // of the knob's width, taken off the radius for the arcs
    float dotSizeRatio = 0.2f; // dot diameter as a share of the knob's width
};

class LargeKnobLookAndFeel : public juce::LookAndFeel_V4 {
public:
    LargeKnobLookAndFeel();
    ~LargeKnobLookAndFeel() override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};
