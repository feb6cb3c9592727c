/*
 * Chooses the font family on the first call, which needs a QGuiApplication, and keeps that answer.
 */
#include "core/brand.h"

#include <QFontDatabase>
#include <QGuiApplication>

QString Brand::fontFamily() {
    static const QString family = [] {
        const QString wanted = QStringLiteral("Segoe UI");
        if (QFontDatabase::families().contains(wanted)) return wanted;
        return QGuiApplication::font().family();
    }();
    return family;
}
