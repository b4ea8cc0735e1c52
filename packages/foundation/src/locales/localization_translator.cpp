/*
 * Answers Qt's translation calls from Localization::lookup. Only calls without a context, as
 * qsTrId makes, are served, and a missing key or a call that is not served returns an empty
 * string.
 */
#include "locales/localization_translator.h"

#include "locales/localization.h"

namespace nrvn {

LocalizationTranslator::LocalizationTranslator(const Localization& localization, QObject* parent)
    : QTranslator(parent), m_localization(localization) {}

QString LocalizationTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
    if ((context && *context) || !sourceText) return {};
    return m_localization.lookup(QString::fromUtf8(sourceText)).value_or(QString());
}

}  // namespace nrvn
