// Asks a window on the X display to close, as a window manager does when its
// close button is pressed (WM_DELETE_WINDOW): close_window "Window title".
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

// Searches depth first from the given window. A window whose WM_NAME equals the name exactly is
// returned before its children are looked at, and 0 means no match anywhere below.
Window findByName(Display* display, Window window, const char* name) {
    char* title = nullptr;
    if (XFetchName(display, window, &title) && title) {
        const bool match = std::strcmp(title, name) == 0;
        XFree(title);
        if (match) return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A window that vanished or cannot be queried counts as no match, so the search goes on with
    // its siblings.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    // The loop stops at the first nonzero result, so later siblings are never searched.
    for (unsigned i = 0; i < count && !found; ++i) found = findByName(display, children[i], name);
    if (children) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window window = findByName(display, DefaultRootWindow(display), argv[1]);
    if (!window) {
        std::fprintf(stderr, "no window named '%s'\n", argv[1]);
        return 1;
    }
    // Builds the WM_PROTOCOLS client message a window manager sends: l[0] names the
    // WM_DELETE_WINDOW protocol and l[1] carries the timestamp.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes only to the window's own client; XCloseDisplay flushes the
    // request before the program exits.
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return 0;
}
