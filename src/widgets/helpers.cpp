/*
 * Turns loosely written text into small display values such as colours, initials and rating
 * badges, with a fallback for input that does not read instead of an error. The Helpers members
 * here just forward to free functions.
 */
#include "widgets/helpers.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cmath>

#include "core/brand.h"
#include "widgets/notices.h"

QColor hexColor(const QString &input) {
    QString text = input;
    text.remove(QLatin1Char('#'));
    text = text.trimmed();
    // Six digits carry no alpha, so they are made opaque: "1A2B3C" is read as FF1A2B3C.
    if (text.size() == 6) text.prepend(QLatin1String("FF"));
    bool ok = false;
    const uint argb = text.toUInt(&ok, 16);
    // The length test also turns away longer text with leading zeros, whose value would still fit
    // in 32 bits.
    if (!ok || text.isEmpty() || text.size() > 8) return Brand::liveCyan();
    return QColor::fromRgba(argb);
}

QString initialsOf(const QString &name) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(space, Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("?");
    QString out;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        // A whole character, not half of a surrogate pair.
        const QString &w = words.at(i);
        out += w.at(0).isHighSurrogate() && w.size() > 1 ? w.left(2) : w.left(1);
    }
    return out.toUpper();
}

QString ratingBadge(const QString &rating) {
    bool ok = false;
    const double value = rating.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) return QString();
    if (value >= 10) return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

QString Helpers::prettyPhone(const QString &digits) {
    // The leading :: matters: without it the name would resolve to this member, which would call
    // itself forever.
    return ::prettyPhone(digits);
}
void Helpers::openWhatsApp(const QString &digits, const QString &message) {
    ::openWhatsApp(digits, message);
}
QString avatarInitial(const QString &name) {
    const QString text = name.trimmed();
    if (text.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // A base letter followed by a combining accent is two code units but one grapheme, so both are
    // kept.
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}

QString Helpers::avatarInitial(const QString &name) {
    return ::avatarInitial(name);
}
