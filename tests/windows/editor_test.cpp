// The editor opened through JUCE's VST3 hosting in a window on the desktop, as a Windows host
// opens it, both pages read back from the screen through GDI and kept as PNG files. Under wine
// on a virtual X display, the screen is what the X server shows.
#include "module_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0x00RRGGBB, rows top to bottom

    std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

Pixels captureScreen(juce::Rectangle<int> area)
{
    Pixels pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = area.getWidth();
    info.bmiHeader.biHeight = -area.getHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        auto* previous = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(),
                   SRCCOPY | CAPTUREBLT)) {
            pixels.width = area.getWidth();
            pixels.height = area.getHeight();
            const auto* p = static_cast<const std::uint32_t*>(bits);
            pixels.rgb.assign(p, p + static_cast<size_t>(pixels.width * pixels.height));
            for (auto& v : pixels.rgb)
                v &= 0xffffffu;
        }
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

int red(std::uint32_t p)
{
    return static_cast<int>((p >> 16) & 0xff);
}
int green(std::uint32_t p)
{
    return static_cast<int>((p >> 8) & 0xff);
}
int blue(std::uint32_t p)
{
    return static_cast<int>(p & 0xff);
}

bool isUniform(const Pixels& p)
{
    return p.rgb.empty() || std::all_of(p.rgb.begin(), p.rgb.end(), [&](auto v) { return v == p.rgb.front(); });
}

double differingShare(const Pixels& a, const Pixels& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        n += a.rgb[i] != b.rgb[i] ? 1 : 0;
    return static_cast<double>(n) / static_cast<double>(a.rgb.size());
}

// Turns the host's message loop until the screen shows a picture that accept() takes and that
// no longer changes: there is no fixed wait, only a deadline.
Pixels settledCapture(juce::Rectangle<int> area, const std::function<bool(const Pixels&)>& accept)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000u;
    auto previous = captureScreen(area);
    while (juce::Time::getMillisecondCounter() < end) {
        modhost::runMessageLoop(50);
        auto current = captureScreen(area);
        if (accept(current) && differingShare(previous, current) == 0.0)
            return current;
        previous = std::move(current);
    }
    return previous;
}

struct Mean {
    double r = 0, g = 0, b = 0;
};

// The backdrop left of the frames, away from knobs and text, on both pages.
Mean backdropMean(const Pixels& p)
{
    Mean m;
    int n = 0;
    for (int y = 100; y < std::min(300, p.height); ++y)
        for (int x = 0; x < std::min(50, p.width); ++x, ++n) {
            m.r += red(p.at(x, y));
            m.g += green(p.at(x, y));
            m.b += blue(p.at(x, y));
        }
    n = std::max(n, 1);
    return {m.r / n, m.g / n, m.b / n};
}

juce::File writePng(const Pixels& p, const juce::String& name)
{
    juce::Image image(juce::Image::RGB, p.width, p.height, false);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto v = p.at(x, y);
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<juce::uint8>(red(v)), static_cast<juce::uint8>(green(v)),
                                          static_cast<juce::uint8>(blue(v))));
        }
    const auto file = modhost::resultFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
    return file;
}

TEST(Editor, ShowsBothPagesWithTheAlgorithmNameAndCloses)
{
    auto instance = modhost::runningInstance();
    ASSERT_NE(instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 800);
    EXPECT_EQ(editor->getHeight(), 400);
    editor->addToDesktop(0);
    editor->setTopLeftPosition(40, 40);
    editor->setVisible(true);
    modhost::runMessageLoop(50);
    const auto area = editor->getScreenBounds();
    ASSERT_EQ(area.getWidth(), 800);
    ASSERT_EQ(area.getHeight(), 400);

    // Until the plug-in paints, the host's window is one flat colour.
    const auto front = settledCapture(area, [](const Pixels& p) { return !isUniform(p); });
    ASSERT_EQ(front.width, 800) << "no screen capture: is the wine desktop on this X display?";
    const auto frontFile = writePng(front, "editor-front.png");
    const auto frontMean = backdropMean(front);
    EXPECT_GT(frontMean.b - frontMean.r, 30.0)
        << "the front skin's backdrop is deep blue; mean RGB " << frontMean.r << " " << frontMean.g << " "
        << frontMean.b << " in " << frontFile.getFullPathName();

    // The algorithm box (275, 94, 250, 40): white, with the selected algorithm's name in black.
    // The arrow takes the right-hand 30 pixels; what is dark left of it is the text.
    int white = 0, dark = 0, total = 0;
    for (int y = 94 + 4; y < 94 + 40 - 4; ++y)
        for (int x = 275 + 4; x < 275 + 250 - 30; ++x, ++total) {
            const auto v = front.at(x, y);
            const int luminance = (red(v) * 3 + green(v) * 6 + blue(v)) / 10;
            white += luminance > 235 ? 1 : 0;
            dark += luminance < 100 ? 1 : 0;
        }
    EXPECT_GT(white, total / 2) << "the algorithm box is white";
    EXPECT_GT(dark, 60) << "the algorithm box shows no name (" << dark << " dark pixels) in "
                        << frontFile.getFullPathName();

    modhost::setPlain(*instance, "pageNum", 1.0f);
    const auto advanced = settledCapture(area, [&](const Pixels& p) { return differingShare(front, p) > 0.25; });
    ASSERT_EQ(advanced.width, 800) << "no screen capture";
    const auto advancedFile = writePng(advanced, "editor-advanced.png");
    const auto advancedMean = backdropMean(advanced);
    const auto spread = std::max({advancedMean.r, advancedMean.g, advancedMean.b})
        - std::min({advancedMean.r, advancedMean.g, advancedMean.b});
    EXPECT_LT(spread, 5.0) << "the advanced skin's backdrop is dark grey; mean RGB " << advancedMean.r << " "
                           << advancedMean.g << " " << advancedMean.b << " in " << advancedFile.getFullPathName();
    EXPECT_GT(advancedMean.g, 10.0) << "the advanced page came out black";
    EXPECT_GT(differingShare(front, advanced), 0.25);

    // A host closes the editor before it releases the plug-in; both must return.
    const auto closing = juce::Time::getMillisecondCounter();
    editor.reset();
    modhost::runMessageLoop(50);
    instance->releaseResources();
    instance.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - closing, 10000u) << "closing took too long";
}

} // namespace
