// The IN, MIX and OUT sliders: a thin grey line, white up to a round white thumb that fills the
// 15-pixel-high slider.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HorizontalSliderLookAndFeel : public juce::LookAndFeel_V4 {
public:
    HorizontalSliderLookAndFeel();
    ~HorizontalSliderLookAndFeel() override;

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    // Also insets the track by this much at each end (JUCE's slider layout uses it).
    int getSliderThumbRadius(juce::Slider& slider) override;
};
