/*
 * Renders a labelled picture from text and a hash and hands it out as PNG bytes. png() looks in
 * m_cache first and calls draw() on a miss. draw() takes the canvas from sizeOf() and the colour
 * from colour(), and lets fitText() choose the type size. It keeps no state, so an evicted entry
 * is simply drawn again.
 */
#include "artwork.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace demo {

namespace {

QSize sizeOf(Artwork::Shape s) {
    switch (s) {
    case Artwork::Shape::Poster:
        return {240, 360};
    case Artwork::Shape::Logo:
        return {256, 256};
    case Artwork::Shape::Backdrop:
        return {640, 360};
    case Artwork::Shape::Avatar:
        return {256, 256};
    case Artwork::Shape::Banner:
        return {640, 360};
    case Artwork::Shape::Badge:
        return {128, 128};
    }
    return {64, 64};
}

// Takes the first character of up to two words, skipping words that begin with a sign: "Canal (HD)
// Gol" gives CG. Text with no usable word gives a question mark.
QString initials(const QString &text) {
    QString out;
    for (const QString &w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (w[0].isLetterOrNumber()) out += w[0].toUpper();
        if (out.size() == 2) break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

// Draws `text` wrapped inside `box`, shrinking the font until it fits.
void fitText(QPainter &p, const QRect &box, const QString &text, int maxPx, int weight, int align) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setWeight(QFont::Weight(weight));
    // The font must be set before boundingRect(), which measures with it. A start of 34 goes 34,
    // 32 and so on down to 10; if even that is too big, the text is still drawn at 10.
    for (int px = maxPx; px >= 9; px -= 2) {
        f.setPixelSize(px);
        p.setFont(f);
        const QRect need = p.boundingRect(box, align | Qt::TextWordWrap, text);
        if (need.height() <= box.height() && need.width() <= box.width()) break;
    }
    p.drawText(box, align | Qt::TextWordWrap, text);
}

} // namespace

QColor Artwork::colour(quint64 hash) {
    // Saturation uses higher bits than hue and stays within 150 to 229: a hash of 725 gives hue 5
    // and saturation 151.
    return QColor::fromHsv(int(hash % 360), 150 + int((hash >> 9) % 80), 170);
}

QByteArray Artwork::png(const QString &key, Shape shape, const QString &title, const QString &subtitle,
                        quint64 hash) {
    // A hit looks at key alone, so key has to stand for shape, texts and hash together.
    if (const QByteArray *hit = m_cache.object(key)) return *hit;
    auto *bytes = new QByteArray(draw(shape, title, subtitle, hash));
    // QCache owns bytes after insert() and may delete it at once if it costs more than the limit,
    // so the copy is taken before.
    const QByteArray copy = *bytes;
    // The cost is the size in bytes, at least 1 so that an empty result still counts.
    m_cache.insert(key, bytes, int(std::max<qsizetype>(1, bytes->size())));
    return copy;
}

QByteArray Artwork::draw(Shape shape, const QString &title, const QString &subtitle, quint64 hash) {
    const QSize size = sizeOf(shape);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the rounded shapes leave their corners unpainted.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor base = colour(hash);
    const QRect all(QPoint(0, 0), size);

    switch (shape) {
    case Shape::Poster:
    case Shape::Backdrop: {
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, base.lighter(125));
        g.setColorAt(1, base.darker(260));
        p.fillRect(all, g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        const int r = size.width() / 2;
        p.drawEllipse(QPoint(int(hash >> 20) % size.width(), int(hash >> 30) % size.height()), r, r);
        p.setPen(Qt::white);
        // On the 240 by 360 poster m is 20: the title box runs from row 72 to 270 and the subtitle
        // box from 288 to 350, so they cannot overlap.
        const int m = size.width() / 12;
        if (shape == Shape::Poster) {
            fitText(p, all.adjusted(m, size.height() / 5, -m, -size.height() / 4), title, 34, 800,
                    Qt::AlignCenter);
            p.setPen(QColor(255, 255, 255, 190));
            fitText(p, all.adjusted(m, size.height() * 4 / 5, -m, -m / 2), subtitle, 16, 400,
                    Qt::AlignCenter);
        } else {
            fitText(p, all.adjusted(m, size.height() / 2, -m, -m), title, 40, 800,
                    Qt::AlignLeft | Qt::AlignBottom);
        }
        break;
    }
    case Shape::Logo: {
        p.setPen(Qt::NoPen);
        p.setBrush(base);
        p.drawRoundedRect(all.adjusted(8, 8, -8, -8), 36, 36);
        p.setPen(Qt::white);
        fitText(p, all.adjusted(24, 24, -24, -24), title, 44, 800, Qt::AlignCenter);
        break;
    }
    case Shape::Avatar: {
        p.setPen(Qt::NoPen);
        p.setBrush(base);
        p.drawEllipse(all.adjusted(4, 4, -4, -4));
        p.setBrush(QColor(255, 255, 255, 40));
        // These coordinates, like the badge's, are tied to the size in sizeOf() and do not scale
        // with it.
        p.drawEllipse(QRect(48, 150, 160, 140));
        p.setPen(Qt::white);
        fitText(p, QRect(0, 40, 256, 120), initials(title), 96, 900, Qt::AlignCenter);
        fitText(p, QRect(30, 168, 196, 44), title, 26, 700, Qt::AlignCenter);
        break;
    }
    case Shape::Banner: {
        QLinearGradient g(0, 0, size.width(), 0);
        g.setColorAt(0, base.darker(180));
        g.setColorAt(1, base.lighter(130));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(all, 24, 24);
        p.setPen(Qt::white);
        fitText(p, all.adjusted(32, 40, -32, -140), title, 54, 900, Qt::AlignLeft | Qt::AlignVCenter);
        p.setPen(QColor(255, 255, 255, 220));
        fitText(p, all.adjusted(32, 230, -32, -32), subtitle, 28, 500, Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    case Shape::Badge: {
        QPainterPath shield;
        shield.moveTo(64, 6);
        shield.lineTo(118, 24);
        shield.cubicTo(116, 80, 96, 108, 64, 122);
        shield.cubicTo(32, 108, 12, 80, 10, 24);
        shield.closeSubpath();
        p.setPen(QPen(Qt::white, 4));
        p.setBrush(base);
        p.drawPath(shield);
        p.setPen(Qt::white);
        fitText(p, QRect(16, 24, 96, 70), initials(title), 44, 900, Qt::AlignCenter);
        break;
    }
    }
    // The painter must let go of img before it is saved.
    p.end();

    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

} // namespace demo
