#include "ValueLabel.h"

ValueLabel::ValueLabel() : juce::Label({}, {}) {}

ValueLabel::~ValueLabel() = default;

void ValueLabel::textEditorReturnKeyPressed(juce::TextEditor& textEditor)
{
    // The commit notifies the host, which could close the window: do not touch a deleted label.
    const juce::Component::SafePointer<ValueLabel> self(this);
    committingEdit = true;
    juce::Label::textEditorReturnKeyPressed(textEditor);
    if (self != nullptr)
        committingEdit = false;
}
