/*
 * Keeps a list model in step with one channel row of the guide. A viewChanged from the controller,
 * a new controller or a new slot leads to refresh(), which works out the row, stores its channel
 * and hands its cells to _show(). There the difference between old and new cells becomes row
 * removals, insertions and updates rather than a model reset, so attached views can keep their
 * items.
 */
#include "screens/guide_row_model.h"

GuideRowModel::GuideRowModel(QObject *parent) : QAbstractListModel(parent) {}

int GuideRowModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_cells.size());
}

QVariant GuideRowModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_cells.size()) return {};
    const GuideCell &c = m_cells.at(index.row());
    switch (role) {
    case StartRole:
        return c.programme.start;
    case StopRole:
        return c.programme.stop;
    case TitleRole:
    case Qt::DisplayRole:
        return c.programme.title;
    case HoursRole:
        return GuideController::hoursText(c.programme.start, c.programme.stop);
    case OnAirRole:
        return c.onAir;
    case PastRole:
        return c.past;
    case ArchiveRole:
        return c.archive;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideRowModel::roleNames() const {
    return {{StartRole, "start"}, {StopRole, "stop"}, {TitleRole, "title"},    {HoursRole, "hours"},
            {OnAirRole, "onAir"}, {PastRole, "past"}, {ArchiveRole, "archive"}};
}

void GuideRowModel::setController(GuideController *controller) {
    if (m_controller == controller) return;
    // Without this the previous controller would go on triggering refresh() after being replaced.
    disconnect(m_connection);
    m_controller = controller;
    if (controller)
        m_connection = connect(controller, &GuideController::viewChanged, this, &GuideRowModel::refresh);
    emit controllerChanged();
    refresh();
}

void GuideRowModel::setSlot(int slot) {
    if (m_slot == slot) return;
    m_slot = slot;
    emit slotChanged();
    refresh();
}

QString GuideRowModel::placeholder() const {
    return m_controller && m_present && m_cells.isEmpty() ? m_controller->placeholder(m_row) : QString();
}

void GuideRowModel::refresh() {
    // A top row of 10 and slot 3 give row 13. A slot beyond the last channel gets an empty channel
    // and no cells.
    const int row = m_controller ? m_controller->topRow() + m_slot : -1;
    const bool present = m_controller && row >= 0 && row < m_controller->channelCount();
    const LiveChannel channel = present ? m_controller->channels().at(row) : LiveChannel();
    // Compared before the members are overwritten, so scrolling through the hours of one channel
    // does not announce a channel change.
    const bool channelDiffers = row != m_row || present != m_present || channel.id != m_channel.id ||
                                channel.name != m_channel.name || channel.num != m_channel.num ||
                                channel.streamIcon != m_channel.streamIcon;
    m_row = row;
    m_present = present;
    m_channel = channel;
    if (channelDiffers) emit channelChanged();
    _show(present ? m_controller->cells(row) : QList<GuideCell>());
}

void GuideRowModel::_show(QList<GuideCell> cells) {
    const int before = count();
    // The hours alone identify a block here. A new title or state in the same hours is left to the
    // place by place pass below.
    auto sameProgramme = [](const GuideCell &a, const GuideCell &b) {
        return a.programme.start == b.programme.start && a.programme.stop == b.programme.stop;
    };
    // The window moved along the same channel: blocks that stay keep their
    // place in the list, those that left go and those that came in are added.
    if (!m_cells.isEmpty() && !cells.isEmpty()) {
        qsizetype gone = 0;
        while (gone < m_cells.size() && !sameProgramme(m_cells.at(gone), cells.first()))
            ++gone;
        // Moving forward: old A B C and new B C D give gone = 1, so A is removed and the last step
        // appends D.
        if (gone < m_cells.size() && gone > 0) {
            beginRemoveRows({}, 0, int(gone) - 1);
            m_cells.remove(0, gone);
            endRemoveRows();
        } else if (gone == m_cells.size()) {
            // Moving back: old B C and new A B give came = 1, so A goes in front and the last step
            // trims C. With no block in common came reaches the end, and everything is replaced in
            // place.
            qsizetype came = 0;
            while (came < cells.size() && !sameProgramme(cells.at(came), m_cells.first()))
                ++came;
            if (came < cells.size() && came > 0) {
                beginInsertRows({}, 0, int(came) - 1);
                // Walks backwards because each prepend pushes the earlier ones along, which leaves
                // the new blocks in their original order.
                for (qsizetype i = came - 1; i >= 0; --i)
                    m_cells.prepend(cells.at(i));
                endInsertRows();
            }
        }
    }
    // Then place by place: a changed block is updated where it is.
    const qsizetype kept = std::min(m_cells.size(), cells.size());
    for (qsizetype i = 0; i < kept; ++i) {
        if (m_cells.at(i) == cells.at(i)) continue;
        m_cells[i] = cells.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
    if (cells.size() < m_cells.size()) {
        beginRemoveRows({}, int(cells.size()), int(m_cells.size()) - 1);
        m_cells.resize(cells.size());
        endRemoveRows();
    } else if (cells.size() > m_cells.size()) {
        beginInsertRows({}, int(m_cells.size()), int(cells.size()) - 1);
        m_cells.append(cells.mid(m_cells.size()));
        endInsertRows();
    }
    // An empty row also signals when its count stays 0, because placeholder uses this signal and
    // its text may differ for the new row.
    if (count() != before || (count() == 0)) emit countChanged();
}
