// Reading hostile outside documents: prints
//   - the time to read one object of 12,500 and of 100,000 keys, with
//     nlohmann's own ordered reader (the way documents were read before) and
//     with parseJson, uncapped and capped;
//   - the memory a movie list of 2,000,000 empty objects costs when every
//     element becomes a record (as before) and with the catalogue reader.
//
//   bench_json [--skip-slow]   (--skip-slow leaves out the old reader on
//                               100,000 keys, which takes tens of seconds)

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <climits>
#include <cstdio>
#include <functional>

#ifdef Q_OS_LINUX
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "../common/bench_figures.h"
#include "core/catalog_parse.h"
#include "core/json.h"
#include "core/json_read.h"
#include "core/models.h"

namespace {

QByteArray objectOf(int keys) {
    QByteArray out;
    out.reserve(qsizetype(keys) * 24);
    out += '{';
    for (int i = 0; i < keys; ++i) {
        if (i) out += ',';
        out += "\"key" + QByteArray::number(i) + "\":\"value " + QByteArray::number(i) + "\"";
    }
    out += '}';
    return out;
}

double timeOf(const std::function<bool()> &run, bool *ok) {
    QElapsedTimer t;
    t.start();
    *ok = run();
    return bench::msSince(t);
}

#ifdef Q_OS_LINUX
long residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Bytes the allocator has handed out, small blocks and mapped ones.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Runs `work` in a child process and prints the heap it holds at its end
// and how far its resident memory rose on the way.
void measure(const char *what, const std::function<qsizetype()> &work) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        malloc_trim(0);
        const size_t heapBefore = heapInUse();
        const long rssBefore = residentKb();
        QElapsedTimer t;
        t.start();
        const qsizetype records = work();
        const double ms = bench::msSince(t);
        const size_t heapAfter = heapInUse();
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::printf("%-44s %9lld records  held %8.1f MB  peak rise %8.1f MB  %8.1f ms\n", what,
                    static_cast<long long>(records), double(heapAfter - heapBefore) / 1048576.0,
                    double(u.ru_maxrss - rssBefore) / 1024.0, ms);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("%-44s failed (status %d)\n", what, status);
}
#endif

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bool skipSlow = app.arguments().contains(QStringLiteral("--skip-slow"));

    std::printf("one object of many keys (text sizes in brackets)\n");
    for (int keys : {12'500, 100'000}) {
        const QByteArray text = objectOf(keys);
        const std::string_view view(text.constData(), size_t(text.size()));
        std::printf("  %d keys [%.1f MB]\n", keys, double(text.size()) / 1048576.0);
        bool ok = false;
        if (keys <= 12'500 || !skipSlow) {
            const double before = timeOf(
                [&] {
                    const Json v = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
                    return !v.is_discarded() && v.size() == size_t(keys);
                },
                &ok);
            std::printf("    %-40s %10.2f ms  %s\n", "before: ordered reader", before,
                        ok ? "read" : "refused");
        }
        const double uncapped = timeOf(
            [&] {
                const auto v = parseJsonWithin(view, INT_MAX);
                return v && v->size() == size_t(keys);
            },
            &ok);
        std::printf("    %-40s %10.2f ms  %s\n", "after: parseJson without the key cap", uncapped,
                    ok ? "read" : "refused");
        JsonRefusal why = JsonRefusal::none;
        const double capped = timeOf([&] { return parseJson(text, &why).has_value(); }, &ok);
        std::printf("    %-40s %10.2f ms  %s\n", "after: parseJson (cap 10,000 keys)", capped,
                    ok                                ? "read"
                    : why == JsonRefusal::tooManyKeys ? "refused: too many keys"
                                                      : "refused");
    }

#ifdef Q_OS_LINUX
    std::printf("\na movie list of 2,000,000 empty objects\n");
    const QByteArray empties = "[" + QByteArray("{},").repeated(1'999'999) + "{}]";
    std::printf("  text %.1f MB\n", double(empties.size()) / 1048576.0);
    measure("  before: a record for every element", [&] {
        // The reading as it was: every element, empty or not, became a
        // record (what an empty object reads as, 2,000,000 times).
        static QList<Movie> kept;
        const Json empty = Json::object();
        for (int i = 0; i < 2'000'000; ++i)
            kept.append(Movie::fromNode(JsonNode(empty)));
        return kept.size();
    });
    measure("  after: CatalogParse::movies", [&] {
        static QList<Movie> kept;
        kept = CatalogParse::movies(empties);
        return kept.size();
    });
#endif
    return 0;
}
