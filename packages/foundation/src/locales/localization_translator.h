#pragma once

#include <QTranslator>

namespace nrvn {

class Localization;

// Lets qsTrId("info.ipAddress") answer from the current translations. Only
// id-based lookups (no context) are answered, so Qt's own control texts still
// come from Qt's translators; an id without a translation comes back as the id.
class LocalizationTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit LocalizationTranslator(const Localization& localization, QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    const Localization& m_localization;
};

}  // namespace nrvn
