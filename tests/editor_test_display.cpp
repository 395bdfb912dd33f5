// Kept apart from everything else: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

#include <stdexcept>

namespace editor_test {

void internWindowManagerAtoms()
{
    // Held open for the whole program: an X server that loses its last client resets and
    // forgets the atoms again.
    static ::Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        throw std::runtime_error("no X display: run the editor's tests under xvfb-run");
    for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE"})
        XInternAtom(display, name, False);
    XSync(display, False);
}

} // namespace editor_test
