// The tolerant readers and the records built on them. Each reader case runs
// against both JSON libraries, which must agree.

#include <QtTest>

#include "core/catalog_parse.h"
#include "core/json.h"
#include "core/json_read.h"
#include "core/models.h"

// Feeds small JSON texts, many of them malformed, to the scalar readers, the record builders and
// the guarded parser, and compares the results with fixed values. Slots ending in _data fill the
// table that the slot of the same name runs through, row by row. The early slots pin how a single
// value is read, the middle ones how lists and records are built from such values, and the last
// ones where depth and key limits refuse a document. The simdjson parser is a member, reused from
// row to row.
class TstReaders : public QObject {
    Q_OBJECT

    simdjson::dom::parser m_parser;

private slots:
    // Each row gives one value and what asStr, asInt and firstImage must make of it, in that
    // order.
    void scalarReaders_data() {
        QTest::addColumn<QByteArray>("value"); // JSON text of the value under "v"; empty = key missing
        QTest::addColumn<QString>("str");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<QString>("image");
        QTest::newRow("missing") << QByteArray() << "" << qint64(0) << "";
        QTest::newRow("null") << QByteArray("null") << "" << qint64(0) << "";
        QTest::newRow("text") << QByteArray("\"abc\"") << "abc" << qint64(0) << "abc";
        QTest::newRow("int 12") << QByteArray("12") << "12" << qint64(12) << "";
        // asStr keeps the number as it was written, "12.0", while asInt gives 12.
        QTest::newRow("real 12.0") << QByteArray("12.0") << "12.0" << qint64(12) << "";
        QTest::newRow("real 123.9") << QByteArray("123.9") << "123.9" << qint64(123) << "";
        // Fractions are cut towards zero: -7.8 becomes -7, where rounding down would give -8.
        QTest::newRow("negative real") << QByteArray("-7.8") << "-7.8" << qint64(-7) << "";
        QTest::newRow("text 123") << QByteArray("\"123\"") << "123" << qint64(123) << "123";
        // Spaces around the digits do not stop asInt, but asStr and firstImage hand the text back
        // untrimmed.
        QTest::newRow("text spaced") << QByteArray("\" 42 \"") << " 42 " << qint64(42) << " 42 ";
        QTest::newRow("text signed") << QByteArray("\"-5\"") << "-5" << qint64(-5) << "-5";
        QTest::newRow("text hex") << QByteArray("\"0x1F\"") << "0x1F" << qint64(31) << "0x1F";
        QTest::newRow("text real") << QByteArray("\"123.9\"") << "123.9" << qint64(123) << "123.9";
        // Text that is no plain integer is still read as a real number, so "1e3" is 1000.
        QTest::newRow("text exponent") << QByteArray("\"1e3\"") << "1e3" << qint64(1000) << "1e3";
        QTest::newRow("text no digits") << QByteArray("\"abc\"") << "abc" << qint64(0) << "abc";
        // Common text-to-double conversions accept "NaN", and turning that into an integer has no
        // defined result, so 0 is pinned here.
        QTest::newRow("text NaN") << QByteArray("\"NaN\"") << "NaN" << qint64(0) << "NaN";
        QTest::newRow("text null") << QByteArray("\"null\"") << "null" << qint64(0) << "null";
        QTest::newRow("true") << QByteArray("true") << "true" << qint64(0) << "";
        QTest::newRow("big") << QByteArray("1700000000") << "1700000000" << qint64(1700000000) << "";
        // As text, an array is its compact JSON; as an image, it is its first element.
        QTest::newRow("array") << QByteArray("[\"http://a/1.jpg\",\"http://a/2.jpg\"]")
                               << "[\"http://a/1.jpg\",\"http://a/2.jpg\"]" << qint64(0) << "http://a/1.jpg";
        QTest::newRow("empty array") << QByteArray("[]") << "[]" << qint64(0) << "";
        // A number inside an array does serve as image text, though a bare number, as in the "int
        // 12" row, does not.
        QTest::newRow("array of number") << QByteArray("[5]") << "[5]" << qint64(0) << "5";
        QTest::newRow("object") << QByteArray("{\"a\":1}") << "{\"a\":1}" << qint64(0) << "";
        QTest::newRow("unicode escape")
            << QByteArray("\"Ni\\u00f1os \\/ 1\"") << "Niños / 1" << qint64(0) << "Niños / 1";
    }

    void scalarReaders() {
        QFETCH(QByteArray, value);
        QFETCH(QString, str);
        QFETCH(qint64, integer);
        QFETCH(QString, image);
        // The value is pasted in as raw JSON, so 12 gives {"v":12}; an empty value gives {}, where
        // the key is missing.
        const QByteArray doc = value.isEmpty() ? QByteArray("{}") : "{\"v\":" + value + "}";

        const Json n = Json::parse(doc.toStdString());
        const JsonNode nv = JsonNode(n)["v"];
        QCOMPARE(asStr(nv), str);
        QCOMPARE(asInt(nv), integer);
        QCOMPARE(firstImage(nv), image);

        simdjson::padded_string padded(doc.toStdString());
        // The element points into m_parser and is good only until its next parse, so all reads of
        // this row must come before that. padded_string adds the spare bytes simdjson needs after
        // the text.
        simdjson::dom::element root = m_parser.parse(padded).value();
        // With the key missing this lookup yields an error, not an element, and SimdNode has to
        // read as an absent value.
        const SimdNode sv = root["v"];
        QCOMPARE(asStr(sv), str);
        QCOMPARE(asInt(sv), integer);
        QCOMPARE(firstImage(sv), image);
    }

    // Null, text without a number, a boolean and a missing key all give the caller's fallback.
    // Each case uses a different fallback, so a fixed answer could not pass.
    void asIntFallback() {
        const Json n = Json::parse("{\"a\":null,\"b\":\"x\",\"c\":true}");
        QCOMPARE(asInt(JsonNode(n)["a"], -1), qint64(-1));
        QCOMPARE(asInt(JsonNode(n)["b"], 7), qint64(7));
        QCOMPARE(asInt(JsonNode(n)["c"], 3), qint64(3));
        QCOMPARE(asInt(JsonNode(n)["missing"], 9), qint64(9));
    }

    void fold_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accented upper") << "ÁRBOL"
                                        << "arbol";
        QTest::newRow("all vowels") << "áàäâã éèëê íìïî óòöôõ úùüû"
                                    << "aaaaa eeee iiii ooooo uuuu";
        QTest::newRow("ñ and ç") << "Niño Ç"
                                 << "nino c";
        // Ø and ÿ have no replacement letter: Ø is only lowercased, and ÿ keeps its mark although
        // ü loses it.
        QTest::newRow("others kept") << "Ø ß 😀 ÿ"
                                     << "ø ß 😀 ÿ";
    }
    void fold() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The leading :: is needed because inside the class the plain name means this test slot,
        // not the function under test.
        QCOMPARE(::fold(input), expected);
    }

    void listRecords() {
        // Of five items only the two objects become channels; the text, the number and the null
        // are skipped without spoiling the rest. The ids "123" and 123.9 both read as 123, so
        // equal ids are not merged.
        const std::string live = "[ {\"stream_id\":\"123\",\"num\":5,\"name\":\"  Canal Uno "
                                 "\",\"stream_icon\":null,\"category_id\":7}, \"garbage\", 17, null, "
                                 "{\"stream_id\":123.9,\"name\":\"Dos\"} ]";
        const QList<LiveChannel> channels = LiveChannel::listFrom(live);
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels[0].id, 123);
        QCOMPARE(channels[0].num, 5);
        QCOMPARE(channels[0].name, QStringLiteral("Canal Uno"));
        // QString compares null and empty as equal, so this accepts either for the null icon.
        QCOMPARE(channels[0].streamIcon, QString());
        QCOMPARE(channels[0].categoryId, QStringLiteral("7"));
        QCOMPARE(channels[1].id, 123);

        const QList<Movie> movies =
            Movie::listFrom("[{\"stream_id\":1,\"name\":\"A\",\"container_extension\":\"\"},{\"stream_id\":2,"
                            "\"container_extension\":\"mkv\",\"tmdb\":\"9\",\"tmdb_id\":null}, "
                            "{\"stream_id\":3,\"tmdb_id\":\"\",\"tmdb\":\"9\",\"added\":\"1700000000\"}]");
        QCOMPARE(movies.size(), 3);
        // An empty extension counts as missing and becomes "mp4".
        QCOMPARE(movies[0].containerExtension, QStringLiteral("mp4"));
        QCOMPARE(movies[1].containerExtension, QStringLiteral("mkv"));
        QCOMPARE(movies[1].tmdb, QStringLiteral("9")); // tmdb_id null falls back
        QCOMPARE(movies[2].tmdb, QString());           // tmdb_id empty does not
        QCOMPARE(movies[2].added, 1700000000);

        // Text that is not JSON and a top-level object both give an empty list.
        QVERIFY(Series::listFrom("not json").isEmpty());
        QVERIFY(Series::listFrom("{\"a\":1}").isEmpty());
        const QList<Series> series =
            Series::listFrom("[{\"series_id\":\"4\",\"release_date\":\"2020\",\"releaseDate\":null}]");
        // releaseDate is null here, so the value comes from release_date.
        QCOMPARE(series.at(0).releaseDate, QStringLiteral("2020"));

        // A name of only spaces is trimmed to nothing, yet its category is kept; the bare 1 is
        // dropped.
        const Json cats = Json::parse("[{\"category_id\":7,\"category_name\":\"   "
                                      "\"},1,{\"category_id\":\"x\",\"category_name\":\" Cine \"}]");
        const QList<Category> categories = Category::listFrom(cats);
        QCOMPARE(categories.size(), 2);
        QCOMPARE(categories[0].id, QStringLiteral("7"));
        QCOMPARE(categories[0].name, QString());
        QCOMPARE(categories[1].name, QStringLiteral("Cine"));
    }

    void recentSeriesJson() {
        // The values are given by position, so they must follow the order of Series' fields.
        // Several are plain strings, and swapping two of those would still compile.
        Series s{12,
                 3,
                 QStringLiteral("Serie"),
                 QStringLiteral("http://c"),
                 QStringLiteral("5"),
                 QStringLiteral("8.1"),
                 QStringLiteral("p"),
                 QStringLiteral("g"),
                 QStringLiteral("2021"),
                 1700000000};
        // The whole text is compared, so key order and value types count: num stays a number,
        // while series_id and last_modified are written as text.
        QCOMPARE(QString::fromStdString(s.toRecentJson().dump()),
                 QStringLiteral("{\"num\":3,\"name\":\"Serie\",\"series_id\":\"12\",\"cover\":\"http://"
                                "c\",\"plot\":\"p\",\"genre\":\"g\","
                                "\"releaseDate\":\"2021\",\"last_modified\":\"1700000000\",\"rating\":\"8."
                                "1\",\"category_id\":\"5\",\"is_recent\":true}"));
    }

    // Both shapes of the answer must give the same record. In the object form the seasons come as
    // 10, 2 and S1, and season 3 is dropped because its value is not a list.
    void seriesInfoShapes() {
        // The same episodes as an object of seasons and as an array of arrays.
        const Json byObject =
            Json::parse("{\"info\":{\"plot\":\"P\",\"backdrop_path\":[\"http://b1\",\"http://b2\"]}, "
                        "\"episodes\":{\"10\":[{\"id\":\"100\",\"episode_num\":2,\"title\":\"X2\"},{\"id\":"
                        "99,\"episode_num\":1,\"title\":\"X1\"}], "
                        "\"2\":[{\"id\":20,\"episode_num\":1,\"title\":\"B1\",\"container_extension\":"
                        "\"mkv\",\"info\":{\"duration\":\"00:42:00\"}}], "
                        "\"S1\":[{\"id\":1,\"episode_num\":1,\"title\":\"S\"}], \"3\":\"not a list\"}}");
        // Here the season comes from each episode, as the number 10 or the text "10" alike. An
        // episode lying directly in the outer array counts too, and the bare 5 is skipped.
        const Json byArray =
            Json::parse("{\"info\":{\"plot\":\"P\",\"backdrop_path\":[\"http://b1\"]}, \"episodes\":[ "
                        "[{\"id\":\"100\",\"episode_num\":2,\"title\":\"X2\",\"season\":10},{\"id\":99,"
                        "\"episode_num\":1,\"title\":\"X1\",\"season\":\"10\"}], "
                        "[{\"id\":20,\"episode_num\":1,\"title\":\"B1\",\"season\":2,\"container_extension\":"
                        "\"mkv\",\"info\":{\"duration\":\"00:42:00\"}}], "
                        "{\"id\":1,\"episode_num\":1,\"title\":\"S\",\"season\":\"S1\"}, 5]}");
        for (const Json *answer : {&byObject, &byArray}) {
            const SeriesInfo info = SeriesInfo::fromJson(*answer);
            // Numbered seasons are sorted by value, so 2 comes before 10, which text order would
            // reverse; S1 follows them.
            QCOMPARE(info.seasons, QStringList({"2", "10", "S1"}));
            QCOMPARE(info.plot, QStringLiteral("P"));
            // The first answer has two backdrops and the second has one; the first of the list is
            // taken.
            QCOMPARE(info.backdrop, QStringLiteral("http://b1"));
            const QList<Episode> ten = info.episodes.value("10");
            QCOMPARE(ten.size(), 2);
            // Episodes are sorted by episode_num: X2 stands first in the input but has number 2.
            QCOMPARE(ten[0].title, QStringLiteral("X1"));
            QCOMPARE(ten[1].id, 100);
            QCOMPARE(ten[0].containerExtension, QStringLiteral("mp4"));
            QCOMPARE(info.episodes.value("2").at(0).duration, QStringLiteral("00:42:00"));
        }
        // Items of an inner array that are not objects go under season "1" and are skipped.
        const SeriesInfo odd = SeriesInfo::fromJson(Json::parse("{\"episodes\":[ [1,2] ],\"info\":[]}"));
        // The info given as an array, not an object, must not make the reading fail either.
        QVERIFY(odd.seasons.isEmpty());
        QVERIFY(SeriesInfo::fromJson(Json::parse("[]")).seasons.isEmpty());
    }

    void vodInfo() {
        // Every key here is an alternative name: description fills plot, actors fills cast, and
        // cover_big fills movieImage. The backdrop is plain text here, not a list.
        const VodInfo v = VodInfo::fromJson(
            Json::parse("{\"info\":{\"description\":\"D\",\"actors\":\"A\",\"release_date\":\"2019\",\"cover_"
                        "big\":\"http://c\",\"backdrop_path\":\"http://b\",\"youtube_trailer\":\"xyz\"}}"));
        QCOMPARE(v.plot, QStringLiteral("D"));
        QCOMPARE(v.cast, QStringLiteral("A"));
        QCOMPARE(v.releaseDate, QStringLiteral("2019"));
        QCOMPARE(v.movieImage, QStringLiteral("http://c"));
        QCOMPARE(v.backdrop, QStringLiteral("http://b"));
        QCOMPARE(v.youtubeTrailer, QStringLiteral("xyz"));
        // An info that is not an object leaves the fields empty.
        QCOMPARE(VodInfo::fromJson(Json::parse("{\"info\":\"x\"}")).plot, QString());
    }

    void userInfoExpiry_data() {
        QTest::addColumn<QByteArray>("expDate");
        QTest::addColumn<qint64>("seconds"); // -1 = none
        QTest::newRow("text seconds") << QByteArray("\"1767225600\"") << qint64(1767225600);
        QTest::newRow("number") << QByteArray("1767225600") << qint64(1767225600);
        QTest::newRow("null") << QByteArray("null") << qint64(-1);
        QTest::newRow("null text") << QByteArray("\"null\"") << qint64(-1);
        QTest::newRow("zero") << QByteArray("0") << qint64(-1);
        // The limit itself still means no expiry; 100001 is the first value taken as a date.
        QTest::newRow("boundary 100000") << QByteArray("100000") << qint64(-1);
        QTest::newRow("100001") << QByteArray("100001") << qint64(100001);
    }
    void userInfoExpiry() {
        QFETCH(QByteArray, expDate);
        QFETCH(qint64, seconds);
        // expDate goes in as raw JSON, so its quotes decide whether the reader meets text or a
        // number.
        const UserInfo u = UserInfo::fromJson(Json::parse(("{\"exp_date\":" + expDate + "}").toStdString()));
        QCOMPARE(u.expDate.has_value(), seconds >= 0);
        if (seconds >= 0) {
            QCOMPARE(u.expDate->toSecsSinceEpoch(), seconds);
            // The seconds would be equal for a UTC time too, so the local time spec is checked by
            // itself.
            QCOMPARE(u.expDate->timeSpec(), Qt::LocalTime);
        }
    }

    void userInfoActive_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        // An account with no status counts as active; otherwise the word is compared without
        // regard to case.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("Active") << "Active" << true;
        QTest::newRow("ACTIVE") << "ACTIVE" << true;
        QTest::newRow("Expired") << "Expired" << false;
    }
    void userInfoActive() {
        QFETCH(QString, status);
        QFETCH(bool, active);
        const UserInfo info{status, std::nullopt, 0};
        QCOMPARE(info.active(), active);
    }

    void guide() {
        // "Noticias" and "  Hoy  " in Base64; a plain title; invalid UTF-8 in Base64.
        const Json answer =
            Json::parse("{\"epg_listings\":[ "
                        "{\"title\":\"ICBIb3kgIA==\",\"description\":\"Tm90aWNpYXM=\",\"start_timestamp\":"
                        "\"2000\",\"stop_timestamp\":3000}, {\"title\":\"Plain "
                        "title!\",\"description\":\"\",\"start_timestamp\":1000,\"stop_timestamp\":2000}, "
                        "{\"title\":\"/w==\",\"start_timestamp\":5000,\"stop_timestamp\":6000}, "
                        "{\"title\":\"skip\",\"start_timestamp\":0,\"stop_timestamp\":6000}, \"garbage\"]}");
        // Five items give three entries: the one starting at 0 and the bare text are dropped. The
        // rest are sorted by start, 1000, 2000 and 5000, so the second item comes out first.
        const QList<EpgEntry> list = EpgEntry::listFrom(answer);
        QCOMPARE(list.size(), 3);
        // The space and the exclamation mark are not Base64 characters, so the title stays as it
        // came.
        QCOMPARE(list[0].title, QStringLiteral("Plain title!"));
        // Trimming comes after decoding, since the spaces are inside the encoded text.
        QCOMPARE(list[1].title, QStringLiteral("Hoy"));
        QCOMPARE(list[1].description, QStringLiteral("Noticias"));
        // This is well-formed Base64, but the decoded bytes are not UTF-8, so the original text is
        // kept.
        QCOMPARE(list[2].title, QStringLiteral("/w=="));
        QVERIFY(EpgEntry::listFrom(Json::parse("{\"epg_listings\":{}}")).isEmpty());
    }

    void guideProgress_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<double>("progress");
        QTest::newRow("future") << qint64(500) << 0.0;
        QTest::newRow("start") << qint64(1000) << 0.0;
        // Progress is the elapsed share of the entry: (1250 - 1000) / (2000 - 1000) = 0.25. Times
        // before the start give 0 and times after the end give 1.
        QTest::newRow("quarter") << qint64(1250) << 0.25;
        QTest::newRow("ended") << qint64(9000) << 1.0;
    }
    void guideProgress() {
        QFETCH(qint64, now);
        QFETCH(double, progress);
        const EpgEntry e{{}, {}, fromEpochSeconds(1000), fromEpochSeconds(2000)};
        QCOMPARE(e.progress(fromEpochSeconds(now)), progress);
        // Start and end are equal, so the share would divide by zero; the answer must be 0 at any
        // time, even after the end.
        const EpgEntry empty{{}, {}, fromEpochSeconds(1000), fromEpochSeconds(1000)};
        QCOMPARE(empty.progress(fromEpochSeconds(now)), 0.0);
    }

    // Nesting beyond the limit is refused as not JSON by every reader; what
    // only looks like nesting (brackets in strings) is not.
    void nestingLimit_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("json");
        QTest::addColumn<bool>("inList"); // two levels deeper, in a list record
        // For example, nest(2, "[", "]") gives [[1]].
        auto nest = [](int levels, const char *open, const char *close) {
            return QByteArray(open).repeated(levels) + "1" + QByteArray(close).repeated(levels);
        };
        QTest::newRow("arrays at the limit") << nest(maxJsonDepth, "[", "]") << true << false;
        // The list and its record take two levels themselves, so maxJsonDepth - 2 is the deepest
        // value that still fits there. The row before fits alone but not in a list.
        QTest::newRow("arrays at the limit in a list") << nest(maxJsonDepth - 2, "[", "]") << true << true;
        QTest::newRow("arrays one past") << nest(maxJsonDepth + 1, "[", "]") << false << false;
        // Deep enough that a reader calling itself once per level could run out of stack.
        QTest::newRow("objects 60000 deep") << nest(60000, "{\"a\":", "}") << false << false;
        QTest::newRow("arrays 60000 deep, unclosed") << QByteArray(60000, '[') << false << false;
        // The escaped quote does not end the string, so the brace after it is still text. A depth
        // count that missed the escape would go wrong here.
        QTest::newRow("brackets inside a string")
            << "[\"" + QByteArray(60000, '[') + "\\\"{\"]" << true << true;
    }
    void nestingLimit() {
        QFETCH(QByteArray, text);
        QFETCH(bool, json);
        QFETCH(bool, inList);
        QCOMPARE(parseJson(text).has_value(), json);
        // The catalogue's readers, on a record holding the value, with a
        // number out of range that sends them to their slower reading.
        const QByteArray list =
            R"([{"stream_id":1,"name":"a"},{"stream_id":123456789012345678901234567890,"x":)" + text + "}]";
        const ParsedCatalog parsed = CatalogParse::parseAll({list, list, list, list, list, list});
        // All or nothing: when the value fits, both records are kept despite the second one's huge
        // id; when it does not, the good first record goes too.
        QCOMPARE(parsed.movies.size(), inList ? 2 : 0);
        QCOMPARE(parsed.unreadable[3], !inList);
    }

    // Outside documents: read in the document's key order, refused past the
    // key cap, and one broken escape costs one character, not the document.
    void hostileDocuments_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("refusal"); // JsonRefusal
        // An empty text means the written form is not compared for that row.
        QTest::addColumn<QString>("written");
        // Builds keys k0, k1 and so on, then one more entry: object(2) is {"k0":0,"k1":1,"end":0}.
        // A tail replaces the "end" entry.
        auto object = [](int keys, const QByteArray &tail = {}) {
            QByteArray out = "{";
            for (int i = 0; i < keys; ++i)
                out += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
            out += tail.isEmpty() ? QByteArray("\"end\":0}") : tail + "}";
            return out;
        };
        const int none = int(JsonRefusal::none);
        QTest::newRow("keys in document order")
            << QByteArray(R"({"z":1,"a":{"y":2,"b":3}})") << none << R"({"z":1,"a":{"y":2,"b":3}})";
        QTest::newRow("a repeated key: last value, first place")
            << QByteArray(R"({"a":1,"b":2,"a":[3]})") << none << R"({"a":[3],"b":2})";
        // Past a few keys the repeats are found through an index.
        QTest::newRow("a repeated key in a large object") << object(40, "\"k3\":\"x\"") << none << QString();
        // The closing "end" key makes this exactly maxJsonKeys keys; the next row has one more and
        // is refused.
        QTest::newRow("keys at the cap") << object(maxJsonKeys - 1) << none << QString();
        QTest::newRow("keys past the cap")
            << object(maxJsonKeys) << int(JsonRefusal::tooManyKeys) << QString();
        // The large object sits two levels down, so checking the outermost value alone would miss
        // it.
        QTest::newRow("keys past the cap, deep inside")
            << "[1,{\"a\":" + object(maxJsonKeys) + "}]" << int(JsonRefusal::tooManyKeys) << QString();
        QTest::newRow("lone high half")
            << QByteArray(R"({"t":"A\ud800B"})") << none << QStringLiteral(u"{\"t\":\"A\uFFFDB\"}");
        QTest::newRow("lone low half")
            << QByteArray(R"(["\udc00"])") << none << QStringLiteral(u"[\"\uFFFD\"]");
        // The second escape is no low half, so it must survive as its own letter A and not be
        // swallowed with the broken one.
        QTest::newRow("high half before another escape")
            << QByteArray(R"(["\uD800\u0041"])") << none << QStringLiteral(u"[\"\uFFFDA\"]");
        // The text stops right after the escape, so a search for the other half must not read past
        // the end. The unclosed string is then refused.
        QTest::newRow("high half at the very end")
            << QByteArray("[\"\\ud800") << int(JsonRefusal::notJson) << QString();
        QTest::newRow("a whole pair stays")
            << QByteArray(R"(["\ud83d\ude00"])") << none << QStringLiteral(u"[\"\U0001F600\"]");
        // The first backslash escapes the second, so "ud800" is plain text and must not be
        // repaired.
        QTest::newRow("an escaped backslash is no escape")
            << QByteArray(R"(["\\ud800"])") << none << QStringLiteral(R"(["\\ud800"])");
        // Repairing the escape must not excuse other errors: the trailing comma still makes the
        // document invalid.
        QTest::newRow("broken besides the escape")
            << QByteArray(R"({"t":"\ud800",})") << int(JsonRefusal::notJson) << QString();
        QTest::newRow("too deep") << QByteArray(maxJsonDepth + 1, '[') + QByteArray(maxJsonDepth + 1, ']')
                                  << int(JsonRefusal::tooDeep) << QString();
    }
    void hostileDocuments() {
        QFETCH(QByteArray, text);
        QFETCH(int, refusal);
        QFETCH(QString, written);
        // Starts as a refusal, so the rows that expect none also prove that parseJson sets it on
        // success.
        JsonRefusal why = JsonRefusal::notJson;
        const std::optional<Json> value = parseJson(text, &why);
        QCOMPARE(int(why), refusal);
        QCOMPARE(value.has_value(), refusal == int(JsonRefusal::none));
        if (!value) return;
        // The same values nlohmann's own reader gives, whatever the way there.
        QByteArray repaired = text;
        // The repair edits the buffer in place; data() detaches the copy first, so `text` stays as
        // it was.
        repairLoneSurrogates(repaired.data(), size_t(repaired.size()));
        QCOMPARE(*value, Json::parse(repaired.constBegin(), repaired.constEnd()));
        if (!written.isEmpty()) QCOMPARE(jsonText(*value), written);
    }

    // Values built in memory are written and read as text only within the
    // limit; anything deeper reads as "".
    void deepValuesAsText() {
        // Wraps the number 1 in 100000 arrays from the inside out. Moving matters: a copy at each
        // step would duplicate the whole nest built so far.
        Json value = 1;
        for (int i = 0; i < 100000; ++i) {
            Json outer = Json::array();
            outer.push_back(std::move(value));
            value = std::move(outer);
        }
        QCOMPARE(jsonText(value), QString());
        QCOMPARE(asStr(JsonNode(value)), QString());
        // The counterpart within the limit: four levels are written out in full as compact JSON.
        Json shallow = Json::parse("[[1,{\"a\":[2]}]]");
        QCOMPARE(asStr(JsonNode(shallow)), QStringLiteral("[[1,{\"a\":[2]}]]"));
    }
};

// This main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TstReaders)
#include "tst_readers.moc"
