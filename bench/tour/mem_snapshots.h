#pragma once
// Where the memory sits at chosen moments of the tour: each snapshot copies
// /proc/self/smaps (every mapping with its resident, anonymous and dirty
// sizes) and the allocator's own report (malloc_info, one entry per arena)
// into a folder, and prints a one-line summary. A watcher thread samples the
// resident size every 20 ms and copies smaps and malloc_info each time a new
// peak passes the last one by 4 MB, so the folder also holds the composition
// of the highest point (the catalogue load), which no page shows.
//
// bench/tour/smaps_summary.py reads the folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace bench {

class MemSnapshots {
public:
    explicit MemSnapshots(QString dir) : m_dir(std::move(dir)) {
        if (m_dir.isEmpty()) return;
        QDir().mkpath(m_dir);
        m_watcher = std::thread([this] { watch(); });
    }
    ~MemSnapshots() {
        m_stop = true;
        if (m_watcher.joinable()) m_watcher.join();
    }
    bool enabled() const { return !m_dir.isEmpty(); }

    // Copies the mappings and the allocator's report under `label`; with a
    // window, also counts its items by type (all, and those shown) and keeps
    // a picture of it (after the memory figures, which it would disturb).
    void take(const QString &label, QQuickWindow *window = nullptr) {
        if (!enabled()) return;
        std::lock_guard lock(m_mutex);
        const QString base = m_dir + QStringLiteral("/%1-").arg(m_count++, 2, 10, QLatin1Char('0')) +
                             QString(label).replace(QLatin1Char(' '), QLatin1Char('_'));
        copy(QStringLiteral("/proc/self/smaps"), base + QStringLiteral(".smaps"));
        copy(QStringLiteral("/proc/self/status"), base + QStringLiteral(".status"));
        mallocInfo(base + QStringLiteral(".malloc.xml"));
        threadNames(base + QStringLiteral(".threads"));
#ifdef __GLIBC__
        const struct mallinfo2 mi = mallinfo2();
        std::printf(
            "  [mem %s] malloc: arenas %.1f MB (in use %.1f, free %.1f), mmapped %.1f MB in %zu blocks\n",
            qPrintable(label), double(mi.arena) / 1048576.0, double(mi.uordblks) / 1048576.0,
            double(mi.fordblks) / 1048576.0, double(mi.hblkhd) / 1048576.0, mi.hblks);
        std::fflush(stdout);
#endif
        if (!window) return;
        census(window->contentItem(), base + QStringLiteral(".items"));
        window->grabWindow().save(base + QStringLiteral(".png"));
    }

private:
    static void copy(const QString &from, const QString &to) {
        QFile in(from);
        QFile out(to);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
    }
    static void census(QQuickItem *root, const QString &to) {
        QMap<QByteArray, std::pair<int, int>> byType; // all, shown
        int all = 0, shown = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            auto &n = byType[QByteArray(item->metaObject()->className()).split('_').first()];
            ++n.first, ++all;
            if (item->isVisible()) ++n.second, ++shown;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(root);
        QFile out(to);
        if (!out.open(QIODevice::WriteOnly)) return;
        out.write(QByteArray("all ") + QByteArray::number(all) + " shown " + QByteArray::number(shown) +
                  "\n");
        for (auto it = byType.cbegin(); it != byType.cend(); ++it)
            out.write(QByteArray::number(it->first) + " " + QByteArray::number(it->second) + " " + it.key() +
                      "\n");
    }

    // One line per thread: its name, as the kernel knows it.
    static void threadNames(const QString &to) {
        QFile out(to);
        if (!out.open(QIODevice::WriteOnly)) return;
        const QStringList tasks =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly)) out.write(comm.readAll());
        }
    }
    static void mallocInfo(const QString &to) {
#ifdef __GLIBC__
        if (FILE *f = std::fopen(QFile::encodeName(to).constData(), "w")) {
            malloc_info(0, f);
            std::fclose(f);
        }
#else
        Q_UNUSED(to);
#endif
    }
    static long rssKb() {
        // Field 2 of statm is the resident size in pages.
        FILE *f = std::fopen("/proc/self/statm", "r");
        if (!f) return 0;
        long size = 0, resident = 0;
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
        return resident * 4;
    }
    void watch() {
        long best = 0;
        while (!m_stop) {
            const long now = rssKb();
            if (now > best + 4096) {
                best = now;
                std::lock_guard lock(m_mutex);
                copy(QStringLiteral("/proc/self/smaps"), m_dir + QStringLiteral("/peak.smaps"));
                mallocInfo(m_dir + QStringLiteral("/peak.malloc.xml"));
                QFile f(m_dir + QStringLiteral("/peak.txt"));
                if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::number(qlonglong(now)) + " kB\n");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QString m_dir;
    int m_count = 0;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_watcher;
};

} // namespace bench
