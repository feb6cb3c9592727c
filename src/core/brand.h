/*
 * Gives QML and C++ the same fixed colours and font name. QML reads them as properties of a
 * singleton, and C++ can call the static getters without an instance.
 */
#pragma once
// The palette and theme values every screen uses. One role, one colour.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "core/export.h"

// The properties are CONSTANT and have no change signal, so bindings do not follow a value that
// changes during the run.
class MIRAVO_EXPORT Brand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor deepAccent READ deepAccent CONSTANT)
    Q_PROPERTY(QColor liveCyan READ liveCyan CONSTANT)
    Q_PROPERTY(QColor navy READ navy CONSTANT)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor starAmber READ starAmber CONSTANT)
    Q_PROPERTY(QColor positiveGreen READ positiveGreen CONSTANT)
    Q_PROPERTY(QColor chatGreen READ chatGreen CONSTANT)
    Q_PROPERTY(QColor kidsAmber READ kidsAmber CONSTANT)
    Q_PROPERTY(QColor splashViolet READ splashViolet CONSTANT)
    Q_PROPERTY(QColor posterTitle READ posterTitle CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;
    // The values are written as alpha, red, green, blue. fromRgba keeps the alpha byte, so the
    // leading FF is needed: with 00 there the colour would be fully transparent.
    static QColor background() { return QColor::fromRgba(0xFF030A1F); }
    static QColor panel() { return QColor::fromRgba(0xFF0A1530); }
    static QColor surface() { return QColor::fromRgba(0xFF101D40); }
    // The lightest step of a dark blue scale: the blue channel goes from 31 in background to 48 in
    // panel, 64 in surface and 92 here.
    static QColor line() { return QColor::fromRgba(0xFF1C2E5C); }
    static QColor accent() { return QColor::fromRgba(0xFF2F7BFF); }
    static QColor deepAccent() { return QColor::fromRgba(0xFF1A4FD6); }
    static QColor liveCyan() { return QColor::fromRgba(0xFF29C8FF); }
    static QColor navy() { return QColor::fromRgba(0xFF0A2E8C); }
    static QColor mutedText() { return QColor::fromRgba(0xFF9FB0D0); }
    static QColor danger() { return QColor::fromRgba(0xFFEF4444); }
    static QColor starAmber() { return QColor::fromRgba(0xFFF59E0B); }
    static QColor positiveGreen() { return QColor::fromRgba(0xFF22C55E); }
    // Close to positiveGreen, with green at 211 against 197, but a separate role, so either can
    // change alone.
    static QColor chatGreen() { return QColor::fromRgba(0xFF25D366); }
    // Likewise apart from starAmber: green is 179 here and 158 there.
    static QColor kidsAmber() { return QColor::fromRgba(0xFFFFB300); }
    static QColor splashViolet() { return QColor::fromRgba(0xFF1A0F3A); }
    static QColor posterTitle() { return QColor::fromRgba(0xFFDAD8F0); }
    // "Segoe UI" where the system has it, the system's default font elsewhere.
    static QString fontFamily();
};
