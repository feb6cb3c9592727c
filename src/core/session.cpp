/*
 * Holds the line the app is signed in to, either an Xtream account or a playlist address, and
 * moves between the two. init() restores it, a playlist taking precedence; signing in to one kind
 * clears the other, and logout() clears both. User name and account data are kept in the
 * preferences; password, playlist address and cache key in the credential store. The server
 * address, client and account key are worked out from the members on each call. After an await the
 * code tests a QPointer before it touches members again, since the object may be gone by then.
 */
#include "core/session.h"

#include <QCryptographicHash>
#include <QPointer>

#include "core/debug_log.h"
#include "core/native_services.h"
#include "core/playlist_address.h"
#include "core/remote_config.h"
#include "core/sealed_file.h"

namespace {
// Renaming a key loses what was saved under it. kPass serves both stores, in the preferences only
// to find and remove an old clear copy.
const QString kUser = QString::fromUtf8("user");
const QString kPass = QString::fromUtf8("pass");
const QString kDns = QString::fromUtf8("dns");
const QString kLiveFormat = QString::fromUtf8("live_format");
const QString kUserInfo = QString::fromUtf8("user_info");
const QString kServerInfo = QString::fromUtf8("server_info");
const QString kOwnDns = QString::fromUtf8("dns_own");
const QString kPlaylist = QString::fromUtf8(Session::playlistKey);
const QString kCacheKey = QString::fromUtf8(Session::playlistCacheKeyName);

// The account data as it is kept: panels echo the line's password in it,
// and the password belongs in the credential store only.
Json withoutPassword(Json info) {
    // `info` is a copy and must be an object; both callers check that first.
    info.erase("password");
    return info;
}
// The server_info fields the app reads (the panel's address and clock, its
// time zone), each a short plain value: the panel's object is kept no larger
// than that, whatever it sends.
const char *const kServerInfoFields[] = {"url",       "port",     "https_port",    "server_protocol",
                                         "rtmp_port", "timezone", "timestamp_now", "time_now"};
constexpr size_t kServerInfoTextMax = 256;
} // namespace

Session::Session(RemoteConfig *remoteConfig, PreferenceStore *prefs, CredentialStore *credentials,
                 QObject *parent)
    : QObject(parent), m_remoteConfig(remoteConfig), m_prefs(prefs), m_credentials(credentials) {
    // dns() may come from the remote configuration, so the address can change while the session
    // does not. Listeners are told on a change of either, even when the address comes out the
    // same.
    connect(this, &Session::changed, this, &Session::addressChanged);
    if (m_remoteConfig) connect(m_remoteConfig, &RemoteConfig::changed, this, &Session::addressChanged);
}

// A missing or malformed list gives an empty one, which preferHls() takes as knowing nothing.
QStringList Session::formatsOf(const Json &userInfo) {
    QStringList out;
    const Json *formats = JsonNode(userInfo)["allowed_output_formats"].get();
    if (formats && formats->is_array())
        for (const Json &f : *formats)
            out.append(asStr(JsonNode(f)));
    return out;
}

QCoro::Task<> Session::init() {
    QPointer<Session> self(this);
    if (m_prefs) {
        m_user = m_prefs->getString(kUser).value_or(QString());
        m_savedDns = m_prefs->getString(kDns).value_or(QString());
        m_liveFormat = m_prefs->getString(kLiveFormat).value_or(QString::fromUtf8("auto"));
        m_ownServer = m_prefs->getBool(kOwnDns).value_or(false);
    }

    // A playlist line is known by its address alone.
    if (m_credentials) {
        const CredentialStore::Result stored = co_await m_credentials->read(kPlaylist);
        if (!self) co_return;
        if (stored.status == CredentialStore::Status::Found && !stored.value.trimmed().isEmpty()) {
            PlaylistAddress::hideInLogs(stored.value);
            m_kind = playlistLine;
            m_playlist = stored.value.trimmed();
            m_user.clear();
            // Done before loggedIn is announced, so listeners of changed() find the cache key
            // settled, or empty if none could be had.
            co_await _restoreCacheKey();
            if (!self) co_return;
            m_state = loggedIn;
            emit changed();
            co_return;
        }
    }

    // The password: the credential store first; an older installation kept it
    // in the preferences, from where it moves into the credential store.
    bool passRestored = false;
    if (m_credentials) {
        const CredentialStore::Result stored = co_await m_credentials->read(kPass);
        if (!self) co_return;
        if (stored.status == CredentialStore::Status::Found) {
            m_pass = stored.value;
            // The flag, not the text, says whether there is a password: one stored empty still
            // counts. With no credential store it stays false and the session starts signed out.
            passRestored = true;
        }
        // With a copy in both stores the credential store's wins and the clear one is removed
        // below. A clear copy alone is used and moved. When the store cannot be read, the clear
        // copy is used for this run and left where it is.
        const std::optional<QString> legacy = m_prefs ? m_prefs->getString(kPass) : std::nullopt;
        if (legacy && !passRestored) {
            m_pass = *legacy;
            passRestored = true;
            if (stored.status == CredentialStore::Status::NotFound) {
                const bool moved = co_await m_credentials->write(kPass, *legacy);
                if (!self) co_return;
                // The clear copy goes only once the secure copy exists.
                if (moved) m_prefs->remove(kPass);
            }
        } else if (legacy && passRestored && m_prefs) {
            m_prefs->remove(kPass);
        }
    }
    DebugLog::addSecret(m_pass);
    DebugLog::addSecret(m_user);

    if (m_prefs) {
        if (auto text = m_prefs->getString(kServerInfo)) {
            auto value = parseJson(*text);
            if (value) m_serverInfo = keptServerInfo(*value);
        }
        if (auto text = m_prefs->getString(kUserInfo)) {
            auto value = parseJson(*text);
            if (value && value->is_object()) {
                m_userInfo = UserInfo::fromJson(*value);
                m_allowedOutputFormats = formatsOf(*value);
                // A copy stored by an older version may still hold it.
                if (value->contains("password"))
                    m_prefs->setValue(kUserInfo, jsonText(withoutPassword(*value)));
            }
        }
    }

    // A line whose password cannot be restored cannot sign in: it goes to the
    // login screen instead of failing on every request.
    m_state = (!m_user.isEmpty() && !dns().isEmpty() && passRestored) ? loggedIn : loggedOut;
    emit changed();
}

// The line's own server comes first if flagged and known, then the operator's address, then the
// saved one. With saved A and remote B, a line with its own server uses A and another uses B; once
// B is blank, both use A.
QString Session::dns() const {
    if (m_ownServer && !m_savedDns.isEmpty()) return m_savedDns;
    const QString remote = m_remoteConfig ? m_remoteConfig->dns() : QString();
    return remote.isEmpty() ? m_savedDns : remote;
}

bool Session::needsServerField() const {
    return !m_remoteConfig || m_remoteConfig->dns().isEmpty();
}

// Built anew on each call, so an address newly given by the remote configuration takes effect with
// the next client. A playlist line gets a default-built one.
Xtream Session::xtream() const {
    if (m_kind == playlistLine) return Xtream();
    return Xtream(Xtream::normalizeDns(dns()), m_user, m_pass);
}

bool Session::preferHls() const {
    if (m_liveFormat == QLatin1String("hls")) return true;
    if (m_liveFormat == QLatin1String("ts")) return false;
    // For "auto" or any other text, HLS is chosen only when the panel lists m3u8 and not ts: m3u8
    // alone gives true; ts with m3u8, rtmp alone or an empty list give false.
    return !m_allowedOutputFormats.isEmpty() && !m_allowedOutputFormats.contains(QString::fromUtf8("ts")) &&
           m_allowedOutputFormats.contains(QString::fromUtf8("m3u8"));
}

QString Session::liveUrl(qint64 streamId) const {
    return xtream().liveUrl(streamId, preferHls());
}

std::optional<QString> Session::account() const {
    if (m_kind == playlistLine) return PlaylistAddress::accountKey(m_playlist);
    if (m_user.isEmpty()) return std::nullopt;
    // The key depends on host, user and password together: changing any of them gives another key,
    // and data filed under the old one is not found by it.
    const QString text =
        Xtream::hostOf(dns()) + QLatin1Char('|') + m_user.trimmed() + QLatin1Char('|') + m_pass;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString Session::cacheId() const {
    const auto a = account();
    return a ? a->left(16) : QString::fromUtf8("none");
}

// Switches this object to a playlist without checking the address, storing anything or changing
// m_state, all of which loginPlaylist() does. A key of the wrong size is dropped, leaving none.
void Session::usePlaylist(QString address, QByteArray cacheKey) {
    PlaylistAddress::hideInLogs(address);
    m_kind = playlistLine;
    m_playlist = address.trimmed();
    m_cacheKey = cacheKey.size() == SealedFile::keyBytes ? std::move(cacheKey) : QByteArray();
    emit changed();
}

// Text over the limit is dropped whole, not cut; null, lists and objects are left out too.
// Filtering a filtered object changes nothing, so init() can run it on the stored copy.
Json Session::keptServerInfo(const Json &serverInfo) {
    Json kept = Json::object();
    if (!serverInfo.is_object()) return kept;
    for (const char *field : kServerInfoFields) {
        const auto it = serverInfo.find(field);
        if (it == serverInfo.end()) continue;
        if (it->is_number() || it->is_boolean())
            kept[field] = *it;
        else if (it->is_string() && it->get_ref<const std::string &>().size() <= kServerInfoTextMax)
            kept[field] = *it;
    }
    return kept;
}

void Session::_apply(const Json &response) {
    const Json *info = JsonNode(response)["user_info"].get();
    // Checked before any member is written, so a bad answer leaves the account data as it was. A
    // missing server_info, by contrast, replaces the old one with an empty object.
    if (!info || !info->is_object()) throw std::runtime_error("user_info no es un objeto");
    m_userInfo = UserInfo::fromJson(*info);
    m_allowedOutputFormats = formatsOf(*info);
    const Json *serverInfo = JsonNode(response)["server_info"].get();
    m_serverInfo = serverInfo ? keptServerInfo(*serverInfo) : Json::object();
    if (m_prefs) {
        m_prefs->setValue(kUserInfo, jsonText(withoutPassword(*info)));
        m_prefs->setValue(kServerInfo, jsonText(m_serverInfo));
    }
}

// Passes false for ownServer, so the operator's address outranks the saved one in dns();
// loginPlaylist() passes true.
QCoro::Task<> Session::login(QString user, QString pass, QString server) {
    QCoro::Task<> signingIn = _loginXtream(std::move(user), std::move(pass), std::move(server), false);
    co_await std::move(signingIn);
}

QCoro::Task<> Session::loginPlaylist(QString address) {
    QPointer<Session> self(this);
    const QString trimmed = address.trimmed();
    PlaylistAddress::hideInLogs(trimmed);
    // An address that carries an Xtream login becomes an Xtream account, with no playlist kept.
    if (const std::optional<XtreamLogin> line = PlaylistAddress::xtreamLine(trimmed)) {
        QCoro::Task<> signingIn = _loginXtream(line->user, line->password, line->server, true);
        co_await std::move(signingIn);
        co_return;
    }
    const QString problem = PlaylistAddress::problem(trimmed);
    // Refused before anything is forgotten: the line in use survives a mistyped address.
    if (!problem.isEmpty()) throw XtreamException(problem);
    const QString kept = PlaylistAddress::normalized(trimmed);
    PlaylistAddress::hideInLogs(kept);
    co_await _forgetXtream();
    if (!self) co_return;
    if (m_credentials) {
        const bool stored = co_await m_credentials->write(kPlaylist, kept);
        if (!self) co_return;
        // A failed write is only logged: the line signs in all the same, but init() may not find
        // it at the next start.
        if (!stored)
            DebugLog::write(QString::fromUtf8("credenciales: "),
                            QString::fromUtf8("no se pudo guardar la lista en el llavero"));
    }
    // Each playlist sign-in draws a fresh key; what was sealed with the former one does not open
    // with it.
    co_await _newCacheKey();
    if (!self) co_return;
    m_kind = playlistLine;
    m_playlist = kept;
    m_state = loggedIn;
    emit changed();
}

// Keeps the saved server address and the live format. It neither sets m_state nor emits changed();
// the caller does both once the new line is in place.
QCoro::Task<> Session::_forgetXtream() {
    QPointer<Session> self(this);
    if (m_prefs)
        for (const QString &key : {kUser, kPass, kUserInfo, kServerInfo, kOwnDns})
            m_prefs->remove(key);
    if (m_credentials) {
        co_await m_credentials->remove(kPass);
        if (!self) co_return;
    }
    m_user.clear();
    m_pass.clear();
    m_userInfo.reset();
    m_serverInfo = Json::object();
    m_allowedOutputFormats.clear();
    m_ownServer = false;
}

QCoro::Task<> Session::_forgetPlaylist() {
    QPointer<Session> self(this);
    if (m_credentials) {
        co_await m_credentials->remove(kPlaylist);
        if (!self) co_return;
        co_await m_credentials->remove(kCacheKey);
        if (!self) co_return;
    }
    m_kind = xtreamLine;
    m_playlist.clear();
    m_cacheKey.clear();
}

QCoro::Task<> Session::_restoreCacheKey() {
    QPointer<Session> self(this);
    m_cacheKey.clear();
    const CredentialStore::Result stored = co_await m_credentials->read(kCacheKey);
    if (!self) co_return;
    if (stored.status == CredentialStore::Status::Found) {
        const QByteArray key = QByteArray::fromBase64(stored.value.toLatin1());
        // A stored key of any other length counts as missing and is replaced below.
        if (key.size() == SealedFile::keyBytes) {
            DebugLog::addSecret(stored.value);
            m_cacheKey = key;
            co_return;
        }
    }
    // A store that cannot be read now may still hold a key: a new one would
    // replace it for nothing.
    if (stored.status == CredentialStore::Status::Unavailable) co_return;
    co_await _newCacheKey();
}

QCoro::Task<> Session::_newCacheKey() {
    QPointer<Session> self(this);
    m_cacheKey.clear();
    if (!m_credentials) co_return;
    const QByteArray key = SealedFile::newKey();
    if (key.isEmpty()) co_return;
    const QString text = QString::fromLatin1(key.toBase64());
    DebugLog::addSecret(text);
    const bool stored = co_await m_credentials->write(kCacheKey, text);
    if (!self) co_return;
    // The key is used only once it is stored, or files sealed with it could not be opened after a
    // restart. On any failure m_cacheKey stays empty.
    if (stored) m_cacheKey = key;
}

QCoro::Task<> Session::_loginXtream(QString user, QString pass, QString server, bool ownServer) {
    QPointer<Session> self(this);
    // A blank server falls back on dns(). The address found that way is saved further down, so it
    // still serves if the remote configuration later gives none.
    const QString address = server.trimmed().isEmpty() ? dns() : server.trimmed();
    const QString base = Xtream::normalizeDns(address);
    if (base.isEmpty()) throw XtreamException(XtreamMessages::typeServer);
    const QString trimmedUser = user.trimmed();
    DebugLog::addSecret(pass);
    DebugLog::addSecret(trimmedUser);
    // The panel must answer before anything held or stored changes, so a failed request leaves the
    // former line in use. The temporary client lives until the whole expression ends, past the
    // await.
    const Json response = co_await Xtream(base, trimmedUser, pass).auth();
    if (!self) co_return;
    co_await _forgetPlaylist();
    if (!self) co_return;
    _apply(response);
    m_user = trimmedUser;
    m_pass = pass;
    m_savedDns = address;
    m_ownServer = ownServer;
    if (m_prefs) {
        m_prefs->setValue(kUser, m_user);
        if (ownServer)
            m_prefs->setValue(kOwnDns, true);
        else
            m_prefs->remove(kOwnDns);
    }
    if (m_credentials) {
        const bool stored = co_await m_credentials->write(kPass, m_pass);
        if (!self) co_return;
        if (!stored)
            DebugLog::write(QString::fromUtf8("credenciales: "),
                            QString::fromUtf8("no se pudo guardar la contraseña en el llavero"));
    }
    if (m_prefs) m_prefs->setValue(kDns, m_savedDns);
    m_state = loggedIn;
    emit changed();
}

QCoro::Task<> Session::logout() {
    QPointer<Session> self(this);
    // The user name goes before the first await: if the removals are cut short, init() finds no
    // name and does not sign the account in.
    if (m_prefs) m_prefs->remove(kUser);
    if (m_credentials) {
        co_await m_credentials->remove(kPass);
        if (!self) co_return;
        co_await m_credentials->remove(kPlaylist);
        if (!self) co_return;
        co_await m_credentials->remove(kCacheKey);
        if (!self) co_return;
    }
    if (m_prefs) {
        m_prefs->remove(kPass); // a clear copy left by an older installation
        m_prefs->remove(kUserInfo);
        m_prefs->remove(kServerInfo);
        m_prefs->remove(kOwnDns);
    }
    m_ownServer = false;
    m_user.clear();
    m_pass.clear();
    m_userInfo.reset();
    m_kind = xtreamLine;
    m_playlist.clear();
    m_cacheKey.clear();
    m_serverInfo = Json::object();
    m_state = loggedOut;
    // The sign-out and the last viewing data saved before it reach the disk now.
    if (m_prefs) m_prefs->flush();
    emit changed();
}

QCoro::Task<> Session::refreshInfo() {
    // A playlist has no account data to ask for.
    if (m_state != loggedIn || m_kind == playlistLine) co_return;
    QPointer<Session> self(this);
    try {
        const Json response = co_await xtream().auth();
        if (!self) co_return;
        // Throws when user_info is not an object; a handler below logs it and the old data stay.
        _apply(response);
        emit changed();
    } catch (const XtreamException &e) {
        DebugLog::write(QString::fromUtf8("user_info: "), e.message());
    } catch (const std::exception &e) {
        DebugLog::write(QString::fromUtf8("user_info: "), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> Session::setLiveFormat(QString format) {
    // The value is not checked: preferHls() treats anything but "hls" and "ts" as automatic.
    m_liveFormat = format;
    if (m_prefs) m_prefs->setValue(kLiveFormat, format);
    emit changed();
    co_return;
}
