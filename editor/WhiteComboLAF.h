// The algorithm selector and its pop-up menu: white with black text and a faint black outline.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class WhiteComboLAF : public juce::LookAndFeel_V4 {
public:
    WhiteComboLAF();
    ~WhiteComboLAF() override;
};
