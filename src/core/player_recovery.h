#pragma once
// The life of the full-window player's items: opening, the start watchdog,
// the buffering timer of live channels, the reconnect loop with its
// channel-down view, the resumption of films and episodes whose stream ends
// early, failure classification with one automatic fault report per run of
// failures, resume points through the items' onProgress, and moving on to the
// next episode.
//
// Driven only by engine events and named timers, so tests can run it with a
// scripted engine and a manual clock. Everything runs on the UI thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

#include "core/export.h"
#include "core/motor.h"
#include "core/play_item.h"
#include "core/player_timers.h"

struct MIRAVO_EXPORT RecoveryTimings {
    std::chrono::milliseconds liveWatchdog{12000};
    std::chrono::milliseconds vodWatchdog{30000};
    std::chrono::milliseconds buffering{10000};
    std::chrono::milliseconds reconnect{3000};
    std::chrono::milliseconds progress{15000};
};

class MIRAVO_EXPORT PlayerRecovery : public QObject {
    Q_OBJECT

public:
    // Timer names (PlayerTimers ids). The screen adds its own after these.
    enum Timer { ProgressTimer = 1, ReconnectTimer, BufferingTimer, WatchdogTimer, LastTimer };

    // Receives one automatic fault report: content name, content type
    // ("vivo", "pelicula", "serie", "catchup"), detail with addresses hidden, fault code.
    using FaultSink = std::function<void(const QString &content, const QString &contentType,
                                         const QString &detail, const QString &code)>;

    static inline const QString failedMessage = QStringLiteral("No se pudo reproducir este contenido.");

    PlayerRecovery(PlayerEngine *engine, PlayerTimers *timers, QList<PlayItem> items, FaultSink faultSink,
                   RecoveryTimings timings = {}, QObject *parent = nullptr);
    ~PlayerRecovery() override;

    // Subscribes to the engine, starts the progress timer and opens the
    // start item, or `inPlace` in its place (see openInPlace).
    void start(int startIndex, std::optional<PlayItem> inPlace = std::nullopt);
    // Zapping, the channel list and the next episode: a fresh open.
    void open(int index);
    // Plays `item` in place of the current entry, which keeps its place in
    // the list: a programme of the channel's archive, from which zapping
    // goes on to the neighbours and the channel itself is one open(index)
    // away. An item in place that ends is not followed by the next entry:
    // inPlaceEnded() says so and the page decides.
    void openInPlace(PlayItem item);
    bool inPlace() const { return m_inPlace.has_value(); }
    // Opens the current item again from `at` without starting it over: a
    // stream that holds more now than when it was opened.
    void resumeAt(std::chrono::microseconds at);
    // The error view's "Reintentar".
    void retry();
    // The item in place has been played to its end: saved as watched
    // (`whole` long), and so are the saves that follow.
    void watched(std::chrono::microseconds whole);
    // Saves the resume point of an on-demand item that is playing.
    void reportProgress();
    // The page is going away: last resume point, timers off, no more events.
    void shutdown();
    bool isShown() const { return m_shown; }
    // A cell of the multi-screen reports a failed channel under a detail of
    // its own, with a code that says only whether the channel had started
    // ("CANAL_CAIDO") or not ("NO_ARRANCA"), instead of naming the engine's
    // error.
    void setChannelDownDetail(QString detail) { m_channelDownDetail = std::move(detail); }

    const QList<PlayItem> &items() const { return m_items; }
    int currentIndex() const { return m_index; }
    // The item shown: the one in place of the entry, or the entry.
    const PlayItem &item() const { return m_inPlace ? *m_inPlace : m_items.at(m_index); }
    bool live() const { return item().live; }
    bool hasNext() const { return m_index < m_items.size() - 1; }
    bool hasPrev() const { return m_index > 0; }
    bool started() const { return m_started; }
    const QString &errorMessage() const { return m_error; }
    int failureCount() const { return m_failures; }
    bool downView() const { return m_downView; }
    int cutCount() const { return m_cuts; }
    std::chrono::microseconds position() const { return m_position; }
    std::chrono::microseconds duration() const { return m_duration; }
    // "vivo", the item's kind, or "pelicula".
    QString contentType() const;

    // Fault code of an engine error text.
    static QString codigo(const QString &text);
    // Every address in a text replaced by "[url]".
    static QString hideUrls(const QString &text);

signals:
    void changed();
    // An open has begun (the item shown changes; the guide is stale).
    void opening(int index);
    // The open was accepted by the engine (banner and guide for channels).
    void opened(int index);
    // The last item ended: the page should close.
    void closeRequested();
    // An item in place came to its end after it had played.
    void inPlaceEnded();

private:
    // `saved`: the resume point of what plays now is written already (or
    // there is none yet).
    void _open(int index, bool saved);
    void _armWait();
    void _onPosition(qint64 us);
    void _onBuffering(bool flag);
    void _onError(const QString &text);
    void _onCompleted(bool completed);
    void _channelDown(const QString &code, const QString &detail = QString());
    void _fail(const QString &code, const QString &detail);
    // The engine cannot play at all (its library is missing): the message
    // stays up, no retries.
    void _unavailable(const QString &message);
    void _falla(const QString &code, const QString &detail);
    // Opens the current URL again without waiting: reconnection, resumption.
    void reopen(std::optional<std::chrono::microseconds> start);

    QPointer<PlayerEngine> m_engine;
    PlayerTimers *m_timers;
    QList<PlayItem> m_items;
    std::optional<PlayItem> m_inPlace;
    FaultSink m_faultSink;
    RecoveryTimings m_timings;
    std::optional<QString> m_channelDownDetail;
    QList<QMetaObject::Connection> m_subscriptions;

    bool m_shown = true;
    int m_index = 0;
    quint64 m_openSerial = 0; // a later open supersedes an earlier one
    bool m_started = false;
    QString m_error;
    int m_failures = 0;
    bool m_downView = false;
    int m_cuts = 0;
    std::chrono::microseconds m_position{0};
    std::chrono::microseconds m_duration{0};
};
