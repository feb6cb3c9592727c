#pragma once
// A profile's viewing-data record and the rules that hold it together on
// every device of a line: what it reads as, how it is hashed, and how two
// copies are merged, with or without the copy both last agreed on.
//
// The record is six keys, each holding the text of a JSON array. It is kept as
// text so that what the other apps wrote survives untouched until we change
// that key, and it is hashed in a fixed key order so that the "is it dirty"
// test gives the same answer on every run.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <optional>

#include "core/export.h"
#include "core/json.h"

// One resume point: a movie by its title, an episode by its episode key.
struct MIRAVO_EXPORT ResumeEntry {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 lastPosition MEMBER lastPosition)
    Q_PROPERTY(qint64 pro MEMBER pro)
    Q_PROPERTY(QString tmdbId MEMBER tmdbId)

public:
    QString name;
    qint64 lastPosition = 0; // milliseconds from the start
    qint64 pro = 0;          // percentage watched, 0..100
    QString tmdbId;

    std::chrono::microseconds position() const { return std::chrono::milliseconds(lastPosition); }
    static ResumeEntry fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const ResumeEntry &) const = default;
};

// The episode of a series that was played last.
struct MIRAVO_EXPORT LastEpisode {
    Q_GADGET
    Q_PROPERTY(qint64 seriesId MEMBER seriesId)
    Q_PROPERTY(QString seriesName MEMBER seriesName)
    Q_PROPERTY(QString cover MEMBER cover)
    Q_PROPERTY(QString season MEMBER season)
    Q_PROPERTY(qint64 episodeId MEMBER episodeId)
    Q_PROPERTY(qint64 episodeNum MEMBER episodeNum)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString ext MEMBER ext)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(bool done MEMBER done)

public:
    qint64 seriesId = 0;
    QString seriesName;
    QString cover;
    QString season;
    qint64 episodeId = 0;
    qint64 episodeNum = 0;
    QString title;
    QString ext;
    QString key;
    bool done = false;

    static LastEpisode fromJson(const Json &object);
    // Local form, kept on this computer only: no "done".
    Json toJson() const;
    // Shared form, stored in "series_last_models": "name" first, "done" and
    // "ts" (now, ms since the epoch) last.
    Json toSyncJson(bool done) const;
    bool operator==(const LastEpisode &) const = default;
};

// The viewing-data record: key to JSON text, in the order the keys were put
// in. A key that is absent and a key whose text is empty are different things
// to the hash, so both are kept apart.
class MIRAVO_EXPORT ViewingRecord {
public:
    static inline const QString vodResumeKey = QStringLiteral("vod_resume_model");
    static inline const QString episodeResumeKey = QStringLiteral("episode_resume_model");
    static inline const QString vodFavsKey = QStringLiteral("vod_fav_names");
    static inline const QString seriesFavsKey = QStringLiteral("series_fav_names");
    static inline const QString seriesRecentKey = QStringLiteral("series_recent_models");
    static inline const QString seriesLastKey = QStringLiteral("series_last_models");
    // The six keys, in the order in which they are hashed, merged and sent.
    static const std::array<QString, 6> &keys();

    bool contains(const QString &key) const;
    QString value(const QString &key) const;
    // Replaces the value in place, or appends the key.
    void insert(const QString &key, const QString &text);
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<QPair<QString, QString>> &entries() const { return m_entries; }

    // The key's list; an absent key, or text that is not a JSON array, is an
    // empty one.
    Json list(const QString &key) const;
    void setList(const QString &key, const Json &list);
    // The list's items read as text, empty ones left out.
    QStringList names(const QString &key) const;
    // The list's objects read as resume points.
    QList<ResumeEntry> resumes(const QString &key) const;

    Json toJson() const;
    QString toText() const { return jsonText(toJson()); }
    // An object's keys with their values read as text; anything else is an
    // empty record.
    static ViewingRecord fromJson(const Json &value);
    // The six keys only, in their fixed order; other keys are dropped.
    ViewingRecord limited() const;
    // What is sent and hashed: the six keys in their fixed order, without
    // those whose text is empty ("[]" is text, and stays).
    ViewingRecord snapshot() const;
    // SHA-256 of the six keys this record holds, in their fixed order.
    QString hash() const;
    // No viewing data at all: each key absent, empty, "[]" or "null".
    bool isBlank() const;

    // Items of the first record win, every name of either survives.
    static ViewingRecord merge(const ViewingRecord &first, const ViewingRecord &second);
    // The same against the copy both sides last agreed on: what either side
    // removed since stays removed, what either added or changed is kept, and
    // of two changes to one item the newer wins (the one with the later "ts",
    // else the first record's). Without an agreed copy, the union above.
    static ViewingRecord merge(const ViewingRecord &first, const ViewingRecord &second,
                               const std::optional<ViewingRecord> &agreed);

    bool operator==(const ViewingRecord &) const = default;

private:
    QList<QPair<QString, QString>> m_entries;
};
