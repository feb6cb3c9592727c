/*
 * Turns the address typed for a playlist into the forms the app needs: a URL or file path, an
 * account key, Xtream credentials, log secrets or an error text. Each function takes the raw text
 * and trims it itself. toUrl() makes the web or local file choice that normalized() and problem()
 * rest on. accountKey() hashes the text as given, so two spellings of one file can share a key
 * only after normalized().
 */
#include "core/playlist_address.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

#include "core/debug_log.h"

std::optional<XtreamLogin> PlaylistAddress::xtreamLine(const QString &address) {
    // Strict mode refuses illegal characters that Qt's default tolerant mode, used in toUrl() and
    // hideInLogs(), would repair.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    const QString path = url.path();
    if (!path.endsWith(QLatin1String("/get.php"), Qt::CaseInsensitive)) return std::nullopt;
    const QUrlQuery query(url);
    // Values as the panel reads them: percent-decoded, "+" a space.
    auto value = [&query](const char *key) {
        // Read still encoded so that a typed "+" and an encoded "%2B" stay apart until the plus
        // signs are replaced: "a+b%2Bc" gives "a b+c".
        QString v = query.queryItemValue(QLatin1String(key), QUrl::FullyEncoded);
        v.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(v.toUtf8());
    };
    const QString user = value("username");
    const QString password = value("password");
    const QString type = value("type").toLower();
    if (user.trimmed().isEmpty() || password.isEmpty() || !type.startsWith(QLatin1String("m3u")))
        return std::nullopt;
    QUrl server;
    server.setScheme(scheme);
    server.setHost(url.host());
    if (url.port() >= 0) server.setPort(url.port());
    // "/get.php" is 8 characters: "/panel/get.php" leaves "/panel", and a bare "/get.php" leaves
    // an empty path.
    server.setPath(path.left(path.size() - 8));
    return XtreamLogin{server.toString(QUrl::StripTrailingSlash), user, password};
}

QString PlaylistAddress::accountKey(const QString &address) {
    // Changing the prefix or the trimming changes the keys, and caches and profiles stored under
    // the old ones are no longer found.
    const QByteArray text = QByteArrayLiteral("m3u|") + address.trimmed().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

void PlaylistAddress::hideInLogs(const QString &address) {
    const QString trimmed = address.trimmed();
    DebugLog::addSecret(trimmed);
    const QUrl url(trimmed);
    if (!url.isValid() || url.scheme().isEmpty() || url.isLocalFile()) return;
    DebugLog::addSecret(url.toString());
    DebugLog::addSecret(QString::fromUtf8(url.toEncoded()));
    DebugLog::addSecret(url.toDisplayString());
    DebugLog::addSecret(url.userName());
    DebugLog::addSecret(url.password());
    // xtreamLine() turns "+" into a space, which the query loop below does not: "a+b" is added
    // here as "a b" and there as typed.
    if (const auto line = xtreamLine(trimmed)) {
        DebugLog::addSecret(line->user);
        DebugLog::addSecret(line->password);
    }
    for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        DebugLog::addSecret(item.second);
    // The folders of the path (not its last piece, the document's name):
    // "…/USER/PASS/m3u_plus" and the like.
    const QStringList pieces = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    static const QStringList common = {
        QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"), QStringLiteral("playlist"),
        QStringLiteral("get"),  QStringLiteral("m3u"),   QStringLiteral("iptv"),   QStringLiteral("list")};
    // "/live/U/P/1.ts" adds U and P: "live" is a common word whose removal would blot out ordinary
    // log text, and the bound leaves out the last piece.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        if (!common.contains(pieces.at(i).toLower())) DebugLog::addSecret(pieces.at(i));
}

QUrl PlaylistAddress::toUrl(const QString &address) {
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("file"))
        return url;
    return QUrl::fromLocalFile(trimmed);
}

namespace {
bool isWeb(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
} // namespace

QString PlaylistAddress::normalized(const QString &address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    const QUrl url = toUrl(trimmed);
    if (isWeb(url) || !url.isLocalFile()) return trimmed;
    return QFileInfo(url.toLocalFile()).absoluteFilePath();
}

QString PlaylistAddress::problem(const QString &address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("Escribe la dirección de tu lista o elige un archivo");
    const QUrl url = toUrl(trimmed);
    if (isWeb(url)) {
        if (!url.isValid() || url.host().isEmpty())
            return QStringLiteral("La dirección de la lista no es válida");
        return QString();
    }
    // "ftp://…", "rtsp://…": a scheme the reader does not take, not a file name.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!url.isLocalFile() || (scheme.match(trimmed).hasMatch() &&
                               !trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)))
        return QStringLiteral(
            "La lista debe ser una dirección http:// o https://, o un archivo de tu computadora");
    const QFileInfo file(url.toLocalFile());
    if (!file.exists() || !file.isFile()) return QStringLiteral("No se encontró el archivo de la lista");
    if (!file.isReadable()) return QStringLiteral("No se puede leer el archivo de la lista");
    return QString();
}
