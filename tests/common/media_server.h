#pragma once
// A small media server on 127.0.0.1 for the player tests: serves files from a
// folder with byte ranges, answers 404 for anything it does not hold, and can
// stall a file part-way (headers and the first bytes, then silence with the
// connection kept open) or cut it (the connection closes early).
//
//   /media/NAME         the whole file (ranges honoured)
//   /stall/N/NAME       the first N bytes of the file as an endless live
//                       stream (no length, no ranges), then nothing
//   /cut/N/NAME         the same, and the connection closes after N bytes
//   /guarded/NAME       the whole file to a request with guardAgent and
//                       guardReferrer; 403 to any other
//
// Clips are made by ffmpeg into a temporary folder: makeClip().

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class MediaServer : public QObject {
public:
    static constexpr const char *guardAgent = "Reproductor-Prueba/2.1 (lista)";
    static constexpr const char *guardReferrer = "http://origen.prueba/canales?a=1,b=2";

    explicit MediaServer(QString dir);

    QString url(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int requests(const QString &pathPrefix) const;

private:
    void onData(QTcpSocket *s);
    void serve(QTcpSocket *s, const QString &path, bool ranged, qint64 from, qint64 to, bool expected);

    QString m_dir;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_paths;
};

// Makes a clip with ffmpeg from lavfi sources; false when ffmpeg failed.
bool makeClip(const QString &path, const QStringList &args);

// A clip of `seconds` with a test picture and a tone, H.264 + AAC.
bool makeTestClip(const QString &path, double seconds,
                  const QString &picture = QStringLiteral("testsrc=size=160x120:rate=25"));
