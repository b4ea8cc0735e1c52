#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace nrvn {

// The plain-text diagnostic report that the error views and the
// translation-error dialog show for the user to copy and send. Its texts are
// English and fixed.
class AppErrorInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // One line per fact, each ending with a line break. With a `context` (the
    // view asking) the report also names the application's current locale, or
    // "unknown" when no localisation facility serves that view.
    static QString collect(const QString& error, const QObject* context = nullptr);

    // For views: collect() with the view as its context.
    Q_INVOKABLE QString collectFor(const QString& error, QObject* context) const { return collect(error, context); }
};

}  // namespace nrvn
