#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QMetaProperty>
#include <QSignalSpy>
#include <QStringList>

namespace nrvn::testing {

// Records which of an object's own properties signalled a change.
class PropertyNotifications {
public:
    explicit PropertyNotifications(const QObject* object) {
        const QMetaObject* meta = object->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                m_spies.emplace_back(property.name(), std::make_unique<QSignalSpy>(object, property.notifySignal()));
        }
    }

    // The properties that notified, once per signal, in declaration order.
    QStringList notified() const {
        QStringList out;
        for (const auto& [name, spy] : m_spies)
            for (qsizetype i = 0; i < spy->size(); ++i) out << name;
        return out;
    }

    void clear() {
        for (auto& entry : m_spies) entry.second->clear();
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};

}  // namespace nrvn::testing
