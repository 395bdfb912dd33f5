// The plug-in window: 800 x 400 pixels, one of two pages over a full-window skin image. Twenty
// value controls (seventeen knobs and three horizontal sliders, each with an editable label
// under it), the algorithm selector and an invisible page button. Every control reaches its
// parameter through the parameter tree by id.
#pragma once

#include "HorizontalSliderLookAndFeel.h"
#include "KnobLookAndFeels.h"
#include "TransparentButton.h"
#include "ValueLabel.h"
#include "WhiteComboLAF.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <memory>

class BoravelRoomAudioProcessor;

class BoravelRoomAudioProcessorEditor : public juce::AudioProcessorEditor {
public:
    BoravelRoomAudioProcessorEditor(BoravelRoomAudioProcessor& owner, juce::AudioProcessorValueTreeState& state);
    ~BoravelRoomAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using Editor = BoravelRoomAudioProcessorEditor;

    enum class ControlKind { knob, horizontalSlider };

    // Bounds as authored in the 1600 x 800 space of the skin images; placed at half scale.
    struct SkinArea {
        float x, y, width, height;
    };

    // One value control: its page, parameter, label and suffix, the range it is set up with
    // (and which typed values are clamped to), and where it lies.
    struct ControlRow {
        int page;
        const char* parameterId;
        const char* labelText;
        const char* suffix;
        double minimum;
        double maximum;
        double interval;
        ControlKind kind;
        juce::Slider Editor::*slider;
        std::unique_ptr<SliderAttachment> Editor::*attachment;
        ValueLabel Editor::*label;
        SkinArea controlArea;
        SkinArea labelArea;
    };

    static constexpr std::size_t numControls = 20;
    // Row ranges of the table, [first, end).
    static constexpr std::size_t frontKnobsBegin = 0, frontKnobsEnd = 7;
    static constexpr std::size_t advancedKnobsBegin = 7, advancedKnobsEnd = 17;
    static constexpr std::size_t horizontalBegin = 17, horizontalEnd = 20;

    // Rows in set-up order: the seven front knobs, the ten advanced knobs, IN, MIX, OUT.
    static const std::array<ControlRow, numControls>& controlTable();

    // What the label's typed-value handler needs besides the label and the slider.
    struct TypedEntry {
        juce::String parameterId;
        float minimum;
        float maximum;
        juce::String labelText;
    };

    void initializeControls();
    void initializePageButton();

    void setupRotaryControl(juce::Slider& slider, ValueLabel& label, std::unique_ptr<SliderAttachment>& attachment,
                            const juce::String& parameterId, const juce::String& labelText, double minimum,
                            double maximum, double interval, const juce::String& suffix);
    void setupLinearControl(juce::Slider& slider, ValueLabel& label, std::unique_ptr<SliderAttachment>& attachment,
                            const juce::String& parameterId, const juce::String& labelText, double minimum,
                            double maximum, double interval, const juce::String& suffix);
    void setupControl(ControlKind kind, juce::Slider& slider, ValueLabel& label,
                      std::unique_ptr<SliderAttachment>& attachment, const juce::String& parameterId,
                      const juce::String& labelText, double minimum, double maximum, double interval,
                      const juce::String& suffix);
    void applyTypedValue(ValueLabel& label, juce::Slider& slider, const TypedEntry& entry);

    void setPage(int page);
    void updatePageButtonBounds();
    void updatePageVisibility();
    void onPageParameterChanged(float value);

    juce::AudioProcessorValueTreeState& apvts;
    juce::Image backgroundImage;

    juce::Slider focusStrengthSlider, focusRecoverySlider, preDelaySlider, decaySlider, diffusionSlider, colorAirSlider,
        colorWarmthSlider;
    std::unique_ptr<SliderAttachment> focusStrengthAttachment, focusRecoveryAttachment, preDelayAttachment,
        decayAttachment, diffusionAttachment, colorAirAttachment, colorWarmthAttachment;
    ValueLabel focusStrengthLabel, focusRecoveryLabel, preDelayLabel, decayLabel, diffusionLabel, colorAirLabel,
        colorWarmthLabel;

    juce::Slider inputGainSlider, mixSlider, outputGainSlider;
    std::unique_ptr<SliderAttachment> inputGainAttachment, mixAttachment, outputGainAttachment;
    ValueLabel inputGainLabel, mixLabel, outputGainLabel;

    juce::ComboBox algorithmBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> algorithmAttachment;

    juce::Slider roomSizeSlider, widthSlider, dampingHiFreqSlider, dampingHiMultSlider, dampingLoFreqSlider,
        dampingLoMultSlider, modRateSlider, modDepthSlider, eqHiCutSlider, eqLoCutSlider;
    std::unique_ptr<SliderAttachment> roomSizeAttachment, widthAttachment, dampingHiFreqAttachment,
        dampingHiMultAttachment, dampingLoFreqAttachment, dampingLoMultAttachment, modRateAttachment,
        modDepthAttachment, eqHiCutAttachment, eqLoCutAttachment;
    ValueLabel roomSizeLabel, widthLabel, dampingHiFreqLabel, dampingHiMultLabel, dampingLoFreqLabel,
        dampingLoMultLabel, modRateLabel, modDepthLabel, eqHiCutLabel, eqLoCutLabel;

    juce::Font labelFont {juce::FontOptions {}};

    // Declared after the controls, so destroyed before them: the destructor detaches them first.
    HorizontalSliderLookAndFeel horizontalSliderLookAndFeel;
    DotKnobLookAndFeel dotKnobLookAndFeel {juce::Colour::fromString("FF004aad")};
    LargeKnobLookAndFeel largeKnobLookAndFeel;

    TransparentButton pageButton {"pageNav"};
    std::unique_ptr<juce::ParameterAttachment> pageAttachment;
    int currentPage = 0; // 0 = Front, anything else = Advanced

    WhiteComboLAF comboLookAndFeel;
    bool controlsInitialised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoravelRoomAudioProcessorEditor)
};
