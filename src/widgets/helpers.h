#pragma once
// Small helpers of the shared view components, reachable from QML as the
// `Helpers` singleton.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"

// A colour from "#RRGGBB" or "AARRGGBB" (every "#" removed, trimmed); live
// cyan when the text does not read.
MIRAVO_EXPORT QColor hexColor(const QString &text);
// Initials for a channel without a logo: the first letter of each of the
// first two words, upper-cased; "?" for a blank name.
MIRAVO_EXPORT QString initialsOf(const QString &name);
// The letter on an avatar: the first character of the name as a reader sees
// it (a letter with its accents, a whole emoji), upper-cased; "?" when the
// name is blank.
MIRAVO_EXPORT QString avatarInitial(const QString &name);
// The rating badge text of a poster: one decimal, none from 10 up; "" when
// the rating is not a number above 0.
MIRAVO_EXPORT QString ratingBadge(const QString &rating);

class MIRAVO_EXPORT Helpers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QColor hexColor(const QString &text) { return ::hexColor(text); }
    Q_INVOKABLE static QString initials(const QString &name) { return initialsOf(name); }
    Q_INVOKABLE static QString ratingBadge(const QString &rating) { return ::ratingBadge(rating); }
    Q_INVOKABLE static QString avatarInitial(const QString &name);
    Q_INVOKABLE static QString prettyPhone(const QString &digits);
    Q_INVOKABLE static void openWhatsApp(const QString &digits, const QString &message);
};
