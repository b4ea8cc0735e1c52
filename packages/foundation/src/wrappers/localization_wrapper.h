#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "locales/localization.h"

namespace nrvn {

class LocalizationWrapperAttached;

// The facility as the views see it (its properties and invokables), for the
// tools that check the views; views never create one.
struct LocalizationForeign {
    Q_GADGET
    QML_FOREIGN(nrvn::Localization)
    QML_ANONYMOUS
};

// Puts the localisation facility around the views inside it: on completion it
// takes the facility of the registered LocalizationService, installs its
// translator (so that qsTrId() answers from the current language) and
// retranslates every view when the language changes. Views reach the facility
// through the attached property LocalizationWrapper.localization.
class LocalizationWrapper : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(nrvn::LocalizationWrapperAttached)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(nrvn::Localization* localization READ localization NOTIFY localizationChanged)
public:
    explicit LocalizationWrapper(QQuickItem* parent = nullptr);
    ~LocalizationWrapper() override;

    // The translations' location, for the record: the loader knows it.
    QString path() const { return m_path; }
    void setPath(const QString& path);
    Localization* localization() const { return m_localization; }

    // The facility that serves a view: that of the nearest wrapper around it,
    // else that of a wrapper in the same window (popups and dialogs live in
    // the window's overlay, beside the wrapped views). Null when there is none.
    static Localization* of(const QObject* view);
    static LocalizationWrapper* wrapperOf(const QObject* view);

    static LocalizationWrapperAttached* qmlAttachedProperties(QObject* object);

signals:
    void pathChanged();
    void localizationChanged();

protected:
    void componentComplete() override;

private:
    static LocalizationWrapper* findIn(QQuickItem* root);

    QString m_path = Localization::translationsPath();
    QPointer<Localization> m_localization;
};

class LocalizationWrapperAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(nrvn::Localization* localization READ localization NOTIFY localizationChanged)
public:
    explicit LocalizationWrapperAttached(QObject* view);
    Localization* localization() const { return LocalizationWrapper::of(parent()); }

signals:
    // The wrapper around the view completes after the views inside it.
    void localizationChanged();
};

}  // namespace nrvn
