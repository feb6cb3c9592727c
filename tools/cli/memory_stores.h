/*
 * Two hash tables behind core's store interfaces, so that a Session can run without touching the
 * disk. Commands fill values directly before the session reads it, or leave it empty and sign in.
 * The session holds only pointers, so the stores must outlive it.
 */
#pragma once
// The checker keeps nothing: a session's preferences and credentials live in
// memory for the run only.

#include <QHash>
#include <QString>
#include <QVariant>

#include "core/native_services.h"

class MemoryPreferences : public PreferenceStore {
public:
    QHash<QString, QVariant> values;
    bool contains(const QString &key) const override { return values.contains(key); }
    QVariant value(const QString &key) const override { return values.value(key); }
    bool setValue(const QString &key, const QVariant &value) override {
        values.insert(key, value);
        return true;
    }
    // True only when the key was there.
    bool remove(const QString &key) override { return values.remove(key) > 0; }
};

class MemoryCredentials : public CredentialStore {
public:
    QHash<QString, QString> values;
    // The status tells a missing key from one stored with an empty value. Nothing is awaited
    // inside, so the answer does not wait on any event.
    QCoro::Task<Result> read(const QString &key) override {
        if (!values.contains(key)) co_return Result{Status::NotFound, {}};
        co_return Result{Status::Found, values.value(key)};
    }
    QCoro::Task<bool> write(const QString &key, const QString &value) override {
        values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(const QString &key) override {
        values.remove(key);
        co_return true;
    }
};
