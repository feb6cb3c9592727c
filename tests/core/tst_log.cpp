// The debug log removes credentials from anything shaped like a request.

#include <QtTest>

#include "core/debug_log.h"
#include "core/playlist_address.h"

// Checks two ways of hiding: by the shape of a request, with nothing registered beforehand, and by
// values registered as secret. Qt Test runs the slots in declaration order, so the shape rows come
// before any registration made here. No test removes what it registers, so a new row should not
// reuse an earlier row's secret where it expects to see it.
class TstLog : public QObject {
    Q_OBJECT
private slots:
    void redact_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The encoded password goes as a whole, %20 included, while the action after it stays
        // readable.
        QTest::newRow("query") << "http://h/player_api.php?username=ana&password=x%20y&action=a"
                               << "http://h/player_api.php?username=***&password=***&action=a";
        // The two segments after the kind are hidden; host, port and stream number stay, so the
        // log still tells which stream failed.
        QTest::newRow("live path") << "GET http://h:80/live/ana/pw/12.ts failed"
                                   << "GET http://h:80/live/***/***/12.ts failed";
        QTest::newRow("series path") << "http://h/series/a/b/3.mkv"
                                     << "http://h/series/***/***/3.mkv";
        // Text with no request in it must come back unchanged.
        QTest::newRow("plain text") << "no se pudo conectar"
                                    << "no se pudo conectar";
        QTest::newRow("playlist of a line")
            << "GET http://h/get.php?username=ana&password=pw&type=m3u_plus: 404"
            << "GET http://h/get.php?username=***&password=***&type=m3u_plus: 404";
        // Everything between the scheme and the @ becomes one mark, not one each for user and
        // password.
        QTest::newRow("user before the host") << "Error transferring https://ana:pw@h:8080/lista.m3u - 403"
                                              << "Error transferring https://***@h:8080/lista.m3u - 403";
        // With no live or series segment to go by, the two segments before the number must still
        // be hidden.
        QTest::newRow("stream path without its kind") << "Failed to open http://h:25461/ana/pw/1234."
                                                      << "Failed to open http://h:25461/***/***/1234.";
        QTest::newRow("token") << "http://cdn/lista.m3u?token=abc123"
                               << "http://cdn/lista.m3u?token=***";
    }
    void redact() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DebugLog::redact(input), expected);
    }
    // A playlist line's address hides in whatever form it is written, and so
    // do the pieces of it that can be credentials.
    void playlistAddressHidden_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as typed") << "http://h/x/AbC123/lista.m3u"
                                  << "falló http://h/x/AbC123/lista.m3u"
                                  << "falló ***";
        // The logged path is not the registered address, since its last segment differs. The two
        // folders are hidden on their own, while the common word playlist stays.
        QTest::newRow("a folder of its path") << "http://h/playlist/usuario9/clave9/m3u_plus"
                                              << "ruta /playlist/usuario9/clave9/m3u_otro"
                                              << "ruta /playlist/***/***/m3u_otro";
        // The value of k is hidden even in plain text with no address around it.
        QTest::newRow("a query value") << "http://h/lista?k=valor-secreto&f=m3u"
                                       << "clave valor-secreto"
                                       << "clave ***";
    }
    void playlistAddressHidden() {
        QFETCH(QString, address);
        QFETCH(QString, line);
        QFETCH(QString, expected);
        // Registration has to come before the redact() call, which is given only the line.
        PlaylistAddress::hideInLogs(address);
        QCOMPARE(DebugLog::redact(line), expected);
    }
    void knownSecretsInEveryEncoding() {
        // The secret has a space, a slash and a non-ASCII letter, the characters that encodings
        // change: the space may appear as %20 or +, the slash as %2F and ñ as %C3%B1. The letters
        // a, b and c show that the text between matches survives.
        DebugLog::addSecret(QStringLiteral("mi clave/ñ"));
        const QString line = DebugLog::redact("a mi clave/ñ b mi%20clave%2F%C3%B1 c mi+clave%2F%C3%B1");
        QCOMPARE(line, QStringLiteral("a *** b *** c ***"));
    }
};

QTEST_GUILESS_MAIN(TstLog)
#include "tst_log.moc"
