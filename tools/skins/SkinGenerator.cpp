// Draws the editor's two skin images (1600 x 800, twice the editor's size) and writes them as
// PNG files. Run once by hand when the artwork changes; the PNGs are kept in resources/.
//
//   brr-skin-generator DMSans-Regular.ttf OUTPUT_DIR
//
// Everything is procedural and seeded, so a run always gives the same pixels. The backdrop is
// computed in floating point (tinted mottling, brushed grain, a soft key light, a vignette and
// panels recessed inside the frames); the lettering, frames and page captions are drawn in white with
// juce::Graphics into a separate layer and laid over it. Before quantising, the backdrop is
// scaled so that the finished image has the intended mean colour, which keeps the controls'
// colours readable on it whatever the texture does.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int width = 1600;
constexpr int height = 800;

// Frames: white lines 3 pixels wide with corners of 13 pixels radius; captions in spaced
// capitals 24 pixels high.
constexpr float lineWidth = 3.0f;
constexpr float cornerRadius = 13.0f;
constexpr float captionHeight = 24.0f;
constexpr float captionTracking = 0.16f;

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float smoothstep(float e0, float e1, float x)
{
    auto t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

//==============================================================================
// Seeded value noise. A hash of the lattice point, not a stateful generator, so the texture
// does not depend on the order in which pixels are visited.
uint32_t hash(int32_t x, int32_t y, uint32_t seed)
{
    auto h = (uint64_t)(uint32_t)x * 0x9E3779B97F4A7C15ull ^ (uint64_t)(uint32_t)y * 0xC2B2AE3D27D4EB4Full
        ^ (uint64_t)seed * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 32;
    return (uint32_t)h;
}

float lattice(int32_t x, int32_t y, uint32_t seed)
{
    return (float)(hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float valueNoise(float x, float y, uint32_t seed)
{
    auto x0 = (int32_t)std::floor(x), y0 = (int32_t)std::floor(y);
    auto fx = x - (float)x0, fy = y - (float)y0;
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    auto a = lattice(x0, y0, seed), b = lattice(x0 + 1, y0, seed);
    auto c = lattice(x0, y0 + 1, seed), d = lattice(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Fractal sum of octaves, normalised to 0..1.
float fbm(float x, float y, uint32_t seed, int octaves)
{
    float sum = 0.0f, amplitude = 1.0f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + (uint32_t)i * 101u);
        norm += amplitude;
        amplitude *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / norm;
}

//==============================================================================
struct Palette {
    Rgb shadow, mid, light;
    Rgb targetMean;
    uint32_t seed;
};

// Signed distance from a point to a rounded rectangle, negative inside.
float roundedRectDistance(float x, float y, juce::Rectangle<float> r, float radius)
{
    auto qx = std::abs(x - r.getCentreX()) - (r.getWidth() * 0.5f - radius);
    auto qy = std::abs(y - r.getCentreY()) - (r.getHeight() * 0.5f - radius);
    auto ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The backdrop as linear floats (0..255 scale), before the white layer is put on top. The
// areas inside the frames are set a little deeper, like recessed panels.
std::vector<Rgb> makeBackdrop(const Palette& p, const std::vector<juce::Rectangle<float>>& panels)
{
    std::vector<Rgb> px((size_t)width * height);

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto fx = (float)x, fy = (float)y;

            // Soft key light from above the centre, where the main controls sit.
            auto dx = (fx - 800.0f) / 640.0f, dy = (fy - 300.0f) / 440.0f;
            auto key = std::exp(-(dx * dx + dy * dy));

            // Vignette: the corners fall away into shadow.
            auto vx = (fx - 800.0f) / 800.0f, vy = (fy - 400.0f) / 400.0f;
            auto vignette = 1.0f - 0.55f * smoothstep(0.35f, 1.45f, std::sqrt(vx * vx + vy * vy * 0.9f));

            // Large, cloudy unevenness of the surface.
            auto cloud = fbm(fx / 420.0f, fy / 260.0f, p.seed, 5) - 0.5f;

            // Brushed grain: noise stretched along x, nearly independent from row to row, at
            // three lengths so the strokes look drawn rather than printed.
            auto streak = 0.45f * valueNoise(fx / 260.0f, fy * 0.45f, p.seed + 7u)
                + 0.35f * valueNoise(fx / 70.0f, fy * 0.9f + 0.5f, p.seed + 11u)
                + 0.20f * valueNoise(fx / 18.0f, fy * 1.1f + 0.25f, p.seed + 13u) - 0.5f;

            // A faint diagonal sheen across the surface, as from a second, distant light.
            auto sheen = std::exp(-std::pow((fx * 0.5f - fy - 150.0f) / 260.0f, 2.0f));

            auto recess = 0.0f;
            for (auto& r : panels) {
                auto d = roundedRectDistance(fx + 0.5f, fy + 0.5f, r, cornerRadius);
                // Darker inside, deepest just under the top edge, as if lit from above.
                recess = std::max(
                    recess, (1.0f - smoothstep(-3.0f, 0.0f, d)) * (0.12f + 0.10f * std::exp((r.getY() - fy) / 40.0f)));
            }

            auto tone = 0.36f + 0.50f * key + 0.06f * sheen;
            tone *= vignette * (1.0f - recess);
            tone *= 1.0f + 0.26f * cloud + 0.16f * streak;
            tone = std::clamp(tone, 0.0f, 1.2f);

            px[(size_t)y * width + (size_t)x] = tone < 0.5f ? mix(p.shadow, p.mid, tone / 0.5f)
                                                            : mix(p.mid, p.light, (tone - 0.5f) / 0.5f);
        }
    }
    return px;
}

//==============================================================================
// Lettering: every text is turned into a path and placed by its outline's bounds, so the
// result does not depend on font metrics beyond the glyph shapes.
juce::Path textPath(const juce::Font& font, const juce::String& text, float tracking)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font.withExtraKerningFactor(tracking), text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}

// Scales the path uniformly so that its height is `h` and puts its top-left at (x, y).
juce::Path placeByHeight(juce::Path path, float x, float y, float h)
{
    auto b = path.getBounds();
    auto s = h / b.getHeight();
    path.applyTransform(juce::AffineTransform::translation(-b.getX(), -b.getY()).scaled(s).translated(x, y));
    return path;
}

// Scales the path uniformly to fit inside the rectangle, centred.
juce::Path fitInto(juce::Path path, juce::Rectangle<float> area)
{
    path.applyTransform(path.getTransformToScaleToFit(area, true, juce::Justification::centred));
    return path;
}

juce::Path centredAt(juce::Path path, float cx, float top, float h)
{
    auto placed = placeByHeight(std::move(path), 0.0f, top, h);
    placed.applyTransform(juce::AffineTransform::translation(cx - placed.getBounds().getCentreX(), 0.0f));
    return placed;
}

juce::Path triangle(float x, float cy, float w, float h, bool pointsRight)
{
    juce::Path t;
    if (pointsRight)
        t.addTriangle(x, cy - h * 0.5f, x + w, cy, x, cy + h * 0.5f);
    else
        t.addTriangle(x + w, cy - h * 0.5f, x, cy, x + w, cy + h * 0.5f);
    return t;
}

// A rounded frame around a group of knobs, with its caption near the top. The outer edge of
// the line covers the inclusive pixel range x0..x1, y0..y1.
struct Frame {
    int x0, y0, x1, y1;
    const char* caption;
    int captionTop;

    juce::Rectangle<float> outer() const { return {(float)x0, (float)y0, (float)(x1 - x0 + 1), (float)(y1 - y0 + 1)}; }
};

const std::vector<Frame> frontFrames {{136, 188, 374, 667, "FOCUS", 221}, {1226, 188, 1464, 667, "COLOR", 221}};

// Five frames at the 272.5-pixel pitch of the advanced knobs.
const std::vector<Frame> advancedFrames {{135, 119, 373, 719, "SPACE", 162},
                                         {408, 119, 646, 719, "HI DAMP", 162},
                                         {680, 119, 918, 719, "LO DAMP", 162},
                                         {953, 119, 1191, 719, "MOD", 162},
                                         {1225, 119, 1463, 719, "EQ", 162}};

void drawFrames(juce::Graphics& g, const juce::Font& font, const std::vector<Frame>& frames)
{
    for (auto& f : frames) {
        g.drawRoundedRectangle(f.outer().reduced(lineWidth * 0.5f), cornerRadius - lineWidth * 0.5f, lineWidth);
        auto caption = centredAt(textPath(font, f.caption, captionTracking), f.outer().getCentreX(),
                                 (float)f.captionTop, captionHeight);
        g.fillPath(caption);
    }
}

// Fits a text-based path into the rectangle, opening up its letter spacing (up to
// maxTracking) until it is as wide as the rectangle at the rectangle's height; a path that
// stays narrower is placed by the justification.
juce::Path fillWithTracking(const std::function<juce::Path(float)>& make, juce::Rectangle<float> area,
                            float maxTracking, juce::Justification justification)
{
    auto aspect = [](const juce::Path& p) { return p.getBounds().getWidth() / p.getBounds().getHeight(); };
    const auto wanted = area.getWidth() / area.getHeight();
    float lo = 0.0f, hi = maxTracking;
    if (aspect(make(hi)) <= wanted)
        lo = hi;
    else if (aspect(make(lo)) < wanted)
        for (int i = 0; i < 30; ++i) {
            auto mid = 0.5f * (lo + hi);
            (aspect(make(mid)) < wanted ? lo : hi) = mid;
        }
    auto path = make(lo);
    path.applyTransform(path.getTransformToScaleToFit(area, true, justification));
    return path;
}

// The page caption: text and triangle as one group.
juce::Path pageCaption(const juce::Font& font, const juce::String& text, bool arrowFirst, float tracking)
{
    auto letters = placeByHeight(textPath(font, text, tracking), 0.0f, 0.0f, 100.0f);
    auto lb = letters.getBounds();
    // The triangle is centred on the lower-case letters and a little taller than they are.
    auto th = 74.0f, tw = 60.0f, gap = 48.0f;
    auto cy = lb.getBottom() - 34.0f;
    juce::Path group;
    if (arrowFirst) {
        group.addPath(triangle(0.0f, cy, tw, th, false));
        letters.applyTransform(juce::AffineTransform::translation(tw + gap, 0.0f));
        group.addPath(letters);
    } else {
        group.addPath(letters);
        group.addPath(triangle(lb.getRight() + gap, cy, tw, th, true));
    }
    return group;
}

void drawPageCaption(juce::Graphics& g, const juce::Font& font, const juce::String& text, bool arrowFirst,
                     juce::Rectangle<float> area)
{
    // Kept to the corner's edge: the arrow's tip on the right, or the arrow's base on the left.
    auto edge = arrowFirst ? juce::Justification::centredLeft : juce::Justification::centredRight;
    g.fillPath(fillWithTracking([&](float t) { return pageCaption(font, text, arrowFirst, t); }, area, 0.09f, edge));
}

// The maker's emblem: a source in a room, a dot inside a ring.
juce::Path emblem(juce::Rectangle<float> box)
{
    juce::Path ring, mark;
    ring.addEllipse(box.reduced(1.25f));
    juce::PathStrokeType(2.5f).createStrokedPath(mark, ring);
    mark.addEllipse(box.withSizeKeepingCentre(box.getWidth() * 0.36f, box.getHeight() * 0.36f));
    return mark;
}

// Strokes the outline of a filled shape. Glyph outlines overlap inside some letters (the bar of
// the A, the leg of the R), so stroking the path itself would draw those inner contours too:
// instead the shape is filled into a supersampled mask and every sample whose disk of the
// stroke's radius holds both inside and outside samples is covered.
void strokeOutline(juce::Image& layer, const juce::Path& shape, float strokeWidth)
{
    constexpr int ss = 4;
    const auto area = shape.getBounds()
                          .expanded(strokeWidth + 2.0f)
                          .getSmallestIntegerContainer()
                          .getIntersection(layer.getBounds());
    const int w = area.getWidth() * ss, h = area.getHeight() * ss;

    juce::Image mask(juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics g(mask);
        g.setColour(juce::Colours::white);
        g.fillPath(shape,
                   juce::AffineTransform::translation((float)-area.getX(), (float)-area.getY()).scaled((float)ss));
    }
    std::vector<bool> inside((size_t)w * (size_t)h);
    {
        const juce::Image::BitmapData m(mask, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                inside[(size_t)y * (size_t)w + (size_t)x] = *m.getPixelPointer(x, y) >= 128;
    }

    const auto r = strokeWidth * 0.5f * (float)ss;
    const auto ri = (int)std::ceil(r);
    std::vector<std::pair<int, int>> disk;
    for (int dy = -ri; dy <= ri; ++dy)
        for (int dx = -ri; dx <= ri; ++dx)
            if ((float)(dx * dx + dy * dy) <= r * r)
                disk.emplace_back(dx, dy);

    auto onOutline = [&](int x, int y) {
        bool in = false, out = false;
        for (auto [dx, dy] : disk) {
            auto sx = x + dx, sy = y + dy;
            auto v = sx >= 0 && sy >= 0 && sx < w && sy < h && inside[(size_t)sy * (size_t)w + (size_t)sx];
            (v ? in : out) = true;
            if (in && out)
                return true;
        }
        return false;
    };

    juce::Image::BitmapData dst(layer, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                juce::Image::BitmapData::readWrite);
    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px) {
            int covered = 0;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx)
                    covered += onOutline(px * ss + sx, py * ss + sy) ? 1 : 0;
            if (covered == 0)
                continue;
            auto a = (float)covered / (float)(ss * ss);
            auto old = dst.getPixelColour(px, py).getFloatAlpha();
            dst.setPixelColour(px, py, juce::Colours::white.withAlpha(old + (1.0f - old) * a));
        }
}

//==============================================================================
void drawFrontPage(juce::Image& layer, const juce::Font& font)
{
    // Product title in outlined capitals, with the subtitle below it within 484..1115 x 32..129.
    auto title = fitInto(textPath(font, "BORAVEL ROOM", 0.06f), {485.0f, 32.0f, 630.0f, 63.0f});
    strokeOutline(layer, title, 2.4f);

    juce::Graphics g(layer);
    g.setColour(juce::Colours::white);

    // Word mark: emblem and the maker's name in spaced capitals, 30..284 x 42..66.
    g.fillPath(emblem({31.0f, 42.0f, 24.0f, 24.0f}));
    g.fillPath(fillWithTracking([&](float t) { return textPath(font, "QUELLIN", t); }, {71.0f, 42.0f, 214.0f, 25.0f},
                                1.0f, juce::Justification::centredLeft));

    // The subtitle, centred under the title between two rules.
    auto tb = title.getBounds().expanded(1.2f);
    auto sub = centredAt(textPath(font, "REVERB FREE DEMO", 0.42f), tb.getCentreX(), 110.0f, 19.0f);
    g.fillPath(sub);
    auto sb = sub.getBounds();
    auto ruleY = sb.getCentreY();
    g.fillRect(juce::Rectangle<float>(tb.getX(), ruleY - 0.75f, sb.getX() - 18.0f - tb.getX(), 1.5f));
    g.fillRect(
        juce::Rectangle<float>(sb.getRight() + 18.0f, ruleY - 0.75f, tb.getRight() - sb.getRight() - 18.0f, 1.5f));

    // Page caption, under the page button's top-right area.
    drawPageCaption(g, font, "Advanced", false, {1326.0f, 41.0f, 245.0f, 27.0f});

    drawFrames(g, font, frontFrames);
}

void drawAdvancedPage(juce::Image& layer, const juce::Font& font)
{
    juce::Graphics g(layer);
    g.setColour(juce::Colours::white);
    drawPageCaption(g, font, "Dashboard", true, {29.0f, 41.0f, 261.0f, 27.0f});

    drawFrames(g, font, advancedFrames);
}

//==============================================================================
// Lays the white layer over the backdrop, scaling the backdrop so that the finished image has
// the palette's mean colour, and adds a fine film grain. The result is opaque everywhere.
juce::Image compose(const std::vector<Rgb>& backdrop, const juce::Image& layer, const Palette& p)
{
    const juce::Image::BitmapData src(layer, juce::Image::BitmapData::readOnly);

    double coverage = 0.0;
    std::array<double, 3> under {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto a = src.getPixelColour(x, y).getFloatAlpha();
            auto& c = backdrop[(size_t)y * width + (size_t)x];
            coverage += a;
            under[0] += c.r * (1.0f - a);
            under[1] += c.g * (1.0f - a);
            under[2] += c.b * (1.0f - a);
        }
    const auto n = (double)width * height;
    const std::array<double, 3> target {p.targetMean.r, p.targetMean.g, p.targetMean.b};
    std::array<float, 3> gain {};
    for (size_t i = 0; i < 3; ++i)
        gain[i] = (float)std::max(0.0, (target[i] - 255.0 * coverage / n) / (under[i] / n));

    juce::Image out(juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData dst(out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto a = src.getPixelColour(x, y).getFloatAlpha();
            auto& c = backdrop[(size_t)y * width + (size_t)x];
            // Grain proportional to brightness, so the darkest shadows do not clip.
            auto grain = 1.0f + 0.045f * (lattice(x, y, p.seed + 31u) - 0.5f);
            std::array<float, 3> v {c.r * gain[0] * grain, c.g * gain[1] * grain, c.b * gain[2] * grain};
            std::array<juce::uint8, 3> q {};
            for (size_t i = 0; i < 3; ++i) {
                auto mixed = v[i] * (1.0f - a) + 255.0f * a;
                // Ordered by a per-pixel threshold instead of plain rounding: keeps the smooth
                // gradients of the dark tones free of banding.
                auto dither = lattice(x, y, p.seed + 57u + (uint32_t)i);
                q[i] = (juce::uint8)std::clamp((int)std::floor(mixed + dither), 0, 255);
            }
            dst.setPixelColour(x, y, juce::Colour(q[0], q[1], q[2], (juce::uint8)255));
        }
    return out;
}

bool checkAndReport(const juce::Image& img, const juce::String& name)
{
    const juce::Image::BitmapData d(img, juce::Image::BitmapData::readOnly);
    std::array<double, 3> sum {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto c = d.getPixelColour(x, y);
            if (c.getAlpha() != 255) {
                std::fprintf(stderr, "%s: pixel %d,%d is not opaque\n", name.toRawUTF8(), x, y);
                return false;
            }
            sum[0] += c.getRed();
            sum[1] += c.getGreen();
            sum[2] += c.getBlue();
        }
    const auto n = (double)width * height;
    std::printf("%s: mean colour R %.2f G %.2f B %.2f\n", name.toRawUTF8(), sum[0] / n, sum[1] / n, sum[2] / n);
    return true;
}

bool writePng(const juce::Image& img, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(img, out))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

bool makePage(const juce::Font& font, const Palette& palette, const std::vector<Frame>& frames,
              void (*draw)(juce::Image&, const juce::Font&), const juce::File& file)
{
    std::vector<juce::Rectangle<float>> panels;
    for (auto& f : frames)
        panels.push_back(f.outer());
    auto backdrop = makeBackdrop(palette, panels);
    juce::Image layer(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    draw(layer, font);
    auto image = compose(backdrop, layer, palette);
    if (!checkAndReport(image, file.getFileName()) || !writePng(image, file)) {
        std::fprintf(stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    std::printf("wrote %s (%lld bytes)\n", file.getFullPathName().toRawUTF8(), (long long)file.getSize());
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DMSans-Regular.ttf OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;

    juce::MemoryBlock fontData;
    if (!juce::File(juce::String::fromUTF8(argv[1])).loadFileAsData(fontData)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    auto typeface = juce::Typeface::createSystemTypefaceFor(fontData.getData(), fontData.getSize());
    if (typeface == nullptr) {
        std::fprintf(stderr, "%s is not a usable font\n", argv[1]);
        return 1;
    }
    const juce::Font font(juce::FontOptions(typeface).withHeight(100.0f));

    const juce::File dir(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[2])));
    if (!dir.createDirectory())
        return 1;

    // Deep blue studio wall for the front page, graphite for the advanced page: the same
    // surface in two tints.
    const Palette blue {{0.0f, 8.0f, 22.0f},
                        {4.0f, 36.0f, 70.0f},
                        {16.0f, 78.0f, 128.0f},
                        {6.0f, 38.0f, 71.0f},
                        0x51B0u};
    const Palette grey {{10.0f, 10.0f, 11.0f},
                        {30.0f, 31.0f, 33.0f},
                        {66.0f, 68.0f, 71.0f},
                        {31.0f, 32.0f, 33.0f},
                        0x51B0u};

    auto ok = makePage(font, blue, frontFrames, drawFrontPage, dir.getChildFile("Boravel Room Skin Page 1.png"))
        && makePage(font, grey, advancedFrames, drawAdvancedPage, dir.getChildFile("Boravel Room Skin Page 2.png"));
    return ok ? 0 : 1;
}
