/*
 * Makes folders and replaces files so that only their owner has access. A write fills a sibling
 * file ending in ".new", syncs and closes it, renames it over the target and then syncs the
 * folder. The folder set-up closes each app folder and its parents up to, but not including, the
 * user's base folder.
 */
#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

#include "core/durable.h"

namespace {

constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;

// Closes `leaf` and every folder between `base` and it; `base` itself (the
// user's ~/.config and the like) is not ours to change.
void closeFrom(const QString &base, const QString &leaf) {
    QString dir = QDir::cleanPath(leaf);
    const QString top = QDir::cleanPath(base);
    QFile::setPermissions(dir, kOwnerFolder);
    // The added slash keeps a sibling such as /home/u/.config-old from passing for a child of
    // /home/u/.config. A leaf outside the base has only its own permissions changed.
    if (top.isEmpty() || !dir.startsWith(top + QLatin1Char('/'))) return;
    for (dir = QFileInfo(dir).path(); dir.startsWith(top + QLatin1Char('/')); dir = QFileInfo(dir).path())
        QFile::setPermissions(dir, kOwnerFolder);
}

} // namespace

bool PrivateFiles::makeFolder(const QString &dir) {
    if (!QDir().mkpath(dir)) return false;
    return QFile::setPermissions(dir, kOwnerFolder);
}

void PrivateFiles::secureAppFolders() {
    const std::pair<QStandardPaths::StandardLocation, QStandardPaths::StandardLocation> places[] = {
        {QStandardPaths::GenericConfigLocation, QStandardPaths::AppConfigLocation},
        {QStandardPaths::GenericDataLocation, QStandardPaths::AppDataLocation},
        {QStandardPaths::GenericCacheLocation, QStandardPaths::CacheLocation},
    };
    for (const auto &[base, app] : places) {
        const QString dir = QStandardPaths::writableLocation(app);
        // A place that is unknown or cannot be made does not stop the others from being closed.
        if (dir.isEmpty() || !QDir().mkpath(dir)) continue;
        closeFrom(QStandardPaths::writableLocation(base), dir);
    }
}

bool PrivateFiles::write(const QString &path, const QByteArray &bytes) {
    const QString fresh = path + QStringLiteral(".new");
    // NewOnly refuses an existing file, so the leftover of an interrupted write has to go first.
    QFile::remove(fresh);
    QFile file(fresh);
    // Created for the owner only: the text is never readable by others, not
    // even for a moment.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile)) return false;
    if (file.write(bytes) != bytes.size() || !Durable::syncFile(file)) {
        file.close();
        QFile::remove(fresh);
        return false;
    }
    file.close();
    // On POSIX this replaces an existing target in one step; QFile::rename() would refuse to.
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(fresh);
        return false;
    }
    Durable::syncFolder(QFileInfo(path).path());
    return true;
}
