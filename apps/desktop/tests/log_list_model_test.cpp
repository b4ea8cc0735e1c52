// LogListModel: newest first by index arithmetic, and row changes that let a
// view keep the rows it has built.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "bloc/server/log_list_model.h"

using namespace nrvn;

namespace {

// Entries are given a fixed date, seconds i % 60 and message i. For example, entries 1 to 3 get
// times 09:05:01 to 09:05:03.
QList<LogEntryPtr> makeEntries(int from, int to) {
    QList<LogEntryPtr> out;
    for (int i = from; i <= to; ++i) out << std::make_shared<LogEntry>(QDateTime(QDate(2026, 1, 2), QTime(9, 5, i % 60)), QString::number(i));
    return out;
}

// Reads messages in row order, so row 0 comes first in the list.
QStringList shown(const LogListModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) out << model.index(row).data(LogListModel::MessageRole).toString();
    return out;
}

}  // namespace

class LogListModelTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheNewestFirst() {
        LogListModel model;
        // The tester checks the model's consistency at every change it signals.
        QAbstractItemModelTester tester(&model);
        model.setEntries(makeEntries(1, 3));
        // Entries are given oldest first and shown reversed, so the last entry, 3, is row 0.
        QCOMPARE(shown(model), (QStringList{"3", "2", "1"}));
        QCOMPARE(model.index(0).data(LogListModel::TimeRole).toString(), QStringLiteral("09:05:03"));
        // The role name "time" is what QML delegates bind to.
        QCOMPARE(model.roleNames().value(LogListModel::TimeRole), QByteArray("time"));
    }

    void newEntriesAreInsertedAtTheTopAndDroppedOnesRemovedAtTheBottom() {
        LogListModel model;
        QAbstractItemModelTester tester(&model);
        const auto all = makeEntries(1, 105);
        // Entries 1 to 100 are shown as rows 0 to 99, with 100 at the top.
        model.setEntries(all.mid(0, 100));

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Two arrive: the two oldest go.
        model.setEntries(all.mid(2, 100));
        QCOMPARE(removed.size(), 1);
        // rowsRemoved carries the parent, then the first row, then the last row.
        QCOMPARE(removed.first().at(1).toInt(), 98);
        QCOMPARE(removed.first().at(2).toInt(), 99);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 1);
        // No reset, so a view keeps the 98 rows that stayed.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(shown(model).first(), QStringLiteral("102"));
        QCOMPARE(shown(model).last(), QStringLiteral("3"));
    }

    void aListThatIsNotAContinuationIsAReset() {
        LogListModel model;
        QAbstractItemModelTester tester(&model);
        model.setEntries(makeEntries(1, 3));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setEntries({});
        QCOMPARE(model.rowCount(), 0);
        model.setEntries(makeEntries(1, 2));
        // A continuation is judged by the entry objects, so equal times and messages held in new
        // shared pointers do not count as one.
        model.setEntries(makeEntries(1, 2));  // same values, other entries
        // Of the three calls after the spy was attached, two reset the model.
        QCOMPARE(reset.size(), 2);
        QCOMPARE(shown(model), (QStringList{"2", "1"}));
    }
};

QTEST_GUILESS_MAIN(LogListModelTest)
#include "log_list_model_test.moc"
