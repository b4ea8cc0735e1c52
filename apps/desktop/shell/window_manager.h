#pragma once

#include <QPointer>
#include <QQuickWindow>

namespace nrvn {

// The main window and what start-up, the instance listener and the tray do to
// it: a fixed 935 × 515 window without a maximize action that is shown,
// hidden and brought to the front.
class WindowManager {
public:
    static constexpr QSize windowSize{935, 515};

    static void setMainWindow(QQuickWindow* window);
    static QQuickWindow* mainWindow();

    // Normal start: leaves any full-screen, maximized or minimized state,
    // sizes, centres, fixes the size, titles, shows and focuses.
    static void configureVisible(QQuickWindow& window);
    // Minimized start: sizes, fixes the size and titles, but keeps it hidden.
    static void configureHidden(QQuickWindow& window);
    // Shows (restoring a minimized window) and focuses.
    static void showAndFocus(QQuickWindow& window);
    // Back in the taskbar, restored, shown, focused and raised above the
    // others without staying on top.
    static void bringToFront(QQuickWindow& window);

private:
    static void fixSize(QQuickWindow& window);
    static QPointer<QQuickWindow> s_window;
};

}  // namespace nrvn
