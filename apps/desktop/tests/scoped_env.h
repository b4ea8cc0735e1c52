/*
 * Saves each variable's earlier value, or that it was unset, on every set call, and the destructor
 * writes these back newest first. A name set twice in one scope therefore ends with the value it
 * had before the first set. Copying is deleted, so one object alone restores a given list.
 */
#pragma once

// Sets environment variables for the length of a scope and restores them.

#include <QByteArray>
#include <QList>
#include <optional>
#include <utility>

namespace nrvn::testing {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                qputenv(it->first.constData(), *it->second);
            } else {
                qunsetenv(it->first.constData());
            }
        }
    }

    // An absent value unsets the variable.
    void set(const QByteArray& name, const std::optional<QByteArray>& value) {
        // The earlier state is taken before the change, and an unset variable is kept apart from
        // one set to an empty value.
        m_saved.append({name, qEnvironmentVariableIsSet(name.constData())
                                  ? std::optional<QByteArray>(qgetenv(name.constData()))
                                  : std::nullopt});
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

}  // namespace nrvn::testing
