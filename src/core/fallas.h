#pragma once
// Fault reports to the maker's panel ("fallas.php") and the connection speed
// test against its "velocidad.bin".
//
// Automatic reports come from the player screens when a stream does not
// start, stalls or breaks; the same fault (content type, content, code) goes
// out at most once every 120 s, and the next report says how many were held
// back. Manual reports come from the report dialog with the reason the
// viewer picked and the measured speed. Sending never fails towards the
// caller: a report that cannot be sent is logged and dropped.

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>

#include "core/export.h"
#include "core/json.h"

class MIRAVO_EXPORT Fallas {
public:
    struct Motivo {
        QString code;
        QString label;
    };
    struct Verdict {
        QString title;
        QString advice;
    };

    // The reasons of a manual report, in the order they are offered.
    static const QList<Motivo> &motivos();
    // The label of a reason code, or "" when the code is not one.
    static QString motivoLabel(const QString &code);

    // Automatic report; nobody waits for it.
    static void falla(const QString &content, const QString &contentType, const QString &detail,
                      const QString &code, const QString &profile, const QString &user);
    // Manual report; completes when the sending is over (sent or dropped).
    // A negative speed means it could not be measured.
    static QCoro::Task<> reporte(QString content, QString contentType, QString motivo, QString profile,
                                 QString user, double speedMbps);
    // Download speed in megabits per second, or -1 when it failed.
    static QCoro::Task<double> medirVelocidad();
    // "7,5 Mbps", "25 Mbps".
    static QString mbps(double speed);
    static Verdict verdict(double speed);
    // The app's version text, read once per run; "" when unknown.
    static QString version();

    // The JSON bodies, exactly as sent.
    static Json _base(const QString &kind, const QString &profile, const QString &user);
    static Json fallaBody(const QString &content, const QString &contentType, const QString &detail,
                          const QString &code, const QString &profile, const QString &user, int repeticiones);
    static Json reporteBody(const QString &content, const QString &contentType, const QString &motivo,
                            const QString &profile, const QString &user, double speedMbps);

    // Tests: forget the recent faults and the cached version; shorten the
    // speed test (whole run, wait for a response).
    static void resetForTest();
    static void setSpeedTestTimings(std::chrono::milliseconds total, std::chrono::milliseconds response);

private:
    static QCoro::Task<> _enviar(Json body);
};
