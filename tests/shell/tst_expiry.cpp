// Whether and what the account expiry notice says, and its once-a-day rule.

#include <QtTest>

#include "fake_services.h"
#include "widgets/expiry_notice.h"

namespace {
// Tuesday 10 March 2026, 10:00 local time.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0));
// Stored as bare digits; the expected messages show it as "+507 6123-4567", with the first three
// digits as prefix and the rest in two groups of four.
const QString kPhone = QString::fromUtf8("50761234567");

// An invalid QDateTime stands for "no expiry date" in the tables and leaves expDate unset, so that
// case differs from a date in the past.
UserInfo account(const QString &status, const QDateTime &expiry) {
    UserInfo info;
    info.status = status;
    if (expiry.isValid()) info.expDate = expiry;
    return info;
}

// With exceptions turned off, unreadable text would give a discarded value instead of throwing.
// "{}" is the block without any setting, which exercises the defaults.
Json settingsOf(const QString &text) {
    return Json::parse(text.toStdString(), nullptr, false);
}
} // namespace

// Runs ExpiryNotice::decide() on tables of accounts and settings, without a window or an event
// loop. The current time and the preferences are passed in, so each row is repeatable, and the
// preferences are the sole memory between calls. decide() uses new ones for every row and checks
// the day mark left in them; oncePerDay() keeps one set across several calls to see that mark at
// work.
class TstExpiry : public QObject {
    Q_OBJECT

private slots:
    // Values are streamed in the order of the columns. The two message templates hold what rows
    // share; the %1 in "soon" takes the weekday and date.
    void decide_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QDateTime>("expiry");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("title"); // empty: no notice
        QTest::addColumn<QString>("message");

        const QString soon = "Su cuenta vence el %1. Renueve a tiempo contactando al +507 6123-4567.";
        const QString expired =
            "Su cuenta venció. Para seguir disfrutando de Miravo TV contacte al +507 6123-4567.";
        // Together with the next row this fixes the default window: a date five days ahead gives a
        // notice, one six days ahead does not.
        QTest::newRow("6 days") << "Active" << kNow.addDays(6) << "{}"
                                << ""
                                << "";
        QTest::newRow("5 days") << "Active" << kNow.addDays(5) << "{}"
                                << "Su cuenta vence en 5 días" << soon.arg("domingo 15 de marzo");
        // Days are counted by calendar date: from 10 March 10:00 to 12 March 00:30 is 38.5 hours,
        // less than two full days, yet the title says 2. The lower-case status shows that case
        // does not matter.
        QTest::newRow("2 days, early hour") << "active" << QDateTime(QDate(2026, 3, 12), QTime(0, 30)) << "{}"
                                            << "Su cuenta vence en 2 días" << soon.arg("jueves 12 de marzo");
        // An empty status is not taken as expired; the date decides.
        QTest::newRow("tomorrow") << "" << kNow.addDays(1) << "{}"
                                  << "Su cuenta vence mañana" << soon.arg("miércoles 11 de marzo");
        // The same calendar day names the hour instead of the date, with 18:05 written as 6:05 p.
        // m.
        QTest::newRow("later today, afternoon")
            << "Active" << QDateTime(QDate(2026, 3, 10), QTime(18, 5)) << "{}"
            << "Su cuenta vence hoy"
            << "Su cuenta vence hoy a las 6:05 p. m.. Renueve para no perder el servicio contactando al +507 "
               "6123-4567.";
        // Noon is the edge of the 12-hour form: it has to read 12:00 p. m., where a plain "hour
        // minus 12" would give 0.
        QTest::newRow("later today, noon") << "Active" << QDateTime(QDate(2026, 3, 10), QTime(12, 0)) << "{}"
                                           << "Su cuenta vence hoy"
                                           << "Su cuenta vence hoy a las 12:00 p. m.. Renueve para no perder "
                                              "el servicio contactando al +507 6123-4567.";
        QTest::newRow("no expiry date") << "Active" << QDateTime() << "{}"
                                        << ""
                                        << "";
        QTest::newRow("date passed") << "Active" << kNow.addSecs(-60) << "{}"
                                     << "Su cuenta venció" << expired;
        // The boundary belongs to the expired side: an expiry equal to the current time has
        // already passed.
        QTest::newRow("expiring this second") << "Active" << kNow << "{}"
                                              << "Su cuenta venció" << expired;
        // The status outranks the date, so 40 remaining days do not help an account that the panel
        // calls expired.
        QTest::newRow("status expired, future date") << "Expired" << kNow.addDays(40) << "{}"
                                                     << "Su cuenta venció" << expired;
        // "Disabled" counts as expired too, and needs no date for it.
        QTest::newRow("status disabled, no date") << "Disabled" << QDateTime() << "{}"
                                                  << "Su cuenta venció" << expired;
        QTest::newRow("switched off") << "Active" << kNow.addDays(1) << "{\"activo\":false}"
                                      << ""
                                      << "";
        // The switch silences the expired notice as well, not just the warning beforehand.
        QTest::newRow("switched off, expired") << "Expired" << QDateTime() << "{\"activo\":false}"
                                               << ""
                                               << "";
        // Only a JSON false turns the notice off. The number 0 here and the text "no" in the next
        // row leave it on.
        QTest::newRow("activo 0 keeps it on")
            << "Active" << kNow.addDays(1) << "{\"activo\":0}"
            << "Su cuenta vence mañana" << soon.arg("miércoles 11 de marzo");
        QTest::newRow("activo no keeps it on") << "Expired" << QDateTime() << "{\"activo\":\"no\"}"
                                               << "Su cuenta venció" << expired;
        // Nine days lie outside the default window of five but inside ten, so this row fails if
        // the setting is ignored.
        QTest::newRow("dias 10") << "Active" << kNow.addDays(9) << "{\"dias\":10}"
                                 << "Su cuenta vence en 9 días" << soon.arg("jueves 19 de marzo");
        // The text "2" is read as a number: three days ahead is then too early, while the default
        // of five would have shown a notice.
        QTest::newRow("dias as text") << "Active" << kNow.addDays(3) << "{\"dias\":\"2\"}"
                                      << ""
                                      << "";
        // Text that is no number falls back to the default, seen here at exactly its five-day
        // edge.
        QTest::newRow("dias unreadable") << "Active" << kNow.addDays(5) << "{\"dias\":\"pronto\"}"
                                         << "Su cuenta vence en 5 días" << soon.arg("domingo 15 de marzo");
        // An array in place of the settings object has to be tolerated, and six days stays outside
        // the default window.
        QTest::newRow("block not an object") << "Active" << kNow.addDays(6) << "[1,2]"
                                             << ""
                                             << "";
    }
    // Fresh preferences for each row keep an earlier row's day mark from suppressing this one's
    // notice.
    void decide() {
        QFETCH(QString, status);
        QFETCH(QDateTime, expiry);
        QFETCH(QString, settings);
        QFETCH(QString, title);
        QFETCH(QString, message);
        MemoryPreferences prefs;
        const auto notice =
            ExpiryNotice::decide(account(status, expiry), settingsOf(settings), kPhone, kNow, &prefs);
        // A missing notice is compared as an empty string, which is how the table writes "no
        // notice".
        QCOMPARE(notice ? notice->title : QString(), title);
        QCOMPARE(notice ? notice->message : QString(), message);
        if (notice) {
            QCOMPARE(notice->expired, title == "Su cuenta venció");
            QCOMPARE(notice->phone, kPhone);
            // Only the "about to expire" notice is counted against the day.
            QCOMPARE(prefs.values.value(ExpiryNotice::shownKey).toString(),
                     notice->expired ? QString() : QString("20260310"));
        } else {
            // A decision to show nothing must not use up the day, or a later warning on the same
            // date would be lost.
            QVERIFY(!prefs.values.contains(ExpiryNotice::shownKey));
        }
    }

    // "About to expire" once per local day, shared by every line and profile;
    // "expired" every time.
    void oncePerDay_data() {
        // The two lists run in parallel: shown[i] is the answer expected hoursLater[i] hours after
        // 10:00.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QList<int>>("hoursLater");
        QTest::addColumn<QList<bool>>("shown");
        // The times are 10:00, 13:00, 23:00 and midnight. The last one shows the notice after just
        // 14 hours, so the limit follows the date and not a span of 24 hours.
        QTest::newRow("same day, then next day")
            << "Active" << QList<int>{0, 3, 13, 14} << QList<bool>{true, false, false, true};
        QTest::newRow("expired always") << "Expired" << QList<int>{0, 1, 2} << QList<bool>{true, true, true};
    }
    void oncePerDay() {
        QFETCH(QString, status);
        QFETCH(QList<int>, hoursLater);
        QFETCH(QList<bool>, shown);
        // Shared by all calls of the row, because the mark of the last day shown lives here.
        MemoryPreferences prefs;
        // Three days ahead stays inside the default window at every time tried, so a missing
        // notice can come just from the daily limit.
        const UserInfo info = account(status, kNow.addDays(3));
        for (qsizetype i = 0; i < hoursLater.size(); ++i) {
            const QDateTime at = kNow.addSecs(hoursLater[i] * 3600);
            const bool got = ExpiryNotice::decide(info, Json::object(), kPhone, at, &prefs).has_value();
            // Prints the simulated time on failure, since the row name alone does not tell which
            // step went wrong.
            QVERIFY2(got == shown[i], qPrintable(at.toString(Qt::ISODate)));
        }
    }
};

QTEST_GUILESS_MAIN(TstExpiry)
#include "tst_expiry.moc"
