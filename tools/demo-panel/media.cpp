/*
 * Produces demo clips with ffmpeg, keeps them in a cache directory and serves the live ones as
 * endless MPEG-TS streams. prepare() loads a finished cache or runs the encoding jobs, two at a
 * time, until settle() records the result and releases the waiting callbacks. TsLoop keeps one
 * short loop in memory and rewrites counters and timestamps so that any segment number continues
 * the one before. Once the shared loops are ready, channelLoop() has a captioned loop made for a
 * requested channel, and liveSegment() moves over to it at a fixed segment number. liveSegment()
 * and channelLoop() need the shared loops to be loaded.
 */
#include "media.h"

#include "util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace demo {

namespace {

// The fixed size of an MPEG transport stream packet. Parsing steps by it from the start of a
// segment, so segments have to begin on a packet boundary.
constexpr int kPacket = 188;
// Transport stream timestamps have 33 bits and run at 90 kHz, so they wrap to zero after about
// 26.5 hours.
constexpr quint64 kWrap = 1ULL << 33;
// Bump when the set of clips or their encoding changes, so old caches are redone.
const QString kStamp = QStringLiteral("media-v6.ok");
// How many shared loops exist. Channels are spread over them by channel number modulo this count,
// and liveArgs() has four pictures and tones to give out.
constexpr int kLiveVariants = 4;

// Reads the 33-bit timestamp of a PES header, which is spread over five bytes as 3, 15 and 15 bits
// with a marker bit after each group. The shifts drop the markers.
qint64 readTs(const uchar *p) {
    return (qint64((p[0] >> 1) & 7) << 30) | (qint64(p[1]) << 22) | (qint64(p[2] >> 1) << 15) |
           (qint64(p[3]) << 7) | (p[4] >> 1);
}

// The inverse of readTs(). The top four bits of the first byte stay, since they tell whether a PTS
// stands alone or comes with a DTS, and the three marker bits are set to 1 as the format requires.
void writeTs(uchar *p, quint64 ts) {
    ts %= kWrap;
    p[0] = uchar((p[0] & 0xf0) | ((ts >> 29) & 0x0e) | 1);
    p[1] = uchar(ts >> 22);
    p[2] = uchar(((ts >> 14) & 0xfe) | 1);
    p[3] = uchar(ts >> 7);
    p[4] = uchar(((ts << 1) & 0xfe) | 1);
}

// Gives the font option for drawtext: a fixed file if it is installed, else a family name that
// ffmpeg has to look up itself. If that fails, jobFinished() retries without captions.
QString fontFile(bool mono) {
    const QString f = mono ? QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf")
                           : QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    if (QFileInfo::exists(f)) return QStringLiteral("fontfile=") + f;
    return QStringLiteral("font=Sans");
}

// Captions: the label comes from a file (so no character of a channel name can
// upset the filter syntax) and the clock is the stream position.
QString overlay(const QString &labelFile, int size) {
    // The backslash before the colon keeps the filter parser from reading "hms" as a new option.
    // The clock is drawn at one and a half times the label size, so 26 gives 39.
    return QStringLiteral("drawtext=%1:textfile=%2:expansion=none:fontsize=%3:fontcolor=white:box=1:"
                          "boxcolor=black@0.55:boxborderw=8:x=16:y=16,"
                          "drawtext=%4:text='%{pts\\:hms}':fontsize=%5:fontcolor=yellow:box=1:"
                          "boxcolor=black@0.55:boxborderw=8:x=(w-tw)/2:y=h-th-24")
        .arg(fontFile(false), labelFile)
        .arg(size)
        .arg(fontFile(true))
        .arg(size * 3 / 2);
}

bool writeLabel(const QString &path, const QString &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// "-nostdin" stops ffmpeg from waiting on a terminal, "-y" lets it overwrite files without asking,
// and the log level leaves only errors on stderr, which jobFinished() quotes.
const QStringList kHead = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                           QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
// A scene-cut threshold of 0 prevents extra keyframes, so they fall where "-g" puts them and
// segments come out equally long.
const QStringList kX264 = {QStringLiteral("-c:v"),          QStringLiteral("libx264"),
                           QStringLiteral("-preset"),       QStringLiteral("ultrafast"),
                           QStringLiteral("-pix_fmt"),      QStringLiteral("yuv420p"),
                           QStringLiteral("-sc_threshold"), QStringLiteral("0")};

// One eight-second live loop cut into four segments under `dir`. All loops share
// size, rate, codecs and muxing, so their timestamps and streams line up and a
// channel can move from one to another between two segments.
QStringList liveArgs(int variant, const QString &dir, const QString &labelFile) {
    static const char *const sources[] = {"testsrc2", "smptebars", "color=c=0x1565C0", "testsrc"};
    static const int tones[] = {440, 523, 659, 330};
    QString src = QString::fromLatin1(sources[variant % 4]);
    // A source that already has an option takes further ones after a colon, as in
    // "color=c=0x1565C0:size=640x360:rate=25"; a bare name needs an equals sign first.
    src += (src.contains(QLatin1Char('=')) ? QStringLiteral(":") : QStringLiteral("=")) +
           QStringLiteral("size=640x360:rate=25");
    // Eight seconds are 200 video frames and exactly 375 AAC frames of 1024 samples at
    // 48 kHz. The encoder adds one frame of priming, so the tone is cut one frame short
    // and the sound of the loop spans exactly as long as its picture: no overlap and no
    // gap where the loop closes.
    QStringList args = kHead;
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << src
         << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=%1:sample_rate=48000:beep_factor=4").arg(tones[variant % 4])
         << QStringLiteral("-t") << QStringLiteral("8") << QStringLiteral("-af")
         << QStringLiteral("atrim=end_sample=%1").arg(374 * 1024);
    // An empty label file name means no captions, which is how jobs() builds the fallback command.
    if (!labelFile.isEmpty()) args << QStringLiteral("-vf") << overlay(labelFile, 26);
    // At 25 frames a second, a keyframe every 50 frames falls every two seconds, matching
    // "-hls_time". The 200 frames thus split into four segments that each start on a keyframe. A
    // list size of 0 keeps them all in the index that TsLoop::load() reads.
    args << kX264
         << QStringList{QStringLiteral("-crf"),
                        QStringLiteral("30"),
                        QStringLiteral("-g"),
                        QStringLiteral("50"),
                        QStringLiteral("-keyint_min"),
                        QStringLiteral("50"),
                        QStringLiteral("-c:a"),
                        QStringLiteral("aac"),
                        QStringLiteral("-aac_coder"),
                        QStringLiteral("fast"),
                        QStringLiteral("-b:a"),
                        QStringLiteral("64k"),
                        QStringLiteral("-f"),
                        QStringLiteral("hls"),
                        QStringLiteral("-hls_time"),
                        QStringLiteral("2"),
                        QStringLiteral("-hls_list_size"),
                        QStringLiteral("0"),
                        QStringLiteral("-hls_segment_filename"),
                        dir + QStringLiteral("/seg%d.ts"),
                        dir + QStringLiteral("/index.m3u8")};
    return args;
}

// Past this number the least recently used loop is dropped from memory and read from disk again
// when needed.
constexpr int kChannelLoopsInMemory = 16;
// How many channels may wait for an encoder; past that the oldest request is dropped.
constexpr int kChannelQueue = 8;

} // namespace

// Reads the index and its segments into memory and gathers what later arithmetic needs: where each
// segment starts and how many payload packets each PID has sent before it. It appends to the
// members without clearing them, so it belongs on a fresh object.
bool TsLoop::load(const QString &dir, QString *error) {
    QFile list(dir + QStringLiteral("/index.m3u8"));
    if (!list.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("missing %1").arg(list.fileName());
        return false;
    }
    double total = 0;
    double nextDuration = 0;
    QHash<int, int> running;
    const QList<QByteArray> lines = list.readAll().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        // The duration line comes before its file name, so the value is held until that name turns
        // up.
        if (line.startsWith("#EXTINF:")) {
            nextDuration = line.mid(8).split(',').value(0).toDouble();
            continue;
        }
        if (line.isEmpty() || line.startsWith('#')) continue;
        // Only names ffmpeg wrote next to the list; never a path from elsewhere.
        const QString name = QFileInfo(QString::fromUtf8(line)).fileName();
        QFile seg(dir + QLatin1Char('/') + name);
        if (!seg.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("missing %1").arg(seg.fileName());
            return false;
        }
        QByteArray bytes = seg.readAll();
        // Cuts off an incomplete packet at the end: 1000 bytes become 940, which is five packets.
        bytes.truncate(bytes.size() - bytes.size() % kPacket);
        // Stored before this segment is counted, so entry k covers segments 0 to k - 1 and entry 0
        // is empty.
        m_ccBefore.append(running);
        // Has to run before the segment is appended, because last() must still mean the previous
        // one.
        m_offsets.append(m_offsets.isEmpty() ? 0 : m_offsets.last() + m_segments.last().size());
        for (qsizetype off = 0; off + kPacket <= bytes.size(); off += kPacket) {
            const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + off);
            if (p[0] != 0x47) continue;
            // The continuity counter of a PID advances just for packets that carry payload, so
            // only those are counted. render() has to apply the same test.
            if (p[3] & 0x10) ++running[((p[1] & 0x1f) << 8) | p[2]];
        }
        m_segments.append(bytes);
        total += nextDuration;
    }
    m_ccLoop = running;
    // One extra entry holds the length of the whole loop, which offsetOf() and segmentAt() read
    // with last().
    if (!m_segments.isEmpty()) m_offsets.append(m_offsets.last() + m_segments.last().size());
    if (m_segments.isEmpty() || total <= 0) {
        *error = QStringLiteral("no segments in %1").arg(dir);
        return false;
    }
    // Eight seconds become 720,000 ticks, the amount render() adds to the timestamps for each
    // completed loop.
    m_loop90k = std::llround(total * 90000);
    // The average length; four segments in eight seconds give 2000 ms.
    m_segmentMs = int(std::lround(total * 1000 / m_segments.size()));
    return true;
}

qsizetype TsLoop::bytes() const {
    qsizetype n = 0;
    for (const QByteArray &b : m_segments)
        n += b.size();
    return n;
}

// Byte position of segment n in the endless stream. With starts at 0, 300, 550 and 800 in a loop
// of 1000 bytes, segment 10 is two full loops plus entry 2, so 2550. It needs a loaded loop and n
// of at least 0.
qint64 TsLoop::offsetOf(qint64 n) const {
    const qint64 k = m_segments.size();
    return (n / k) * m_offsets.last() + m_offsets[int(n % k)];
}

qint64 TsLoop::segmentAt(qint64 offset) const {
    const qint64 loop = m_offsets.last();
    const qint64 within = offset % loop;
    // The last segment whose start is at or before the byte.
    const auto it = std::upper_bound(m_offsets.cbegin(), m_offsets.cend() - 1, within);
    return (offset / loop) * m_segments.size() + (it - m_offsets.cbegin() - 1);
}

// Payload packets each PID has sent before segment n, counted from segment 0 and not reduced
// modulo 16. With 100 packets a loop and 30 before segment 1, segment 9 gives 2 * 100 + 30 = 230.
// The full counts let liveSegment() subtract one position from another.
QHash<int, qint64> TsLoop::packetsBefore(qint64 n) const {
    const int k = int(n % m_segments.size());
    const qint64 loops = n / m_segments.size();
    QHash<int, qint64> out;
    for (auto it = m_ccLoop.begin(); it != m_ccLoop.end(); ++it)
        out[it.key()] = loops * it.value() + m_ccBefore[k].value(it.key());
    return out;
}

// Returns a copy of segment n with counters, clock references and timestamps moved to its place in
// the endless stream. The same arguments give the same bytes.
QByteArray TsLoop::render(qint64 n, const QHash<int, qint64> &counters) const {
    const int k = int(n % m_segments.size());
    const qint64 loops = n / m_segments.size();
    const quint64 offset = quint64(loops) * quint64(m_loop90k);
    // QByteArray shares its data between copies, so the copy is detached before it is edited
    // through a raw pointer; the cached segment must stay as loaded.
    QByteArray out = m_segments[k];
    out.detach();
    auto *data = reinterpret_cast<uchar *>(out.data());
    QHash<int, int> cc;
    // The header field has four bits, so a count of 230 starts the segment at 6.
    for (auto it = counters.begin(); it != counters.end(); ++it)
        cc[it.key()] = int(it.value() & 0xf);
    for (qsizetype off = 0; off + kPacket <= out.size(); off += kPacket) {
        uchar *p = data + off;
        if (p[0] != 0x47) continue;
        const int pid = ((p[1] & 0x1f) << 8) | p[2];
        const int afc = (p[3] >> 4) & 3;
        if (afc & 1) {
            int &c = cc[pid];
            p[3] = uchar((p[3] & 0xf0) | (c & 0xf));
            c = (c + 1) & 0xf;
        }
        int payload = 4;
        // An adaptation field, if there is one, comes before the payload; its length byte moves
        // the payload start.
        if (afc & 2) {
            const int len = p[4];
            payload = 5 + len;
            // The clock reference takes six bytes after the flags byte, hence a length of at least
            // 7. Just its 33-bit base at 90 kHz changes: the shift is a whole number of those
            // ticks, so the finer extension stays as it is.
            if (len >= 7 && (p[5] & 0x10)) {
                quint64 base = (quint64(p[6]) << 25) | (quint64(p[7]) << 17) | (quint64(p[8]) << 9) |
                               (quint64(p[9]) << 1) | (p[10] >> 7);
                base = (base + offset) % kWrap;
                p[6] = uchar(base >> 25);
                p[7] = uchar(base >> 17);
                p[8] = uchar(base >> 9);
                p[9] = uchar(base >> 1);
                p[10] = uchar(((base & 1) << 7) | (p[10] & 0x7f));
            }
        }
        // Timestamps stand at the start of a PES packet, marked by the unit start bit. The 19
        // bytes cover the nine-byte header and two five-byte timestamps, so the writes below stay
        // inside this packet.
        if (!(p[1] & 0x40) || !(afc & 1) || payload + 19 > kPacket) continue;
        uchar *pes = p + payload;
        // Table packets set the start bit as well, but lack the 00 00 01 prefix of a PES packet.
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) continue;
        const uchar sid = pes[3];
        // Private stream 1, audio and video are the stream ids changed here; their headers carry
        // the optional timestamp fields.
        if (!(sid == 0xbd || (sid >= 0xc0 && sid <= 0xef))) continue;
        // The upper bit announces a PTS and the lower one a DTS behind it. Both move by the same
        // offset, which keeps decoding and display order in step.
        const int flags = pes[7] >> 6;
        if (flags & 2) writeTs(pes + 9, quint64(readTs(pes + 9)) + offset);
        if (flags == 3) writeTs(pes + 14, quint64(readTs(pes + 14)) + offset);
    }
    return out;
}

Media::Media(const QString &dir, const QString &ffmpeg, QObject *parent)
    : QObject(parent), m_dir(dir), m_ffmpeg(ffmpeg) {}

Media::~Media() {
    if (m_channelJob) {
        // Disconnecting comes first, so that killing the process cannot call back into an object
        // that is being destroyed.
        m_channelJob->disconnect(this);
        m_channelJob->kill();
        m_channelJob->waitForFinished(2000);
        delete m_channelJob;
        QDir(channelDir(m_channelJobId) + QStringLiteral(".work")).removeRecursively();
    }
    for (QProcess *p : m_running.keys()) {
        p->disconnect(this);
        p->kill();
        p->waitForFinished(2000);
        delete p;
    }
    // The name is cleared once a set has been moved into place, so what gets removed here is an
    // unfinished set.
    if (!m_work.isEmpty()) QDir(m_work).removeRecursively();
}

// Lists the encoder commands for the whole set. It also creates the directories and writes the
// label files that the commands expect. Each job has a name, its arguments, a caption-free
// fallback and the name of a job that must finish first; the Matroska copies use that last field
// to wait for their MP4.
QList<Media::Job> Media::jobs(const QString &work) const {
    QDir(work).mkpath(QStringLiteral("labels"));
    QList<Job> out;
    struct FileClip {
        const char *name;
        const char *source;
        int seconds;
        const char *size;
        int fps;
        const char *label;
    };
    const FileClip files[] = {
        // The long one first: it takes longest, and the rest fit beside it on the other core.
        {"movie-long", "smptebars", Catalogue::clipSeconds(Clip::Long), "426x240", 15, "MIRAVO DEMO · LARGA"},
        {"movie-short", "testsrc2", Catalogue::clipSeconds(Clip::Short), "480x270", 25,
         "MIRAVO DEMO · PELÍCULA"},
        {"episode", "testsrc", Catalogue::episodeSeconds(Clip::Short), "480x270", 25,
         "MIRAVO DEMO · EPISODIO"},
    };
    for (const FileClip &f : files) {
        const QString mp4 = work + QLatin1Char('/') + QLatin1String(f.name) + QStringLiteral(".mp4");
        // Relative on purpose: ffmpeg runs inside the work directory, so the filter text never
        // contains the full cache path, whose characters might need escaping.
        const QString label = QStringLiteral("labels/") + QLatin1String(f.name) + QStringLiteral(".txt");
        writeLabel(work + QLatin1Char('/') + label, QString::fromUtf8(f.label));
        // Both test sources are endless. The duration comes after the inputs and so limits the
        // output.
        const QStringList in = {QStringLiteral("-f"),
                                QStringLiteral("lavfi"),
                                QStringLiteral("-i"),
                                QStringLiteral("%1=size=%2:rate=%3")
                                    .arg(QLatin1String(f.source), QLatin1String(f.size))
                                    .arg(f.fps),
                                QStringLiteral("-f"),
                                QStringLiteral("lavfi"),
                                QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=392:sample_rate=48000:beep_factor=2"),
                                QStringLiteral("-t"),
                                QString::number(f.seconds)};
        // A keyframe every two seconds, 50 or 30 frames depending on the rate, keeps seeking
        // quick. "+faststart" moves the index to the front of the file, so playback can begin
        // before the end has arrived.
        const QStringList enc = kX264 + QStringList{QStringLiteral("-crf"),
                                                    QStringLiteral("32"),
                                                    QStringLiteral("-g"),
                                                    QString::number(f.fps * 2),
                                                    QStringLiteral("-c:a"),
                                                    QStringLiteral("aac"),
                                                    QStringLiteral("-aac_coder"),
                                                    QStringLiteral("fast"),
                                                    QStringLiteral("-b:a"),
                                                    QStringLiteral("48k"),
                                                    QStringLiteral("-movflags"),
                                                    QStringLiteral("+faststart"),
                                                    mp4};
        const QString vf = overlay(label, f.fps == 25 ? 24 : 18);
        out.append({QLatin1String(f.name), kHead + in + QStringList{QStringLiteral("-vf"), vf} + enc,
                    kHead + in + enc, QString()});
        // Matroska copies are a remux, no encoding.
        out.append(
            {QLatin1String(f.name) + QStringLiteral(".mkv"),
             kHead + QStringList{QStringLiteral("-i"), mp4, QStringLiteral("-c"), QStringLiteral("copy"),
                                 work + QLatin1Char('/') + QLatin1String(f.name) + QStringLiteral(".mkv")},
             {},
             QLatin1String(f.name)});
    }
    for (int k = 0; k < kLiveVariants; ++k) {
        const QString dir = work + QStringLiteral("/live-%1").arg(k);
        QDir().mkpath(dir);
        const QString label = QStringLiteral("labels/live-%1.txt").arg(k);
        writeLabel(work + QLatin1Char('/') + label,
                   QStringLiteral("MIRAVO DEMO · EN VIVO · SEÑAL %1").arg(k + 1));
        out.append({QStringLiteral("live-%1").arg(k), liveArgs(k, dir, label), liveArgs(k, dir, QString()),
                    QString()});
    }
    return out;
}

void Media::prepare() {
    // Calling again while work is under way, or after it succeeded, does nothing; after a failure
    // it tries again.
    if (m_state == State::Working || m_state == State::Ready) return;
    m_started = nowMs();
    // The stamp alone is not enough: load() also has to find the files, and if it cannot, the set
    // is made anew.
    if (QFileInfo::exists(m_dir + QLatin1Char('/') + kStamp) && load()) {
        settle(State::Ready);
        return;
    }
    if (m_ffmpeg.isEmpty()) {
        m_error = QStringLiteral("ffmpeg not found");
        settle(State::Failed);
        return;
    }
    m_generated = true;
    m_state = State::Working;
    QDir().mkpath(m_dir);
    // The old stamp goes before any file is replaced, so an interrupted run is not taken for a
    // finished cache.
    QFile::remove(m_dir + QLatin1Char('/') + kStamp);
    // Channel loops must match the shared ones; made with older settings they cannot take over.
    QDir(m_dir + QStringLiteral("/channels")).removeRecursively();
    // The process id keeps two running panels with the same cache out of each other's work
    // directory.
    m_work = m_dir + QStringLiteral("/.work-%1").arg(QCoreApplication::applicationPid());
    QDir(m_work).removeRecursively();
    QDir().mkpath(m_work);
    m_pending = jobs(m_work);
    // Two encoders at a time keep both cores busy without thrashing.
    startNext();
    startNext();
}

void Media::startNext() {
    for (int i = 0; i < m_pending.size(); ++i) {
        const Job &job = m_pending[i];
        // Jobs still waiting for another are passed over, so a later one that is ready may start
        // first. If none is ready, nothing starts.
        if (!job.after.isEmpty() && !m_done.contains(job.after)) continue;
        auto *p = new QProcess(this);
        p->setProgram(m_ffmpeg);
        p->setArguments(job.args);
        p->setWorkingDirectory(m_work);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->setStandardOutputFile(QProcess::nullDevice());
        // takeAt() ends the life of the reference held in job, so its arguments have to be read
        // before this line. The job is registered before start() so that jobFinished() can find
        // it.
        m_running.insert(p, m_pending.takeAt(i));
        connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus st) {
            jobFinished(p, st == QProcess::NormalExit ? code : -1);
        });
        // QProcess does not emit finished() for a program that never started, so that case is
        // reported here.
        connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) jobFinished(p, -1);
        });
        p->start();
        return;
    }
}

void Media::jobFinished(QProcess *p, int code) {
    // A process is handled once; a second signal for it finds no entry and stops here.
    if (!m_running.contains(p)) return;
    Job job = m_running.take(p);
    const QByteArray err = p->readAllStandardError();
    // This runs inside a signal of that same process, so deleting it has to wait for the event
    // loop.
    p->deleteLater();
    // After a failure the other encoders are killed, and their late signals end here without
    // starting new work.
    if (m_state != State::Working) return;
    if (code != 0 && !job.fallback.isEmpty()) {
        // Most likely drawtext without a usable font: make the clip without its captions.
        fprintf(stderr, "media: %s failed (%s), retrying without captions\n", qPrintable(job.name),
                err.trimmed().left(200).constData());
        job.args = job.fallback;
        // Clearing the fallback limits this to one retry; a second failure goes on to the error
        // branch.
        job.fallback.clear();
        m_pending.prepend(job);
        startNext();
        return;
    }
    if (code != 0) {
        m_error = QStringLiteral("ffmpeg failed on %1: %2")
                      .arg(job.name, QString::fromUtf8(err.trimmed().left(300)));
        // One clip that cannot be made fails the whole set, so the remaining encoder is stopped at
        // once.
        for (QProcess *other : m_running.keys())
            other->kill();
        settle(State::Failed);
        return;
    }
    m_done.append(job.name);
    if (m_pending.isEmpty() && m_running.isEmpty()) {
        // Move the finished set into place, then stamp it: a half-made cache never looks complete.
        const QDir work(m_work);
        for (const QFileInfo &fi : work.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString target = m_dir + QLatin1Char('/') + fi.fileName();
            // rename() does not replace an existing target, so leftovers from an older set have to
            // go first. The work directory lies inside the cache directory, which makes the move a
            // plain rename.
            if (QFileInfo(target).isDir())
                QDir(target).removeRecursively();
            else
                QFile::remove(target);
            QDir().rename(fi.absoluteFilePath(), target);
        }
        QDir(m_work).removeRecursively();
        m_work.clear();
        QFile stamp(m_dir + QLatin1Char('/') + kStamp);
        if (stamp.open(QIODevice::WriteOnly)) stamp.write("generated by miravo-demo-panel\n");
        stamp.close();
        if (load())
            settle(State::Ready);
        else
            settle(State::Failed);
        return;
    }
    startNext();
    // Finishing one job can free two, as when the last MP4 allows its copy to start while the
    // second slot stood idle. The check keeps the number of encoders at two.
    if (m_running.size() < 2) startNext();
}

// Reads the shared live loops into memory but just checks that the film files exist, since those
// are served from disk. On failure m_error names what could not be found.
bool Media::load() {
    m_live.clear();
    for (int k = 0; k < kLiveVariants; ++k) {
        auto loop = std::make_unique<TsLoop>();
        if (!loop->load(m_dir + QStringLiteral("/live-%1").arg(k), &m_error)) return false;
        m_live.push_back(std::move(loop));
    }
    for (const char *f : {"movie-short", "movie-long", "episode"})
        for (const char *ext : {".mp4", ".mkv"})
            if (!QFileInfo::exists(m_dir + QLatin1Char('/') + QLatin1String(f) + QLatin1String(ext))) {
                m_error = QStringLiteral("missing %1%2").arg(QLatin1String(f), QLatin1String(ext));
                return false;
            }
    return true;
}

void Media::settle(State s) {
    // The state is set before the callbacks run, so one that calls whenSettled() again is served
    // at once.
    m_state = s;
    m_seconds = (nowMs() - m_started) / 1000.0;
    // The list is moved out first, because a callback may add to m_waiting while this loop is
    // running.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    // The guarded pointer turns null when its object is destroyed, and its callback is then
    // dropped.
    for (auto &[ctx, fn] : waiting)
        if (ctx) fn();
    emit settled();
}

// Runs the callback on success and on failure alike, so it has to check the state itself. It may
// run before this call returns, and a null context is never called back if it has to wait.
void Media::whenSettled(QObject *context, std::function<void()> then) {
    if (m_state == State::Ready || m_state == State::Failed) {
        then();
        return;
    }
    m_waiting.append({QPointer<QObject>(context), std::move(then)});
}

QString Media::channelDir(qint64 channel) const {
    return m_dir + QStringLiteral("/channels/") + QString::number(channel);
}

// Returns the channel's own loop, or an empty pointer while there is none, in which case the
// caller stays on the shared loop. It looks in memory, then on disk, and finally queues an
// encoding job.
std::shared_ptr<const TsLoop> Media::channelLoop(qint64 channel, const QString &name) {
    if (const auto hit = m_channelLoops.value(channel)) {
        // Moving the channel to the end keeps the list in order of use, so its front is the next
        // to be dropped.
        m_channelUse.removeOne(channel);
        m_channelUse.append(channel);
        return hit;
    }
    Channel &c = m_channels[channel];
    if (c.failed) return {};
    const QString dir = channelDir(channel);
    if (QFileInfo::exists(dir + QStringLiteral("/ok"))) {
        auto loop = std::make_shared<TsLoop>();
        QString error;
        // The switch works by segment number, so the channel's loop must match the shared one in
        // segment count and length. If it does not, it is marked as failed and not tried again by
        // this object.
        const TsLoop &shared = *m_live[channel % m_live.size()];
        if (!loop->load(dir, &error) || loop->segmentMs() != shared.segmentMs() ||
            loop->segmentCount() != shared.segmentCount()) {
            c.failed = true;
            return {};
        }
        m_channelLoops.insert(channel, loop);
        m_channelUse.append(channel);
        // Dropping a loop here releases the cache's share of it; a caller still holding the
        // pointer can go on using it.
        while (m_channelUse.size() > kChannelLoopsInMemory)
            m_channelLoops.remove(m_channelUse.takeFirst());
        return loop;
    }
    // The flag keeps repeated requests for a channel from queueing it twice. It is cleared when
    // the channel is pushed out of the queue, so a viewer who returns can ask again.
    if (!c.requested) {
        c.requested = true;
        m_channelQueue.append({channel, name});
        // Zapping through many channels should not pile up work for channels long left.
        while (m_channelQueue.size() > kChannelQueue)
            m_channels[m_channelQueue.takeFirst().first].requested = false;
        startChannelJob();
    }
    return {};
}

void Media::startChannelJob() {
    // One channel is encoded at a time, and not before the shared set is ready. A request made
    // earlier stays in the queue.
    if (m_channelJob || m_channelQueue.isEmpty() || m_state != State::Ready || m_ffmpeg.isEmpty()) return;
    const auto [channel, name] = m_channelQueue.takeFirst();
    // Work happens in a sibling directory, so channelLoop() does not come across half-written
    // segments.
    const QString work = channelDir(channel) + QStringLiteral(".work");
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    writeLabel(work + QStringLiteral("/label.txt"), name);
    m_channelJobId = channel;
    m_channelJob = new QProcess(this);
    m_channelJob->setProgram(m_ffmpeg);
    // The same variant as the channel's shared loop, so the switch changes the caption and not the
    // picture or tone.
    m_channelJob->setArguments(liveArgs(int(channel % m_live.size()), work, QStringLiteral("label.txt")));
    m_channelJob->setWorkingDirectory(work);
    m_channelJob->setStandardOutputFile(QProcess::nullDevice());
    m_channelJob->setStandardErrorFile(QProcess::nullDevice());
    auto done = [this, channel, work](bool ok) {
        m_channelJob->deleteLater();
        // Has to be cleared before startChannelJob() is called below, which would otherwise see a
        // job still running and leave the queue waiting.
        m_channelJob = nullptr;
        const QString dir = channelDir(channel);
        QDir(dir).removeRecursively();
        if (ok && QDir().rename(work, dir)) {
            // Written last, after the rename, because channelLoop() takes this file as the sign of
            // a complete loop.
            QFile stamp(dir + QStringLiteral("/ok"));
            if (stamp.open(QIODevice::WriteOnly)) stamp.write("ok\n");
        } else {
            QDir(work).removeRecursively();
            m_channels[channel].failed = true; // it keeps the shared loop
        }
        startChannelJob();
    };
    connect(m_channelJob, &QProcess::finished, this,
            [done](int code, QProcess::ExitStatus st) { done(st == QProcess::NormalExit && code == 0); });
    connect(m_channelJob, &QProcess::errorOccurred, this, [this, done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && m_channelJob) done(false);
    });
    m_channelJob->start();
}

// Returns the bytes of live segment n, from the shared loop at first and from the channel's own
// loop once that is available.
QByteArray Media::liveSegment(qint64 channel, const QString &name, qint64 n) {
    const TsLoop &shared = *m_live[channel % m_live.size()];
    Channel &c = m_channels[channel];
    // A negative switchAt means the channel is still on the shared loop. Asking for its own loop
    // here is also what gets that loop made.
    if (c.switchAt < 0 && channelLoop(channel, name)) {
        // Move over only after every segment handed out so far: a segment number
        // always means the same bytes, whoever asks and whenever.
        Channel &after = m_channels[channel];
        // If 41 was the highest segment served, the switch is at 42: numbers up to 41 keep coming
        // from the shared loop, even when they are asked for again later.
        after.switchAt = after.lastServed + 1;
    }
    // Looked up again because channelLoop() also works on m_channels, and an insertion there could
    // invalidate the earlier reference.
    Channel &ch = m_channels[channel];
    // A player may ask for an older segment again, and that must not move the mark backwards.
    ch.lastServed = std::max(ch.lastServed, n);
    if (ch.switchAt >= 0 && n >= ch.switchAt) {
        if (const auto own = channelLoop(channel, name)) {
            // Counters continue from where the shared loop left them at the switch.
            QHash<int, qint64> counters = shared.packetsBefore(ch.switchAt);
            const QHash<int, qint64> ownNow = own->packetsBefore(n),
                                     ownAtSwitch = own->packetsBefore(ch.switchAt);
            // Adds what the own loop has sent since the switch. If the shared loop had sent 500
            // packets by then, and the own loop counts 480 at the switch and 530 at n, the total
            // is 550 and the counter starts at 6. Starting from the own loop's count instead would
            // look like lost packets to a player.
            for (auto it = ownNow.begin(); it != ownNow.end(); ++it)
                counters[it.key()] += it.value() - ownAtSwitch.value(it.key());
            return own->render(n, counters);
        }
    }
    return shared.render(n);
}

// Gives the shared loop even after a channel has switched, so byte offsets in an archive do not
// change. The pointer belongs to this object and must not be deleted; before the set is ready it
// is null.
const TsLoop *Media::archiveLoop(qint64 channel) const {
    if (m_state != State::Ready || m_live.empty()) return nullptr;
    return m_live[size_t(channel) % m_live.size()].get();
}

// Builds the path without checking that the file exists. A long clip takes precedence over the
// episode flag, and an extension other than "mp4" or "mkv" gives an empty string.
QString Media::file(Clip clip, bool episode, const QString &ext) const {
    if (ext != QLatin1String("mp4") && ext != QLatin1String("mkv")) return {};
    const char *name = clip == Clip::Long ? "movie-long" : episode ? "episode" : "movie-short";
    return m_dir + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('.') + ext;
}

} // namespace demo
