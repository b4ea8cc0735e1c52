#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace nrvn {

// The system clipboard for QML, which has no access of its own.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE void setText(const QString& text);
    Q_INVOKABLE QString text() const;
};

}  // namespace nrvn
