/*
 * Keeps one entry per registered type in a hash map and creates lazy instances in resolve. Every
 * instance, ready or lazy, is also appended to a creation list, whose order decides destruction in
 * reset and in the destructor.
 */
#include "di/service_locator.h"

namespace nrvn {

ServiceLocator& ServiceLocator::instance() {
    static ServiceLocator locator;
    return locator;
}

ServiceLocator::~ServiceLocator() { reset(); }

void ServiceLocator::reset() {
    // Clearing the map first leaves m_creationOrder with the last references, so the loop below
    // alone decides the order of destruction.
    m_entries.clear();
    // Later services may hold references to earlier ones: destroy newest first.
    while (!m_creationOrder.empty()) m_creationOrder.pop_back();
}

ServiceLocator::Entry& ServiceLocator::add(const std::type_info& type) {
    auto [it, inserted] = m_entries.try_emplace(std::type_index(type));
    // A second registration of a type throws and leaves the first entry as it was.
    if (!inserted) throw ServiceAlreadyRegistered(type.name());
    return it->second;
}

void* ServiceLocator::resolve(const std::type_info& type) {
    auto it = m_entries.find(std::type_index(type));
    if (it == m_entries.end()) throw ServiceNotRegistered(type.name());
    Entry& entry = it->second;
    // The factory runs only on the first lookup; if it throws, the instance stays empty and the
    // next lookup tries again.
    if (!entry.instance) {
        entry.instance = entry.factory();
        m_creationOrder.push_back(entry.instance);
    }
    return entry.instance.get();
}

}  // namespace nrvn
