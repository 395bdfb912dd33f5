/*
 * A clickable area whose empty paint leaves hover and press unseen.
 */
#include "TransparentButton.h"

TransparentButton::TransparentButton(const juce::String& buttonName) : juce::Button(buttonName) {}

TransparentButton::~TransparentButton() = default;

void TransparentButton::paintButton(juce::Graphics&, bool, bool) {}
