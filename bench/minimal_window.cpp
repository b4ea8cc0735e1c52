// The least Qt Quick program that opens one window of the main window's size:
// the yardstick for norvane-desktop's start-up time and memory.
#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.setTitle(QStringLiteral("Minimal window"));
    window.resize(935, 515);
    window.show();
    return app.exec();
}
