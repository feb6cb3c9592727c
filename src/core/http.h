#pragma once
// HTTP with a total deadline per request. QNetworkAccessManager has only an
// inactivity time-out; a slow trickle must still end when the caller's limit
// is reached, so each request gets a timer that aborts it.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <functional>

#include "core/export.h"

struct MIRAVO_EXPORT HttpResponse {
    bool ok = false;        // a response arrived (any status)
    bool timedOut = false;  // the deadline passed first
    int status = 0;
    QByteArray body;
    QString error;          // why no response arrived
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

namespace Http {
// The UI thread's manager (one per thread).
MIRAVO_EXPORT QNetworkAccessManager *manager();

MIRAVO_EXPORT QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout);
MIRAVO_EXPORT QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QByteArray body,
                                             std::chrono::milliseconds timeout);
// Streams a large body without keeping it: onChunk gets each piece as it
// arrives. The body field of the result stays empty.
MIRAVO_EXPORT QCoro::Task<HttpResponse> getStreamed(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                                                    std::function<void(qint64 bytes)> onChunk);

inline constexpr const char *userAgent = "MIRAVOTV-Mac";
// The header every request to either panel carries.
inline HttpHeaders userAgentHeader() { return {{QByteArrayLiteral("User-Agent"), QByteArray(userAgent)}}; }
} // namespace Http
