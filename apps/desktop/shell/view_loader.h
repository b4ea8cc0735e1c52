#pragma once

#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace nrvn {

// Puts a view of the application's QML module into the window, filling it. A
// view that fails to load is reported to ErrorHandler and replaced by
// ErrorWidgetScreen. `path` is relative to the module (for example
// "presentation/app/NorvaneDesktop.qml").
QQuickItem* showView(QQmlEngine& engine, QQuickWindow& window, const QString& path,
                     const QVariantMap& properties = {});

}  // namespace nrvn
