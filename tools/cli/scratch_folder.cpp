/*
 * Makes a temporary folder with the process id in its name and sees to its removal. The
 * constructor sweeps leftovers of dead processes, creates the folder, publishes its path in
 * `current` and installs the signal handlers; the destructor withdraws the path and deletes the
 * folder. On Unix a signal only writes its number to a pipe; the event loop reads it, deletes the
 * folder and exits with 128 plus that number, so SIGINT (2) ends with 130.
 */
#include "scratch_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString current;

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    // Only what is safe inside a signal handler: the folder is removed by the
    // event loop, which wakes up on this byte.
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Ctrl-C, termination and a closed terminal end the run through the event
// loop, which removes the folder first.
void catchSignals() {
    static bool done = false;
    // When the pipe fails, `done` stays false, the signals keep their former action, and the next
    // folder tries again.
    if (done || ::pipe(signalPipe) != 0) return;
    done = true;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char signal = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &signal, 1);
        if (!current.isEmpty()) QDir(current).removeRecursively();
        ::_exit(128 + signal);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

bool running(qint64 pid) {
    // Signal 0 only probes. EPERM means the process exists under another user, so its folder must
    // stay.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
#else
void catchSignals() {}
bool running(qint64) {
    // Without a probe every process counts as running, so sweep() deletes nothing here.
    return true;
}
#endif

} // namespace

QString ScratchFolder::prefix() {
    return QStringLiteral("miravo-cli-cache-");
}

void ScratchFolder::sweep() {
    static const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(prefix()) +
                                         QStringLiteral("(\\d+)-"));
    const QDir temp = QDir::temp();
    for (const QString &entry :
         temp.entryList({prefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (m.hasMatch() && !running(m.captured(1).toLongLong()))
            QDir(temp.filePath(entry)).removeRecursively();
    }
}

ScratchFolder::ScratchFolder() {
    sweep();
    QTemporaryDir dir(QDir::temp().filePath(prefix() + QString::number(QCoreApplication::applicationPid()) +
                                            QStringLiteral("-XXXXXX")));
    if (!dir.isValid()) return;
    // `dir` is a local: with auto-remove on, the folder would vanish when the constructor returns.
    dir.setAutoRemove(false);
    m_path = dir.path();
    current = m_path;
    catchSignals();
}

ScratchFolder::~ScratchFolder() {
    if (m_path.isEmpty()) return;
    // A later folder may have replaced `current`; its path must survive this one.
    if (current == m_path) current.clear();
    QDir(m_path).removeRecursively();
}
