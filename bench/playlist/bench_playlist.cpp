// Playlist lines into the catalogue, timed. Prints, for a generated playlist
// of 100,000 entries and one the shape of the biggest real answer seen
// (1,719,199 entries: 1,484,110 episodes, 178,231 films, 56,858 channels,
// about 520 MB):
//   - ready in the app's catalogue from a local file (goals < 1.5 s and
//     < 30 s), the big one also over http without a Content-Length, with
//     the peak resident memory of the process (goal < 450 MB);
//   - ready from the catalogue's cache at the next start, beside an Xtream
//     line of the same size loaded from its own cache (goal within 2x);
//   - a naive reading of the same file, line by line into a list of
//     strings, in a child process (its time and its peak memory).
//
//   bench_playlist [--small-only] [--keep DIR]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <malloc.h>
#endif
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../catalog/big_line.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/clock.h"
#include "core/sealed_file.h"
#include "core/session.h"

namespace {
// Builds a synthetic playlist for each size, then times and weighs several ways of getting it into
// memory. main() calls run() per size, and run() keeps a fixed order: write the file, load it with
// a new cache folder, optionally load it again over http, then repeat the last address against the
// cache that load left behind. Work that would distort this process's memory figures, such as the
// http server, the Xtream generator and the naive reader, happens in forked children. Each
// measured load first settles the process and resets its peak, so that one result does not carry
// over into the next.
bool keepFiles = false;

// Taken from nanoseconds to keep fractions of a millisecond.
double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The key carries its colon, and the kernel's kB figure is divided by 1024. Gives -1 if the file
// or the line cannot be read.
double statusMiB(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// VmHWM only ever rises by itself, so without this every load would report the highest peak of the
// whole run so far. Writing to clear_refs brings it down to what is resident now, which is why
// freed heap is handed back to the system first.
void resetPeak() {
#ifdef Q_OS_LINUX
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
#endif
}

// Lets background work finish and returns freed memory before a figure is taken. It goes round
// three times because a deletion or an event can start pool work, and finished work can post new
// events. There is no time limit: it waits for as long as the global pool has an active thread.
void settle() {
    for (int i = 0; i < 3; ++i) {
        // Sent explicitly, because processEvents() outside a running event loop can leave deferred
        // deletions pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        while (QThreadPool::globalInstance()->activeThreadCount() > 0)
            QThread::msleep(1);
    }
#ifdef Q_OS_LINUX
    malloc_trim(0);
#endif
}

// ---- the generated playlist

struct Shape {
    // The first three add up to the number of entries; series is only how many titles the episodes
    // are spread over.
    qint64 channels, films, episodes, series;
};

const Shape kBig{56858, 178231, 1484110, 37100};

// Keeps the proportions of kBig. For 100,000 entries the factor is about 0.05817, which gives 3307
// channels, 10367 films and 2157 series.
Shape scaled(qint64 entries) {
    const double f = double(entries) / double(kBig.channels + kBig.films + kBig.episodes);
    Shape s{qint64(kBig.channels * f), qint64(kBig.films * f), 0,
            std::max<qint64>(1, qint64(kBig.series * f))};
    // Episodes take whatever rounding left over, so the total is exact: 100000 - 3307 - 10367 =
    // 86326.
    s.episodes = entries - s.channels - s.films;
    return s;
}

// A file writer whose callers append straight into its buffer and call maybeFlush() after each
// entry, so the playlist is never held in memory whole and the file gets writes of about 1 MiB.
class Out {
public:
    explicit Out(const QString &path) : m_file(path) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        m_buf.reserve(2 << 20);
    }
    // The body runs before the members are destroyed, so the file is still open for this last
    // write.
    ~Out() { flush(); }
    QByteArray &buf() { return m_buf; }
    void maybeFlush() {
        if (m_buf.size() > (1 << 20)) flush();
    }
    void flush() {
        m_file.write(m_buf);
        m_buf.clear();
    }

private:
    QFile m_file;
    QByteArray m_buf;
};

// What an operator's m3u_plus answer looks like: attributes on every entry,
// Xtream paths with the credentials in them, groups by country and genre.
qint64 writePlaylist(const QString &path, const Shape &s) {
    // The seed is fixed rather than taken from the clock, so that runs can be compared on the same
    // input.
    bigline::Rng r(20240601);
    Out out(path);
    const QByteArray server = "http://premium-line.example-iptv.com:25461";
    // Carries its own slashes, so a path is simply the kind, this and the number.
    const QByteArray creds = "/usuario48213579/Kl9xQ2vBpR7t/";
    // Picture names as TMDB gives them: 27 to 32 letters and digits.
    auto picture = [&r]() {
        // Holds 62 characters, the bound used in the draw below; the two have to change together.
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray id;
        const int n = 27 + r.below(6);
        for (int i = 0; i < n; ++i)
            id.append(alphabet[r.below(62)]);
        return id + ".jpg";
    };
    static const char *genres[] = {"Deportes", "Noticias", "Cine",  "Documentales", "Música",  "Series",
                                   "Acción",   "Comedia",  "Drama", "Terror",       "Familia", "Anime"};
    QByteArray &b = out.buf();
    b.append("#EXTM3U url-tvg=\"")
        .append(server)
        .append("/xmltv.php?username=usuario48213579&password=Kl9xQ2vBpR7t\"\n");
    // Writes the leading space itself, so attributes can follow each other directly. Nothing is
    // escaped: a value must not contain a double quote.
    auto attr = [&b](const char *key, const QByteArray &value) {
        b.append(' ').append(key).append("=\"").append(value).append('"');
    };
    for (qint64 i = 0; i < s.channels; ++i) {
        const QByteArray name = "ES: " + bigline::title(r, 1, 3).toUtf8() + (r.chance(40) ? " HD" : " FHD");
        b.append("#EXTINF:-1");
        attr("tvg-id", "canal" + QByteArray::number(i) + ".es");
        attr("tvg-name", name);
        attr("tvg-logo", "http://logos.example-cdn.com/picons/channel_" + QByteArray::number(i) + ".png");
        // Cuts the channels into 300 consecutive groups, so that neighbours share one. With 56858
        // channels, i = 1000 gives 300000 / 56858 = 5, hence "ES | Series 5".
        attr("group-title", "ES | " + QByteArray(genres[(i * 300 / s.channels) % 12]) + " " +
                                QByteArray::number(i * 300 / s.channels));
        b.append(',').append(name).append('\n');
        b.append(server).append("/live").append(creds).append(QByteArray::number(i + 1)).append(".ts\n");
        out.maybeFlush();
    }
    // Three of the eight are empty, so that a good part of the films carries no tag.
    static const char *tags[] = {"", "", "", " [4K]", " (LATINO)", " HD", " - Castellano", " [Subtitulada]"};
    static const char *exts[] = {"mkv", "mp4", "avi", "mp4"};
    for (qint64 i = 0; i < s.films; ++i) {
        const QByteArray name = bigline::title(r, 1, 4).toUtf8() + " (" +
                                QByteArray::number(1960 + r.below(64)) + ")" + tags[r.below(8)];
        b.append("#EXTINF:-1");
        attr("tvg-id", "");
        attr("tvg-name", name);
        attr("tvg-logo", "https://image.tmdb.org/t/p/w600_and_h900_bestv2/" + picture());
        attr("group-title", "VOD | " + QByteArray(genres[(i * 200 / s.films) % 12]) + " " +
                                QByteArray::number(i * 200 / s.films));
        b.append(',').append(name).append('\n');
        // Channel numbers start at 1, films at 100000 and episodes at 500000. At the big size the
        // films end at 278230, so the ranges do not meet.
        b.append(server).append("/movie").append(creds).append(QByteArray::number(100000 + i)).append('.');
        b.append(exts[r.below(4)]).append('\n');
        out.maybeFlush();
    }
    // Serves both as the count of episodes so far and as the offset of the next episode's number,
    // so numbers run on across series.
    qint64 written = 0;
    for (qint64 k = 0; k < s.series && written < s.episodes; ++k) {
        const QByteArray title = bigline::title(r, 1, 3).toUtf8() + (r.chance(10) ? " (LATINO)" : "");
        const QByteArray group = "SERIES | " + QByteArray(genres[(k * 80 / s.series) % 12]);
        const QByteArray cover = "https://image.tmdb.org/t/p/w600_and_h900_bestv2/" + picture();
        const qint64 left = s.episodes - written;
        // A series gets 1 to 79 episodes, 40 on average, and 37100 * 40 is close to the 1,484,110
        // wanted. The last series takes all that remain and no series takes more than are left, so
        // the total comes out exact.
        const qint64 count = k + 1 == s.series ? left : std::min<qint64>(left, 1 + r.below(79));
        for (qint64 e = 0; e < count; ++e) {
            // Seasons have twelve episodes: e = 25 gives season 3, episode 2, written " S03 E02".
            const int season = int(e / 12) + 1, episode = int(e % 12) + 1;
            char mark[32];
            std::snprintf(mark, sizeof mark, " S%02d E%02d", season, episode);
            const QByteArray name = title + mark;
            b.append("#EXTINF:-1");
            attr("tvg-id", "");
            attr("tvg-name", name);
            // About half the episodes repeat their series' cover and the rest get a picture of
            // their own, so the file mixes repeated and distinct addresses.
            attr("tvg-logo", r.chance(50) ? cover : "https://image.tmdb.org/t/p/w500/" + picture());
            attr("group-title", group);
            b.append(',').append(name).append('\n');
            b.append(server).append("/series").append(creds).append(QByteArray::number(500000 + written));
            b.append(r.chance(70) ? ".mkv\n" : ".mp4\n");
            ++written;
            out.maybeFlush();
        }
    }
    // The file itself closes when out goes out of scope at the return, before run() asks for its
    // size.
    out.flush();
    return written;
}

// ---- an http server without Content-Length, in a child process

struct Server {
    pid_t pid = -1;
    int port = 0;
};

// Binds and listens before forking, so a client may connect at once: the connection waits in the
// queue until the child accepts it. The caller owns the child and must kill and reap it.
Server serve(const QString &path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; getsockname() below reads back which.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    Server s;
    s.port = ntohs(addr.sin_port);
    const QByteArray file = QFile::encodeName(path);
    // The child never leaves its accept loop, so it does not return into the benchmark's code; it
    // lives until run() sends it SIGTERM.
    s.pid = fork();
    if (s.pid == 0) {
        // A client that hangs up early then makes write() fail, instead of ending the server with
        // a signal.
        signal(SIGPIPE, SIG_IGN);
        std::vector<char> buf(1 << 20);
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) continue;
            std::string head;
            char tmp[4096];
            // Reads up to the blank line that ends the request headers. What was asked for is not
            // looked at: every request gets the same file.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, tmp, sizeof tmp);
                if (n <= 0) break;
                head.append(tmp, size_t(n));
            }
            // With no length given, the client learns that the body is over only when the
            // connection closes.
            const char *answer =
                "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nConnection: close\r\n\r\n";
            ssize_t ignored = ::write(c, answer, std::strlen(answer));
            (void)ignored;
            FILE *in = std::fopen(file.constData(), "rb");
            size_t n = 0;
            while (in && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
                size_t done = 0;
                // A socket may take only part of a block, so the rest is offered again until it is
                // all sent or the write fails.
                while (done < n) {
                    const ssize_t w = ::write(c, buf.data() + done, n - done);
                    if (w <= 0) break;
                    done += size_t(w);
                }
                if (done < n) break;
            }
            if (in) std::fclose(in);
            ::close(c);
        }
    }
    ::close(fd);
    return s;
}

// ---- loads

struct Load {
    double ms = 0;
    double peakMiB = 0;
    double readyMiB = 0; // resident once ready, the catalogue in memory
    qsizetype live = 0, movies = 0, series = 0, episodes = 0;
};

// Whether this measures the playlist or the cache depends on root: a new folder forces a reading
// of the address, and a second call with the same address and root finds what the first one
// stored.
Load load(const QString &address, const QString &root) {
    settle();
    resetPeak();
    // One key for the whole run, as the credential store keeps one per line.
    static const QByteArray key = SealedFile::newKey();
    Session session(nullptr, nullptr, nullptr);
    session.usePlaylist(address, key);
    Load out;
    {
        // The inner scope destroys the catalogue before the last settle(), so its memory is gone
        // when the next load starts.
        Catalog catalog(&session);
        catalog.setCacheRoot(root);
        QElapsedTimer t;
        t.start();
        awaitSync(catalog.ensureLoaded());
        out.ms = msSince(t);
        // Taken before settling, straight after the load; the resident figure below comes after
        // it, so that memory the load has already freed is not counted.
        out.peakMiB = statusMiB("VmHWM:");
        settle();
        out.readyMiB = statusMiB("VmRSS:");
        // A failed load ends the whole benchmark, since its time would mean nothing.
        if (catalog.status() != Catalog::CatalogStatus::ready) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(catalog.errorText()));
            std::exit(1);
        }
        out.live = catalog.allLive().size();
        out.movies = catalog.allMovies().size();
        out.series = catalog.allSeries().size();
        // Episodes are counted through their series, so the printed total can be held against the
        // number generated.
        for (const Series &s : catalog.allSeries())
            out.episodes += catalog.playlistEpisodeCount(s.id);
    }
    settle();
    return out;
}

// Writes an Xtream line's six answers as a cache folder, then times loading that folder three
// times. Returns the median time; the peak is the highest of the three.
double xtreamCacheMs(const QString &root, const Shape &s, double *peakMiB) {
    const QString dir = root + QStringLiteral("/xtream");
    QDir().mkpath(dir);
    const pid_t child = fork();
    // Generated in a child so that the texts, which are all in memory at once, never count towards
    // this process's peak.
    if (child == 0) {
        bigline::Sizes sizes;
        sizes.live = int(s.channels);
        sizes.movies = int(s.films);
        sizes.series = int(s.series);
        const bigline::Line line = bigline::generate(sizes);
        const QByteArray *texts[] = {&line.liveCat, &line.live,      &line.vodCat,
                                     &line.vod,     &line.seriesCat, &line.series};
        // Runs parallel to texts: the same index must name the same answer in both.
        const char *names[] = {"live_cat", "live", "vod_cat", "vod", "series_cat", "series"};
        for (int i = 0; i < 6; ++i) {
            QFile f(dir + QLatin1Char('/') + QLatin1String(names[i]) + QStringLiteral(".json"));
            if (f.open(QIODevice::WriteOnly)) f.write(*texts[i]);
        }
        // Skips the exit handlers and output buffers inherited from the parent, which would
        // otherwise run or be written twice.
        _exit(0);
    }
    int status = 0;
    // The folder is complete only once the child has ended.
    waitpid(child, &status, 0);
    std::vector<double> ms;
    *peakMiB = 0;
    for (int r = 0; r < 3; ++r) {
        settle();
        resetPeak();
        Catalog catalog(nullptr);
        QElapsedTimer t;
        t.start();
        awaitSync(catalog.loadFolder(dir));
        ms.push_back(msSince(t));
        *peakMiB = std::max(*peakMiB, statusMiB("VmHWM:"));
    }
    std::sort(ms.begin(), ms.end());
    // The middle of three sorted times, so one slow or lucky round does not decide the result.
    return ms[1];
}

// The same file read the naive way in a child: every line a QString in a
// QStringList. Its time and peak memory come back through a pipe.
void naive(const QString &path, double *ms, double *peakMiB) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        QElapsedTimer t;
        t.start();
        QFile f(path);
        QStringList lines;
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                lines.append(QString::fromUtf8(f.readLine()).trimmed());
        // Measured while the list is still alive; VmHWM would keep its peak in any case.
        double out[2] = {msSince(t), statusMiB("VmHWM:")};
        ssize_t ignored = ::write(fds[1], out, sizeof out);
        (void)ignored;
        _exit(lines.isEmpty() ? 1 : 0);
    }
    ::close(fds[1]);
    // Stays at zero if the child sends nothing, and the table then shows zeros.
    double in[2] = {0, 0};
    ssize_t got = ::read(fds[0], in, sizeof in);
    (void)got;
    ::close(fds[0]);
    int status = 0;
    // Reaps the child; its exit status is not used.
    waitpid(child, &status, 0);
    *ms = in[0];
    *peakMiB = in[1];
}

// An entries value of 0 stands for the full big shape. The label also names the playlist and the
// cache folders, so two runs under one root need different labels.
void run(const char *label, qint64 entries, const QString &root, bool overHttp, bool compare) {
    const Shape shape = entries == 0 ? kBig : scaled(entries);
    const QString file = root + QStringLiteral("/%1.m3u").arg(QString::fromLatin1(label));
    QElapsedTimer t;
    t.start();
    writePlaylist(file, shape);
    std::printf(
        "\n== %s: %lld channels, %lld films, %lld episodes in %lld series; %.1f MB, generated in %.1f s\n",
        label, qlonglong(shape.channels), qlonglong(shape.films), qlonglong(shape.episodes),
        qlonglong(shape.series), double(QFileInfo(file).size()) / 1e6, msSince(t) / 1000);
    std::fflush(stdout);

    const Load fromFile = load(file, root + QStringLiteral("/cache-file-") + QLatin1String(label));
    std::printf(
        "ready from the local file           %9.1f ms   peak resident %7.1f MiB   resident when ready "
        "%7.1f MiB  (%lld live, %lld movies, %lld series, %lld episodes)\n",
        fromFile.ms, fromFile.peakMiB, fromFile.readyMiB, qlonglong(fromFile.live),
        qlonglong(fromFile.movies), qlonglong(fromFile.series), qlonglong(fromFile.episodes));
    std::fflush(stdout);
    // Address and cache folder are kept as a pair: whichever load came last, file or http, is the
    // one repeated from the cache below.
    QString cacheRoot = root + QStringLiteral("/cache-file-") + QLatin1String(label);
    QString address = file;
    if (overHttp) {
        const Server server = serve(file);
        address =
            QStringLiteral(
                "http://127.0.0.1:%1/get.php?username=usuario48213579&password=Kl9xQ2vBpR7t&type=m3u_plus")
                .arg(server.port);
        // A folder of its own, so the http load cannot profit from what the file load stored.
        cacheRoot = root + QStringLiteral("/cache-http-") + QLatin1String(label);
        const Load fromHttp = load(address, cacheRoot);
        ::kill(server.pid, SIGTERM);
        // From here on nothing answers at that address, so after an http load the repeats below
        // depend on the cache alone.
        waitpid(server.pid, nullptr, 0);
        std::printf("ready over http, no Content-Length  %9.1f ms   peak resident %7.1f MiB\n", fromHttp.ms,
                    fromHttp.peakMiB);
        std::fflush(stdout);
    }
    // The next start: the same line, from the cache the load above wrote.
    std::vector<double> cached;
    double cachedPeak = 0;
    for (int r = 0; r < 3; ++r) {
        const Load c = load(address, cacheRoot);
        cached.push_back(c.ms);
        // The time is a median, but the peak is the worst of the three rounds.
        cachedPeak = std::max(cachedPeak, c.peakMiB);
    }
    std::sort(cached.begin(), cached.end());
    std::printf("ready from the cache (next start)   %9.1f ms   peak resident %7.1f MiB   (median of 3)\n",
                cached[1], cachedPeak);
    std::fflush(stdout);
    if (compare) {
        double xtreamPeak = 0;
        // Uses the same shape, so the ratio compares equal sizes: 4000 ms against 2500 ms prints
        // as 1.60.
        const double xtream = xtreamCacheMs(root, shape, &xtreamPeak);
        std::printf(
            "an Xtream line of the same size     %9.1f ms   peak resident %7.1f MiB   from its cache (median "
            "of 3): ratio %.2f x (goal <= 2)\n",
            xtream, xtreamPeak, cached[1] / xtream);
    }
    double naiveMs = 0, naivePeak = 0;
    naive(file, &naiveMs, &naivePeak);
    std::printf("naive line-by-line QStringList      %9.1f ms   peak resident %7.1f MiB   (a child process; "
                "lines only, no records)\n",
                naiveMs, naivePeak);
    std::fflush(stdout);
    // Removes only the playlist, before the next size is written; the cache folders stay until the
    // temporary folder goes.
    if (!keepFiles) QFile::remove(file);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    bool smallOnly = false;
    QString keep;
    const QStringList args = app.arguments();
    // Arguments it does not know are passed over in silence, and so is --keep without a folder
    // after it.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--small-only"))
            smallOnly = true;
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i], keepFiles = true;
    }
    QTemporaryDir tmp;
    // With --keep everything goes into the named folder, which is not deleted at the end; the
    // temporary one then stays empty.
    const QString root = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(root);
    std::printf("baseline resident memory %.1f MiB\n", statusMiB("VmRSS:"));
    // The small size runs without http and without the Xtream comparison; both belong to the big
    // one.
    run("small", 100000, root, false, false);
    if (!smallOnly) run("big", 0, root, true, true);
    return 0;
}
