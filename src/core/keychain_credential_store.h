#pragma once
// The line's password in the system keyring (Secret Service on Linux, the
// Keychain on macOS) through QtKeychain. Never falls back to a clear file.

#include "core/native_services.h"

class MIRAVO_EXPORT KeychainCredentialStore : public CredentialStore {
public:
    // The service name is "Miravo TV"; a demo or development run given
    // MIRAVO_INSTANCE=name keeps its entry apart as "Miravo TV (name)".
    KeychainCredentialStore();
    explicit KeychainCredentialStore(QString service);
    QCoro::Task<Result> read(const QString &key) override;
    QCoro::Task<bool> write(const QString &key, const QString &value) override;
    QCoro::Task<bool> remove(const QString &key) override;

private:
    QString m_service;
};
