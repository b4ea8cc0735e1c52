/*
 * Tests the service locator. A lazy registration runs its factory once, on the first lookup, and
 * hands out that same instance afterwards. Looking up an unregistered type throws, and so does
 * registering a type a second time. Services are destroyed newest first, so a service still holds
 * live references to the ones it was built from.
 */
#include <QTest>

#include "di/service_locator.h"

using namespace nrvn;

namespace {
struct Counter {
    static inline int created = 0;
    static inline int destroyed = 0;
    Counter() { ++created; }
    ~Counter() { ++destroyed; }
};
struct DependsOnCounter {
    explicit DependsOnCounter(Counter& c) : counter(c) {}
    // This records whether any Counter had been destroyed yet, which tells whether the referenced
    // Counter was still alive at this point.
    ~DependsOnCounter() { counterAliveAtDestruction = Counter::destroyed == 0; }
    Counter& counter;
    static inline bool counterAliveAtDestruction = false;
};
struct NeverRegistered {};
}  // namespace

class ServiceLocatorTest : public QObject {
    Q_OBJECT
private slots:
    void lazyServicesAreCreatedOnceOnFirstLookup() {
        ServiceLocator locator;
        locator.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); });
        QCOMPARE(Counter::created, 0);
        Counter& a = locator.get<Counter>();
        Counter& b = locator.get<Counter>();
        QCOMPARE(&a, &b);
        QCOMPARE(Counter::created, 1);
    }

    void unknownTypesAndSecondRegistrationsFail() {
        ServiceLocator locator;
        QVERIFY_THROWS_EXCEPTION(ServiceNotRegistered, locator.get<NeverRegistered>());
        locator.registerSingleton(std::make_unique<NeverRegistered>());
        QVERIFY(locator.isRegistered<NeverRegistered>());
        QVERIFY_THROWS_EXCEPTION(ServiceAlreadyRegistered, locator.registerSingleton(std::make_unique<NeverRegistered>()));
    }

    void servicesAreDestroyedNewestFirst() {
        // The counters are static and shared between tests; the lazy test leaves created at 1, so
        // they are reset here.
        Counter::created = Counter::destroyed = 0;
        {
            ServiceLocator locator;
            locator.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); });
            // The Counter is created by this get before DependsOnCounter exists, which makes
            // DependsOnCounter the newer service.
            locator.registerSingleton(std::make_unique<DependsOnCounter>(locator.get<Counter>()));
        }
        QVERIFY(DependsOnCounter::counterAliveAtDestruction);
        QCOMPARE(Counter::destroyed, 1);
    }
};

QTEST_GUILESS_MAIN(ServiceLocatorTest)
#include "service_locator_test.moc"
