/*
 * Holds a guarded pointer to the main window and applies the window's fixed geometry, flags and
 * title. configureVisible and configureHidden both start from fixSize, and bringToFront builds on
 * showAndFocus. Every method works on the window passed in, not on the stored pointer.
 */
#include "shell/window_manager.h"

#include <QScreen>

namespace nrvn {

// Because this is a QPointer, mainWindow returns null once the window has been destroyed.
QPointer<QQuickWindow> WindowManager::s_window;

void WindowManager::setMainWindow(QQuickWindow* window) {
    s_window = window;
}

QQuickWindow* WindowManager::mainWindow() {
    return s_window;
}

void WindowManager::fixSize(QQuickWindow& window) {
    window.resize(windowSize);
    window.setMinimumSize(windowSize);
    // Equal minimum and maximum sizes keep the user from resizing the window.
    window.setMaximumSize(windowSize);
    // No maximize button: a fixed-size window has nothing to maximize to.
    window.setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                    | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setTitle(QStringLiteral("Norvane Desktop"));
}

void WindowManager::configureVisible(QQuickWindow& window) {
    window.setWindowStates(Qt::WindowNoState);
    fixSize(window);
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        // The window is centred in the screen's available area, which leaves out panels. For an
        // area of 1920 × 1040 at the origin, center() is (959, 519) and half the window is (467,
        // 257), so the top-left corner lands at (492, 262).
        window.setPosition(area.center() - QPoint(windowSize.width() / 2, windowSize.height() / 2));
    }
    window.show();
    window.requestActivate();
}

void WindowManager::configureHidden(QQuickWindow& window) {
    fixSize(window);
    window.hide();
}

void WindowManager::showAndFocus(QQuickWindow& window) {
    // Only the minimized bit is cleared, so other states such as full screen are kept.
    if (window.windowStates() & Qt::WindowMinimized) window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.requestActivate();
}

void WindowManager::bringToFront(QQuickWindow& window) {
    showAndFocus(window);
    window.raise();
    // On top for a moment, to rise above other windows, then not pinned.
    window.setFlag(Qt::WindowStaysOnTopHint, true);
    window.setFlag(Qt::WindowStaysOnTopHint, false);
    window.raise();
}

}  // namespace nrvn
