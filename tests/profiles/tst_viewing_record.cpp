// The viewing-data record on its own: reading its items, the snapshot that
// is sent and hashed, and the merges of two copies, with and without the
// copy both sides last agreed on.

#include <QCryptographicHash>
#include <QTest>

#include "core/viewing_record.h"
#include "tst_viewing_record.h"

namespace {

Json J(const char *text) {
    return Json::parse(text);
}

// The first episode of "Dark", as the player saves it.
LastEpisode darkPilot() {
    // The done flag and the time stamp are left unset, and the expected JSON in recordReaders has
    // no key for either.
    LastEpisode e;
    e.seriesId = 7;
    e.seriesName = QStringLiteral("Dark");
    e.cover = QStringLiteral("c.jpg");
    e.season = QStringLiteral("1");
    e.episodeId = 71;
    e.episodeNum = 1;
    e.title = QStringLiteral("Secretos");
    e.ext = QStringLiteral("mkv");
    e.key = QStringLiteral("Dark1Secretos");
    return e;
}

} // namespace

void TestViewingRecord::recordReaders() {
    // An empty series_name falls back to "name", so this reads as "Dark". The types are crossed on
    // purpose: the number 1 becomes the season text "1", and the text "71" becomes the episode
    // number 71.
    LastEpisode fromShared = LastEpisode::fromJson(
        J(R"({"name":"Dark","series_name":"","season":1,"episode_id":"71","done":true,"ts":5})"));
    QCOMPARE(fromShared.seriesName, QStringLiteral("Dark"));
    QCOMPARE(fromShared.season, QStringLiteral("1"));
    QCOMPARE(fromShared.episodeId, 71);
    QVERIFY(fromShared.done);
    // Only the JSON value true marks an episode as done; neither the text "true" nor the number 1
    // does.
    QVERIFY(!LastEpisode::fromJson(J(R"({"series_name":"X","done":"true"})")).done);
    QVERIFY(!LastEpisode::fromJson(J(R"({"series_name":"X","done":1})")).done);
    QCOMPARE(LastEpisode::fromJson(J(R"({"series_name":"X","name":"Y"})")).seriesName, QStringLiteral("X"));
    // The comparison is on the exact text, so the order of the keys matters as much as their
    // values.
    QCOMPARE(jsonText(darkPilot().toJson()),
             QString::fromUtf8(
                 R"({"series_id":7,"series_name":"Dark","cover":"c.jpg","season":"1",)"
                 R"("episode_id":71,"episode_num":1,"title":"Secretos","ext":"mkv","key":"Dark1Secretos"})"));

    // Numbers may arrive as text, null reads as 0, and a missing key gives an empty string rather
    // than an error.
    const ResumeEntry r = ResumeEntry::fromJson(J(R"({"name":"Dune","last_position":"90000","pro":null})"));
    QCOMPARE(r.lastPosition, 90000);
    QCOMPARE(r.pro, 0);
    QCOMPARE(r.tmdbId, QString());
}

void TestViewingRecord::snapshotAndHash() {
    // A key with an empty text is the same as no key: the snapshot drops it, and the hash equals
    // that of a record never filled.
    ViewingRecord blanks;
    for (const QString &k : ViewingRecord::keys())
        blanks.insert(k, QString());
    QVERIFY(blanks.snapshot().isEmpty());
    const QString emptyHash = ViewingRecord().hash();
    QCOMPARE(blanks.snapshot().hash(), emptyHash);
    // An empty record hashes as the two characters {}, in lowercase hexadecimal, not as an empty
    // input.
    QCOMPARE(emptyHash,
             QString::fromLatin1(QCryptographicHash::hash("{}", QCryptographicHash::Sha256).toHex()));

    // "[]" is text: it enters the snapshot and the hash, yet the record
    // still counts as empty.
    ViewingRecord brackets = blanks;
    brackets.insert(QStringLiteral("vod_fav_names"), QStringLiteral("[]"));
    // "null" is also non-empty text, so both keys enter the snapshot, which then has two entries.
    // Neither text holds an item, so the record is still blank.
    brackets.insert(QStringLiteral("series_fav_names"), QStringLiteral("null"));
    QCOMPARE(brackets.snapshot().entries().size(), 2);
    QVERIFY(brackets.snapshot().hash() != emptyHash);
    QVERIFY(brackets.isBlank());
    QVERIFY(ViewingRecord().isBlank());
    // One item is enough to end blankness, even an object without a name.
    brackets.insert(QStringLiteral("series_recent_models"), QStringLiteral("[{}]"));
    QVERIFY(!brackets.isBlank());

    // The hash is the same text on every run, whatever order the keys came in.
    ViewingRecord backwards;
    // The keys go in reversed, and one is not a key of the record. The hashed text below puts
    // vod_fav_names first and leaves "unknown" out.
    backwards.insert(QStringLiteral("series_fav_names"), QStringLiteral("[\"B\"]"));
    backwards.insert(QStringLiteral("vod_fav_names"), QStringLiteral("[\"Ñandú\"]"));
    backwards.insert(QStringLiteral("unknown"), QStringLiteral("[1]"));
    const QByteArray text =
        QString::fromUtf8(R"({"vod_fav_names":"[\"Ñandú\"]","series_fav_names":"[\"B\"]"})").toUtf8();
    QCOMPARE(backwards.hash(),
             QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
}

void TestViewingRecord::mergeOrder_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("merged"); // empty: the key is left out
    // The first side's items keep their order, then the second side adds what is new: A and B,
    // then C, since B is already there.
    QTest::newRow("names of both, first first") << R"(["A","B"])"
                                                << R"(["B","C"])"
                                                << R"(["A","B","C"])";
    // Objects are matched by name and not blended: X keeps pro 1 from the first side, the 9 is
    // dropped, and only Y is added.
    QTest::newRow("objects by name, first wins") << R"([{"name":"X","pro":1}])"
                                                 << R"([{"name":"Y"},{"name":"X","pro":9}])"
                                                 << R"([{"name":"X","pro":1},{"name":"Y"}])";
    // An empty text, an object without a name and one with an empty name cannot be matched to
    // anything, so all three are left out.
    QTest::newRow("empty identities skipped") << R"(["",{"pro":1},{"name":""}])"
                                              << R"(["A"])"
                                              << R"(["A"])";
    // Matching goes by text, but the item kept is the first side's own, so the result holds the
    // number 1.
    QTest::newRow("a number and its text are one") << R"([1])"
                                                   << R"(["1"])"
                                                   << R"([1])";
    QTest::newRow("duplicates within one side") << R"(["A","A"])"
                                                << R"([])"
                                                << R"(["A"])";
    // The closing bracket is missing, so the first side counts as having no items and the second
    // side's B survives.
    QTest::newRow("undecodable first side") << R"(["A")"
                                            << R"(["B"])"
                                            << R"(["B"])";
    // With no items left the key disappears; the first side's "[]" is not carried over.
    QTest::newRow("both empty") << R"([])"
                                << ""
                                << "";
}

void TestViewingRecord::mergeOrder() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, merged);
    ViewingRecord a, b;
    // Keys arrive in another order than the record's.
    a.insert(QStringLiteral("series_last_models"), QStringLiteral("[{\"name\":\"S\"}]"));
    a.insert(QStringLiteral("vod_fav_names"), first);
    b.insert(QStringLiteral("vod_fav_names"), second);
    const ViewingRecord m = ViewingRecord::merge(a, b);
    // value() gives an empty string for an absent key, so contains() on the next line is what
    // proves the key was left out.
    QCOMPARE(m.value(QStringLiteral("vod_fav_names")), merged);
    QCOMPARE(m.contains(QStringLiteral("vod_fav_names")), !merged.isEmpty());
    // This key was inserted first but comes out last, so the record's own order decides. It also
    // keeps entries() non-empty in the row where vod_fav_names vanishes.
    QCOMPARE(m.entries().last().first, QStringLiteral("series_last_models"));
    QVERIFY(!m.contains(QStringLiteral("vod_resume_model")));
}

void TestViewingRecord::mergeAgainstAgreedCopy_data() {
    QTest::addColumn<QString>("agreed"); // "none": no agreed copy
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("merged");
    // B was in the agreed copy and is gone from the first side, so it was removed there. The
    // second side still has it unchanged, and the removal wins. C is in neither the agreed copy
    // nor the first side, so it is an addition and stays.
    QTest::newRow("removed on the first side") << R"(["A","B"])"
                                               << R"(["A"])"
                                               << R"(["C","A","B"])"
                                               << R"(["C","A"])";
    QTest::newRow("removed on the second side") << R"(["A","B"])"
                                                << R"(["D","A","B"])"
                                                << R"(["B"])"
                                                << R"(["D","B"])";
    // Additions lead, the first side's before the second's, and the untouched A follows.
    QTest::newRow("both add, new items first") << R"(["A"])"
                                               << R"(["B","A"])"
                                               << R"(["C","A"])"
                                               << R"(["B","C","A"])";
    // The first side equals the agreed copy, so the second side's text is taken as it stands, down
    // to the space after the comma.
    QTest::newRow("one side untouched: the other as it is") << R"(["A","B"])"
                                                            << R"(["A","B"])"
                                                            << R"(["B", "Z"])"
                                                            << R"(["B", "Z"])";
    // A change outweighs a removal: X went from pro 1 to 5 on one side, so its absence on the
    // other does not delete it. Changed items stand with the additions, ahead of the untouched Y.
    QTest::newRow("changed on one side, removed on the other: kept")
        << R"([{"name":"X","pro":1},{"name":"Y"}])"
        << R"([{"name":"X","pro":5},{"name":"Y"}])"
        << R"([{"name":"Y"},{"name":"Z"}])"
        << R"([{"name":"X","pro":5},{"name":"Z"},{"name":"Y"}])";
    // The first side still has the agreed X, so the second side's pro 7 is the only change and
    // wins. W, added on the first side, comes before it.
    QTest::newRow("changed on one side only") << R"([{"name":"X","pro":1},{"name":"Y"}])"
                                              << R"([{"name":"X","pro":1},{"name":"Y"},{"name":"W"}])"
                                              << R"([{"name":"X","pro":7},{"name":"Y"}])"
                                              << R"([{"name":"W"},{"name":"X","pro":7},{"name":"Y"}])";
    // X differs from the agreed copy on both sides and has no "ts", so 5 beats 9 by side, not by
    // size. Y is untouched on the first side and removed on the second, so it goes.
    QTest::newRow("changed on both, no stamps: the first") << R"([{"name":"X","pro":1},{"name":"Y"}])"
                                                           << R"([{"name":"X","pro":5},{"name":"Y"}])"
                                                           << R"([{"name":"X","pro":9}])"
                                                           << R"([{"name":"X","pro":5}])";
    // Both sides changed S, and 9 is later than 5, so the second side's copy wins over the usual
    // preference for the first. T was removed on the first side and goes.
    QTest::newRow("changed on both: the later stamp") << R"([{"name":"S","ts":1},{"name":"T"}])"
                                                      << R"([{"name":"S","ts":5}])"
                                                      << R"([{"name":"S","ts":9},{"name":"T"}])"
                                                      << R"([{"name":"S","ts":9}])";
    // Neither side removed the same set: B is gone from both, A only from the second. Both stay
    // out, and the new C remains.
    QTest::newRow("removed on both") << R"(["A","B"])"
                                     << R"(["A"])"
                                     << R"(["C"])"
                                     << R"(["C"])";
    // Without an agreed copy a missing item cannot be told from a removed one, so nothing is
    // dropped: A from the first side, then C and B in the second side's order.
    QTest::newRow("no agreed copy: the union") << "none"
                                               << R"(["A"])"
                                               << R"(["C","A","B"])"
                                               << R"(["A","C","B"])";
}

void TestViewingRecord::mergeAgainstAgreedCopy() {
    QFETCH(QString, agreed);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, merged);
    const QString key = QStringLiteral("vod_resume_model");
    ViewingRecord a, b, base;
    a.insert(key, first);
    b.insert(key, second);
    // In the "none" row this text goes into base too, but base is then not passed to the merge.
    base.insert(key, agreed);
    // Another key that only the second side changed comes over unchanged.
    const QString favs = QStringLiteral("vod_fav_names");
    // The second side lacks this key altogether, so its change is the removal of the whole list.
    base.insert(favs, QStringLiteral("[\"Dune\"]"));
    a.insert(favs, QStringLiteral("[\"Dune\"]"));
    const std::optional<ViewingRecord> known =
        agreed == QLatin1String("none") ? std::nullopt : std::optional<ViewingRecord>(base);
    const ViewingRecord m = ViewingRecord::merge(a, b, known);
    QCOMPARE(m.value(key), merged);
    // With an agreed copy the missing list reads as removed and the key goes. Without one, the
    // union brings Dune back from the first side.
    QCOMPARE(m.contains(favs), !known.has_value());
}

QTEST_GUILESS_MAIN(TestViewingRecord)
