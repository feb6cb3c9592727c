#pragma once
// A large document read while it arrives, never held whole: an http(s)
// address or a local file, read on a worker thread of its own, gzip
// recognised by its first two bytes and inflated on the way. The consumer
// sees the plain bytes in order, on that worker thread, so a parser fed by
// it never touches the interface thread.
//
// As with every answer the app reads, the document counts only when it
// arrived whole: a transfer that breaks, closes before its declared length,
// passes its deadline or ends inside a gzip member is a failure, and the
// consumer's work must then be thrown away.

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "core/export.h"
#include "core/http.h"

struct MIRAVO_EXPORT StreamFeedResult {
    bool ok = false;      // the whole document reached the consumer
    bool stopped = false; // the consumer (or a cancel) ended it early
    bool timedOut = false;
    bool tooLarge = false; // past maxRawBytes
    int status = 0;        // the HTTP status; 0 for a file
    bool compressed = false;
    qint64 rawBytes = 0;   // as they came over the wire or from disk
    qint64 plainBytes = 0; // as the consumer saw them
    QString error;         // why it failed, in Spanish; empty on success or a stop
};

namespace StreamFeed {

// Plain bytes, in order; false stops the feed.
using Consumer = std::function<bool(QByteArrayView plain)>;

struct Options {
    HttpHeaders headers;
    // The whole transfer's deadline; big playlists take minutes.
    std::chrono::milliseconds timeout = std::chrono::minutes(10);
    // Bytes over the wire at most (-1: no cap).
    qint64 maxRawBytes = -1;
    // A status outside 200..299 stops at once, before any byte of its
    // body reaches the consumer.
    bool requireSuccess = true;
    // Set from any thread to end the feed early (it ends as stopped).
    std::shared_ptr<std::atomic_bool> cancel;
};

// Runs in the calling thread and returns when the document has been read or
// has failed; for workers and command-line tools. A file: URL or a plain
// path reads the file; http and https go over the network with a manager
// of the calling thread's own.
MIRAVO_EXPORT StreamFeedResult read(const QUrl &source, const Options &options, const Consumer &consumer);

// The same on a worker thread, awaited from the interface thread.
MIRAVO_EXPORT QCoro::Task<StreamFeedResult> run(QUrl source, Options options, Consumer consumer);

// Whether `text` names a local file rather than an address (a path, or a
// file: URL).
MIRAVO_EXPORT bool isLocal(const QUrl &source);

} // namespace StreamFeed
