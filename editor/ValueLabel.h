// A control's label that can be edited by typing. JUCE's Label calls onEditorHide both when an
// edit is committed and when it is abandoned (Escape, or a setText while the editor is open);
// this one says which, so that only a commit applies the typed value.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ValueLabel : public juce::Label {
public:
    ValueLabel();
    ~ValueLabel() override;

    // True only while a commit (Return, loss of focus, a click elsewhere) is closing the editor.
    bool isCommittingEdit() const noexcept { return committingEdit; }

protected:
    // Every commit path of juce::Label ends here; Escape and a discarding hideEditor do not.
    void textEditorReturnKeyPressed(juce::TextEditor& textEditor) override;

private:
    bool committingEdit = false;
};
