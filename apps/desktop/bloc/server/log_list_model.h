#pragma once

#include <QAbstractListModel>
#include <QList>

#include "models/log_entry.h"

namespace nrvn {

// The state's log entries for a list view, newest first. Rows map onto the
// state's oldest-first list by index arithmetic; a new list is turned into
// row insertions at the top and removals at the bottom where it can be, so
// that a view keeps the rows it already built.
class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TimeRole = Qt::UserRole + 1, MessageRole };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<LogEntryPtr>& entries);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<LogEntryPtr> m_entries;  // oldest first, as the state keeps them
};

}  // namespace nrvn
