#pragma once
// The full TV guide of the signed-in line: every channel, the archive days
// back and seven ahead. It comes from the line's XMLTV document, read while
// it downloads (guide_builder.h), and is kept on disk per account; the next
// start finds it there before anyone asks for it. A copy older than 12 hours,
// or whose last day is less than two days ahead, or cut to channels the
// line no longer has, is downloaded again in the background while the old
// one stays in use. Any failure keeps the guide there is and says why
// ("error", and a line in the log).
//
// Lookups are by the line's stream id: channels find their guide channel
// through their "epg_channel_id" (several streams may share one). A channel
// the XMLTV guide leaves out is answered from the panel's own table for it
// once the page has asked for it (tables()).
//
// The guide needs the line's channels, so it loads once the catalogue is
// ready; ensureLoaded() before that only says it is wanted.

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>
#include <optional>

#include "core/export.h"
#include "core/guide_data.h"

class Session;
class Catalog;
class GuideTableFetcher;

class MIRAVO_EXPORT Guide : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One guide per run, made by the app context")
    Q_PROPERTY(GuideStatus status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY changed)
    Q_PROPERTY(qint64 programmeCount READ programmeCount NOTIFY changed)

public:
    enum class GuideStatus { idle, loading, ready, error };
    Q_ENUM(GuideStatus)

    static constexpr qint64 maxAgeMs = 12LL * 3600 * 1000;
    static constexpr qint64 minAheadSeconds = 2LL * 86400;
    static constexpr int daysAhead = 7;
    // A guide of a few hundred megabytes over a slow line takes minutes.
    static constexpr std::chrono::minutes downloadTimeout{30};
    static constexpr qint64 maxDownloadBytes = 4LL << 30;

    // The view of the guide the lookups use, replaced whole.
    struct Snapshot {
        std::shared_ptr<const GuideData> data = GuideData::empty();
        QHash<qint64, int> channelOfStream; // stream id -> guide channel
    };

    Guide(Session *session, Catalog *catalog, QObject *parent = nullptr);
    ~Guide() override;

    // Makes the current account's guide ready: from disk when there is one,
    // else downloaded. Never fails; a failure ends in status error (or keeps
    // the guide there is). Waits for the catalogue when it is not ready.
    QCoro::Task<> ensureLoaded();
    // Downloads again while the current guide stays in use. Never fails.
    QCoro::Task<> refresh();
    // Forgets the guide (logout, another line); work still running for it
    // is stopped and changes nothing afterwards.
    void reset();

    GuideStatus status() const { return m_status; }
    QString errorText() const { return m_error; }
    bool refreshing() const { return m_refreshing; }
    int channelCount() const { return m_snapshot->data->channelCount(); }
    qint64 programmeCount() const { return m_snapshot->data->programmeCount(); }
    std::shared_ptr<const Snapshot> snapshot() const { return m_snapshot; }

    // Whether the XMLTV guide has this stream's channel.
    bool hasChannel(qint64 streamId) const { return m_snapshot->channelOfStream.contains(streamId); }
    // Whether the guide, or the panel's table fetched for it, has anything
    // for this stream.
    bool knows(qint64 streamId) const;
    // The programme on air at `t` (Unix seconds).
    std::optional<GuideProgramme> programmeAt(qint64 streamId, qint64 t) const;
    // The programmes on air at some moment of [from, to), by start.
    QList<GuideProgramme> programmes(qint64 streamId, qint64 from, qint64 to) const;
    // The programme on air at `t` and the one after it.
    std::pair<std::optional<GuideProgramme>, std::optional<GuideProgramme>> nowNext(qint64 streamId,
                                                                                    qint64 t) const;
    // The programme's description, read off the interface thread.
    QCoro::Task<QString> description(qint64 streamId, GuideProgramme programme) const;

    // The panel's per-channel tables, driven by the page.
    GuideTableFetcher *tables() const { return m_tables; }

    // The folder that holds one folder per account; by default "guide" in
    // the app's per-user data folder, beside the catalogue's "cache".
    void setCacheRoot(const QString &root) { m_cacheRoot = root; }
    QString cacheRoot() const;
    // The guide file of an account ("" when the id is not a plain name).
    static QString cacheFileFor(const QString &root, const QString &cacheId);
    // Whether a guide is due for a download at `nowMs`.
    static bool _isStale(const GuideData &data, quint64 filterHash, qint64 nowMs);
    // The days back to ask for: the longest archive among the line's
    // channels, and at least the start of today.
    static int _daysBack(const Catalog &catalog);
    void setStaleCheckInterval(std::chrono::milliseconds interval) { m_staleTimer.setInterval(interval); }

signals:
    void changed();

private:
    struct Run;
    QCoro::Task<bool> _download(Run run);
    void _install(std::shared_ptr<const Snapshot> snapshot);
    void _onCatalog();
    QCoro::Task<> _remap();
    void _fail(const Run &run, const QString &text, const QString &detail);
    Run _run() const;
    void _abandon();

    Session *m_session;
    QPointer<Catalog> m_catalog;
    GuideTableFetcher *m_tables;
    GuideStatus m_status = GuideStatus::idle;
    QString m_error;
    bool m_refreshing = false;
    bool m_wanted = false;
    std::optional<QString> m_loadedFor;
    std::shared_ptr<const Snapshot> m_snapshot;
    QString m_cacheRoot;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic_bool> m_cancel;
    const void *m_mappedLive = nullptr; // the catalogue list the snapshot was mapped from
    QTimer m_staleTimer;
};

using GuideStatus = Guide::GuideStatus;
