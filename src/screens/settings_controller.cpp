#include "screens/settings_controller.h"

#include <QLocale>
#include <QVariantMap>

#include "core/catalog.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/updater.h"
#include "widgets/expiry_notice.h"
#include "widgets/notices.h"
#include "widgets/update_dialog.h"

namespace {
QVariantList rowList(const QList<SettingsController::Row> &rows) {
    QVariantList out;
    for (const auto &r : rows)
        out.append(QVariantMap{{QStringLiteral("label"), r.label}, {QStringLiteral("value"), r.value}});
    return out;
}
} // namespace

const std::array<SettingsController::LiveFormat, 3> &SettingsController::liveFormats() {
    static const std::array<LiveFormat, 3> table = {{
        {"auto", "Automático"},
        {"ts", "MPEG-TS"},
        {"hls", "HLS"},
    }};
    return table;
}

QString SettingsController::statusText(const std::optional<UserInfo> &info) {
    if (!info) return noValue;
    return info->active() ? activeText : info->status;
}

QString SettingsController::expiryText(const std::optional<UserInfo> &info) {
    if (!info || !info->expDate) return noExpiry;
    const QDateTime local = info->expDate->toLocalTime();
    const QDate date = local.date();
    return QString::number(date.day()) + QStringLiteral(" de ") +
           QLocale(QLocale::Spanish).monthName(date.month(), QLocale::LongFormat) + QStringLiteral(" de ") +
           QString::number(date.year()) + QStringLiteral(", ") + ExpiryNotice::clockTime(local.time());
}

QList<SettingsController::Row> SettingsController::accountRows(const QString &user,
                                                               const std::optional<UserInfo> &info) {
    QList<Row> rows = {{QStringLiteral("Usuario"), user},
                       {QStringLiteral("Estado"), statusText(info)},
                       {QStringLiteral("Vence"), expiryText(info)}};
    if (info && info->maxConnections >= 1)
        rows.append({QStringLiteral("Pantallas a la vez"), QString::number(info->maxConnections)});
    return rows;
}

SettingsController::SettingsController(QObject *parent) : QObject(parent) {
    _readVersion();
}

QCoro::Task<> SettingsController::_readVersion() {
    QPointer<SettingsController> self(this);
    const QString name = co_await Updater::currentVersionName();
    if (!self) co_return;
    m_version = name;
    emit changed();
}

void SettingsController::setContext(AppContext *context) {
    if (m_context == context) return;
    if (m_context) {
        disconnect(m_context->session(), nullptr, this, nullptr);
        disconnect(m_context->catalog(), nullptr, this, nullptr);
        disconnect(m_context->profiles(), nullptr, this, nullptr);
        disconnect(m_context->remoteConfig(), nullptr, this, nullptr);
    }
    m_context = context;
    if (m_context) {
        connect(m_context->session(), &Session::changed, this, &SettingsController::changed);
        connect(m_context->catalog(), &Catalog::changed, this, &SettingsController::changed);
        connect(m_context->profiles(), &ProfileStore::changed, this, &SettingsController::changed);
        connect(m_context->remoteConfig(), &RemoteConfig::changed, this, &SettingsController::changed);
    }
    emit contextChanged();
    emit changed();
}

void SettingsController::setHost(PageHost *host) {
    if (m_host == host) return;
    m_host = host;
    emit hostChanged();
}

QList<SettingsController::Row> SettingsController::accountRowsNow() const {
    if (!m_context) return accountRows(QString(), std::nullopt);
    // Its address is a secret, and a playlist says nothing of an account.
    if (playlistLine()) return {{QStringLiteral("Línea"), playlistKind}};
    return accountRows(m_context->session()->user(), m_context->session()->userInfo());
}

QVariantList SettingsController::accountRowList() const {
    return rowList(accountRowsNow());
}

QString SettingsController::userName() const {
    return m_context ? m_context->session()->user() : QString();
}

bool SettingsController::playlistLine() const {
    return m_context && m_context->session()->lineKind() == Session::playlistLine;
}

QString SettingsController::profilesNote() const {
    return playlistLine() ? localProfilesNote : sharedProfilesNote;
}

QString SettingsController::phone() const {
    return m_context ? m_context->remoteConfig()->phone() : QString();
}

QString SettingsController::renewLabel() const {
    return QStringLiteral("Renovar por WhatsApp ") + prettyPhone(phone());
}

QString SettingsController::profileName() const {
    const QString name = m_context ? m_context->profiles()->name() : QString();
    return name.isEmpty() ? noProfile : name;
}

QString SettingsController::liveFormat() const {
    return m_context ? m_context->session()->liveFormat() : QStringLiteral("auto");
}

QVariantList SettingsController::liveFormatList() const {
    QVariantList out;
    for (const LiveFormat &f : liveFormats())
        out.append(QVariantMap{{QStringLiteral("value"), QString::fromUtf8(f.value)},
                               {QStringLiteral("label"), QString::fromUtf8(f.label)}});
    return out;
}

QList<SettingsController::Row> SettingsController::contentRows() const {
    const Catalog *catalog = m_context ? m_context->catalog() : nullptr;
    auto count = [catalog](auto list) {
        return catalog ? QString::number((catalog->*list)().size()) : QStringLiteral("0");
    };
    return {{QStringLiteral("Canales"), count(&Catalog::live)},
            {QStringLiteral("Películas"), count(&Catalog::movies)},
            {QStringLiteral("Series"), count(&Catalog::series)}};
}

QVariantList SettingsController::contentRowList() const {
    return rowList(contentRows());
}

bool SettingsController::refreshing() const {
    return m_context && m_context->catalog()->refreshing();
}

QString SettingsController::refreshText() const {
    if (!refreshing()) return refreshLabel;
    const QString progress = m_context->catalog()->progressText();
    return progress.isEmpty() ? refreshingLabel : progress;
}

void SettingsController::setLiveFormat(const QString &format) {
    if (!m_context) return;
    for (const LiveFormat &f : liveFormats())
        if (format == QLatin1String(f.value)) {
            m_context->session()->setLiveFormat(format);
            return;
        }
}

void SettingsController::renew() {
    openWhatsApp(phone(), ExpiryNotice::chatMessage);
}

void SettingsController::refreshCatalog() {
    if (m_context && !refreshing()) m_context->catalog()->refresh();
}

QCoro::Task<bool> SettingsController::_ask() {
    if (m_confirm) co_return co_await m_confirm();
    const QVariantMap props{{QStringLiteral("title"), logoutTitle},
                            {QStringLiteral("message"), logoutMessage},
                            {QStringLiteral("cancelText"), QStringLiteral("Cancelar")},
                            {QStringLiteral("confirmText"), logoutTitle}};
    if (!m_host) co_return false;
    QCoro::Task<QVariant> shown = m_host->dialog(PageHost::Confirm, props);
    const QVariant answer = co_await std::move(shown);
    co_return answer.toBool();
}

QCoro::Task<> SettingsController::_logout() {
    if (m_loggingOut || !m_context) co_return;
    QPointer<SettingsController> self(this);
    m_loggingOut = true;
    emit changed();
    const bool yes = co_await _ask();
    if (!self) co_return;
    if (!yes || !m_context) {
        m_loggingOut = false;
        emit changed();
        co_return;
    }
    // The last viewing changes reach the panel while the profile is still
    // known; the upload never fails, it only logs.
    AppContext *context = m_context;
    co_await context->profiles()->upload();
    if (!self || !m_context) co_return;
    context->catalog()->reset();
    context->catalog()->removeLineCache();
    context->profiles()->clear();
    // The root shows the login screen once the session is signed out; this
    // page goes with the signed-in area.
    co_await context->session()->logout();
}

QCoro::Task<> SettingsController::_checkUpdate() {
    if (m_checking || !m_context) co_return;
    QPointer<SettingsController> self(this);
    m_checking = true;
    emit changed();
    RemoteConfig *config = m_context->remoteConfig();
    const QString panel = m_context->panelBaseUrl();
    co_await config->refresh(true);
    if (!self) co_return;
    QCoro::Task<std::optional<UpdateInfo>> check = Updater::check(Updater::manifest(config->data()), panel);
    const std::optional<UpdateInfo> info = co_await std::move(check);
    if (!self) co_return;
    m_checking = false;
    emit changed();
    if (!info) {
        emit notice(upToDate);
        co_return;
    }
    emit updateOffered(info->versionName);
    if (!m_host) co_return;
    QCoro::Task<> dialog = UpdateDialog::show(m_host->presenter(PageHost::Update), *info);
    co_await std::move(dialog);
}
