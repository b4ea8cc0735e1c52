#pragma once

#include <optional>

#include <QString>
#include <QtGlobal>

namespace nrvn {

// How the host platform's system navigation is operated; the index is what
// the host channel carries.
enum class NavigationMode { threeButton = 0, twoButton = 1, gesture = 2 };

// "threeButton", "twoButton", "gesture".
QString navigationModeName(NavigationMode mode);
std::optional<NavigationMode> navigationModeFromIndex(qint64 index);

}  // namespace nrvn
