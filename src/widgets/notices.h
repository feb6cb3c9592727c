#pragma once
// Support-chat helpers shared by the login screen, the report dialog, the
// settings page and the expiry notice.

#include <QString>
#include <QUrl>

#include "core/export.h"

// The support number for display: an 11-digit Panamanian number beginning
// with 507 as "+507 XXXX-XXXX", anything else as "+" and its digits.
MIRAVO_EXPORT QString prettyPhone(const QString &digits);
// The WhatsApp click-to-chat link for a number with a prefilled message.
MIRAVO_EXPORT QUrl whatsAppUrl(const QString &digits, const QString &message);
// Opens that link in the system's browser or WhatsApp; the outcome is not checked.
MIRAVO_EXPORT void openWhatsApp(const QString &digits, const QString &message);
