/*
 * Holds one process-wide slot per native service and supplies the default behaviour of
 * PreferenceStore. The register functions store a pointer in the shared registry and the matching
 * getters hand back that same pointer. The typed preference reads are built on the virtual
 * contains() and value(), and the document and batch writes on setValue(), so a concrete store
 * needs to supply only the basic operations.
 */
#include "core/native_services.h"

namespace {
struct Registry {
    AppInfo *appInfo = nullptr;
    ScreenInfo *screenInfo = nullptr;
    PreferenceStore *preferences = nullptr;
    UrlOpener *urlOpener = nullptr;
    KeepAwake *keepAwake = nullptr;
    WindowManager *windowManager = nullptr;
    CredentialStore *credentials = nullptr;
};
// Created on first use, so a service can be registered even while other static objects are still
// being initialised.
Registry &registry() {
    static Registry r;
    return r;
}
} // namespace

bool PreferenceStore::setValues(const QList<QPair<QString, QVariant>> &values) {
    bool ok = true;
    // setValue() stands before `&& ok` so that it runs for each pair even after a failure: if the
    // second of three fails, the third is still written and the result is false. An empty list
    // gives true.
    for (const auto &kv : values)
        ok = setValue(kv.first, kv.second) && ok;
    return ok;
}

// By default documents share the keys of ordinary values, so a document and a preference of the
// same name would overwrite each other.
std::optional<QString> PreferenceStore::document(const QString &name) {
    return getString(name);
}

bool PreferenceStore::setDocument(const QString &name, const QString &text) {
    return setValue(name, text);
}

// Asking contains() first keeps a stored empty string distinct from an absent key.
std::optional<QString> PreferenceStore::getString(const QString &key) const {
    if (!contains(key)) return std::nullopt;
    return value(key).toString();
}

// Text that holds a number converts, so "12" gives 12, while "abc" gives no value rather than 0.
std::optional<qint64> PreferenceStore::getInt(const QString &key) const {
    if (!contains(key)) return std::nullopt;
    bool ok = false;
    const qint64 v = value(key).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const {
    if (!contains(key)) return std::nullopt;
    bool ok = false;
    const double v = value(key).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Accepts a real boolean or its text or number form: " TRUE " and 1 give true, 0 gives false.
// Anything else, such as 2 or "yes", gives no value, where QVariant's own toBool() would call it
// true.
std::optional<bool> PreferenceStore::getBool(const QString &key) const {
    if (!contains(key)) return std::nullopt;
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
    return std::nullopt;
}

// Registering again replaces the earlier pointer without deleting it, and null empties the slot;
// the other register functions work the same way.
void NativeServices::registerAppInfo(AppInfo *s) {
    registry().appInfo = s;
}
void NativeServices::registerScreenInfo(ScreenInfo *s) {
    registry().screenInfo = s;
}
void NativeServices::registerPreferences(PreferenceStore *s) {
    registry().preferences = s;
}
void NativeServices::registerUrlOpener(UrlOpener *s) {
    registry().urlOpener = s;
}
void NativeServices::registerKeepAwake(KeepAwake *s) {
    registry().keepAwake = s;
}
void NativeServices::registerWindowManager(WindowManager *s) {
    registry().windowManager = s;
}
void NativeServices::registerCredentials(CredentialStore *s) {
    registry().credentials = s;
}
// Null until a service has been registered, as with each getter below.
AppInfo *NativeServices::appInfo() {
    return registry().appInfo;
}
ScreenInfo *NativeServices::screenInfo() {
    return registry().screenInfo;
}
PreferenceStore *NativeServices::preferences() {
    return registry().preferences;
}
UrlOpener *NativeServices::urlOpener() {
    return registry().urlOpener;
}
KeepAwake *NativeServices::keepAwake() {
    return registry().keepAwake;
}
WindowManager *NativeServices::windowManager() {
    return registry().windowManager;
}
CredentialStore *NativeServices::credentials() {
    return registry().credentials;
}
