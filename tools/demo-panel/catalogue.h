// The demo line's catalogue. Nothing is stored per item: every channel, movie and
// series is a pure function of (seed, index), and items of one category sit in
// one contiguous block of indexes. That keeps a 30,000-channel, 120,000-movie
// line cheap in memory and lets a list be written out in pieces while the
// socket drains.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace demo {

enum class Section { Live, Movies, Series };

struct Category {
    QString id;
    QString name;
    int theme = 0;
    bool kids = false;
    QString prefix; // country code in front of channel names ("MX: ..."), may be empty
    QString tag;    // every title of the category is a tagged copy ("[4K]", "LATINO")
    QString genre;
    int first = 0; // index of the first item of the block
    int count = 0;
};

enum class Clip { Short, Long };

class Catalogue {
public:
    struct Options {
        quint64 seed = 1;
        double scale = 1.0;
        QString baseUrl; // scheme://host:port of the demo itself, for artwork links
    };

    explicit Catalogue(const Options &options);

    const QList<Category> &categories(Section s) const;
    int count(Section s) const;
    // The block of one category id, or nullptr.
    const Category *categoryById(Section s, const QString &id) const;
    const Category &categoryOf(Section s, int index) const;

    // Stream ids: channels 1..N, movies right after them (one id space, as panels
    // have), series 1..M, episodes in their own range.
    qint64 liveId(int index) const { return index + 1; }
    qint64 movieId(int index) const { return m_liveCount + index + 1; }
    qint64 seriesId(int index) const { return index + 1; }
    int liveIndex(qint64 id) const;
    int movieIndex(qint64 id) const;
    int seriesIndex(qint64 id) const;

    struct EpisodeRef {
        int seriesIndex;
        int season;
        int episode;
    };
    static qint64 episodeId(int seriesIndex, int season, int episode);
    std::optional<EpisodeRef> episodeRef(qint64 id) const;
    int seasonCount(int seriesIndex) const;
    int episodesInSeason(int seriesIndex, int season) const;

    QString channelName(int index) const;
    QString movieTitle(int index) const;
    QString seriesTitle(int index) const;
    QString episodeTitle(int seriesIndex, int season, int episode) const;
    QStringList eventChannelNames() const;

    Clip movieClip(int index) const;
    Clip episodeClip(qint64 episodeId) const;
    // The extension the line announces for a movie; may be "" (clients then use mp4).
    QString movieExtension(int index) const;
    QString episodeExtension(int seriesIndex) const;

    // Durations the details announce; they match the generated clips.
    // Long ones run past three minutes, so that stopping at minute 3 leaves a resume point.
    static int clipSeconds(Clip c) { return c == Clip::Long ? 240 : c == Clip::Short ? 30 : 0; }
    static int episodeSeconds(Clip c) { return c == Clip::Long ? 240 : 45; }

    // The line as a playlist (get.php): one entry per channel, film and
    // episode, with the same names, pictures, groups and stream addresses the
    // API lists give. `plus` adds the attributes of the m3u_plus type.
    struct PlaylistLinks {
        QString user;
        QString password;
        bool hls = false; // live streams as .m3u8 rather than .ts
        bool plus = true;
    };
    void appendPlaylistLive(QByteArray &out, int index, const PlaylistLinks &links) const;
    void appendPlaylistMovie(QByteArray &out, int index, const PlaylistLinks &links) const;
    void appendPlaylistEpisode(QByteArray &out, int seriesIndex, int season, int episode,
                               const PlaylistLinks &links) const;
    // The name an episode has in the playlist: the series' title and its mark.
    QString playlistEpisodeName(int seriesIndex, int season, int episode) const;

    QByteArray categoriesJson(Section s) const;
    void appendItem(QByteArray &out, Section s, int index) const;
    QByteArray vodInfo(qint64 vodId) const;
    QByteArray seriesInfo(qint64 seriesId) const;
    QByteArray shortEpg(qint64 streamId, int limit, qint64 nowSecs) const;
    QByteArray simpleDataTable(qint64 streamId, qint64 nowSecs) const;

    // The guide. Every channel that announces a guide id has a schedule, a pure
    // function of (seed, channel, day): programmes back to back from midnight
    // UTC, 30 minutes to two hours long, the last one cut at midnight. The XMLTV
    // document carries about a third of those channels; the others are found
    // only through the per-channel table. Some guide channels have an archive.
    struct Programme {
        qint64 start = 0;
        qint64 stop = 0;
        quint64 hash = 0;
    };
    bool hasGuide(int index) const;
    bool inXmltv(int index) const;
    int archiveDays(int index) const;
    QString epgChannelId(int index) const;
    Programme programmeAt(int index, qint64 t) const;
    Programme programmeAfter(int index, const Programme &p) const;
    // Calls `f` with every programme of one day (days since the epoch).
    template <class F> void forEachProgramme(int index, qint64 day, F f) const {
        qint64 start = day * 86400;
        const qint64 end = start + 86400;
        for (int k = 0; start < end; ++k) {
            const quint64 ph = h(40, (quint64(index) * 1000003ULL + quint64(day)) * 64 + quint64(k));
            const qint64 stop = std::min(end, start + kProgrammeMinutes[ph % 8] * 60);
            f(Programme{start, stop, ph});
            start = stop;
        }
    }
    // UTF-8, as shown; the XML forms are escaped for an element's text.
    const QByteArray &programmeTitle(int index, const Programme &p) const;
    QByteArray programmeDescription(int index, const Programme &p) const;
    const QByteArray &programmeTitleXml(int index, const Programme &p) const;
    QByteArray programmeDescriptionXml(int index, const Programme &p) const;
    static constexpr int kProgrammeMinutes[8] = {30, 45, 60, 60, 90, 90, 120, 120};

    // What the generated artwork of an item shows.
    struct Art {
        QString title;
        QString subtitle;
        quint64 hash = 0;
    };
    std::optional<Art> art(const QString &kind, qint64 id) const;

    QString artUrl(const char *kind, qint64 id) const;

private:
    void layout(Section s, QList<Category> &cats, int total);
    QString baseMovieTitle(int index) const;
    int movieOrigin(int index) const; // the film a tagged copy copies, or the index itself
    int movieYear(int index) const;
    QString baseSeriesTitle(int index) const;
    QString plot(quint64 h, bool kids) const;
    QString cast(quint64 h) const;
    void appendLive(QByteArray &out, int index) const;
    void appendMovie(QByteArray &out, int index) const;
    void appendSeries(QByteArray &out, int index) const;
    void appendEpisode(QByteArray &out, int seriesIndex, int season, int episode) const;
    quint64 h(quint64 salt, quint64 i) const;

    struct Texts; // the programme texts, made once
    std::shared_ptr<const Texts> m_texts;
    Options m_opt;
    int m_liveCount = 0;
    int m_movieCount = 0;
    int m_seriesCount = 0;
    QList<Category> m_live;
    QList<Category> m_vod;
    QList<Category> m_series;
};

} // namespace demo
