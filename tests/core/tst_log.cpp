// The debug log removes credentials from anything shaped like a request.

#include <QtTest>

#include "core/debug_log.h"

class TstLog : public QObject {
    Q_OBJECT
private slots:
    void redact_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("query") << "http://h/player_api.php?username=ana&password=x%20y&action=a"
                               << "http://h/player_api.php?username=***&password=***&action=a";
        QTest::newRow("live path") << "GET http://h:80/live/ana/pw/12.ts failed"
                                   << "GET http://h:80/live/***/***/12.ts failed";
        QTest::newRow("series path") << "http://h/series/a/b/3.mkv"
                                     << "http://h/series/***/***/3.mkv";
        QTest::newRow("plain text") << "no se pudo conectar"
                                    << "no se pudo conectar";
    }
    void redact() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DebugLog::redact(input), expected);
    }
    void knownSecretsInEveryEncoding() {
        DebugLog::addSecret(QStringLiteral("mi clave/ñ"));
        const QString line = DebugLog::redact("a mi clave/ñ b mi%20clave%2F%C3%B1 c mi+clave%2F%C3%B1");
        QCOMPARE(line, QStringLiteral("a *** b *** c ***"));
    }
};

QTEST_GUILESS_MAIN(TstLog)
#include "tst_log.moc"
