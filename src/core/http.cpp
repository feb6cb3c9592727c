#include "core/http.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>

QNetworkAccessManager *Http::manager() {
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) managers.setLocalData(new QNetworkAccessManager());
    return managers.localData();
}

namespace {

QNetworkRequest makeRequest(const QUrl &url, const HttpHeaders &headers) {
    QNetworkRequest request(url);
    for (const auto &h : headers) request.setRawHeader(h.first, h.second);
    return request;
}

// Arms the deadline on a reply; returns the flag that tells whether it fired.
std::shared_ptr<bool> armDeadline(QNetworkReply *reply, std::chrono::milliseconds timeout) {
    auto fired = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, fired] {
        *fired = true;
        reply->abort();
    });
    timer->start(timeout);
    return fired;
}

HttpResponse finish(QNetworkReply *reply, bool timedOut, bool keepBody) {
    HttpResponse r;
    r.timedOut = timedOut;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!timedOut && status.isValid()) {
        r.ok = true;
        r.status = status.toInt();
        if (keepBody) r.body = reply->readAll();
    } else {
        r.error = timedOut ? QString::fromUtf8("tiempo de espera agotado") : reply->errorString();
    }
    reply->deleteLater();
    return r;
}

} // namespace

QCoro::Task<HttpResponse> Http::get(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout) {
    QNetworkReply *reply = manager()->get(makeRequest(url, headers));
    auto fired = armDeadline(reply, timeout);
    co_await reply;
    co_return finish(reply, *fired, true);
}

QCoro::Task<HttpResponse> Http::post(QUrl url, HttpHeaders headers, QByteArray body,
                                     std::chrono::milliseconds timeout) {
    QNetworkReply *reply = manager()->post(makeRequest(url, headers), body);
    auto fired = armDeadline(reply, timeout);
    co_await reply;
    co_return finish(reply, *fired, true);
}

QCoro::Task<HttpResponse> Http::getStreamed(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                                            std::function<void(qint64)> onChunk) {
    QNetworkReply *reply = manager()->get(makeRequest(url, headers));
    reply->setReadBufferSize(256 * 1024);
    auto fired = armDeadline(reply, timeout);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, onChunk] {
        const qint64 n = reply->skip(reply->bytesAvailable());
        if (n > 0 && onChunk) onChunk(n);
    });
    co_await reply;
    const qint64 rest = reply->bytesAvailable();
    if (rest > 0) {
        reply->skip(rest);
        if (onChunk) onChunk(rest);
    }
    co_return finish(reply, *fired, false);
}
