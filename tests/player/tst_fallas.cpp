// Fault reports and the speed test against a panel served on 127.0.0.1.

#include <QtTest>

#include "core/app_config.h"
#include "core/await.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/fallas.h"
#include "core/native_services.h"
#include "fake_http.h"

using namespace std::chrono_literals;

// Fixed answers, because the version and the system name appear in the bodies that
// bodiesInFieldOrder compares byte by byte.
class FixedAppInfo : public AppInfo {
public:
    QString versionName() const override { return QStringLiteral("2.4.1"); }
    QString versionCode() const override { return QStringLiteral("41"); }
    QString osVersion() const override { return QStringLiteral("Debian 12"); }
};

// Each test points the panel address at its own local server, or at a dead port, and looks at the
// requests that arrive. Fallas, the clock and the log are global, so init() and cleanup() set them
// up and undo them around every test.
class TstFallas : public QObject {
    Q_OBJECT

    FixedAppInfo m_info;
    // The time Fallas sees through Clock. A test moves it by assignment, so two minutes pass
    // without waiting.
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(1700000000);
    QStringList m_log;

    static int posts(const FakeHttp &http) { return http.count(QStringLiteral("/fallas.php")); }

private slots:
    void init() {
        // Fallas remembers the faults already reported; without this, one test's report could hold
        // back the next test's.
        Fallas::resetForTest();
        NativeServices::registerAppInfo(&m_info);
        Clock::setForTest([this] { return m_now; });
        m_log.clear();
        DebugLog::setSink([this](const QString &l) { m_log << l; });
    }
    // The clock and the log sink call lambdas that capture this object, and the app info is one of
    // its members. None of them may stay registered after the object is gone.
    void cleanup() {
        Clock::setForTest({});
        DebugLog::setSink(nullptr);
        NativeServices::registerAppInfo(nullptr);
    }

    // Canal 1 fails at 0, 30, 90, 119 and 120 s. The first is sent, the next three are only
    // counted, and the last is sent with repeticiones 3. Canal 2, at 90 s, has a count of its own
    // and goes out at once.
    void sameFaultOnceEveryTwoMinutes() {
        FakeHttp http;
        http.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{200, "ok"}; };
        AppConfig::setPanelBaseUrl(http.base());
        const auto fault = [](const QString &channel) {
            Fallas::falla(channel, "vivo", "detalle", "CANAL_CAIDO", "Ana", "juan");
        };
        fault("Canal 1");
        m_now = m_now.addSecs(30);
        fault("Canal 1");
        m_now = m_now.addSecs(60);
        fault("Canal 1");
        // The same fault of another channel is another fault.
        fault("Canal 2");
        QTRY_COMPARE(posts(http), 2);
        // Two minutes after the first report: sent, with the two held back.
        m_now = m_now.addSecs(29);
        fault("Canal 1");
        // Real time for a report to arrive if one had been sent. QTRY_COMPARE would pass at once
        // here, as the count is already 2.
        QTest::qWait(50);
        QCOMPARE(posts(http), 2);
        // Exactly 120 s after the first report: the limit itself already lets the fault through.
        m_now = m_now.addSecs(1);
        fault("Canal 1");
        QTRY_COMPARE(posts(http), 3);
        const Json last = *parseJson(http.requests.last().body);
        QCOMPARE(last["contenido"], "Canal 1");
        QCOMPARE(last["repeticiones"], 3);
        const Json first = *parseJson(http.requests.first().body);
        QCOMPARE(first["repeticiones"], 0);
    }

    // Compares raw bytes rather than parsed JSON, so the order of the fields, the rounding and the
    // fields left out are all checked.
    void bodiesInFieldOrder() {
        FakeHttp http;
        http.handler = [](const FakeHttp::Request &) { return FakeHttp::Reply{500, "no"}; };
        AppConfig::setPanelBaseUrl(http.base());
        // The 500 letters of detail must arrive cut to 300. The call is not awaited; the wait for
        // three posts below covers it.
        Fallas::falla("Casa · T1 · E2 · Piloto", "serie", QString(500, QLatin1Char('x')), "SE_CORTO", "Ana",
                      "juan");
        // The speed is sent with one decimal, 7.46 as 7.5. In the next report -1 means there is no
        // measurement: the field is left out, while empty texts are still sent as "".
        awaitSync(Fallas::reporte("Canal 5", "vivo", "se_corta", "Ana", "juan", 7.46));
        awaitSync(Fallas::reporte("", "", "otro", "", "", -1));
        QTRY_COMPARE(posts(http), 3);
        // The part shared by the three bodies. "tipo" has to come first, so mid(1) drops this
        // opening brace and each body brings its own.
        const QByteArray base =
            R"({"app":"mac","version":"2.4.1","equipo":"Mac","sistema":"Debian 12","red":"pc","tv":false,)";
        QCOMPARE(
            http.requests[0].body,
            R"({"tipo":"falla",)" + base.mid(1) +
                R"("usuario":"juan","perfil":"Ana","contenido_tipo":"serie","contenido":"Casa · T1 · E2 · Piloto","error":"SE_CORTO","detalle":")" +
                QByteArray(300, 'x') + R"(","repeticiones":0})");
        QCOMPARE(
            http.requests[1].body,
            R"({"tipo":"reporte",)" + base.mid(1) +
                R"("usuario":"juan","perfil":"Ana","motivo":"se_corta","contenido_tipo":"vivo","contenido":"Canal 5","velocidad_mbps":7.5})");
        QCOMPARE(http.requests[2].body,
                 R"({"tipo":"reporte",)" + base.mid(1) +
                     R"("usuario":"","perfil":"","motivo":"otro","contenido_tipo":"","contenido":""})");
        for (const auto &r : http.requests) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(r.header("User-Agent"), QByteArray("MIRAVOTV-Mac"));
        }
        QVERIFY(m_log.isEmpty()); // the answer is not examined
    }

    // Nothing is expected to listen on port 1, so the connection is refused at once. The awaited
    // call must end without throwing and leave a single line in the log.
    void unreachablePanelIsLoggedAndDropped() {
        AppConfig::setPanelBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        awaitSync(Fallas::reporte("Canal 5", "vivo", "otro", "Ana", "juan", 3));
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.first().startsWith("fallas: "));
    }

    void detailKeepsWholeCharacters() {
        // 299 letters and an emoji: cutting at 300 code units would split it.
        const QString detail = QString(299, QLatin1Char('a')) + QString::fromUtf8("😀") + "zz";
        // Half of a surrogate pair has no valid UTF-8 form, so the whole emoji goes and 299 units
        // remain, one fewer than the limit.
        const Json body = Fallas::fallaBody("c", "vivo", detail, "X", "", "", 0);
        const QString cut = QString::fromStdString(body["detalle"].get<std::string>());
        QCOMPARE(cut, QString(299, QLatin1Char('a')));
    }

    // Below 10 there is one decimal, with a comma; from 10 on, none. The choice is made before
    // rounding: 9.96 is below 10 and becomes "10,0", while 10.4 becomes "10". Both 10.5 and 0.25
    // are exact in binary, so they truly test that halves go up.
    void mbps_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("7.46") << 7.46 << "7,5 Mbps";
        QTest::newRow("25.4") << 25.4 << "25 Mbps";
        QTest::newRow("9.96") << 9.96 << "10,0 Mbps";
        QTest::newRow("10.4") << 10.4 << "10 Mbps";
        QTest::newRow("10.5 rounds up") << 10.5 << "11 Mbps";
        QTest::newRow("0.25 rounds up") << 0.25 << "0,3 Mbps";
    }
    void mbps() {
        QFETCH(double, speed);
        QFETCH(QString, text);
        QCOMPARE(Fallas::mbps(speed), text);
    }

    // Each grade includes its lower bound: 25, 12 and 6. Zero is still a measured speed, the
    // lowest grade; -1 stands for a failed measurement.
    void verdict_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("title");
        QTest::newRow("failed") << -1.0 << "No se pudo medir";
        QTest::newRow("25") << 25.0 << "Excelente";
        QTest::newRow("24.99") << 24.99 << "Muy bien";
        QTest::newRow("12") << 12.0 << "Muy bien";
        QTest::newRow("11.99") << 11.99 << "Justo";
        QTest::newRow("6") << 6.0 << "Justo";
        QTest::newRow("0.5") << 0.5 << "Bajo";
        QTest::newRow("0") << 0.0 << "Bajo";
    }
    void verdict() {
        QFETCH(double, speed);
        QFETCH(QString, title);
        QCOMPARE(Fallas::verdict(speed).title, title);
    }

    // What counts is the bytes received, not the status: a 404 with 256 KB gives a speed, a 404
    // with 100 bytes does not. In the last row the server never completes its answer, so the time
    // limit has to end the test.
    void speedTest_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("measured");
        QTest::newRow("file served") << 200 << 256 * 1024 << false << true;
        QTest::newRow("status not examined") << 404 << 256 * 1024 << false << true;
        QTest::newRow("too few bytes") << 404 << 100 << false << false;
        QTest::newRow("no answer") << 200 << 0 << true << false;
    }
    void speedTest() {
        QFETCH(int, status);
        QFETCH(int, bodyBytes);
        QFETCH(bool, stall);
        QFETCH(bool, measured);
        FakeHttp http;
        const QByteArray body(bodyBytes, 'z');
        http.handler = [&](const FakeHttp::Request &) {
            FakeHttp::Reply r{status, body, "application/octet-stream"};
            r.stall = stall;
            return r;
        };
        AppConfig::setPanelBaseUrl(http.base());
        // Short limits, so that the row without an answer ends in a fraction of a second.
        Fallas::setSpeedTestTimings(400ms, 150ms);
        const double speed = awaitSync(Fallas::medirVelocidad());
        // The limits are global. They are put back before the checks, because a check that fails
        // returns from the function at once.
        Fallas::setSpeedTestTimings(6000ms, 5000ms);
        QCOMPARE(speed > 0, measured);
        // A failure gives exactly -1, the value verdict() turns into "No se pudo medir".
        if (!measured) QCOMPARE(speed, -1.0);
        // Both workers asked; every request has its own random number.
        QVERIFY(http.requests.size() >= 2);
        QSet<QString> seen;
        for (const auto &r : http.requests) {
            QCOMPARE(r.url.path(), QStringLiteral("/velocidad.bin"));
            bool ok = false;
            const qint64 n = r.queryValue("r").toLongLong(&ok);
            // The upper limit is 2^30 - 1.
            QVERIFY(ok && n >= 0 && n <= 1073741823);
            seen.insert(r.queryValue("r"));
        }
        // Random numbers may coincide by chance, so one repetition is let through.
        QVERIFY(seen.size() >= http.requests.size() - 1);
        if (stall) QVERIFY(m_log.contains("velocidad: tiempo de espera agotado"));
    }
};

// The requests need an event loop but no window, so the test runs without a display.
QTEST_GUILESS_MAIN(TstFallas)
#include "tst_fallas.moc"
