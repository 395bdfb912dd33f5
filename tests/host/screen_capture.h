// Pixels read back from the X server: a plug-in's view is a native window of its own, which no
// snapshot of the host's components contains.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // 0x00RRGGBB, row by row
};

// What the screen shows in the given area, every window on top included. Throws when there is
// no display or the server refuses the area.
ScreenPixels captureScreenArea(int x, int y, int width, int height);

} // namespace host
