/*
 * Tests DocsService::openDocs: it builds base/docs/<language>/ from a locale or language code and
 * hands it to a FakeUrlOpener, which records each canOpen and open call instead of launching
 * anything. LogRecorder captures the LoggerService lines, and RemoteConfigService, having no
 * remote data, logs one warning first. init fixes the base to a test address and cleanup clears
 * it.
 */
#include <QTest>

#include <QCoro/QCoroTask>

#include "config/desktop_config.h"
#include "log_recorder.h"
#include "services/docs_service.h"
#include "services/firebase_service.h"
#include "services/logger_service.h"

using namespace nrvn;

namespace {

// canOpen returns the availability given at construction and records the URL it was asked about;
// open records the URL and always succeeds.
class FakeUrlOpener final : public UrlOpener {
public:
    explicit FakeUrlOpener(bool available) : m_available(available) {}
    bool canOpen(const QUrl& url) const override {
        asked.append(url);
        return m_available;
    }
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    // Mutable because canOpen is const and still has to record.
    mutable QList<QUrl> asked;
    QList<QUrl> opened;

private:
    bool m_available;
};

}  // namespace

class DocsServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init() { DesktopConfig::setBaseUrl("https://vendor.test"); }
    void cleanup() { DesktopConfig::setBaseUrl({}); }

    void opensTheDocsInTheLocaleLanguage_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("url");
        QTest::newRow("Spanish") << QLocale(QLocale::Spanish, QLocale::Spain) << "https://vendor.test/docs/es/";
        // The script is dropped: a Simplified Chinese locale still gives "zh".
        QTest::newRow("Chinese, script ignored")
            << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China) << "https://vendor.test/docs/zh/";
        QTest::newRow("Catalan") << QLocale(QLocale::Catalan) << "https://vendor.test/docs/ca/";
    }
    void opensTheDocsInTheLocaleLanguage() {
        QFETCH(QLocale, locale);
        QFETCH(QString, url);
        LoggerService logger;
        testing::LogRecorder rec(logger);
        RemoteConfigService remoteConfig(logger);
        FakeUrlOpener opener(true);
        DocsService service(remoteConfig, logger, opener);

        QCoro::waitFor(service.openDocs(locale));

        QCOMPARE(opener.opened, QList<QUrl>{QUrl(url)});
        // Exactly two lines: the remote-config warning, then the opening line from DocsService.
        QCOMPARE(rec.lines.size(), 2);
        QCOMPARE(rec.lines[0].message, "⚠️ Remote config not available, returning empty string");
        QCOMPARE(rec.lines[0].tag, "RemoteConfigService");
        QCOMPARE(rec.lines[1].message, "Opening docs in browser: " + url);
        QCOMPARE(rec.lines[1].tag, "DocsService");
        QCOMPARE(rec.lines[1].level, LogLevel::info);
    }

    void languageCodesAreCanonical() {
        LoggerService logger;
        RemoteConfigService remoteConfig(logger);
        FakeUrlOpener opener(true);
        DocsService service(remoteConfig, logger, opener);

        QCoro::waitFor(service.openDocs(QStringLiteral("pt")));
        // "pt" is kept as is, while the old code "iw" comes out as "he".
        QCoro::waitFor(service.openDocs(QStringLiteral("iw")));

        QCOMPARE(opener.opened, (QList<QUrl>{QUrl("https://vendor.test/docs/pt/"), QUrl("https://vendor.test/docs/he/")}));
    }

    void unopenableAddressIsOnlyLogged() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        RemoteConfigService remoteConfig(logger);
        FakeUrlOpener opener(false);
        DocsService service(remoteConfig, logger, opener);

        QCoro::waitFor(service.openDocs(QStringLiteral("de")));

        const QString url = "https://vendor.test/docs/de/";
        // The address is offered to canOpen once; when it is refused, open is never called.
        QCOMPARE(opener.asked, QList<QUrl>{QUrl(url)});
        QVERIFY(opener.opened.isEmpty());
        QCOMPARE(rec.messagesWithTag("DocsService"),
                 QStringList({"Opening docs in browser: " + url, "Failed to open docs URL: " + url}));
        // Only the failure line is at error level; every line before it is below that.
        QCOMPARE(rec.lines.last().level, LogLevel::error);
        for (const auto& line : rec.lines.mid(0, rec.lines.size() - 1)) QVERIFY(line.level != LogLevel::error);
    }
};

QTEST_GUILESS_MAIN(DocsServiceTest)
#include "docs_service_test.moc"
