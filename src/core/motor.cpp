#include "core/motor.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <mpv/client.h>
#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/await.h"
#include "core/http.h"
#include "core/mpv_library.h"

// ---------------------------------------------------------------- options

MpvOptions baseOptions(const PlayerConfig &config) {
    static const QStringList protocols = {
        QStringLiteral("udp"),  QStringLiteral("rtp"),   QStringLiteral("tcp"),
        QStringLiteral("tls"),  QStringLiteral("data"),  QStringLiteral("file"),
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("crypto")};
    const QString bytes = QString::number(config.bufferBytes);
    const QString lavf = QStringList{QStringLiteral("seg_max_retry=5"), QStringLiteral("strict=experimental"),
                                     QStringLiteral("allowed_extensions=ALL"),
                                     QStringLiteral("protocol_whitelist=[") +
                                         protocols.join(QLatin1Char(',')) + QLatin1Char(']')}
                             .join(QLatin1Char(','));
    const QString no = QStringLiteral("no"), yes = QStringLiteral("yes");
    return {
        {QStringLiteral("vid"), no},
        {QStringLiteral("idle"), yes},
        {QStringLiteral("pause"), yes},
        {QStringLiteral("keep-open"), yes},
        {QStringLiteral("audio-display"), no},
        {QStringLiteral("network-timeout"), QStringLiteral("5")},
        {QStringLiteral("scale"), QStringLiteral("bilinear")},
        {QStringLiteral("dscale"), QStringLiteral("bilinear")},
        {QStringLiteral("dither"), no},
        {QStringLiteral("correct-downscaling"), no},
        {QStringLiteral("linear-downscaling"), no},
        {QStringLiteral("sigmoid-upscaling"), no},
        {QStringLiteral("hdr-compute-peak"), no},
        {QStringLiteral("cache"), yes},
        {QStringLiteral("cache-on-disk"), yes},
        {QStringLiteral("hr-seek"), yes},
        {QStringLiteral("hr-seek-framedrop"), no},
        {QStringLiteral("subs-fallback"), yes},
        {QStringLiteral("subs-with-matching-audio"), yes},
        {QStringLiteral("osc"), no},
        {QStringLiteral("osd-level"), QStringLiteral("0")},
        {QStringLiteral("title"), config.title},
        {QStringLiteral("demuxer-max-bytes"), bytes},
        {QStringLiteral("demuxer-max-back-bytes"), bytes},
        {QStringLiteral("vo"), QStringLiteral("null")},
        {QStringLiteral("demuxer-lavf-o"), lavf},
        {QStringLiteral("sub-ass"), no},
        {QStringLiteral("sub-visibility"), no},
        {QStringLiteral("secondary-sub-visibility"), no},
        {QStringLiteral("ao"), audioOutputs()},
        {QStringLiteral("audio-fallback-to-null"), yes},
    };
}

QString audioOutputs() {
    // Only outputs that talk to a sound server already running or to the
    // device itself. libmpv's own list also tries JACK and SDL; on a machine
    // without a sound server those can sit in their probe (JACK's client
    // open, SDL's own back ends) and hold the engine's core with it. When
    // none of these opens, the engine plays without sound.
#if defined(Q_OS_MACOS)
    return QStringLiteral("coreaudio,null");
#elif defined(Q_OS_WIN)
    return QStringLiteral("wasapi,null");
#else
    return QStringLiteral("pipewire,pulse,alsa,null");
#endif
}

namespace {
const QString reconnectOptions = QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=5");
}

MpvOptions fullWindowTuningSteps(bool live) {
    return {
        {MpvName::networkTimeout, QStringLiteral("20")},
        {MpvName::cache, QStringLiteral("yes")},
        {MpvName::demuxerMaxBytes, live ? QStringLiteral("67108864") : QStringLiteral("157286400")},
        {MpvName::demuxerReadaheadSecs, live ? QStringLiteral("20") : QStringLiteral("60")},
        {MpvName::streamLavfO, reconnectOptions},
        {MpvName::userAgent, QString::fromLatin1(Http::userAgent)},
    };
}

MpvOptions multiCellTuningSteps() {
    return {
        {MpvName::userAgent, QString::fromLatin1(Http::userAgent)},
        {MpvName::networkTimeout, QStringLiteral("20")},
        {MpvName::cache, QStringLiteral("yes")},
        {MpvName::streamLavfO, reconnectOptions},
    };
}

MpvOptions previewTuningSteps() {
    return {
        {MpvName::userAgent, QString::fromLatin1(Http::userAgent)},
        {MpvName::networkTimeout, QStringLiteral("20")},
    };
}

bool errorSinCorte(const QString &text) {
    const QString t = text.toLower();
    return t.contains(QLatin1String("decoding")) || t.contains(QLatin1String("audio device")) ||
           t.contains(QLatin1String("audio output")) || t.contains(QLatin1String("no sound"));
}

bool isEngineError(const QString &prefix, const QString &level, const QString &text) {
    if (level != QLatin1String("error")) return false;
    static const QStringList modules = {QStringLiteral("file"), QStringLiteral("vd"), QStringLiteral("ad"),
                                        QStringLiteral("cplayer"), QStringLiteral("stream")};
    if (modules.contains(prefix)) return true;
    return prefix == QLatin1String("ffmpeg") && text.startsWith(QLatin1String("tcp:"));
}

// ---------------------------------------------------------------- engine state

void PlayerEngine::updatePosition(std::chrono::microseconds v) {
    if (v == m_position) return;
    m_position = v;
    emit positionChanged(v.count());
}

void PlayerEngine::updateDuration(std::chrono::microseconds v) {
    if (v == m_duration) return;
    m_duration = v;
    emit durationChanged(v.count());
}

void PlayerEngine::updateVolume(double v) {
    if (v == m_volume) return;
    m_volume = v;
    emit volumeChanged(v);
}

void PlayerEngine::updateBuffering(bool v) {
    if (v == m_buffering) return;
    m_buffering = v;
    emit bufferingChanged(v);
}

void PlayerEngine::updateCompleted(bool v) {
    if (v == m_completed) return;
    m_completed = v;
    emit completedChanged(v);
}

void PlayerEngine::updatePlaying(bool v) {
    if (v == m_playing) return;
    m_playing = v;
    emit playingChanged(v);
}

void PlayerEngine::updateTracks(QList<Track> audio, QList<Track> subtitles) {
    if (audio == m_audioTracks && subtitles == m_subtitleTracks) return;
    m_audioTracks = std::move(audio);
    m_subtitleTracks = std::move(subtitles);
    emit tracksChanged();
}

void PlayerEngine::updateSelectedTracks(QString audio, QString subtitle) {
    if (audio == m_audioTrack && subtitle == m_subtitleTrack) return;
    m_audioTrack = std::move(audio);
    m_subtitleTrack = std::move(subtitle);
    emit tracksChanged();
}

void PlayerEngine::updateSubText(QString text) {
    if (text == m_subText) return;
    m_subText = std::move(text);
    emit subTextChanged();
}

// ---------------------------------------------------------------- handle

MpvCore::MpvCore(const MpvLibrary &library, mpv_handle *handle) : m_library(library), m_handle(handle) {}

MpvCore::~MpvCore() {
    mpv_handle *h = m_handle;
    mpv_handle *watch = m_watch;
    if (!h) return;
    // mpv_terminate_destroy waits for libmpv's threads; a stream stuck in a
    // network read can make that take a while. Neither the UI thread nor the
    // render thread may wait for it. The global pool is drained when the
    // application object goes, so nothing is left running at exit.
    auto destroy = [mpv = &m_library, h, watch] {
        if (watch) mpv->destroy(watch);
        mpv->terminateDestroy(h);
#ifdef __GLIBC__
        // The engine's threads allocated from malloc arenas of their own;
        // what they freed stays mapped in those arenas unless handed back,
        // and a screen that makes and drops four engines at a time would
        // grow by it at every opening.
        malloc_trim(0);
#endif
    };
    if (QCoreApplication::instance()) {
        QThreadPool::globalInstance()->start(destroy);
    } else {
        destroy();
    }
}

void MpvCore::watchVideoOutput() {
    if (!m_handle || m_watch) return;
    m_watch = m_library.createClient(m_handle, "surface");
    if (!m_watch) return;
    // Only the answer and the shutdown: other events would pile up unread.
    for (int id = MPV_EVENT_NONE + 1; id < 64; ++id)
        if (id != MPV_EVENT_SET_PROPERTY_REPLY && id != MPV_EVENT_SHUTDOWN)
            m_library.requestEvent(m_watch, mpv_event_id(id), 0);
}

void MpvCore::dropVideoOutput() {
    if (!m_watch) return;
    const char *null = "null";
    // The core changes its video output on its own thread and answers after.
    const quint64 id = ++m_dropAsked;
    if (m_library.setPropertyAsync(m_watch, id, MpvName::vo, MPV_FORMAT_STRING, &null) < 0)
        m_dropAnswered = id;
}

bool MpvCore::videoOutputDropped() {
    if (!m_watch) return true;
    while (!m_shutDown && m_dropAnswered < m_dropAsked) {
        mpv_event *event = m_library.waitEvent(m_watch, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        if (event->event_id == MPV_EVENT_SHUTDOWN) m_shutDown = true;
        if (event->event_id == MPV_EVENT_SET_PROPERTY_REPLY)
            m_dropAnswered = std::max<quint64>(m_dropAnswered, event->reply_userdata);
    }
    return m_shutDown || m_dropAnswered >= m_dropAsked;
}

// Who libmpv's wakeup callback tells. The callback runs on libmpv's threads.
struct MotorWakeup {
    QMutex mutex;
    Motor *target = nullptr;
    std::atomic<bool> posted{false};
};

namespace {

enum Observed : quint64 {
    ObsTimePos = 1,
    ObsDuration,
    ObsVolume,
    ObsPausedForCache,
    ObsCoreIdle,
    ObsEofReached,
    ObsTrackList,
    ObsAid,
    ObsSid,
    ObsSubText,
    ObsPause,
    ObsIdleActive,
    ObsVideoWidth,
    ObsVideoHeight,
};

constexpr int disposedCode = -1000;

void onWakeup(void *ctx) {
    auto *w = static_cast<MotorWakeup *>(ctx);
    // A lock_guard, not a QMutexLocker: GCC 12 follows QMutexLocker's branch
    // for a null mutex and reports the flag's write as out of bounds.
    const std::lock_guard<QMutex> lock(w->mutex);
    if (!w->target || w->posted.exchange(true)) return;
    QMetaObject::invokeMethod(w->target, "drainEvents", Qt::QueuedConnection);
}

QString nodeString(const mpv_node *map, const char *key) {
    if (!map || map->format != MPV_FORMAT_NODE_MAP) return {};
    const mpv_node_list *list = map->u.list;
    for (int i = 0; i < list->num; ++i) {
        if (qstrcmp(list->keys[i], key) != 0) continue;
        const mpv_node &v = list->values[i];
        if (v.format == MPV_FORMAT_STRING) return QString::fromUtf8(v.u.string);
        if (v.format == MPV_FORMAT_INT64) return QString::number(v.u.int64);
        return {};
    }
    return {};
}

std::chrono::microseconds secondsToUs(double s) {
    return std::chrono::microseconds(qint64(s * 1e6 + (s >= 0 ? 0.5 : -0.5)));
}

// loadfile with named arguments: the position of the options argument
// differs between libmpv versions, its name does not. Per-file options apply
// to this file only and are undone when it unloads.
int sendLoadfile(const MpvLibrary &mpv, mpv_handle *handle, quint64 id, const QByteArray &url,
                 const QByteArray &options) {
    char *keys[4] = {const_cast<char *>("name"), const_cast<char *>("url"), const_cast<char *>("flags"),
                     const_cast<char *>("options")};
    mpv_node values[4];
    const char *texts[4] = {"loadfile", url.constData(), "replace", options.constData()};
    for (int i = 0; i < 4; ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char *>(texts[i]);
    }
    mpv_node_list list{options.isEmpty() ? 3 : 4, values, keys};
    mpv_node command;
    command.format = MPV_FORMAT_NODE_MAP;
    command.u.list = &list;
    return mpv.commandNodeAsync(handle, id, &command);
}

} // namespace

namespace {
MpvOptions &extraOptions() {
    static MpvOptions options;
    return options;
}
} // namespace

void Motor::setExtraOptions(MpvOptions options) {
    extraOptions() = std::move(options);
}

struct Motor::Pending {
    std::coroutine_handle<> waiter;
    int error = 0;
    bool done = false;
};

// Awaits the reply of one asynchronous request.
class Motor::Reply {
public:
    explicit Reply(std::shared_ptr<Pending> p) : m_p(std::move(p)) {}
    bool await_ready() const noexcept { return m_p->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_p->waiter = h; }
    int await_resume() const { return m_p->error; }

private:
    std::shared_ptr<Pending> m_p;
};

Motor::Motor(const PlayerConfig &config, QObject *parent)
    : PlayerEngine(parent), m_config(config), m_wakeup(std::make_shared<MotorWakeup>()) {
    m_mpv = MpvLibrary::get();
    if (!m_mpv) {
        m_unavailable = MpvLibrary::unavailableMessage;
        m_disposed = true;
        return;
    }
    m_handle = m_mpv->create();
    if (!m_handle) {
        // Only when out of memory or with a broken locale; the engine then
        // behaves as disposed and every operation fails.
        m_disposed = true;
        return;
    }
    m_core = std::make_shared<MpvCore>(*m_mpv, m_handle);
    for (const auto &[name, value] : baseOptions(config))
        m_mpv->setOptionString(m_handle, name.toUtf8().constData(), value.toUtf8().constData());
    // "warn" so that every "error" line reaches us; the filter picks them.
    for (const auto &[name, value] : extraOptions())
        m_mpv->setOptionString(m_handle, name.toUtf8().constData(), value.toUtf8().constData());
    m_mpv->requestLogMessages(m_handle, "warn");
    m_mpv->initialize(m_handle);
    m_core->watchVideoOutput();

    m_mpv->observeProperty(m_handle, ObsTimePos, MpvName::timePos, MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(m_handle, ObsDuration, MpvName::duration, MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(m_handle, ObsVolume, MpvName::volume, MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(m_handle, ObsPausedForCache, MpvName::pausedForCache, MPV_FORMAT_FLAG);
    m_mpv->observeProperty(m_handle, ObsCoreIdle, MpvName::coreIdle, MPV_FORMAT_FLAG);
    m_mpv->observeProperty(m_handle, ObsEofReached, MpvName::eofReached, MPV_FORMAT_FLAG);
    m_mpv->observeProperty(m_handle, ObsTrackList, MpvName::trackList, MPV_FORMAT_NODE);
    m_mpv->observeProperty(m_handle, ObsAid, MpvName::aid, MPV_FORMAT_STRING);
    m_mpv->observeProperty(m_handle, ObsSid, MpvName::sid, MPV_FORMAT_STRING);
    m_mpv->observeProperty(m_handle, ObsSubText, MpvName::subText, MPV_FORMAT_STRING);
    m_mpv->observeProperty(m_handle, ObsPause, MpvName::pause, MPV_FORMAT_FLAG);
    m_mpv->observeProperty(m_handle, ObsIdleActive, "idle-active", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(m_handle, ObsVideoWidth, "dwidth", MPV_FORMAT_INT64);
    m_mpv->observeProperty(m_handle, ObsVideoHeight, "dheight", MPV_FORMAT_INT64);

    m_wakeup->target = this;
    m_mpv->setWakeupCallback(m_handle, onWakeup, m_wakeup.get());
}

Motor::~Motor() {
    dispose();
}

void Motor::dispose() {
    if (m_disposed && !m_handle) return;
    m_disposed = true;
    if (m_handle) {
        {
            QMutexLocker lock(&m_wakeup->mutex);
            m_wakeup->target = nullptr;
        }
        // Returns only once no callback is running.
        m_mpv->setWakeupCallback(m_handle, nullptr, nullptr);
        // Stop playing now: the handle itself may live on a little while the
        // renderer lets go of it.
        const char *stopCmd[] = {"stop", nullptr};
        m_mpv->commandAsync(m_handle, 0, stopCmd);
    }
    m_handle = nullptr;
    m_core.reset();
    // Whoever still waits for a reply hears that the engine is gone.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &p : pending) {
        p->error = disposedCode;
        p->done = true;
        if (p->waiter) p->waiter.resume();
    }
}

void Motor::throwDisposed() const {
    if (!m_unavailable.isEmpty()) throw EngineUnavailable(m_unavailable);
    throw MotorDisposed();
}

void Motor::drainEvents() {
    m_wakeup->posted = false;
    QPointer<Motor> guard(this);
    while (guard && !m_disposed && m_handle) {
        mpv_event *event = m_mpv->waitEvent(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
}

void Motor::finishRequest(quint64 id, int error) {
    const auto p = m_pending.take(id);
    if (!p) return;
    p->error = error;
    p->done = true;
    if (p->waiter) p->waiter.resume();
}

void Motor::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<const mpv_event_log_message *>(event.data);
        const QString prefix = QString::fromUtf8(msg->prefix);
        const QString level = QString::fromUtf8(msg->level);
        const QString text = QString::fromUtf8(msg->text).trimmed();
        if (isEngineError(prefix, level, text)) emit errorOccurred(text);
        break;
    }
    case MPV_EVENT_START_FILE:
        // From here on the properties describe the new file.
        if (m_loadsPending > 0) --m_loadsPending;
        updatePosition(std::chrono::microseconds(0));
        updateDuration(std::chrono::microseconds(0));
        break;
    case MPV_EVENT_END_FILE: {
        // The latest open found nothing it may play: a video-only stream
        // opened before the surface switched the video on. (An earlier
        // open's end arrives while the latest one has not started yet.)
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR && end->error == MPV_ERROR_NOTHING_TO_PLAY &&
            m_loadsPending == 0 && m_lastOpen.withoutVideo) {
            if (m_videoOn)
                reopenWithVideo();
            else
                m_reopenWhenVideoOn = true;
        }
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == m_lastLoad && event.error < 0 && m_loadsPending > 0) --m_loadsPending;
        finishRequest(event.reply_userdata, event.error);
        break;
    default:
        break;
    }
}

void Motor::handlePropertyChange(const mpv_event &event) {
    const auto *prop = static_cast<const mpv_event_property *>(event.data);
    const bool has = prop->format != MPV_FORMAT_NONE && prop->data;
    const bool flag = has && prop->format == MPV_FORMAT_FLAG && *static_cast<int *>(prop->data) != 0;
    const double real = has && prop->format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(prop->data) : 0.0;
    const QString text = has && prop->format == MPV_FORMAT_STRING
                             ? QString::fromUtf8(*static_cast<char **>(prop->data))
                             : QString();
    QPointer<Motor> guard(this);

    // Until the file we opened has started, position and end still belong to
    // the one before; taking them would make a dead stream look started.
    const quint64 which = event.reply_userdata;
    if (m_loadsPending > 0 && (which == ObsTimePos || which == ObsDuration || which == ObsEofReached)) return;

    switch (which) {
    case ObsTimePos:
        updatePosition(secondsToUs(real));
        break;
    case ObsDuration:
        updateDuration(secondsToUs(real));
        break;
    case ObsVolume:
        if (has) updateVolume(real);
        break;
    case ObsPausedForCache:
        m_pausedForCache = flag;
        updateBuffering(flag);
        break;
    case ObsCoreIdle: {
        const bool wasExpected = std::exchange(m_expectIdle, false);
        m_coreIdle = flag;
        if (!flag) {
            updateBuffering(false);
        } else if (!wasExpected && !m_pausedByEof && !m_paused && !m_idleActive) {
            // Not something we asked for, not the end and not an empty
            // player: playback is waiting for data.
            updateBuffering(true);
        }
        break;
    }
    case ObsEofReached:
        m_pausedByEof = flag;
        if (flag) {
            updateBuffering(false);
            if (!guard) return;
            if (playing()) {
                updatePlaying(false);
                if (!guard) return;
                updateCompleted(true);
            }
        } else {
            updateCompleted(false);
        }
        break;
    case ObsTrackList: {
        QList<Track> audio{{QStringLiteral("auto"), {}, {}}, {QStringLiteral("no"), {}, {}}};
        QList<Track> subs = audio;
        if (has && prop->format == MPV_FORMAT_NODE) {
            const auto *node = static_cast<const mpv_node *>(prop->data);
            if (node->format == MPV_FORMAT_NODE_ARRAY) {
                for (int i = 0; i < node->u.list->num; ++i) {
                    const mpv_node *t = &node->u.list->values[i];
                    const QString type = nodeString(t, "type");
                    Track track{nodeString(t, "id"), nodeString(t, "title"), nodeString(t, "lang")};
                    if (type == QLatin1String("audio"))
                        audio.append(track);
                    else if (type == QLatin1String("sub"))
                        subs.append(track);
                }
            }
        }
        updateTracks(audio, subs);
        break;
    }
    case ObsAid:
        updateSelectedTracks(has ? text : QStringLiteral("no"), subtitleTrack());
        break;
    case ObsSid:
        updateSelectedTracks(audioTrack(), has ? text : QStringLiteral("no"));
        break;
    case ObsSubText:
        updateSubText(text);
        break;
    case ObsPause:
        m_paused = flag;
        break;
    case ObsIdleActive:
        m_idleActive = flag;
        break;
    case ObsVideoWidth:
    case ObsVideoHeight: {
        const qint64 v = has && prop->format == MPV_FORMAT_INT64 ? *static_cast<qint64 *>(prop->data) : 0;
        const int size = int(std::clamp<qint64>(v, 0, 16384));
        if (m_core) which == ObsVideoWidth ? m_core->setVideoWidth(size) : m_core->setVideoHeight(size);
        break;
    }
    default:
        break;
    }
}

QCoro::Task<int> Motor::setAsync(QString name, QString value) {
    if (m_disposed) throwDisposed();
    const quint64 id = nextRequestId();
    auto pending = std::make_shared<Pending>();
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    const char *s = v.constData();
    const int rc = m_mpv->setPropertyAsync(m_handle, id, n.constData(), MPV_FORMAT_STRING, &s);
    if (rc < 0) co_return rc;
    m_pending.insert(id, pending);
    Reply reply(pending);
    const int error = co_await reply;
    if (error == disposedCode) throw MotorDisposed();
    co_return error;
}

QCoro::Task<int> Motor::commandAsync(QList<QByteArray> args) {
    if (m_disposed) throwDisposed();
    const quint64 id = nextRequestId();
    auto pending = std::make_shared<Pending>();
    std::vector<const char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    const int rc = m_mpv->commandAsync(m_handle, id, argv.data());
    if (rc < 0) co_return rc;
    m_pending.insert(id, pending);
    Reply reply(pending);
    const int error = co_await reply;
    if (error == disposedCode) throw MotorDisposed();
    co_return error;
}

QCoro::Task<> Motor::setMpvProperty(QString name, QString value) {
    // The result code is not examined: a property this libmpv lacks is not
    // a reason to stop.
    co_await setAsync(name, value);
}

QByteArray loadOptions(std::optional<std::chrono::microseconds> start, const StreamHeaders &headers) {
    QByteArray out;
    auto add = [&out](const char *name, const QByteArray &value) {
        if (!out.isEmpty()) out.append(',');
        out.append(name).append('=').append('%').append(QByteArray::number(value.size())).append('%');
        out.append(value);
    };
    if (start) add("start", QByteArray::number(double(start->count()) / 1e6, 'f', 3));
    if (!headers.userAgent.isEmpty()) add(MpvName::userAgent, headers.userAgent.toUtf8());
    if (!headers.referrer.isEmpty()) add(MpvName::referrer, headers.referrer.toUtf8());
    return out;
}

QCoro::Task<> Motor::open(QString url, std::optional<std::chrono::microseconds> start,
                          StreamHeaders headers) {
    if (m_disposed) throwDisposed();
    m_lastOpen = {url, start, headers, !m_videoOn};
    m_reopenWhenVideoOn = false;
    expectIdle();
    updatePlaying(true);
    const quint64 pauseId = nextRequestId();
    const char *no = "no";
    m_mpv->setPropertyAsync(m_handle, pauseId, MpvName::pause, MPV_FORMAT_STRING, &no);

    const QByteArray u = url.toUtf8();
    const QByteArray options = loadOptions(start, headers);
    const quint64 id = nextRequestId();
    auto pending = std::make_shared<Pending>();
    if (sendLoadfile(*m_mpv, m_handle, id, u, options) < 0) co_return;
    ++m_loadsPending;
    m_lastLoad = id;
    m_pending.insert(id, pending);
    Reply reply(pending);
    if (co_await reply == disposedCode) throw MotorDisposed();
}

QCoro::Task<> Motor::play() {
    if (m_disposed) throwDisposed();
    updatePlaying(true);
    co_await setAsync(QString::fromLatin1(MpvName::pause), QString::fromUtf8("no"));
}

QCoro::Task<> Motor::pause() {
    if (m_disposed) throwDisposed();
    expectIdle();
    updatePlaying(false);
    co_await setAsync(QString::fromLatin1(MpvName::pause), QString::fromUtf8("yes"));
}

QCoro::Task<> Motor::playOrPause() {
    if (m_disposed) throwDisposed();
    expectIdle();
    const bool play = !playing();
    updatePlaying(play);
    // A named value, not a conditional expression in the call: GCC 12
    // destroys a conditional's temporary twice when it is passed to a
    // coroutine inside co_await, which corrupted the heap on the next close.
    const QString value = play ? QString::fromUtf8("no") : QString::fromUtf8("yes");
    co_await setAsync(QString::fromLatin1(MpvName::pause), value);
}

QCoro::Task<> Motor::stop() {
    if (m_disposed) throwDisposed();
    expectIdle();
    updatePlaying(false);
    QList<QByteArray> args{QByteArray("stop")};
    co_await commandAsync(args);
}

QCoro::Task<> Motor::seek(std::chrono::microseconds position) {
    const QByteArray seconds = QByteArray::number(double(position.count()) / 1e6, 'f', 3);
    QList<QByteArray> args{QByteArray("seek"), seconds, QByteArray("absolute")};
    co_await commandAsync(args);
}

QCoro::Task<> Motor::setVolume(double volume) {
    co_await setAsync(QString::fromLatin1(MpvName::volume), QString::number(volume, 'f', 2));
}

QCoro::Task<> Motor::setAudioTrack(QString id) {
    co_await setAsync(QString::fromLatin1(MpvName::aid), id);
}

QCoro::Task<> Motor::setSubtitleTrack(QString id) {
    co_await setAsync(QString::fromLatin1(MpvName::sid), id);
}

void Motor::attachSurface() {
    if (m_disposed) return;
    // Frames go to the render context from now on; the track is picked up by
    // whatever is playing.
    auto run = [](Motor *self) -> QCoro::Task<> {
        QPointer<Motor> guard(self);
        try {
            co_await self->setAsync(QString::fromLatin1(MpvName::vo), QString::fromUtf8("libmpv"));
            if (!guard) co_return;
            // "auto-safe" rather than "auto": "auto" also probes decoders such
            // as V4L2 mem2mem, whose failed probe on a machine without one
            // logs "Could not open codec." as an error of the decoder
            // module; the error stream rightly passes that on and a film
            // would fail before its first frame. On macOS both pick
            // VideoToolbox.
            co_await self->setAsync(QString::fromLatin1(MpvName::hwdec), QString::fromUtf8("auto-safe"));
            if (!guard) co_return;
            co_await self->setAsync(QString::fromLatin1(MpvName::vid), QString::fromUtf8("auto"));
            if (!guard) co_return;
            self->m_videoOn = true;
            if (std::exchange(self->m_reopenWhenVideoOn, false)) self->reopenWithVideo();
        } catch (const MotorDisposed &) {
        }
    };
    run(this);
}

void Motor::reopenWithVideo() {
    detach(open(m_lastOpen.url, m_lastOpen.start, m_lastOpen.headers));
}

QString Motor::propertyText(const QString &name) const {
    if (!m_handle) return {};
    char *value = m_mpv->getPropertyString(m_handle, name.toUtf8().constData());
    if (!value) return {};
    const QString text = QString::fromUtf8(value);
    m_mpv->free(value);
    return text;
}

// ---------------------------------------------------------------- tunings

QCoro::Task<> modoTolerante(PlayerEngine *engine) {
    QPointer<PlayerEngine> guard(engine);
    co_await engine->setMpvProperty(QString::fromLatin1(MpvName::initialAudioSync), QString::fromUtf8("no"));
    if (!guard) throw MotorDisposed();
    co_await engine->setMpvProperty(QString::fromLatin1(MpvName::videoSync), QString::fromUtf8("desync"));
}

namespace {
QCoro::Task<> runTuning(PlayerEngine *engine, MpvOptions steps, bool tolerant) {
    QPointer<PlayerEngine> guard(engine);
    try {
        for (const auto &[name, value] : steps) {
            if (!guard) co_return;
            co_await engine->setMpvProperty(name, value);
        }
        if (tolerant && guard) co_await modoTolerante(engine);
    } catch (...) {
        // A failing step ends the tuning; the engine plays with what it has.
    }
}
} // namespace

QCoro::Task<> tuneFullWindow(PlayerEngine *engine, bool live) {
    return runTuning(engine, fullWindowTuningSteps(live), live);
}
QCoro::Task<> tuneMultiCell(PlayerEngine *engine) {
    return runTuning(engine, multiCellTuningSteps(), true);
}
QCoro::Task<> tunePreview(PlayerEngine *engine) {
    return runTuning(engine, previewTuningSteps(), true);
}
