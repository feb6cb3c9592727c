#pragma once
// HTTP with a total deadline per request. QNetworkAccessManager has only an
// inactivity time-out; a slow trickle must still end when the caller's limit
// is reached, so each request gets a timer that aborts it.
//
// A response counts only when its whole body arrived: a connection that
// breaks, closes before the declared length, or sends a body that cannot be
// decoded fails the request, whatever status came first. Each request also
// has a size cap, checked while the body arrives, so that a hostile or broken
// server cannot fill the memory.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkReply;

#include "core/export.h"

struct MIRAVO_EXPORT HttpResponse {
    bool ok = false;       // a whole response arrived (any status)
    bool timedOut = false; // the deadline passed first
    bool tooLarge = false; // the body passed the request's size cap
    int status = 0;
    QByteArray body;
    QString error; // why no whole response arrived
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

namespace Http {
// The UI thread's manager (one per thread).
MIRAVO_EXPORT QNetworkAccessManager *manager();

// Body size caps. Answers meant for people or small documents get a few
// megabytes; the catalogue lists set their own, larger caps.
inline constexpr qint64 smallAnswerBytes = 4LL << 20;
inline constexpr qint64 defaultMaxBytes = 32LL << 20;

MIRAVO_EXPORT QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                                            qint64 maxBytes = defaultMaxBytes);
MIRAVO_EXPORT QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QByteArray body,
                                             std::chrono::milliseconds timeout,
                                             qint64 maxBytes = defaultMaxBytes);
// Streams a large body without keeping it: onChunk gets each piece as it
// arrives. The body field of the result stays empty; there is no size cap.
MIRAVO_EXPORT QCoro::Task<HttpResponse> getStreamed(QUrl url, HttpHeaders headers,
                                                    std::chrono::milliseconds timeout,
                                                    std::function<void(qint64 bytes)> onChunk);

// Answers every request in this process instead of the network, for the fuzz
// targets that drive the readers of answers through their real callers. The
// size caps still apply. An empty function restores the network.
using LocalServer =
    std::function<HttpResponse(const QByteArray &method, const QUrl &url, const QByteArray &body)>;
MIRAVO_EXPORT void setLocalServer(LocalServer server);

// What tells a whole answer from a cut one, for readers of their own (see
// StreamFeed): the body's declared length when it counts the bytes read
// (-1 when none does), and whether the reply's error says the transfer itself
// broke rather than the server answering with an error status.
MIRAVO_EXPORT qint64 declaredLength(QNetworkReply *reply);
MIRAVO_EXPORT bool transferBroke(QNetworkReply *reply, int status);

inline constexpr const char *userAgent = "MIRAVOTV-Mac";
// The header every request to either panel carries.
inline HttpHeaders userAgentHeader() {
    return {{QByteArrayLiteral("User-Agent"), QByteArray(userAgent)}};
}
} // namespace Http
