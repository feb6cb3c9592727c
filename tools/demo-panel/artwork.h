// Pictures of the demo line, drawn on request: posters, channel logos, backdrops,
// avatars, ad banners and badges for teams and leagues. Recently drawn ones are
// kept in a bounded cache so that a scrolling poster grid is not redrawn.
#pragma once

#include <QByteArray>
#include <QCache>
#include <QColor>
#include <QString>

namespace demo {

class Artwork {
public:
    enum class Shape { Poster, Logo, Backdrop, Avatar, Banner, Badge };

    // PNG bytes of a picture, drawn once per key.
    QByteArray png(const QString &key, Shape shape, const QString &title, const QString &subtitle,
                   quint64 hash);

    static QColor colour(quint64 hash);

private:
    static QByteArray draw(Shape shape, const QString &title, const QString &subtitle, quint64 hash);
    QCache<QString, QByteArray> m_cache{32 * 1024 * 1024};
};

} // namespace demo
