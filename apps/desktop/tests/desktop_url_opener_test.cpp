/*
 * Checks DesktopUrlOpener::canOpen against a PATH that does or does not hold a fake xdg-open that
 * only exits 0, so only http and https addresses with a handler on PATH are accepted. BROWSER and
 * DEFAULT_BROWSER are unset for the run and restored afterwards, along with PATH.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "services/desktop_url_opener.h"

using namespace nrvn;

// Only canOpen is exercised: open would launch a real browser.
class DesktopUrlOpenerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // qgetenv returns a null array for an unset variable, so isNull in cleanupTestCase
        // restores only the variables that were set.
        m_savedPath = qgetenv("PATH");
        m_savedBrowser = qgetenv("BROWSER");
        m_savedDefaultBrowser = qgetenv("DEFAULT_BROWSER");
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        QVERIFY(m_withHandler.isValid() && m_withoutHandler.isValid());
        QFile fake(m_withHandler.filePath("xdg-open"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\nexit 0\n");
        fake.close();
        // The file is created without execute bits; this gives the owner read, write and execute.
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void cleanupTestCase() {
        qputenv("PATH", m_savedPath);
        if (!m_savedBrowser.isNull()) qputenv("BROWSER", m_savedBrowser);
        if (!m_savedDefaultBrowser.isNull()) qputenv("DEFAULT_BROWSER", m_savedDefaultBrowser);
    }

    void offersOnlyWebAddressesWithAHandler_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("expected");
        QTest::newRow("https") << "https://norvane.example/docs/en/" << true << true;
        QTest::newRow("http") << "http://127.0.0.1:8000/" << true << true;
        // A valid https address with a PATH that has no xdg-open must still be refused.
        QTest::newRow("no handler") << "https://norvane.example/" << false << false;
        QTest::newRow("file") << "file:///etc/hostname" << true << false;
        QTest::newRow("mailto") << "mailto:support@norvane.example" << true << false;
        QTest::newRow("relative") << "docs/en/" << true << false;
    }
    void offersOnlyWebAddressesWithAHandler() {
        QFETCH(QString, url);
        QFETCH(bool, handler);
        QFETCH(bool, expected);
        // PATH is replaced entirely, so only the chosen temporary directory is searched.
        qputenv("PATH", (handler ? m_withHandler : m_withoutHandler).path().toUtf8());
        QCOMPARE(DesktopUrlOpener::instance().canOpen(QUrl(url)), expected);
    }

private:
    QTemporaryDir m_withHandler;
    QTemporaryDir m_withoutHandler;
    QByteArray m_savedPath;
    QByteArray m_savedBrowser;
    QByteArray m_savedDefaultBrowser;
};

QTEST_MAIN(DesktopUrlOpenerTest)
#include "desktop_url_opener_test.moc"
