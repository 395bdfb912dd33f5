/*
 * Sets the combo box and pop-up menu colours once, at construction, and leaves the drawing itself
 * to LookAndFeel_V4.
 */
#include "WhiteComboLAF.h"

WhiteComboLAF::WhiteComboLAF()
{
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xffffffffu));
    // Alpha is the leading byte: 0x40 is 64 of 255, about a quarter opaque.
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0x40000000u));
    setColour(juce::ComboBox::arrowColourId, juce::Colour(0xff000000u));
    setColour(juce::ComboBox::textColourId, juce::Colour(0xff000000u));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xffffffffu));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xff000000u));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xffffffffu));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0x26000000u));
}

WhiteComboLAF::~WhiteComboLAF() = default;
