/*
 * Maps navigation modes to their names, and the integer index the host sends back to a mode.
 */
#include "services/navigation_mode.h"

namespace nrvn {

QString navigationModeName(NavigationMode mode) {
    switch (mode) {
        case NavigationMode::threeButton: return QStringLiteral("threeButton");
        case NavigationMode::twoButton: return QStringLiteral("twoButton");
        case NavigationMode::gesture: return QStringLiteral("gesture");
    }
    return {};
}

// Only 0, 1 and 2 give a mode; any other index gives none.
std::optional<NavigationMode> navigationModeFromIndex(qint64 index) {
    if (index < 0 || index > 2) return std::nullopt;
    return static_cast<NavigationMode>(index);
}

}  // namespace nrvn
