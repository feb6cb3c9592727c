/*
 * Each operation builds one QtKeychain job for the service name, hands it to run and suspends
 * until the job has finished. The coroutine owns the job, whose error and text are read after
 * that. Failures come back as a status or as false, not as exceptions.
 */
#include "core/keychain_credential_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include "core/debug_log.h"

KeychainCredentialStore::KeychainCredentialStore() {
    const QString instance = qEnvironmentVariable("MIRAVO_INSTANCE").trimmed();
    m_service = instance.isEmpty() ? QString::fromUtf8("Miravo TV")
                                   : QString::fromUtf8("Miravo TV (%1)").arg(instance);
}

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

namespace {
template <class JobT> QCoro::Task<QKeychain::Error> run(JobT *job) {
    // By default a QtKeychain job deletes itself once finished; here the caller's unique_ptr owns
    // it and still reads it after the signal.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}
} // namespace

QCoro::Task<CredentialStore::Result> KeychainCredentialStore::read(const QString &key) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    const QKeychain::Error error = co_await run(job.get());
    if (error == QKeychain::NoError) co_return Result{Status::Found, job->textData()};
    // A missing entry is kept apart from a keyring that could not answer; only the second is
    // logged.
    if (error == QKeychain::EntryNotFound) co_return Result{Status::NotFound, {}};
    DebugLog::write(QString::fromUtf8("credenciales: "), job->errorString());
    co_return Result{Status::Unavailable, {}};
}

QCoro::Task<bool> KeychainCredentialStore::write(const QString &key, const QString &value) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    const QKeychain::Error error = co_await run(job.get());
    if (error != QKeychain::NoError) DebugLog::write(QString::fromUtf8("credenciales: "), job->errorString());
    co_return error == QKeychain::NoError;
}

QCoro::Task<bool> KeychainCredentialStore::remove(const QString &key) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    const QKeychain::Error error = co_await run(job.get());
    // An entry that was not there counts as removed, since the wanted end state holds.
    co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
