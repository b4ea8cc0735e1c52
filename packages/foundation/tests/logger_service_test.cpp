/*
 * Checks the static LoggerService::render, which turns a message, tag, level and time into one
 * ANSI-coloured line. It also checks that a live logger defaults to info and logs its own
 * start-up.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "log_recorder.h"
#include "services/logger_service.h"

using namespace nrvn;

class LoggerServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Each level maps to an ANSI colour code and an upper-case label, for example error to 31 and
    // ERROR.
    void rendersBoldColourTimeTagLabelAndMessage_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("label");
        QTest::newRow("info") << int(LogLevel::info) << "34" << "INFO";
        QTest::newRow("success") << int(LogLevel::success) << "32" << "SUCCESS";
        QTest::newRow("warning") << int(LogLevel::warning) << "33" << "WARNING";
        QTest::newRow("error") << int(LogLevel::error) << "31" << "ERROR";
    }
    void rendersBoldColourTimeTagLabelAndMessage() {
        QFETCH(int, level);
        QFETCH(QString, colour);
        QFETCH(QString, label);
        const QDateTime at(QDate(2025, 3, 1), QTime(18, 4, 9, 512));
        // Expected layout: bold and colour codes, then the time with milliseconds, the tag and the
        // label in brackets, a reset, a space, the message and a final reset.
        QCOMPARE(LoggerService::render("🚀 Initializing services...", "StartupService", LogLevel(level), at),
                 "\x1b[1m\x1b[" + colour + "m[2025-03-01T18:04:09.512][StartupService][" + label +
                     "]\x1b[0m 🚀 Initializing services...\x1b[0m");
    }

    void keepsAMultiLineMessageInOneLine() {
        const QDateTime at(QDate(2025, 1, 2), QTime(0, 0, 0, 5));
        // Newlines inside the message are written as they are, with no header repeated after them.
        QCOMPARE(LoggerService::render("❌ boom\n#0 main", "T", LogLevel::error, at),
                 "\x1b[1m\x1b[31m[2025-01-02T00:00:00.005][T][ERROR]\x1b[0m ❌ boom\n#0 main\x1b[0m");
    }

    void defaultsToInfoAndInitLogsOneSuccessLine() {
        LoggerService logger;
        testing::LogRecorder rec(logger);
        // log with no level records at info. init then adds its own success line tagged Logger
        // Service.
        logger.log("hello", "Tag");
        logger.init();
        QCOMPARE(rec.lines.size(), 2);
        QCOMPARE(rec.lines[0].level, LogLevel::info);
        QCOMPARE(rec.lines[1].message, "✅ Logger Service initialized");
        QCOMPARE(rec.lines[1].tag, "Logger Service");
        QCOMPARE(rec.lines[1].level, LogLevel::success);
    }
};

QTEST_GUILESS_MAIN(LoggerServiceTest)
#include "logger_service_test.moc"
