#pragma once
// The player engine: one libmpv handle, one video surface and the event
// streams the player screens listen to.
//
// Three pieces, one job each:
//  - PlayerEngine: what a screen may ask of an engine and hear from it. The
//    screens' logic is written against it so tests can drive it with a
//    scripted engine.
//  - Motor: the engine over libmpv. Lives on the UI thread. libmpv's wakeup
//    callback posts a drain of the event queue to that thread, so every event
//    reaches the screens in libmpv's own order, on the UI thread.
//  - MotorView (motor_view.h): the Qt Quick item that shows the frames; its
//    renderer lives on the render thread and owns the render context.
//
// The handle is shared between the Motor and the renderer: the render context
// has to be freed before the handle, on the render thread, so whoever lets go
// last hands the handle to a worker thread for mpv_terminate_destroy. Neither
// the UI thread nor the render thread ever waits for libmpv to shut down.

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

#include "core/export.h"

struct mpv_handle;
struct mpv_event;
class MpvLibrary;

// libmpv property and option names, in one place.
namespace MpvName {
inline constexpr const char *timePos = "time-pos";
inline constexpr const char *duration = "duration";
inline constexpr const char *volume = "volume";
inline constexpr const char *pausedForCache = "paused-for-cache";
inline constexpr const char *coreIdle = "core-idle";
inline constexpr const char *eofReached = "eof-reached";
inline constexpr const char *trackList = "track-list";
inline constexpr const char *aid = "aid";
inline constexpr const char *sid = "sid";
inline constexpr const char *subText = "sub-text";
inline constexpr const char *pause = "pause";
inline constexpr const char *vid = "vid";
inline constexpr const char *vo = "vo";
inline constexpr const char *hwdec = "hwdec";
inline constexpr const char *networkTimeout = "network-timeout";
inline constexpr const char *cache = "cache";
inline constexpr const char *demuxerMaxBytes = "demuxer-max-bytes";
inline constexpr const char *demuxerMaxBackBytes = "demuxer-max-back-bytes";
inline constexpr const char *demuxerReadaheadSecs = "demuxer-readahead-secs";
inline constexpr const char *streamLavfO = "stream-lavf-o";
inline constexpr const char *userAgent = "user-agent";
inline constexpr const char *referrer = "referrer";
inline constexpr const char *initialAudioSync = "initial-audio-sync";
inline constexpr const char *videoSync = "video-sync";
} // namespace MpvName

using MpvOptions = QList<QPair<QString, QString>>;

// What a stream's server wants in the requests for it beyond the app's own:
// a playlist entry's user agent and referrer. They go with that stream only.
struct MIRAVO_EXPORT StreamHeaders {
    QString userAgent;
    QString referrer;
    bool isEmpty() const { return userAgent.isEmpty() && referrer.isEmpty(); }
    bool operator==(const StreamHeaders &) const = default;
};

// The per-file options of a load: the start position and the stream's
// headers, each value with its length in front ("%N%value"), so that no
// comma or quote in a value can end it or add an option of its own.
MIRAVO_EXPORT QByteArray loadOptions(std::optional<std::chrono::microseconds> start,
                                     const StreamHeaders &headers);

// Given once, when an engine is created.
struct MIRAVO_EXPORT PlayerConfig {
    QString title = QStringLiteral("Miravo TV");
    qint64 bufferBytes = 67108864;

    static PlayerConfig fullWindow() { return {QStringLiteral("Miravo TV"), 67108864}; } // 64 MiB
    static PlayerConfig multiCell() { return {QStringLiteral("Miravo TV"), 25165824}; }  // 24 MiB
    static PlayerConfig preview() { return {QStringLiteral("Miravo TV"), 33554432}; }    // 32 MiB
};

// The options every engine gets before its first media, in the order they
// are set ("vid" first: it has to be in place before the handle starts).
MIRAVO_EXPORT MpvOptions baseOptions(const PlayerConfig &config);

// The audio outputs an engine may use, in order of preference, ending with
// none ("null"): never one that starts a sound server of its own.
MIRAVO_EXPORT QString audioOutputs();

// Property steps of each kind of tuning, in order. The tolerant
// synchronisation (modoTolerante) is a separate last step where it applies.
MIRAVO_EXPORT MpvOptions fullWindowTuningSteps(bool live);
MIRAVO_EXPORT MpvOptions multiCellTuningSteps();
MIRAVO_EXPORT MpvOptions previewTuningSteps();

// Whether an engine error leaves playback running (a decoder hiccup, an
// audio device problem) rather than stopping it.
MIRAVO_EXPORT bool errorSinCorte(const QString &text);

// Whether a libmpv log line belongs on the error stream: level "error" from
// the modules that report a stream that cannot play.
MIRAVO_EXPORT bool isEngineError(const QString &prefix, const QString &level, const QString &text);

// The text every operation of a disposed engine fails with.
class MIRAVO_EXPORT MotorDisposed : public std::exception {
public:
    const char *what() const noexcept override { return "motor disposed"; }
};

// What every operation of an engine fails with when the player library
// cannot be used: the screens show the message instead of a stream error.
class MIRAVO_EXPORT EngineUnavailable : public MotorDisposed {
public:
    explicit EngineUnavailable(QString message) : m_message(std::move(message)) {}
    const char *what() const noexcept override { return "engine unavailable"; }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One audio or subtitle track. "auto" and "no" stand for automatic choice
// and for none.
struct MIRAVO_EXPORT Track {
    QString id;
    QString title;
    QString language;
    bool operator==(const Track &) const = default;
};

// What the screens ask of an engine and hear from it. Every operation runs on
// the UI thread and completes asynchronously; after disposal every operation
// fails with MotorDisposed. Event signals fire only when the value differs
// from the previous one, except errorOccurred.
class MIRAVO_EXPORT PlayerEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Engines are made by the screens")
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double positionSeconds READ positionSeconds NOTIFY positionChanged)
    Q_PROPERTY(double durationSeconds READ durationSeconds NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(QString subText READ subText NOTIFY subTextChanged)

public:
    using QObject::QObject;

    virtual QCoro::Task<> setMpvProperty(QString name, QString value) = 0;
    // Stops what is loaded, loads the URL and plays it, from `start` when
    // given, sending `headers` in the requests for this stream only.
    virtual QCoro::Task<> open(QString url, std::optional<std::chrono::microseconds> start = std::nullopt,
                               StreamHeaders headers = {}) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> playOrPause() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> seek(std::chrono::microseconds position) = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> setAudioTrack(QString id) = 0;
    virtual QCoro::Task<> setSubtitleTrack(QString id) = 0;

    bool playing() const { return m_playing; }
    std::chrono::microseconds position() const { return m_position; }
    std::chrono::microseconds duration() const { return m_duration; }
    double positionSeconds() const { return double(m_position.count()) / 1e6; }
    double durationSeconds() const { return double(m_duration.count()) / 1e6; }
    double volume() const { return m_volume; }
    const QList<Track> &audioTracks() const { return m_audioTracks; }
    const QList<Track> &subtitleTracks() const { return m_subtitleTracks; }
    const QString &audioTrack() const { return m_audioTrack; }
    const QString &subtitleTrack() const { return m_subtitleTrack; }
    const QString &subText() const { return m_subText; }

signals:
    void positionChanged(qint64 positionUs);
    void durationChanged(qint64 durationUs);
    void volumeChanged(double volume);
    void bufferingChanged(bool buffering);
    void completedChanged(bool completed);
    void errorOccurred(const QString &text);
    void playingChanged(bool playing);
    void tracksChanged();
    void subTextChanged();

protected:
    // State updates that emit only on a change. Scripted engines in tests use
    // the same setters, so both kinds follow one delivery rule.
    void updatePosition(std::chrono::microseconds v);
    void updateDuration(std::chrono::microseconds v);
    void updateVolume(double v);
    void updateBuffering(bool v);
    void updateCompleted(bool v);
    void updatePlaying(bool v);
    void updateTracks(QList<Track> audio, QList<Track> subtitles);
    void updateSelectedTracks(QString audio, QString subtitle);
    void updateSubText(QString text);
    bool buffering() const { return m_buffering; }
    bool completed() const { return m_completed; }

private:
    bool m_playing = false;
    bool m_buffering = false;
    bool m_completed = false;
    std::chrono::microseconds m_position{0};
    std::chrono::microseconds m_duration{0};
    double m_volume = -1; // unknown until libmpv says
    QList<Track> m_audioTracks;
    QList<Track> m_subtitleTracks;
    QString m_audioTrack;
    QString m_subtitleTrack;
    QString m_subText;
};

// The libmpv handle and who is told when it has events. Shared by the Motor
// (UI thread) and the video renderer (render thread); destroyed on a worker
// thread when the last of them lets go.
class MIRAVO_EXPORT MpvCore {
public:
    MpvCore(const MpvLibrary &library, mpv_handle *handle);
    ~MpvCore();
    mpv_handle *handle() const { return m_handle; }
    const MpvLibrary &library() const { return m_library; }

    // Giving up the render context: a render context may be freed without
    // waiting only once the core no longer draws through it. A second client
    // of the same core asks the core, without waiting, to draw nowhere ("vo"
    // "null"); once the core has answered, it draws through no context. The
    // client is made once the handle is initialised.
    void watchVideoOutput();
    // Render thread only, like the render context.
    void dropVideoOutput();
    // Whether the core has answered the latest drop (or is shutting down).
    // Never waits for the core.
    bool videoOutputDropped();

    // The picture's display size (0 while unknown), written by the engine on
    // the UI thread and read by the renderer on the render thread.
    QSize videoSize() const { return {m_videoWidth.load(), m_videoHeight.load()}; }
    void setVideoWidth(int w) { m_videoWidth.store(w); }
    void setVideoHeight(int h) { m_videoHeight.store(h); }

private:
    const MpvLibrary &m_library;
    mpv_handle *m_handle;
    mpv_handle *m_watch = nullptr;
    quint64 m_dropAsked = 0;
    quint64 m_dropAnswered = 0;
    bool m_shutDown = false;
    std::atomic<int> m_videoWidth{0};
    std::atomic<int> m_videoHeight{0};
};

class MIRAVO_EXPORT Motor : public PlayerEngine {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Engines are made by the screens")

public:
    // Makes the handle with the base options, starts it and subscribes to the
    // properties the events come from; the first engine of the process opens
    // the player library. Without it the engine is born disposed and every
    // operation fails with EngineUnavailable. UI thread.
    explicit Motor(const PlayerConfig &config, QObject *parent = nullptr);
    ~Motor() override;

    QCoro::Task<> setMpvProperty(QString name, QString value) override;
    QCoro::Task<> open(QString url, std::optional<std::chrono::microseconds> start = std::nullopt,
                       StreamHeaders headers = {}) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> playOrPause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> seek(std::chrono::microseconds position) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setAudioTrack(QString id) override;
    QCoro::Task<> setSubtitleTrack(QString id) override;

    // Releases the handle (once the video renderer, if any, has let go too).
    // Every later operation fails. UI thread.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // Why the engine could not be made (empty when it was).
    const QString &unavailable() const { return m_unavailable; }

    // For the video view: the shared handle (null once disposed), and the
    // switch to drawing through the render interface, called once the
    // renderer's context exists. A stream opened before that starts without
    // its video; one with nothing else to play ends at once, and is opened
    // again as soon as the video is switched on. UI thread.
    std::shared_ptr<MpvCore> core() const { return m_core; }
    void attachSurface();

    // Reads a property as text right now (diagnostics and tests). UI thread.
    QString propertyText(const QString &name) const;

    const PlayerConfig &config() const { return m_config; }

    // Options set after the base options on every engine made from now on;
    // the tests and the command-line tool run without sound ("ao" "null").
    static void setExtraOptions(MpvOptions options);

private:
    struct Pending;
    class Reply;
    friend class Reply;

    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event &event);
    void handlePropertyChange(const mpv_event &event);
    void finishRequest(quint64 id, int error);
    // Sends one asynchronous request and waits for its reply.
    QCoro::Task<int> setAsync(QString name, QString value);
    QCoro::Task<int> commandAsync(QList<QByteArray> args);
    quint64 nextRequestId() { return ++m_lastRequest; }
    // Throws what an operation of a disposed engine throws.
    [[noreturn]] void throwDisposed() const;
    void expectIdle() { m_expectIdle = true; }
    // Opens again the last stream, which ended for want of a stream to play
    // while the video was still off.
    void reopenWithVideo();

    PlayerConfig m_config;
    const MpvLibrary *m_mpv = nullptr;
    QString m_unavailable;
    std::shared_ptr<MpvCore> m_core;
    mpv_handle *m_handle = nullptr;
    bool m_disposed = false;
    bool m_expectIdle = false;
    bool m_coreIdle = false;
    bool m_pausedForCache = false;
    bool m_pausedByEof = false; // eof-reached: keep-open holds the last frame
    bool m_paused = false;      // the pause property
    bool m_idleActive = false;  // nothing loaded
    int m_loadsPending = 0;     // opens whose file has not started yet
    quint64 m_lastLoad = 0;
    bool m_videoOn = false; // the surface has switched the video on
    struct LastOpen {
        QString url;
        std::optional<std::chrono::microseconds> start;
        StreamHeaders headers;
        bool withoutVideo = false; // opened before the video was on
    } m_lastOpen;
    bool m_reopenWhenVideoOn = false;
    quint64 m_lastRequest = 100; // property observation ids are below
    QHash<quint64, std::shared_ptr<Pending>> m_pending;
    std::shared_ptr<struct MotorWakeup> m_wakeup;
};

// Sets initial-audio-sync "no" and then video-sync "desync": live streams
// with loose timestamps keep playing instead of waiting for perfect sync.
// Throws what the engine throws.
MIRAVO_EXPORT QCoro::Task<> modoTolerante(PlayerEngine *engine);

// Tunings of the three kinds of screen. A failing step ends the tuning
// silently; the engine plays with what was set so far.
MIRAVO_EXPORT QCoro::Task<> tuneFullWindow(PlayerEngine *engine, bool live);
MIRAVO_EXPORT QCoro::Task<> tuneMultiCell(PlayerEngine *engine);
MIRAVO_EXPORT QCoro::Task<> tunePreview(PlayerEngine *engine);
