// The report flow's steps and texts, and the speed card, against a panel
// served on 127.0.0.1.

#include <QSignalSpy>
#include <QtTest>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/fallas.h"
#include "core/native_services.h"
#include "fake_http.h"
#include "widgets/report_flow.h"
#include "widgets/speed_test_controller.h"

using namespace std::chrono_literals;

// Checks the texts a viewer sends to support, the steps a report goes through and the labels of
// the speed card. The message and result texts are composed by static functions and compared
// directly. The flow tests start ReportFlow with or without a reason, let its measurement and its
// request run against a local HTTP server or a closed port, and wait for the step to change.
// Opener stands in for the system's link handler and keeps the addresses it was asked to open, so
// sending the report can be checked without leaving the test.
class Opener : public UrlOpener {
public:
    QList<QUrl> opened;
    bool open(const QUrl &url) override {
        opened << url;
        return true;
    }
};

class TstReport : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Reports and speed-test timings are static state shared by all tests here. The shorter
        // timings keep a measurement well inside the time that QTRY_COMPARE waits; cleanup() puts
        // the longer ones back.
        Fallas::resetForTest();
        Fallas::setSpeedTestTimings(300ms, 150ms);
        DebugLog::setSink([](const QString &) {});
    }
    void cleanup() {
        Fallas::setSpeedTestTimings(6000ms, 5000ms);
        DebugLog::setSink(nullptr);
        // The opener is a local variable of the test that registers it, so the pointer must be
        // dropped before another test could reach it.
        NativeServices::registerUrlOpener(nullptr);
    }

    // The rows fix which lines may be missing and how the speed is written. An empty user or
    // content removes its whole line, 7.46 becomes "7,5" with a comma, 30.0 loses its decimals,
    // and a negative speed means that it was not measured.
    void message_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("message");
        QTest::newRow("everything")
            << "juan"
            << "Canal 5"
            << "vivo" << 7.46
            << "Hola, tengo un problema con Miravo TV\nUsuario: juan\nProblema: Se corta o se congela\n"
               "Viendo: Canal 5 (TV en vivo)\nMi internet: 7,5 Mbps\nEquipo: Mac, app 2.0";
        QTest::newRow("no user, no content, not measured")
            << ""
            << ""
            << "" << -1.0
            << "Hola, tengo un problema con Miravo TV\nProblema: Se corta o se congela\n"
               "Mi internet: no se pudo medir\nEquipo: Mac, app 2.0";
        QTest::newRow("film")
            << "a"
            << "Coco"
            << "pelicula" << 30.0
            << "Hola, tengo un problema con Miravo TV\nUsuario: a\nProblema: Se corta o se congela\n"
               "Viendo: Coco (película)\nMi internet: 30 Mbps\nEquipo: Mac, app 2.0";
        QTest::newRow("unknown type has no suffix")
            << "a"
            << "X"
            << "otro" << 30.0
            << "Hola, tengo un problema con Miravo TV\nUsuario: a\nProblema: Se corta o se congela\n"
               "Viendo: X\nMi internet: 30 Mbps\nEquipo: Mac, app 2.0";
    }
    void message() {
        QFETCH(QString, user);
        QFETCH(QString, content);
        QFETCH(QString, contentType);
        QFETCH(double, speed);
        QFETCH(QString, message);
        QCOMPARE(
            ReportFlow::composeMessage(user, "Se corta o se congela", content, contentType, speed, "2.0"),
            message);
    }

    void resultText() {
        // The phone comes in as bare digits and is grouped for reading: 50761234567 turns into
        // +507 6123-4567.
        QCOMPARE(
            ReportFlow::composeResult("50761234567", 30),
            QStringLiteral("Toca «Enviar por WhatsApp»: se abre el chat de Miravo TV (+507 6123-4567) con tu "
                           "reporte ya escrito. Solo dale Enviar.\n\nTu internet: 30 Mbps — Excelente\n"
                           "Alcanza para HD y para la multipantalla de 4 canales."));
        QVERIFY(ReportFlow::composeResult("1", -1).contains("Tu internet: No se pudo medir\nRevisa"));
    }

    void flowWithAKnownReasonSkipsTheQuestion() {
        FakeHttp http;
        // The one server plays both parts: a 200000-byte download for the speed test and a plain
        // "ok" for the report.
        http.handler = [](const FakeHttp::Request &r) {
            return r.url.path() == "/velocidad.bin" ? FakeHttp::Reply{200, QByteArray(200000, 'z')}
                                                    : FakeHttp::Reply{200, "ok"};
        };
        AppConfig::setPanelBaseUrl(http.base());
        Opener opener;
        NativeServices::registerUrlOpener(&opener);
        ReportFlow flow;
        flow.setProperty("content", "Canal 5");
        flow.setProperty("contentType", "vivo");
        flow.setProperty("userName", "juan");
        flow.setProperty("profileName", "Ana");
        flow.setProperty("phone", "50761234567");
        // With the reason given, begin() goes straight to Sending before it returns, so the next
        // check needs no waiting.
        flow.begin("no_carga");
        QCOMPARE(flow.step(), ReportFlow::Sending);
        flow.cancel(); // cannot be dismissed while sending
        QCOMPARE(flow.step(), ReportFlow::Sending);
        QTRY_COMPARE(flow.step(), ReportFlow::Result);
        QCOMPARE(http.count("/fallas.php"), 1);
        // The report is the last request because the speed is measured first and travels in its
        // body as velocidad_mbps.
        const Json body = *parseJson(http.requests.last().body);
        QCOMPARE(body["motivo"], "no_carga");
        QCOMPARE(body["perfil"], "Ana");
        QVERIFY(body.contains("velocidad_mbps"));
        QVERIFY(flow.message().contains("Problema: No carga / pantalla negra"));
        // The spy is created after the result has arrived, so the one signal it counts belongs to
        // sendWhatsApp().
        QSignalSpy finished(&flow, &ReportFlow::finished);
        flow.sendWhatsApp();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(opener.opened.size(), 1);
        QVERIFY(opener.opened.first().toString().contains("50761234567"));
    }

    // Without a reason the flow stops at the question, and there cancel() works, unlike during
    // Sending: it ends the flow and emits finished once.
    void flowAsksForTheReason() {
        ReportFlow flow;
        QSignalSpy finished(&flow, &ReportFlow::finished);
        flow.begin();
        QCOMPARE(flow.step(), ReportFlow::ChoosingReason);
        QCOMPARE(flow.motivos().size(), 4);
        flow.cancel(); // closed without a choice: nothing is sent
        QCOMPARE(flow.step(), ReportFlow::Finished);
        QCOMPARE(finished.count(), 1);
    }

    void unreachablePanelStillShowsTheResult() {
        // Nothing is expected to listen on port 1, so both the measurement and the report fail
        // quickly. The flow must still reach Result, with the speed given as not measured.
        AppConfig::setPanelBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        ReportFlow flow;
        flow.begin("otro");
        QTRY_COMPARE(flow.step(), ReportFlow::Result);
        QVERIFY(flow.message().contains("Mi internet: no se pudo medir"));
        QVERIFY(flow.resultText().contains("No se pudo medir"));
    }

    // Follows the card through its three states: idle, measuring and failed. measure() sets the
    // measuring state before it returns, so its label can be checked at once, while the failure
    // arrives later through the event loop.
    void speedCard() {
        AppConfig::setPanelBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        SpeedTestController card;
        QCOMPARE(card.buttonLabel(), QStringLiteral("Medir mi internet"));
        QCOMPARE(card.headline(),
                 QStringLiteral("Mide tu internet para saber si te alcanza para ver en HD."));
        card.measure();
        QVERIFY(card.measuring());
        QCOMPARE(card.buttonLabel(), QStringLiteral("Midiendo…"));
        QTRY_VERIFY(!card.measuring());
        QVERIFY(card.failed());
        QCOMPARE(card.headline(), QStringLiteral("No se pudo medir"));
        QCOMPARE(card.buttonLabel(), QStringLiteral("Medir otra vez"));
    }
};

QTEST_GUILESS_MAIN(TstReport)
#include "tst_report.moc"
