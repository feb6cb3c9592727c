#include "core/http.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>
#include <memory>

QNetworkAccessManager *Http::manager() {
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) managers.setLocalData(new QNetworkAccessManager());
    return managers.localData();
}

namespace {

Http::LocalServer &localServer() {
    static Http::LocalServer server;
    return server;
}

QNetworkRequest makeRequest(const QUrl &url, const HttpHeaders &headers) {
    QNetworkRequest request(url);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    return request;
}

// What one reply has brought so far.
struct Transfer {
    qint64 maxBytes = -1; // no cap
    bool keepBody = true;
    std::function<void(qint64)> onChunk;
    QByteArray body;
    qint64 received = 0;
    bool tooLarge = false;
    bool timedOut = false;
};

// Arms the deadline on a reply.
void armDeadline(QNetworkReply *reply, std::chrono::milliseconds timeout, std::shared_ptr<Transfer> t) {
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, t] {
        t->timedOut = true;
        reply->abort();
    });
    timer->start(timeout);
}

void refuseTooLarge(QNetworkReply *reply, Transfer &t) {
    t.tooLarge = true;
    t.body = QByteArray();
    reply->abort();
}

// Moves what has arrived out of the reply, so that its buffer never grows
// past the cap either.
void drain(QNetworkReply *reply, Transfer &t) {
    if (t.tooLarge || t.timedOut) return;
    const qint64 available = reply->bytesAvailable();
    if (available <= 0) return;
    if (t.maxBytes >= 0 && t.received + available > t.maxBytes) return refuseTooLarge(reply, t);
    t.received += available;
    if (t.keepBody) {
        t.body.append(reply->read(available));
    } else {
        reply->skip(available);
        if (t.onChunk) t.onChunk(available);
    }
}

} // namespace

// The declared length, when it counts the bytes we read: a compressed body
// is decoded by the network layer, so its length says nothing of ours.
qint64 Http::declaredLength(QNetworkReply *reply) {
    if (!reply->rawHeader("Content-Encoding").isEmpty()) return -1;
    bool ok = false;
    const qint64 n = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok ? n : -1;
}

// One cut the network layer cannot always tell: a chunked body whose
// connection closes between or inside chunks may be handed over as whole
// when the close is seen before the missing bytes were awaited. The answers
// the app reads are JSON documents, and their readers refuse a cut text.
//
// Whether the reply's error says the transfer itself broke. Qt also reports
// an error for every status from 400 up, so for those only the network-layer
// errors (codes below 100: closed, reset, refused, time-out...) count.
bool Http::transferBroke(QNetworkReply *reply, int status) {
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError) return false;
    if (status < 400) return true;
    return int(error) < 100;
}

namespace {
using Http::declaredLength;
using Http::transferBroke;

HttpResponse finish(QNetworkReply *reply, Transfer &t) {
    drain(reply, t);
    HttpResponse r;
    r.timedOut = t.timedOut;
    r.tooLarge = t.tooLarge;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (t.timedOut) {
        r.error = QString::fromUtf8("tiempo de espera agotado");
    } else if (t.tooLarge) {
        r.error = QString::fromUtf8("la respuesta pasa de %1 bytes").arg(t.maxBytes);
    } else if (!status.isValid()) {
        r.error = reply->errorString();
    } else if (transferBroke(reply, status.toInt())) {
        r.error = QString::fromUtf8("la transferencia se cortó: ") + reply->errorString();
    } else if (const qint64 declared = declaredLength(reply); declared >= 0 && t.received < declared) {
        r.error = QString::fromUtf8("la transferencia se cortó: llegaron %1 de %2 bytes")
                      .arg(t.received)
                      .arg(declared);
    } else {
        r.ok = true;
        r.status = status.toInt();
        r.body = std::move(t.body);
    }
    reply->deleteLater();
    return r;
}

QCoro::Task<HttpResponse> run(QNetworkReply *reply, std::chrono::milliseconds timeout,
                              std::shared_ptr<Transfer> t) {
    armDeadline(reply, timeout, t);
    if (t->maxBytes >= 0) {
        // A body announced as too large is refused before it arrives.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, t] {
            const qint64 declared = declaredLength(reply);
            if (declared > t->maxBytes && !t->tooLarge) refuseTooLarge(reply, *t);
        });
    }
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, t] { drain(reply, *t); });
    co_await reply;
    co_return finish(reply, *t);
}

// The in-process answer, under the same cap as a network one.
HttpResponse local(const QByteArray &method, const QUrl &url, const QByteArray &body, qint64 maxBytes) {
    HttpResponse r = localServer()(method, url, body);
    if (r.ok && maxBytes >= 0 && r.body.size() > maxBytes) {
        r.ok = false;
        r.tooLarge = true;
        r.body = QByteArray();
        r.error = QString::fromUtf8("la respuesta pasa de %1 bytes").arg(maxBytes);
    }
    return r;
}

} // namespace

void Http::setLocalServer(LocalServer server) {
    localServer() = std::move(server);
}

QCoro::Task<HttpResponse> Http::get(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                                    qint64 maxBytes) {
    if (localServer()) co_return local("GET", url, {}, maxBytes);
    auto t = std::make_shared<Transfer>();
    t->maxBytes = maxBytes;
    co_return co_await run(manager()->get(makeRequest(url, headers)), timeout, t);
}

QCoro::Task<HttpResponse> Http::post(QUrl url, HttpHeaders headers, QByteArray body,
                                     std::chrono::milliseconds timeout, qint64 maxBytes) {
    if (localServer()) co_return local("POST", url, body, maxBytes);
    auto t = std::make_shared<Transfer>();
    t->maxBytes = maxBytes;
    co_return co_await run(manager()->post(makeRequest(url, headers), body), timeout, t);
}

QCoro::Task<HttpResponse> Http::getStreamed(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                                            std::function<void(qint64)> onChunk) {
    if (localServer()) {
        HttpResponse r = local("GET", url, {}, -1);
        if (r.ok && onChunk && !r.body.isEmpty()) onChunk(r.body.size());
        r.body = QByteArray();
        co_return r;
    }
    auto t = std::make_shared<Transfer>();
    t->keepBody = false;
    t->onChunk = std::move(onChunk);
    QNetworkReply *reply = manager()->get(makeRequest(url, headers));
    reply->setReadBufferSize(256 * 1024);
    co_return co_await run(reply, timeout, t);
}
