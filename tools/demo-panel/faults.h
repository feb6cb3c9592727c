// Faults that tests (and curious operators) switch on per channel, per movie, per
// episode, per API action or per panel resource, at start-up or while running.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace demo {

struct Fault {
    enum Mode { Refuse, Status, Stall, End, Garbage, Slow };
    QString kind; // live, movie, series, archive, api, panel, img, all
    QString id;   // stream id, action, resource name, or "*"
    Mode mode = Status;
    int status = 0;
    double seconds = 0;
    // When the fault first applied; HLS channels measure "after N seconds" from here,
    // because a playlist and its segments come over many connections.
    qint64 armedAtMs = -1;

    qint64 ms() const { return qint64(seconds * 1000); }
    QString describe() const;
};

class Faults {
public:
    // Sets (or with mode "clear" removes) one fault. Returns an error text, or "" on success.
    QString set(const QString &kind, const QString &id, const QString &mode, const QString &seconds);
    // "kind:id:mode[:seconds]", the form of the --fault option.
    QString setFromOption(const QString &option);
    void reset() { m_faults.clear(); }

    // The fault for a request: exact id first, then the kind's "*", then "all".
    Fault *match(const QString &kind, const QString &id);
    QByteArray toJson() const;

private:
    QList<Fault> m_faults;
};

} // namespace demo
