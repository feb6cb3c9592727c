#pragma once
// Small measuring helpers shared by the benchmarks: elapsed milliseconds, a
// series of timings printed as mean, median and maximum, and writing a
// generated file.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Whether this process has a file mapped whose path contains `part` (Linux's
// /proc; false elsewhere).
inline bool mapped(const char *part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains(part)) return true;
    return false;
}

struct Figures {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    void print(const char *what) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double v : ms)
            sum += v;
        std::printf("%-46s n=%-5zu mean %7.2f ms  median %7.2f ms  max %7.2f ms\n", what, ms.size(),
                    sum / double(ms.size()), ms[ms.size() / 2], ms.back());
    }
};

} // namespace bench
