/*
 * Creates a view from the application's QML resource module and fits it into the window's content
 * item. If the view fails to load, the error goes to ErrorHandler and ErrorWidgetScreen is created
 * instead, with the error as its details. If that also fails, or the root object is not a
 * QQuickItem, nothing is shown and null is returned.
 */
#include "shell/view_loader.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include "shell/error/error_handler.h"

namespace nrvn {
namespace {

QObject* create(QQmlEngine& engine, const QString& path, const QVariantMap& properties, QString* error) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Norvane/Desktop/") + path));
    // Creating from a component that failed to load is not safe in this Qt.
    QObject* view = component.isError() ? nullptr : component.createWithInitialProperties(properties);
    // error is filled only on failure, and the fallback call passes null because its own error
    // goes nowhere.
    if (!view && error) *error = component.errorString().trimmed();
    return view;
}

}  // namespace

QQuickItem* showView(QQmlEngine& engine, QQuickWindow& window, const QString& path, const QVariantMap& properties) {
    QString error;
    QObject* view = create(engine, path, properties, &error);
    if (!view) {
        ErrorHandler::instance().handleError(error);
        view = create(engine, QStringLiteral("shell/error/ErrorWidgetScreen.qml"), {{"details", error}}, nullptr);
    }
    auto* item = qobject_cast<QQuickItem*>(view);
    // A root object that is not visual is deleted so it is not left without an owner.
    if (!item) {
        delete view;
        return nullptr;
    }
    // Both parents are needed. setParent makes the content item own the object, and setParentItem
    // places it in the scene so it is drawn.
    item->setParent(window.contentItem());
    item->setParentItem(window.contentItem());
    QQmlProperty(item, QStringLiteral("anchors.fill")).write(QVariant::fromValue(window.contentItem()));
    return item;
}

}  // namespace nrvn
