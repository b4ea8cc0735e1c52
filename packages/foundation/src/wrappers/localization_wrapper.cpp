/*
 * Links the LocalizationService's facility to a QML item tree. On completion the wrapper installs
 * the facility's translator for the whole application, retranslates the QML engine at once and
 * again on every locale change, and announces the facility; the destructor removes the translator.
 * Views find their wrapper through the attached object, which searches the item's parents and then
 * the window's visual tree, and it re-emits the wrapper's change signal.
 */
#include "wrappers/localization_wrapper.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>

#include "di/service_locator.h"
#include "services/localization_service.h"

namespace nrvn {

LocalizationWrapper::LocalizationWrapper(QQuickItem* parent) : QQuickItem(parent) {}

LocalizationWrapper::~LocalizationWrapper() {
    // The QPointer is null when no service was registered or the facility has gone, so a
    // translator is removed only if one is reachable.
    if (m_localization) QCoreApplication::removeTranslator(&m_localization->translator());
}

void LocalizationWrapper::setPath(const QString& path) {
    // An unchanged value emits nothing, so QML bindings are not notified needlessly.
    if (path == m_path) return;
    m_path = path;
    emit pathChanged();
}

void LocalizationWrapper::componentComplete() {
    QQuickItem::componentComplete();
    ServiceLocator& locator = ServiceLocator::instance();
    if (!locator.isRegistered<LocalizationService>()) return;  // views then show their keys
    m_localization = &locator.get<LocalizationService>().localization();
    QCoreApplication::installTranslator(&m_localization->translator());
    // Retranslating on each locale change makes qsTrId bindings re-evaluate in the new language.
    connect(m_localization, &Localization::localeChanged, this, [this] {
        if (QQmlEngine* engine = qmlEngine(this)) engine->retranslate();
    });
    // Done once now as well, because the views inside completed before the translator was
    // installed.
    if (QQmlEngine* engine = qmlEngine(this)) engine->retranslate();
    // Attached objects that connected earlier read the facility again on this signal.
    emit localizationChanged();
}

Localization* LocalizationWrapper::of(const QObject* view) {
    const LocalizationWrapper* wrapper = wrapperOf(view);
    return wrapper ? wrapper->localization() : nullptr;
}

LocalizationWrapper* LocalizationWrapper::wrapperOf(const QObject* view) {
    // A view that is not an item itself (a popup, say) belongs to the item that holds it.
    while (view && !qobject_cast<const QQuickItem*>(view)) view = view->parent();
    const auto* item = qobject_cast<const QQuickItem*>(view);
    for (auto* i = const_cast<QQuickItem*>(item); i; i = i->parentItem())
        if (auto* wrapper = qobject_cast<LocalizationWrapper*>(i)) return wrapper;
    // Falls back to searching the whole window, which finds the wrapper for items in an overlay
    // beside it.
    if (item && item->window()) return findIn(item->window()->contentItem());
    return nullptr;
}

LocalizationWrapper* LocalizationWrapper::findIn(QQuickItem* root) {
    // Along the visual tree: items made by QML need not be QObject children of their parents.
    for (QQuickItem* child : root->childItems()) {
        // Depth-first: a child that is a wrapper is returned before its descendants or its later
        // siblings are searched.
        if (auto* wrapper = qobject_cast<LocalizationWrapper*>(child)) return wrapper;
        if (auto* wrapper = findIn(child)) return wrapper;
    }
    return nullptr;
}

LocalizationWrapperAttached* LocalizationWrapper::qmlAttachedProperties(QObject* object) {
    return new LocalizationWrapperAttached(object);
}

// Parented to the view, so the attached object is deleted along with it.
LocalizationWrapperAttached::LocalizationWrapperAttached(QObject* view) : QObject(view) {
    // Looked up once at creation; if no wrapper is found then, the signal stays unconnected,
    // though localization() still searches again on every read.
    if (LocalizationWrapper* wrapper = LocalizationWrapper::wrapperOf(view))
        connect(wrapper, &LocalizationWrapper::localizationChanged, this,
                &LocalizationWrapperAttached::localizationChanged);
}

}  // namespace nrvn
