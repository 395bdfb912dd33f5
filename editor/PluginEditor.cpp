/*
 * Builds the plug-in window's controls from one table and places them in the skin image's space,
 * halved to window pixels. Each row names its slider, label and attachment by member pointer, so
 * set-up, layout and tear-down are loops over rows instead of code per control. The constructor
 * sets the controls up first and sizes the window second, because the sizing runs resized, which
 * does nothing until the controls are ready. The destructor takes the look-and-feels off the
 * sliders and the algorithm box again.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"

#include <BinaryData.h>

namespace {

// Position and size are rounded separately, so equal skin sizes stay equal wherever they lie,
// while a right edge can land a pixel off the scaled one: x 200.8 and width 106.8 give 100 and 53,
// ending at 153, although 307.6 halves to 153.8.
juce::Rectangle<int> atHalfScale(float x, float y, float width, float height)
{
    // roundToInt takes the even neighbour at an exact half: 16.5 gives 16, 353.5 gives 354.
    return {juce::roundToInt(x * 0.5f), juce::roundToInt(y * 0.5f), juce::roundToInt(width * 0.5f),
            juce::roundToInt(height * 0.5f)};
}

} // namespace

// The rows live in a function-local static, made on the first call and shared by all editors,
// which works because they hold member pointers and not objects. The order is binding: the range
// constants pick rows by index, 0 to 6, 7 to 16 and 17 to 19, so a row added, or moved to another
// group, means changing them too. A list shorter than numControls still compiles and leaves null
// member pointers in the last rows.
const std::array<BoravelRoomAudioProcessorEditor::ControlRow, BoravelRoomAudioProcessorEditor::numControls>&
BoravelRoomAudioProcessorEditor::controlTable()
{
    using E = BoravelRoomAudioProcessorEditor;
    constexpr auto knob = ControlKind::knob;
    constexpr auto linear = ControlKind::horizontalSlider;
    constexpr float knobSize = 106.8f;
    // Labels are wider than the small knobs and centred on them: Strength's knob has its middle at
    // 200.8 + 53.4 = 254.2, its label at 154.1 + 100 = 254.1.
    constexpr float labelWidth = 200.0f;
    constexpr float labelHeight = 33.0f;
    // The advanced page has two rows of knobs; halved and rounded, the upper knobs run from 134 to
    // 187 and their labels from 193 to 209, clear of the lower knobs at 241.
    constexpr float advancedTop = 267.8f, advancedBottom = 481.4f;
    constexpr float advancedLabelTop = 385.8f, advancedLabelBottom = 599.2f;

    // A table of the controls, kept as laid out: the formatter would give every field a line.
    // clang-format off
    static const std::array<ControlRow, numControls> rows {{
        {0, "focusStrength", "Strength", " %", 0.0, 100.0, 0.01, knob, &E::focusStrengthSlider,
         &E::focusStrengthAttachment, &E::focusStrengthLabel, {200.8f, 294.5f, knobSize, knobSize},
         {154.1f, 412.2f, labelWidth, labelHeight}},
        {0, "focusRecovery", "Recovery", " ms", 10.0, 1200.0, 1.0, knob, &E::focusRecoverySlider,
         &E::focusRecoveryAttachment, &E::focusRecoveryLabel, {200.8f, 481.4f, knobSize, knobSize},
         {154.1f, 599.2f, labelWidth, labelHeight}},
        {0, "preDelay", "PreDelay", " ms", 0.0, 250.0, 0.1, knob, &E::preDelaySlider, &E::preDelayAttachment,
         &E::preDelayLabel, {502.4f, 481.4f, knobSize, knobSize}, {455.8f, 599.2f, labelWidth, labelHeight}},
        {0, "decay", "Decay", " s", 0.1, 6.0, 0.01, knob, &E::decaySlider, &E::decayAttachment, &E::decayLabel,
         {655.0f, 298.3f, 289.9f, 289.9f}, {700.0f, 599.2f, labelWidth, labelHeight}},
        {0, "diffusion", "Diffuse", " %", 0.0, 100.0, 0.01, knob, &E::diffusionSlider, &E::diffusionAttachment,
         &E::diffusionLabel, {990.8f, 481.4f, knobSize, knobSize}, {944.2f, 599.2f, labelWidth, labelHeight}},
        {0, "colorAir", "Air", " %", 0.0, 100.0, 0.01, knob, &E::colorAirSlider, &E::colorAirAttachment,
         &E::colorAirLabel, {1291.8f, 294.5f, knobSize, knobSize}, {1245.2f, 412.2f, labelWidth, labelHeight}},
        {0, "colorWarmth", "Warmth", " %", 0.0, 100.0, 0.01, knob, &E::colorWarmthSlider, &E::colorWarmthAttachment,
         &E::colorWarmthLabel, {1291.8f, 481.4f, knobSize, knobSize}, {1245.2f, 599.2f, labelWidth, labelHeight}},

        {1, "roomSize", "Space Size", " %", 0.0, 100.0, 0.1, knob, &E::roomSizeSlider, &E::roomSizeAttachment,
         &E::roomSizeLabel, {201.4f, advancedTop, knobSize, knobSize},
         {155.1f, advancedLabelTop, labelWidth, labelHeight}},
        {1, "width", "Space Width", " %", 0.0, 100.0, 0.1, knob, &E::widthSlider, &E::widthAttachment,
         &E::widthLabel, {201.4f, advancedBottom, knobSize, knobSize},
         {155.1f, advancedLabelBottom, labelWidth, labelHeight}},
        {1, "dampingHiFreq", "Freq", " Hz", 1000.0, 20000.0, 1.0, knob, &E::dampingHiFreqSlider,
         &E::dampingHiFreqAttachment, &E::dampingHiFreqLabel, {473.8f, advancedTop, knobSize, knobSize},
         {427.6f, advancedLabelTop, labelWidth, labelHeight}},
        {1, "dampingHiMult", "Mult", " x", 0.0, 1.0, 0.01, knob, &E::dampingHiMultSlider,
         &E::dampingHiMultAttachment, &E::dampingHiMultLabel, {473.8f, advancedBottom, knobSize, knobSize},
         {427.6f, advancedLabelBottom, labelWidth, labelHeight}},
        {1, "dampingLoFreq", "Freq", " Hz", 20.0, 1000.0, 1.0, knob, &E::dampingLoFreqSlider,
         &E::dampingLoFreqAttachment, &E::dampingLoFreqLabel, {746.6f, advancedTop, knobSize, knobSize},
         {700.0f, advancedLabelTop, labelWidth, labelHeight}},
        {1, "dampingLoMult", "Mult", " x", 0.0, 1.0, 0.01, knob, &E::dampingLoMultSlider,
         &E::dampingLoMultAttachment, &E::dampingLoMultLabel, {746.6f, advancedBottom, knobSize, knobSize},
         {700.0f, advancedLabelBottom, labelWidth, labelHeight}},
        {1, "modRate", "Rate", " Hz", 0.02, 5.0, 0.01, knob, &E::modRateSlider, &E::modRateAttachment,
         &E::modRateLabel, {1019.2f, advancedTop, knobSize, knobSize},
         {972.4f, advancedLabelTop, labelWidth, labelHeight}},
        {1, "modDepth", "Depth", " %", 0.0, 100.0, 0.01, knob, &E::modDepthSlider, &E::modDepthAttachment,
         &E::modDepthLabel, {1019.2f, advancedBottom, knobSize, knobSize},
         {972.4f, advancedLabelBottom, labelWidth, labelHeight}},
        {1, "eqHiCut", "HiCut", " Hz", 1000.0, 20000.0, 1.0, knob, &E::eqHiCutSlider, &E::eqHiCutAttachment,
         &E::eqHiCutLabel, {1291.8f, advancedTop, knobSize, knobSize},
         {1244.9f, advancedLabelTop, labelWidth, labelHeight}},
        {1, "eqLoCut", "LoCut", " Hz", 20.0, 1000.0, 1.0, knob, &E::eqLoCutSlider, &E::eqLoCutAttachment,
         &E::eqLoCutLabel, {1291.8f, advancedBottom, knobSize, knobSize},
         {1244.9f, advancedLabelBottom, labelWidth, labelHeight}},

        {0, "inputGain", "IN", " dB", -24.0, 24.0, 0.01, linear, &E::inputGainSlider, &E::inputGainAttachment,
         &E::inputGainLabel, {189.4f, 707.0f, 290.0f, 30.0f}, {277.9f, 745.4f, 117.5f, labelHeight}},
        {0, "mix", "MIX", " %", 0.0, 100.0, 0.01, linear, &E::mixSlider, &E::mixAttachment, &E::mixLabel,
         {652.7f, 707.0f, 290.0f, 30.0f}, {741.2f, 745.4f, 117.5f, labelHeight}},
        {0, "outputGain", "OUT", " dB", -24.0, 24.0, 0.01, linear, &E::outputGainSlider, &E::outputGainAttachment,
         &E::outputGainLabel, {1116.1f, 707.0f, 290.0f, 30.0f}, {1204.6f, 745.4f, 117.5f, labelHeight}},
    }};
    // clang-format on
    return rows;
}

BoravelRoomAudioProcessorEditor::BoravelRoomAudioProcessorEditor(BoravelRoomAudioProcessor& owner,
                                                                 juce::AudioProcessorValueTreeState& state) :
    juce::AudioProcessorEditor(owner),
    apvts(state)
{
    // The image cache shares one decoded picture, so a second editor opened meanwhile reuses the
    // pixels.
    backgroundImage = juce::ImageCache::getFromMemory(BinaryData::Boravel_Room_Skin_Page_1_png,
                                                      BinaryData::Boravel_Room_Skin_Page_1_pngSize);
    initializeControls();
    // Lays everything out now that the controls exist; the window never changes size after this.
    setSize(800, 400);
}

BoravelRoomAudioProcessorEditor::~BoravelRoomAudioProcessorEditor()
{
    // The look-and-feels are members declared after the controls and die first.
    const auto& rows = controlTable();
    algorithmBox.setLookAndFeel(nullptr);
    // One loop covers both knob groups because the front range ends at row 7, where the advanced
    // range begins; a group put between them would be swept up too.
    for (std::size_t i = frontKnobsBegin; i < advancedKnobsEnd; ++i)
        (this->*rows[i].slider).setLookAndFeel(nullptr);
    for (std::size_t i = horizontalBegin; i < horizontalEnd; ++i)
        (this->*rows[i].slider).setLookAndFeel(nullptr);
}

void BoravelRoomAudioProcessorEditor::initializeControls()
{
    // Every label's set-up takes this font, so it comes first.
    const auto typeface = juce::Typeface::createSystemTypefaceFor(
        BinaryData::DMSansRegular_ttf, static_cast<std::size_t>(BinaryData::DMSansRegular_ttfSize));
    labelFont = juce::Font(juce::FontOptions(typeface));
    labelFont.setHeight(18.0f);
    // Extra kerning is a share of the font height, so 0.1 at 18 adds 1.8 pixels between
    // characters.
    labelFont.setExtraKerningFactor(0.1f);

    // Both pages are set up here; the row's page plays no part. The attachment goes along as a
    // reference to the editor's own member, so the set-up can fill it in place.
    for (const auto& row : controlTable()) {
        auto& slider = this->*row.slider;
        auto& label = this->*row.label;
        auto& attachment = this->*row.attachment;
        if (row.kind == ControlKind::knob) {
            setupRotaryControl(slider, label, attachment, row.parameterId, row.labelText, row.minimum, row.maximum,
                               row.interval, row.suffix);
            // Decay is told apart by its address, since the table has no field for the look.
            // Assigned after the set-up, the large look is the one that stays.
            if (&slider == &decaySlider)
                decaySlider.setLookAndFeel(&largeKnobLookAndFeel);
        } else {
            setupLinearControl(slider, label, attachment, row.parameterId, row.labelText, row.minimum, row.maximum,
                               row.interval, row.suffix);
        }
    }

    // The entries go in before the attachment is made, because it turns the parameter's value into
    // a position in the list; their order must therefore match the parameter's choices.
    juce::StringArray algorithmNames;
    for (const auto& preset : algorithmPresets)
        algorithmNames.add(juce::String(preset.name.data(), preset.name.size()));
    algorithmBox.addItemList(algorithmNames, 1); // item id k + 1 is algorithm row k
    algorithmBox.setJustificationType(juce::Justification::centred);
    // A starting choice set silently, so no listener hears of it; the binding below replaces it.
    algorithmBox.setSelectedId(1, juce::dontSendNotification);
    algorithmBox.setLookAndFeel(&comboLookAndFeel);
    addAndMakeVisible(algorithmBox);
    // Binding selects the parameter's current choice.
    algorithmAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        apvts, parameterId(ParameterIndex::verbAlgo), algorithmBox);

    initializePageButton();

    // Set last, so a resize that arrives during set-up leaves half-prepared controls alone.
    controlsInitialised = true;
}

void BoravelRoomAudioProcessorEditor::resized()
{
    if (!controlsInitialised)
        return;

    const auto& rows = controlTable();
    auto placeGroup = [this, &rows](std::size_t begin, std::size_t end) {
        for (auto i = begin; i < end; ++i) {
            const auto& a = rows[i].controlArea;
            (this->*rows[i].slider).setBounds(atHalfScale(a.x, a.y, a.width, a.height));
        }
        for (auto i = begin; i < end; ++i) {
            const auto& a = rows[i].labelArea;
            (this->*rows[i].label).setBounds(atHalfScale(a.x, a.y, a.width, a.height));
        }
    };

    // Every group is placed, hidden or not, since no later resize can be counted on to place the
    // other page.
    placeGroup(frontKnobsBegin, frontKnobsEnd);
    placeGroup(horizontalBegin, horizontalEnd);
    // Not a table row, so its area stands here: 275, 94, 250 by 40 after halving, centred across
    // the 800-pixel window.
    algorithmBox.setBounds(atHalfScale(550.0f, 187.8f, 500.0f, 80.0f));
    placeGroup(advancedKnobsBegin, advancedKnobsEnd);

    updatePageButtonBounds();
}
