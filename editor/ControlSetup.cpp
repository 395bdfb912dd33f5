// Set-up of the value controls and the behaviour of their labels: the name at rest, the live
// value while the slider is held, and typed entry when the label is clicked.
#include "PluginEditor.h"

namespace {

constexpr int displayDecimals = 2;

// Fixed notation with exactly the given number of decimals, then the suffix: "350.00 ms".
juce::String valueText(double value, int decimals, const juce::String& suffix)
{
    return juce::String(value, decimals) + suffix;
}

} // namespace

void BoravelRoomAudioProcessorEditor::setupRotaryControl(juce::Slider& slider, ValueLabel& label,
                                                         std::unique_ptr<SliderAttachment>& attachment,
                                                         const juce::String& parameterId, const juce::String& labelText,
                                                         double minimum, double maximum, double interval,
                                                         const juce::String& suffix)
{
    setupControl(ControlKind::knob, slider, label, attachment, parameterId, labelText, minimum, maximum, interval,
                 suffix);
}

void BoravelRoomAudioProcessorEditor::setupLinearControl(juce::Slider& slider, ValueLabel& label,
                                                         std::unique_ptr<SliderAttachment>& attachment,
                                                         const juce::String& parameterId, const juce::String& labelText,
                                                         double minimum, double maximum, double interval,
                                                         const juce::String& suffix)
{
    setupControl(ControlKind::horizontalSlider, slider, label, attachment, parameterId, labelText, minimum, maximum,
                 interval, suffix);
}

void BoravelRoomAudioProcessorEditor::setupControl(ControlKind kind, juce::Slider& slider, ValueLabel& label,
                                                   std::unique_ptr<SliderAttachment>& attachment,
                                                   const juce::String& parameterId, const juce::String& labelText,
                                                   double minimum, double maximum, double interval,
                                                   const juce::String& suffix)
{
    const bool knob = kind == ControlKind::knob;

    if (knob)
        slider.setLookAndFeel(&dotKnobLookAndFeel);
    else
        slider.setLookAndFeel(&horizontalSliderLookAndFeel);
    slider.setSliderStyle(knob ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Replaced by the parameter's own range once the attachment binds; kept if it cannot.
    slider.setRange(minimum, maximum, interval);
    slider.setName(parameterId);
    slider.setTextValueSuffix(suffix);
    if (knob)
        slider.setPopupDisplayEnabled(false, false, this);
    addAndMakeVisible(slider);

    label.setFont(labelFont);
    label.setJustificationType(juce::Justification::centred);
    // Losing focus commits the typed text rather than throwing it away.
    label.setEditable(true, true, false);
    label.setText(labelText, juce::dontSendNotification);
    addAndMakeVisible(label);

    // The label shows the value only while a mouse button is held on the slider: host,
    // automation, wheel, algorithm and typed changes leave the name in place.
    slider.onValueChange = [suffix, decimals = displayDecimals, &slider, &label] {
        if (slider.isMouseButtonDown())
            label.setText(valueText(slider.getValue(), decimals, suffix), juce::dontSendNotification);
    };
    slider.onDragEnd = [labelText, &label] { label.setText(labelText, juce::dontSendNotification); };

    label.onEditorShow = [suffix, decimals = displayDecimals, &label, &slider] {
        if (auto* textEditor = label.getCurrentTextEditor()) {
            textEditor->setText(valueText(slider.getValue(), decimals, suffix), false);
            textEditor->selectAll();
        }
    };
    label.onEditorHide =
        [this, entry = TypedEntry {parameterId, static_cast<float>(minimum), static_cast<float>(maximum), labelText},
         &label, &slider] {
            if (label.isCommittingEdit())
                applyTypedValue(label, slider, entry);
        };

    attachment = std::make_unique<SliderAttachment>(apvts, parameterId, slider);
}

void BoravelRoomAudioProcessorEditor::applyTypedValue(ValueLabel& label, juce::Slider& slider, const TypedEntry& entry)
{
    // Units, thousands commas and stray letters are dropped: "2.5 s" reads 2.5, "1,5" 15 (on purpose:
    // a comma is never a decimal point here), and text without digits reads 0, which the clamp
    // brings into range.
    const auto number = label.getText().retainCharacters("0123456789.-").getDoubleValue();
    const float v = juce::jlimit(entry.minimum, entry.maximum, static_cast<float>(number));

    if (auto* parameter = apvts.getParameter(entry.parameterId)) {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(v));
        parameter->endChangeGesture();
    }
    slider.setValue(v, juce::dontSendNotification);

    // The label shows the committed text until the message loop comes round; by then the
    // window may have closed, hence the safe pointer.
    juce::MessageManager::callAsync(
        [safeLabel = juce::Component::SafePointer<juce::Label>(&label), labelText = entry.labelText] {
            if (safeLabel != nullptr)
                safeLabel->setText(labelText, juce::dontSendNotification);
        });
}
