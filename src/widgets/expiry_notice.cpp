/*
 * Decides whether an account is due an expiry warning, words it in Spanish and passes it to a
 * dialog function supplied by the caller. maybeShow collects the settings, the support phone and
 * the time; decide turns them into a notice or nothing; show packs the notice into a property map
 * and waits for the dialog to close. What lasts between calls is a day stamp in the preference
 * store. decide writes that stamp itself, so calling it uses up the day's warning even if no
 * dialog follows.
 */
#include "widgets/expiry_notice.h"

#include <QLocale>

#include "core/app_config.h"
#include "core/clock.h"
#include "core/native_services.h"
#include "core/remote_config.h"
#include "widgets/notices.h"

namespace {
const QString kDayFormat = QString::fromUtf8("yyyyMMdd");
} // namespace

QString ExpiryNotice::longDate(const QDate &date) {
    const QLocale es(QLocale::Spanish);
    return es.dayName(date.dayOfWeek(), QLocale::LongFormat) + QLatin1Char(' ') +
           QString::number(date.day()) + QString::fromUtf8(" de ") +
           es.monthName(date.month(), QLocale::LongFormat);
}

QString ExpiryNotice::clockTime(const QTime &time) {
    // Hours 0 and 12 both read as 12: 00:05 gives "12:05 a. m.", 12:05 gives "12:05 p. m." and
    // 15:05 gives "3:05 p. m.".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour) + QLatin1Char(':') +
           QString::number(time.minute()).rightJustified(2, QLatin1Char('0')) +
           (time.hour() < 12 ? QString::fromUtf8(" a. m.") : QString::fromUtf8(" p. m."));
}

std::optional<ExpiryNotice::Notice> ExpiryNotice::decide(const UserInfo &info, const Json &settings,
                                                         const QString &phone, const QDateTime &now,
                                                         PreferenceStore *prefs) {
    const JsonNode block(settings);
    const Json *activo = block["activo"].get();
    // Just an explicit boolean false switches the notice off, the expired one included; a missing
    // value or one of another type leaves it on.
    if (activo && activo->is_boolean() && !activo->get<bool>()) return std::nullopt;
    const qint64 days = asInt(block["dias"], defaultDays);
    const QString pretty = prettyPhone(phone);

    const std::optional<QDateTime> expiry =
        info.expDate ? std::optional<QDateTime>(info.expDate->toLocalTime()) : std::nullopt;
    // An inactive account counts as expired whatever its date says, and an expiry equal to `now`
    // has already passed.
    const bool expired = !info.active() || (expiry && *expiry <= now);
    if (expired) {
        return Notice{
            true, QString::fromUtf8("Su cuenta venció"),
            QString::fromUtf8("Su cuenta venció. Para seguir disfrutando de Miravo TV contacte al ") +
                pretty + QLatin1Char('.'),
            phone};
    }
    if (!expiry) return std::nullopt;

    // Whole calendar days, so that a change to or from summer time on the
    // way does not make a day disappear.
    const qint64 n = now.date().daysTo(expiry->date());
    // n cannot be negative when `now` is local time like the expiry, because past dates returned
    // above. At 23:00 on the 20th, an expiry at 01:00 on the 21st gives n = 1, "mañana", though it
    // is two hours away.
    if (n > days) return std::nullopt;

    const QString today = now.toString(kDayFormat);
    // Looked at after the expired branch, so the stamp cannot silence an expired account. Without
    // a store the warning comes back on each call.
    if (prefs && prefs->getString(shownKey) == today) return std::nullopt;
    if (prefs) prefs->setValue(shownKey, today);

    Notice notice;
    notice.phone = phone;
    if (n >= 1) {
        notice.title = n == 1 ? QString::fromUtf8("Su cuenta vence mañana")
                              : QString::fromUtf8("Su cuenta vence en ") + QString::number(n) +
                                    QString::fromUtf8(" días");
        notice.message = QString::fromUtf8("Su cuenta vence el ") + longDate(expiry->date()) +
                         QString::fromUtf8(". Renueve a tiempo contactando al ") + pretty + QLatin1Char('.');
    } else {
        notice.title = QString::fromUtf8("Su cuenta vence hoy");
        notice.message = QString::fromUtf8("Su cuenta vence hoy a las ") + clockTime(expiry->time()) +
                         QString::fromUtf8(". Renueve para no perder el servicio contactando al ") + pretty +
                         QLatin1Char('.');
    }
    return notice;
}

// The parameters are taken by value so that they live in the coroutine's frame while the dialog is
// open; references could dangle across the co_await.
QCoro::Task<> ExpiryNotice::show(Present present, Notice notice) {
    if (!present) co_return;
    QVariantMap props;
    props.insert(QString::fromUtf8("expired"), notice.expired);
    props.insert(QString::fromUtf8("title"), notice.title);
    props.insert(QString::fromUtf8("message"), notice.message);
    props.insert(QString::fromUtf8("phone"), notice.phone);
    props.insert(QString::fromUtf8("prettyPhone"), prettyPhone(notice.phone));
    props.insert(QString::fromUtf8("chatMessage"), chatMessage);
    QCoro::Task<QVariant> shown = present(props);
    co_await std::move(shown);
}

QCoro::Task<std::optional<ExpiryNotice::Notice>>
ExpiryNotice::maybeShow(Present present, UserInfo info, RemoteConfig *config, PreferenceStore *prefs) {
    const Json settings = config ? config->vencimiento() : Json::object();
    const QString phone = config ? config->phone() : AppConfig::supportPhone();
    const std::optional<Notice> notice = decide(info, settings, phone, Clock::now(), prefs);
    if (!notice) co_return std::nullopt;
    // show gets its own copy of the notice, which leaves this one intact to return after the
    // dialog closes.
    QCoro::Task<> shown = show(std::move(present), *notice);
    co_await std::move(shown);
    co_return notice;
}
