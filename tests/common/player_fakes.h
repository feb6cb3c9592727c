#pragma once
// A scripted engine and a manual clock for the player's logic.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "core/motor.h"
#include "core/player_timers.h"

// An engine whose events the test produces; it records what it was asked.
class FakeEngine : public PlayerEngine {
public:
    struct Open {
        QString url;
        std::optional<std::chrono::microseconds> start;
        StreamHeaders headers;
    };
    QList<Open> opens;
    QList<QPair<QString, QString>> properties;
    QStringList calls; // pause, play, stop, seek N, volume N, aid X, sid X
    bool failProperties = false;

    QCoro::Task<> setMpvProperty(QString name, QString value) override;
    QCoro::Task<> open(QString url, std::optional<std::chrono::microseconds> start,
                       StreamHeaders headers) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> playOrPause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> seek(std::chrono::microseconds p) override;
    QCoro::Task<> setVolume(double v) override;
    QCoro::Task<> setAudioTrack(QString id) override;
    QCoro::Task<> setSubtitleTrack(QString id) override;

    // Events, as libmpv would produce them.
    void emitPosition(double s) { updatePosition(std::chrono::microseconds(qint64(s * 1e6))); }
    void emitDuration(double s) { updateDuration(std::chrono::microseconds(qint64(s * 1e6))); }
    void emitBuffering(bool b) { updateBuffering(b); }
    void emitError(const QString &t) { emit errorOccurred(t); }
    void emitEnd();
    void emitVolume(double v) { updateVolume(v); }
    void setTracks(QList<Track> audio, QList<Track> subs, QString aid, QString sid);
};

// Timers on a clock that only moves when the test says so.
class ManualTimers : public PlayerTimers {
public:
    qint64 now = 0; // ms

    void start(int id, std::chrono::milliseconds after, std::function<void()> fire, bool periodic) override;
    void cancel(int id) override { m_timers.erase(id); }
    bool isActive(int id) const override { return m_timers.count(id) > 0; }

    // Moves the clock forward, firing what falls due, in time order.
    void advance(qint64 ms);

private:
    struct Entry {
        qint64 due;
        qint64 period;
        std::function<void()> fire;
        quint64 serial;
    };
    std::map<int, Entry> m_timers;
    quint64 m_serial = 0;
};
