/*
 * Keeps a chosen category and a search text, and turns them into a category list and a channel
 * model for the view. Changes to the catalogue, the category or the text all end in rebuild(),
 * which refills both from the catalogue and then emits changed(). A non-blank search takes
 * precedence over the category, which is remembered underneath.
 */
#include "screens/channel_picker.h"

#include "core/catalog.h"
#include "screens/live_controller.h"

ChannelPicker::ChannelPicker(QObject *parent) : QObject(parent), m_model(new LiveChannelModel(this)) {}

Catalog *ChannelPicker::catalog() const {
    return m_catalog;
}

void ChannelPicker::setCatalog(Catalog *catalog) {
    if (m_catalog == catalog) return;
    // The old catalogue's connection goes first, so that only the current one triggers rebuilds.
    disconnect(m_catalogWatch);
    m_catalog = catalog;
    if (catalog) m_catalogWatch = connect(catalog, &Catalog::changed, this, &ChannelPicker::rebuild);
    emit catalogChanged();
    reset();
}

// Depends on the query but is notified by changed(), which setQuery() reaches through rebuild(). A
// query of spaces alone still counts as no search.
QString ChannelPicker::highlighted() const {
    return m_query.trimmed().isEmpty() ? m_category : QString();
}

void ChannelPicker::reset() {
    m_category = m_catalog && !m_catalog->liveCategories().isEmpty() ? m_catalog->liveCategories().first().id
                                                                     : QString();
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged();
    }
    rebuild();
}

void ChannelPicker::chooseCategory(const QString &id) {
    m_category = id;
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged();
    }
    rebuild();
}

void ChannelPicker::setQuery(const QString &query) {
    if (query == m_query) return;
    m_query = query;
    emit queryChanged();
    rebuild();
}

// Gives -1 for a row outside the model, such as a view's "no current row".
qint64 ChannelPicker::streamIdAt(int row) const {
    if (row < 0 || row >= m_model->count()) return -1;
    return m_model->at(row).id;
}

QList<LiveChannel> ChannelPicker::_results(const Catalog &catalog, const QString &category,
                                           const QString &query) {
    // A search runs over the whole live list and ignores the category; only a blank query falls
    // back to it.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return catalog.liveIn(category);
    QList<LiveChannel> out;
    for (const LiveChannel &c : catalog.live())
        if (c.name.toLower().contains(q)) out.append(c);
    return out;
}

void ChannelPicker::rebuild() {
    m_categories.clear();
    if (m_catalog) {
        for (const Category &c : m_catalog->liveCategories())
            m_categories.append(QVariantMap{{QStringLiteral("id"), c.id},
                                            {QStringLiteral("name"), c.name},
                                            {QStringLiteral("count"), -1}});
        m_model->set(_results(*m_catalog, m_category, m_query), {});
    } else {
        // Without a catalogue the model is emptied too, so no old channels stay listed.
        m_model->set({}, {});
    }
    emit changed();
}
