#pragma once
// The channel picker of the multi-screen: the live categories the profile
// sees on the left, the chosen category's channels or the search results on
// the right. ChannelPickerDialog.qml draws it.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"
#include "core/models.h"

class Catalog;
class LiveChannelModel;

class MIRAVO_EXPORT ChannelPicker : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/catalog.h")
    Q_MOC_INCLUDE("screens/live_controller.h")
    QML_ELEMENT
    Q_PROPERTY(Catalog *catalog READ catalog WRITE setCatalog NOTIFY catalogChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    // The category drawn as chosen: none while a search is typed.
    Q_PROPERTY(QString highlighted READ highlighted NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(LiveChannelModel *channels READ channels CONSTANT)

public:
    explicit ChannelPicker(QObject *parent = nullptr);

    // Out of line: the header only declares Catalog.
    Catalog *catalog() const;
    void setCatalog(Catalog *catalog);
    QVariantList categories() const { return m_categories; }
    const QString &category() const { return m_category; }
    QString highlighted() const;
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    LiveChannelModel *channels() const { return m_model; }

    // The dialog opens: the first category chosen, the search empty.
    Q_INVOKABLE void reset();
    // A category is clicked: it is chosen and the search is cleared.
    Q_INVOKABLE void chooseCategory(const QString &id);
    Q_INVOKABLE qint64 streamIdAt(int row) const;

    // Every visible channel whose name holds the query (trimmed, lower
    // case), or the category's channels when the query is empty; in
    // catalogue order.
    static QList<LiveChannel> _results(const Catalog &catalog, const QString &category, const QString &query);

signals:
    void changed();
    void catalogChanged();
    void queryChanged();

private:
    void rebuild();

    QPointer<Catalog> m_catalog;
    QMetaObject::Connection m_catalogWatch;
    QVariantList m_categories;
    QString m_category;
    QString m_query;
    LiveChannelModel *m_model;
};
