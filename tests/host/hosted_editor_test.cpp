// The plug-in's editor opened through JUCE's VST3 hosting, in a window on the (virtual) X display,
// as a host opens it. Both pages are read back from the screen and kept as PNG snapshots.
#include "hosted_plugin.h"
#include "screen_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace editor_test {
void internWindowManagerAtoms();
} // namespace editor_test

namespace {

struct MeanColour {
    double red = 0, green = 0, blue = 0;
};

// The skin's backdrop as it shows left of the frames on both pages, away from knobs and text.
MeanColour backdropMean(const host::ScreenPixels& pixels)
{
    MeanColour mean;
    int n = 0;
    for (int y = 100; y < std::min(300, pixels.height); ++y)
        for (int x = 0; x < std::min(50, pixels.width); ++x) {
            const auto p = pixels.rgb[static_cast<std::size_t>(y * pixels.width + x)];
            mean.red += (p >> 16) & 0xff;
            mean.green += (p >> 8) & 0xff;
            mean.blue += p & 0xff;
            ++n;
        }
    const auto count = static_cast<double>(std::max(1, n));
    return {mean.red / count, mean.green / count, mean.blue / count};
}

// Share of pixels that differ between two captures of the same area.
double differingShare(const host::ScreenPixels& a, const host::ScreenPixels& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        differing += a.rgb[i] != b.rgb[i] ? 1 : 0;
    return static_cast<double>(differing) / static_cast<double>(a.rgb.size());
}

bool isUniform(const host::ScreenPixels& pixels)
{
    return pixels.rgb.empty()
        || std::all_of(pixels.rgb.begin(), pixels.rgb.end(), [&](auto p) { return p == pixels.rgb.front(); });
}

host::ScreenPixels capture(const juce::Component& editor)
{
    const auto area = editor.getScreenBounds();
    return host::captureScreenArea(area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

// Turns the host's message loop until the screen shows a picture that accept() takes and that
// no longer changes: the plug-in paints its own window whenever its message loop gets to it.
host::ScreenPixels settledCapture(const juce::Component& editor,
                                  const std::function<bool(const host::ScreenPixels&)>& accept)
{
    const auto end = juce::Time::getMillisecondCounter() + 15000u;
    auto previous = capture(editor);
    while (juce::Time::getMillisecondCounter() < end) {
        host::runMessageLoop(50);
        auto current = capture(editor);
        if (accept(current) && differingShare(previous, current) == 0.0)
            return current;
        previous = std::move(current);
    }
    return previous;
}

juce::File writeSnapshot(const host::ScreenPixels& pixels, const char* name)
{
    juce::Image image(juce::Image::RGB, pixels.width, pixels.height, false);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const auto p = pixels.rgb[static_cast<std::size_t>(y * pixels.width + x)];
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<juce::uint8>(p >> 16), static_cast<juce::uint8>(p >> 8),
                                          static_cast<juce::uint8>(p)));
        }
    const auto file = juce::File(BRR_SNAPSHOT_DIR).getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
    return file;
}

TEST(HostedEditor, ShowsBothPagesInTheHostsWindow)
{
    auto instance = host::createInstance();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(host::kSampleRate, host::kBlockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 800);
    EXPECT_EQ(editor->getHeight(), 400);

    // A borderless window at a known place: with no window manager the capture area is exact.
    editor->setTopLeftPosition(40, 40);
    editor->addToDesktop(0);
    editor->setVisible(true);
    host::runMessageLoop(100);
    EXPECT_EQ(editor->getScreenBounds(), juce::Rectangle<int>(40, 40, 800, 400));

    // Until the plug-in paints, the host's window is one flat colour.
    const auto front = settledCapture(*editor, [](const auto& p) { return !isUniform(p); });
    const auto frontFile = writeSnapshot(front, "editor-hosted-front.png");
    const auto frontMean = backdropMean(front);
    // The front skin's backdrop is deep blue.
    EXPECT_GT(frontMean.blue - frontMean.red, 30.0) << "mean RGB " << frontMean.red << " " << frontMean.green << " "
                                                    << frontMean.blue << " in " << frontFile.getFullPathName();

    host::setHostValue(*instance, "pageNum", 1.0f);
    const auto advanced = settledCapture(*editor, [&](const auto& p) { return differingShare(front, p) > 0.25; });
    const auto advancedFile = writeSnapshot(advanced, "editor-hosted-advanced.png");
    const auto advancedMean = backdropMean(advanced);
    // The advanced skin's backdrop is dark grey.
    const auto spread = std::max({advancedMean.red, advancedMean.green, advancedMean.blue})
        - std::min({advancedMean.red, advancedMean.green, advancedMean.blue});
    EXPECT_LT(spread, 5.0) << "mean RGB " << advancedMean.red << " " << advancedMean.green << " " << advancedMean.blue
                           << " in " << advancedFile.getFullPathName();
    EXPECT_GT(advancedMean.green, 10.0) << "the advanced page came out black";
    EXPECT_GT(differingShare(front, advanced), 0.25);

    // A host closes the editor before it releases the plug-in.
    editor.reset();
    host::runMessageLoop(100);
    instance->releaseResources();
    instance.reset();
    host::runMessageLoop(50);
}

// JUCE stays initialised for the whole run, with the main thread as the message thread. The
// window-manager atoms must exist before JUCE (host or plug-in) opens its display.
class HostedGuiEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        editor_test::internWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new HostedGuiEnvironment);
    return RUN_ALL_TESTS();
}
