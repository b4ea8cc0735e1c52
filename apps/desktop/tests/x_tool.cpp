// What the end-to-end tests ask the X display (DISPLAY), so that they wait for
// the thing they need instead of for a fixed time:
//   x_tool close TITLE     asks the window TITLE to close, as a window manager's
//                          close button does (WM_DELETE_WINDOW)
//   x_tool tray-owner      exit 0 while some tray host owns the tray selection
//   x_tool tray-icon PID   prints "X Y", the centre of PID's icon as embedded
//                          in the tray host; exit 1 while there is none
//   x_tool menu PID        exit 0 while a popup menu of PID is shown
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

Display* display = nullptr;

// Ignores errors about windows that vanish while the tree is walked.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

long cardinalProperty(Window window, const char* name, long fallback) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = fallback;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1) value = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return value;
}

bool viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Depth-first search below `window`; `depth` counts the levels below the root.
Window find(Window window, int depth, const std::function<bool(Window, int)>& match) {
    if (match(window, depth)) return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = find(children[i], depth + 1, match);
    if (children) XFree(children);
    return found;
}

int closeWindow(const char* name) {
    const Window window = find(DefaultRootWindow(display), 0, [name](Window w, int) {
        char* title = nullptr;
        if (!XFetchName(display, w, &title) || !title) return false;
        const bool match = std::strcmp(title, name) == 0;
        XFree(title);
        return match;
    });
    if (!window) {
        std::fprintf(stderr, "no window named '%s'\n", name);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

int trayOwner() {
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None ? 0 : 1;
}

// The icon is one of PID's windows that the tray host has taken in: it is shown
// and no longer a child of the root window.
int trayIcon(long pid) {
    const Window icon = find(DefaultRootWindow(display), 0, [pid](Window w, int depth) {
        return depth >= 2 && cardinalProperty(w, "_NET_WM_PID", -1) == pid && viewable(w);
    });
    if (!icon) return 1;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, icon, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, icon, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2, &x,
                          &y, &child);
    std::printf("%d %d\n", x, y);
    return 0;
}

// A shown popup menu is one of PID's top-level windows that bypasses the
// window manager (as menus and tool tips do) and is not a tool tip.
int menuShown(long pid) {
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom toolTip = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    const Window menu = find(DefaultRootWindow(display), 0, [&](Window w, int depth) {
        XWindowAttributes attributes{};
        if (depth != 1 || !XGetWindowAttributes(display, w, &attributes) || attributes.map_state != IsViewable ||
            !attributes.override_redirect || cardinalProperty(w, "_NET_WM_PID", -1) != pid)
            return false;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool isToolTip = false;
        if (XGetWindowProperty(display, w, type, 0, 8, False, XA_ATOM, &actual, &format, &count, &after, &data) ==
                Success &&
            data) {
            for (unsigned long i = 0; i < count; ++i) isToolTip |= reinterpret_cast<Atom*>(data)[i] == toolTip;
            XFree(data);
        }
        return !isToolTip;
    });
    return menu ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    display = XOpenDisplay(nullptr);
    if (!display) return 2;
    XSetErrorHandler(ignoreErrors);
    const std::string command = argv[1];
    int code = 2;
    if (command == "close" && argc == 3) code = closeWindow(argv[2]);
    else if (command == "tray-owner") code = trayOwner();
    else if (command == "tray-icon" && argc == 3) code = trayIcon(std::atol(argv[2]));
    else if (command == "menu" && argc == 3) code = menuShown(std::atol(argv[2]));
    XCloseDisplay(display);
    return code;
}
