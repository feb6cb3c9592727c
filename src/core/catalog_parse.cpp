#include "core/catalog_parse.h"

#include <QFile>
#include <QMutex>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

#include "core/json_read.h"
#include "core/list_report.h"
#include "core/sealed_file.h"

namespace {

using simdjson::dom::element;

constexpr qsizetype kDefaultPiece = 512 * 1024;
std::atomic<qsizetype> pieceSize{kDefaultPiece};

std::string_view viewOf(const QByteArray &b) {
    return {b.constData(), size_t(b.size())};
}

std::string_view withoutBom(std::string_view t) {
    if (t.size() >= 3 && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    return t;
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Short texts that repeat across a list (category ids, ratings, container
// extensions, genres) share one QString instead of one allocation each.
class Interner {
public:
    QString get(std::string_view s) {
        if (s.size() > kMaxLen) return QString::fromUtf8(s.data(), qsizetype(s.size()));
        const size_t h = std::hash<std::string_view>{}(s);
        for (size_t probe = 0; probe < 8; ++probe) {
            Slot &slot = m_slots[(h + probe) & (kSlots - 1)];
            if (!slot.used) {
                slot.used = true;
                slot.hash = h;
                slot.len = quint8(s.size());
                std::memcpy(slot.key, s.data(), s.size());
                slot.value = QString::fromUtf8(s.data(), qsizetype(s.size()));
                return slot.value;
            }
            if (slot.hash == h && slot.len == s.size() && std::memcmp(slot.key, s.data(), s.size()) == 0)
                return slot.value;
        }
        return QString::fromUtf8(s.data(), qsizetype(s.size())); // crowded: not worth more probing
    }

private:
    static constexpr size_t kMaxLen = 24;
    static constexpr size_t kSlots = 2048;
    struct Slot {
        size_t hash = 0;
        bool used = false;
        quint8 len = 0;
        char key[kMaxLen];
        QString value;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

QString interned(const SimdNode &n, Interner &in) {
    if (!n.error() && n.value_unsafe().is_string())
        return in.get(n.value_unsafe().get_string().value_unsafe());
    return asStr(n);
}

const QString &mp4() {
    static const QString s = QStringLiteral("mp4");
    return s;
}

// One-pass readers. Each maps a key to its slot; the first occurrence of a key
// wins, as a lookup by key on the whole object would give. The builders read
// the slots exactly as the records' fromNode reads the object.

struct LiveReader {
    using Record = LiveChannel;
    static constexpr int fieldCount = 8;
    static int slot(std::string_view k) {
        switch (k.size()) {
        case 3:
            return k == "num" ? 1 : -1;
        case 4:
            return k == "name" ? 2 : -1;
        case 9:
            return k == "stream_id" ? 0 : -1;
        case 10:
            return k == "tv_archive" ? 6 : -1;
        case 11:
            return k == "stream_icon" ? 3 : k == "category_id" ? 4 : -1;
        case 14:
            return k == "epg_channel_id" ? 5 : -1;
        case 19:
            return k == "tv_archive_duration" ? 7 : -1;
        default:
            return -1;
        }
    }
    static LiveChannel build(const std::array<SimdNode, fieldCount> &s, Interner &in) {
        return {asInt(s[0]),
                asInt(s[1]),
                asStr(s[2]).trimmed(),
                asStr(s[3]),
                interned(s[4], in),
                asStr(s[5]).trimmed(),
                asInt(s[6]) == 1,
                LiveChannel::archiveDuration(asInt(s[7])),
                {}};
    }
    static bool usable(const LiveChannel &c) { return c.id > 0; }
    template <class N> static LiveChannel fromNode(const N &o) { return LiveChannel::fromNode(o); }
};

struct MovieReader {
    using Record = Movie;
    static constexpr int fieldCount = 9;
    static int slot(std::string_view k) {
        switch (k.size()) {
        case 4:
            return k == "name" ? 1 : k == "tmdb" ? 8 : -1;
        case 5:
            return k == "added" ? 6 : -1;
        case 6:
            return k == "rating" ? 4 : -1;
        case 7:
            return k == "tmdb_id" ? 7 : -1;
        case 9:
            return k == "stream_id" ? 0 : -1;
        case 11:
            return k == "stream_icon" ? 2 : k == "category_id" ? 3 : -1;
        case 19:
            return k == "container_extension" ? 5 : -1;
        default:
            return -1;
        }
    }
    static Movie build(const std::array<SimdNode, fieldCount> &s, Interner &in) {
        QString ext = interned(s[5], in);
        if (ext.isEmpty()) ext = mp4();
        return {asInt(s[0]),        asStr(s[1]).trimmed(),     asStr(s[2]),
                interned(s[3], in), interned(s[4], in),        std::move(ext),
                asInt(s[6]),        asStr(orElse(s[7], s[8])), {}};
    }
    static bool usable(const Movie &m) { return m.id > 0; }
    template <class N> static Movie fromNode(const N &o) { return Movie::fromNode(o); }
};

struct SeriesReader {
    using Record = Series;
    static constexpr int fieldCount = 11;
    static int slot(std::string_view k) {
        switch (k.size()) {
        case 3:
            return k == "num" ? 1 : -1;
        case 4:
            return k == "name" ? 2 : k == "plot" ? 6 : -1;
        case 5:
            return k == "cover" ? 3 : k == "genre" ? 7 : -1;
        case 6:
            return k == "rating" ? 5 : -1;
        case 9:
            return k == "series_id" ? 0 : -1;
        case 11:
            return k == "category_id" ? 4 : k == "releaseDate" ? 8 : -1;
        case 12:
            return k == "release_date" ? 9 : -1;
        case 13:
            return k == "last_modified" ? 10 : -1;
        default:
            return -1;
        }
    }
    static Series build(const std::array<SimdNode, fieldCount> &s, Interner &in) {
        return {asInt(s[0]), asInt(s[1]),        asStr(s[2]).trimmed(),
                asStr(s[3]), interned(s[4], in), interned(s[5], in),
                asStr(s[6]), interned(s[7], in), asStr(orElse(s[8], s[9])),
                asInt(s[10])};
    }
    static bool usable(const Series &s) { return s.id > 0; }
    template <class N> static Series fromNode(const N &o) { return Series::fromNode(o); }
};

struct CategoryReader {
    using Record = Category;
    static constexpr int fieldCount = 2;
    static int slot(std::string_view k) {
        if (k == "category_id") return 0;
        if (k == "category_name") return 1;
        return -1;
    }
    static Category build(const std::array<SimdNode, fieldCount> &s, Interner &) {
        return {asStr(s[0]), asStr(s[1]).trimmed()};
    }
    static bool usable(const Category &c) { return !c.id.trimmed().isEmpty(); }
    template <class N> static Category fromNode(const N &o) { return Category::fromNode(o); }
};

// The cache files of a playlist line hold, beside a panel's fields, each
// entry's own address and headers (playlist_cache.h). Only these readers
// take them: a panel's answers never decide where a stream plays from.
int sourceSlot(std::string_view k, int first) {
    if (k == "url") return first;
    if (k == "user_agent") return first + 1;
    if (k == "referrer") return first + 2;
    if (k == "catchup_source") return first + 3;
    return -1;
}

std::string_view rawText(const SimdNode &n) {
    if (!n.error() && n.value_unsafe().is_string()) return n.value_unsafe().get_string().value_unsafe();
    return {};
}

QByteArrayView bytesView(std::string_view s) {
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

template <class Base> struct WithSource {
    using Record = typename Base::Record;
    static constexpr int fieldCount = Base::fieldCount + 4;
    static int slot(std::string_view k) {
        const int i = Base::slot(k);
        return i >= 0 ? i : sourceSlot(k, Base::fieldCount);
    }
    static Record build(const std::array<SimdNode, fieldCount> &s, Interner &in) {
        std::array<SimdNode, Base::fieldCount> base;
        std::copy(s.begin(), s.begin() + Base::fieldCount, base.begin());
        Record r = Base::build(base, in);
        constexpr size_t f = Base::fieldCount;
        r.source = StreamSource(bytesView(rawText(s[f])), bytesView(rawText(s[f + 1])),
                                bytesView(rawText(s[f + 2])), bytesView(rawText(s[f + 3])));
        return r;
    }
    static bool usable(const Record &r) { return Base::usable(r); }
    template <class N> static Record fromNode(const N &o) {
        Record r = Base::fromNode(o);
        r.source = StreamSource(asStr(o["url"]), asStr(o["user_agent"]), asStr(o["referrer"]),
                                asStr(o["catchup_source"]));
        return r;
    }
};

// How a text read as a list.
struct ListStatus {
    bool notJson = false;
    bool notList = false; // JSON of another shape
    bool tooMany = false; // more than maxListItems entries
};

bool tooManyItems(size_t items) {
    return items > size_t(CatalogParse::maxListItems);
}

// Appends the records of an array; gives its number of elements, or
// nothing when `root` is not an array.
template <class R>
std::optional<size_t> appendRecords(element root, QList<typename R::Record> &out, Interner &in) {
    simdjson::dom::array array;
    if (root.get_array().get(array)) return std::nullopt;
    const size_t items = array.size();
    if (tooManyItems(items)) return items;
    const qsizetype before = out.size();
    out.reserve(before + qsizetype(items));
    for (element e : array) {
        simdjson::dom::object o;
        if (e.get_object().get(o)) continue; // elements that are not objects are skipped
        std::array<SimdNode, R::fieldCount> s;
        for (simdjson::dom::key_value_pair field : o) {
            const int i = R::slot(field.key);
            if (i >= 0 && s[size_t(i)].error()) s[size_t(i)] = SimdNode(element(field.value));
        }
        typename R::Record record = R::build(s, in);
        if (R::usable(record)) out.append(std::move(record));
    }
    // A list of mostly empty or id-less entries gives its room back.
    if (out.capacity() - before > 2 * (out.size() - before) + 64) out.squeeze();
    return items;
}

// The exact reading of a whole text, for when the fast path gave up.
template <class R>
QList<typename R::Record> readWhole(const QByteArray &bytes, ListStatus *status = nullptr,
                                    bool cleaned = false, bool repaired = false) {
    using T = typename R::Record;
    ListStatus ignored;
    ListStatus &st = status ? *status : ignored;
    QList<T> out;
    const std::string_view text = withoutBom(viewOf(bytes));
    if (!repaired && countLoneSurrogates(text) > 0) {
        // One title with an escaped half of a surrogate pair would cost the
        // whole list (or read as some other character): the escape becomes
        // U+FFFD first.
        QByteArray copy(text.data(), qsizetype(text.size()));
        repairLoneSurrogates(copy.data(), size_t(copy.size()));
        return readWhole<R>(copy, status, cleaned, true);
    }
    simdjson::dom::parser parser;
    limitDepth(parser);
    element root;
    const simdjson::error_code error = parser.parse(text.data(), text.size(), true).get(root);
    if (!error) {
        Interner in;
        const std::optional<size_t> items = appendRecords<R>(root, out, in);
        st.notList = !items;
        st.tooMany = items && tooManyItems(*items);
        if (st.tooMany) out = QList<T>();
        return out;
    }
    if (error == simdjson::UTF8_ERROR && !cleaned)
        return readWhole<R>(CatalogParse::cleanUtf8(bytes), status, true, repaired);
    if (error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE) {
        // Valid JSON with a number simdjson cannot hold; nlohmann reads it as
        // a real, as the tolerant readers expect.
        const auto value = parseJson(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        if (value) {
            st.notList = !value->is_array();
            st.tooMany = value->is_array() && tooManyItems(value->size());
            if (st.notList || st.tooMany) return out;
            for (const Json &e : *value) {
                if (!e.is_object()) continue;
                T record = R::fromNode(JsonNode(e));
                if (R::usable(record)) out.append(std::move(record));
            }
            return out;
        }
    }
    st.notJson = true;
    return out;
}

// A text to read pieces from: bytes in memory, or a file read piece by piece
// (so that a cache load never holds a whole 50 MB file in memory).
class Source {
public:
    Source() = default;
    explicit Source(QByteArray bytes) : m_bytes(std::move(bytes)), m_size(size_t(m_bytes.size())) {}
    explicit Source(const QString &path) : m_file(std::make_shared<QFile>(path)) {
        if (m_file->open(QIODevice::ReadOnly))
            m_size = size_t(m_file->size());
        else
            *m_failed = true;
    }
    // A sealed file (sealed_file.h), opened with its key.
    explicit Source(std::shared_ptr<const SealedFile::Reader> sealed) : m_sealed(std::move(sealed)) {
        if (m_sealed)
            m_size = size_t(m_sealed->size());
        else
            *m_failed = true;
    }

    size_t size() const { return m_size; }
    bool failed() const { return *m_failed; }

    bool read(size_t offset, size_t len, char *dst) const {
        if (offset + len > m_size) return fail();
        if (m_sealed) return m_sealed->read(qint64(offset), qint64(len), dst) || fail();
        if (!m_file) {
            std::memcpy(dst, m_bytes.constData() + offset, len);
            return true;
        }
#ifdef Q_OS_UNIX
        const int fd = m_file->handle();
        size_t done = 0;
        while (done < len) {
            const ssize_t n = ::pread(fd, dst + done, len - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail();
            done += size_t(n);
        }
        return true;
#else
        QMutexLocker lock(m_fileMutex.get());
        return (m_file->seek(qint64(offset)) && m_file->read(dst, qint64(len)) == qint64(len)) || fail();
#endif
    }

    QByteArray all() const {
        if (!m_file && !m_sealed) return m_bytes;
        QByteArray out(qsizetype(m_size), Qt::Uninitialized);
        if (!read(0, m_size, out.data())) return {};
        return out;
    }

private:
    bool fail() const {
        *m_failed = true;
        return false;
    }
    QByteArray m_bytes;
    std::shared_ptr<QFile> m_file;
    std::shared_ptr<const SealedFile::Reader> m_sealed;
    size_t m_size = 0;
    std::shared_ptr<std::atomic<bool>> m_failed = std::make_shared<std::atomic<bool>>(false);
#ifndef Q_OS_UNIX
    std::shared_ptr<QMutex> m_fileMutex = std::make_shared<QMutex>();
#endif
};

struct Piece {
    size_t offset;
    size_t length;
    bool last;
};

// Cuts the text of a JSON array into pieces at "},{" between two elements,
// each about `piece` bytes. A cut inside a string or a nested value makes its
// piece fail to parse (an unclosed string or bracket), so a wrong cut is
// always noticed and the text is then read whole. No pieces: not an array.
std::vector<Piece> splitArray(const Source &src, size_t piece) {
    std::vector<Piece> out;
    const size_t size = src.size();
    char head[64];
    const size_t headLen = std::min(size, sizeof head);
    if (!src.read(0, headLen, head)) return out;
    size_t i = withoutBom({head, headLen}).data() - head;
    while (i < headLen && isJsonSpace(head[i]))
        ++i;
    if (i >= headLen || head[i] != '[') return out;

    constexpr size_t window = 64 * 1024;
    std::unique_ptr<char[]> buf(new char[window]);
    size_t pos = i + 1;
    while (size - pos > piece + piece / 2) {
        size_t found = std::string_view::npos;
        for (size_t w = pos + piece; w + 2 < size && found == std::string_view::npos; w += window - 2) {
            const size_t len = std::min(window, size - w);
            if (!src.read(w, len, buf.get())) return {};
            const size_t at = std::string_view(buf.get(), len).find("},{");
            if (at != std::string_view::npos) found = w + at;
        }
        if (found == std::string_view::npos) break;
        const size_t comma = found + 1;
        out.push_back({pos, comma - pos, false});
        pos = comma + 1;
    }
    out.push_back({pos, size - pos, true}); // the last piece carries the closing bracket
    return out;
}

// What one worker thread keeps between pieces.
struct Worker {
    Worker() { limitDepth(parser); }
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    Interner interner;

    // "[" + piece + "]" (the last piece brings its own "]"), padded for
    // simdjson; empty when the piece could not be read.
    std::string_view frame(const Source &src, const Piece &p) {
        const size_t len = p.length + (p.last ? 1 : 2);
        if (capacity < len) {
            capacity = len + len / 4;
            buffer.reset(new char[capacity + simdjson::SIMDJSON_PADDING]);
        }
        buffer[0] = '[';
        if (!src.read(p.offset, p.length, buffer.get() + 1)) return {};
        if (!p.last) buffer[len - 1] = ']';
        repairLoneSurrogates(buffer.get() + 1, p.length);
        std::memset(buffer.get() + len, 0, simdjson::SIMDJSON_PADDING);
        return {buffer.get(), len};
    }
};

class WorkerPool {
public:
    std::unique_ptr<Worker> take() {
        QMutexLocker lock(&m_mutex);
        if (m_free.empty()) return std::make_unique<Worker>();
        auto w = std::move(m_free.back());
        m_free.pop_back();
        return w;
    }
    void give(std::unique_ptr<Worker> w) {
        QMutexLocker lock(&m_mutex);
        m_free.push_back(std::move(w));
    }

private:
    QMutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_free;
};

// One list on its way through the pieces.
class AnyList {
public:
    virtual ~AnyList() = default;
    virtual size_t pieceCount() const = 0;
    virtual void run(size_t index, Worker &w) = 0;
};

template <class R> class Split : public AnyList {
public:
    using T = typename R::Record;

    explicit Split(Source src) : m_src(std::move(src)) {
        if (!m_src.failed()) m_pieces = splitArray(m_src, size_t(pieceSize.load()));
        m_results.resize(m_pieces.size());
        m_done.assign(m_pieces.size(), 0);
    }
    size_t pieceCount() const override { return m_pieces.size(); }
    void run(size_t index, Worker &w) override {
        if (m_failed.load(std::memory_order_relaxed)) return;
        try {
            element root;
            const std::string_view framed = w.frame(m_src, m_pieces[index]);
            if (framed.empty() || w.parser.parse(framed.data(), framed.size(), false).get(root)) {
                m_failed = true;
                return;
            }
            const size_t items = appendRecords<R>(root, m_results[index], w.interner).value_or(0);
            if (tooManyItems(m_items.fetch_add(items) + items)) {
                m_tooMany = true;
                m_failed = true;
                return;
            }
            drain(index);
        } catch (...) {
            m_failed = true;
        }
    }
    // The list, read the exact way when a piece failed. Sets `unreadable`
    // when the file could not be read; `status` tells how the text read.
    QList<T> finish(bool *unreadable, ListStatus *status) {
        if (m_tooMany) {
            m_results.clear();
            m_list.clear();
            if (status) status->tooMany = true;
            return {};
        }
        if (m_pieces.empty() || m_failed || m_drained != m_pieces.size()) {
            m_results.clear();
            m_list.clear();
            const QByteArray whole = m_src.all();
            if (m_src.failed()) {
                if (unreadable) *unreadable = true;
                return {};
            }
            return readWhole<R>(whole, status);
        }
        return std::move(m_list);
    }

private:
    // Moves the finished pieces, in order, onto the end of the list as soon
    // as all pieces before them are done, so that a piece's memory is free
    // again for the next one while the others are still being read.
    void drain(size_t index) {
        QMutexLocker lock(&m_drainMutex);
        m_done[index] = 1;
        while (m_drained < m_pieces.size() && m_done[m_drained]) {
            QList<T> &piece = m_results[m_drained];
            if (m_drained == 0) {
                m_list = std::move(piece);
                // Room for the whole list, judged from the first piece, so
                // that it never has to grow (and copy itself) on the way.
                const double perByte =
                    double(m_list.size()) / double(std::max<size_t>(m_pieces[0].length, 1));
                m_list.reserve(qsizetype(perByte * double(m_src.size()) * 1.15) + 16);
            } else {
                for (T &item : piece)
                    m_list.append(std::move(item));
            }
            piece = QList<T>();
            ++m_drained;
        }
    }

    Source m_src;
    std::vector<Piece> m_pieces;
    std::vector<QList<T>> m_results;
    std::vector<char> m_done = std::vector<char>(m_pieces.size());
    QMutex m_drainMutex;
    size_t m_drained = 0;
    QList<T> m_list;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_tooMany{false};
    std::atomic<size_t> m_items{0};
};

// The parse's own threads. Each worker holds a simdjson parser with its
// buffers (several megabytes on a big line) and touches its thread's share
// of the allocator; past four workers a big line reads hardly faster, so
// the parse never takes one per core.
constexpr int kDefaultWorkers = 4;
std::atomic<int> parseWorkers{kDefaultWorkers};

QThreadPool &parsePool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(kDefaultWorkers - 1); // the calling thread is the last one
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

// Parses the pieces of several lists together: the calling thread and up to
// three (setWorkers) of the parse's threads take the next piece until none is left.
void runPieces(const std::vector<AnyList *> &lists) {
    struct Job {
        AnyList *list;
        size_t index;
    };
    std::vector<Job> jobs;
    for (AnyList *l : lists)
        for (size_t i = 0; i < l->pieceCount(); ++i)
            jobs.push_back({l, i});
    WorkerPool pool;
    std::atomic<size_t> next{0};
    auto takeJobs = [&jobs, &pool, &next] {
        size_t i = next.fetch_add(1);
        if (i >= jobs.size()) return;
        auto w = pool.take();
        for (; i < jobs.size(); i = next.fetch_add(1))
            jobs[i].list->run(jobs[i].index, *w);
        pool.give(std::move(w));
    };
    std::vector<QFuture<void>> helpers;
    const size_t helperCount = std::min(size_t(parseWorkers.load() - 1), jobs.empty() ? 0 : jobs.size() - 1);
    for (size_t i = 0; i < helperCount; ++i)
        helpers.push_back(QtConcurrent::run(&parsePool(), takeJobs));
    takeJobs();
    for (QFuture<void> &f : helpers)
        f.waitForFinished();
}

template <class F> auto safeList(F reader) -> decltype(reader()) {
    try {
        return reader();
    } catch (...) {
        return {};
    }
}

template <class R> QList<typename R::Record> readList(const QByteArray &bytes) {
    Split<R> split{Source(bytes)};
    runPieces({&split});
    return split.finish(nullptr, nullptr);
}

template <class LiveR = LiveReader, class MovieR = MovieReader>
std::optional<ParsedCatalog> parseSources(std::array<Source, 6> sources, CatalogParse::ListReport *report) {
    CatalogParse::ListReport ignored;
    CatalogParse::ListReport &rep = report ? *report : ignored;
    // Movies first: they are the bulk, and the other lists fill the gaps.
    Split<MovieR> movies(std::move(sources[3]));
    Split<LiveR> live(std::move(sources[1]));
    Split<SeriesReader> series(std::move(sources[5]));
    runPieces({&movies, &live, &series});
    bool unreadable = false;
    ParsedCatalog out;
    // A reader that throws (out of memory) counts as a text it could not read.
    auto listOf = [&out, &rep](size_t kind, auto reader) -> decltype(reader(nullptr)) {
        ListStatus status;
        try {
            auto list = reader(&status);
            out.unreadable[kind] = status.notJson;
            rep.notList[kind] = status.notList;
            rep.tooMany[kind] = status.tooMany;
            return list;
        } catch (...) {
            out.unreadable[kind] = true;
            return {};
        }
    };
    for (size_t i : {size_t(0), size_t(2), size_t(4)}) {
        const QByteArray text = sources[i].all();
        if (sources[i].failed()) return std::nullopt;
        QList<Category> list =
            listOf(i, [&](ListStatus *status) { return readWhole<CategoryReader>(text, status); });
        (i == 0 ? out.liveCategories : i == 2 ? out.movieCategories : out.seriesCategories) = std::move(list);
    }
    out.live = listOf(1, [&](ListStatus *status) { return live.finish(&unreadable, status); });
    out.movies = listOf(3, [&](ListStatus *status) { return movies.finish(&unreadable, status); });
    out.series = listOf(5, [&](ListStatus *status) { return series.finish(&unreadable, status); });
    if (unreadable) return std::nullopt;
    return out;
}

} // namespace

QByteArray CatalogParse::cleanUtf8(const QByteArray &bytes) {
    const std::string_view all = viewOf(bytes);
    const std::string_view text = withoutBom(all);
    if (simdjson::validate_utf8(text.data(), text.size()))
        return text.size() == all.size() ? bytes : QByteArray(text.data(), qsizetype(text.size()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    return decoded.toUtf8();
}

namespace {

bool isContinuation(uchar c) {
    return (c & 0xC0) == 0x80;
}

// The bytes of a sequence that `lead` starts, or 0 when no sequence starts
// with it (a continuation byte, or one that only starts overlong or
// out-of-range forms).
int sequenceLength(uchar lead) {
    if (lead < 0x80) return 1;
    if (lead <= 0xC1 || lead >= 0xF5) return 0;
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// How many bytes at the end of `t` start a sequence that more bytes may
// still finish: a lead byte followed by continuation bytes only, fewer than
// it needs.
qsizetype unfinishedTail(QByteArrayView t) {
    for (qsizetype k = 1; k <= std::min<qsizetype>(3, t.size()); ++k) {
        const auto c = uchar(t[t.size() - k]);
        if (isContinuation(c)) continue;
        return sequenceLength(c) > k ? k : 0;
    }
    return 0;
}

// Appends `t` to `out` with every malformed sequence replaced as Qt's
// decoder replaces it (one U+FFFD for a byte that starts no whole, valid
// character, then on with the next byte), up to an unfinished sequence at
// the end; gives where it stopped.
qsizetype repairInto(QByteArrayView t, QByteArray &out) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = uchar(t[i]);
        const int length = sequenceLength(b);
        if (length == 1) {
            out.append(char(b));
            ++i;
            continue;
        }
        bool valid = length > 0;
        if (valid && n - i < length) {
            bool continuations = true;
            for (qsizetype k = i + 1; k < n; ++k)
                continuations = continuations && isContinuation(uchar(t[k]));
            if (continuations) break; // more may come
            valid = false;
        }
        char32_t uc = b & (0x7F >> length);
        for (int k = 1; valid && k < length; ++k) {
            const auto c = uchar(t[i + k]);
            valid = isContinuation(c);
            uc = (uc << 6) | (c & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (uc < least[length] || (uc >= 0xD800 && uc <= 0xDFFF) || uc > 0x10FFFF)) valid = false;
        if (!valid) {
            out.append(replacement, 3);
            ++i;
            continue;
        }
        out.append(t.sliced(i, length));
        i += length;
    }
    return i;
}

} // namespace

bool CatalogParse::Utf8Cleaner::feed(QByteArrayView piece) {
    if (piece.isEmpty()) return true;
    if (!m_bomSeen) {
        m_held.append(piece);
        static constexpr std::string_view bom = "\xEF\xBB\xBF";
        const std::string_view start(m_held.constData(), size_t(std::min<qsizetype>(m_held.size(), 3)));
        if (start.size() < 3 && bom.substr(0, start.size()) == start) return true; // may still be one
        m_bomSeen = true;
        QByteArray text = std::move(m_held);
        m_held = QByteArray();
        return pass(start == bom ? QByteArrayView(text).sliced(3) : QByteArrayView(text));
    }
    if (m_held.isEmpty()) return pass(piece);
    QByteArray text = std::move(m_held);
    m_held = QByteArray();
    text.append(piece);
    return pass(text);
}

bool CatalogParse::Utf8Cleaner::pass(QByteArrayView bytes) {
    const qsizetype tail = unfinishedTail(bytes);
    const QByteArrayView whole = bytes.first(bytes.size() - tail);
    if (simdjson::validate_utf8(whole.data(), size_t(whole.size()))) {
        m_held = bytes.last(tail).toByteArray();
        return whole.isEmpty() || m_sink(whole);
    }
    QByteArray repaired;
    repaired.reserve(bytes.size() + bytes.size() / 8);
    m_held = bytes.sliced(repairInto(bytes, repaired)).toByteArray();
    return m_sink(repaired);
}

bool CatalogParse::Utf8Cleaner::finish() {
    bool ok = true;
    if (!m_bomSeen) {
        m_bomSeen = true;
        QByteArray text = std::move(m_held);
        m_held = QByteArray();
        ok = text.isEmpty() || pass(text);
    }
    // A sequence the text ends inside reads as nothing, as in cleanUtf8.
    m_held = QByteArray();
    return ok;
}

void CatalogParse::setPieceSize(qsizetype bytes) {
    pieceSize = bytes > 0 ? bytes : kDefaultPiece;
}

void CatalogParse::setWorkers(int count) {
    parseWorkers = count > 0 ? count : kDefaultWorkers;
    parsePool().setMaxThreadCount(std::max(1, parseWorkers.load() - 1));
}

QList<Category> CatalogParse::categories(const QByteArray &text) {
    return safeList([&] { return readWhole<CategoryReader>(text); });
}
QList<LiveChannel> CatalogParse::live(const QByteArray &text) {
    return safeList([&] { return readList<LiveReader>(text); });
}
QList<Movie> CatalogParse::movies(const QByteArray &text) {
    return safeList([&] { return readList<MovieReader>(text); });
}
QList<Series> CatalogParse::series(const QByteArray &text) {
    return safeList([&] { return readList<SeriesReader>(text); });
}

ParsedCatalog CatalogParse::parseAll(const RawTexts &raw) {
    return parseAll(raw, nullptr);
}

ParsedCatalog CatalogParse::parseAll(const RawTexts &raw, ListReport *report) {
    return *parseSources({Source(raw.liveCat), Source(raw.live), Source(raw.vodCat), Source(raw.vod),
                          Source(raw.seriesCat), Source(raw.series)},
                         report);
}

std::optional<ParsedCatalog> CatalogParse::parseFiles(const std::array<QString, 6> &paths) {
    return parseFiles(paths, nullptr);
}

std::optional<ParsedCatalog> CatalogParse::parseFiles(const std::array<QString, 6> &paths,
                                                      ListReport *report) {
    std::array<Source, 6> sources;
    for (size_t i = 0; i < paths.size(); ++i) {
        sources[i] = Source(paths[i]);
        if (sources[i].failed()) return std::nullopt;
    }
    return parseSources(std::move(sources), report);
}

std::optional<ParsedCatalog> CatalogParse::parsePlaylistFiles(const std::array<QString, 6> &paths,
                                                              const QByteArray &key, ListReport *report) {
    std::array<Source, 6> sources;
    for (size_t i = 0; i < paths.size(); ++i) {
        sources[i] = Source(SealedFile::Reader::open(paths[i], key));
        if (sources[i].failed()) return std::nullopt;
    }
    return parseSources<WithSource<LiveReader>, WithSource<MovieReader>>(std::move(sources), report);
}

QList<LiveChannel> CatalogParse::playlistLive(const QByteArray &text) {
    return safeList([&] { return readList<WithSource<LiveReader>>(text); });
}
QList<Movie> CatalogParse::playlistMovies(const QByteArray &text) {
    return safeList([&] { return readList<WithSource<MovieReader>>(text); });
}
