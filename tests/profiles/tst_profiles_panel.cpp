// The profiles service's client against an in-memory "perfiles.php" on
// 127.0.0.1: what each request carries, how a failure reads, and the
// profiles as the panel lists them.

#include <QTest>

#include "core/await.h"
#include "core/profiles_panel.h"
#include "fake_panel.h"
#include "tst_profiles_panel.h"

namespace {

// The message of the call's ProfileError; empty when it succeeds.
template <class T> QString failureOf(QCoro::Task<T> task) {
    // Only ProfileError is turned into text; an exception of another type leaves the helper and
    // fails the test. Success also reads as an empty string, so a ProfileError without a message
    // would pass for a success here.
    try {
        awaitSync(std::move(task));
    } catch (const ProfileError &e) {
        return e.message();
    }
    return QString();
}

// A line account as the session gives it: 64 hexadecimal digits.
QString account() {
    return QStringLiteral("5f2b8c0e91d34a7b6c1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b9c");
}

} // namespace

void TestProfilesPanel::panelErrors_data() {
    QTest::addColumn<int>("status"); // 0: the panel is down
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // A JSON object with a non-empty "error" gives its text as the message. An empty or absent one
    // gives "Error " and the HTTP status, so status 403 with {"ok":false} reads "Error 403".
    QTest::newRow("error text") << 500 << QByteArray(R"({"error":"x"})") << "x";
    QTest::newRow("empty error text") << 500 << QByteArray(R"({"error":""})") << "Error 500";
    QTest::newRow("no error key") << 403 << QByteArray(R"({"ok":false})") << "Error 403";
    // An unreadable body gives the connection message, not "Error 500": the status is used only
    // when the body is a JSON object.
    QTest::newRow("not JSON") << 500 << QByteArray("<html>boom</html>")
                              << "No se pudo conectar con el servidor";
    QTest::newRow("200, not an object") << 200 << QByteArray("[]") << "No se pudo conectar con el servidor";
    // The byte 0xFF never occurs in UTF-8, so this body fails to decode although its JSON
    // structure is complete.
    QTest::newRow("200, not UTF-8") << 200 << QByteArray("{\"profiles\":\"\xff\"}")
                                    << "No se pudo conectar con el servidor";
    QTest::newRow("panel down") << 0 << QByteArray() << "No se pudo conectar con el servidor";
}

void TestProfilesPanel::panelErrors() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakePanel fake;
    const ProfilesPanel panel(fake.baseUrl());
    if (status == 0)
        fake.down();
    else
        fake.scripted.append({status, body});
    QCOMPARE(failureOf(panel.list(account())), message);
    // The scripted answer serves one request, so this second call gets the fake's ordinary reply
    // and must succeed: a failure leaves nothing behind in the client. With the panel down, both
    // calls fail alike.
    QCOMPARE(failureOf(
                 panel.create(account(), QStringLiteral("Leo"), QStringLiteral("#43A047"), QString(), false)),
             status == 0 ? message : QString());
}

void TestProfilesPanel::profileReader_data() {
    // The column holds raw JSON, not a value: 1 is a number, while "1" with its quotes is a
    // string. Of the strings listed, "1" counts as true and "true" does not.
    QTest::addColumn<QString>("kid");
    QTest::addColumn<bool>("isKid");
    QTest::newRow("true") << QStringLiteral("true") << true;
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("\"1\"") << QStringLiteral("\"1\"") << true;
    QTest::newRow("false") << QStringLiteral("false") << false;
    QTest::newRow("0") << QStringLiteral("0") << false;
    QTest::newRow("\"true\"") << QStringLiteral("\"true\"") << false;
    QTest::newRow("2") << QStringLiteral("2") << false;
    QTest::newRow("null") << QStringLiteral("null") << false;
}

void TestProfilesPanel::profileReader() {
    QFETCH(QString, kid);
    QFETCH(bool, isKid);
    // The fixture is spliced in unquoted so that each row keeps its JSON type. The id is the text
    // "4" and must still read as the number 4.
    const Profile p = Profile::fromJson(
        Json::parse((QString::fromUtf8(R"({"id":"4","name":"Leo","color":"#43A047","avatar":"fox","kid":)") +
                     kid + QStringLiteral("}"))
                        .toStdString()));
    QCOMPARE(p.id, 4);
    QCOMPARE(p.name, QStringLiteral("Leo"));
    QCOMPARE(p.avatar, QStringLiteral("fox"));
    QCOMPARE(p.kid, isKid);
}

void TestProfilesPanel::requestShape() {
    FakePanel fake;
    // Trailing slashes of the panel's address are dropped.
    const ProfilesPanel panel(fake.baseUrl() + QStringLiteral("//"));
    // The profile has to exist first: the list call below takes its id from the first entry, and
    // the later calls all use that id.
    QCOMPARE(failureOf(panel.create(account(), QStringLiteral("Leo"), QStringLiteral("#43A047"),
                                    QStringLiteral("fox"), true)),
             QString());
    const qint64 id = awaitSync(panel.list(account())).profiles.first().id;
    // The avatar is empty here, yet the key table below still expects "avatar" in the update body,
    // so clearing one reaches the panel.
    QCOMPARE(failureOf(panel.update(account(), id, QStringLiteral("Leo"), QStringLiteral("#43A047"),
                                    QString(), true)),
             QString());
    ViewingRecord record;
    record.insert(QStringLiteral("vod_fav_names"), QStringLiteral("[\"Dune\"]"));
    // An empty text is not sent; "[]" is.
    record.insert(QStringLiteral("vod_resume_model"), QString());
    record.insert(QStringLiteral("series_recent_models"), QStringLiteral("[]"));
    QCOMPARE(failureOf(panel.get(account(), id)), QString());
    QCOMPARE(failureOf(panel.put(account(), id, record)), QString());
    // Removal comes last because the calls before it need the profile's id.
    QCOMPARE(failureOf(panel.remove(account(), id)), QString());

    // Each list gives the body's keys in sending order. The comparison is order-sensitive, so a
    // reordered, extra or missing key fails.
    const QMap<QString, QStringList> keys = {
        {QStringLiteral("list"), {"action", "account"}},
        {QStringLiteral("create"), {"name", "color", "kid", "avatar", "action", "account"}},
        {QStringLiteral("update"), {"id", "name", "color", "kid", "avatar", "action", "account"}},
        {QStringLiteral("delete"), {"id", "action", "account"}},
        {QStringLiteral("get"), {"id", "action", "account"}},
        {QStringLiteral("put"), {"id", "data", "v", "action", "account"}},
    };
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const auto sent = fake.requestsFor(it.key());
        // Stops here with the action's name if nothing was sent; first() below needs a non-empty
        // list.
        QVERIFY2(!sent.isEmpty(), qPrintable(it.key()));
        QStringList order;
        for (auto &[k, v] : sent.first().body.items())
            order << QString::fromStdString(k);
        QCOMPARE(order, it.value());
        QCOMPARE(sent.first().body["account"].get<std::string>(), account().toStdString());
    }
    for (const FakePanel::Request &r : std::as_const(fake.requests)) {
        QCOMPARE(r.contentType, QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.userAgent, QByteArray("MIRAVOTV-Mac"));
    }
    const Json create = fake.requestsFor(QStringLiteral("create")).first().body;
    // Comparing dumped text checks the type too: 1 or "true" would dump differently from the
    // boolean.
    QCOMPARE(create["kid"].dump(), std::string("true"));
    const Json put = fake.requestsFor(QStringLiteral("put")).first().body;
    QCOMPARE(put["v"].dump(), std::string("2"));
    // "data" is a JSON object, but each value in it is a string that itself holds JSON, hence the
    // escaped quotes around Dune. The empty vod_resume_model is absent.
    const std::string sentData = R"({"vod_fav_names":"[\"Dune\"]","series_recent_models":"[]"})";
    QCOMPARE(put["data"].dump(), sentData);
}

QTEST_GUILESS_MAIN(TestProfilesPanel)
