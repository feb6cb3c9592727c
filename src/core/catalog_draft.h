#pragma once
// A new cache folder for one account, filled beside the account's own and
// put in its place in one step once it is complete: a stop at any moment
// leaves either the old cache or the new one, never a mix. A draft that is
// never committed goes with its files; one a stop left behind
// ("<id>.tmp-…") is swept at the next start.

#include <QMutex>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/export.h"

class QThreadPool;

// Lets a cache write see a reset that happened while it ran. The check and
// the rename happen under the lock, so nothing lands in a folder after the
// reset that abandoned its run.
struct CatalogWriteGate {
    QMutex mutex;
    quint64 generation = 0;
};

struct CatalogWriteOutcome {
    enum Result { written, failed, abandoned };
    Result result = written;
    QString error; // in Spanish, when failed
};

class MIRAVO_EXPORT CatalogDraft {
public:
    // A new, empty folder beside `dir` (the account's folder); none when it
    // cannot be made. Whoever lets go of the last reference, the folder of a
    // draft never committed is removed on the writer thread.
    static std::shared_ptr<CatalogDraft> open(const QString &dir);

    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

    // Syncs every file of the folder to the disk, adds "meta.json" with the
    // lists' time, and swaps the folder in for the account's, unless
    // `gate` has moved past `generation` since. The old contents go at once.
    CatalogWriteOutcome commit(const std::shared_ptr<CatalogWriteGate> &gate, quint64 generation);

    // Removes the folder, or what is left of it after a commit (on the
    // writer thread: a folder of lists takes a while).
    void discard();

    // Whether `path` is a draft still being filled; the sweep leaves it.
    static bool inUse(const QString &path);
    // Held by a commit and by the sweep, so that neither sees the other's
    // folders halfway through a swap.
    static QMutex &serial();
    // The one thread that writes and removes cache folders: writing waits on
    // the disk, and it never holds back the parse or the indexing.
    static QThreadPool &writer();
    static const QString &writeError();

    ~CatalogDraft();
    CatalogDraft(const CatalogDraft &) = delete;
    CatalogDraft &operator=(const CatalogDraft &) = delete;

private:
    CatalogDraft(QString dir, std::unique_ptr<QTemporaryDir> folder);
    QString m_dir;
    QString m_path;
    std::unique_ptr<QTemporaryDir> m_folder;
};
