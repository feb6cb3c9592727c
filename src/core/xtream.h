#pragma once
// Client of the subscriber's panel (the Xtream Codes player API): JSON from
// "player_api.php" chosen by "action", the credentials in every request, and
// stream URLs under /live/, /movie/ and /series/. A small immutable value;
// every failure is an XtreamException with a Spanish message for the viewer.

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <exception>

#include "core/export.h"
#include "core/json.h"
#include "core/models.h"
#include "core/stream_feed.h"

// An error meant for the viewer: a Spanish message, shown as it is. The
// profiles panel's errors are this class too (ProfileError).
class MIRAVO_EXPORT XtreamException : public std::exception {
public:
    explicit XtreamException(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    // The text form is the message alone, so screens can show it as it is.
    QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

namespace XtreamMessages {
inline const QString noServer = QStringLiteral("No hay servidor configurado");
inline const QString noConnection =
    QStringLiteral("No se pudo conectar con el servidor. Revisa tu internet.");
inline const QString suspended =
    QStringLiteral("Usuario o contraseña incorrectos, o la cuenta está suspendida.");
inline const QString statusPrefix = QStringLiteral("El servidor respondió ");
inline const QString invalidAnswer = QStringLiteral("Respuesta inválida del servidor");
inline const QString badCredentials = QStringLiteral("Usuario o contraseña incorrectos");
inline const QString typeServer = QStringLiteral("Escribe la dirección del servidor");
inline const QString tooLarge = QStringLiteral("La respuesta del servidor es demasiado grande");
} // namespace XtreamMessages

class MIRAVO_EXPORT Xtream {
public:
    using Params = QList<QPair<QString, QString>>;
    static constexpr std::chrono::seconds defaultTimeout{60};
    static constexpr std::chrono::seconds catalogTimeout{180};
    // Size caps of the answers, far above what real lines send (the
    // catalogue lists have their own, larger caps) and far below what would
    // exhaust the memory.
    static constexpr qint64 authMaxBytes = 2LL << 20;
    static constexpr qint64 detailMaxBytes = 16LL << 20;

    Xtream() = default;
    Xtream(QString dns, QString username, QString password)
        : m_dns(std::move(dns)), m_username(std::move(username)), m_password(std::move(password)) {}

    const QString &dns() const { return m_dns; }
    const QString &username() const { return m_username; }
    const QString &password() const { return m_password; }

    static QString normalizeDns(const QString &text);
    static QString hostOf(const QString &text);

    // The request URL of player_api.php with the credentials and parameters.
    QUrl apiUrl(const Params &params) const;
    QCoro::Task<QString> _get(Params params, std::chrono::milliseconds timeout = defaultTimeout,
                              qint64 maxBytes = detailMaxBytes) const;
    // The same answer as UTF-8 bytes (byte-order mark dropped, malformed
    // sequences replaced), for the big catalogue lists that are kept as bytes.
    QCoro::Task<QByteArray> _getUtf8(Params params, std::chrono::milliseconds timeout = defaultTimeout,
                                     qint64 maxBytes = detailMaxBytes) const;
    QCoro::Task<Json> _json(Params params, qint64 maxBytes = detailMaxBytes) const;
    // A big answer handed to `consumer` while it arrives (on a worker thread,
    // stream_feed.h), never held whole, raw: cleaning it is the consumer's.
    // It fails as _getUtf8 fails, with the same messages; false when the
    // consumer or `cancel` stopped it.
    QCoro::Task<bool> _feed(Params params, std::chrono::milliseconds timeout, qint64 maxBytes,
                            StreamFeed::Consumer consumer, std::shared_ptr<std::atomic_bool> cancel) const;

    QCoro::Task<Json> auth() const;
    QCoro::Task<VodInfo> vodInfo(qint64 movieId) const;
    QCoro::Task<SeriesInfo> seriesInfo(qint64 seriesId) const;
    QCoro::Task<QList<EpgEntry>> shortEpg(qint64 streamId, int limit) const;
    // A channel's whole table from the panel ("get_simple_data_table"): the
    // guide of a channel the line's XMLTV guide leaves out.
    QCoro::Task<QList<EpgEntry>> simpleDataTable(qint64 streamId) const;
    // The line's XMLTV guide, with the days back and ahead for the panels
    // that take them (the others ignore them).
    QUrl xmltvUrl(int prevDays, int nextDays) const;

    QString liveUrl(qint64 streamId, bool hls) const;
    QString movieUrl(qint64 streamId, const QString &extension) const;
    QString episodeUrl(qint64 episodeId, const QString &extension) const;

    // A URL path component: everything but letters, digits and -_.!~*'()
    // percent-encoded (a space is %20, a slash %2F).
    static QString _enc(const QString &text);
    // A form-encoded query component (a space is +).
    static QString formEncode(const QString &text);

private:
    // The requests run on a copy of the client, so a client built for one
    // call (Session::xtream()) may go away before the answer arrives.
    static QCoro::Task<QString> getOf(Xtream self, Params params, std::chrono::milliseconds timeout,
                                      qint64 maxBytes);
    static QCoro::Task<QByteArray> bodyOf(Xtream self, Params params, std::chrono::milliseconds timeout,
                                          qint64 maxBytes);
    static QCoro::Task<bool> feedOf(Xtream self, Params params, std::chrono::milliseconds timeout,
                                    qint64 maxBytes, StreamFeed::Consumer consumer,
                                    std::shared_ptr<std::atomic_bool> cancel);
    static QCoro::Task<QByteArray> getUtf8Of(Xtream self, Params params, std::chrono::milliseconds timeout,
                                             qint64 maxBytes);
    static QCoro::Task<Json> jsonOf(Xtream self, Params params, qint64 maxBytes);
    static QCoro::Task<Json> authOf(Xtream self);
    static QCoro::Task<VodInfo> vodInfoOf(Xtream self, qint64 movieId);
    static QCoro::Task<SeriesInfo> seriesInfoOf(Xtream self, qint64 seriesId);
    static QCoro::Task<QList<EpgEntry>> shortEpgOf(Xtream self, qint64 streamId, int limit);
    static QCoro::Task<QList<EpgEntry>> simpleDataTableOf(Xtream self, qint64 streamId);

    QString streamUrl(const char *kind, qint64 id, const QString &extension) const;

    QString m_dns;
    QString m_username;
    QString m_password;
};
