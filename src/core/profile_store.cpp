#include "core/profile_store.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/http.h"
#include "core/native_services.h"
#include "core/session.h"

using std::chrono::microseconds;

namespace {

const QString kVodResume = QStringLiteral("vod_resume_model");
const QString kEpisodeResume = QStringLiteral("episode_resume_model");
const QString kVodFavs = QStringLiteral("vod_fav_names");
const QString kSeriesFavs = QStringLiteral("series_fav_names");
const QString kSeriesRecent = QStringLiteral("series_recent_models");
const QString kSeriesLast = QStringLiteral("series_last_models");

const QString kPfAccount = QStringLiteral("pf_account");
const QString kPfId = QStringLiteral("pf_id");
const QString kPfName = QStringLiteral("pf_name");
const QString kPfColor = QStringLiteral("pf_color");
const QString kPfKid = QStringLiteral("pf_kid");
const QString kPfAvatar = QStringLiteral("pf_avatar");
const QString kPfHash = QStringLiteral("pf_hash");
const QString kPfRemoteTs = QStringLiteral("pf_remote_ts");
// The panel's copy as last agreed, next to its hash: the common ground of a
// three-way merge.
const QString kPfAgreed = QStringLiteral("pf_agreed");

const QString kUploadLog = QStringLiteral("perfil subir: ");
const QString kPullLog = QStringLiteral("perfil traer: ");
const QString kAvatarsLog = QStringLiteral("avatares: ");

constexpr qsizetype kResumeCap = 150;
constexpr qsizetype kSeriesCap = 30;

std::string utf8(const QString &s) {
    return s.toStdString();
}

QString nameOf(const Json &item) {
    return asStr(JsonNode(item)["name"]);
}

// The list without the objects named `name`; other items stay.
Json without(const Json &list, const QString &name) {
    Json out = Json::array();
    for (const Json &item : list)
        if (!(item.is_object() && nameOf(item) == name)) out.push_back(item);
    return out;
}

Json firstOf(const Json &list, qsizetype cap) {
    if (qsizetype(list.size()) <= cap) return list;
    Json out = Json::array();
    for (qsizetype i = 0; i < cap; ++i)
        out.push_back(list[size_t(i)]);
    return out;
}

QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

// An item of a record list is known by its "name", or by its own text.
QString identityOf(const Json &item) {
    return item.is_object() ? nameOf(item) : asStr(JsonNode(item));
}

// The first item of each identity; items without one are not items.
QHash<QString, Json> itemsOf(const Json &list) {
    QHash<QString, Json> out;
    for (const Json &item : list) {
        const QString id = identityOf(item);
        if (!id.isEmpty() && !out.contains(id)) out.insert(id, item);
    }
    return out;
}

// Of two versions of one item changed on both sides, the one stamped later
// wins; without stamps, the first side's. Upload and pull put this
// computer's record first: its change was made after the panel's copy it is
// merged with was last seen here, and is mostly seconds old.
const Json &newer(const Json &a, const Json &b) {
    if (a.is_object() && b.is_object()) {
        const Json *ta = JsonNode(a)["ts"].get();
        const Json *tb = JsonNode(b)["ts"].get();
        if (ta && tb && ta->is_number() && tb->is_number() && asInt(JsonNode(tb)) > asInt(JsonNode(ta)))
            return b;
    }
    return a;
}

// One list changed on both sides since `base`, item by item. Changed and
// added items come first (newest first within each side), then the items
// nobody touched, so that trimming the list to its cap drops old ones.
Json mergeItems(const Json &base, const Json &first, const Json &second) {
    const QHash<QString, Json> was = itemsOf(base);
    const QHash<QString, Json> a = itemsOf(first);
    const QHash<QString, Json> b = itemsOf(second);
    struct Kept {
        Json item;
        bool touched; // differs from the agreed copy
        int side;     // whose version it is: 0 first, 1 second
    };
    QHash<QString, Kept> kept;
    for (const QHash<QString, Json> *from : {&a, &b})
        for (auto it = from->begin(); it != from->end(); ++it) {
            const QString &id = it.key();
            if (kept.contains(id)) continue;
            const auto inA = a.constFind(id), inB = b.constFind(id), inBase = was.constFind(id);
            const bool known = inBase != was.constEnd();
            int side = from == &a ? 0 : 1;
            if (inA != a.constEnd() && inB != b.constEnd()) {
                if (known && *inA == *inBase)
                    side = 1;
                else if (known && *inB == *inBase)
                    side = 0;
                else
                    side = &newer(*inA, *inB) == &*inA ? 0 : 1;
            } else if (known && it.value() == *inBase) {
                // On one side only, as agreed: the other side removed it. (A
                // change made since on this side is kept.)
                continue;
            }
            const Json &chosen = side == 0 ? *inA : *inB;
            kept.insert(id, {chosen, !known || chosen != *inBase, side});
        }
    // Each side's changes in that side's order, then what nobody touched.
    Json out = Json::array();
    const std::array<const Json *, 2> lists = {&first, &second};
    for (bool touched : {true, false})
        for (int side : {0, 1})
            for (const Json &item : *lists[size_t(side)]) {
                const auto k = kept.find(identityOf(item));
                if (k == kept.end() || k->touched != touched || (touched && k->side != side)) continue;
                out.push_back(k->item);
                kept.erase(k);
            }
    return out;
}

} // namespace

// ---------------------------------------------------------------- records

ResumeEntry ResumeEntry::fromJson(const Json &object) {
    const JsonNode o(object);
    ResumeEntry e;
    e.name = asStr(o["name"]);
    e.lastPosition = asInt(o["last_position"]);
    e.pro = asInt(o["pro"]);
    e.tmdbId = asStr(o["tmdb_id"]);
    return e;
}

Json ResumeEntry::toJson() const {
    Json j = Json::object();
    j["last_position"] = lastPosition;
    j["name"] = utf8(name);
    j["pro"] = pro;
    j["tmdb_id"] = utf8(tmdbId);
    return j;
}

LastEpisode LastEpisode::fromJson(const Json &object) {
    const JsonNode o(object);
    LastEpisode e;
    e.seriesId = asInt(o["series_id"]);
    e.seriesName = asStr(o["series_name"]);
    if (e.seriesName.isEmpty()) e.seriesName = asStr(o["name"]);
    e.cover = asStr(o["cover"]);
    e.season = asStr(o["season"]);
    e.episodeId = asInt(o["episode_id"]);
    e.episodeNum = asInt(o["episode_num"]);
    e.title = asStr(o["title"]);
    e.ext = asStr(o["ext"]);
    e.key = asStr(o["key"]);
    const Json *done = o["done"].get();
    e.done = done && done->is_boolean() && done->get<bool>();
    return e;
}

Json LastEpisode::toJson() const {
    Json j = Json::object();
    j["series_id"] = seriesId;
    j["series_name"] = utf8(seriesName);
    j["cover"] = utf8(cover);
    j["season"] = utf8(season);
    j["episode_id"] = episodeId;
    j["episode_num"] = episodeNum;
    j["title"] = utf8(title);
    j["ext"] = utf8(ext);
    j["key"] = utf8(key);
    return j;
}

Json LastEpisode::toSyncJson(bool doneFlag) const {
    Json j = Json::object();
    j["name"] = utf8(seriesName);
    const Json local = toJson();
    for (auto it = local.begin(); it != local.end(); ++it)
        j[it.key()] = it.value();
    j["done"] = doneFlag;
    j["ts"] = Clock::nowMs();
    return j;
}

Profile Profile::fromJson(const Json &object) {
    const JsonNode o(object);
    Profile p;
    p.id = asInt(o["id"]);
    p.name = asStr(o["name"]);
    p.color = asStr(o["color"]);
    const Json *kid = o["kid"].get();
    p.kid = (kid && kid->is_boolean() && kid->get<bool>()) || asInt(o["kid"]) == 1;
    p.avatar = asStr(o["avatar"]);
    return p;
}

const std::array<QString, 6> &ViewingRecord::keys() {
    static const std::array<QString, 6> k = {kVodResume,  kEpisodeResume, kVodFavs,
                                             kSeriesFavs, kSeriesRecent,  kSeriesLast};
    return k;
}

bool ViewingRecord::contains(const QString &key) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
}

QString ViewingRecord::value(const QString &key) const {
    for (const auto &e : m_entries)
        if (e.first == key) return e.second;
    return QString();
}

void ViewingRecord::insert(const QString &key, const QString &text) {
    for (auto &e : m_entries)
        if (e.first == key) {
            e.second = text;
            return;
        }
    m_entries.append({key, text});
}

Json ViewingRecord::toJson() const {
    Json j = Json::object();
    for (const auto &e : m_entries)
        j[utf8(e.first)] = utf8(e.second);
    return j;
}

ViewingRecord ViewingRecord::fromJson(const Json &value) {
    ViewingRecord r;
    if (!value.is_object()) return r;
    for (auto it = value.begin(); it != value.end(); ++it)
        r.insert(QString::fromStdString(it.key()), asStr(JsonNode(&it.value())));
    return r;
}

ViewingRecord ViewingRecord::limited() const {
    ViewingRecord r;
    for (const QString &k : keys())
        if (contains(k)) r.insert(k, value(k));
    return r;
}

// ---------------------------------------------------------------- store

const QStringList &ProfileStore::defaultColors() {
    static const QStringList c = {QStringLiteral("#E53935"), QStringLiteral("#8E24AA"),
                                  QStringLiteral("#1E88E5"), QStringLiteral("#00ACC1"),
                                  QStringLiteral("#43A047"), QStringLiteral("#FB8C00"),
                                  QStringLiteral("#F4511E"), QStringLiteral("#6D4C41")};
    return c;
}

ProfileStore::ProfileStore(Session *session, PreferenceStore *prefs, QString panelBaseUrl, QObject *parent)
    : QObject(parent), m_session(session), m_prefs(prefs), m_panelBaseUrl(std::move(panelBaseUrl)),
      m_colors(defaultColors()) {
    while (m_panelBaseUrl.endsWith(QLatin1Char('/')))
        m_panelBaseUrl.chop(1);
    m_avatarBase = m_panelBaseUrl + QStringLiteral("/avatars/");
    m_uploadTimer.setSingleShot(true);
    m_uploadTimer.setInterval(std::chrono::seconds(4));
    connect(&m_uploadTimer, &QTimer::timeout, this, [this] { upload(); });
}

ProfileStore::~ProfileStore() = default;

QVariantList ProfileStore::profilesList() const {
    QVariantList out;
    for (const Profile &p : m_profiles)
        out.append(QVariant::fromValue(p));
    return out;
}

QVariantList ProfileStore::avatarsList() const {
    QVariantList out;
    for (const AvatarInfo &a : m_avatars)
        out.append(QVariant::fromValue(a));
    return out;
}

QVariantList ProfileStore::liveFavsList() const {
    QVariantList out;
    for (qint64 id : m_liveFavs)
        out.append(id);
    return out;
}

// ---- reading the record

Json ProfileStore::_array(const QString &text) {
    if (text.isEmpty()) return Json::array();
    std::optional<Json> value = parseJson(text);
    if (!value || !value->is_array()) return Json::array();
    return std::move(*value);
}

QStringList ProfileStore::_names(const QString &key) const {
    QStringList out;
    for (const Json &item : _array(m_data.value(key))) {
        const QString name = asStr(JsonNode(item));
        if (!name.isEmpty()) out.append(name);
    }
    return out;
}

QList<ResumeEntry> ProfileStore::_resumes(const QString &key) const {
    QList<ResumeEntry> out;
    for (const Json &item : _array(m_data.value(key)))
        if (item.is_object()) out.append(ResumeEntry::fromJson(item));
    return out;
}

void ProfileStore::_store(const QString &key, const Json &list) {
    m_data.insert(key, jsonText(list));
}

// ---- favourites

bool ProfileStore::isFavLive(qint64 streamId) const {
    return m_liveFavs.contains(streamId);
}

void ProfileStore::toggleFavLive(qint64 streamId) {
    if (!m_liveFavs.removeOne(streamId)) m_liveFavs.append(streamId);
    _writeLiveFavs();
    emit changed();
}

bool ProfileStore::isFavMovie(const QString &title) const {
    return _names(kVodFavs).contains(title);
}
void ProfileStore::toggleFavMovie(const QString &title) {
    _toggle(kVodFavs, title);
}
QStringList ProfileStore::favMovieNames() const {
    return _names(kVodFavs);
}
bool ProfileStore::isFavSeries(const QString &seriesName) const {
    return _names(kSeriesFavs).contains(seriesName);
}
void ProfileStore::toggleFavSeries(const QString &seriesName) {
    _toggle(kSeriesFavs, seriesName);
}
QStringList ProfileStore::favSeriesNames() const {
    return _names(kSeriesFavs);
}

void ProfileStore::_toggle(const QString &key, const QString &name) {
    QStringList names = _names(key);
    if (!names.removeOne(name)) names.prepend(name);
    Json list = Json::array();
    for (const QString &n : std::as_const(names))
        list.push_back(utf8(n));
    _store(key, list);
    _changed();
}

// ---- resume points

std::optional<ResumeEntry> ProfileStore::movieResume(const QString &title) const {
    for (const ResumeEntry &e : _resumes(kVodResume))
        if (e.name == title) return e;
    return std::nullopt;
}

QList<ResumeEntry> ProfileStore::movieResumes() const {
    return _resumes(kVodResume);
}

std::optional<ResumeEntry> ProfileStore::episodeResume(const QString &key) const {
    for (const ResumeEntry &e : _resumes(kEpisodeResume))
        if (e.name == key) return e;
    return std::nullopt;
}

QString ProfileStore::episodeKey(const QString &seriesName, const QString &season,
                                 const QString &episodeTitle) {
    return seriesName + season + episodeTitle;
}

void ProfileStore::saveMovieProgress(const Movie &movie, microseconds position, microseconds total) {
    _saveResume(kVodResume, movie.name, position, total, movie.tmdb);
}

void ProfileStore::_saveResume(const QString &key, const QString &name, microseconds position,
                               microseconds total, const QString &tmdbId) {
    // Milliseconds are whole: microseconds / 1000, truncated.
    const qint64 totalMs = total.count() / 1000;
    const qint64 positionMs = position.count() / 1000;
    if (totalMs <= 0) return;
    const bool finished =
        (total - position) < std::chrono::seconds(10) || double(positionMs) / double(totalMs) > 0.97;
    Json list = without(_array(m_data.value(key)), name);
    if (!finished) {
        // A barely started title keeps whatever point it had before.
        if (position < std::chrono::seconds(60)) return;
        const qint64 pro = std::clamp<qint64>(positionMs * 100 / totalMs, 0, 100);
        Json entry = Json::object();
        entry["last_position"] = positionMs;
        entry["name"] = utf8(name);
        entry["pro"] = pro;
        if (key == kVodResume) entry["tmdb_id"] = utf8(tmdbId);
        list.insert(list.begin(), entry);
    }
    _store(key, firstOf(list, kResumeCap));
    _changed();
}

void ProfileStore::saveEpisodeProgress(const LastEpisode &episode, microseconds position,
                                       microseconds total) {
    _saveResume(kEpisodeResume, episode.key, position, total, QString());
    m_lastEpisodes.insert(episode.seriesName, episode);
    _writeLastEpisodes();
    const qint64 totalMs = total.count() / 1000;
    if (totalMs <= 0) return;
    const qint64 positionMs = position.count() / 1000;
    const bool done =
        (total - position) < std::chrono::seconds(90) || double(positionMs) / double(totalMs) > 0.95;
    Json list = without(_array(m_data.value(kSeriesLast)), episode.seriesName);
    list.insert(list.begin(), episode.toSyncJson(done));
    _store(kSeriesLast, firstOf(list, kSeriesCap));
    _changed();
}

// ---- recent series and last episodes

void ProfileStore::addRecentSeries(const Series &series) {
    Json list = without(_array(m_data.value(kSeriesRecent)), series.name);
    list.insert(list.begin(), series.toRecentJson());
    _store(kSeriesRecent, firstOf(list, kSeriesCap));
    _changed();
}

QStringList ProfileStore::recentSeriesNames() const {
    QStringList out;
    for (const Json &item : _array(m_data.value(kSeriesRecent)))
        if (item.is_object()) out.append(nameOf(item));
    return out;
}

std::optional<LastEpisode> ProfileStore::lastEpisodeOf(const QString &seriesName) const {
    for (const Json &item : _array(m_data.value(kSeriesLast)))
        if (item.is_object() && nameOf(item) == seriesName) return LastEpisode::fromJson(item);
    auto it = m_lastEpisodes.constFind(seriesName);
    if (it != m_lastEpisodes.constEnd()) return *it;
    return std::nullopt;
}

QList<LastEpisode> ProfileStore::continueSeries() const {
    QList<LastEpisode> shared;
    QSet<QString> sharedNames;
    for (const Json &item : _array(m_data.value(kSeriesLast)))
        if (item.is_object()) {
            shared.append(LastEpisode::fromJson(item));
            sharedNames.insert(shared.last().seriesName);
        }
    const QStringList recent = recentSeriesNames();
    auto rank = [&](const LastEpisode &e) {
        const qsizetype at = recent.indexOf(e.seriesName);
        return at < 0 ? qsizetype(9999) : at;
    };
    QList<LastEpisode> local;
    for (const LastEpisode &e : m_lastEpisodes)
        if (!sharedNames.contains(e.seriesName)) local.append(e);
    std::stable_sort(local.begin(), local.end(),
                     [&](const LastEpisode &a, const LastEpisode &b) { return rank(a) < rank(b); });
    return shared + local;
}

// ---- local persistence

QString ProfileStore::_accountPrefix() const {
    return m_account ? m_account->left(16) : QStringLiteral("none");
}

QString ProfileStore::_localKey() const {
    return _accountPrefix() + QLatin1Char('_') + QString::number(m_id);
}

ViewingRecord ProfileStore::_readData() const {
    if (!m_prefs) return {};
    const std::optional<QString> text = m_prefs->getString(QStringLiteral("lib_") + _accountPrefix());
    if (!text) return {};
    const std::optional<Json> value = parseJson(*text);
    if (!value) return {};
    return ViewingRecord::fromJson(*value).limited();
}

void ProfileStore::_writeData() {
    if (m_prefs) m_prefs->setValue(QStringLiteral("lib_") + _accountPrefix(), m_data.toText());
}

void ProfileStore::_writeLiveFavs() {
    if (!m_prefs) return;
    Json list = Json::array();
    for (qint64 id : std::as_const(m_liveFavs))
        list.push_back(id);
    m_prefs->setValue(QStringLiteral("livefav_") + _localKey(), jsonText(list));
}

void ProfileStore::_writeLastEpisodes() {
    if (!m_prefs) return;
    Json map = Json::object();
    for (auto it = m_lastEpisodes.constBegin(); it != m_lastEpisodes.constEnd(); ++it)
        map[utf8(it.key())] = it->toJson();
    m_prefs->setValue(QStringLiteral("lastep_") + _localKey(), jsonText(map));
}

void ProfileStore::_loadLocal() {
    m_liveFavs.clear();
    m_lastEpisodes.clear();
    if (!m_prefs) return;
    if (auto text = m_prefs->getString(QStringLiteral("livefav_") + _localKey())) {
        const std::optional<Json> value = parseJson(*text);
        if (value && value->is_array())
            for (const Json &item : *value) {
                const qint64 id = asInt(JsonNode(item));
                if (!m_liveFavs.contains(id)) m_liveFavs.append(id);
            }
    }
    if (auto text = m_prefs->getString(QStringLiteral("lastep_") + _localKey())) {
        const std::optional<Json> value = parseJson(*text);
        if (value && value->is_object())
            for (auto it = value->begin(); it != value->end(); ++it)
                if (it.value().is_object())
                    m_lastEpisodes.insert(QString::fromStdString(it.key()),
                                          LastEpisode::fromJson(it.value()));
    }
}

// The selected profile and the record go to disk as one write: the record
// must never be found next to another profile's id or hash after a crash, or
// the next upload would send one profile's history into another.
void ProfileStore::_saveCurrent() {
    if (!m_account || !m_prefs) return;
    QList<QPair<QString, QVariant>> values = {
        {QStringLiteral("lib_") + _accountPrefix(), m_data.toText()},
        {kPfAccount, *m_account},
        {kPfId, m_id},
        {kPfName, m_name},
        {kPfColor, m_color},
        {kPfKid, m_kid},
        {kPfAvatar, m_avatar},
        {kPfHash, m_hash},
        {kPfRemoteTs, m_remoteTs},
        {kPfAgreed, m_agreed ? m_agreed->toText() : QString()},
    };
    m_prefs->setValues(values);
}

void ProfileStore::_changed() {
    _writeData();
    emit changed();
    m_uploadTimer.start();
}

// ---------------------------------------------------------------- profiles

void ProfileStore::attach() {
    const std::optional<QString> account = m_session ? m_session->account() : std::nullopt;
    if (account == m_account) return;
    m_account = account;
    m_chosen = false;
    const std::optional<QString> saved = m_prefs ? m_prefs->getString(kPfAccount) : std::nullopt;
    if (!m_account || saved != m_account) {
        m_id = 0;
        m_name.clear();
        m_kid = false;
        m_avatar.clear();
        m_hash.clear();
        m_remoteTs = 0;
    } else {
        m_id = m_prefs->getInt(kPfId).value_or(0);
        m_name = m_prefs->getString(kPfName).value_or(QString());
        m_color = m_prefs->getString(kPfColor).value_or(defaultColor);
        m_kid = m_prefs->getBool(kPfKid).value_or(false);
        m_avatar = m_prefs->getString(kPfAvatar).value_or(QString());
        m_hash = m_prefs->getString(kPfHash).value_or(QString());
        m_remoteTs = m_prefs->getInt(kPfRemoteTs).value_or(0);
    }
    m_agreed = _readAgreed();
    // A kids profile stays in force across restarts; leaving it needs the PIN.
    if (m_id > 0 && m_kid) m_chosen = true;
    m_data = _readData();
    _loadLocal();
    emit changed();
}

void ProfileStore::skip() {
    m_chosen = true;
    emit changed();
}

void ProfileStore::clear() {
    m_uploadTimer.stop();
    m_account.reset();
    m_id = 0;
    m_kid = false;
    m_avatar.clear();
    m_data = ViewingRecord();
    m_liveFavs.clear();
    m_lastEpisodes.clear();
    m_profiles.clear();
    m_chosen = false;
    emit changed();
}

std::optional<QString> ProfileStore::avatarUrl(const QString &avatarId) const {
    if (avatarId.isEmpty()) return std::nullopt;
    return m_avatarBase + avatarId + QStringLiteral(".png");
}

bool ProfileStore::_stillCurrent(const std::optional<QString> &account, qint64 id) const {
    return m_account == account && m_id == id;
}

QCoro::Task<Json> ProfileStore::_api(QString action, Json params) {
    if (!m_account) throw ProfileError(ProfileMessages::noAccount);
    QPointer<ProfileStore> self(this);
    Json body = std::move(params);
    body["action"] = utf8(action);
    body["account"] = utf8(*m_account);
    HttpHeaders headers = Http::userAgentHeader();
    headers.prepend({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
    const QUrl url(m_panelBaseUrl + QString::fromUtf8("/perfiles.php"));
    const QByteArray bytes = jsonText(body).toUtf8();
    const HttpResponse r = co_await Http::post(url, headers, bytes, m_apiTimeout);
    if (!r.ok) throw ProfileError(ProfileMessages::noConnection);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(r.body);
    if (decoder.hasError()) throw ProfileError(ProfileMessages::noConnection);
    std::optional<Json> answer = parseJson(text);
    if (!answer || !answer->is_object()) throw ProfileError(ProfileMessages::noConnection);
    if (r.status != 200) {
        const QString error = asStr(JsonNode(*answer)["error"]);
        throw ProfileError(error.isEmpty() ? ProfileMessages::statusPrefix + QString::number(r.status)
                                           : error);
    }
    co_return std::move(*answer);
}

QCoro::Task<QList<Profile>> ProfileStore::loadProfiles() {
    QPointer<ProfileStore> self(this);
    const std::optional<QString> account = m_account;
    Json params = Json::object();
    const Json answer = co_await _api(QString::fromUtf8("list"), params);
    QList<Profile> list;
    const Json *profiles = JsonNode(answer)["profiles"].get();
    if (profiles && profiles->is_array())
        for (const Json &item : *profiles)
            if (item.is_object()) list.append(Profile::fromJson(item));
    // A list for an account we have since left must not touch the store.
    if (!self || m_account != account) co_return list;

    m_profiles = list;
    const Json *colors = JsonNode(answer)["colors"].get();
    if (colors && colors->is_array()) {
        QStringList c;
        for (const Json &item : *colors)
            c.append(asStr(JsonNode(item)));
        m_colors = c;
    }
    m_max = asInt(JsonNode(answer)["max"], 5);
    const Json *base = JsonNode(answer)["avatar_base"].get();
    if (base && base->is_string()) {
        const QString b = asStr(JsonNode(base));
        if (b.startsWith(QString::fromUtf8("https://"))) m_avatarBase = b;
    }
    if (m_id > 0)
        for (const Profile &p : std::as_const(list))
            if (p.id == m_id) {
                m_name = p.name;
                m_color = p.color;
                m_kid = p.kid;
                m_avatar = p.avatar;
                _saveCurrent();
                break;
            }
    emit changed();
    if (m_avatars.isEmpty()) loadAvatars(); // runs on its own
    co_return list;
}

QCoro::Task<> ProfileStore::loadAvatars() {
    QPointer<ProfileStore> self(this);
    try {
        const QUrl url(m_avatarBase + QString::fromUtf8("avatars.json"));
        const HttpResponse r =
            co_await Http::get(url, Http::userAgentHeader(), m_avatarsTimeout, Http::smallAnswerBytes);
        if (!self) co_return;
        if (!r.ok) throw std::runtime_error(r.error.toStdString());
        if (r.status != 200) co_return;
        const std::optional<Json> answer = parseJson(r.body);
        if (!answer) throw std::runtime_error("la respuesta no es JSON");
        const Json *avatars = JsonNode(*answer)["avatars"].get();
        if (!avatars || !avatars->is_array()) co_return;
        QList<AvatarInfo> list;
        for (const Json &item : *avatars) {
            if (!item.is_object()) continue;
            AvatarInfo a{asStr(JsonNode(item)["id"]), asStr(JsonNode(item)["name"])};
            if (!a.id.isEmpty()) list.append(a);
        }
        m_avatars = list;
        emit changed();
    } catch (const std::exception &e) {
        DebugLog::write(kAvatarsLog, errorText(e));
    }
}

QCoro::Task<QList<Profile>> ProfileStore::createProfile(QString name, QString color, QString avatar,
                                                        bool kid) {
    QPointer<ProfileStore> self(this);
    Json params = Json::object();
    params["name"] = utf8(name);
    params["color"] = utf8(color);
    params["kid"] = kid;
    params["avatar"] = utf8(avatar);
    co_await _api(QString::fromUtf8("create"), params);
    if (!self) co_return QList<Profile>();
    QList<Profile> list = co_await loadProfiles();
    co_return list;
}

QCoro::Task<QList<Profile>> ProfileStore::updateProfile(qint64 id, QString name, QString color,
                                                        QString avatar, bool kid) {
    QPointer<ProfileStore> self(this);
    Json params = Json::object();
    params["id"] = id;
    params["name"] = utf8(name);
    params["color"] = utf8(color);
    params["kid"] = kid;
    params["avatar"] = utf8(avatar);
    co_await _api(QString::fromUtf8("update"), params);
    if (!self) co_return QList<Profile>();
    QList<Profile> list = co_await loadProfiles();
    co_return list;
}

QCoro::Task<QList<Profile>> ProfileStore::deleteProfile(qint64 id) {
    QPointer<ProfileStore> self(this);
    Json params = Json::object();
    params["id"] = id;
    co_await _api(QString::fromUtf8("delete"), params);
    if (!self) co_return QList<Profile>();
    QList<Profile> list = co_await loadProfiles();
    co_return list;
}

// ---------------------------------------------------------------- sync

ViewingRecord ProfileStore::_snapshotOf(const ViewingRecord &record) {
    ViewingRecord out;
    for (const QString &k : ViewingRecord::keys()) {
        const QString v = record.value(k);
        if (!v.isEmpty()) out.insert(k, v);
    }
    return out;
}

QString ProfileStore::_hashOf(const ViewingRecord &record) {
    Json j = Json::object();
    for (const QString &k : ViewingRecord::keys())
        if (record.contains(k)) j[utf8(k)] = utf8(record.value(k));
    return _sha(jsonText(j));
}

QString ProfileStore::_sha(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool ProfileStore::_isEmpty(const ViewingRecord &record) {
    for (const QString &k : ViewingRecord::keys()) {
        const QString v = record.value(k);
        if (!(v.isEmpty() || v == QLatin1String("[]") || v == QLatin1String("null"))) return false;
    }
    return true;
}

ViewingRecord ProfileStore::merge(const ViewingRecord &first, const ViewingRecord &second) {
    ViewingRecord out;
    for (const QString &k : ViewingRecord::keys()) {
        const Json a = _array(first.value(k));
        const Json b = _array(second.value(k));
        if (a.empty() && b.empty()) continue;
        QSet<QString> seen;
        Json list = Json::array();
        for (const Json *side : {&a, &b})
            for (const Json &item : *side) {
                const QString identity = item.is_object() ? nameOf(item) : asStr(JsonNode(item));
                if (identity.isEmpty() || seen.contains(identity)) continue;
                seen.insert(identity);
                list.push_back(item);
            }
        out.insert(k, jsonText(list));
    }
    return out;
}

ViewingRecord ProfileStore::merge(const ViewingRecord &first, const ViewingRecord &second,
                                  const std::optional<ViewingRecord> &agreed) {
    if (!agreed) return merge(first, second);
    ViewingRecord out;
    for (const QString &k : ViewingRecord::keys()) {
        const Json a = _array(first.value(k));
        const Json b = _array(second.value(k));
        if (a.empty() && b.empty()) continue;
        const Json base = _array(agreed->value(k));
        // A list only one side touched is that side's, exactly as it is.
        if (a == base) {
            if (second.contains(k)) out.insert(k, second.value(k));
        } else if (b == base) {
            if (first.contains(k)) out.insert(k, first.value(k));
        } else {
            out.insert(k, jsonText(mergeItems(base, a, b)));
        }
    }
    return out;
}

void ProfileStore::_agree(const ViewingRecord &copy) {
    m_agreed = _snapshotOf(copy);
    m_hash = _hashOf(*m_agreed);
}

std::optional<ViewingRecord> ProfileStore::_readAgreed() const {
    if (!m_prefs || m_hash.isEmpty()) return std::nullopt;
    const std::optional<QString> text = m_prefs->getString(kPfAgreed);
    const std::optional<Json> value = text ? parseJson(*text) : std::nullopt;
    if (!value || !value->is_object()) return std::nullopt;
    const ViewingRecord copy = _snapshotOf(ViewingRecord::fromJson(*value));
    // A copy that is not the one the hash names (left by an older version,
    // or by another line) is no common ground.
    if (_hashOf(copy) != m_hash) return std::nullopt;
    return copy;
}

void ProfileStore::_apply(const ViewingRecord &record, const ViewingRecord &agreed) {
    m_data = record.limited();
    _agree(agreed);
    _saveCurrent();
    emit changed();
}

QCoro::Task<qint64> ProfileStore::_putRaw(qint64 id, ViewingRecord record) {
    Json params = Json::object();
    params["id"] = id;
    params["data"] = _snapshotOf(record).toJson();
    params["v"] = 2;
    const Json answer = co_await _api(QString::fromUtf8("put"), params);
    co_return asInt(JsonNode(answer)["updated"]);
}

QCoro::Task<> ProfileStore::_put(qint64 id, ViewingRecord record) {
    QPointer<ProfileStore> self(this);
    const std::optional<QString> account = m_account;
    const ViewingRecord sent = _snapshotOf(record);
    const qint64 stamp = co_await _putRaw(id, sent);
    // Hash and stamp describe the selected profile's copy on the panel; an
    // answer for a profile or account we have since left says nothing about it.
    if (!self || !_stillCurrent(account, id)) co_return;
    _agree(sent);
    m_remoteTs = stamp;
    _saveCurrent();
}

QCoro::Task<> ProfileStore::upload() {
    QPointer<ProfileStore> self(this);
    // A running upload sent what was there when it began; wait for it, then
    // send what came after.
    while (m_uploading) {
        co_await qCoro(this, &ProfileStore::uploadFinished);
        if (!self) co_return;
    }
    if (m_id <= 0) co_return;
    m_uploading = true;
    try {
        if (_hashOf(_snapshot()) != m_hash) co_await _reconcile();
    } catch (const std::exception &e) {
        DebugLog::write(kUploadLog, errorText(e));
    }
    if (!self) co_return;
    m_uploading = false;
    emit uploadFinished();
}

QCoro::Task<> ProfileStore::pull() {
    if (m_pulling || m_id <= 0) co_return;
    const QDateTime now = Clock::now();
    const qint64 since = m_lastPull.msecsTo(now);
    // A clock set back must not stop pulls until it catches up.
    if (since >= 0 && since < m_pullSpacing.count()) co_return;
    QPointer<ProfileStore> self(this);
    m_lastPull = now;
    m_pulling = true;
    try {
        co_await _reconcile();
    } catch (const std::exception &e) {
        DebugLog::write(kPullLog, errorText(e));
    }
    if (!self) co_return;
    m_pulling = false;
}

// Brings the selected profile's record and the panel's copy together: a clean
// local record takes a newer panel copy as it is; local changes are merged
// into a newer copy (local items first) and sent back; with nothing newer on
// the panel, local changes are simply sent. Uploads go through here too, so
// that a copy another device stored since our last look is merged, not
// overwritten.
QCoro::Task<> ProfileStore::_reconcile() {
    QPointer<ProfileStore> self(this);
    const std::optional<QString> account = m_account;
    const qint64 id = m_id;
    Json params = Json::object();
    params["id"] = id;
    const Json answer = co_await _api(QString::fromUtf8("get"), params);
    if (!self || !_stillCurrent(account, id)) co_return;
    const qint64 stamp = asInt(JsonNode(answer)["updated"]);
    const Json *data = JsonNode(answer)["data"].get();
    const ViewingRecord remote = data ? ViewingRecord::fromJson(*data) : ViewingRecord();
    // Local state as it is now, not as it was when the request left: changes
    // made while waiting are part of what must survive.
    const ViewingRecord local = _snapshot();
    const bool dirty = _hashOf(local) != m_hash;
    if (m_remoteTs < stamp) {
        const ViewingRecord record = dirty ? merge(local, remote, m_agreed) : remote;
        m_remoteTs = stamp;
        // The hash names what the panel holds. Until the merged record is
        // sent, that is the panel's copy, so local items stay dirty if the
        // send below fails.
        _apply(record, remote);
        if (dirty) co_await _put(id, record);
    } else if (dirty) {
        co_await _put(id, local);
    }
}

QCoro::Task<> ProfileStore::select(Profile profile) {
    QPointer<ProfileStore> self(this);
    // One choice at a time: a second one waits and starts from where the
    // first one left the store.
    while (m_selecting) {
        co_await qCoro(this, &ProfileStore::selectFinished);
        if (!self) co_return;
    }
    m_selecting = true;
    std::exception_ptr failure;
    try {
        co_await _selectOnce(profile);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_selecting = false;
    emit selectFinished();
    if (failure) std::rethrow_exception(failure);
}

// All panel calls come first; the store takes the new profile in one step at
// the end, so a failure leaves it exactly as it was.
QCoro::Task<> ProfileStore::_selectOnce(Profile profile) {
    QPointer<ProfileStore> self(this);
    const std::optional<QString> account = m_account;
    const qint64 next = profile.id;
    const qint64 current = m_id;

    // The profile being left keeps its latest data on the panel.
    if (current > 0 && next != current) {
        const ViewingRecord local = _snapshot();
        co_await _put(current, local);
        if (!self) co_return;
        if (!_stillCurrent(account, current)) throw ProfileError(ProfileMessages::noAccount);
    }

    Json params = Json::object();
    params["id"] = next;
    const Json answer = co_await _api(QString::fromUtf8("get"), params);
    if (!self) co_return;
    if (!_stillCurrent(account, current)) throw ProfileError(ProfileMessages::noAccount);
    const qint64 stamp = asInt(JsonNode(answer)["updated"]);
    const Json *remoteData = JsonNode(answer)["data"].get();
    const ViewingRecord remote = remoteData ? ViewingRecord::fromJson(*remoteData) : ViewingRecord();

    ViewingRecord data;
    ViewingRecord agreed; // what the panel holds once this is done
    qint64 remoteTs = stamp;
    const bool adopt = current < 1 || next == current;
    if (_isEmpty(remote) && adopt) {
        // The profile adopts what this computer kept (for example what was
        // watched without a profile).
        const ViewingRecord local = _snapshot();
        remoteTs = co_await _putRaw(next, local);
        if (!self) co_return;
        if (!_stillCurrent(account, current)) throw ProfileError(ProfileMessages::noAccount);
        data = m_data;
        agreed = local;
    } else if (_isEmpty(remote)) {
        // Switching to a profile with nothing on the panel: it starts empty here.
        data = ViewingRecord();
        agreed = ViewingRecord();
    } else if (adopt) {
        // The current profile chosen again: merged against the copy both
        // sides last agreed on, so what either removed stays removed. Coming
        // from no profile there is no such copy, and nothing is dropped.
        const std::optional<ViewingRecord> base = next == current ? m_agreed : std::nullopt;
        const ViewingRecord local = _snapshot();
        const ViewingRecord merged = merge(remote, local, base);
        agreed = remote;
        if (merged.toText() != remote.toText()) {
            remoteTs = co_await _putRaw(next, merged);
            if (!self) co_return;
            if (!_stillCurrent(account, current)) throw ProfileError(ProfileMessages::noAccount);
            agreed = merged;
        }
        // Changes made while the calls ran stay on top; they stay dirty.
        data = merge(_snapshot(), merged, local);
    } else {
        data = remote;
        agreed = remote;
    }

    m_id = next;
    m_remoteTs = remoteTs;
    m_name = profile.name;
    m_color = profile.color;
    m_kid = profile.kid;
    m_avatar = profile.avatar;
    m_chosen = true;
    m_data = data.limited();
    _agree(agreed);
    _saveCurrent();
    _loadLocal();
    // The switch is on disk before anything else happens in the new profile.
    if (m_prefs) m_prefs->flush();
    emit changed();
}
