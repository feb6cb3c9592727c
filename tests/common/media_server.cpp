/*
 * Answers HTTP requests by hand over plain TCP sockets and builds test clips by running ffmpeg.
 * Incoming bytes collect in one buffer per socket until a header block is complete; onData() then
 * extracts the path, the range and the two guarded headers, and serve() picks the answer from the
 * path's first segment. Writing raw responses lets serve() leave out the length, fall silent or
 * close early. The server works only while the event loop runs.
 */
#include "media_server.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

MediaServer::MediaServer(QString dir) : m_dir(std::move(dir)) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may find several connections waiting, so the queue is drained. Each socket
        // then belongs to this object and deletes itself after disconnecting.
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

int MediaServer::requests(const QString &pathPrefix) const {
    int n = 0;
    // Paths are recorded before they are served, so requests that ended in 403, 404 or 416 count
    // too.
    for (const QString &p : m_paths)
        if (p.startsWith(pathPrefix)) ++n;
    return n;
}

void MediaServer::onData(QTcpSocket *s) {
    QByteArray &buf = m_buffers[s];
    buf += s->readAll();
    const int end = buf.indexOf("\r\n\r\n");
    // The headers may arrive in several pieces; what came so far stays in the buffer until the
    // blank line is there.
    if (end < 0) return;
    const QByteArray head = buf.left(end);
    buf.remove(0, end + 4);
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromUtf8(requestLine.value(1));
    m_paths.append(path);
    qint64 from = 0;
    // -1 means no end was given, and serve() turns it into the last byte of the file.
    qint64 to = -1;
    bool ranged = false;
    QByteArray agent, referrer;
    for (const QByteArray &l : lines) {
        const qsizetype colon = l.indexOf(':');
        const QByteArray name = l.left(colon).trimmed().toLower();
        if (colon > 0 && name == "user-agent") agent = l.mid(colon + 1).trimmed();
        if (colon > 0 && name == "referer") referrer = l.mid(colon + 1).trimmed();
        // Matches "bytes=900-" and "bytes=0-99". A suffix form such as "bytes=-500" does not
        // match, so that request gets the whole file with status 200.
        static const QRegularExpression range(QStringLiteral("^range:\\s*bytes=(\\d+)-(\\d*)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const auto m = range.match(QString::fromLatin1(l.trimmed()));
        if (m.hasMatch()) {
            ranged = true;
            from = m.captured(1).toLongLong();
            if (!m.captured(2).isEmpty()) to = m.captured(2).toLongLong();
        }
    }
    // Both headers must equal the guard values exactly, including case; only the header names are
    // compared without regard to case.
    serve(s, path, ranged, from, to, agent == guardAgent && referrer == guardReferrer);
}

void MediaServer::serve(QTcpSocket *s, const QString &path, bool ranged, qint64 from, qint64 to,
                        bool expected) {
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString mode = parts.value(0);
    if (mode == QLatin1String("guarded") && parts.size() == 2) {
        if (!expected) {
            s->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\nConnection: close\r\n\r\nforbidden");
            s->disconnectFromHost();
            return;
        }
        // From here on an accepted guarded request is an ordinary media request, ranges included.
        mode = QStringLiteral("media");
    }
    // A limit of 0 or more marks a live answer, while -1 means a normal file. An unknown mode or a
    // wrong number of segments clears the mode, which leads to the 404 below.
    qint64 limit = -1;
    if ((mode == QLatin1String("stall") || mode == QLatin1String("cut")) && parts.size() == 3)
        limit = parts.value(1).toLongLong();
    else if (mode != QLatin1String("media") || parts.size() != 2)
        mode.clear();
    QFile f(m_dir + QLatin1Char('/') + parts.value(parts.size() - 1));
    if (mode.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
        s->disconnectFromHost();
        return;
    }
    const qint64 size = f.size();
    // An open or too large end is clamped to the file. For 1000 bytes, "bytes=900-" arrives as 900
    // and -1, becomes 900 to 999, and sends 100 bytes with "Content-Range: bytes 900-999/1000". A
    // start of 1000 stays above the clamped end and gets 416.
    if (to < 0 || to >= size) to = size - 1;
    if (from > to) {
        s->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (limit >= 0) {
        // A live signal: no length, no ranges; players cannot seek in it.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
        s->write(f.read(limit));
        // disconnectFromHost() sends what is still queued before it closes, so the client does get
        // the first bytes.
        if (mode == QLatin1String("cut")) s->disconnectFromHost();
        return; // a stall keeps the connection open and silent
    }
    f.seek(from);
    QByteArray body = f.read(to - from + 1);
    QByteArray head = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: video/mp2t\r\nAccept-Ranges: bytes\r\n";
    // The length lets the client find the end of the body, because this branch leaves the
    // connection open for further requests.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (ranged)
        head += "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/" +
                QByteArray::number(size) + "\r\n";
    head += "\r\n";
    s->write(head);
    s->write(body);
}

bool makeClip(const QString &path, const QStringList &args) {
    QProcess p;
    // "-y" overwrites an existing clip; without it ffmpeg would ask or refuse.
    QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y")};
    all += args;
    all += path;
    p.start(QStringLiteral("ffmpeg"), all);
    // The wait also fails when ffmpeg cannot be started, so a missing program gives false just as
    // a failed encode or 60 seconds without finishing does.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << "ffmpeg failed:" << p.readAllStandardError();
        return false;
    }
    return true;
}

bool makeTestClip(const QString &path, double seconds, const QString &picture) {
    const QString t = QString::number(seconds);
    // The duration is appended as one more option, so the picture must already carry at least one:
    // the default with 2.5 seconds becomes "testsrc=size=160x120:rate=25:duration=2.5". A keyframe
    // at least every 25 frames means one per second at that rate, which gives seeks close targets.
    QStringList args{QStringLiteral("-f"),       QStringLiteral("lavfi"),
                     QStringLiteral("-i"),       picture + QStringLiteral(":duration=") + t,
                     QStringLiteral("-f"),       QStringLiteral("lavfi"),
                     QStringLiteral("-i"),       QStringLiteral("sine=frequency=440:duration=") + t,
                     QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                     QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
                     QStringLiteral("-g"),       QStringLiteral("25"),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-c:a"),     QStringLiteral("aac"),
                     QStringLiteral("-shortest")};
    if (path.endsWith(QLatin1String(".mp4")))
        args += {QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    return makeClip(path, args);
}
