// The full guide of the demo line through the app's own stores: the guide ids
// and archive days of the channels survive the catalogue's cache, the guide
// names what the line says is on air, channels the XMLTV guide leaves out
// come from their tables, gzip is told by its bytes, and a guide cut half way
// keeps the one in use.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/guide.h"
#include "core/guide_builder.h"
#include "core/guide_table_fetcher.h"
#include "core/http.h"
#include "core/session.h"
#include "demo_line.h"
#include "fake_services.h"

namespace {

QJsonObject controlGet(const QString &url) {
    const HttpResponse r = awaitSync(Http::get(QUrl(url), {}, std::chrono::seconds(10)));
    return r.ok && r.status == 200 ? QJsonDocument::fromJson(r.body).object() : QJsonObject();
}

void controlPost(const QString &url) {
    const HttpResponse r = awaitSync(Http::post(QUrl(url), {}, {}, std::chrono::seconds(10)));
    QVERIFY2(r.ok && r.status == 200, qPrintable(url));
}

} // namespace

class TstGuideDemo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("MIRAVO_DEMO_PANEL")) QSKIP("demo panel not built");
    }

    void guideOfTheDemoLine() {
        QTemporaryDir data, root;
        DemoLine demo(data.path());
        QVERIFY(demo.waitReady(false));
        MemoryPreferences prefs;
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.login("demo", "demo", demo.xtream));
        QCOMPARE(session.state(), Session::loggedIn);

        // The guide ids and the archive come through the catalogue, and
        // through its cache on the next start.
        QList<LiveChannel> downloaded;
        {
            Catalog first(&session);
            first.setCacheRoot(root.filePath("cache"));
            awaitSync(first.ensureLoaded());
            downloaded = first.allLive();
        }
        Catalog catalog(&session);
        catalog.setCacheRoot(root.filePath("cache"));
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.allLive(), downloaded);
        int withId = 0, withArchive = 0;
        for (const LiveChannel &c : catalog.allLive()) {
            if (!c.epgChannelId.isEmpty()) {
                ++withId;
                QCOMPARE(c.epgChannelId, QString("canal%1.demo").arg(c.id));
            }
            if (c.archiveDays() > 0) {
                ++withArchive;
                QCOMPARE(c.archiveDays(), 3);
            }
        }
        QVERIFY(withId > catalog.allLive().size() / 2 && withId < catalog.allLive().size());
        QVERIFY(withArchive > 0);

        Guide guide(&session, &catalog);
        guide.setCacheRoot(root.filePath("guide"));
        awaitSync(guide.ensureLoaded());
        QCOMPARE(guide.status(), GuideStatus::ready);
        QVERIFY(guide.channelCount() > 0);

        // What the line says is on air, channel by channel.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        int inGuide = 0, fromTable = 0, none = 0;
        for (const LiveChannel &c : catalog.allLive().mid(0, 40)) {
            const QJsonObject line =
                controlGet(demo.control + QString("/guide?stream_id=%1&at=%2").arg(c.id).arg(now));
            QVERIFY(!line.isEmpty());
            if (line["in_xmltv"].toBool()) {
                ++inGuide;
                QVERIFY(guide.hasChannel(c.id));
                const auto p = guide.programmeAt(c.id, now);
                QVERIFY(p);
                QCOMPARE(p->title, line["title"].toString());
                QCOMPARE(p->start, line["start"].toInteger());
                QCOMPARE(p->stop, line["stop"].toInteger());
                QCOMPARE(awaitSync(guide.description(c.id, *p)), line["desc"].toString());
            } else if (!c.epgChannelId.isEmpty()) {
                ++fromTable;
                QVERIFY(!guide.hasChannel(c.id));
                guide.tables()->request({c.id});
                QTRY_VERIFY(guide.tables()->table(c.id));
                const auto p = guide.programmeAt(c.id, now);
                QVERIFY(p && p->fromTable);
                QCOMPARE(p->title, line["title"].toString());
                QCOMPARE(awaitSync(guide.description(c.id, *p)), line["desc"].toString());
            } else {
                ++none;
                QVERIFY(!guide.knows(c.id));
            }
        }
        QVERIFY(inGuide > 0 && fromTable > 0 && none > 0);

        // Gzip under an XML content type: the same guide.
        const QUrl url = session.xtream().xmltvUrl(3, 7);
        QUrl gz = url;
        gz.setQuery(gz.query() + "&gz=1");
        const GuideIngest::Result plain =
            GuideIngest::run(url, {}, root.filePath("plain.bin"), GuideChannelFilter());
        const GuideIngest::Result zipped =
            GuideIngest::run(gz, {}, root.filePath("gz.bin"), GuideChannelFilter());
        QVERIFY2(plain.guide && zipped.guide, qPrintable(plain.error + zipped.error));
        QVERIFY(!plain.feed.compressed && zipped.feed.compressed);
        QVERIFY(zipped.feed.rawBytes * 4 < zipped.feed.plainBytes);
        QCOMPARE(zipped.guide->programmeCount(), plain.guide->programmeCount());
        QCOMPARE(zipped.guide->channelCount(), guide.channelCount());

        // A guide cut half way keeps the one in use.
        const qint64 programmes = guide.programmeCount();
        controlPost(demo.control + "/fault?kind=api&id=xmltv&mode=end");
        awaitSync(guide.refresh());
        QVERIFY(!guide.errorText().isEmpty());
        QCOMPARE(guide.status(), GuideStatus::ready);
        QCOMPARE(guide.programmeCount(), programmes);
    }
};

QTEST_GUILESS_MAIN(TstGuideDemo)
#include "tst_guide_demo.moc"
