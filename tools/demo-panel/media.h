// Media of the demo line, made once by ffmpeg into a cache folder: a few looping
// live clips cut into two-second MPEG-TS segments, and a few short files for
// movies and episodes (one longer than two minutes). Every channel, movie and
// episode of the catalogue maps onto one of them.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "catalogue.h"

namespace demo {

// One live clip, played as an endless live signal. Segment n of the signal is
// segment n mod K of the clip with its timestamps moved forward by whole loops
// and its continuity counters carried on, so players see one unbroken stream.
class TsLoop {
public:
    bool load(const QString &dir, QString *error);
    int segmentMs() const { return m_segmentMs; }
    int segmentCount() const { return int(m_segments.size()); }
    qsizetype bytes() const;
    // Payload packets per PID in segments [0, n) of the signal: where the continuity
    // counters stand when segment n begins.
    QHash<int, qint64> packetsBefore(qint64 n) const;
    // Segment n, with its counters continuing from `counters` (PID -> packets so far).
    QByteArray render(qint64 n, const QHash<int, qint64> &counters) const;
    QByteArray render(qint64 n) const { return render(n, packetsBefore(n)); }

    // The signal as one file: where segment n starts, and the segment that
    // holds byte `offset` (segments keep their size when rendered).
    qint64 offsetOf(qint64 n) const;
    qint64 segmentAt(qint64 offset) const;

private:
    QList<QByteArray> m_segments;
    QList<qint64> m_offsets;           // bytes of the clip before segment k; the last entry is the whole clip
    QList<QHash<int, int>> m_ccBefore; // payload packets per PID in the clip before segment k
    QHash<int, int> m_ccLoop;          // payload packets per PID in the whole clip
    qint64 m_loop90k = 0;
    int m_segmentMs = 2000;
};

class Media : public QObject {
    Q_OBJECT
public:
    Media(const QString &dir, const QString &ffmpeg, QObject *parent = nullptr);
    ~Media() override;

    enum class State { Idle, Working, Ready, Failed };
    // Loads the cache, or generates it first when it is missing or incomplete.
    void prepare();
    State state() const { return m_state; }
    QString error() const { return m_error; }
    double seconds() const { return m_seconds; }
    bool generated() const { return m_generated; }
    // Runs `then` once the media is ready (or failed); at once when that is already so.
    void whenSettled(QObject *context, std::function<void()> then);

    // The live signal of a channel. Each channel first plays one of the shared loops;
    // a loop with the channel's own name on the picture is made in the background on
    // first use (and kept on disk), and the signal moves over to it between two
    // segments without a jump in timestamps or continuity counters.
    int liveSegmentMs() const { return m_live.front()->segmentMs(); }
    QByteArray liveSegment(qint64 channel, const QString &name, qint64 n);
    // The signal archive programmes of a channel are cut from (the channel's
    // shared loop); null until the media is ready.
    const TsLoop *archiveLoop(qint64 channel) const;
    // The file behind a movie or an episode, or "" for an extension the demo does not serve.
    QString file(Clip clip, bool episode, const QString &ext) const;

signals:
    void settled();

private:
    struct Job {
        QString name;
        QStringList args;
        QStringList fallback; // the same without text overlays, for an ffmpeg without fonts
        QString after;        // runs once the job of this name is done
    };
    QList<Job> jobs(const QString &work) const;
    void startNext();
    void jobFinished(QProcess *p, int code);
    bool load();
    void settle(State s);
    std::shared_ptr<const TsLoop> channelLoop(qint64 channel, const QString &name);
    void startChannelJob();
    QString channelDir(qint64 channel) const;

    struct Channel {
        qint64 switchAt = -1; // first segment played from the channel's own loop; -1 = not yet
        qint64 lastServed = -1;
        bool requested = false;
        bool failed = false;
    };

    QString m_dir;
    QString m_ffmpeg;
    State m_state = State::Idle;
    QString m_error;
    double m_seconds = 0;
    bool m_generated = false;
    qint64 m_started = 0;
    QString m_work;
    QList<Job> m_pending;
    QStringList m_done;
    QHash<QProcess *, Job> m_running;
    std::vector<std::unique_ptr<TsLoop>> m_live;
    QHash<qint64, Channel> m_channels;
    QHash<qint64, std::shared_ptr<const TsLoop>> m_channelLoops; // the few in use; the rest stay on disk
    QList<qint64> m_channelUse;                                  // least recently used first
    QList<std::pair<qint64, QString>> m_channelQueue;
    QProcess *m_channelJob = nullptr;
    qint64 m_channelJobId = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

} // namespace demo
