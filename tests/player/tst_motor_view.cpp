// The video surface under a real OpenGL window (Xvfb + Mesa): frames arrive,
// the right way up, and closing the window while a stream plays is clean.

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/await.h"
#include "core/motor.h"
#include "core/motor_view.h"
#include "media_server.h"

using namespace std::chrono_literals;

class TstMotorView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MediaServer> m_server;

    static bool reddish(QColor c) { return c.red() > 150 && c.blue() < 100; }
    static bool bluish(QColor c) { return c.blue() > 150 && c.red() < 100; }

private slots:
    void initTestCase() {
        std::setlocale(LC_NUMERIC, "C");
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
        // Red above, blue below: a picture drawn upside down shows at once.
        QVERIFY(
            makeClip(m_dir.filePath(QStringLiteral("halves.ts")),
                     {"-f", "lavfi", "-i", "color=red:size=160x120:rate=25:duration=6", "-f", "lavfi", "-i",
                      "color=blue:size=160x60:rate=25:duration=6", "-filter_complex", "[0][1]overlay=0:60",
                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
        QVERIFY(makeTestClip(m_dir.filePath(QStringLiteral("tone.ts")), 20));
        m_server = std::make_unique<MediaServer>(m_dir.path());
    }

    void drawsFramesUpright_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("width");
        QTest::newRow("engine first") << "engine first" << 320;
        // A preview creates its engine only when a channel is picked.
        QTest::newRow("engine given to a surface already on screen") << "engine later" << 320;
        // Its video is off until the surface is ready: a video-only stream
        // opened before that has nothing to play and ends at once.
        QTest::newRow("stream opened before the surface was ready") << "open first" << 320;
        // The small picture is drawn at its own size and enlarged on the way
        // to the screen: still centred between black bars, not stretched.
        QTest::newRow("picture enlarged into a wider surface") << "engine first" << 480;
    }

    void drawsFramesUpright() {
        QFETCH(QString, order);
        QFETCH(int, width);
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(width, 240);
        auto *root = new QQuickItem;
        view.setContent(QUrl(), nullptr, root);
        auto *surface = new MotorView(root);
        surface->setSize(QSizeF(width, 240));
        Motor motor(PlayerConfig::fullWindow());
        if (order == QLatin1String("engine first")) surface->setEngine(&motor);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString url = m_server->url(QStringLiteral("/media/halves.ts"));
        if (order == QLatin1String("open first")) {
            awaitSync(motor.open(url));
            // Played out: the playlist has no current entry any more.
            QTRY_COMPARE_WITH_TIMEOUT(motor.propertyText(QStringLiteral("playlist-pos")),
                                      QStringLiteral("-1"), 20000);
            surface->setEngine(&motor);
        } else {
            if (order == QLatin1String("engine later")) {
                QTest::qWait(200); // the surface has drawn without an engine
                surface->setEngine(&motor);
            }
            awaitSync(motor.open(url));
        }
        QTRY_VERIFY_WITH_TIMEOUT(surface->hasFrame(), 20000);
        const int mid = width / 2;
        QTRY_VERIFY_WITH_TIMEOUT(reddish(view.grabWindow().pixelColor(mid, 40)), 10000);
        const QImage shot = view.grabWindow();
        QVERIFY(reddish(shot.pixelColor(mid, 40)));
        QVERIFY(bluish(shot.pixelColor(mid, 200)));
        // The picture is 4:3: on a wider surface the sides stay black, and its
        // edges sit where a fitted picture's edges sit.
        const int left = (width - 320) / 2;
        if (left > 0) {
            QCOMPARE(shot.pixelColor(left / 2, 120), QColor(Qt::black));
            QVERIFY(reddish(shot.pixelColor(left + 8, 40)));
            QVERIFY(bluish(shot.pixelColor(width - left - 8, 200)));
        }
    }

    void closingWhilePlaying() {
        // The engine goes first, then the window; then the other way round.
        for (bool engineFirst : {true, false}) {
            auto *view = new QQuickView;
            view->setResizeMode(QQuickView::SizeRootObjectToView);
            view->resize(200, 150);
            auto *root = new QQuickItem;
            view->setContent(QUrl(), nullptr, root);
            auto *surface = new MotorView(root);
            surface->setSize(QSizeF(200, 150));
            auto *motor = new Motor(PlayerConfig::fullWindow());
            surface->setEngine(motor);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view));
            awaitSync(motor->open(m_server->url(QStringLiteral("/media/halves.ts"))));
            QTRY_VERIFY_WITH_TIMEOUT(surface->hasFrame(), 20000);
            if (engineFirst) {
                delete motor;
                QTest::qWait(50);
                delete view;
            } else {
                delete view;
                delete motor;
            }
        }
    }

    // An engine whose core hangs in opening its audio output (here a pipe
    // nobody reads; on a real machine a sound server that never answers)
    // while its picture is on screen: closing the surface leaves the window
    // drawing, and the render context is freed once the core moves again.
    void stuckEngineDoesNotHoldTheWindow() {
#ifndef Q_OS_LINUX
        QSKIP("finds the stuck thread through /proc");
#endif
        const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("stuck.pcm")));
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("pcm")},
                                {QStringLiteral("ao-pcm-file"), QString::fromLocal8Bit(fifo)}});
        auto *motor = new Motor(PlayerConfig::fullWindow());
        Motor::setExtraOptions({{QStringLiteral("ao"), QStringLiteral("null")}});

        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(200, 150);
        auto *root = new QQuickItem;
        view.setContent(QUrl(), nullptr, root);
        auto *surface = new MotorView(root);
        surface->setSize(QSizeF(200, 150));
        surface->setEngine(motor);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE_WITH_TIMEOUT(motor->propertyText(QStringLiteral("vo")), QStringLiteral("libmpv"), 20000);
        awaitSync(motor->open(m_server->url(QStringLiteral("/media/tone.ts"))));
        // The core is inside the pipe's opening, which returns only once a
        // reader comes.
        QTRY_VERIFY_WITH_TIMEOUT(threadInSyscall(257 /* openat */), 20000);

        // Surfaces of windows already closed may still be waiting for their
        // cores: only this one counts.
        const int held = MotorView::heldContexts();
        motor->dispose();
        delete surface;
        QSignalSpy swapped(&view, &QQuickWindow::frameSwapped);
        view.update();
        QTRY_VERIFY_WITH_TIMEOUT(!swapped.isEmpty(), 20000);
        QCOMPARE(MotorView::heldContexts(), held + 1);

        // A reader lets the core go on; it gives up the picture and the
        // window's next frames free the context.
        std::signal(SIGPIPE, SIG_IGN);
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QTimer frames;
        connect(&frames, &QTimer::timeout, &view, &QQuickWindow::update);
        frames.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(MotorView::heldContexts(), held, 20000);
        ::close(reader);
        delete motor;
    }

private:
    // Whether a thread of this process sits in system call `number`.
    static bool threadInSyscall(int number) {
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(tasks.filePath(tid + QStringLiteral("/syscall")));
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
            if (fields.value(0).toInt() == number) return true;
        }
        return false;
    }
};

QTEST_MAIN(TstMotorView)
#include "tst_motor_view.moc"
