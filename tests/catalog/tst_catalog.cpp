// The catalogue: reading the six lists, the title key, the indexes and the
// search, the kids rules, and loading, caching and refreshing against a panel
// served on 127.0.0.1.

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>
#include <memory>
#include <vector>

#include "core/await.h"
#include "core/catalog.h"
#include "core/catalog_parse.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/kid_rules.h"
#include "core/list_report.h"
#include "core/session.h"
#include "fake_services.h"
#include "raw_http.h"

// Lets brokenRefreshKeepsListsAndCache_data use this type as a test column. It stands before the
// unnamed namespace because the macro has to be at global scope.
Q_DECLARE_METATYPE(RawHttp::End)

using CatalogIndex::CatalogBase;
using CatalogIndex::CatalogView;

namespace {

// ---- a panel on 127.0.0.1 ----

// Answers player_api.php: the login without an action, the six lists by
// action. The lists of a user name carry that name, so that two accounts'
// catalogues can be told apart. One action can be held back until release().
class Panel {
public:
    QHash<QString, QByteArray> answers;                 // action -> body; "{USER}" is the user name
    QHash<QString, QHash<QString, QByteArray>> perUser; // user -> action -> body, before `answers`
    int failStatus = 0;                                 // non-zero: every list answers with it
    // Both have to match for a request to be held, so another user can load the same list while
    // the first one waits.
    QString holdUser, holdAction;                       // the request held back
    QStringList log;                                    // "user action" of every list request

    Panel() {
        answers = defaultAnswers();
        // No route is registered, so every request ends up in this handler, whatever its path.
        m_server.setMissingHandler([this](const QHttpServerRequest &r, QHttpServerResponder &&responder) {
            const QUrlQuery q(r.url());
            const QString user = q.queryItemValue(QStringLiteral("username"));
            const QString action = q.queryItemValue(QStringLiteral("action"));
            // A request without an action is the login. It is answered before the log and
            // failStatus are looked at, so signing in works on a failing panel and is not counted
            // by listRequests().
            if (action.isEmpty()) {
                responder.write(QByteArray(R"({"user_info":{"auth":1,"status":"Active"},"server_info":{}})"),
                                "application/json");
                return;
            }
            // Logged before the failure and the hold are decided, so refused and held requests
            // count too; failures() relies on this when it expects exactly one.
            log.append(user + QLatin1Char(' ') + action);
            if (failStatus) {
                responder.write(QByteArray("{}"), "application/json",
                                QHttpServerResponder::StatusCode(failStatus));
                return;
            }
            // An answer set for this user comes first, then the common one, then an empty list for
            // an action nobody has set.
            QByteArray body = perUser.value(user).value(action, answers.value(action, "[]"));
            body.replace("{USER}", user.toUtf8());
            if (user == holdUser && action == holdAction) {
                // Taken before the responder is moved away. The QPointer turns null if the socket
                // is deleted meanwhile, which is how release() notices a client that has gone.
                QPointer<QTcpSocket> socket = responder.socket();
                // The body is stored ready to send, with the user name already filled in, so
                // changing `answers` later does not alter a held reply.
                m_held.push_back(
                    {std::make_unique<QHttpServerResponder>(std::move(responder)), body, socket});
                return;
            }
            responder.write(body, "application/json");
        });
        // Port 0 lets the system pick a free one, so tests running side by side do not collide.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int listRequests() const { return int(log.size()); }
    bool holding() const { return !m_held.empty(); }
    // Answers the held request, unless its client gave up on it meanwhile.
    void release() {
        // An abandoned download may have closed its connection by now. Such an entry is dropped
        // without writing to it.
        for (auto &h : m_held)
            if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState)
                h.responder->write(h.body, "application/json");
        m_held.clear();
        // With no user to match, later requests are answered at once; holdAction may keep its
        // value.
        holdUser.clear();
    }

    static QHash<QString, QByteArray> defaultAnswers() {
        // Ids and dates come partly as text and partly as numbers, so ordinary loads meet both
        // forms. The film list needs its own raw-string delimiter, because the title ending in
        // (1994) contains the characters that would close a plain one.
        return {
            {QStringLiteral("get_live_categories"),
             R"([{"category_id":"1","category_name":"Noticias"},{"category_id":2,"category_name":"EVENTOS EN VIVO"},
                 {"category_id":"3","category_name":"Canales Infantiles"},{"category_id":"4","category_name":"FAMILIA"}])"},
            {QStringLiteral("get_live_streams"),
             R"([{"stream_id":1,"num":1,"name":"Canal Uno {USER}","category_id":"1"},
                 {"stream_id":"2","name":"Evento Fútbol","category_id":2},
                 {"stream_id":3,"name":"Dibujos","category_id":"3"},{"stream_id":4,"name":"Familia TV","category_id":"4"}])"},
            {QStringLiteral("get_vod_categories"),
             R"([{"category_id":"10","category_name":"Acción"},{"category_id":"11","category_name":"Familia y Amigos"}])"},
            {QStringLiteral("get_vod_streams"),
             R"j([{"stream_id":100,"name":"Película de {USER}","category_id":"10","added":"1700000000"},
                 {"stream_id":101,"name":"El Rey León (1994)","category_id":"11","added":1600000000}])j"},
            {QStringLiteral("get_series_categories"), R"([{"category_id":"20","category_name":"Drama"}])"},
            {QStringLiteral("get_series"),
             R"([{"series_id":1,"name":"La Casa Azul","category_id":"20","last_modified":"1700000000"}])"},
        };
    }

private:
    struct Held {
        std::unique_ptr<QHttpServerResponder> responder;
        QByteArray body;
        QPointer<QTcpSocket> socket;
    };
    QHttpServer m_server;
    int m_port = 0;
    // Declared after the server, so it is destroyed first: waiting responders do not outlive the
    // server they belong to.
    std::vector<Held> m_held;
};

// A panel whose answers are written byte for byte, to send broken
// transfers: the login, and each list from `lists` (action -> reply), "[]"
// for the others.
class RawPanel {
public:
    // Looked up at each request, so a test can load once with a good list and then put a broken
    // reply in its place for the refresh.
    QHash<QString, RawHttp::Reply> lists;
    RawHttp server;
    RawPanel() {
        server.handler = [this](const QUrl &target, const QByteArray &) {
            const QString action = QUrlQuery(target).queryItemValue(QStringLiteral("action"));
            // The login gets a whole, valid answer, so a session can be opened before any list
            // breaks.
            if (action.isEmpty()) return RawHttp::Reply{RawHttp::ok(R"({"user_info":{"auth":1}})")};
            return lists.value(action, RawHttp::Reply{RawHttp::ok("[]")});
        };
    }
    QString base() const { return server.base(); }
};

// The order matters: writeFolder, the list of actions in cacheFilesAreTheCleanAnswers and the six
// flags of the reports all go by these positions, for example 2 for the film categories and 5 for
// the series.
const QStringList kKindFiles = {QStringLiteral("live_cat.json"),   QStringLiteral("live.json"),
                                QStringLiteral("vod_cat.json"),    QStringLiteral("vod.json"),
                                QStringLiteral("series_cat.json"), QStringLiteral("series.json")};

// The four overloads keep the order of the list, so comparing names also checks sorting and
// catalogue order.
QStringList names(const QList<LiveChannel> &l) {
    QStringList out;
    for (const auto &x : l)
        out.append(x.name);
    return out;
}
QStringList names(const QList<Movie> &l) {
    QStringList out;
    for (const auto &x : l)
        out.append(x.name);
    return out;
}
QStringList names(const QList<Series> &l) {
    QStringList out;
    for (const auto &x : l)
        out.append(x.name);
    return out;
}
QStringList names(const QList<Category> &l) {
    QStringList out;
    for (const auto &x : l)
        out.append(x.name);
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // QVERIFY returns from this helper, not from the test that called it. The failure is recorded,
    // but the test runs on without the file.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty. Tests that must tell the two apart check
    // QFile::exists as well.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files of a cache folder by name, with their contents.
QMap<QString, QByteArray> folderFiles(const QString &dir) {
    // Includes hidden files, so a stray temporary file would make two snapshots differ. The map
    // sorts by name, which makes them comparable.
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        out.insert(name, readFile(dir + "/" + name));
    return out;
}

// The account's catalogue loaded into `root` by a run of the app that has
// ended since.
void loadOnce(Session *session, const QString &root) {
    // The catalogue is destroyed on return, so what a later one knows can only come from the disk.
    // The session lives on and keeps the cacheId, and with it the folder.
    Catalog catalog(session);
    catalog.setCacheRoot(root);
    awaitSync(catalog.ensureLoaded());
}

// A catalogue folder written from lists given as JSON texts.
void writeFolder(const QString &dir, const QByteArray &liveCat, const QByteArray &live,
                 const QByteArray &vodCat, const QByteArray &vod, const QByteArray &seriesCat,
                 const QByteArray &series) {
    // Writes no meta.json. A folder made here therefore counts as stale, which resetDuringRefresh
    // uses to set off a refresh.
    QDir().mkpath(dir);
    const QByteArray texts[] = {liveCat, live, vodCat, vod, seriesCat, series};
    for (int i = 0; i < 6; ++i)
        writeFile(dir + QLatin1Char('/') + kKindFiles[i], texts[i]);
}

// ---- references written straight from the rules, to hold the fast code to ----

QString referenceTitleKey(const QString &name) {
    // Runs from an opening bracket to the first closing one of either kind, so "(Director's Cut]"
    // goes as a whole. In "((x) y) Z" it takes "((x)" and leaves "y) Z", hence the key "y z".
    static const QRegularExpression brackets(QStringLiteral("[\\[(][^\\])]*[\\])]"));
    // \b counts the underscore as part of a word, so the "hd" of "HD_Movie" is not a tag here. The
    // underscore becomes a space in the step after, which gives "hd movie".
    static const QRegularExpression tags(
        QStringLiteral("\\b(4k|uhd|fhd|hd|sd|1080p?|720p?|latino|castellano|subtitulad[ao]|dual)\\b"));
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    // Folding comes first because the patterns are written in plain lower-case letters.
    QString s = fold(name);
    // Brackets go before the other signs. Were the signs replaced first, "(2019)" would turn into
    // a bare 2019 and stay in the key. "La Casa Azul (2019) [4K]" loses both brackets here and
    // ends as "la casa azul".
    s.replace(brackets, QStringLiteral(" "));
    s.replace(tags, QStringLiteral(" "));
    s.replace(other, QStringLiteral(" "));
    s = s.trimmed();
    // A name made of nothing but tags or brackets would leave an empty key, and all such titles
    // would then count as one. It falls back on the lower-case name: "[HD]" gives "[hd]".
    return s.isEmpty() ? name.toLower() : s;
}

QStringList words(const QString &q) {
    QStringList out;
    QString w;
    for (QChar c : q) {
        // Splits at anything Qt counts as a space, including line breaks and the no-break space.
        // Runs of spaces give no empty words.
        if (c.isSpace()) {
            if (!w.isEmpty()) out.append(w);
            w.clear();
        } else {
            w.append(c);
        }
    }
    if (!w.isEmpty()) out.append(w);
    return out;
}

template <class T> QStringList referenceMatches(const QList<T> &items, const QStringList &ws, int cap) {
    QStringList out;
    for (const T &item : items) {
        // Tested before each item, so the first `cap` matches in catalogue order are the ones that
        // stay.
        if (out.size() >= cap) break;
        const QString name = fold(item.name);
        // Each word may stand anywhere in the name, even inside another word. With no words at all
        // this is true for every name, so callers have to deal with an empty query themselves.
        if (std::all_of(ws.begin(), ws.end(), [&](const QString &w) { return name.contains(w); }))
            out.append(item.name);
    }
    return out;
}

// The list readers as they were first written: one simdjson document and
// fromNode on each object, keeping the records with an id.
template <class T> QList<T> referenceList(const QByteArray &text) {
    QList<T> out;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // simdjson reads a little past the end of its input; the `true` makes it copy the text into a
    // padded buffer first. The document is parsed whole, so one mistake anywhere gives an empty
    // list.
    if (parser.parse(text.constData(), size_t(text.size()), true).get(root) || !root.is_array()) return out;
    const simdjson::dom::array array = root.get_array().value_unsafe();
    for (simdjson::dom::element e : array) {
        if (!e.is_object()) continue;
        T record = T::fromNode(SimdNode(simdjson::dom::element(e)));
        // Ids of zero or below mark records that cannot be used. An id that is absent or is no
        // number ends up here too.
        if (record.id > 0) out.append(record);
    }
    return out;
}

std::shared_ptr<const CatalogView> viewOf(ParsedCatalog parsed,
                                          std::optional<KidRules> rules = std::nullopt) {
    // The base holds the whole catalogue, and the view is what the rules let through. Without
    // rules nothing is filtered.
    return CatalogView::build(CatalogBase::build(std::move(parsed)), std::move(rules));
}

// These builders skip the list readers and their check for an id, so the tests below can number
// their items from 0.
Movie movie(qint64 id, const QString &name, const QString &category = QStringLiteral("1"), qint64 added = 0) {
    Movie m;
    m.id = id;
    m.name = name;
    m.categoryId = category;
    m.added = added;
    m.containerExtension = QStringLiteral("mp4");
    return m;
}

LiveChannel channel(qint64 id, const QString &name, const QString &category = QStringLiteral("1")) {
    LiveChannel c;
    c.id = id;
    c.name = name;
    c.categoryId = category;
    return c;
}

Series show(qint64 id, const QString &name, const QString &category = QStringLiteral("1"),
            qint64 modified = 0) {
    Series s;
    s.id = id;
    s.name = name;
    s.categoryId = category;
    s.lastModified = modified;
    return s;
}

} // namespace

// Time, log and piece size are process-wide hooks that init() and cleanup() set and put back. A
// test moves the time by changing m_now and reads the log lines from m_log.
class TestCatalog : public QObject {
    Q_OBJECT

private:
    QDateTime m_now = QDateTime::fromMSecsSinceEpoch(1760000000000LL);
    QStringList m_log;

    // A signed-in session for `user` against the panel.
    std::unique_ptr<Session> signIn(Panel &panel, MemoryPreferences &prefs, MemoryCredentials &creds,
                                    const QString &user) {
        // The session keeps pointers to both stores. Callers declare them before it, so they are
        // destroyed after it; the same holds for the session and the Catalog built on it.
        auto session = std::make_unique<Session>(nullptr, &prefs, &creds);
        awaitSync(session->login(user, QStringLiteral("secreto"), panel.base()));
        return session;
    }

private slots:
    void init() {
        m_now = QDateTime::fromMSecsSinceEpoch(1760000000000LL);
        // The lambda reads m_now at each call, so moving m_now in the middle of a test ages the
        // cache at once.
        Clock::setForTest([this] { return m_now; });
        m_log.clear();
        DebugLog::setSink([this](const QString &line) { m_log.append(line); });
        CatalogParse::setPieceSize(0);
    }
    void cleanup() {
        // A failed check leaves its test early, so the hooks are put back here rather than at the
        // end of the tests. The clock and the sink refer to this object.
        Clock::setForTest({});
        DebugLog::setSink(nullptr);
        CatalogParse::setPieceSize(0);
    }

    // ---- reading the lists ----

    void readersMatchFromNode_data() {
        QTest::addColumn<QByteArray>("text");
        // The same text goes through the channel, film and series readers, which is why many rows
        // carry both a stream_id and a series_id.
        QTest::newRow("plain") << QByteArray(
            R"([{"stream_id":1,"series_id":2,"num":3,"name":" Uno ","stream_icon":"a.png",
            "cover":"c.jpg","category_id":"5","rating":"7.5","container_extension":"mkv","added":"1700000000",
            "tmdb_id":"99","plot":"P","genre":"G","releaseDate":"2020","last_modified":1700000001}])");
        // What each odd value should become is not spelled out: the result must equal that of
        // fromNode. The second record's negative id checks that both sides drop it.
        QTest::newRow("numbers as text, reals, hex, null, bool, arrays") << QByteArray(
            R"([{"stream_id":"123","num":123.9,"series_id":"0x1A","name":12.0,"stream_icon":null,
                "category_id":7,"rating":true,"container_extension":"","added":"12e3","cover":[1,{"a":2}],
                "plot":{"x":[1,2]},"genre":false,"last_modified":"abc"},{"stream_id":-4.7,"name":"Dos"}])");
        // The same fact under two keys, with the preferred one null, empty or in second place. The
        // readers have to choose as fromNode does, whatever the order of the keys.
        QTest::newRow("else keys") << QByteArray(
            R"([{"stream_id":1,"series_id":1,"tmdb_id":null,"tmdb":"7","releaseDate":null,"release_date":"1999"},{"stream_id":2,"series_id":2,"tmdb_id":"","tmdb":"8","release_date":"2001","releaseDate":"2002"},{"stream_id":3,"series_id":3,"tmdb":5}])");
        QTest::newRow("first of duplicate keys")
            << QByteArray(R"([{"name":"A","name":"B","stream_id":1,"stream_id":2}])");
        QTest::newRow("elements that are not objects") << QByteArray(
            R"([1,"x",null,[{"stream_id":1,"name":"inner"}],{"stream_id":2,"series_id":2,"name":"ok"},true])");
        // A long list is cut between objects. The characters },{ appear here inside titles and
        // nested arrays, where a cut would split a record.
        QTest::newRow("cut marks inside strings and nested values") << QByteArray(
            "[{\"stream_id\":1,\"series_id\":1,\"name\":\"a},{b\",\"x\":[{\"a\":1},{\"b\":2}]},"
            "{\"stream_id\":2,\"series_id\":2,\"name\":\"c},{\\\"d\"},"
            "{\"stream_id\":3,\"series_id\":3,\"name\":\"e\",\"o\":{\"p\":{\"q\":1},\"r\":{\"s\":2}}},"
            "{\"stream_id\":4,\"series_id\":4,\"name\":\"f\"}]");
        QTest::newRow("escapes as PHP writes them") << QByteArray(
            R"([{"stream_id":1,"series_id":1,"name":"Le\u00f3n \/ Ni\u00f1os","stream_icon":"http:\/\/x\/y.png","category_id":"\u0031"}])");
        QTest::newRow("white space") << QByteArray(
            " \n [ {\"stream_id\":1,\"series_id\":1,\"name\" : \"a\" } "
            ",\n{\"stream_id\":2,\"series_id\":2,\"name\":\"b\"} ] \n");
        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("not an array") << QByteArray(R"({"user_info":{"auth":0}})");
        QTest::newRow("broken") << QByteArray(R"([{"stream_id":1,"name":"a"},{"stream_id":2,"name":"b")");
        // Read in pieces, the first two records may be finished before the mistake is met. They
        // must be thrown away, as the whole document gives nothing.
        QTest::newRow("broken in a later element")
            << QByteArray(R"([{"stream_id":1,"name":"a"},{"stream_id":2,"name":"b"},{"name":x}])");
        QTest::newRow("trailing garbage")
            << QByteArray(R"([{"stream_id":1,"name":"a"},{"stream_id":2,"name":"b"}] x)");
        QTest::newRow("empty text") << QByteArray("");
    }
    void readersMatchFromNode() {
        QFETCH(QByteArray, text);
        // Tiny pieces put cuts everywhere, including the wrong places.
        for (qsizetype piece : {qsizetype(0), qsizetype(8), qsizetype(30)}) {
            CatalogParse::setPieceSize(piece);
            // Whole records are compared, not just names, so a field that is read differently
            // fails here.
            QCOMPARE(CatalogParse::live(text), referenceList<LiveChannel>(text));
            QCOMPARE(CatalogParse::movies(text), referenceList<Movie>(text));
            QCOMPARE(CatalogParse::series(text), referenceList<Series>(text));
            QCOMPARE(Movie::listFrom(std::string_view(text.constData(), size_t(text.size()))),
                     referenceList<Movie>(text));
        }
    }

    void readersAreTolerant_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        // Numbers too large are held at the limit, not dropped: 99999999999999999999 becomes the
        // largest qint64, and the record stays in the list.
        QTest::addColumn<QList<qint64>>("ids");
        // simdjson refuses numbers beyond 64 bits; one such number must not
        // cost the whole list.
        QTest::newRow("number beyond 64 bits")
            << QByteArray(
                   R"([{"stream_id":1,"name":"a"},{"stream_id":99999999999999999999,"name":"b","added":-99999999999999999999}])")
            << QStringList{"a", "b"} << QList<qint64>{1, std::numeric_limits<qint64>::max()};
        // Text that is not UTF-8 reads as the download decodes it.
        QTest::newRow("malformed UTF-8") << QByteArray("[{\"stream_id\":1,\"name\":\"Le\xF3n\"}]")
                                         << QStringList{QStringLiteral("Le\uFFFDn")} << QList<qint64>{1};
        // The three bytes before the bracket are a UTF-8 byte-order mark. It is skipped, so the
        // list still starts with its bracket.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[{\"stream_id\":2,\"name\":\"x\"}]")
                                         << QStringList{"x"} << QList<qint64>{2};
        // One broken escape in one title costs that character, not the list.
        QTest::newRow("lone surrogate escapes")
            << QByteArray(R"([{"stream_id":1,"name":"A\ud800B"},{"stream_id":2,"name":"\uDC00"},)"
                          R"({"stream_id":3,"name":"\ud800\u0041"},{"stream_id":4,"name":"\ud83d\ude00"}])")
            << QStringList{QStringLiteral(u"A\uFFFDB"), QStringLiteral(u"\uFFFD"), QStringLiteral(u"\uFFFDA"),
                           QStringLiteral(u"\U0001F600")}
            << QList<qint64>{1, 2, 3, 4};
        // One stray byte and one broken escape side by side: each becomes a replacement character
        // of its own, so the title has two.
        QTest::newRow("lone surrogate and malformed UTF-8")
            << QByteArray("[{\"stream_id\":1,\"name\":\"\xF3\\ud800\"}]")
            << QStringList{QStringLiteral(u"\uFFFD\uFFFD")} << QList<qint64>{1};
        // Entries without an id cannot be played or found again: skipped.
        QTest::newRow("records without an id")
            << QByteArray(
                   R"([{},{"name":"sin id"},{"stream_id":0,"name":"cero"},{"stream_id":"x","name":"texto"},)"
                   R"({"stream_id":-3,"name":"negativo"},{"stream_id":null},{"stream_id":"7","name":"ok"},{}])")
            << QStringList{"ok"} << QList<qint64>{7};
    }
    void readersAreTolerant() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, ids);
        for (qsizetype piece : {qsizetype(0), qsizetype(8)}) {
            CatalogParse::setPieceSize(piece);
            const QList<Movie> movies = CatalogParse::movies(text);
            // The :: is needed because QFETCH has made a local variable called names, which hides
            // the helper.
            QCOMPARE(::names(movies), names);
            QList<qint64> got;
            for (const Movie &m : movies)
                got.append(m.id);
            QCOMPARE(got, ids);
        }
    }

    // A download is cleaned as it arrives, in pieces cut anywhere; what it
    // writes must be the cleaning of the whole answer.
    void cleaningInPiecesIsCleaningWhole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain") << QByteArray(R"([{"stream_id":1,"name":"a"}])");
        QTest::newRow("characters of every length")
            << QByteArray("Le\xC3\xB3n \xE6\x9D\xB1 \xF0\x9F\x98\x80 fin");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[1]");
        QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[1]");
        // The text ends while these two bytes could still become a mark. finish() has to settle
        // what happens to them, since feed() cannot know yet.
        QTest::newRow("part of a mark only") << QByteArray("\xEF\xBB");
        // The literal is split in two because a hex escape takes all hex digits that follow:
        // without the break, the "c" and "d" would be read as part of \xF3.
        QTest::newRow("malformed in the middle") << QByteArray("ab\xF3"
                                                               "cd\xC3\xB3");
        QTest::newRow("mark, then malformed") << QByteArray("\xEF\xBB\xBF"
                                                            "a\xFF"
                                                            "b\xEF\xBB\xBF");
        QTest::newRow("continuation bytes alone") << QByteArray("\x80\x80"
                                                                "a\xBF");
        // The first two bytes of a three-byte character, then the end of the text. The rows after
        // it put a stray lead byte before a whole character, and use byte forms that UTF-8
        // forbids.
        QTest::newRow("cut short at the end") << QByteArray("abc\xE2\x82");
        QTest::newRow("lead byte before a whole character") << QByteArray("\xE2\xE2\x82\xAC"
                                                                          "x");
        QTest::newRow("overlong and surrogate forms") << QByteArray("\xC0\xAF"
                                                                    "a\xED\xA0\x80"
                                                                    "b");
        // Fixed seeds give the same texts on every run, so a failing row can be repeated.
        for (quint32 seed : {1u, 2u, 3u}) {
            // Mostly whole characters, with a stray byte now and then.
            QRandomGenerator random(seed);
            const QList<QByteArray> parts = {"a",    "\xC3\xB1", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                             "\xFF", "\xE2\x82", "\x80",         "\xEF\xBB\xBF"};
            QByteArray text;
            while (text.size() < 300)
                text += parts[random.bounded(qsizetype(parts.size()))];
            QTest::addRow("mixed bytes %u", seed) << text;
            QByteArray noise(200, Qt::Uninitialized);
            for (char &c : noise)
                c = char(random.bounded(256));
            QTest::addRow("any bytes %u", seed) << noise;
        }
    }
    void cleaningInPiecesIsCleaningWhole() {
        QFETCH(QByteArray, text);
        // The expected text comes from cleaning everything in one go, so the rows need no results
        // of their own and check only that the cuts make no difference.
        const QByteArray whole = CatalogParse::cleanUtf8(text);
        // The cuts are positions in ascending order. Each feed gets the bytes since the last cut,
        // and the rest follows after the loop.
        auto inPieces = [&text](const QList<qsizetype> &cuts) {
            QByteArray out;
            CatalogParse::Utf8Cleaner cleaner([&out](QByteArrayView clean) {
                out.append(clean);
                return true;
            });
            qsizetype from = 0;
            for (qsizetype cut : cuts) {
                cleaner.feed(QByteArrayView(text).sliced(from, cut - from));
                from = cut;
            }
            cleaner.feed(QByteArrayView(text).sliced(from));
            // Has to come after the last feed, because bytes of an unfinished character may still
            // be waiting for their continuation.
            cleaner.finish();
            return out;
        };
        QCOMPARE(inPieces({}), whole);
        // Both ends are included, so the first or the last piece is sometimes empty, and an empty
        // feed must change nothing.
        for (qsizetype cut = 0; cut <= text.size(); ++cut)
            QCOMPARE(inPieces({cut}), whole);
        // A step of 1 hands over single bytes, which spreads a four-byte character over four
        // feeds. One cut alone can split it in two at most.
        for (qsizetype step : {1, 2, 3, 5}) {
            QList<qsizetype> cuts;
            for (qsizetype cut = step; cut < text.size(); cut += step)
                cuts.append(cut);
            QCOMPARE(inPieces(cuts), whole);
        }
    }

    void parseAllKeepsTheOtherKinds() {
        CatalogParse::RawTexts raw;
        // Of the four entries one survives: the others are no object, have no id, or have an id
        // that is blank. Names are trimmed on the way.
        raw.liveCat =
            R"([{"category_id":"1","category_name":" Noticias "},"x",{"category_name":"sin id"},{"category_id":" "}])";
        raw.live = R"([{"stream_id":1,"name":"Uno","category_id":"1"}])";
        raw.vodCat = "not json";
        raw.vod = R"([{"stream_id":5,"name":"Peli"}])";
        raw.seriesCat = R"([{"category_id":9,"category_name":"S"}])";
        raw.series = R"({"user_info":{"auth":0}})"; // a panel's error object
        const ParsedCatalog p = Catalog::_parseAll(raw);
        QCOMPARE(p.liveCategories, (QList<Category>{{"1", "Noticias"}}));
        QCOMPARE(names(p.live), QStringList{"Uno"});
        QVERIFY(p.movieCategories.isEmpty());
        QCOMPARE(names(p.movies), QStringList{"Peli"});
        QCOMPARE(p.seriesCategories, (QList<Category>{{"9", "S"}}));
        QVERIFY(p.series.isEmpty());
        // Position 2 is the film categories, the text that is no JSON. The series' error object is
        // valid JSON, so it is not unreadable; the report below marks it as not a list instead, at
        // position 5.
        QCOMPARE(p.unreadable, (std::array<bool, 6>{false, false, true, false, false, false}));
        CatalogParse::ListReport report;
        QCOMPARE(CatalogParse::parseAll(raw, &report).series, p.series);
        QCOMPARE(report.notList, (std::array<bool, 6>{false, false, false, false, false, true}));
        // Both helpers turn a failure into an empty list: unreadable text here, an exception from
        // the reader in the next line. That is how one broken list leaves the other five alone.
        QCOMPARE(Catalog::_safeJson("nope"), Json::array());
        QCOMPARE(Catalog::_safeList([]() -> QList<int> { throw std::runtime_error("x"); }), QList<int>());
    }

    // ---- title key ----

    void titleKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("year and 4K") << "La Casa Azul (2019) [4K]"
                                     << "la casa azul";
        QTest::newRow("language tag") << "LA CASA AZUL - Latino"
                                      << "la casa azul";
        QTest::newRow("quality tag") << "La Casa Azul HD"
                                     << "la casa azul";
        // Removing the bracket leaves nothing, so the key is the lower-case name with its
        // brackets. The next row does the same for a name that is just a tag.
        QTest::newRow("only a bracket") << "[HD]"
                                        << "[hd]";
        QTest::newRow("only a tag") << "4K"
                                    << "4k";
        QTest::newRow("accents") << "Señora del Mar 2"
                                 << "senora del mar 2";
        QTest::newRow("subtitled") << "Misión: Rescate - Subtitulada"
                                   << "mision rescate";
        QTest::newRow("tag inside a word") << "HDTV Show"
                                           << "hdtv show";
        QTest::newRow("tag before an underscore") << "HD_Movie"
                                                  << "hd movie";
        QTest::newRow("mixed brackets") << "Film (Director's Cut] 2020"
                                        << "film 2020";
        QTest::newRow("nested brackets") << "((x) y) Z"
                                         << "y z";
        // Without a closing bracket there is nothing to remove as a whole. Only the sign itself
        // goes, so the year stays in the key.
        QTest::newRow("unclosed bracket") << "Film (2019"
                                          << "film 2019";
        QTest::newRow("resolutions") << "1080p Movie 720 Dual FHD uhd"
                                     << "movie";
        QTest::newRow("upper-case accents") << "ÁRBOL ÑANDÚ Ç"
                                            << "arbol nandu c";
    }
    void titleKey() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(Catalog::titleKey(name), key);
        // Holds the reference to the hand-written keys as well, so the random comparison in the
        // next test rests on something that has been checked.
        QCOMPARE(referenceTitleKey(name), key);
    }

    void titleKeyAgreesWithTheRegularExpressions() {
        const QStringList parts = {
            "La", "Casa",   "[4K]",        "(2019)",     "HD",           "hd_tv", "Latino", "(",  "]",   "[",
            ")",  "Ñandú",  "subtitulado", "1080p",      "720",          "Dual",  "x",      "-",  ":",   "_",
            "ß",  "\u212A", "İ",           "😀",          "4k",           "FHD",   "uhd",    "SD", "sd2", "é",
            "  ", "Ü",      "720P",        "castellano", "subtituladas", "0"};
        QRandomGenerator rng(7);
        for (int i = 0; i < 5000; ++i) {
            QString name;
            // The upper bound is excluded, so a name has one to seven parts. About half of them
            // get a space after them; the others run together, which puts tags inside words.
            const int n = rng.bounded(1, 8);
            for (int k = 0; k < n; ++k) {
                name += parts[rng.bounded(int(parts.size()))];
                if (rng.bounded(2)) name += QLatin1Char(' ');
            }
            QCOMPARE(Catalog::titleKey(name), referenceTitleKey(name));
        }
    }

    // ---- indexes and search ----

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("movies");
        QTest::addColumn<QStringList>("series");
        // A query needs two characters. The row after it shows that the spaces around it are
        // removed before counting.
        QTest::newRow("one letter") << "a" << QStringList() << QStringList() << QStringList();
        QTest::newRow("one letter with spaces") << "  c  " << QStringList() << QStringList() << QStringList();
        // Matches lie anywhere in a name, so "La Vaca" is found too. "Noticias" is not, as it has
        // no "ca".
        QTest::newRow("ca") << "ca" << QStringList{"Canal Uno", "CANAL+ Acción"}
                            << QStringList{"Casa de Papel", "Cazadores de Mitos", "La Vaca"}
                            << QStringList{"La Casa Azul"};
        QTest::newRow("two words in any order")
            << "leon rey" << QStringList() << QStringList{"El Rey León (1994)"} << QStringList();
        QTest::newRow("accents and case")
            << "CORAZON" << QStringList() << QStringList{"Corazón Valiente", "CORAZON DE LEON"}
            << QStringList();
        QTest::newRow("accented query")
            << "corazón" << QStringList() << QStringList{"Corazón Valiente", "CORAZON DE LEON"}
            << QStringList();
        // "ana" is found inside "Canal". "Canal Uno" has that word but not "accion", and every
        // word has to match.
        QTest::newRow("words inside words, extra spaces")
            << "  ACCI\u00D3N   ana  " << QStringList{"CANAL+ Acción"} << QStringList() << QStringList();
        QTest::newRow("no match") << "zz" << QStringList() << QStringList() << QStringList();
        QTest::newRow("only one word matches")
            << "casa zz" << QStringList() << QStringList() << QStringList();
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, live);
        QFETCH(QStringList, movies);
        QFETCH(QStringList, series);
        ParsedCatalog p;
        p.live = {channel(1, "Canal Uno"), channel(2, "CANAL+ Acción"), channel(3, "Noticias")};
        p.movies = {movie(1, "El Rey León (1994)"), movie(2, "Casa de Papel"),
                    movie(3, "Corazón Valiente"),   movie(4, "CORAZON DE LEON"),
                    movie(5, "Cazadores de Mitos"), movie(6, "La Vaca")};
        p.series = {show(1, "La Casa Azul"), show(2, "Drama")};
        const SearchResults r = viewOf(p)->search(query);
        QCOMPARE(names(r.live), live);
        QCOMPARE(names(r.movies), movies);
        QCOMPARE(names(r.series), series);
        // isEmpty() has to look at all three lists: several rows have a match in one kind alone.
        QCOMPARE(r.isEmpty(), live.isEmpty() && movies.isEmpty() && series.isEmpty());
    }

    void findBytes() {
        // Every needle of one to twenty bytes cut from a text, and some that
        // are not in it, at every offset and every text length around the
        // sixteen-byte blocks.
        const QByteArray text = "la casa azul\nel rey leon (1994)\ncorazon valiente\naaab\nzz";
        QRandomGenerator rng(3);
        // Each prefix of the text is searched as a text of its own, starting with the empty one.
        for (qsizetype size = 0; size <= text.size(); ++size) {
            for (int n = 0; n < 40; ++n) {
                QByteArray needle;
                // Every fourth needle is one to five random letters and is mostly not in the text;
                // the rest are cut from it.
                if (n % 4 == 3) {
                    for (int k = rng.bounded(1, 6); k > 0; --k)
                        needle.append(char('a' + rng.bounded(26)));
                } else if (size > 0) {
                    const qsizetype at = rng.bounded(size);
                    // bounded(1, 21) gives 1 to 20 bytes, and left() shortens a needle that would
                    // run past the prefix.
                    needle = text.mid(at, rng.bounded(1, 21)).left(size - at);
                }
                // The buffer goes on after `size`, so a search that reads too far would find a
                // match there that the expected value does not have.
                const char *got = CatalogIndex::findBytes(text.constData(), size_t(size), needle.constData(),
                                                          size_t(needle.size()));
                // An empty needle, which is what a prefix of length 0 gives in most rounds, is
                // found at offset 0. A null pointer stands for not found and is compared as -1.
                const qsizetype expected = needle.isEmpty() ? 0 : text.left(size).indexOf(needle);
                QCOMPARE(got ? qsizetype(got - text.constData()) : qsizetype(-1), expected);
            }
        }
    }

    void searchCapsKeepCatalogueOrder() {
        ParsedCatalog p;
        for (int i = 0; i < 200; ++i) {
            p.live.append(channel(i, QStringLiteral("Canal %1").arg(i)));
            p.movies.append(movie(i, QStringLiteral("Canal %1").arg(i)));
            p.series.append(show(i, QStringLiteral("Canal %1").arg(i)));
        }
        const SearchResults r = viewOf(p)->search(QStringLiteral("canal"));
        // Of 200 matches each, 60 channels and 120 films and series are kept. Numbering starts at
        // 0, so the last ones are 59 and 119: the first in the catalogue, not some other choice.
        QCOMPARE(r.live.size(), 60);
        QCOMPARE(r.movies.size(), 120);
        QCOMPARE(r.series.size(), 120);
        QCOMPARE(r.live.last().name, QStringLiteral("Canal 59"));
        QCOMPARE(r.movies.last().name, QStringLiteral("Canal 119"));
    }

    // The fast search (folded names in one text, the longest word first)
    // against the rule read literally, with and without kids rules.
    void searchAgreesWithTheRule() {
        // A line break and a no-break space inside the names make sure that a match is credited to
        // the right name even when a name contains such a character itself.
        const QStringList parts = {"Canal", "Acción", "ACCION", "León", "rey", "El",     "Casa",
                                   "azul",  "Niños",  "ña",     "ñ",    "ca",  "\u00A0", "İ",
                                   "😀",     "4K",     "de",     "la",   "Ç",   "x",      "é",
                                   "e",     "Ab",     "ab\nc",  "ß",    "SS"};
        QRandomGenerator rng(11);
        auto name = [&] {
            QString n;
            const int k = rng.bounded(1, 5);
            // One to four parts, with a space after about two thirds of them, so words appear both
            // alone and run together.
            for (int i = 0; i < k; ++i)
                n += parts[rng.bounded(int(parts.size()))] + (rng.bounded(3) ? " " : "");
            return n.trimmed();
        };
        ParsedCatalog p;
        // Under the built-in kids words, category 1 of each kind stays and category 2 is hidden,
        // so about half of the items drop out in the second round.
        p.liveCategories = {{"1", "Infantil"}, {"2", "Adultos"}};
        p.movieCategories = {{"1", "Familia"}, {"2", "Terror"}};
        p.seriesCategories = {{"1", "INFANTIL"}, {"2", "Drama"}};
        for (int i = 0; i < 1500; ++i) {
            const QString cat = QString::number(1 + rng.bounded(2));
            p.live.append(channel(i, name(), cat));
            p.movies.append(movie(i, name(), cat));
            p.series.append(show(i, name(), cat));
        }
        // Includes letters that folding changes, half of a surrogate pair, repeated words and
        // single letters that become words of a longer query.
        const QStringList queries = {"ca",  "leon rey", "REY león", "acción",
                                     "ni",  "ñ n",      "e",        "de la",
                                     "i̇",   "😀",        "x ab",     "c\u00A0",
                                     "ss",  "ß",        "4k ca",    QStringLiteral("x") + QChar(0xD83D),
                                     "a b", "ab c",     "la la"};
        for (const auto &rules :
             {std::optional<KidRules>(), std::optional<KidRules>(KidRules::fromConfig(Json::object()))}) {
            const auto view = viewOf(p, rules);
            for (const QString &q : queries) {
                const SearchResults r = view->search(q);
                const QString folded = fold(q.trimmed());
                // The length is taken after folding and trimming. "ñ n" has three characters and
                // so searches for "n" twice, although each word is a single letter.
                const QStringList ws = folded.size() < 2 ? QStringList() : words(folded);
                auto expect = [&](const auto &items, int cap) {
                    // Without this check an empty word list would match every item, where the
                    // search has to give nothing.
                    return ws.isEmpty() ? QStringList() : referenceMatches(items, ws, cap);
                };
                // The reference runs over the view's own lists, already filtered, so a hidden item
                // in the results shows up as a difference.
                QCOMPARE(names(r.live), expect(view->live, 60));
                QCOMPARE(names(r.movies), expect(view->movies, 120));
                QCOMPARE(names(r.series), expect(view->series, 120));
            }
        }
    }

    void latestKeepsOneCopyPerTitle() {
        ParsedCatalog p;
        // Six spellings that all come to the title key "la casa azul".
        const QStringList tags = {" [4K]", " (2019)", " - Latino", " HD", "", " (LATINO) [FHD]"};
        // 37 and 50 have no common factor, so the fifty dates are 1000 to 1049, each once and out
        // of order. The newest, 1049, falls on i = 27 (27 × 37 = 999), so neither keeping the
        // first copy nor the last would pass.
        for (int i = 0; i < 50; ++i)
            p.movies.append(
                movie(i, QStringLiteral("La Casa Azul") + tags[i % tags.size()], "1", 1000 + (i * 37) % 50));
        auto view = viewOf(p);
        QCOMPARE(view->latestMovies.size(), 1);
        QCOMPARE(view->latestMovies.first().added, 1049);

        ParsedCatalog many;
        // Film dates rise with i and series dates fall, so the newest are at opposite ends of the
        // two lists. Forty are kept: films 99 to 60, and the series from 0 on.
        for (int i = 0; i < 100; ++i) {
            many.movies.append(movie(i, QStringLiteral("Película %1").arg(i), "1", i * 10));
            many.series.append(show(i, QStringLiteral("Serie %1").arg(i), "1", 5000 - i));
        }
        view = viewOf(many);
        QCOMPARE(view->latestMovies.size(), 40);
        QCOMPARE(view->latestMovies.first().name, QStringLiteral("Película 99"));
        QCOMPARE(view->latestMovies.last().name, QStringLiteral("Película 60"));
        QCOMPARE(view->latestSeries.size(), 40);
        QCOMPARE(view->latestSeries.first().name, QStringLiteral("Serie 0"));
    }

    void indexesAndEventCategories() {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/lists");
        writeFolder(
            dir,
            R"([{"category_id":"1","category_name":"Noticias"},{"category_id":"2","category_name":"EVENTOS EN VIVO"},
                        {"category_id":"3","category_name":"Deportes"},{"category_id":"4","category_name":"Evento Deportivo"}])",
            R"([{"stream_id":7,"name":"A","category_id":"2"},{"stream_id":8,"name":"B","category_id":"1"},
                        {"stream_id":9,"name":"C","category_id":"4"},{"stream_id":7,"name":"D","category_id":"1"},
                        {"stream_id":10,"name":"E","category_id":"2"},{"stream_id":11,"name":"F","category_id":"99"}])",
            "[]", R"([{"stream_id":1,"name":"Uno","added":5},{"stream_id":2,"name":"Uno","added":1}])", "[]",
            R"([{"series_id":1,"name":"S","category_id":"5"}])");
        // Without a session a folder can still be read and indexed; nothing is downloaded.
        Catalog catalog(nullptr);
        awaitSync(catalog.loadFolder(dir));
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(catalog.eventCategoryIds(), (QStringList{"2", "4"}));
        QCOMPARE(names(catalog.visibleLiveCategories()), (QStringList{"Noticias", "Deportes"}));
        // Grouped by event category first and in list order within each: A and E belong to
        // category 2, C to category 4, although C comes before E in the list.
        QCOMPARE(names(catalog.eventChannels()), (QStringList{"A", "E", "C"}));
        // Channel F names a category that does not exist. It is no event, so it stays among the
        // ordinary channels.
        QCOMPARE(names(catalog.liveWithoutEvents()), (QStringList{"B", "D", "F"}));
        // The keys come in the order in which the channels first name them, not sorted: A brings
        // 2, B brings 1, C brings 4 and F brings 99.
        QCOMPARE(catalog.liveByCategory().keys(), (QStringList{"2", "1", "4", "99"}));
        QCOMPARE(names(catalog.liveIn("1")), (QStringList{"B", "D"}));
        QCOMPARE(catalog.liveByCategory().count("2"), 2);
        // Category 3 exists but has no channels. Asking for it gives an empty list, and it is not
        // among the keys above.
        QVERIFY(catalog.liveIn("3").isEmpty());
        QCOMPARE(catalog.liveById(7)->name, QStringLiteral("D")); // the last of a shared id
        QVERIFY(!catalog.liveById(12));
        QCOMPARE(catalog.movieByName("Uno")->id, 2); // the last of a shared name
        QCOMPARE(catalog.seriesByName("S")->id, 1);
        // Lookup by name is exact, unlike the search: the case has to match.
        QVERIFY(!catalog.seriesByName("s"));
        QCOMPARE(names(catalog.seriesIn("5")), QStringList{"S"});
    }

    // ---- kids rules ----

    void kidRulesFromConfig_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("vod");
        QTest::addColumn<QStringList>("series");
        // The built-in words, which every row without usable words of its own falls back on, kind
        // by kind. "FAMILIA" counts for films but not for channels.
        const QStringList live = {"INFANTIL", "KID"}, vod = {"INFANTIL", "FAMILIA"}, series = {"INFANTIL"};
        QTest::newRow("empty block") << QByteArray("{}") << live << vod << series;
        QTest::newRow("empty arrays")
            << QByteArray(R"({"live":[],"vod":[],"series":[]})") << live << vod << series;
        // Blank words and null are thrown out first. What remains is an empty list, and that means
        // the built-in words, not a filter without words.
        QTest::newRow("blank words") << QByteArray(R"({"live":["  ",""],"vod":[null]})") << live << vod
                                     << series;
        QTest::newRow("not arrays") << QByteArray(R"({"live":"KID","vod":{"a":1},"series":3})") << live << vod
                                    << series;
        QTest::newRow("words folded and trimmed")
            << QByteArray(R"({"live":[" Niños ","",5],"vod":["ANIMACIÓN"],"series":["Dibujos"]})")
            << QStringList{"ninos", "5"} << QStringList{"animacion"} << QStringList{"dibujos"};
    }
    void kidRulesFromConfig() {
        QFETCH(QByteArray, block);
        QFETCH(QStringList, live);
        QFETCH(QStringList, vod);
        QFETCH(QStringList, series);
        const KidRules r = KidRules::fromConfig(Json::parse(block.toStdString()));
        QCOMPARE(r.livePatterns(), live);
        QCOMPARE(r.vodPatterns(), vod);
        QCOMPARE(r.seriesPatterns(), series);
        // Equality and hash go by the words, not by the object. setKidRules depends on this to see
        // that the rules have not changed.
        QVERIFY(r == KidRules::fromConfig(Json::parse(block.toStdString())));
        QCOMPARE(qHash(r), qHash(KidRules::fromConfig(Json::parse(block.toStdString()))));
    }

    void kidsMatch_data() {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plural") << QStringList{"INFANTIL"} << "Canales Infantiles HD" << true;
        // Words match anywhere in a category name, so this one counts as a kids' category. That is
        // the rule as it stands, not a check for whole words.
        QTest::newRow("kid in kidnapping") << QStringList{"KID"} << "Kidnapping Movies" << true;
        QTest::newRow("accents on both sides") << QStringList{"Niños"} << "NINOS 24H" << true;
        QTest::newRow("none") << QStringList{"INFANTIL", "KID"} << "Deportes" << false;
    }
    void kidsMatch() {
        QFETCH(QStringList, patterns);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(KidRules::_match(name, patterns), matches);
    }

    void pinOk_data() {
        // The configured value is the SHA-256 of the entry, written as hex text. It is computed
        // here so that the rows need no literal hash.
        const QString hash6205 =
            QString::fromLatin1(QCryptographicHash::hash("6205", QCryptographicHash::Sha256).toHex());
        const QString hash1234 =
            QString::fromLatin1(QCryptographicHash::hash("1234", QCryptographicHash::Sha256).toHex());
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("ok");
        QTest::newRow("fallback") << QByteArray("{}") << "6205" << true;
        QTest::newRow("fallback with spaces") << QByteArray("{}") << " 6205 " << true;
        QTest::newRow("fallback wrong") << QByteArray("{}") << "6206" << false;
        // A hash of spaces counts as none, so the built-in PIN applies.
        QTest::newRow("blank hash uses the fallback") << QByteArray(R"({"pin_sha":"  "})") << "6205" << true;
        QTest::newRow("hash") << QByteArray("{\"pin_sha\":\"" + hash1234.toLatin1() + "\"}") << "1234"
                              << true;
        // As soon as a hash is configured it is the sole measure, and the built-in PIN is refused.
        QTest::newRow("hash refuses the fallback")
            << QByteArray("{\"pin_sha\":\"" + hash1234.toLatin1() + "\"}") << "6205" << false;
        // Spaces around the stored hash and the case of its letters make no difference.
        QTest::newRow("upper-case hash")
            << QByteArray("{\"pin_sha\":\" " + hash6205.toUpper().toLatin1() + " \"}") << "6205" << true;
    }
    void pinOk() {
        QFETCH(QByteArray, block);
        QFETCH(QString, entry);
        QFETCH(bool, ok);
        QCOMPARE(KidRules::pinOk(entry, Json::parse(block.toStdString())), ok);
    }

    void kidsFilter() {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/lists");
        // Each kind has something for the filter to decide, and channel 3 names category 77, which
        // is not in the list.
        writeFolder(
            dir,
            R"([{"category_id":"1","category_name":"FAMILIA"},{"category_id":"2","category_name":"Kids Zone"},
                        {"category_id":"3","category_name":"Eventos Infantiles"}])",
            R"([{"stream_id":1,"name":"Familia TV","category_id":"1"},{"stream_id":2,"name":"Cartoon","category_id":"2"},
                        {"stream_id":3,"name":"Sin categoría","category_id":"77"},{"stream_id":4,"name":"Show","category_id":"3"}])",
            R"([{"category_id":"10","category_name":"Familia y Amigos"},{"category_id":"11","category_name":"Terror"}])",
            R"([{"stream_id":5,"name":"Casa Feliz","category_id":"10","added":2},{"stream_id":6,"name":"Casa Oscura","category_id":"11","added":3}])",
            R"([{"category_id":"20","category_name":"Infantil"}])",
            R"([{"series_id":1,"name":"Serie","category_id":"20"}])");
        Catalog catalog(nullptr);
        awaitSync(catalog.loadFolder(dir));
        QSignalSpy changed(&catalog, &Catalog::changed);

        catalog.setKidRules(KidRules::fromConfig(Json::object()));
        QCOMPARE(changed.count(), 1);
        // "FAMILIA" is hidden although the film category with that word stays, because the words
        // for channels do not include it.
        QCOMPARE(names(catalog.liveCategories()), (QStringList{"Kids Zone", "Eventos Infantiles"}));
        // A channel goes by its category, not its own name. The one in the unknown category 77 is
        // hidden, since nothing shows that it is for kids.
        QCOMPARE(names(catalog.live()), (QStringList{"Cartoon", "Show"}));
        QCOMPARE(names(catalog.movies()), QStringList{"Casa Feliz"});
        QCOMPARE(names(catalog.series()), QStringList{"Serie"});
        // allLive() is the unfiltered list, so the filter hides items without removing them.
        QCOMPARE(catalog.allLive().size(), 4);
        // What the filter hides is in no index.
        QVERIFY(catalog.liveIn("1").isEmpty());
        QVERIFY(!catalog.liveById(1));
        QVERIFY(!catalog.liveById(3));
        QVERIFY(!catalog.movieByName("Casa Oscura"));
        QCOMPARE(names(catalog.search("casa").movies), QStringList{"Casa Feliz"});
        QCOMPARE(names(catalog.latestMovies()), QStringList{"Casa Feliz"});
        QCOMPARE(catalog.liveByCategory().keys(), (QStringList{"2", "3"}));
        QCOMPARE(names(catalog.eventChannels()), QStringList{"Show"});

        // The same rules again: nothing is rebuilt, nobody is told.
        const auto view = catalog.view();
        // An empty list means the built-in words, so these rules equal the ones already set. The
        // view must stay the same object, not just an equal one.
        catalog.setKidRules(KidRules::fromConfig(Json::parse(R"({"live":[]})")));
        QCOMPARE(catalog.view(), view);
        QCOMPARE(changed.count(), 1);

        // Back to an adult profile: everything at once.
        catalog.setKidRules(std::nullopt, false);
        // The `false` changes the rules without the signal, so the count stays at 1 while the
        // lists are already complete.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(catalog.live().size(), 4);
        QCOMPARE(catalog.liveById(3)->name, QStringLiteral("Sin categoría"));
        QCOMPARE(names(catalog.search("casa").movies), (QStringList{"Casa Feliz", "Casa Oscura"}));
        // Newest first: added 3 before added 2, the reverse of their order in the folder.
        QCOMPARE(names(catalog.latestMovies()), (QStringList{"Casa Oscura", "Casa Feliz"}));
    }

    // ---- cache folder and staleness ----

    void cacheDirFor_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("account") << "0123456789abcdef" << true;
        QTest::newRow("signed out") << "none" << true;
        // The id becomes the name of a folder below the root. The ids from here on would lead
        // elsewhere or name the root itself, so they are refused with an empty path.
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("climbing") << "../x" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("absolute") << "/etc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
    }
    void cacheDirFor() {
        QFETCH(QString, id);
        QFETCH(bool, allowed);
        const QString dir = Catalog::cacheDirFor(QStringLiteral("/data/cache"), id);
        QCOMPARE(dir, allowed ? QStringLiteral("/data/cache/") + id : QString());
    }

    void staleness_data() {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<qint64>("liveAgo");
        QTest::addColumn<qint64>("vodAgo");
        QTest::addColumn<bool>("stale");
        const qint64 h = 3600000;
        QTest::newRow("fresh") << QByteArray("{}") << 0LL << 0LL << false;
        // The limits are passed only by going beyond them: exactly 6 hours is still fresh and one
        // millisecond more is not. Films have 12 hours, so in the next row it is the channels that
        // are too old.
        QTest::newRow("exactly 6 h") << QByteArray("{}") << 6 * h << 6 * h << false;
        QTest::newRow("6 h and 1 ms") << QByteArray("{}") << 6 * h + 1 << 6 * h + 1 << true;
        QTest::newRow("movies 13 h, live 1 h") << QByteArray("{}") << h << 13 * h << true;
        QTest::newRow("movies exactly 12 h") << QByteArray("{}") << h << 12 * h << false;
        // Times stored as text are accepted, even with spaces around them; staleness() writes them
        // that way for this row.
        QTest::newRow("times as text") << QByteArray("text") << h << h << false;
        // Whatever gives no usable times counts as stale: a file that is not there, one that does
        // not parse, or one without the two keys. A needless download is the price, not a cache
        // that stays old for good.
        QTest::newRow("missing file") << QByteArray("missing") << 0LL << 0LL << true;
        QTest::newRow("not an object") << QByteArray("[1,2]") << 0LL << 0LL << true;
        QTest::newRow("not JSON") << QByteArray("{\"live\":") << 0LL << 0LL << true;
        QTest::newRow("keys missing") << QByteArray("{\"other\":1}") << 0LL << 0LL << true;
    }
    void staleness() {
        QFETCH(QByteArray, meta);
        QFETCH(qint64, liveAgo);
        QFETCH(qint64, vodAgo);
        QFETCH(bool, stale);
        QTemporaryDir tmp;
        const qint64 now = m_now.toMSecsSinceEpoch();
        // "{}" and "text" are placeholders, turned here into a file with the row's ages. "missing"
        // writes no file, and the other rows are written as they stand.
        if (meta == "{}")
            meta = QStringLiteral("{\"live\":%1,\"vod\":%2}").arg(now - liveAgo).arg(now - vodAgo).toUtf8();
        else if (meta == "text")
            meta = QStringLiteral("{\"live\":\"%1\",\"vod\":\" %2 \"}")
                       .arg(now - liveAgo)
                       .arg(now - vodAgo)
                       .toUtf8();
        if (meta != "missing") writeFile(tmp.path() + QStringLiteral("/meta.json"), meta);
        QCOMPARE(Catalog::_isStale(tmp.path()), stale);
    }

    // ---- against a panel ----

    void firstLoadDownloadsAndWritesTheCache() {
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        QStringList progress;
        QList<Catalog::CatalogStatus> statuses;
        // changed() may come several times for one state, so a value is noted only when it differs
        // from the last one. The lists below are thus the steps, not the number of signals.
        connect(&catalog, &Catalog::changed, this, [&] {
            if (progress.isEmpty() || progress.last() != catalog.progressText())
                progress.append(catalog.progressText());
            if (statuses.isEmpty() || statuses.last() != catalog.status()) statuses.append(catalog.status());
        });

        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(statuses, (QList<Catalog::CatalogStatus>{Catalog::CatalogStatus::loading,
                                                          Catalog::CatalogStatus::ready}));
        QCOMPARE(progress, (QStringList{"", "Cargando categorías de TV...", "Cargando canales...",
                                        "Cargando categorías de películas...", "Cargando películas...",
                                        "Cargando categorías de series...", "Cargando series...",
                                        "Organizando...", ""}));
        // One request after the other, in this fixed order; the progress texts above follow the
        // same order.
        QCOMPARE(panel.log,
                 (QStringList{"ana get_live_categories", "ana get_live_streams", "ana get_vod_categories",
                              "ana get_vod_streams", "ana get_series_categories", "ana get_series"}));
        QCOMPARE(catalog.loadedFor(), session->cacheId());
        QCOMPARE(names(catalog.movies()), (QStringList{"Película de ana", "El Rey León (1994)"}));

        const QString dir = root.path() + QLatin1Char('/') + session->cacheId();
        // The six lists and meta.json and nothing more: a leftover temporary file or loading mark
        // would show up here.
        QCOMPARE(QDir(dir).entryList(QDir::Files),
                 (QStringList{"live.json", "live_cat.json", "meta.json", "series.json", "series_cat.json",
                              "vod.json", "vod_cat.json"}));
        // The answers are kept as sent.
        QByteArray vod = Panel::defaultAnswers().value("get_vod_streams");
        vod.replace("{USER}", "ana");
        QCOMPARE(readFile(dir + "/vod.json"), vod);
        const Json meta = Json::parse(readFile(dir + "/meta.json").toStdString());
        // The clock stands still during the test, so both times can be compared to the
        // millisecond.
        QCOMPARE(meta["live"].get<qint64>(), m_now.toMSecsSinceEpoch());
        QCOMPARE(meta["vod"].get<qint64>(), m_now.toMSecsSinceEpoch());

        // Already ready for this account: nothing happens.
        awaitSync(catalog.ensureLoaded());
        // Still the six of the first load, so the second call made no request.
        QCOMPARE(panel.listRequests(), 6);
    }

    // The answers go to the disk as they arrive; the cache files are the
    // answers as they are kept (cleanUtf8), whatever pieces they came in.
    void cacheFilesAreTheCleanAnswers_data() {
        QTest::addColumn<QByteArray>("films");
        QTest::newRow("byte-order mark and malformed UTF-8") << QByteArray(
            "\xEF\xBB\xBF[{\"stream_id\":1,\"name\":\"Le\xF3n\"},{\"stream_id\":2,\"name\":\"\xC3\xB1\"}]");
        QByteArray many = "[";
        // Thirty thousand titles make the answer long enough to arrive in several parts. Every
        // 997th title ends in a cut-short character, so there are 30 places to clean, spread over
        // the whole text.
        for (int i = 1; i <= 30000; ++i) {
            if (i > 1) many += ',';
            many += "{\"stream_id\":" + QByteArray::number(i) +
                    ",\"name\":\"Pel\xC3\xAD"
                    "cula \xE6\x9D\xB1 " +
                    QByteArray::number(i) + (i % 997 == 0 ? "\xE2\x82" : "") + "\",\"category_id\":\"10\"}";
        }
        many += "]";
        QTest::newRow("an answer of many pieces") << many;
    }
    void cacheFilesAreTheCleanAnswers() {
        QFETCH(QByteArray, films);
        Panel panel;
        panel.answers.insert("get_vod_streams", films);
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        const QString dir = root.path() + QLatin1Char('/') + session->cacheId();
        const QStringList actions = {"get_live_categories", "get_live_streams",      "get_vod_categories",
                                     "get_vod_streams",     "get_series_categories", "get_series"};
        for (int i = 0; i < 6; ++i) {
            // Repeats the panel's own replacement of the user name, because the cache holds what
            // was sent and not the template.
            QByteArray sent = panel.answers.value(actions[i]);
            sent.replace("{USER}", "ana");
            QCOMPARE(readFile(dir + "/" + kKindFiles[i]), CatalogParse::cleanUtf8(sent));
        }
        // The lists in memory must be those that the cleaned text gives, so the first run and a
        // later start from disk show the same.
        QCOMPARE(catalog.movies(), CatalogParse::movies(CatalogParse::cleanUtf8(films)));
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{session->cacheId()});
    }

    void restartLoadsFromDisk_data() {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<bool>("refreshes");
        // Exactly 6 hours is not yet past the limit for channels; the next row goes one second
        // beyond it.
        QTest::newRow("within 6 hours") << qint64(6 * 3600000) << false;
        QTest::newRow("after 6 hours") << qint64(6 * 3600000 + 1000) << true;
    }
    void restartLoadsFromDisk() {
        QFETCH(qint64, later);
        QFETCH(bool, refreshes);
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        loadOnce(session.get(), root.path());
        // The panel has changed its lists meanwhile.
        panel.answers.insert("get_vod_streams", R"([{"stream_id":300,"name":"Nueva"}])");
        // Empties the count of the first run, so the checks below see the requests of the restart
        // alone.
        panel.log.clear();
        m_now = m_now.addMSecs(later);

        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        // Ready from disk, before any request.
        QCOMPARE(names(catalog.movies()), (QStringList{"Película de ana", "El Rey León (1994)"}));
        // ensureLoaded() finishes as soon as the lists from disk are shown. A stale cache is
        // renewed after that, and the old lists stay on screen meanwhile.
        QCOMPARE(catalog.refreshing(), refreshes);
        if (refreshes) {
            QTRY_VERIFY(!catalog.refreshing());
            QCOMPARE(panel.listRequests(), 6);
            QCOMPARE(names(catalog.movies()), QStringList{"Nueva"});
            QCOMPARE(catalog.progressText(), QString());
            QVERIFY(!Catalog::_isStale(root.path() + QLatin1Char('/') + session->cacheId()));
            // The new folder took the place of the old one: nothing else is left.
            QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{session->cacheId()});
        } else {
            // Nothing signals that no request will come, so the test waits a moment before it
            // counts none.
            QTest::qWait(50);
            QCOMPARE(panel.listRequests(), 0);
        }
    }

    void incompleteCacheDownloadsAgain() {
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        loadOnce(session.get(), root.path());
        const QString dir = root.path() + QLatin1Char('/') + session->cacheId();
        // One of the six files is enough to make the cache unusable. All six are then downloaded,
        // not just the one that is gone, so the lists belong together.
        QVERIFY(QFile::remove(dir + "/series.json"));
        // A ".tmp" left by an interrupted write is never read.
        writeFile(dir + "/live.json.tmp", "[{\"stream_id\":1,\"name\":\"a medias");
        panel.log.clear();

        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(panel.listRequests(), 6);
        QVERIFY(QFile::exists(dir + "/series.json"));
        QCOMPARE(catalog.live().size(), 4);
    }

    // A refresh whose movie answer breaks keeps the lists on screen and the
    // cache on disk as they were, and says why in the log.
    void brokenRefreshKeepsListsAndCache_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<RawHttp::End>("end");
        QTest::addColumn<QStringList>("messages"); // the log line may say either
        using End = RawHttp::End;
        // The cut rows send the first 20 bytes of this text. In the chunked row that length is
        // written as 14, which is 20 in hexadecimal, and the closing empty chunk never comes.
        const QByteArray movies = R"([{"stream_id":300,"name":"Nueva"},{"stream_id":301,"name":"Otra"}])";
        const QByteArray head =
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(movies.size()) + "\r\n";
        // The header promises the full length and the body stops after 20 bytes, so the network
        // layer can tell that something is missing.
        const QByteArray cut = RawHttp::response(200, head, movies.left(20));
        const QStringList noConnection{XtreamMessages::noConnection};
        QTest::newRow("closed before its length") << cut << End::close << noConnection;
        QTest::newRow("reset halfway") << cut << End::reset << noConnection;
        // Depending on when the close is seen, the network layer reports the
        // cut or hands over the cut text, which the reader refuses.
        QTest::newRow("chunked body cut short")
            << RawHttp::response(200, "Transfer-Encoding: chunked\r\n", "14\r\n" + movies.left(20) + "\r\n")
            << End::close << QStringList{XtreamMessages::noConnection, XtreamMessages::invalidAnswer};
        // Here the transfer itself is complete, and the mistake lies in the JSON. It has to be
        // caught by the reader instead of the network layer.
        QTest::newRow("whole transfer of a cut text")
            << RawHttp::ok(movies.left(20)) << End::close << QStringList{XtreamMessages::invalidAnswer};
        // JSON, but no list: a panel in trouble, not a line without films.
        const QStringList notAList{XtreamMessages::invalidAnswer +
                                   ": get_vod_streams no es una lista; se conserva la anterior"};
        QTest::newRow("an empty object") << RawHttp::ok("{}") << End::close << notAList;
        QTest::newRow("null") << RawHttp::ok("null") << End::close << notAList;
        QTest::newRow("an error object")
            << RawHttp::ok(R"({"user_info":{"auth":0}})") << End::close << notAList;
        // 2,000,001 empty objects. They count towards the limit although none has an id and none
        // would be kept.
        QTest::newRow("a list too long") << RawHttp::ok("[" + QByteArray("{},").repeated(2'000'000) + "{}]")
                                         << End::close << QStringList{XtreamMessages::tooLarge};
    }
    void brokenRefreshKeepsListsAndCache() {
        QFETCH(QByteArray, reply);
        QFETCH(RawHttp::End, end);
        QFETCH(QStringList, messages);
        RawPanel panel;
        panel.lists.insert("get_vod_streams", {RawHttp::ok(R"([{"stream_id":1,"name":"Vieja"}])")});
        MemoryPreferences prefs;
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.login("ana", "secreto", panel.base()));
        QTemporaryDir root;
        Catalog catalog(&session);
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(names(catalog.movies()), QStringList{"Vieja"});
        const QString dir = root.path() + QLatin1Char('/') + session.cacheId();
        // Taken before the refresh to compare the files byte for byte afterwards, meta.json
        // included.
        const QMap<QString, QByteArray> before = folderFiles(dir);
        const auto view = catalog.view();

        // Moves the clock so that a meta.json written again would carry another time and differ
        // from the snapshot.
        m_now = m_now.addSecs(60);
        panel.lists.insert("get_vod_streams", {reply, end});
        awaitSync(catalog.refresh());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        // The same view object, not an equal copy: a failed refresh does not even rebuild the
        // indexes.
        QCOMPARE(catalog.view(), view);
        QCOMPARE(folderFiles(dir), before);
        // Nothing of the new answers is left beside it.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{session.cacheId()});
        // Exactly one line, so the failure is neither passed over in silence nor reported twice.
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(messages.contains(m_log.first().mid(QStringLiteral("refresh: ").size())),
                 qPrintable(m_log.first()));
        QVERIFY(m_log.first().startsWith(QStringLiteral("refresh: ")));
    }

    // A cache file that no longer reads as JSON is not an empty list for
    // hours: the rest shows at once and everything is downloaded again.
    void brokenCacheFileIsDownloadedAgain_data() {
        QTest::addColumn<QByteArray>("vod");
        QTest::addColumn<bool>("download");
        QTest::newRow("cut short") << QByteArray("[{\"stream_id\":100,\"name\":\"Pel") << true;
        QTest::newRow("not JSON") << QByteArray("<html>error</html>") << true;
        // The brackets balance, but they are nested deeper than the reader accepts, so the file
        // counts as unreadable like the two before it.
        QTest::newRow("nested too deep") << QByteArray(60000, '[') + QByteArray(60000, ']') << true;
        // Valid JSON that is no list: it reads as an empty list and sets off no download. The
        // cache is left to age as usual.
        QTest::newRow("an error object") << QByteArray(R"({"user_info":{"auth":0}})") << false;
    }
    void brokenCacheFileIsDownloadedAgain() {
        QFETCH(QByteArray, vod);
        QFETCH(bool, download);
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        loadOnce(session.get(), root.path());
        const QString dir = root.path() + QLatin1Char('/') + session->cacheId();
        // meta.json stays as it was and is still fresh, so a download that follows can only come
        // from the content of this file.
        writeFile(dir + "/vod.json", vod);
        panel.log.clear();

        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(catalog.live().size(), 4); // the rest, at once
        QVERIFY(catalog.movies().isEmpty());
        // The refresh is already under way when the load finishes, while the lists that could be
        // read are on screen.
        QCOMPARE(catalog.refreshing(), download);
        QTRY_VERIFY(!catalog.refreshing());
        QCOMPARE(panel.listRequests(), download ? 6 : 0);
        QCOMPARE(catalog.movies().size(), download ? 2 : 0);
    }

    // A load that died reading the cache (the app crashed on its files) is
    // not repeated at the next start: the folder is downloaded again.
    void loadThatDiedIsNotRepeated() {
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        const QString dir = root.path() + QLatin1Char('/') + session->cacheId();
        loadOnce(session.get(), root.path());
        {
            Catalog again(session.get()); // an ordinary load leaves no mark
            again.setCacheRoot(root.path());
            awaitSync(again.ensureLoaded());
            // Six requests in total, all from loadOnce: this load came from the disk, so it did go
            // through the stage that sets and removes the mark.
            QCOMPARE(panel.listRequests(), 6);
            QVERIFY(!QFile::exists(dir + "/loading"));
        }
        // Plays the part of a run that ended while it was reading the folder. The mark alone is
        // enough, as the files themselves are intact.
        writeFile(dir + "/loading", "");
        panel.answers.insert("get_vod_streams", R"([{"stream_id":300,"name":"Nueva"}])");

        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        // Six more than before: the mark makes the load pass over files that would read well.
        QCOMPARE(panel.listRequests(), 12);
        QCOMPARE(names(catalog.movies()), QStringList{"Nueva"});
        // The mark has to be gone after a good load, or every later start would download again.
        QVERIFY(!QFile::exists(dir + "/loading"));
    }

    // What stopped writes leave in the cache folder is cleared at the start.
    void leftoversAreSweptAtStart_data() {
        QTest::addColumn<QString>("leftover");
        QTest::addColumn<bool>("cacheMoved"); // the cache itself sits in the leftover
        QTest::newRow("a refresh never swapped in") << ".tmp-Ab12Cd" << false;
        QTest::newRow("the old folder of a swap") << ".old-Ab12Cd" << false;
        QTest::newRow("stopped between the two renames of a swap") << ".old-Ab12Cd" << true;
        QTest::newRow("a temporary file of an older version") << "/live.json.tmp" << false;
    }
    void leftoversAreSweptAtStart() {
        QFETCH(QString, leftover);
        QFETCH(bool, cacheMoved);
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        const QString dir = root.path() + QLatin1Char('/') + session->cacheId();
        loadOnce(session.get(), root.path());
        const QString left = dir + leftover;
        if (cacheMoved) {
            // The folder has lost its proper name and exists only as the leftover. It must be put
            // back and not swept away, or the account would lose its cache.
            QVERIFY(QDir().rename(dir, left));
        } else if (leftover.startsWith('/')) {
            writeFile(left, "[{\"stream_id\":1,\"name\":\"a medias");
        } else {
            // The leftover holds empty lists, so reading it by mistake would give no films where
            // two are expected below.
            writeFolder(left, "[]", "[]", "[]", "[]", "[]", "[]");
        }
        panel.log.clear();

        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(panel.listRequests(), 0); // from the disk
        QCOMPARE(catalog.movies().size(), 2);
        QVERIFY(!QFileInfo::exists(left));
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{session->cacheId()});
    }

    // A refresh whose write is stopped halfway (here a folder in the way of
    // a file) never leaves the lists of two downloads side by side.
    void refreshReplacesTheCacheWhole() {
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        const QString dir = root.path() + QLatin1Char('/') + session->cacheId();
        // A folder that is not empty cannot be overwritten by a file, so writing under this
        // temporary name would fail halfway through the lists.
        QVERIFY(QDir().mkpath(dir + "/vod.json.tmp/x"));

        // One text serves as every answer. It has the id keys of categories, channels, films and
        // series, so each reader finds a record in it.
        for (auto it = panel.answers.begin(); it != panel.answers.end(); ++it)
            it.value() = R"([{"category_id":"1","stream_id":1,"series_id":1,"name":"segunda"}])";
        m_now = m_now.addSecs(60);
        awaitSync(catalog.refresh());
        // Either outcome is accepted, all old or all new. With the duplicates removed, two entries
        // would mean a mixture.
        QStringList generations;
        for (const QString &file : kKindFiles)
            generations.append(readFile(dir + "/" + file).contains("segunda") ? "new" : "old");
        generations.removeDuplicates();
        QCOMPARE(generations.size(), 1);
    }

    void brokenSeriesAnswerStillLoads() {
        Panel panel;
        // On a first load an error object in place of one list leaves that list empty and the rest
        // usable. A refresh refuses the same answer, since it has an earlier list to keep.
        panel.answers.insert("get_series", R"({"user_info":{"auth":0}})");
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QVERIFY(catalog.series().isEmpty());
        QCOMPARE(catalog.seriesCategories().size(), 1);
        QCOMPARE(catalog.movies().size(), 2);
    }

    // Each list holds at most CatalogParse::maxListItems entries, whatever
    // they are; one more is refused like an answer past its size cap, and the
    // entries without an id cost no memory on the way.
    void listLengthCap() {
        // One less than the limit, plus the last without a comma, makes exactly maxListItems
        // entries.
        const QByteArray empties = QByteArray("{},").repeated(CatalogParse::maxListItems - 1) + "{}";
        const QByteArray atCap = "[" + empties + "]";
        const QByteArray pastCap = "[" + empties + ",{\"stream_id\":1}]";
        for (qsizetype piece : {qsizetype(0), qsizetype(1 << 20)}) {
            CatalogParse::setPieceSize(piece);
            CatalogParse::ListReport report;
            // The texts go in the order of kKindFiles: channels, films and series at the limit,
            // categories empty. Nothing is reported, and the lists are empty because the entries
            // have no id.
            const ParsedCatalog at = CatalogParse::parseAll({"[]", atCap, "[]", atCap, "[]", atCap}, &report);
            QCOMPARE(report.tooMany, (std::array<bool, 6>{}));
            QVERIFY(at.live.isEmpty() && at.movies.isEmpty() && at.series.isEmpty());
            const ParsedCatalog past =
                CatalogParse::parseAll({pastCap, pastCap, "[]", pastCap, "[]", pastCap}, &report);
            QCOMPARE(report.tooMany, (std::array<bool, 6>{true, true, false, true, false, true}));
            // The one entry with an id comes last, past the limit. The whole list is refused, not
            // shortened to the allowed length.
            QVERIFY(past.movies.isEmpty() && past.liveCategories.isEmpty());
        }

        // A first load fails with the oversized answer's message and writes nothing.
        Panel panel;
        panel.answers.insert("get_series", pastCap);
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::error);
        QCOMPARE(catalog.errorText(), XtreamMessages::tooLarge);
        // The other five answers were good, but an incomplete set is not stored, so the next start
        // does not take it for a cache.
        QVERIFY(!QDir(root.path() + QLatin1Char('/') + session->cacheId()).exists("series.json"));
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("server error") << 500 << "El servidor respondió 500";
        QTest::newRow("refused") << 403 << "Usuario o contraseña incorrectos, o la cuenta está suspendida.";
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QString, message);
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        QTemporaryDir root;
        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());

        // A first load that fails shows the panel's message.
        panel.failStatus = status;
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::error);
        QCOMPARE(catalog.errorText(), message);
        // The load stops at the first list that fails and does not ask for the other five.
        QCOMPARE(panel.listRequests(), 1);
        QVERIFY(!QDir(root.path() + QLatin1Char('/') + session->cacheId()).exists("live_cat.json"));

        // Retry: reset, then load.
        panel.failStatus = 0;
        catalog.reset();
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QVERIFY(!catalog.error());
        // Kept to check that the failed refresh leaves this very object in place.
        const auto before = catalog.view();

        // A refresh that fails changes nothing visible and leaves a log line.
        panel.failStatus = status;
        QSignalSpy changed(&catalog, &Catalog::changed);
        awaitSync(catalog.refresh());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(catalog.view(), before);
        QVERIFY(!catalog.refreshing());
        QCOMPARE(catalog.progressText(), QString());
        // The failure appears in the log with the same message that a first load would show, and
        // the status stays ready.
        QCOMPARE(m_log, QStringList{QStringLiteral("refresh: ") + message});
        QVERIFY(changed.count() >= 2); // refreshing on, off
    }

    void unreachablePanel() {
        MemoryPreferences prefs;
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        {
            // The panel lives just long enough for the login. After the block its port is closed,
            // while the session still has its address.
            Panel panel;
            awaitSync(session.login("ana", "secreto", panel.base()));
        } // the panel is gone
        QTemporaryDir root;
        Catalog catalog(&session);
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::error);
        QCOMPARE(catalog.errorText(),
                 QStringLiteral("No se pudo conectar con el servidor. Revisa tu internet."));
    }

    // A download still running for one account when the catalogue is reset
    // and loaded for another must change neither the new lists nor any folder.
    void resetDuringSlowDownload() {
        Panel panel;
        panel.holdUser = "ana";
        panel.holdAction = "get_vod_streams";
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        const QString anaId = session->cacheId();
        QTemporaryDir root;
        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());

        // The call starts the load and returns at the first wait. The task is kept so that the
        // test can see it through to its end after the reset.
        QCoro::Task<> anaLoad = catalog.ensureLoaded();
        // Lets the event loop run until the film request is in the panel's hands, so the reset
        // comes in the middle of the download.
        QTRY_VERIFY(panel.holding());
        QCOMPARE(catalog.progressText(), QStringLiteral("Cargando películas..."));

        catalog.reset();
        awaitSync(session->login("beto", "clave", panel.base()));
        QVERIFY(session->cacheId() != anaId);
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(names(catalog.movies()).first(), QStringLiteral("Película de beto"));

        panel.release();
        // The task can only be moved. Waiting for it makes sure that the abandoned load has run
        // through its last steps before the checks.
        awaitSync(std::move(anaLoad));
        QTest::qWait(50);
        QCOMPARE(catalog.status(), Catalog::CatalogStatus::ready);
        QCOMPARE(catalog.loadedFor(), session->cacheId());
        QCOMPARE(names(catalog.movies()).first(), QStringLiteral("Película de beto"));
        QCOMPARE(catalog.progressText(), QString());
        // Two of Ana's lists had arrived before the hold. None of them may be left as a file in
        // her folder.
        QVERIFY(QDir(root.path() + QLatin1Char('/') + anaId).entryList(QDir::Files).isEmpty());
        QCOMPARE(readFile(root.path() + QLatin1Char('/') + session->cacheId() + "/vod.json").contains("beto"),
                 true);
    }

    // The same with a background refresh: the new account's own refresh is
    // not held back by the abandoned one, and the old folder keeps its files.
    void resetDuringRefresh() {
        Panel panel;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        auto session = signIn(panel, prefs, creds, QStringLiteral("ana"));
        const QString anaId = session->cacheId();
        QTemporaryDir root;
        Catalog catalog(session.get());
        catalog.setCacheRoot(root.path());
        awaitSync(catalog.ensureLoaded());
        const QByteArray anaMeta = readFile(root.path() + QLatin1Char('/') + anaId + "/meta.json");

        // Beto's cache is there already, and stale.
        awaitSync(session->login("beto", "clave", panel.base()));
        const QString betoId = session->cacheId();
        // There is no meta.json in this folder, so it counts as stale. The load shows its old film
        // at once and starts a refresh.
        writeFolder(root.path() + QLatin1Char('/') + betoId, "[]", "[]", "[]",
                    R"([{"stream_id":1,"name":"Vieja de beto"}])", "[]", "[]");
        awaitSync(session->login("ana", "secreto", panel.base()));

        // Gives a later write another time, so the comparison of Ana's meta.json at the end would
        // notice it.
        m_now = m_now.addSecs(60);
        panel.holdUser = "ana";
        panel.holdAction = "get_vod_streams";
        QCoro::Task<> anaRefresh = catalog.refresh();
        QTRY_VERIFY(panel.holding());
        QVERIFY(catalog.refreshing());

        catalog.reset();
        awaitSync(session->login("beto", "clave", panel.base()));
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(names(catalog.movies()), QStringList{"Vieja de beto"});
        QVERIFY(catalog.refreshing()); // Beto's own refresh
        // Beto's refresh finishes while Ana's request is still held, so the two do not wait for
        // each other.
        QTRY_VERIFY(!catalog.refreshing());
        QCOMPARE(names(catalog.movies()).first(), QStringLiteral("Película de beto"));
        QVERIFY(panel.log.contains("beto get_series"));

        panel.release();
        awaitSync(std::move(anaRefresh));
        QTest::qWait(50);
        QCOMPARE(names(catalog.movies()).first(), QStringLiteral("Película de beto"));
        QVERIFY(!catalog.refreshing());
        // Her files are as they were before the refresh was abandoned. The log is empty too:
        // giving up on a refresh is not a failure to report.
        QCOMPARE(readFile(root.path() + QLatin1Char('/') + anaId + "/meta.json"), anaMeta);
        QVERIFY(m_log.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
