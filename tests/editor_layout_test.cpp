// The window's layout: sizes and places of every component on both pages, which look-and-feel
// draws what, the algorithm selector's binding, and pictures of both pages.
#include "editor_test_support.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace {

struct Placement {
    const char* parameterId;
    juce::Rectangle<int> control;
    juce::Rectangle<int> label;
};

// Editor pixels: half of the skin-space layout, exact halves rounded to the even neighbour.
const Placement placements[] = {
    {"focusStrength", {100, 147, 53, 53}, {77, 206, 100, 16}},
    {"focusRecovery", {100, 241, 53, 53}, {77, 300, 100, 16}},
    {"preDelay", {251, 241, 53, 53}, {228, 300, 100, 16}},
    {"decay", {328, 149, 145, 145}, {350, 300, 100, 16}},
    {"diffusion", {495, 241, 53, 53}, {472, 300, 100, 16}},
    {"colorAir", {646, 147, 53, 53}, {623, 206, 100, 16}},
    {"colorWarmth", {646, 241, 53, 53}, {623, 300, 100, 16}},
    {"roomSize", {101, 134, 53, 53}, {78, 193, 100, 16}},
    {"width", {101, 241, 53, 53}, {78, 300, 100, 16}},
    {"dampingHiFreq", {237, 134, 53, 53}, {214, 193, 100, 16}},
    {"dampingHiMult", {237, 241, 53, 53}, {214, 300, 100, 16}},
    {"dampingLoFreq", {373, 134, 53, 53}, {350, 193, 100, 16}},
    {"dampingLoMult", {373, 241, 53, 53}, {350, 300, 100, 16}},
    {"modRate", {510, 134, 53, 53}, {486, 193, 100, 16}},
    {"modDepth", {510, 241, 53, 53}, {486, 300, 100, 16}},
    {"eqHiCut", {646, 134, 53, 53}, {622, 193, 100, 16}},
    {"eqLoCut", {646, 241, 53, 53}, {622, 300, 100, 16}},
    {"inputGain", {95, 354, 145, 15}, {139, 373, 59, 16}},
    {"mix", {326, 354, 145, 15}, {371, 373, 59, 16}},
    {"outputGain", {558, 354, 145, 15}, {602, 373, 59, 16}},
};

const juce::Rectangle<int> algorithmBoxBounds {275, 94, 250, 40};
const juce::Rectangle<int> frontPageButton {655, 13, 136, 29};
const juce::Rectangle<int> advancedPageButton {10, 13, 144, 29};

void expectLayout(OpenEditor& open, juce::Rectangle<int> pageButtonBounds)
{
    EXPECT_EQ(open.editor().getLocalBounds(), juce::Rectangle<int>(0, 0, 800, 400));
    for (const auto& p : placements) {
        SCOPED_TRACE(p.parameterId);
        EXPECT_EQ(open.slider(p.parameterId).getBounds(), p.control);
        EXPECT_EQ(open.label(p.parameterId).getBounds(), p.label);
    }
    EXPECT_EQ(open.algorithmBox().getBounds(), algorithmBoxBounds);
    EXPECT_EQ(open.pageButton().getBounds(), pageButtonBounds);
    // 20 sliders, 20 labels, the selector and the page button, which stays on top.
    EXPECT_EQ(open.editor().getNumChildComponents(), 42);
    EXPECT_EQ(open.editor().getChildComponent(41), &open.pageButton());
}

template <typename LookAndFeelType> bool drawnBy(juce::Component& c)
{
    return dynamic_cast<LookAndFeelType*>(&c.getLookAndFeel()) != nullptr;
}

// Mean colour of an area of the picture, as 0..255 per channel.
juce::Colour meanColour(const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto c = image.getPixelAt(x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    const double n = static_cast<double>(area.getWidth()) * area.getHeight();
    return juce::Colour(static_cast<juce::uint8>(r / n), static_cast<juce::uint8>(g / n),
                        static_cast<juce::uint8>(b / n));
}

void writePng(const juce::Image& image, const juce::String& name)
{
    const juce::File file = juce::File(BRR_SNAPSHOT_DIR).getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    std::cout << "snapshot: " << file.getFullPathName() << "\n";
}

const juce::Colour knobBlue(0xff004aadu);

} // namespace

TEST(EditorLayout, EveryComponentInItsPlaceOnBothPages)
{
    BoravelRoomAudioProcessor processor;
    {
        OpenEditor open(processor);
        expectLayout(open, frontPageButton);
        setPlainValue(processor, "pageNum", 1.0f);
        expectLayout(open, advancedPageButton);
    }
    OpenEditor reopened(processor); // opens on page 1, placed the same way
    expectLayout(reopened, advancedPageButton);
}

TEST(EditorLayout, LookAndFeelOfEachControl)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    for (const auto& p : placements) {
        SCOPED_TRACE(p.parameterId);
        auto& slider = open.slider(p.parameterId);
        const juce::String id(p.parameterId);
        if (id == "decay")
            EXPECT_TRUE(drawnBy<LargeKnobLookAndFeel>(slider));
        else if (id == "inputGain" || id == "mix" || id == "outputGain")
            EXPECT_TRUE(drawnBy<HorizontalSliderLookAndFeel>(slider));
        else
            EXPECT_TRUE(drawnBy<DotKnobLookAndFeel>(slider));
        // Labels keep JUCE's own look.
        EXPECT_EQ(&open.label(p.parameterId).getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    }
    EXPECT_TRUE(drawnBy<WhiteComboLAF>(open.algorithmBox()));
    EXPECT_EQ(open.pageButton().getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}

// Bound controls take the parameter's continuous range, whatever step they were set up with.
TEST(EditorLayout, ControlsFollowTheirParametersWithoutSteps)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    const struct {
        const char* id;
        double minimum, maximum, value;
    } cases[] = {{"decay", 0.1, 6.0, 2.345},
                 {"focusRecovery", 10.0, 1200.0, 350.5},
                 {"outputGain", -24.0, 24.0, -6.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto& slider = open.slider(c.id);
        EXPECT_NEAR(slider.getMinimum(), c.minimum, 1e-6); // the parameter's float range
        EXPECT_NEAR(slider.getMaximum(), c.maximum, 1e-6);
        EXPECT_DOUBLE_EQ(slider.getInterval(), 0.0);
        slider.setValue(c.value, juce::sendNotificationSync);
        EXPECT_NEAR(plainValue(processor, c.id), c.value, 1e-4);
        setPlainValue(processor, c.id, static_cast<float>(c.minimum));
        EXPECT_NEAR(slider.getValue(), c.minimum, 1e-5);
    }
}

TEST(EditorLayout, AlgorithmSelectorIsBoundToTheAlgorithm)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);
    auto& box = open.algorithmBox();
    ASSERT_EQ(box.getNumItems(), 21);
    EXPECT_EQ(box.getItemText(0), "Classic Room S");
    EXPECT_EQ(box.getItemText(20), "Vocal Room L");
    // A new instance stands on "Classic Room M" (choice 1), not on the first item.
    EXPECT_EQ(box.getText(), "Classic Room M");

    HostRecorder host(processor, "verbAlgo");
    box.setSelectedId(21, juce::sendNotificationSync);
    EXPECT_EQ(static_cast<int>(plainValue(processor, "verbAlgo")), 20);
    const std::vector<std::string> oneGesture {"begin", "value 1.0000", "end"};
    EXPECT_EQ(host.events(), oneGesture);

    setPlainValue(processor, "verbAlgo", 3.0f);
    EXPECT_EQ(box.getText(), "Bright Room S");
}

// Pictures of both pages for a person to look at (written next to the test program), and the
// few pixels that show the skins and the controls' drawing made it into them.
TEST(EditorLayout, SnapshotsOfBothPages)
{
    BoravelRoomAudioProcessor processor;
    OpenEditor open(processor);

    const auto front = open.snapshot();
    ASSERT_EQ(front.getWidth(), 800);
    ASSERT_EQ(front.getHeight(), 400);
    writePng(front, "editor-page-front.png");

    setPlainValue(processor, "pageNum", 1.0f);
    const auto advanced = open.snapshot();
    writePng(advanced, "editor-page-advanced.png");

    // Backdrop left of the frames: deep blue on the front page, grey on the advanced page.
    const juce::Rectangle<int> backdrop {0, 100, 50, 200};
    const auto blue = meanColour(front, backdrop);
    const auto grey = meanColour(advanced, backdrop);
    EXPECT_GT(blue.getBlue() - blue.getRed(), 30) << blue.toDisplayString(false);
    EXPECT_LT(std::abs(grey.getBlue() - grey.getRed()), 10) << grey.toDisplayString(false);

    // Knob discs (Strength, Decay, Space Size), and the IN slider at 0 dB: white track to the
    // thumb in the middle, grey after it.
    EXPECT_EQ(front.getPixelAt(126, 173), knobBlue);
    EXPECT_EQ(front.getPixelAt(400, 221), knobBlue);
    EXPECT_EQ(advanced.getPixelAt(127, 160), knobBlue);
    EXPECT_EQ(front.getPixelAt(130, 361), juce::Colours::white);
    EXPECT_EQ(front.getPixelAt(210, 361), juce::Colour(0xff8a8a8au));
}
