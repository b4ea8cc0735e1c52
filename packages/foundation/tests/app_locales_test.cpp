/*
 * Checks the AppLocales table: the order of its supported locales, the mapping from a locale to
 * its language key, and the native name for each key. The data-driven cases show that only an
 * exact language code matches; a locale with a country or a script, an unknown language or an
 * empty string all map to "english".
 */
#include <QTest>

#include "locales/app_locales.h"

using namespace nrvn;

class AppLocalesTest : public QObject {
    Q_OBJECT
private slots:
    void tableIsInGridOrder() {
        QStringList codes;
        for (const Locale& locale : AppLocales::supportedLocales()) codes << locale.toString();
        QCOMPARE(codes, QStringList({"en", "es", "ca", "fr", "de", "it", "pt", "ru", "tr", "hi", "zh"}));
    }

    void keyByLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::newRow("en") << "en" << "english";
        QTest::newRow("es") << "es" << "spanish";
        QTest::newRow("ca") << "ca" << "catalan";
        QTest::newRow("pt") << "pt" << "portuguese";
        QTest::newRow("zh") << "zh" << "chinese";
        // es_ES is not reduced to es: any locale that does not equal a table entry falls back to
        // english.
        QTest::newRow("with a country") << "es_ES" << "english";
        QTest::newRow("with a script") << "zh_Hans" << "english";
        QTest::newRow("not in the table") << "ja" << "english";
        QTest::newRow("empty") << "" << "english";
    }
    void keyByLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QCOMPARE(AppLocales::keyByLocale(Locale::fromString(locale)), key);
    }

    void name_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("hindi") << "hindi" << "हिन्दी";
        QTest::newRow("english") << "english" << "English";
        QTest::newRow("catalan") << "catalan" << "Català";
        QTest::newRow("chinese") << "chinese" << "中文";
        // Names are looked up by key, so an unknown key or a bare language code gives an empty
        // string.
        QTest::newRow("unknown") << "klingon" << "";
        QTest::newRow("a language code is no key") << "hi" << "";
    }
    void name() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(AppLocales::name(key), name);
    }
};

QTEST_GUILESS_MAIN(AppLocalesTest)
#include "app_locales_test.moc"
