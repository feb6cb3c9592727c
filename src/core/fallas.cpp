#include "core/fallas.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <optional>
#include <qcorosignal.h>

#include "core/app_config.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/native_services.h"

using namespace std::chrono;

namespace {

// When a fault was last sent, and how many repeats have been held back since then.
struct Recent {
    qint64 lastMs = 0;
    int suppressed = 0;
};

struct State {
    QHash<QString, Recent> ultimos;
    // No value means not read yet; an empty text means it was read and is unknown, and is not
    // asked for again.
    std::optional<QString> version;
    milliseconds speedTotal{6000};
    milliseconds speedResponse{5000};
};

State &state() {
    static State s;
    return s;
}

// The first n characters, without splitting a surrogate pair.
QString firstChars(const QString &text, int n) {
    if (text.size() <= n) return text;
    // A high surrogate in the last kept place would lose its partner, so it is left out: with n =
    // 300 and one at index 299, 299 characters remain.
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

std::string u8(const QString &s) {
    return s.toStdString();
}

} // namespace

const QList<Fallas::Motivo> &Fallas::motivos() {
    static const QList<Motivo> list = {
        {QStringLiteral("no_carga"), QStringLiteral("No carga / pantalla negra")},
        {QStringLiteral("se_corta"), QStringLiteral("Se corta o se congela")},
        {QStringLiteral("sin_sonido"), QStringLiteral("Sin sonido o el sonido va desfasado")},
        {QStringLiteral("otro"), QStringLiteral("Otro problema")},
    };
    return list;
}

QString Fallas::motivoLabel(const QString &code) {
    for (const Motivo &m : motivos())
        if (m.code == code) return m.label;
    return {};
}

QString Fallas::version() {
    State &s = state();
    if (!s.version) {
        const AppInfo *info = NativeServices::appInfo();
        s.version = info ? info->versionName() : QString();
    }
    return *s.version;
}

Json Fallas::_base(const QString &kind, const QString &profile, const QString &user) {
    const AppInfo *info = NativeServices::appInfo();
    Json o = Json::object();
    o["tipo"] = u8(kind);
    o["app"] = "mac";
    o["version"] = u8(version());
    o["equipo"] = "Mac";
    o["sistema"] = u8(info ? info->osVersion() : QString());
    o["red"] = "pc";
    o["tv"] = false;
    o["usuario"] = u8(user);
    o["perfil"] = u8(profile);
    return o;
}

Json Fallas::fallaBody(const QString &content, const QString &contentType, const QString &detail,
                       const QString &code, const QString &profile, const QString &user, int repeticiones) {
    Json o = _base(QStringLiteral("falla"), profile, user);
    o["contenido_tipo"] = u8(contentType);
    o["contenido"] = u8(content);
    o["error"] = u8(code);
    o["detalle"] = u8(firstChars(detail, 300));
    o["repeticiones"] = repeticiones;
    return o;
}

Json Fallas::reporteBody(const QString &content, const QString &contentType, const QString &motivo,
                         const QString &profile, const QString &user, double speedMbps) {
    Json o = _base(QStringLiteral("reporte"), profile, user);
    o["motivo"] = u8(motivo);
    o["contenido_tipo"] = u8(contentType);
    o["contenido"] = u8(content);
    // One decimal is kept: 7.46 becomes 74.6, rounds to 75 and is sent as 7.5. For a negative
    // speed the key is left out.
    if (speedMbps >= 0) o["velocidad_mbps"] = std::round(speedMbps * 10.0) / 10.0;
    return o;
}

void Fallas::falla(const QString &content, const QString &contentType, const QString &detail,
                   const QString &code, const QString &profile, const QString &user) {
    const QString key = contentType + QLatin1Char('|') + content + QLatin1Char('|') + code;
    const qint64 now = Clock::nowMs();
    auto &ultimos = state().ultimos;
    const auto it = ultimos.constFind(key);
    // The 120 s run from the last report sent, because a held repeat does not move lastMs. With
    // the same fault at 0, 50, 110 and 130 s, the first goes out, two are held, and the one at 130
    // s goes out with repeticiones 2.
    if (it != ultimos.constEnd() && now - it->lastMs < 120000) {
        ultimos[key].suppressed += 1;
        return;
    }
    // Read before the insert below replaces the entry and sets its count back to 0.
    const int held = it == ultimos.constEnd() ? 0 : it->suppressed;
    // Recorded before the sending starts: several reports may be in flight.
    ultimos.insert(key, Recent{now, 0});
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // anyone awaiting it.
    _enviar(fallaBody(content, contentType, detail, code, profile, user, held));
}

QCoro::Task<> Fallas::reporte(QString content, QString contentType, QString motivo, QString profile,
                              QString user, double speedMbps) {
    co_await _enviar(reporteBody(content, contentType, motivo, profile, user, speedMbps));
}

QCoro::Task<> Fallas::_enviar(Json body) {
    const QUrl url(AppConfig::panelBaseUrl() + QString::fromUtf8("/fallas.php"));
    HttpHeaders headers{{QByteArray("Content-Type"), QByteArray("application/json")},
                        {QByteArray("User-Agent"), QByteArray(Http::userAgent)}};
    const QByteArray bytes = jsonText(body).toUtf8();
    try {
        const HttpResponse r = co_await Http::post(url, headers, bytes, seconds(15), Http::smallAnswerBytes);
        if (!r.ok) DebugLog::write(QString::fromUtf8("fallas: "), r.error);
    } catch (const std::exception &e) {
        DebugLog::write(QString::fromUtf8("fallas: "), QString::fromUtf8(e.what()));
    }
}

QString Fallas::mbps(double speed) {
    // The form is chosen before rounding: 24.6 gives "25 Mbps" and 7.46 gives "7,5 Mbps", but 9.96
    // stays in the branch below and gives "10,0 Mbps".
    if (speed >= 10) return QString::number(std::round(speed), 'f', 0) + QStringLiteral(" Mbps");
    QString text = QString::number(std::round(speed * 10.0) / 10.0, 'f', 1);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text + QStringLiteral(" Mbps");
}

Fallas::Verdict Fallas::verdict(double speed) {
    // Has to come first, or a failed measurement would fall through to "Bajo". The limits below
    // are inclusive and tested from the top down: 12 is "Muy bien", 11.9 is "Justo".
    if (speed < 0)
        return {QStringLiteral("No se pudo medir"),
                QStringLiteral("Revisa que la computadora tenga internet y vuelve a intentarlo.")};
    if (speed >= 25)
        return {QStringLiteral("Excelente"),
                QStringLiteral("Alcanza para HD y para la multipantalla de 4 canales.")};
    if (speed >= 12) return {QStringLiteral("Muy bien"), QStringLiteral("Alcanza para HD sin problema.")};
    if (speed >= 6)
        return {
            QStringLiteral("Justo"),
            QStringLiteral("El HD puede cortarse a ratos. Si te pasa, conecta la computadora por cable o al "
                           "Wi-Fi de 5 GHz, o acércate al router.")};
    return {QStringLiteral("Bajo"),
            QStringLiteral(
                "No alcanza para HD: se va a cortar. Conéctate por cable, usa el Wi-Fi de 5 GHz o revisa "
                "tu plan de internet.")};
}

void Fallas::resetForTest() {
    // The speed test timings are not reset here; they stay as setSpeedTestTimings() left them.
    state().ultimos.clear();
    state().version.reset();
}

void Fallas::setSpeedTestTimings(milliseconds total, milliseconds response) {
    state().speedTotal = total;
    state().speedResponse = response;
}

// ---------------------------------------------------------------- speed test

namespace {

// One download worker: fetches the test file again and again until the
// deadline, adding every chunk to the shared count. Its own network client,
// so the two workers do not share a connection.
class SpeedWorker : public QObject {
    Q_OBJECT
public:
    SpeedWorker(const QElapsedTimer &clock, qint64 deadlineMs, milliseconds response, qint64 *bytes)
        : m_clock(clock), m_deadlineMs(deadlineMs), m_bytes(bytes) {
        // Limits the wait for the start of a response, not the whole download: each request starts
        // it, and the headers or the first data stop it.
        m_responseTimer.setSingleShot(true);
        m_responseTimer.setInterval(response);
        connect(&m_responseTimer, &QTimer::timeout, this,
                [this] { end(QStringLiteral("tiempo de espera agotado")); });
    }

    void run() { request(); }
    bool isDone() const { return m_done; }

signals:
    void done();

private:
    bool pastDeadline() const { return m_clock.elapsed() >= m_deadlineMs; }

    void request() {
        // With the time already used up this ends inside run(), before anyone can be waiting for
        // done().
        if (pastDeadline()) return end({});
        // A new number in the query makes the address differ between requests, so a cache that
        // goes by address has no stored copy to answer with.
        const quint32 r = QRandomGenerator::global()->bounded(1073741824u);
        const QUrl url(AppConfig::panelBaseUrl() + QStringLiteral("/velocidad.bin?r=") + QString::number(r));
        m_reply = m_nam.get(QNetworkRequest(url));
        m_responseTimer.start();
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { m_responseTimer.stop(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            m_responseTimer.stop();
            if (!m_reply) return;
            *m_bytes += m_reply->skip(m_reply->bytesAvailable());
            // The deadline is checked as data arrives, so the chunk that crosses it is still
            // counted.
            if (pastDeadline()) end({});
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] {
            if (!m_reply) return;
            m_responseTimer.stop();
            *m_bytes += m_reply->skip(m_reply->bytesAvailable());
            // The error is read before the reply is released. Clearing m_reply next means that
            // end() finds nothing to abort and request() can store a new reply.
            const bool failed = m_reply->error() != QNetworkReply::NoError;
            const QString why = m_reply->errorString();
            m_reply->deleteLater();
            m_reply = nullptr;
            if (failed) return end(why);
            request(); // the body ended before the deadline: again
        });
    }

    void end(const QString &error) {
        // The timer, a chunk and the end of a reply can each lead here; the first one wins, so
        // done() is emitted once.
        if (m_done) return;
        m_done = true;
        m_responseTimer.stop();
        if (!error.isEmpty()) DebugLog::write(QStringLiteral("velocidad: "), error);
        // m_reply is emptied and the signals are cut before abort(), which makes the reply emit
        // finished() and would otherwise run the handler above in the middle of this method.
        if (QNetworkReply *r = std::exchange(m_reply, nullptr)) {
            r->disconnect(this);
            r->abort();
            r->deleteLater();
        }
        emit done();
    }

    // Clock and byte count belong to the caller and have to outlive the worker.
    const QElapsedTimer &m_clock;
    qint64 m_deadlineMs;
    qint64 *m_bytes;
    QNetworkAccessManager m_nam;
    QPointer<QNetworkReply> m_reply;
    QTimer m_responseTimer;
    bool m_done = false;
};

} // namespace

QCoro::Task<double> Fallas::medirVelocidad() {
    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    const qint64 deadline = state().speedTotal.count();
    // Declared after clock and bytes, so the workers are destroyed before what they point to. Both
    // live in the coroutine's frame and survive its suspensions.
    SpeedWorker a(clock, deadline, state().speedResponse, &bytes);
    SpeedWorker b(clock, deadline, state().speedResponse, &bytes);
    a.run();
    b.run();
    // A signal emitted earlier would never wake the wait, so a finished worker is skipped. The
    // second test matters just as much: b may finish while a is still awaited.
    if (!a.isDone()) co_await qCoro(&a, &SpeedWorker::done);
    if (!b.isDone()) co_await qCoro(&b, &SpeedWorker::done);
    // At least half a second is assumed, which keeps a very short run from dividing by almost
    // nothing.
    const double elapsed = std::max(0.5, double(clock.elapsed()) / 1000.0);
    // Too little data for a reading. The count decides, not the workers' errors: a run that broke
    // off after enough bytes still gives a speed.
    if (bytes < 100000) co_return -1.0;
    // Bytes to bits, per second, in millions: 6,000,000 bytes in 6 s are 48,000,000 bits, so 8
    // Mbps.
    co_return double(bytes) * 8.0 / elapsed / 1000000.0;
}

#include "fallas.moc"
