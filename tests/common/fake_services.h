/*
 * Keeps preferences, credentials and window state in public members, so a test can seed or inspect
 * them directly and switch failures on with a flag. The flags act only inside the interface
 * methods; direct access to the maps goes past them.
 */
#pragma once
// In-memory stand-ins for the native services, for tests that need to see or
// steer what the app does with them.

#include <QHash>
#include <QList>
#include <QVariant>

#include "core/native_services.h"

class MemoryPreferences : public PreferenceStore {
public:
    QHash<QString, QVariant> values;
    bool failWrites = false;
    bool contains(const QString &key) const override { return values.contains(key); }
    QVariant value(const QString &key) const override { return values.value(key); }
    bool setValue(const QString &key, const QVariant &value) override {
        // A refused write leaves the old value in place. The flag covers setValue() only, and
        // remove() still succeeds.
        if (failWrites) return false;
        values.insert(key, value);
        return true;
    }
    bool remove(const QString &key) override {
        values.remove(key);
        return true;
    }
};

// None of these coroutines awaits anything, so each runs to its end without suspending.
// Unavailability is tested before the lookup and so hides whether a key exists.
class MemoryCredentials : public CredentialStore {
public:
    QHash<QString, QString> values;
    bool unavailable = false;
    QCoro::Task<Result> read(const QString &key) override {
        if (unavailable) co_return Result{Status::Unavailable, {}};
        if (!values.contains(key)) co_return Result{Status::NotFound, {}};
        co_return Result{Status::Found, values.value(key)};
    }
    QCoro::Task<bool> write(const QString &key, const QString &value) override {
        if (unavailable) co_return false;
        values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(const QString &key) override {
        if (unavailable) co_return false;
        values.remove(key);
        co_return true;
    }
};

// A window that only remembers whether it is full screen, and every change.
class MemoryWindow : public WindowManager {
public:
    bool full = false;
    // Gets an entry on each call, even when the state does not change.
    QList<bool> sets;
    void show() override {}
    void focus() override {}
    bool isFullScreen() const override { return full; }
    void setFullScreen(bool on) override {
        full = on;
        sets << on;
    }
};
