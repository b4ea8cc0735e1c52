#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace nrvn {

// One process-wide registry keyed by type: each registered type has exactly
// one instance, either handed in ready or created on first lookup. Nothing is
// removed while the application runs; instances are destroyed in the reverse
// order of their creation when the registry is reset or the process ends.
class ServiceLocator {
public:
    static ServiceLocator& instance();

    ServiceLocator() = default;
    ~ServiceLocator();
    ServiceLocator(const ServiceLocator&) = delete;
    ServiceLocator& operator=(const ServiceLocator&) = delete;

    template <typename T>
    T& registerSingleton(std::unique_ptr<T> service) {
        Entry& entry = add(typeid(T));
        T* raw = service.get();
        entry.instance = std::shared_ptr<void>(service.release(), [](void* p) { delete static_cast<T*>(p); });
        m_creationOrder.push_back(entry.instance);
        return *raw;
    }

    template <typename T>
    void registerLazySingleton(std::function<std::unique_ptr<T>()> factory) {
        Entry& entry = add(typeid(T));
        entry.factory = [factory = std::move(factory)]() -> std::shared_ptr<void> {
            return std::shared_ptr<void>(factory().release(), [](void* p) { delete static_cast<T*>(p); });
        };
    }

    // The one instance of T, created now if it was registered lazily. Looking
    // up a type that was never registered is a programming error.
    template <typename T>
    T& get() {
        return *static_cast<T*>(resolve(typeid(T)));
    }

    template <typename T>
    bool isRegistered() const {
        return m_entries.contains(std::type_index(typeid(T)));
    }

    // Drops every registration (tests start each case from an empty registry).
    void reset();

private:
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
    };

    Entry& add(const std::type_info& type);
    void* resolve(const std::type_info& type);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::shared_ptr<void>> m_creationOrder;
};

class ServiceNotRegistered : public std::logic_error {
public:
    explicit ServiceNotRegistered(const std::string& type) : std::logic_error("service not registered: " + type) {}
};

class ServiceAlreadyRegistered : public std::logic_error {
public:
    explicit ServiceAlreadyRegistered(const std::string& type)
        : std::logic_error("service already registered: " + type) {}
};

// Shorthand for ServiceLocator::instance().get<T>().
template <typename T>
T& locate() {
    return ServiceLocator::instance().get<T>();
}

}  // namespace nrvn
