/*
 * Keeps a newest-first list model in step with the log list the state holds oldest first.
 * setEntries turns each new list into the smallest change it can find: one insertion on a first
 * fill, removals at the bottom and insertions at the top when the new list keeps a tail of the old
 * one, and a reset otherwise. data() reads rows backwards, so row 0 is always the newest entry.
 */
#include "bloc/server/log_list_model.h"

namespace nrvn {

void LogListModel::setEntries(const QList<LogEntryPtr>& entries) {
    if (entries == m_entries) return;
    const qsizetype oldCount = m_entries.size();
    // With no rows yet, the whole list goes in as one insertion; a list that stays empty already
    // returned above.
    if (oldCount == 0) {
        beginInsertRows({}, 0, int(entries.size() - 1));
        m_entries = entries;
        endInsertRows();
        return;
    }
    // The usual change: some of the oldest entries dropped, new ones appended.
    qsizetype dropped = -1;
    if (!entries.isEmpty()) {
        // Entries compare by identity, so this finds where the old list's surviving tail starts.
        // For example, old [a,b,c,d] and new [c,d,e,f] give first 2, kept 2, and the tail c,d
        // matches, so 2 are dropped.
        const qsizetype first = m_entries.indexOf(entries.first());
        const qsizetype kept = oldCount - first;
        if (first >= 0 && kept <= entries.size()
            && std::equal(m_entries.cbegin() + first, m_entries.cend(), entries.cbegin())) {
            dropped = first;
        }
    }
    // A list that shares no such tail, including an empty one, resets the view.
    if (dropped < 0) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
        return;
    }
    if (dropped > 0) {
        // The oldest entries are the bottom rows.
        beginRemoveRows({}, int(oldCount - dropped), int(oldCount - 1));
        m_entries.remove(0, dropped);
        endRemoveRows();
    }
    // After the drop, m_entries equals the start of the new list. In the example, [c,d] leaves 2
    // to add at rows 0 and 1; when nothing was appended, added is 0 and no insertion is made.
    const qsizetype added = entries.size() - m_entries.size();
    if (added > 0) {
        beginInsertRows({}, 0, int(added - 1));
        m_entries = entries;
        endInsertRows();
    }
}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    // Row 0 reads the last, newest entry.
    const LogEntryPtr& entry = m_entries.at(m_entries.size() - 1 - index.row());
    switch (role) {
    case TimeRole:
        return entry->formattedTime();
    case MessageRole:
    // Views that ask for the display text get the message.
    case Qt::DisplayRole:
        return entry->message();
    default:
        return {};
    }
}

QHash<int, QByteArray> LogListModel::roleNames() const {
    return {{TimeRole, "time"}, {MessageRole, "message"}};
}

}  // namespace nrvn
