/*
 * Checks that constructing a MarkdownViewerService resolves the lazily registered GuidesService at
 * once, and that the locator calls the factory only once. A second viewer on the same locator gets
 * the existing instance instead of a new one.
 */
#include <QTest>

#include "di/service_locator.h"
#include "services/guides_service.h"
#include "services/logger_service.h"
#include "services/markdown_viewer_service.h"

using namespace nrvn;

class MarkdownViewerServiceTest : public QObject {
    Q_OBJECT
private slots:
    void constructionCreatesTheLazyGuidesService() {
        ServiceLocator locator;
        LoggerService& logger = locator.registerSingleton(std::make_unique<LoggerService>());
        int guidesCreated = 0;
        // The counter is captured by reference, so the test sees each time the locator calls the
        // factory.
        locator.registerLazySingleton<GuidesService>([&] {
            ++guidesCreated;
            return std::make_unique<GuidesService>(logger);
        });

        MarkdownViewerService viewer(locator);
        // A count of 1 straight after construction shows that constructing the viewer creates the
        // service, not some later use of it.
        QCOMPARE(guidesCreated, 1);
        MarkdownViewerService again(locator);
        QCOMPARE(guidesCreated, 1);
    }
};

QTEST_GUILESS_MAIN(MarkdownViewerServiceTest)
#include "markdown_viewer_service_test.moc"
