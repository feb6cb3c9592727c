#include "core/settings_preference_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

#include "core/debug_log.h"
#include "core/durable.h"
#include "core/private_files.h"

// What the writer jobs share with the store.
struct SettingsPreferenceStore::Disk {
    QMutex mutex;
    quint64 writtenVersion = 0; // the newest version on disk
    bool lastWriteOk = true;
};

namespace {

// The whole set of values into a new file beside `path`, synced, then
// renamed over it.
bool writeFile(const QString &path, const QMap<QString, QVariant> &values) {
    if (!PrivateFiles::makeFolder(QFileInfo(path).path())) return false;
    const QString fresh = path + QStringLiteral(".new");
    QFile::remove(fresh);
    {
        // Made for the owner only before QSettings fills it: QSettings keeps
        // the permissions of the file it writes over.
        QFile made(fresh);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    {
        QSettings settings(fresh, QSettings::IniFormat);
        settings.clear();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError) return false;
    }
    QFile file(fresh);
    // QSettings writes nothing for no values; an empty file stands for them.
    if (!file.open(QIODevice::ReadWrite) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        !Durable::syncFile(file))
        return false;
    file.close();
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    Durable::syncFolder(QFileInfo(path).path());
    return true;
}

} // namespace

SettingsPreferenceStore::SettingsPreferenceStore()
    : SettingsPreferenceStore(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                              QStringLiteral("/preferences.ini")) {}

SettingsPreferenceStore::SettingsPreferenceStore(const QString &path)
    : m_path(path), m_disk(std::make_shared<Disk>()) {
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        m_values.insert(key, settings.value(key));
    // One writer, so that the writes reach the file in the order of the changes.
    m_writer.setMaxThreadCount(1);
    m_timer.setSingleShot(true);
    m_timer.setInterval(std::chrono::milliseconds(400));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { startWrite(); });
}

SettingsPreferenceStore::~SettingsPreferenceStore() {
    waitForWrites();
}

bool SettingsPreferenceStore::contains(const QString &key) const {
    return m_values.contains(key);
}

QVariant SettingsPreferenceStore::value(const QString &key) const {
    return m_values.value(key);
}

bool SettingsPreferenceStore::setValue(const QString &key, const QVariant &value) {
    m_values.insert(key, value);
    changed();
    return true;
}

bool SettingsPreferenceStore::setValues(const QList<QPair<QString, QVariant>> &values) {
    for (const auto &kv : values)
        m_values.insert(kv.first, kv.second);
    changed();
    return true;
}

bool SettingsPreferenceStore::remove(const QString &key) {
    if (m_values.remove(key) == 0) return true;
    changed();
    return true;
}

void SettingsPreferenceStore::changed() {
    ++m_version;
    if (!m_timer.isActive()) m_timer.start();
}

void SettingsPreferenceStore::flush() {
    m_timer.stop();
    startWrite();
}

void SettingsPreferenceStore::startWrite() {
    if (m_sentVersion == m_version) return;
    m_sentVersion = m_version;
    // The map is shared, not copied, until the next change.
    (void)QtConcurrent::run(&m_writer, [path = m_path, values = m_values, version = m_version,
                                        disk = m_disk] {
        QMutexLocker lock(&disk->mutex);
        if (disk->writtenVersion >= version) return;
        disk->lastWriteOk = writeFile(path, values);
        if (disk->lastWriteOk)
            disk->writtenVersion = version;
        else
            DebugLog::write(QStringLiteral("preferencias: "), QStringLiteral("no se pudo guardar ") + path);
    });
}

bool SettingsPreferenceStore::waitForWrites() {
    flush();
    m_writer.waitForDone();
    QMutexLocker lock(&m_disk->mutex);
    return m_disk->lastWriteOk && m_disk->writtenVersion == m_version;
}

QString SettingsPreferenceStore::documentPath(const QString &name) const {
    return QFileInfo(m_path).path() + QLatin1Char('/') + name + QStringLiteral(".json");
}

std::optional<QString> SettingsPreferenceStore::document(const QString &name) {
    QFile file(documentPath(name));
    if (file.open(QIODevice::ReadOnly)) {
        if (file.size() > maxDocumentBytes) return std::nullopt;
        const QByteArray bytes = file.read(maxDocumentBytes);
        m_documentDigests.insert(name, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        // A copy among the values is an older version's, and out of date.
        if (m_values.remove(name) > 0) changed();
        return QString::fromUtf8(bytes);
    }
    // Kept among the values by an older version: moved to its own file, so
    // that it is not rewritten with every change of a value.
    if (!m_values.contains(name)) return std::nullopt;
    const QString text = m_values.value(name).toString();
    setDocument(name, text);
    return text;
}

bool SettingsPreferenceStore::setDocument(const QString &name, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    const QString path = documentPath(name);
    if (m_documentDigests.value(name) != digest || !QFileInfo::exists(path)) {
        if (!PrivateFiles::makeFolder(QFileInfo(path).path()) || !PrivateFiles::write(path, bytes)) {
            DebugLog::write(QStringLiteral("preferencias: "), QStringLiteral("no se pudo guardar ") + path);
            return false;
        }
        m_documentDigests.insert(name, digest);
    }
    if (m_values.remove(name) > 0) changed();
    return true;
}
