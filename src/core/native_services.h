#pragma once
// The native services the host program registers with the app: small
// interfaces here, real implementations in host/, fakes in the tests.

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

#include "core/export.h"

// Key-value preferences: strings, integers, reals and booleans. A write is
// seen by every later read at once; it may reach the disk a little later
// (false when it could not be stored).
class MIRAVO_EXPORT PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual bool contains(const QString &key) const = 0;
    virtual QVariant value(const QString &key) const = 0;
    virtual bool setValue(const QString &key, const QVariant &value) = 0;
    virtual bool remove(const QString &key) = 0;
    // Writes several keys as one change: after a crash either all of them or
    // none are stored. The default writes them one by one (not atomic);
    // stores that can do better override it.
    virtual bool setValues(const QList<QPair<QString, QVariant>> &values);
    // Starts writing the pending changes now instead of after the usual
    // short delay (sign-out, profile switch); does not wait.
    virtual void flush() {}
    // Writes the pending changes and waits until they are on disk (end of
    // the run); false when a write failed.
    virtual bool waitForWrites() { return true; }

    // A larger document (the remote configuration) kept apart from the small
    // values, so that it is written only when it changes and not with every
    // change of a value. The default keeps it as a value under `name`.
    virtual std::optional<QString> document(const QString &name);
    // Stores a new copy; true once it is stored (at once: a caller may tell
    // others that it is kept).
    virtual bool setDocument(const QString &name, const QString &text);

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
};

// Secure store for the line's password (the system keyring).
class MIRAVO_EXPORT CredentialStore {
public:
    enum class Status { Found, NotFound, Unavailable };
    struct Result {
        Status status = Status::NotFound;
        QString value;
    };
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<Result> read(const QString &key) = 0;
    virtual QCoro::Task<bool> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<bool> remove(const QString &key) = 0;
};

class MIRAVO_EXPORT WindowManager {
public:
    virtual ~WindowManager() = default;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
};

// Keeps the display awake while video plays.
class MIRAVO_EXPORT KeepAwake {
public:
    virtual ~KeepAwake() = default;
    virtual void setEnabled(bool on) = 0;
};

class MIRAVO_EXPORT UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

class MIRAVO_EXPORT AppInfo {
public:
    virtual ~AppInfo() = default;
    virtual QString versionName() const = 0;
    virtual QString versionCode() const = 0;
    virtual QString osVersion() const = 0;
};

class MIRAVO_EXPORT ScreenInfo {
public:
    struct Display {
        QString name;
        QRect geometry;
        double scale = 1.0;
    };
    virtual ~ScreenInfo() = default;
    virtual QList<Display> displays() const = 0;
};

// Where the app finds its native services. The host registers them at
// start-up; tests register fakes. The registry does not own them.
class MIRAVO_EXPORT NativeServices {
public:
    static void registerAppInfo(AppInfo *s);
    static void registerScreenInfo(ScreenInfo *s);
    static void registerPreferences(PreferenceStore *s);
    static void registerUrlOpener(UrlOpener *s);
    static void registerKeepAwake(KeepAwake *s);
    static void registerWindowManager(WindowManager *s);
    static void registerCredentials(CredentialStore *s);

    static AppInfo *appInfo();
    static ScreenInfo *screenInfo();
    static PreferenceStore *preferences();
    static UrlOpener *urlOpener();
    static KeepAwake *keepAwake();
    static WindowManager *windowManager();
    static CredentialStore *credentials();
};
