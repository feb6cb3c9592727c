/*
 * Measures how long the player takes to show that a stream is moving, or how long a change from
 * one stream to another takes. runPlayCommand sets up a Motor without sound, opens the address and
 * runs a local event loop. The position, error and deadline handlers share code, firstMs and
 * error, and whichever comes first ends the loop. The result is one JSON line on stdout, or a
 * message on stderr.
 */
#include "play_command.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <clocale>
#include <cstdio>

#include "core/await.h"
#include "core/debug_log.h"
#include "core/motor.h"

namespace {

// Messages pass through DebugLog::redact because player errors may quote the stream's address.
void fail(const QString &text) {
    std::fprintf(stderr, "%s\n", DebugLog::redact(text).toUtf8().constData());
}

} // namespace

int runPlayCommand(const QStringList &args) {
    QString url;
    QString zapTo;
    bool zap = false;
    std::optional<bool> live;
    int timeoutSeconds = 30;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--live"))
            live = true;
        else if (a == QLatin1String("--vod"))
            live = false;
        else if (a == QLatin1String("--timeout") && i + 1 < args.size())
            timeoutSeconds = args.at(++i).toInt();
        else if (a == QLatin1String("--zap"))
            zap = true;
        else if (url.isEmpty())
            url = a;
        else if (zap && zapTo.isEmpty())
            zapTo = a;
    }
    // toInt gives 0 for text that is not a number, so "--timeout abc" is caught by the same test
    // as a zero or negative time.
    if (url.isEmpty() || !QUrl(url).isValid() || timeoutSeconds <= 0 || (zap && zapTo.isEmpty())) {
        fail(QStringLiteral("uso: miravo-cli play URL [--live | --vod] [--timeout S]\n"
                            "     miravo-cli play --zap URL_A URL_B"));
        return 2;
    }
    if (!live) live = QUrl(url).path().contains(QLatin1String("/live/"));

    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    // Headless: no sound device, and the picture decoded into the null
    // output, as a video surface would have it decoded.
    Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
    Motor motor(PlayerConfig::fullWindow());
    if (motor.isDisposed()) {
        fail(QStringLiteral("mpv: no se pudo iniciar el motor"));
        return 1;
    }

    QEventLoop loop;
    int code = 1;
    qint64 firstMs = -1;
    QString error;
    QElapsedTimer clock;
    QObject::connect(&motor, &PlayerEngine::positionChanged, &loop, [&](qint64 us) {
        // Only the first position above zero counts. Until the clock is started it is not valid,
        // so a position reported during setup is ignored.
        if (us <= 0 || firstMs >= 0 || !clock.isValid()) return;
        firstMs = clock.elapsed();
        code = 0;
        loop.quit();
    });
    QObject::connect(&motor, &PlayerEngine::errorOccurred, &loop, [&](const QString &text) {
        // Errors that errorSinCorte picks out do not end the wait, and neither does an error after
        // the first position.
        if (errorSinCorte(text) || firstMs >= 0) return;
        error = QStringLiteral("mpv: ") + text;
        loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        error = QStringLiteral("mpv: sin imagen en %1 s").arg(timeoutSeconds);
        loop.quit();
    });

    // The tuning goes in first, as the player page does it.
    awaitSync(tuneFullWindow(&motor, *live));
    awaitSync(motor.setMpvProperty(QStringLiteral("vid"), QStringLiteral("auto")));
    awaitSync(motor.setMpvProperty(QStringLiteral("hwdec"), QStringLiteral("auto-safe")));
    deadline.start(timeoutSeconds * 1000);
    clock.start();
    // Not awaited, since the end of the wait is decided by the handlers and not by open(). The
    // task is kept in a variable while the loop runs.
    auto opening = motor.open(url);
    // A handler may already have fired inside open(), and a quit() before exec() has no effect, so
    // the loop is entered only while there is still no outcome.
    if (code != 0 && error.isEmpty()) loop.exec();
    if (code == 0 && zap) {
        // Let A settle, then zap.
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        // Back to the starting state, so that the handlers react again and a failure of the second
        // stream gives code 1. The clock restarts too: if A took 900 ms and B takes 450, only 450
        // is printed.
        code = 1;
        firstMs = -1;
        deadline.start(timeoutSeconds * 1000);
        clock.restart();
        auto zapping = motor.open(zapTo);
        if (code != 0 && error.isEmpty()) loop.exec();
    }

    if (code == 0) {
        std::printf(zap ? "{\"zapMs\": %lld}\n" : "{\"firstPositionMs\": %lld}\n",
                    static_cast<long long>(firstMs));
        std::fflush(stdout);
    } else {
        fail(error);
    }
    motor.dispose();
    return code;
}
