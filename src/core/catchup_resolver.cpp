#include "core/catchup_resolver.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/http.h"
#include "core/native_services.h"
#include "core/session.h"

namespace {

CatchupForm other(CatchupForm form) {
    return form == CatchupForm::path ? CatchupForm::php : CatchupForm::path;
}

// What one answer says of an address: a 2xx with a body plays; 416 to a
// request for the first byte, or a 200 that declares no body, is an empty
// programme.
enum class Verdict { plays, refused, empty, unclear };

struct Answer {
    int status = 0;
    qint64 length = -1;
};

Verdict verdictOf(const Answer &a) {
    if (a.status == 416 || (a.status == 200 && a.length == 0)) return Verdict::empty;
    if (a.status >= 200 && a.status < 300) return Verdict::plays;
    if (CatchupResolver::refusesForm(a.status)) return Verdict::refused;
    return Verdict::unclear;
}

QCoro::Task<Answer> ask(QUrl url, std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArray(Http::userAgent));
    request.setRawHeader(QByteArrayLiteral("Range"), QByteArrayLiteral("bytes=0-0"));
    QNetworkReply *reply = Http::manager()->get(request);
    auto answer = std::make_shared<Answer>();
    // The first final status is all we want: the body of an archive stream
    // may run for hours, so the reply is dropped once the headers are in.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, answer] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || answer->status != 0) return;
        const int code = status.toInt();
        if (code >= 300 && code < 400 &&
            reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            return; // followed by the network layer; the next headers tell
        answer->status = code;
        answer->length = Http::declaredLength(reply);
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                if (!reply->isFinished()) reply->abort();
            },
            Qt::QueuedConnection);
    });
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(timeout);
    co_await reply;
    deadline->stop();
    if (answer->status == 0) {
        // A short body may finish before the headers were looked at.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !Http::transferBroke(reply, status.toInt())) {
            answer->status = status.toInt();
            answer->length = Http::declaredLength(reply);
        }
    }
    reply->deleteLater();
    co_return *answer;
}

} // namespace

CatchupResolver::CatchupResolver(Session *session, PreferenceStore *prefs, QObject *parent)
    : QObject(parent), m_session(session), m_prefs(prefs) {}

QString CatchupResolver::formKey() const {
    if (!m_session) return QString();
    const QString line = Xtream::hostOf(m_session->dns()) + QLatin1Char('|') + m_session->user().trimmed();
    const QByteArray digest = QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("catchup_form_") + QString::fromLatin1(digest.left(16));
}

CatchupForm CatchupResolver::preferredForm() const {
    if (!m_prefs) return CatchupForm::path;
    const auto stored = m_prefs->getString(formKey());
    return stored ? CatchupAddress::formFromName(*stored).value_or(CatchupForm::path) : CatchupForm::path;
}

void CatchupResolver::_remember(const QString &key, CatchupForm form) {
    if (!m_prefs || key.isEmpty()) return;
    const QString name = CatchupAddress::formName(form);
    if (m_prefs->getString(key) != name) m_prefs->setValue(key, name);
}

CatchupSource CatchupResolver::address(const CatchupProgramme &programme, CatchupForm form) const {
    CatchupSource s;
    s.form = form;
    s.minutes = CatchupAddress::minutes(programme.start, programme.stop);
    // No line, no address (and nothing to ask).
    if (!m_session || m_session->xtream().dns().isEmpty()) return s;
    const PanelZone zone = m_session->panelZone();
    s.zone = zone.name();
    s.start = zone.startText(programme.start);
    s.url = CatchupAddress::url(m_session->xtream(), zone, form, programme, m_session->preferHls());
    return s;
}

QCoro::Task<int> CatchupResolver::probe(QUrl url, std::chrono::milliseconds timeout) {
    const Answer a = co_await ask(std::move(url), timeout);
    co_return a.status;
}

QCoro::Task<CatchupSource> CatchupResolver::resolve(CatchupProgramme programme) {
    QPointer<CatchupResolver> self(this);
    const CatchupForm first = preferredForm();
    const CatchupSource firstSource = address(programme, first);
    const CatchupSource secondSource = address(programme, other(first));
    const std::chrono::milliseconds timeout = m_probeTimeout;
    // The line may change while the panel answers; what is learnt belongs
    // to the line that was asked.
    const QString key = formKey();
    if (firstSource.url.isEmpty()) co_return firstSource;

    CatchupSource out = firstSource;
    const Answer a = co_await ask(QUrl(firstSource.url), timeout);
    out.httpStatus = a.status;
    Verdict v = verdictOf(a);
    if (v == Verdict::refused) {
        // Once, with the other form.
        const Answer b = co_await ask(QUrl(secondSource.url), timeout);
        const Verdict w = verdictOf(b);
        if (w == Verdict::refused || w == Verdict::empty) {
            v = Verdict::empty;
        } else {
            // It plays, or it may: either way the first form is known not to.
            out = secondSource;
            out.httpStatus = b.status;
            v = w;
        }
    }
    switch (v) {
    case Verdict::plays:
        out.status = CatchupSource::Status::ready;
        if (self) self->_remember(key, out.form);
        break;
    case Verdict::empty:
        out.status = CatchupSource::Status::gone;
        break;
    case Verdict::refused:
    case Verdict::unclear:
        out.status = CatchupSource::Status::unchecked;
        break;
    }
    co_return out;
}
