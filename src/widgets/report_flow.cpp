/*
 * Drives a problem report from the reason to the support chat. begin() or choose() leads to
 * send(), which measures the connection, files the report and stores the speed and chat text
 * before showing Result; sendWhatsApp() or cancel() then finishes. Steps change through setStep(),
 * so changed() is emitted each time, and the work after an await first checks that the object
 * still exists.
 */
#include "widgets/report_flow.h"

#include <QCoroTask>
#include <QPointer>

#include "core/fallas.h"
#include "widgets/notices.h"

QVariantList ReportFlow::motivos() const {
    QVariantList list;
    for (const Fallas::Motivo &m : Fallas::motivos())
        list.append(QVariantMap{{QStringLiteral("code"), m.code}, {QStringLiteral("label"), m.label}});
    return list;
}

// finished() comes after changed(), so listeners to either signal already read the new step.
void ReportFlow::setStep(Step s) {
    m_step = s;
    emit changed();
    if (s == Finished) emit finished();
}

void ReportFlow::begin(const QString &motivo) {
    // An empty label marks an unknown code, which includes the default empty motivo.
    if (!Fallas::motivoLabel(motivo).isEmpty()) {
        send(motivo);
    } else {
        setStep(ChoosingReason);
    }
}

void ReportFlow::choose(const QString &code) {
    // The step check drops a second choice made once sending has begun, so one pass through the
    // question sends one report.
    if (m_step != ChoosingReason || Fallas::motivoLabel(code).isEmpty()) return;
    send(code);
}

void ReportFlow::cancel() {
    // The progress step cannot be dismissed.
    if (m_step == Sending) return;
    setStep(Finished);
}

void ReportFlow::send(QString motivo) {
    setStep(Sending);
    // The lambda captures nothing: its parameters are copied into the coroutine frame, while
    // captures would die with the lambda object at the first suspension.
    auto run = [](QPointer<ReportFlow> self, QString motivo) -> QCoro::Task<> {
        // Copied before the first co_await, since self may be null afterwards and the report still
        // needs these values.
        const QString content = self->m_content;
        const QString contentType = self->m_contentType;
        const QString user = self->m_userName;
        const QString profile = self->m_profileName;
        const double speed = co_await Fallas::medirVelocidad();
        co_await Fallas::reporte(content, contentType, motivo, profile, user, speed);
        if (!self) co_return; // the place is gone; the report went anyway
        // Speed and message are set before setStep(), whose changed() makes bindings read
        // resultText again.
        self->m_speed = speed;
        self->m_message =
            composeMessage(user, Fallas::motivoLabel(motivo), content, contentType, speed, Fallas::version());
        self->setStep(Result);
    };
    run(this, motivo);
}

void ReportFlow::sendWhatsApp() {
    if (m_step != Result) return;
    openWhatsApp(m_phone, m_message);
    setStep(Finished);
}

QString ReportFlow::resultText() const {
    return composeResult(m_phone, m_speed);
}

QString ReportFlow::composeMessage(const QString &user, const QString &motivoLabel, const QString &content,
                                   const QString &contentType, double speed, const QString &version) {
    QStringList lines{QStringLiteral("Hola, tengo un problema con Miravo TV")};
    if (!user.isEmpty()) lines << QStringLiteral("Usuario: ") + user;
    lines << QStringLiteral("Problema: ") + motivoLabel;
    // An unrecognised content type still gets its "Viendo" line, only without a suffix.
    if (!content.isEmpty()) {
        QString suffix;
        if (contentType == QLatin1String("vivo"))
            suffix = QStringLiteral(" (TV en vivo)");
        else if (contentType == QLatin1String("pelicula"))
            suffix = QStringLiteral(" (película)");
        else if (contentType == QLatin1String("serie"))
            suffix = QStringLiteral(" (serie)");
        lines << QStringLiteral("Viendo: ") + content + suffix;
    }
    // A negative speed means the measurement failed; 0 counts as measured.
    lines << QStringLiteral("Mi internet: ") +
                 (speed >= 0 ? Fallas::mbps(speed) : QStringLiteral("no se pudo medir"));
    lines << QStringLiteral("Equipo: Mac, app ") + version;
    return lines.join(QLatin1Char('\n'));
}

QString ReportFlow::composeResult(const QString &phone, double speed) {
    const Fallas::Verdict v = Fallas::verdict(speed);
    const QString internet = speed >= 0 ? Fallas::mbps(speed) + QStringLiteral(" — ") + v.title : v.title;
    return QStringLiteral("Toca «Enviar por WhatsApp»: se abre el chat de ") + QStringLiteral("Miravo TV") +
           QStringLiteral(" (") + prettyPhone(phone) +
           QStringLiteral(") con tu reporte ya escrito. Solo dale Enviar.\n\nTu internet: ") + internet +
           QLatin1Char('\n') + v.advice;
}
