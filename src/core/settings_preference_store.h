#pragma once
// Preferences over QSettings' INI format, in the per-user config folder.
//
// Values live in memory; a change is written to the file shortly after, on
// a writer thread, together with the changes around it: a resume point
// saved every few seconds or a run of favourite toggles never rewrites the
// file on the interface thread. A write goes to a new file that is synced to
// the disk before it replaces the old one, so a crash or a power cut leaves
// the old file or the new one, whole. Pending changes are written at once
// on flush() (sign-out, profile switch) and waited for at the end of the
// run (waitForWrites, and the destructor).
//
// The file and its folder are the owner's alone (0600, 0700). Documents
// (the remote configuration) live in files of their own beside it, written
// only when their text changes; a copy that an older version kept among the
// values is moved to its file the first time it is read.

#include <QHash>
#include <QMap>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <memory>

#include "core/native_services.h"

class MIRAVO_EXPORT SettingsPreferenceStore : public PreferenceStore {
public:
    // The standard per-user file of this application.
    SettingsPreferenceStore();
    // A given file (tests, tools).
    explicit SettingsPreferenceStore(const QString &path);
    ~SettingsPreferenceStore() override;

    bool contains(const QString &key) const override;
    QVariant value(const QString &key) const override;
    bool setValue(const QString &key, const QVariant &value) override;
    bool remove(const QString &key) override;
    // One change for all values: they reach the file in the same write.
    bool setValues(const QList<QPair<QString, QVariant>> &values) override;
    void flush() override;
    bool waitForWrites() override;
    std::optional<QString> document(const QString &name) override;
    bool setDocument(const QString &name, const QString &text) override;

    QString fileName() const { return m_path; }
    // The file that holds document `name`.
    QString documentPath(const QString &name) const;
    // Larger files are not a document of this app and read as none.
    static constexpr qint64 maxDocumentBytes = qint64(64) << 20;
    // How long changes are gathered before they are written.
    void setWriteDelay(std::chrono::milliseconds delay) { m_timer.setInterval(delay); }

private:
    struct Disk;
    void changed();
    void startWrite();

    QString m_path;
    QMap<QString, QVariant> m_values;
    QHash<QString, QByteArray> m_documentDigests; // of the text each document file holds
    quint64 m_version = 0;                        // bumped by every change
    quint64 m_sentVersion = 0;                    // the last version handed to the writer
    std::shared_ptr<Disk> m_disk;                 // shared with the writer jobs
    QThreadPool m_writer;
    QTimer m_timer;
};
