#pragma once
// The checker's throw-away catalogue cache. It must not outlive the run,
// however the run ends: it goes when the command is over, when the checker
// is stopped with Ctrl-C or a termination signal, and a folder left by a run
// that was killed outright is removed by the next run.

#include <QString>

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }

    // The name every scratch folder starts with, followed by the process id.
    static QString prefix();
    // Removes the scratch folders of runs that are no longer running.
    static void sweep();

private:
    QString m_path;
};
