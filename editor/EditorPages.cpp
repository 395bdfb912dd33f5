// The two pages (0 Front, 1 Advanced), the invisible button that switches them, and painting.
// The page shown is the parameter "pageNum", so it is saved with the plug-in state.
#include "PluginEditor.h"

#include "PluginProcessor.h"

#include <BinaryData.h>

#include <cmath>

namespace {

// One complete host gesture that flips "pageNum" to the other page.
void switchToOtherPage(juce::RangedAudioParameter& page)
{
    const int current = static_cast<int>(std::lround(page.getValue()));
    const int next = current ^ 1;
    page.beginChangeGesture();
    page.setValueNotifyingHost(page.convertTo0to1(static_cast<float>(next)));
    page.endChangeGesture();
}

} // namespace

void BoravelRoomAudioProcessorEditor::initializePageButton()
{
    addAndMakeVisible(pageButton);
    pageButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    pageButton.setAlwaysOnTop(true);

    auto* page = apvts.getParameter(parameterId(ParameterIndex::pageNum));
    jassert(page != nullptr); // the processor always creates it
    if (page == nullptr)
        return;

    // A change on the message thread (a click) arrives at once, one from another thread
    // through the message queue, the latest value winning.
    pageAttachment = std::make_unique<juce::ParameterAttachment>(
        *page, [this](float value) { onPageParameterChanged(value); }, nullptr);
    currentPage = static_cast<int>(page->getValue());
    setPage(currentPage);
    pageButton.onClick = [page] { switchToOtherPage(*page); };
}

void BoravelRoomAudioProcessorEditor::onPageParameterChanged(float value)
{
    setPage(static_cast<int>(value));
}

void BoravelRoomAudioProcessorEditor::setPage(int page)
{
    currentPage = page;
    updatePageButtonBounds();
    updatePageVisibility();
    // The image cache keeps decoded skins, so switching back and forth decodes nothing.
    backgroundImage = currentPage == 0 ? juce::ImageCache::getFromMemory(BinaryData::Boravel_Room_Skin_Page_1_png,
                                                                         BinaryData::Boravel_Room_Skin_Page_1_pngSize)
                                       : juce::ImageCache::getFromMemory(BinaryData::Boravel_Room_Skin_Page_2_png,
                                                                         BinaryData::Boravel_Room_Skin_Page_2_pngSize);
    repaint();
}

void BoravelRoomAudioProcessorEditor::updatePageButtonBounds()
{
    // Over the skin's caption that leads to the other page.
    if (currentPage == 0)
        pageButton.setBounds(655, 13, 136, 29); // the Advanced caption, top right
    else
        pageButton.setBounds(10, 13, 144, 29); // the Dashboard caption, top left
}

void BoravelRoomAudioProcessorEditor::updatePageVisibility()
{
    const bool front = currentPage == 0;
    const auto& rows = controlTable();
    auto showGroup = [this, &rows](std::size_t begin, std::size_t end, bool show) {
        for (auto i = begin; i < end; ++i)
            (this->*rows[i].slider).setVisible(show);
        for (auto i = begin; i < end; ++i)
            (this->*rows[i].label).setVisible(show);
    };

    showGroup(frontKnobsBegin, frontKnobsEnd, front);
    showGroup(horizontalBegin, horizontalEnd, front);
    algorithmBox.setVisible(front);
    showGroup(advancedKnobsBegin, advancedKnobsEnd, !front);
}

void BoravelRoomAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
