#pragma once
// One row slot of the guide's grid: the channel shown in it (the guide's
// first row shown plus the slot's place) and that channel's programmes
// inside the visible hours, one list row per programme block. When the
// grid scrolls the slot shows another channel or other hours: programmes
// still in view keep their blocks, the others are replaced in place, so
// the view makes new blocks only when a row holds more than before.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"
#include "screens/guide_controller.h"

class MIRAVO_EXPORT GuideRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(GuideController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int slot READ slot WRITE setSlot NOTIFY slotChanged)
    Q_PROPERTY(int row READ row NOTIFY channelChanged)
    Q_PROPERTY(bool present READ present NOTIFY channelChanged)
    Q_PROPERTY(qint64 streamId READ streamId NOTIFY channelChanged)
    Q_PROPERTY(QString name READ name NOTIFY channelChanged)
    Q_PROPERTY(QString numberText READ numberText NOTIFY channelChanged)
    Q_PROPERTY(QString logo READ logo NOTIFY channelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY countChanged)

public:
    enum Role {
        StartRole = Qt::UserRole + 1,
        StopRole,
        TitleRole,
        HoursRole,
        OnAirRole,
        PastRole,
        ArchiveRole
    };

    explicit GuideRowModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    GuideController *controller() const { return m_controller; }
    void setController(GuideController *controller);
    int slot() const { return m_slot; }
    void setSlot(int slot);
    int row() const { return m_row; }
    bool present() const { return m_present; }
    qint64 streamId() const { return m_channel.id; }
    QString name() const { return m_channel.name; }
    QString numberText() const { return m_channel.num >= 1 ? QString::number(m_channel.num) : QString(); }
    QString logo() const { return m_channel.streamIcon; }
    int count() const { return int(m_cells.size()); }
    QString placeholder() const;
    const QList<GuideCell> &cells() const { return m_cells; }

    // Reads the slot's channel and programmes again from the controller.
    void refresh();

signals:
    void controllerChanged();
    void slotChanged();
    void channelChanged();
    void countChanged();

private:
    void _show(QList<GuideCell> cells);

    QPointer<GuideController> m_controller;
    QMetaObject::Connection m_connection;
    int m_slot = 0;
    int m_row = -1;
    bool m_present = false;
    LiveChannel m_channel;
    QList<GuideCell> m_cells;
};
