/*
 * Checks the Locale value type. Data-driven rows feed Locale::fromString the text forms a locale
 * can arrive in, then compare the language, script, country and canonical codes it splits out. Two
 * further slots check that a country keeps a locale apart from a bare language in equality and in
 * toString, and that fromQLocale keeps language and country while the C locale yields an empty
 * Locale.
 */
#include <QTest>

#include "locales/locale.h"

using namespace nrvn;

class LocaleTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the input and the four expected codes, with empty strings for parts the text
    // lacks. Hyphens work like underscores, encoding suffixes and @ modifiers are dropped, and the
    // canonical code is the language alone.
    void parsesItsTextForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("language alone") << "es" << "es" << "" << "" << "es";
        QTest::newRow("with country") << "pt_BR" << "pt" << "" << "BR" << "pt";
        QTest::newRow("hyphenated") << "pt-BR" << "pt" << "" << "BR" << "pt";
        QTest::newRow("with script") << "zh_Hans_CN" << "zh" << "Hans" << "CN" << "zh";
        QTest::newRow("system form") << "de_DE.UTF-8" << "de" << "" << "DE" << "de";
        QTest::newRow("modifier") << "ca_ES@valencia" << "ca" << "" << "ES" << "ca";
        // The language code stays as written, while the canonical code maps the old code to its
        // current one, so iw gives he.
        QTest::newRow("deprecated code") << "iw_IL" << "iw" << "" << "IL" << "he";
        // An unknown code keeps its case in languageCode but is lowercased in the canonical form.
        QTest::newRow("unknown code") << "XX" << "XX" << "" << "" << "xx";
    }
    void parsesItsTextForms() {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, script);
        QFETCH(QString, country);
        QFETCH(QString, canonical);
        const Locale locale = Locale::fromString(text);
        QCOMPARE(locale.languageCode(), language);
        QCOMPARE(locale.scriptCode(), script);
        QCOMPARE(locale.countryCode(), country);
        QCOMPARE(locale.canonicalLanguageCode(), canonical);
    }

    void aBareLanguageDiffersFromACountrysLanguage() {
        // A country makes a distinct locale, and toString joins the parts with an underscore.
        QVERIFY(Locale("es") != Locale("es", "ES"));
        QCOMPARE(Locale("es", "ES").toString(), QStringLiteral("es_ES"));
        QCOMPARE(Locale::fromString(u"es").toString(), QStringLiteral("es"));
    }

    void qtLocalesKeepLanguageAndCountry() {
        QCOMPARE(Locale::fromQLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)).toString(), QStringLiteral("pt_BR"));
        // QLocale::c() carries no language a Locale can hold, so the result is empty.
        QVERIFY(Locale::fromQLocale(QLocale::c()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(LocaleTest)
#include "locale_test.moc"
