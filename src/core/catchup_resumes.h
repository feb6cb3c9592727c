#pragma once
// Where the viewer left archive programmes, per profile, on this computer
// only (the profile panel's record keeps films and episodes; programmes of
// the archive stay out of it). A point is kept by channel and programme
// start for seven days after it was last saved, then forgotten; the newest
// points are kept when there are more than the store holds.
//
// The rules of films apply: a programme barely started keeps whatever point
// it had; one watched to its last seconds (or 97 %) loses its point.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

#include "core/catchup_address.h"
#include "core/export.h"

class PreferenceStore;

class MIRAVO_EXPORT CatchupResumes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Kept by the catch-up store")

public:
    static constexpr qint64 keepMs = 7LL * 24 * 3600 * 1000;
    static constexpr int maxKept = 500;

    struct Point {
        qint64 streamId = 0;
        qint64 start = 0; // the programme's start, Unix seconds
        qint64 stop = 0;
        qint64 positionMs = 0; // from the programme's start
        qint64 savedMs = 0;    // when it was saved, ms since the epoch
        bool operator==(const Point &) const = default;
    };

    explicit CatchupResumes(PreferenceStore *prefs, QObject *parent = nullptr);

    // Whose points these are: the account key's prefix (as the profile store
    // keys its local data) and the profile id. Points of another owner are
    // left where they are.
    void setOwner(const QString &accountPrefix, qint64 profileId);
    QString storageKey() const;

    std::optional<std::chrono::milliseconds> position(qint64 streamId, qint64 start) const;
    // The same for QML: milliseconds, or -1 for none.
    Q_INVOKABLE qint64 positionMs(qint64 streamId, qint64 start) const;
    // The points still kept, newest first.
    QList<Point> points() const;

    // The player's progress on an archive programme.
    void save(const CatchupProgramme &programme, std::chrono::microseconds position);
    void remove(qint64 streamId, qint64 start);

signals:
    void changed();

private:
    QList<Point> _load() const;
    void _write(const QList<Point> &points);
    static bool _fresh(const Point &p, qint64 nowMs);

    PreferenceStore *m_prefs;
    QString m_accountPrefix = QStringLiteral("none");
    qint64 m_profileId = 0;
};
