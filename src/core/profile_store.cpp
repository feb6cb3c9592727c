#include "core/profile_store.h"

#include <QCoroSignal>
#include <QSet>
#include <algorithm>

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/local_profiles.h"
#include "core/native_services.h"
#include "core/session.h"

using std::chrono::microseconds;

namespace {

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

} // namespace

// ---------------------------------------------------------------- store

const QStringList &ProfileStore::defaultColors() {
    static const QStringList c = {QStringLiteral("#E53935"), QStringLiteral("#8E24AA"),
                                  QStringLiteral("#1E88E5"), QStringLiteral("#00ACC1"),
                                  QStringLiteral("#43A047"), QStringLiteral("#FB8C00"),
                                  QStringLiteral("#F4511E"), QStringLiteral("#6D4C41")};
    return c;
}

ProfileStore::ProfileStore(Session *session, PreferenceStore *prefs, QString panelBaseUrl, QObject *parent)
    : QObject(parent), m_session(session), m_prefs(prefs), m_panel(std::move(panelBaseUrl)),
      m_colors(defaultColors()) {
    m_avatarBase = m_panel.baseUrl() + QStringLiteral("/avatars/");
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
    return m_data.names(ViewingRecord::vodFavsKey).contains(title);
}
void ProfileStore::toggleFavMovie(const QString &title) {
    _toggle(ViewingRecord::vodFavsKey, title);
}
QStringList ProfileStore::favMovieNames() const {
    return m_data.names(ViewingRecord::vodFavsKey);
}
bool ProfileStore::isFavSeries(const QString &seriesName) const {
    return m_data.names(ViewingRecord::seriesFavsKey).contains(seriesName);
}
void ProfileStore::toggleFavSeries(const QString &seriesName) {
    _toggle(ViewingRecord::seriesFavsKey, seriesName);
}
QStringList ProfileStore::favSeriesNames() const {
    return m_data.names(ViewingRecord::seriesFavsKey);
}

void ProfileStore::_toggle(const QString &key, const QString &name) {
    QStringList names = m_data.names(key);
    if (!names.removeOne(name)) names.prepend(name);
    Json list = Json::array();
    for (const QString &n : std::as_const(names))
        list.push_back(utf8(n));
    m_data.setList(key, list);
    _changed();
}

// ---- resume points

std::optional<ResumeEntry> ProfileStore::movieResume(const QString &title) const {
    for (const ResumeEntry &e : m_data.resumes(ViewingRecord::vodResumeKey))
        if (e.name == title) return e;
    return std::nullopt;
}

QList<ResumeEntry> ProfileStore::movieResumes() const {
    return m_data.resumes(ViewingRecord::vodResumeKey);
}

std::optional<ResumeEntry> ProfileStore::episodeResume(const QString &key) const {
    for (const ResumeEntry &e : m_data.resumes(ViewingRecord::episodeResumeKey))
        if (e.name == key) return e;
    return std::nullopt;
}

QString ProfileStore::episodeKey(const QString &seriesName, const QString &season,
                                 const QString &episodeTitle) {
    return seriesName + season + episodeTitle;
}

void ProfileStore::saveMovieProgress(const Movie &movie, microseconds position, microseconds total) {
    _saveResume(ViewingRecord::vodResumeKey, movie.name, position, total, movie.tmdb);
}

void ProfileStore::_saveResume(const QString &key, const QString &name, microseconds position,
                               microseconds total, const QString &tmdbId) {
    // Milliseconds are whole: microseconds / 1000, truncated.
    const qint64 totalMs = total.count() / 1000;
    const qint64 positionMs = position.count() / 1000;
    if (totalMs <= 0) return;
    const bool finished =
        (total - position) < std::chrono::seconds(10) || double(positionMs) / double(totalMs) > 0.97;
    Json list = without(m_data.list(key), name);
    if (!finished) {
        // A barely started title keeps whatever point it had before.
        if (position < std::chrono::seconds(60)) return;
        const qint64 pro = std::clamp<qint64>(positionMs * 100 / totalMs, 0, 100);
        Json entry = Json::object();
        entry["last_position"] = positionMs;
        entry["name"] = utf8(name);
        entry["pro"] = pro;
        if (key == ViewingRecord::vodResumeKey) entry["tmdb_id"] = utf8(tmdbId);
        list.insert(list.begin(), entry);
    }
    m_data.setList(key, firstOf(list, kResumeCap));
    _changed();
}

void ProfileStore::saveEpisodeProgress(const LastEpisode &episode, microseconds position,
                                       microseconds total) {
    _saveResume(ViewingRecord::episodeResumeKey, episode.key, position, total, QString());
    m_lastEpisodes.insert(episode.seriesName, episode);
    _writeLastEpisodes();
    const qint64 totalMs = total.count() / 1000;
    if (totalMs <= 0) return;
    const qint64 positionMs = position.count() / 1000;
    const bool done =
        (total - position) < std::chrono::seconds(90) || double(positionMs) / double(totalMs) > 0.95;
    Json list = without(m_data.list(ViewingRecord::seriesLastKey), episode.seriesName);
    list.insert(list.begin(), episode.toSyncJson(done));
    m_data.setList(ViewingRecord::seriesLastKey, firstOf(list, kSeriesCap));
    _changed();
}

// ---- recent series and last episodes

void ProfileStore::addRecentSeries(const Series &series) {
    Json list = without(m_data.list(ViewingRecord::seriesRecentKey), series.name);
    list.insert(list.begin(), series.toRecentJson());
    m_data.setList(ViewingRecord::seriesRecentKey, firstOf(list, kSeriesCap));
    _changed();
}

QStringList ProfileStore::recentSeriesNames() const {
    QStringList out;
    for (const Json &item : m_data.list(ViewingRecord::seriesRecentKey))
        if (item.is_object()) out.append(nameOf(item));
    return out;
}

std::optional<LastEpisode> ProfileStore::lastEpisodeOf(const QString &seriesName) const {
    for (const Json &item : m_data.list(ViewingRecord::seriesLastKey))
        if (item.is_object() && nameOf(item) == seriesName) return LastEpisode::fromJson(item);
    auto it = m_lastEpisodes.constFind(seriesName);
    if (it != m_lastEpisodes.constEnd()) return *it;
    return std::nullopt;
}

QList<LastEpisode> ProfileStore::continueSeries() const {
    QList<LastEpisode> shared;
    QSet<QString> sharedNames;
    for (const Json &item : m_data.list(ViewingRecord::seriesLastKey))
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

QString ProfileStore::_accountForCall() const {
    if (!m_account) throw ProfileError(ProfileMessages::noAccount);
    return *m_account;
}

bool ProfileStore::local() const {
    return m_session && m_session->lineKind() == Session::playlistLine;
}

LocalProfiles ProfileStore::_localProfiles() const {
    _accountForCall();
    return LocalProfiles(m_prefs, _accountPrefix());
}

QCoro::Task<QList<Profile>> ProfileStore::loadProfiles() {
    QPointer<ProfileStore> self(this);
    const std::optional<QString> account = m_account;
    ProfileListing listing;
    if (local()) {
        listing.profiles = _localProfiles().list();
        listing.max = LocalProfiles::max;
    } else {
        listing = co_await m_panel.list(_accountForCall());
    }
    // A list for an account we have since left must not touch the store.
    if (!self || m_account != account) co_return listing.profiles;

    m_profiles = listing.profiles;
    if (listing.colors) m_colors = *listing.colors;
    m_max = listing.max;
    if (listing.avatarBase) m_avatarBase = *listing.avatarBase;
    if (m_id > 0)
        for (const Profile &p : std::as_const(m_profiles))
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
    co_return listing.profiles;
}

QCoro::Task<> ProfileStore::loadAvatars() {
    QPointer<ProfileStore> self(this);
    try {
        const std::optional<QList<AvatarInfo>> list = co_await m_panel.avatars(m_avatarBase);
        if (!self || !list) co_return;
        m_avatars = *list;
        emit changed();
    } catch (const std::exception &e) {
        if (self) DebugLog::write(kAvatarsLog, errorText(e));
    }
}

QCoro::Task<QList<Profile>> ProfileStore::createProfile(QString name, QString color, QString avatar,
                                                        bool kid) {
    QPointer<ProfileStore> self(this);
    if (local())
        _localProfiles().create(name, color, avatar, kid);
    else
        co_await m_panel.create(_accountForCall(), name, color, avatar, kid);
    if (!self) co_return QList<Profile>();
    QList<Profile> list = co_await loadProfiles();
    co_return list;
}

QCoro::Task<QList<Profile>> ProfileStore::updateProfile(qint64 id, QString name, QString color,
                                                        QString avatar, bool kid) {
    QPointer<ProfileStore> self(this);
    if (local())
        _localProfiles().update(id, name, color, avatar, kid);
    else
        co_await m_panel.update(_accountForCall(), id, name, color, avatar, kid);
    if (!self) co_return QList<Profile>();
    QList<Profile> list = co_await loadProfiles();
    co_return list;
}

QCoro::Task<QList<Profile>> ProfileStore::deleteProfile(qint64 id) {
    QPointer<ProfileStore> self(this);
    if (local())
        _localProfiles().remove(id);
    else
        co_await m_panel.remove(_accountForCall(), id);
    if (!self) co_return QList<Profile>();
    QList<Profile> list = co_await loadProfiles();
    co_return list;
}

// ---------------------------------------------------------------- sync

void ProfileStore::_agree(const ViewingRecord &copy) {
    m_agreed = copy.snapshot();
    m_hash = m_agreed->hash();
}

std::optional<ViewingRecord> ProfileStore::_readAgreed() const {
    if (!m_prefs || m_hash.isEmpty()) return std::nullopt;
    const std::optional<QString> text = m_prefs->getString(kPfAgreed);
    const std::optional<Json> value = text ? parseJson(*text) : std::nullopt;
    if (!value || !value->is_object()) return std::nullopt;
    const ViewingRecord copy = ViewingRecord::fromJson(*value).snapshot();
    // A copy that is not the one the hash names (left by an older version,
    // or by another line) is no common ground.
    if (copy.hash() != m_hash) return std::nullopt;
    return copy;
}

void ProfileStore::_apply(const ViewingRecord &record, const ViewingRecord &agreed) {
    m_data = record.limited();
    _agree(agreed);
    _saveCurrent();
    emit changed();
}

QCoro::Task<> ProfileStore::_put(qint64 id, ViewingRecord record) {
    QPointer<ProfileStore> self(this);
    const std::optional<QString> account = m_account;
    const ViewingRecord sent = record.snapshot();
    const qint64 stamp = co_await m_panel.put(_accountForCall(), id, sent);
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
    if (m_id <= 0 || local()) co_return;
    m_uploading = true;
    try {
        if (m_data.snapshot().hash() != m_hash) co_await _reconcile();
    } catch (const std::exception &e) {
        DebugLog::write(kUploadLog, errorText(e));
    }
    if (!self) co_return;
    m_uploading = false;
    emit uploadFinished();
}

QCoro::Task<> ProfileStore::pull() {
    if (m_pulling || m_id <= 0 || local()) co_return;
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
    const PanelRecord copy = co_await m_panel.get(_accountForCall(), id);
    if (!self || !_stillCurrent(account, id)) co_return;
    const qint64 stamp = copy.updated;
    const ViewingRecord &remote = copy.data;
    // Local state as it is now, not as it was when the request left: changes
    // made while waiting are part of what must survive.
    const ViewingRecord local = m_data.snapshot();
    const bool dirty = local.hash() != m_hash;
    if (m_remoteTs < stamp) {
        const ViewingRecord record = dirty ? ViewingRecord::merge(local, remote, m_agreed) : remote;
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
    if (local()) {
        _selectLocal(profile);
        co_return;
    }
    QPointer<ProfileStore> self(this);
    const std::optional<QString> account = m_account;
    const qint64 next = profile.id;
    const qint64 current = m_id;

    // The profile being left keeps its latest data on the panel.
    if (current > 0 && next != current) {
        const ViewingRecord local = m_data.snapshot();
        co_await _put(current, local);
        if (!self) co_return;
        if (!_stillCurrent(account, current)) throw ProfileError(ProfileMessages::noAccount);
    }

    const PanelRecord copy = co_await m_panel.get(_accountForCall(), next);
    if (!self) co_return;
    if (!_stillCurrent(account, current)) throw ProfileError(ProfileMessages::noAccount);
    const qint64 stamp = copy.updated;
    const ViewingRecord &remote = copy.data;

    ViewingRecord data;
    ViewingRecord agreed; // what the panel holds once this is done
    qint64 remoteTs = stamp;
    const bool adopt = current < 1 || next == current;
    if (remote.isBlank() && adopt) {
        // The profile adopts what this computer kept (for example what was
        // watched without a profile).
        const ViewingRecord local = m_data.snapshot();
        remoteTs = co_await m_panel.put(_accountForCall(), next, local);
        if (!self) co_return;
        if (!_stillCurrent(account, current)) throw ProfileError(ProfileMessages::noAccount);
        data = m_data;
        agreed = local;
    } else if (remote.isBlank()) {
        // Switching to a profile with nothing on the panel: it starts empty here.
        data = ViewingRecord();
        agreed = ViewingRecord();
    } else if (adopt) {
        // The current profile chosen again: merged against the copy both
        // sides last agreed on, so what either removed stays removed. Coming
        // from no profile there is no such copy, and nothing is dropped.
        const std::optional<ViewingRecord> base = next == current ? m_agreed : std::nullopt;
        const ViewingRecord local = m_data.snapshot();
        const ViewingRecord merged = ViewingRecord::merge(remote, local, base);
        agreed = remote;
        if (merged.toText() != remote.toText()) {
            remoteTs = co_await m_panel.put(_accountForCall(), next, merged);
            if (!self) co_return;
            if (!_stillCurrent(account, current)) throw ProfileError(ProfileMessages::noAccount);
            agreed = merged;
        }
        // Changes made while the calls ran stay on top; they stay dirty.
        data = ViewingRecord::merge(m_data.snapshot(), merged, local);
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
// The same choice on this computer alone: the profile being left keeps its
// record beside the list, the one chosen brings its own (or, coming from no
// profile to one that has nothing yet, adopts what was watched meanwhile).
void ProfileStore::_selectLocal(const Profile &profile) {
    LocalProfiles profiles = _localProfiles();
    const qint64 current = m_id;
    const qint64 next = profile.id;
    ViewingRecord data = m_data;
    if (next != current) {
        if (current > 0) profiles.setRecord(current, m_data.snapshot());
        const ViewingRecord kept = profiles.record(next);
        if (!(kept.isBlank() && current < 1)) data = kept;
    }
    m_id = next;
    m_remoteTs = 0;
    m_name = profile.name;
    m_color = profile.color;
    m_kid = profile.kid;
    m_avatar = profile.avatar;
    m_chosen = true;
    m_data = data.limited();
    m_hash.clear();
    m_agreed.reset();
    _saveCurrent();
    _loadLocal();
    if (m_prefs) m_prefs->flush();
    emit changed();
}
