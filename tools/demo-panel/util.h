// Small helpers shared by the demo panel: deterministic hashing and clocks.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace demo {

// splitmix64 finaliser: cheap, well mixed, and stable across platforms, so the
// generated line is the same on every machine for the same seed.
constexpr quint64 mix(quint64 x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

constexpr quint64 hash3(quint64 seed, quint64 salt, quint64 i) {
    return mix(seed ^ mix(salt ^ mix(i)));
}

inline quint64 hashText(const QString &s) {
    quint64 h = 1469598103934665603ULL;
    for (QChar c : s) {
        h ^= c.unicode();
        h *= 1099511628211ULL;
    }
    return mix(h);
}

inline qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}
inline qint64 nowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

// Picks an element of a C array by a hash value.
template <typename T, size_t N> const T &pick(const T (&arr)[N], quint64 h) {
    return arr[h % N];
}

} // namespace demo
