/*
 * Checks the order in which DesktopConfig picks its base URL (built-in value, then
 * NORVANE_BASE_URL, then setBaseUrl) and that the docs, download and update-file links are all
 * built on that base; cleanup clears both sources after each row.
 */
#include <QTest>

#include "config/desktop_config.h"

using namespace nrvn;

class DesktopConfigTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        // An empty value removes the override, as the "built-in" row relies on.
        DesktopConfig::setBaseUrl({});
        qunsetenv("NORVANE_BASE_URL");
    }

    void vendorLinksFollowTheBaseUrl_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("base");
        QTest::newRow("built-in") << "" << "" << "https://norvane.example";
        // The trailing slash from the environment is dropped, so the links join as base + "/docs".
        QTest::newRow("environment") << "http://127.0.0.1:8000/" << "" << "http://127.0.0.1:8000";
        QTest::newRow("setter wins") << "http://127.0.0.1:8000" << "http://127.0.0.1:9000" << "http://127.0.0.1:9000";
    }
    void vendorLinksFollowTheBaseUrl() {
        QFETCH(QString, environment);
        QFETCH(QString, override);
        QFETCH(QString, base);
        if (!environment.isEmpty()) qputenv("NORVANE_BASE_URL", environment.toUtf8());
        DesktopConfig::setBaseUrl(override);

        QCOMPARE(DesktopConfig::baseUrl(), base);
        QCOMPARE(DesktopConfig::docsBaseUrl(), base + "/docs");
        QCOMPARE(DesktopConfig::downloadUrl(), base + "/#download");
        QCOMPARE(DesktopConfig::updateFileUrl(), base + "/latest_version_linux.txt");
    }
};

QTEST_GUILESS_MAIN(DesktopConfigTest)
#include "desktop_config_test.moc"
