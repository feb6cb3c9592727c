/*
 * Reads a document from a local file or over HTTP and hands its unpacked bytes to a consumer piece
 * by piece. run() puts the blocking read() on a pool thread; read() picks the source by scheme,
 * and both sources push raw bytes through a Pipe, whose inflater calls the consumer. Either source
 * ends in Pipe::done(), which settles whether the run succeeded, was stopped or failed. The result
 * is ok only when the source arrived whole and the inflater finished, so what the consumer already
 * holds is provisional until then.
 */
#include "core/stream_feed.h"

#include <QCoroFuture>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent>

#include "core/gzip_inflater.h"

namespace {

constexpr qint64 chunkBytes = 1 << 20;

// Without a flag in the options nothing can be cancelled. Relaxed order is enough for a flag that
// is only polled: at worst the stop comes a little later.
bool cancelled(const StreamFeed::Options &o) {
    return o.cancel && o.cancel->load(std::memory_order_relaxed);
}

// What the consumer did with the bytes so far, shared by both sources.
struct Pipe {
    // Held by reference, so both must outlive the Pipe. The inflater's callback captures `this`,
    // so a Pipe must stay where it was built.
    const StreamFeed::Options &options;
    const StreamFeed::Consumer &consumer;
    bool consumerStopped = false;
    GzipInflater inflater;

    Pipe(const StreamFeed::Options &o, const StreamFeed::Consumer &c)
        : options(o), consumer(c), inflater([this](QByteArrayView plain) {
              // A cancel is looked at first, so the consumer gets no further piece once it is
              // seen; both cases count as a consumer stop.
              if (cancelled(options) || !consumer(plain)) {
                  consumerStopped = true;
                  return false;
              }
              return true;
          }) {}

    bool feed(QByteArrayView raw) { return inflater.feed(raw); }

    // Fills in the byte counts and, when nothing failed before, the end of
    // the stream.
    StreamFeedResult done(StreamFeedResult r, bool whole) {
        if (whole && r.error.isEmpty() && !consumerStopped && inflater.error().isEmpty()) {
            // consumerStopped is tested again in case finish() itself hands over last bytes and
            // the consumer refuses them.
            if (inflater.finish() && !consumerStopped) r.ok = true;
        }
        // A stop outranks an error and clears its text, but a cancel that comes after a complete
        // read leaves the result ok.
        if (consumerStopped || (cancelled(options) && !r.ok)) {
            r.stopped = true;
            r.ok = false;
            r.error.clear();
        } else if (!r.ok && r.error.isEmpty()) {
            r.error = inflater.error();
        }
        r.compressed = inflater.compressed();
        r.rawBytes = inflater.rawBytes();
        r.plainBytes = inflater.plainBytes();
        return r;
    }
};

StreamFeedResult readFile(const QString &path, const StreamFeed::Options &options,
                          const StreamFeed::Consumer &consumer) {
    Pipe pipe(options, consumer);
    StreamFeedResult r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = QString::fromUtf8("no se pudo abrir el archivo: ") + file.errorString();
        return pipe.done(r, false);
    }
    QByteArray buffer(chunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            r.error = QString::fromUtf8("no se pudo leer el archivo: ") + file.errorString();
            return pipe.done(r, false);
        }
        if (n == 0) break;
        total += n;
        // Checked before feeding, so the chunk that crosses the limit is dropped whole. With a
        // limit of 1500000 and a 3 MiB file, the first 1048576 bytes are fed and the second chunk
        // ends the read. A negative limit means none.
        if (options.maxRawBytes >= 0 && total > options.maxRawBytes) {
            r.tooLarge = true;
            r.error = QString::fromUtf8("el archivo pasa de %1 bytes").arg(options.maxRawBytes);
            return pipe.done(r, false);
        }
        if (!pipe.feed(QByteArrayView(buffer.constData(), n))) return pipe.done(r, false);
    }
    return pipe.done(r, true);
}

StreamFeedResult readNetwork(const QUrl &url, const StreamFeed::Options &options,
                             const StreamFeed::Consumer &consumer) {
    Pipe pipe(options, consumer);
    StreamFeedResult r;
    // Made in the calling thread and driven by the local loop below, so this works on a pool
    // thread that has no event loop of its own.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    for (const auto &h : options.headers)
        request.setRawHeader(h.first, h.second);
    QNetworkReply *reply = manager.get(request);
    // The consumer works inside readyRead, so a slow parser slows the
    // transfer instead of piling the document up in the reply's buffer.
    reply->setReadBufferSize(chunkBytes);

    QEventLoop loop;
    bool refusedStatus = false;
    bool tooLarge = false;
    bool stopped = false;
    qint64 received = 0;
    auto stop = [&] {
        // Set before abort(), which emits finished() and may bring control back to drain().
        stopped = true;
        reply->abort();
    };
    // An abort inside the reply's own metaDataChanged has it report its
    // error twice; nothing more reaches the consumer meanwhile.
    auto stopSoon = [&] {
        stopped = true;
        QMetaObject::invokeMethod(
            reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    };
    auto drain = [&] {
        if (stopped) return;
        // Reads until the buffer is empty, since readyRead is not repeated for bytes left behind.
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(chunkBytes);
            received += piece.size();
            if (options.maxRawBytes >= 0 && received > options.maxRawBytes) {
                tooLarge = true;
                return stop();
            }
            if (!pipe.feed(piece)) return stop();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || stopped) return;
        const int code = status.toInt();
        if (code >= 300 && code < 400) return; // a redirect being followed
        if (options.requireSuccess && (code < 200 || code >= 300)) {
            refusedStatus = true;
            return stopSoon();
        }
        const qint64 declared = Http::declaredLength(reply);
        // Refuses by the announced length before the body is read; drain() still counts, for
        // replies that announce none or send more.
        if (options.maxRawBytes >= 0 && declared > options.maxRawBytes) {
            tooLarge = true;
            stopSoon();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        r.timedOut = true;
        stop();
    });
    // Started once and never restarted, so it bounds the whole transfer, the consumer's own time
    // included, not just the silences.
    deadline.start(options.timeout);
    // A cancel set from another thread is seen within a fifth of a second,
    // even while the server sends nothing.
    QTimer watch;
    if (options.cancel) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (cancelled(options)) stop();
        });
        watch.start(200);
    }
    // A reply that has already finished would not emit finished() again to end the loop.
    if (!reply->isFinished()) loop.exec();
    watch.stop();
    deadline.stop();
    // Takes the bytes still buffered when the reply finished; after a stop it does nothing.
    drain();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.status = status.isValid() ? status.toInt() : 0;
    bool whole = false;
    // The specific causes come before the plain `stopped`, because each of them sets that flag too
    // and would otherwise lose its message.
    if (r.timedOut) {
        r.error = QString::fromUtf8("tiempo de espera agotado");
    } else if (tooLarge) {
        r.tooLarge = true;
        r.error = QString::fromUtf8("la respuesta pasa de %1 bytes").arg(options.maxRawBytes);
    } else if (refusedStatus) {
        r.error = QString::fromUtf8("el servidor respondió %1").arg(r.status);
    } else if (stopped) {
        // The consumer or a cancel ended it; done() says which.
    } else if (!status.isValid()) {
        r.error = reply->errorString();
    } else if (Http::transferBroke(reply, r.status)) {
        // A connection can also end early without an error: 700 bytes received of 1000 declared
        // must not pass as whole.
        r.error = QString::fromUtf8("la transferencia se cortó: ") + reply->errorString();
    } else if (const qint64 declared = Http::declaredLength(reply); declared >= 0 && received < declared) {
        r.error = QString::fromUtf8("la transferencia se cortó: llegaron %1 de %2 bytes")
                      .arg(received)
                      .arg(declared);
    } else {
        whole = true;
    }
    // Deleted directly, as the local loop that could have served deleteLater() has ended.
    delete reply;
    return pipe.done(r, whole);
}

} // namespace

bool StreamFeed::isLocal(const QUrl &source) {
    const QString scheme = source.scheme().toLower();
    return scheme.isEmpty() || scheme == QLatin1String("file");
}

StreamFeedResult StreamFeed::read(const QUrl &source, const Options &options, const Consumer &consumer) {
    if (isLocal(source)) {
        // A bare path has no scheme, so isLocalFile() is false for it and its text is used as the
        // path.
        const QString path = source.isLocalFile() ? source.toLocalFile() : source.toString();
        return readFile(path, options, consumer);
    }
    const QString scheme = source.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        StreamFeedResult r;
        r.error = QString::fromUtf8("dirección no admitida: solo http, https o un archivo");
        return r;
    }
    return readNetwork(source, options, consumer);
}

// The consumer is called on the pool thread, not the caller's. The arguments are taken by value
// and moved into the job, so they live as long as the read does.
QCoro::Task<StreamFeedResult> StreamFeed::run(QUrl source, Options options, Consumer consumer) {
    // The future is made before the co_await: GCC 12 destroys a temporary
    // lambda with captures inside a co_await expression twice.
    auto job = [source = std::move(source), options = std::move(options), consumer = std::move(consumer)] {
        return read(source, options, consumer);
    };
    QFuture<StreamFeedResult> future = QtConcurrent::run(std::move(job));
    co_return co_await future;
}
