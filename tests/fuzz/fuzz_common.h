#pragma once
// Shared pieces of the fuzz targets. Each target is one libFuzzer entry
// point; the same source also builds as a plain program that runs a folder
// of inputs once (the corpus tests, and machines without clang).
//
// Inputs that feed several readers at once are split into pieces on lines
// that hold "===" alone; missing pieces are empty.

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

#include "core/debug_log.h"
#include "core/http.h"

namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QByteArrayList pieces(const uint8_t *data, size_t size, int count) {
    QByteArrayList out;
    QByteArray rest = bytes(data, size);
    static const QByteArray separator = QByteArrayLiteral("\n===\n");
    while (out.size() < count - 1) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) break;
        out.append(rest.left(at));
        rest = rest.mid(at + separator.size());
    }
    out.append(rest);
    while (out.size() < count)
        out.append(QByteArray());
    return out;
}

// A whole answer with a status: a piece that starts with "!" answers 500
// with the rest, any other piece answers 200.
inline HttpResponse answer(const QByteArray &piece) {
    HttpResponse r;
    r.ok = true;
    r.status = piece.startsWith('!') ? 500 : 200;
    r.body = piece.startsWith('!') ? piece.mid(1) : piece;
    return r;
}

inline void serve(const QByteArray &piece) {
    Http::setLocalServer(
        [piece](const QByteArray &, const QUrl &, const QByteArray &) { return answer(piece); });
}

// The application object and a quiet, throw-away environment, once.
inline void start(int *argc, char ***argv) {
    static QCoreApplication *app = nullptr;
    if (app) return;
    QStandardPaths::setTestModeEnabled(true);
    app = new QCoreApplication(*argc, *argv);
    DebugLog::setSink([](const QString &) {});
}

// A broken promise of the code under test: stop so the fuzzer keeps the input.
inline void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace fuzz

#define MIRAVO_FUZZ_INIT                                                                                     \
    extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {                                           \
        fuzz::start(argc, argv);                                                                             \
        return 0;                                                                                            \
    }
