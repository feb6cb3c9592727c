#pragma once
// Turns the programmes of a guide, as they are read, into the guide's file
// (guide_data.h). Descriptions go to the file at once, compressed 64 at a
// time; the rest is kept per channel in small chunks of 16-byte records
// until the document has ended, then each channel is put in order
// (guide_rules.h) and written out. The file appears under its name only
// once it is whole: it is written under a temporary name beside it, flushed
// to the disk and renamed, so a stop at any moment leaves the previous
// guide in place.
//
// Only the channels asked for are kept (the line's own, by their guide
// ids), compared without regard to ASCII case. Bounded: at most 5,000,000
// programmes kept, 100,000 channels and 256 MiB of distinct titles; past
// any of them the build stops with a Spanish message.
//
// And the whole way from a document to a loaded guide: GuideIngest::run.

#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "core/export.h"
#include "core/guide_data.h"
#include "core/stream_feed.h"
#include "core/xmltv_reader.h"

// The guide channels to keep; no set keeps every channel.
struct MIRAVO_EXPORT GuideChannelFilter {
    std::optional<QSet<QByteArray>> ids; // lowered
    // Stored with the guide, so that a line whose channels changed is read
    // again.
    quint64 hash = 0;
    static GuideChannelFilter of(const QStringList &ids);
    static QByteArray lowered(QByteArrayView id);
};

class MIRAVO_EXPORT GuideBuilder {
public:
    struct Limits {
        qint64 programmes = 5'000'000;
        int channels = 100'000;
        qint64 titleBytes = 256LL << 20;
    };

    GuideBuilder(QString path, GuideChannelFilter filter, Limits limits);
    GuideBuilder(QString path, GuideChannelFilter filter)
        : GuideBuilder(std::move(path), std::move(filter), {}) {}
    ~GuideBuilder();
    GuideBuilder(const GuideBuilder &) = delete;
    GuideBuilder &operator=(const GuideBuilder &) = delete;

    // Starts the temporary file. False (and error()) when it cannot be made.
    bool open();
    // One programme as read; false stops the build (error() says why). A
    // programme of a channel not asked for, or whose stop is not after its
    // start, is left out and is no error.
    bool add(const XmltvReader::Programme &p);
    // Puts every channel in order, writes the rest of the file and renames
    // it into place. False when anything failed (the previous file stays).
    bool finish();

    const QString &error() const { return m_error; }
    qint64 kept() const { return m_kept; }
    qint64 written() const { return m_written; }
    int channels() const;
    const QString &path() const { return m_path; }

private:
    struct State;
    QString m_path;
    std::unique_ptr<State> m_s;
    QString m_error;
    qint64 m_kept = 0;
    qint64 m_written = 0;
};

namespace GuideIngest {

struct MIRAVO_EXPORT Result {
    std::shared_ptr<const GuideData> guide; // empty on a failure
    QString error;                          // why, in Spanish
    QString detail;                         // for the log: what the transfer said
    bool stopped = false;                   // cancelled
    StreamFeedResult feed;
    qint64 programmesRead = 0;
    qint64 programmesKept = 0;
};

// Reads the document at `source` (a file, or an http(s) address) while it
// arrives, builds the guide file at `path` and loads it. Runs in the
// calling thread; the interface thread hands it to a worker.
MIRAVO_EXPORT Result run(const QUrl &source, const StreamFeed::Options &options, const QString &path,
                         const GuideChannelFilter &filter, const GuideBuilder::Limits &limits = {});

} // namespace GuideIngest
