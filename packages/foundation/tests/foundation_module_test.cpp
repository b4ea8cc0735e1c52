/*
 * Tests configureFoundationDependencies against a table of the services it must register, in
 * order. One test runs the module on an empty locator and checks that every service is present and
 * built from the config. The other test, once for each row of the table, pre-registers a spare
 * instance of that row's service. The module's own registration of that service then throws
 * ServiceAlreadyRegistered, and the test checks that exactly the rows up to and including that one
 * are registered, which pins down the order.
 */
#include <functional>

#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "config/foundation_config.h"
#include "di/foundation_module.h"
#include "di/service_locator.h"
#include "locales/app_locales.h"
#include "services/firebase_service.h"
#include "services/guides_service.h"
#include "services/localization_service.h"
#include "services/logger_service.h"
#include "services/navigation_mode_service.h"
#include "services/preferences_store.h"
#include "task_failure.h"

using namespace nrvn;

namespace {

// An empty subclass, because the config only needs some FirebaseOptionsProvider.
struct DesktopOptions : FirebaseOptionsProvider {};

// Instances the table below pre-registers to find where registration stops.
struct Spares {
    // The spare store gets its own file, so it does not share the module's prefs.ini.
    explicit Spares(const QString& prefsPath) : prefs(prefsPath) {}
    LoggerService logger;
    PreferencesStore prefs;
};

struct Registration {
    QString name;
    // Both functions are stored as std::function so that rows for different service types fit in
    // one list.
    std::function<bool(const ServiceLocator&)> isRegistered;
    std::function<void(ServiceLocator&, Spares&)> registerSpare;
};

// Builds a row for T: the check asks the locator for T, and the register function builds a spare
// with make and hands it over as a singleton.
template <typename T>
Registration entry(const char* name, std::function<std::unique_ptr<T>(Spares&)> make) {
    return {QString::fromLatin1(name), [](const ServiceLocator& l) { return l.isRegistered<T>(); },
            [make](ServiceLocator& l, Spares& s) { l.registerSingleton(make(s)); }};
}

// The order in which the module must register its services.
const QList<Registration>& expectedOrder() {
    // Static, so the data rows and the test bodies index the same list.
    static const QList<Registration> order = {
        entry<PreferencesStore>("PreferencesStore",
                                [](Spares& s) { return std::make_unique<PreferencesStore>(s.prefs.path()); }),
        entry<LoggerService>("LoggerService", [](Spares&) { return std::make_unique<LoggerService>(); }),
        entry<FirebaseService>("FirebaseService",
                               [](Spares& s) { return std::make_unique<FirebaseService>(s.logger, "spare"); }),
        entry<FirebaseCrashlyticsService>("FirebaseCrashlyticsService", [](Spares& s) {
            return std::make_unique<FirebaseCrashlyticsService>(s.logger, "spare");
        }),
        entry<RemoteConfigService>("RemoteConfigService",
                                   [](Spares& s) { return std::make_unique<RemoteConfigService>(s.logger); }),
        entry<GuidesService>("GuidesService", [](Spares& s) { return std::make_unique<GuidesService>(s.logger); }),
        entry<LocalizationService>("LocalizationService", [](Spares& s) {
            // An empty locale list and an en fallback are enough, since only the registration
            // matters here.
            return std::make_unique<LocalizationService>(s.logger, s.prefs, QList<Locale>{}, Locale("en"));
        }),
        entry<NavigationModeService>("NavigationModeService", [](Spares& s) {
            return std::make_unique<NavigationModeService>(s.logger, std::make_unique<NavigationModeAPI>());
        }),
    };
    return order;
}

}  // namespace

class FoundationModuleTest : public QObject {
    Q_OBJECT
private slots:
    void registersEveryServiceWithTheConfig() {
        ServiceLocator locator;
        // waitFor blocks until the setup coroutine has finished.
        QCoro::waitFor(configureFoundationDependencies(config(), locator));
        for (const Registration& r : expectedOrder()) QVERIFY2(r.isRegistered(locator), qPrintable(r.name));

        // The store uses the path from config(), which shows that the module passes
        // preferencesPath through.
        QCOMPARE(locator.get<PreferencesStore>().path(), m_dir.filePath("prefs.ini"));
        auto& localization = locator.get<LocalizationService>();
        QCOMPARE(localization.supportedLocales(), AppLocales::supportedLocales());
        QCOMPARE(localization.fallbackLocale(), Locale("en"));
        QCOMPARE(locator.get<FirebaseService>().name(), QStringLiteral("Firebase Service"));
        QCOMPARE(locator.get<FirebaseCrashlyticsService>().name(), QStringLiteral("Firebase Crashlytics Service"));
        // With no host answering, the service keeps threeButton.
        QCOMPARE(locator.get<NavigationModeService>().navigationMode(), NavigationMode::threeButton);
    }

    // Each row registers one service beforehand, so the module stops at exactly
    // that service: everything before it must be registered, nothing after it.
    void registersInOrder_data() {
        QTest::addColumn<int>("taken");
        // Each row carries only an index into expectedOrder, and the service name serves as the
        // row name so that failures are readable.
        for (int i = 0; i < expectedOrder().size(); ++i)
            QTest::newRow(qPrintable(expectedOrder()[i].name)) << i;
    }
    void registersInOrder() {
        QFETCH(int, taken);
        ServiceLocator locator;
        Spares spares(m_dir.filePath("spare.ini"));
        // The spare fills the slot before the module runs, so the module's own registration of
        // this type is the one that fails.
        expectedOrder()[taken].registerSpare(locator, spares);
        // The module must end with an exception, which is checked below to be
        // ServiceAlreadyRegistered.
        const std::exception_ptr failure = testing::waitForFailure(configureFoundationDependencies(config(), locator));
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(ServiceAlreadyRegistered, std::rethrow_exception(failure));
        for (int i = 0; i < expectedOrder().size(); ++i) {
            const Registration& r = expectedOrder()[i];
            // The row at taken is registered by the spare, and earlier rows by the module before
            // it stopped. Example: taken 2 (FirebaseService) expects PreferencesStore,
            // LoggerService and FirebaseService to be present and the other five absent.
            QVERIFY2(r.isRegistered(locator) == (i <= taken), qPrintable(r.name));
        }
    }

private:
    FoundationConfig config() const {
        FoundationConfig config;
        config.cloudOptionsProvider = std::make_shared<DesktopOptions>();
        config.supportedLocales = AppLocales::supportedLocales();
        // Inside the temporary directory, so the test writes no real user preferences.
        config.preferencesPath = m_dir.filePath("prefs.ini");
        return config;
    }

    // Created once for the test object; both tests put their files here, and QTemporaryDir removes
    // them by default when it is destroyed.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(FoundationModuleTest)
#include "foundation_module_test.moc"
