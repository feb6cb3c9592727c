/*
 * Formats a support number for people and builds the chat link that goes to the platform's URL
 * opener. When there is no opener, opening the chat does nothing.
 */
#include "widgets/notices.h"

#include "core/app_config.h"
#include "core/native_services.h"

QString prettyPhone(const QString &digits) {
    // Both tests are needed: "50761234567" becomes "+507 6123-4567", while a shorter or longer
    // number starting with 507 stays ungrouped.
    if (digits.startsWith(QLatin1String("507")) && digits.size() == 11)
        return QStringLiteral("+507 ") + digits.mid(3, 4) + QLatin1Char('-') + digits.mid(7, 4);
    return QLatin1Char('+') + digits;
}

QUrl whatsAppUrl(const QString &digits, const QString &message) {
    // The message is encoded as a URI component (a space is %20).
    const QString text = QString::fromLatin1(QUrl::toPercentEncoding(message, "!*'()"));
    return QUrl::fromEncoded(
        (AppConfig::whatsappBase() + QUrl::toPercentEncoding(digits) + QStringLiteral("?text=") + text)
            .toUtf8(),
        QUrl::StrictMode);
}

void openWhatsApp(const QString &digits, const QString &message) {
    if (UrlOpener *opener = NativeServices::urlOpener()) opener->open(whatsAppUrl(digits, message));
}
