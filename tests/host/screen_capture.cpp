// Kept apart from everything else: Xlib's macros (None, Bool, Status) clash with other headers.
#include "screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace host {

ScreenPixels captureScreenArea(int x, int y, int width, int height)
{
    static ::Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        throw std::runtime_error("no X display: run under xvfb-run");
    // Whatever the plug-in drew through its own connection has reached the server by now.
    XSync(display, False);
    // The root window's image holds what is visible, child windows of the same depth included.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        throw std::runtime_error("the X server returned no image for the area");

    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0u;
        int shift = 0;
        while (((mask >> shift) & 1ul) == 0)
            ++shift;
        const unsigned long value = (pixel & mask) >> shift;
        const unsigned long maximum = mask >> shift;
        return static_cast<unsigned>((value * 255ul + maximum / 2) / maximum);
    };

    ScreenPixels result;
    result.width = width;
    result.height = height;
    result.rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            result.rgb.push_back((channel(pixel, image->red_mask) << 16) | (channel(pixel, image->green_mask) << 8)
                                 | channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return result;
}

} // namespace host
