// The resources compiled into the module: the two skin images and the label typeface. The
// editor relies on the skins' size and opacity, on the page captions lying under the invisible
// page button, on the frames around the knob groups, and on the font bytes being DM Sans.

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// ImageCache and the typeface machinery keep singletons that JUCE's shutdown deletes.
class JuceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

// Outer edges of a frame's line, inclusive pixel ranges.
struct Frame {
    int x0, y0, x1, y1;
};

struct Skin {
    const char* name;
    const char* data;
    int size;
    juce::Rectangle<int> pageButton; // in editor pixels, where the page button lies on this page
    juce::Rectangle<int> cornerArea; // skin area that holds the page caption and no other drawing
    bool arrowPointsRight; // Advanced > on the front page, < Dashboard on the other
    juce::Colour meanColour;
    std::vector<Frame> frames;
};

const std::vector<Skin>& skins()
{
    static const std::vector<Skin> all {
        {"front",
         BinaryData::Boravel_Room_Skin_Page_1_png,
         BinaryData::Boravel_Room_Skin_Page_1_pngSize,
         {655, 13, 136, 29},
         {1130, 0, 470, 180},
         true,
         juce::Colour(6, 38, 71),
         {{136, 188, 374, 667}, {1226, 188, 1464, 667}}},
        {"advanced",
         BinaryData::Boravel_Room_Skin_Page_2_png,
         BinaryData::Boravel_Room_Skin_Page_2_pngSize,
         {10, 13, 144, 29},
         {0, 0, 480, 110},
         false,
         juce::Colour(31, 32, 33),
         {{135, 119, 373, 719},
          {408, 119, 646, 719},
          {680, 119, 918, 719},
          {953, 119, 1191, 719},
          {1225, 119, 1463, 719}}},
    };
    return all;
}

juce::Image decode(const Skin& s)
{
    return juce::ImageCache::getFromMemory(s.data, s.size);
}

// Lettering and lines are white over a dark backdrop; anti-aliased edges are at least half white.
bool isDrawn(juce::Colour c)
{
    return std::min({c.getRed(), c.getGreen(), c.getBlue()}) >= 128;
}

bool isPureWhite(juce::Colour c)
{
    return c.getARGB() == 0xFFFFFFFFu;
}

TEST(SkinImages, AreRgbaPngsThatDecodeTo1600x800FullyOpaque)
{
    for (auto& s : skins()) {
        SCOPED_TRACE(s.name);
        // PNG signature, then IHDR: bit depth 8, colour type 6 (RGBA), no interlacing.
        ASSERT_GT(s.size, 33);
        auto* bytes = reinterpret_cast<const unsigned char*>(s.data);
        EXPECT_EQ(0, std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(0, std::memcmp(bytes + 12, "IHDR", 4));
        EXPECT_EQ(8, bytes[24]);
        EXPECT_EQ(6, bytes[25]);
        EXPECT_EQ(0, bytes[28]);

        auto image = decode(s);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(1600, image.getWidth());
        EXPECT_EQ(800, image.getHeight());

        const juce::Image::BitmapData px(image, juce::Image::BitmapData::readOnly);
        int translucent = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                translucent += px.getPixelColour(x, y).getAlpha() != 255 ? 1 : 0;
        EXPECT_EQ(0, translucent);

        // A second request, as from a page switch or a second editor, gets the cached image.
        EXPECT_EQ(image, decode(s));
    }
}

TEST(SkinImages, MeanColourIsTheIntendedTint)
{
    for (auto& s : skins()) {
        SCOPED_TRACE(s.name);
        auto image = decode(s);
        ASSERT_TRUE(image.isValid());
        const juce::Image::BitmapData px(image, juce::Image::BitmapData::readOnly);
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x) {
                auto c = px.getPixelColour(x, y);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }
        const double n = (double)image.getWidth() * image.getHeight();
        EXPECT_NEAR(s.meanColour.getRed(), r / n, 3.0);
        EXPECT_NEAR(s.meanColour.getGreen(), g / n, 3.0);
        EXPECT_NEAR(s.meanColour.getBlue(), b / n, 3.0);
    }
}

TEST(SkinImages, PageCaptionLiesUnderThePageButton)
{
    for (auto& s : skins()) {
        SCOPED_TRACE(s.name);
        auto image = decode(s);
        ASSERT_TRUE(image.isValid());
        const juce::Image::BitmapData px(image, juce::Image::BitmapData::readOnly);
        // The editor draws the skin at half scale.
        const auto button = s.pageButton * 2;

        juce::Rectangle<int> drawn;
        int outside = 0, white = 0;
        for (int y = s.cornerArea.getY(); y < s.cornerArea.getBottom(); ++y)
            for (int x = s.cornerArea.getX(); x < s.cornerArea.getRight(); ++x) {
                auto c = px.getPixelColour(x, y);
                if (!isDrawn(c))
                    continue;
                drawn = drawn.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : drawn.getUnion({x, y, 1, 1});
                outside += button.contains(x, y) ? 0 : 1;
                white += isPureWhite(c) ? 1 : 0;
            }
        EXPECT_EQ(0, outside) << "drawn pixels outside the button area " << button.toString();
        EXPECT_TRUE(button.contains(drawn)) << drawn.toString();
        EXPECT_GE(drawn.getWidth(), 180) << "a caption of a word and an arrow";
        EXPECT_GE(drawn.getHeight(), 18);
        EXPECT_GT(white, 800) << "the caption is solid white, not only anti-aliased edges";

        // The arrow: the columns after the last empty column of the caption (before the first,
        // for a left-pointing arrow) form a filled triangle that narrows towards its tip.
        std::vector<int> column;
        for (int x = drawn.getX(); x < drawn.getRight(); ++x) {
            int n = 0;
            for (int y = drawn.getY(); y < drawn.getBottom(); ++y)
                n += isDrawn(px.getPixelColour(x, y)) ? 1 : 0;
            column.push_back(n);
        }
        if (!s.arrowPointsRight)
            std::reverse(column.begin(), column.end());
        auto gap = std::find(column.rbegin(), column.rend(), 0);
        ASSERT_NE(gap, column.rend()) << "no gap between word and arrow";
        std::vector<int> arrow(gap.base(), column.end()); // from the base to the tip
        ASSERT_GE(arrow.size(), 8u);
        const auto base = *std::max_element(arrow.begin(), arrow.end());
        EXPECT_GE(base, 12);
        EXPECT_LE(arrow.back(), 4) << "the arrow ends in a point";
        for (size_t i = 1; i < arrow.size(); ++i)
            EXPECT_LE(arrow[i], arrow[i - 1] + 1) << "column " << i << " of the arrow";
    }
}

TEST(SkinImages, FramesEncloseTheKnobGroups)
{
    for (auto& s : skins()) {
        SCOPED_TRACE(s.name);
        auto image = decode(s);
        ASSERT_TRUE(image.isValid());
        const juce::Image::BitmapData px(image, juce::Image::BitmapData::readOnly);
        auto at = [&](int x, int y) { return px.getPixelColour(x, y); };

        for (auto& f : s.frames) {
            const auto [x0, y0, x1, y1] = f;
            const int midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
            SCOPED_TRACE(juce::String(x0) + ".." + juce::String(x1) + " x " + juce::String(y0) + ".."
                         + juce::String(y1));
            // A white line about 3 pixels wide on each side, with backdrop on either side of it.
            for (int d = 0; d < 3; ++d) {
                EXPECT_TRUE(isPureWhite(at(x0 + d, midY)));
                EXPECT_TRUE(isPureWhite(at(x1 - d, midY)));
                EXPECT_TRUE(isPureWhite(at(midX - 60, y0 + d)));
                EXPECT_TRUE(isPureWhite(at(midX + 60, y1 - d)));
            }
            for (auto [x, y] : {std::pair {x0 - 3, midY},
                                {x0 + 6, midY},
                                {x1 + 3, midY},
                                {x1 - 6, midY},
                                {midX - 60, y0 - 3},
                                {midX - 60, y0 + 6},
                                {midX + 60, y1 + 3},
                                {midX + 60, y1 - 6}})
                EXPECT_FALSE(isDrawn(at(x, y))) << x << "," << y;
            // Rounded corners: the corner pixel itself stays backdrop.
            EXPECT_FALSE(isDrawn(at(x0, y0)));
            EXPECT_FALSE(isDrawn(at(x1, y1)));
        }
    }
}

TEST(LabelTypeface, IsDmSansRegularFromTheFetchedFile)
{
    // The file fetched and checksum-checked by tools/setup-font.sh.
    EXPECT_EQ(56344, BinaryData::DMSansRegular_ttfSize);

    juce::MemoryBlock file;
    ASSERT_TRUE(juce::File(BRR_FONT_FILE).loadFileAsData(file)) << BRR_FONT_FILE;
    ASSERT_EQ(file.getSize(), (size_t)BinaryData::DMSansRegular_ttfSize);
    EXPECT_EQ(0, std::memcmp(file.getData(), BinaryData::DMSansRegular_ttf, file.getSize()));

    // TrueType outlines (sfnt version 1.0) with 16 tables.
    auto* bytes = reinterpret_cast<const unsigned char*>(BinaryData::DMSansRegular_ttf);
    EXPECT_EQ(0, std::memcmp(bytes, "\x00\x01\x00\x00", 4));
    EXPECT_EQ(16, bytes[4] * 256 + bytes[5]);

    auto typeface = juce::Typeface::createSystemTypefaceFor(BinaryData::DMSansRegular_ttf,
                                                            (size_t)BinaryData::DMSansRegular_ttfSize);
    ASSERT_NE(nullptr, typeface);
    EXPECT_EQ(juce::String("DM Sans"), typeface->getName());
    EXPECT_EQ(juce::String("Regular"), typeface->getStyle());

    // It draws: a label's text has a width, and wider text is wider.
    const juce::Font font(juce::FontOptions(typeface).withHeight(18.0f));
    const auto shortWidth = juce::GlyphArrangement::getStringWidth(font, "Mix");
    EXPECT_GT(shortWidth, 10.0f);
    EXPECT_GT(juce::GlyphArrangement::getStringWidth(font, "Mix 100.00 %"), shortWidth * 2.0f);
}
} // namespace
