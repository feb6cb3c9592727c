#include "core/catalog_draft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h> // AT_FDCWD
#endif

#include "core/clock.h"
#include "core/durable.h"
#include "core/json.h"

namespace {

QMutex &draftsMutex() {
    static QMutex m;
    return m;
}

QSet<QString> &drafts() {
    static QSet<QString> s;
    return s;
}

bool writeSynced(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size() && Durable::syncFile(file);
}

bool syncExisting(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && Durable::syncFile(file);
}

// Puts the folder `fresh` in the place of `dir` in one step, and leaves the
// old contents under the name `fresh`. Where the file system cannot swap two
// folders, it takes two renames; a stop between them leaves the old folder
// under "<id>.old-…", which the next start puts back (the catalogue's sweep).
bool swapFolders(const QString &fresh, const QString &dir) {
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(dir);
    if (!QFileInfo::exists(dir)) return std::rename(from.constData(), to.constData()) == 0;
#if defined(Q_OS_LINUX)
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#elif defined(Q_OS_MACOS)
    if (::renamex_np(from.constData(), to.constData(), RENAME_SWAP) == 0) return true;
    if (errno != ENOTSUP && errno != EINVAL) return false;
#endif
    const QByteArray old = QFile::encodeName(dir + QStringLiteral(".old-") + QFileInfo(fresh).suffix());
    if (std::rename(to.constData(), old.constData()) != 0) return false;
    if (std::rename(from.constData(), to.constData()) != 0) {
        std::rename(old.constData(), to.constData());
        return false;
    }
    return std::rename(old.constData(), from.constData()) == 0 ||
           QDir(QFile::decodeName(old)).removeRecursively();
}

} // namespace

QMutex &CatalogDraft::serial() {
    static QMutex m;
    return m;
}

QThreadPool &CatalogDraft::writer() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

const QString &CatalogDraft::writeError() {
    static const QString s = QStringLiteral("No se pudo guardar el catálogo en el disco");
    return s;
}

CatalogDraft::CatalogDraft(QString dir, std::unique_ptr<QTemporaryDir> folder)
    : m_dir(std::move(dir)), m_path(QDir::cleanPath(folder->path())), m_folder(std::move(folder)) {}

CatalogDraft::~CatalogDraft() {
    m_folder.reset();
    QMutexLocker lock(&draftsMutex());
    drafts().remove(m_path);
}

std::shared_ptr<CatalogDraft> CatalogDraft::open(const QString &dir) {
    if (dir.isEmpty() || !QDir().mkpath(QFileInfo(dir).path())) return nullptr;
    // Registered as it is made, so that a sweep never takes it for a leftover.
    QMutexLocker lock(&draftsMutex());
    auto folder = std::make_unique<QTemporaryDir>(dir + QStringLiteral(".tmp-XXXXXX"));
    if (!folder->isValid()) return nullptr;
    drafts().insert(QDir::cleanPath(folder->path()));
    lock.unlock();
    // Removing a folder of lists takes a while; never on the interface thread.
    return std::shared_ptr<CatalogDraft>(new CatalogDraft(dir, std::move(folder)), [](CatalogDraft *draft) {
        writer().start([draft] { delete draft; });
    });
}

void CatalogDraft::discard() {
    m_folder.reset();
}

bool CatalogDraft::inUse(const QString &path) {
    QMutexLocker lock(&draftsMutex());
    return drafts().contains(QDir::cleanPath(path));
}

CatalogWriteOutcome CatalogDraft::commit(const std::shared_ptr<CatalogWriteGate> &gate, quint64 generation) {
    QMutexLocker serialLock(&serial());
    bool written = true;
    for (const QFileInfo &file : QDir(m_path).entryInfoList(QDir::Files | QDir::Hidden))
        written = written && syncExisting(file.filePath());
    Json meta = Json::object();
    const qint64 now = Clock::nowMs();
    meta["live"] = now;
    meta["vod"] = now;
    written = written && writeSynced(filePath(QStringLiteral("meta.json")), jsonText(meta).toUtf8());
    if (!written) return {CatalogWriteOutcome::failed, writeError()};
    Durable::syncFolder(m_path);

    QMutexLocker lock(&gate->mutex);
    if (gate->generation != generation) return {CatalogWriteOutcome::abandoned, QString()};
    if (!swapFolders(m_path, m_dir)) return {CatalogWriteOutcome::failed, writeError()};
    lock.unlock();
    Durable::syncFolder(QFileInfo(m_dir).path());
    // The draft's name now holds the old contents.
    m_folder.reset();
    return {};
}
