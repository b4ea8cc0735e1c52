/*
 * Forwards both calls to the application's clipboard, writing and reading its plain text.
 */
#include "presentation/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace nrvn {

void Clipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString Clipboard::text() const {
    return QGuiApplication::clipboard()->text();
}

}  // namespace nrvn
