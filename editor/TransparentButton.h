// A button with no appearance: it lies over the page caption that the skin image draws.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TransparentButton : public juce::Button {
public:
    explicit TransparentButton(const juce::String& buttonName);
    ~TransparentButton() override;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
