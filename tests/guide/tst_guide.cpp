// The full TV guide's engine: the XMLTV reader and its ordering rules, the
// guide file and its lookups, the store that keeps the previous guide on any
// failure, and the per-channel tables fetched within the panel's limits.

#include "gzip_data.h"
#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include "core/await.h"
#include "core/catalog.h"
#include "core/clock.h"
#include "core/guide.h"
#include "core/guide_builder.h"
#include "core/guide_table_fetcher.h"
#include "core/session.h"
#include "fake_services.h"
#include "raw_http.h"

namespace {

// Takes the guide from raw XMLTV text to the lookups a screen makes. initTestCase() ingests
// rules.xml once into m_rules, and the rule, lookup and cache cases compare against that shared
// guide while writing their own files in m_dir. The network cases use two local servers: LinePanel
// replies at once with whatever guide the test has set, and HeldServer keeps requests open so that
// those under way can be counted. Time comes from Clock, which a case may set and cleanup() puts
// back.
QString fixture(const char *name) {
    return QStringLiteral(MIRAVO_GUIDE_DATA "/") + QLatin1String(name);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY or QCOMPARE returns from this helper alone: the failure is recorded, but the
// calling test carries on. The file is closed on return, so the bytes are on disk for the next
// reader.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The Z at the end of the text matters: without it Qt::ISODate gives local time, and the expected
// values would shift with the machine's zone.
qint64 utc(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

// "HH:MM-HH:MM title" per programme, in UTC, one channel's whole list.
QStringList rows(const GuideData &d, int channel) {
    QStringList out;
    const GuideData::Range r = d.programmes(channel);
    for (qint64 i = r.first; i < r.first + r.count; ++i)
        out.append(QDateTime::fromSecsSinceEpoch(d.start(i), Qt::UTC).toString("HH:mm") + "-" +
                   QDateTime::fromSecsSinceEpoch(d.stop(i), Qt::UTC).toString("HH:mm") + " " + d.title(i));
    return out;
}

// Text with "://" in it is taken as a URL, which lets transferCut() read from a server; anything
// else is a local path.
GuideIngest::Result ingest(const QString &source, const QString &path,
                           const GuideChannelFilter &filter = GuideChannelFilter(),
                           const GuideBuilder::Limits &limits = {}) {
    const QUrl url = source.contains("://") ? QUrl(source) : QUrl::fromLocalFile(source);
    return GuideIngest::run(url, {}, path, filter, limits);
}

// The peak resident size of the process, or -1 where /proc cannot be read. It does not fall when
// memory is freed, so only the growth between two readings tells anything. From "VmHWM:  5120 kB",
// mid(6) drops the label and the first word left is 5120.
qint64 peakResidentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The title goes in unescaped, so a caller can pass a live reference such as "&lol9;"; a plain
// title must already be valid XML text.
QByteArray programme(const char *channel, const char *start, const char *stop, const QByteArray &title) {
    return QByteArray("<programme channel=\"") + channel + "\" start=\"" + start + "\" stop=\"" + stop +
           "\"><title>" + title + "</title></programme>\n";
}

// A panel of one line: its sign-in, the six catalogue lists and its guide.
class LinePanel {
public:
    QByteArray live;
    // Read again at each request, so a test can change the answer between two refreshes of the
    // same Guide.
    RawHttp::Reply guide;
    RawHttp server;
    LinePanel() {
        // The handler holds this, so the panel must stay where it was built and not be copied or
        // moved.
        server.handler = [this](const QUrl &target, const QByteArray &) {
            if (target.path() == QLatin1String("/xmltv.php")) return guide;
            const QString action = QUrlQuery(target).queryItemValue(QStringLiteral("action"));
            if (action.isEmpty()) return RawHttp::Reply{RawHttp::ok(R"({"user_info":{"auth":1}})")};
            if (action == QLatin1String("get_live_streams")) return RawHttp::Reply{RawHttp::ok(live)};
            // The other lists are valid but empty, so the catalogue still loads, with live
            // channels alone.
            return RawHttp::Reply{RawHttp::ok("[]")};
        };
    }
    QString base() const { return server.base(); }
    // Counts the requests that reached the server, which is how a test tells a guide read from
    // disk from one downloaded.
    int guideRequests() const {
        int n = 0;
        for (const QUrl &u : server.requests)
            n += u.path() == QLatin1String("/xmltv.php");
        return n;
    }
};

// The length announced is the true one, so a failure on such a reply comes from the document and
// not from the transfer.
RawHttp::Reply xmlReply(const QByteArray &body) {
    return {RawHttp::response(
        200, "Content-Type: application/xml\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n",
        body)};
}

// A server that holds every request until the test answers it.
class HeldServer {
public:
    struct Pending {
        // Turns null when the socket is destroyed, so answer() can skip a client that has gone.
        QPointer<QTcpSocket> socket;
        QUrl target;
    };
    // Oldest first: answer() takes from the front and new requests go to the back.
    QList<Pending> pending;
    // A running total that answers do not lower, unlike the size of pending.
    int received = 0;
    HeldServer() {
        // Port 0 lets the system pick a free port, which base() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // A request may arrive in several reads, so its bytes are gathered per socket
                // until the blank line that ends the headers. The lambda's shared pointer keeps
                // the buffer alive for as long as the connection to the signal.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    if (!buffer->contains("\r\n\r\n")) return;
                    // The second word of the request line is the target: "GET /a?b=1 HTTP/1.1"
                    // gives "/a?b=1".
                    const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                    pending.append({s, QUrl::fromEncoded(line.split(' ').value(1))});
                    ++received;
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Needs at least one pending request. The entry is used up even when its client has gone, so a
    // call does not always send something.
    void answer(const QByteArray &body) {
        const Pending p = pending.takeFirst();
        if (!p.socket) return;
        p.socket->write(RawHttp::ok(body));
        // Closes only once the bytes written above have gone out, so the answer is not cut.
        p.socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
};

// Writes the panel's form of a channel table: titles and descriptions in base64, times as quoted
// seconds. Base64 has no quotes or backslashes, so nothing needs JSON escaping. The items keep the
// order given, which lets a test send them unsorted.
QByteArray tableAnswer(const QList<std::tuple<qint64, qint64, const char *>> &items) {
    QByteArray out = R"({"epg_listings":[)";
    bool first = true;
    for (const auto &[start, stop, title] : items) {
        if (!first) out += ',';
        first = false;
        out += R"({"title":")" + QByteArray(title).toBase64() + R"(","description":")" +
               QByteArray("Sobre ").append(title).toBase64() + R"(","start_timestamp":")" +
               QByteArray::number(start) + R"(","stop_timestamp":")" + QByteArray::number(stop) + "\"}";
    }
    return out + "]}";
}

} // namespace

class TstGuide : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // If initTestCase() fails, Qt Test runs no case at all, so the cases use this without a null
    // check.
    std::shared_ptr<const GuideData> m_rules;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const GuideIngest::Result r = ingest(fixture("rules.xml"), m_dir.filePath("rules.bin"));
        QVERIFY2(r.guide, qPrintable(r.error));
        m_rules = r.guide;
    }
    // Runs after every data row, also when a check made the test return early. A clock lambda that
    // refers to a test's locals, as in tableLimits(), is thus gone before the next case.
    void cleanup() { Clock::setForTest({}); }

    void times_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("expected"); // -1: not a time
        const qint64 base = utc("2025-03-10T08:00:00Z");
        QTest::newRow("seconds, UTC") << QByteArray("20250310080000 +0000") << base;
        // The zone is how far local time runs ahead of UTC, so it is subtracted: 08:00 at -0600 is
        // 14:00 UTC, six hours after base.
        QTest::newRow("-0600") << QByteArray("20250310080000 -0600") << base + 6 * 3600;
        // 08:00 less 5 h 30 min is 02:30 UTC; the 1800 is the half hour, which a reader of whole
        // hours would lose.
        QTest::newRow("+0530") << QByteArray("20250310080000 +0530") << base - 5 * 3600 - 1800;
        QTest::newRow("+05:30") << QByteArray("20250310080000 +05:30") << base - 5 * 3600 - 1800;
        QTest::newRow("no zone is UTC") << QByteArray("20250310080000") << base;
        QTest::newRow("no seconds") << QByteArray("202503100800 -0600") << base + 6 * 3600;
        // Fields left out at the end count as zero: 10 digits mean 08:00:00 and the 8 of the next
        // row mean midnight.
        QTest::newRow("hour only") << QByteArray("2025031008") << base;
        QTest::newRow("date only") << QByteArray("20250310") << utc("2025-03-10T00:00:00Z");
        QTest::newRow("Z") << QByteArray("20250310080000Z") << base;
        QTest::newRow("leap day") << QByteArray("20240229120000") << utc("2024-02-29T12:00:00Z");
        // 29 February is good in 2024, the row above, but 2025 is no leap year; the day must be
        // refused and not rolled over to 1 March.
        QTest::newRow("no such day") << QByteArray("20250229120000") << qint64(-1);
        QTest::newRow("hour 24") << QByteArray("20250310240000") << qint64(-1);
        // Thirteen digits would leave the seconds with half a number, so the text is refused whole
        // instead of read up to the minutes.
        QTest::newRow("odd digit count") << QByteArray("2025031008000") << qint64(-1);
        QTest::newRow("ISO form") << QByteArray("2025-03-10 08:00") << qint64(-1);
        QTest::newRow("zone garbage") << QByteArray("20250310080000 EST5") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }
    void times() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, expected);
        const auto t = XmltvReader::parseTime(text);
        QCOMPARE(t.value_or(-1), expected);
    }

    void rules_data() {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("-0600, the Spanish title")
            << QByteArray("Mexico.mx") << QStringList{"14:00-15:00 Noticias de la mañana"};
        QTest::newRow("+0530, an entity in the title")
            << QByteArray("india.in") << QStringList{"09:30-10:00 Cricket <en directo>"};
        // The 10:00 programme runs until 11:00, the start of the one after it.
        QTest::newRow("no seconds, CDATA, missing stops")
            << QByteArray("utc.uk")
            << QStringList{"09:00-09:30 Sin segundos <y CDATA>", "10:00-11:00 Sin fin, tiene siguiente",
                           "11:00-12:00 Después"};
        // What comes out is sorted and free of overlaps: "Se solapa" stops at 18:00, just where
        // "Corta al anterior" starts. A gap is left as it is, here from 20:00 to 22:00.
        QTest::newRow("duplicate, overlap, out of order, bad times, first title")
            << QByteArray("dup.es")
            << QStringList{"15:00-16:00 Primero", "16:00-18:00 Se solapa", "18:00-19:00 Corta al anterior",
                           "19:00-20:00 Tarde", "22:00-23:00 Le soir"};
    }
    void rules() {
        QFETCH(QByteArray, channel);
        QFETCH(QStringList, expected);
        // A negative index means the id is not in the guide; it must be ruled out before it is
        // used to look up programmes.
        const int c = m_rules->channelOf(channel);
        QVERIFY(c >= 0);
        QCOMPARE(rows(*m_rules, c), expected);
    }

    void descriptions() {
        // Asked in capitals on purpose: the other cases write this id as Mexico.mx, and both must
        // find the same channel.
        const int c = m_rules->channelOf("MEXICO.MX");
        QVERIFY(c >= 0);
        QCOMPARE(m_rules->description(m_rules->programmes(c).first), QString("Resumen & análisis — en vivo"));
        const int d = m_rules->channelOf("dup.es");
        // A programme with no description gives an empty string, not an error.
        QCOMPARE(m_rules->description(m_rules->programmes(d).first), QString());
    }

    void lookups_data() {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QStringList>("window");
        QTest::addColumn<QString>("onAir"); // at `from`
        QTest::addColumn<QString>("next");  // the first to start at or after `from`
        // A window takes in whatever overlaps it, also a programme already under way: the one of
        // 15:00 to 16:00 belongs to 15:30 to 15:45.
        QTest::newRow("inside one") << utc("2025-03-10T15:30:00Z") << utc("2025-03-10T15:45:00Z")
                                    << QStringList{"Primero"} << "Primero"
                                    << "Se solapa";
        QTest::newRow("a grid row of three hours")
            << utc("2025-03-10T15:30:00Z") << utc("2025-03-10T18:30:00Z")
            << QStringList{"Primero", "Se solapa", "Corta al anterior"} << "Primero"
            << "Se solapa";
        // A start counts as inside for all three lookups: at 16:00:00 "Se solapa" is in the
        // window, on air and also the next one. "Primero", which stops at that second, is in none.
        QTest::newRow("at a start") << utc("2025-03-10T16:00:00Z") << utc("2025-03-10T16:00:01Z")
                                    << QStringList{"Se solapa"} << "Se solapa"
                                    << "Se solapa";
        // Ends are left out on both sides: what stops at 20:00 is over at 20:00, and "Le soir",
        // which starts at 22:00, is not in a window that ends then.
        QTest::newRow("a stop is not on air")
            << utc("2025-03-10T20:00:00Z") << utc("2025-03-10T22:00:00Z") << QStringList{} << ""
            << "Le soir";
        QTest::newRow("before the guide")
            << utc("2025-03-09T00:00:00Z") << utc("2025-03-10T15:00:00Z") << QStringList{} << ""
            << "Primero";
        QTest::newRow("after the guide")
            << utc("2025-03-11T00:00:00Z") << utc("2025-03-12T00:00:00Z") << QStringList{} << ""
            << "";
        // With from equal to to the window holds nothing, although a programme is on air at that
        // moment; at() and nextAfter() look at `from` alone.
        QTest::newRow("an empty window")
            << utc("2025-03-10T15:30:00Z") << utc("2025-03-10T15:30:00Z") << QStringList{} << "Primero"
            << "Se solapa";
    }
    void lookups() {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QStringList, window);
        QFETCH(QString, onAir);
        QFETCH(QString, next);
        const int c = m_rules->channelOf("dup.es");
        const GuideData::Range r = m_rules->window(c, from, to);
        QStringList titles;
        for (qint64 i = r.first; i < r.first + r.count; ++i)
            titles.append(m_rules->title(i));
        QCOMPARE(titles, window);
        const qint64 at = m_rules->at(c, from);
        // A negative index means no programme, shown as an empty title so that one column covers
        // both outcomes.
        QCOMPARE(at < 0 ? QString() : m_rules->title(at), onAir);
        const qint64 after = m_rules->nextAfter(c, from);
        QCOMPARE(after < 0 ? QString() : m_rules->title(after), next);
    }

    // Whatever the file is called or served as, gzip is told by its bytes.
    void gzipUnderAnXmlName() {
        const QString path = m_dir.filePath("guia.xml");
        writeFile(path, gzipped(readFile(fixture("rules.xml"))));
        const GuideIngest::Result r = ingest(path, m_dir.filePath("gz.bin"));
        QVERIFY2(r.guide, qPrintable(r.error));
        // Checks the test itself: had the file not been compressed, the comparisons below would
        // pass without touching the gzip path.
        QVERIFY(r.feed.compressed);
        QCOMPARE(r.guide->programmeCount(), m_rules->programmeCount());
        QCOMPARE(rows(*r.guide, r.guide->channelOf("dup.es")), rows(*m_rules, m_rules->channelOf("dup.es")));
    }

    void onlyTheLinesChannels() {
        // Ids are matched trimmed and without regard to case, so "DUP.es" and " utc.uk " both
        // count. "otro.tv" is not in the document and adds no channel, which leaves two.
        const GuideIngest::Result r = ingest(fixture("rules.xml"), m_dir.filePath("line.bin"),
                                             GuideChannelFilter::of({"DUP.es", " utc.uk ", "otro.tv"}));
        QVERIFY2(r.guide, qPrintable(r.error));
        QCOMPARE(r.guide->channelCount(), 2);
        // Five programmes of dup.es and three of utc.uk, the same lists as in rules_data().
        QCOMPARE(r.guide->programmeCount(), 8);
        QCOMPARE(r.guide->channelOf("Mexico.mx"), -1);
    }

    // A document that is not a whole guide never replaces the one there is.
    void brokenDocumentKeepsTheGuide_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error");
        const QByteArray rules = readFile(fixture("rules.xml"));
        // Ends inside a title, after several good programmes: what was read before the cut must
        // not pass for a guide.
        const QByteArray cut = rules.left(rules.indexOf("Corta al anterior"));
        QTest::newRow("not closed") << cut << "incompleta";
        // Gzip ends with eight bytes of checksum and length, so chopping 40 removes them and some
        // of the data too.
        QTest::newRow("cut gzip") << gzipped(rules).chopped(40) << "comprimido";
        // This page is well-formed XML, so only its root element shows that it is no guide.
        QTest::newRow("an HTML page") << QByteArray("<html><body>Cuenta suspendida</body></html>") << "XMLTV";
        QTest::newRow("not XML") << QByteArray("{\"user_info\":{\"auth\":0}}") << "XML";
        // Refused for the encoding it declares, though its bytes are plain ASCII.
        QTest::newRow("unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"KOI8-R\"?><tv/>") << "codificación";
        QTest::newRow("empty") << QByteArray() << "XML";
    }
    void brokenDocumentKeepsTheGuide() {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        const QString path = m_dir.filePath("kept.bin");
        // Each row begins with a good guide at the very path that the broken document is then
        // ingested to.
        QVERIFY(ingest(fixture("rules.xml"), path).guide);
        const QByteArray before = readFile(path);
        writeFile(m_dir.filePath("broken.xml"), document);
        const GuideIngest::Result r = ingest(m_dir.filePath("broken.xml"), path);
        QVERIFY(!r.guide);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QCOMPARE(readFile(path), before);
        // A failed ingest must also remove its temporary file, or one would be left beside the
        // guide at each failure.
        QCOMPARE(QDir(m_dir.path()).entryList({"kept.bin.tmp-*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void transferCut() {
        const QByteArray rules = readFile(fixture("rules.xml"));
        RawHttp server;
        server.handler = [&](const QUrl &, const QByteArray &) {
            // The whole guide announced, half of it sent.
            return RawHttp::Reply{
                RawHttp::response(200, "Content-Length: " + QByteArray::number(rules.size()) + "\r\n",
                                  rules.left(rules.size() / 2))};
        };
        const GuideIngest::Result r = ingest(server.base() + "/xmltv.php", m_dir.filePath("cut.bin"));
        QVERIFY(!r.guide);
        QVERIFY2(r.error.startsWith("No se pudo descargar la guía"), qPrintable(r.error));
        // There was no guide at this path before, so the failure must not leave a partial one
        // behind.
        QVERIFY(!QFile::exists(m_dir.filePath("cut.bin")));
    }

    // Entities are never expanded nor read: the first declaration ends the
    // reading, before a reference could cost anything.
    void entitiesRefused_data() {
        QTest::addColumn<QByteArray>("document");
        QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n <!ENTITY lol \"lol\">\n";
        // Each level names the one below ten times, so "&lol9;" would grow to 10^9 copies of
        // "lol", about 3 GB.
        for (int i = 1; i <= 9; ++i) {
            laughs += " <!ENTITY lol" + QByteArray::number(i) + " \"";
            // At i = 1 the reference is "&lol;", without a number: the entity declared before the
            // loop.
            for (int k = 0; k < 10; ++k)
                laughs += "&lol" + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";";
            laughs += "\">\n";
        }
        laughs += "]>\n<tv>" + programme("a", "20250310080000", "20250310090000", "&lol9;") + "</tv>\n";
        QTest::newRow("billion laughs") << laughs;
        QTest::newRow("external entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<tv>" +
                          programme("a", "20250310080000", "20250310090000", "&x;") + "</tv>");
        // "%p;" is used inside the DOCTYPE, before any element, so the refusal cannot wait for the
        // body.
        QTest::newRow("parameter entity") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/x.dtd\"> "
            "%p;]><tv/>");
    }
    void entitiesRefused() {
        QFETCH(QByteArray, document);
        const qint64 before = peakResidentKiB();
        int programmes = 0;
        // The comma counts the programme and then returns true, which tells the reader to go on.
        XmltvReader reader([&](const XmltvReader::Programme &) { return ++programmes, true; });
        const bool read = reader.feed(document) && reader.finish();
        QVERIFY(!read);
        QCOMPARE(programmes, 0);
        QVERIFY2(reader.error().contains("entidad"), qPrintable(reader.error()));
        // Skipped where the peak cannot be read. The 16 MiB allowed leave room for ordinary
        // parsing but not for the expansion, which would take gigabytes.
        if (before > 0) QVERIFY(peakResidentKiB() - before < 16 * 1024);
    }

    void limits_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<qint64>("programmes");
        QTest::addColumn<QString>("error");
        QByteArray four = "<tv>";
        // All four stop at 12:00 and so overlap, but they start at different times; each one
        // counts towards the limit.
        for (const char *start : {"20250310080000", "20250310090000", "20250310100000", "20250310110000"})
            four += programme("a", start, "20250310120000", "t");
        four += "</tv>";
        // The limit itself is allowed: these four programmes fail against 3 and pass against 4 in
        // the next row.
        QTest::newRow("more programmes than allowed") << four << qint64(3) << "más de 3 programas";
        QTest::newRow("as many as allowed") << four << qint64(4) << "";
        // One byte over: 65537 is refused, while the 65536 of the next row goes through.
        QTest::newRow("a text over 64 KiB")
            << "<tv>" + programme("a", "20250310080000", "20250310090000", QByteArray(64 * 1024 + 1, 'x')) +
                   "</tv>"
            << qint64(10) << "64 KiB";
        QTest::newRow("a text of 64 KiB")
            << "<tv>" + programme("a", "20250310080000", "20250310090000", QByteArray(64 * 1024, 'x')) +
                   "</tv>"
            << qint64(10) << "";
        // Forty elements opened and none closed. The error expected is the one about nesting, so
        // the reader has to stop on depth before it reaches the missing end tags.
        QByteArray deep = "<tv>";
        for (int i = 0; i < 40; ++i)
            deep += "<x>";
        QTest::newRow("nesting") << deep << qint64(10) << "anida";
        // An attribute of 6 MiB whose quote never closes: the reader must give up on the size and
        // not go on gathering bytes in wait for the end.
        QTest::newRow("an endless tag")
            << "<tv><programme channel=\"" + QByteArray(6 << 20, 'a') << qint64(10) << "demasiado largo";
    }
    void limits() {
        QFETCH(QByteArray, document);
        QFETCH(qint64, programmes);
        QFETCH(QString, error);
        writeFile(m_dir.filePath("limits.xml"), document);
        GuideBuilder::Limits limits;
        limits.programmes = programmes;
        const GuideIngest::Result r =
            ingest(m_dir.filePath("limits.xml"), m_dir.filePath("limits.bin"), {}, limits);
        // Any text contains the empty string, so the check below proves nothing for the rows that
        // expect success; this one does.
        QCOMPARE(r.error.isEmpty(), error.isEmpty());
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
    }

    // The file read back is the guide that was written; a damaged or cut
    // one is no guide at all, and a damaged block of descriptions only
    // loses its descriptions.
    void cacheFile_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("loads");
        QTest::newRow("intact") << "" << true;
        QTest::newRow("cut short") << "cut" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("a byte of the header") << "header" << false;
        QTest::newRow("a byte of the index") << "core" << false;
        QTest::newRow("longer") << "longer" << false;
        QTest::newRow("not a guide") << "garbage" << false;
        QTest::newRow("a byte of the descriptions") << "descriptions" << true;
    }
    void cacheFile() {
        QFETCH(QString, damage);
        QFETCH(bool, loads);
        const QString path = m_dir.filePath("damaged.bin");
        // QFile::copy() does not overwrite, so the file left by the previous row has to go first.
        QFile::remove(path);
        QVERIFY(QFile::copy(m_rules->path(), path));
        QByteArray bytes = readFile(path);
        GuideFormat::Header h{};
        // Copied from the bytes while they are still whole, since coreOffset says where to damage
        // the index. memcpy makes no demand on the alignment of the array.
        std::memcpy(&h, bytes.constData(), sizeof h);
        if (damage == "cut") bytes.chop(9);
        if (damage == "empty") bytes.clear();
        // XOR changes the byte whatever it held; a fixed value might happen to be the one already
        // there.
        if (damage == "header") bytes[20] = char(bytes[20] ^ 0x10);
        if (damage == "core")
            bytes[qsizetype(h.coreOffset) + 3] = char(bytes[qsizetype(h.coreOffset) + 3] ^ 1);
        if (damage == "longer") bytes += "x";
        if (damage == "garbage") bytes = QByteArray(4096, 'g');
        // The descriptions lie right after the header, so this offset falls among them and leaves
        // header and index intact.
        if (damage == "descriptions") bytes[GuideFormat::headerBytes + 5] ^= 0x55;
        writeFile(path, bytes);
        QString why;
        const auto d = GuideData::load(path, &why);
        QCOMPARE(bool(d), loads);
        if (!loads) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE(d->programmeCount(), m_rules->programmeCount());
        for (const char *id : {"Mexico.mx", "india.in", "utc.uk", "dup.es"})
            QCOMPARE(rows(*d, d->channelOf(id)), rows(*m_rules, m_rules->channelOf(id)));
        const qint64 first = d->programmes(d->channelOf("Mexico.mx")).first;
        QCOMPARE(d->description(first),
                 damage.isEmpty() ? QString("Resumen & análisis — en vivo") : QString());
    }

    // The store: from the panel once, from disk on the next start, and any
    // failure of a later download keeps the guide in use.
    void storeKeepsTheGuide() {
        LinePanel panel;
        // Streams 1 and 2 differ only in the case of their guide id, 3 has an archive of three
        // days, and 4 has no guide id at all.
        panel.live = R"([{"stream_id":1,"name":"Uno","epg_channel_id":"dup.es"},
                         {"stream_id":2,"name":"Uno HD","epg_channel_id":"DUP.ES"},
                         {"stream_id":3,"name":"Tres","epg_channel_id":"utc.uk","tv_archive":"1","tv_archive_duration":"3"},
                         {"stream_id":4,"name":"Sin guía","epg_channel_id":null}])";
        panel.guide = xmlReply(readFile(fixture("rules.xml")));
        QTemporaryDir root;
        MemoryPreferences prefs;
        MemoryCredentials creds;
        Session session(nullptr, &prefs, &creds);
        awaitSync(session.login("ana", "secreto", panel.base()));
        Catalog catalog(&session);
        catalog.setCacheRoot(root.filePath("cache"));
        awaitSync(catalog.ensureLoaded());
        QCOMPARE(catalog.status(), CatalogStatus::ready);
        // Set inside the day the fixture covers, so that the guide is current when it is stored.
        Clock::setForTest([] { return QDateTime::fromSecsSinceEpoch(utc("2025-03-10T15:30:00Z")); });
        {
            // Lives in a scope of its own: once it is destroyed, the second Guide has only the
            // files on disk to start from.
            Guide guide(&session, &catalog);
            guide.setCacheRoot(root.filePath("guide"));
            awaitSync(guide.ensureLoaded());
            QCOMPARE(guide.status(), GuideStatus::ready);
            QCOMPARE(panel.guideRequests(), 1);
            const QUrlQuery asked(panel.server.requests.last());
            // The three days of archive of stream 3, so that the guide also covers what can still
            // be watched from it.
            QCOMPARE(asked.queryItemValue("prev_days"), QString("3"));
            QCOMPARE(asked.queryItemValue("next_days"), QString("7"));
            // Two streams share one guide channel; only the line's channels are kept.
            QCOMPARE(guide.channelCount(), 2);
            QCOMPARE(guide.programmeAt(1, utc("2025-03-10T15:30:00Z"))->title, QString("Primero"));
            QCOMPARE(guide.programmeAt(2, utc("2025-03-10T15:30:00Z"))->title, QString("Primero"));
            QVERIFY(!guide.programmeAt(4, utc("2025-03-10T15:30:00Z")));
            const auto [now, next] = guide.nowNext(3, utc("2025-03-10T10:30:00Z"));
            QCOMPARE(now->title, QString("Sin fin, tiene siguiente"));
            QCOMPARE(next->title, QString("Después"));
            QCOMPARE(awaitSync(guide.description(3, *now)), QString());
        }
        // The next start reads the disk: no download while the copy is fresh.
        Clock::setForTest([] { return QDateTime::fromSecsSinceEpoch(utc("2025-03-10T16:30:00Z")); });
        // The copy is now one hour old. The guide ends within two days, but one read so recently
        // is not fetched again for that; see stale_data().
        Guide guide(&session, &catalog);
        guide.setCacheRoot(root.filePath("guide"));
        awaitSync(guide.ensureLoaded());
        QCOMPARE(guide.status(), GuideStatus::ready);
        QCOMPARE(panel.guideRequests(), 1);
        const qint64 programmes = guide.programmeCount();

        const QByteArray rules = readFile(fixture("rules.xml"));
        const QList<std::pair<const char *, RawHttp::Reply>> failures = {
            {"cut",
             {RawHttp::response(200, "Content-Length: " + QByteArray::number(rules.size()) + "\r\n",
                                rules.left(300))}},
            {"not closed", xmlReply(rules.left(rules.indexOf("</tv>")))},
            {"refused", {RawHttp::response(403, "Content-Length: 0\r\n", "")}},
            {"entities", xmlReply("<!DOCTYPE tv [<!ENTITY a \"b\">]><tv/>")},
        };
        for (const auto &[name, reply] : failures) {
            panel.guide = reply;
            // Asks the panel even though the copy is fresh. A failure shows in errorText() and is
            // not thrown, so the loop can go on to the next reply.
            awaitSync(guide.refresh());
            QVERIFY2(!guide.errorText().isEmpty(), name);
            // The status stays ready in spite of the error, as the guide loaded before is still
            // there to be looked up.
            QCOMPARE(guide.status(), GuideStatus::ready);
            QCOMPARE(guide.programmeCount(), programmes);
            QCOMPARE(guide.programmeAt(1, utc("2025-03-10T16:30:00Z"))->title, QString("Se solapa"));
        }
        // A good answer again replaces it and clears the error.
        panel.guide =
            xmlReply("<tv>" + programme("dup.es", "20250310160000", "20250310170000", "Nuevo") + "</tv>");
        awaitSync(guide.refresh());
        QCOMPARE(guide.errorText(), QString());
        QCOMPARE(guide.programmeAt(1, utc("2025-03-10T16:30:00Z"))->title, QString("Nuevo"));

        // Afterwards no channel is known, not even those that had a guide a moment ago.
        guide.reset();
        QCOMPARE(guide.status(), GuideStatus::idle);
        QVERIFY(!guide.hasChannel(1));
    }

    void stale_data() {
        QTest::addColumn<qint64>("ageHours");
        QTest::addColumn<qint64>("aheadHours"); // of the guide's last stop, from now
        QTest::addColumn<bool>("sameChannels");
        QTest::addColumn<bool>("stale");
        QTest::newRow("fresh") << qint64(1) << qint64(100) << true << false;
        QTest::newRow("older than 12 h") << qint64(13) << qint64(100) << true << true;
        // Here 40 hours are left, under the 48 of two days, and the copy is 4 hours old. The next
        // row has the same 40 hours but a copy of 1 hour and is not stale, so a panel with a short
        // guide is not asked again and again.
        QTest::newRow("runs out within 2 days") << qint64(4) << qint64(40) << true << true;
        QTest::newRow("runs out, but just read") << qint64(1) << qint64(40) << true << false;
        QTest::newRow("the line's channels changed") << qint64(1) << qint64(100) << false << true;
    }
    void stale() {
        QFETCH(qint64, ageHours);
        QFETCH(qint64, aheadHours);
        QFETCH(bool, sameChannels);
        QFETCH(bool, stale);
        // A guide whose only programme ends at 20:00 on 2025-03-10, read at
        // `ageHours` before now.
        const qint64 lastStop = utc("2025-03-10T20:00:00Z");
        // With aheadHours = 40, now is 04:00 on 9 March, 40 hours before the stop at 20:00 on the
        // 10th.
        const qint64 now = lastStop - aheadHours * 3600;
        // The clock shows the moment of reading while the ingest runs; the later moment, now, goes
        // to _isStale() as an argument.
        Clock::setForTest([=] { return QDateTime::fromSecsSinceEpoch(now - ageHours * 3600); });
        writeFile(m_dir.filePath("stale.xml"),
                  "<tv>" + programme("a", "20250310190000", "20250310200000", "t") + "</tv>");
        const GuideChannelFilter filter = GuideChannelFilter::of({"a"});
        const auto r = ingest(m_dir.filePath("stale.xml"), m_dir.filePath("stale.bin"), filter);
        QVERIFY(r.guide);
        // The hash of a list with one more channel plays the line whose channels changed since the
        // guide was stored.
        const quint64 hash = sameChannels ? filter.hash : GuideChannelFilter::of({"a", "b"}).hash;
        // The last argument is in milliseconds, while the guide's own times are in seconds.
        QCOMPARE(Guide::_isStale(*r.guide, hash, now * 1000), stale);
    }

    // At most 4 under way and 5 started in any second, counted on the
    // app's clock; the queue is what the page asked for last.
    void tableLimits() {
        HeldServer server;
        qint64 nowMs = 1'741'600'000'000;
        // Holds nowMs by reference, so adding 1000 to it moves the app's clock by a second without
        // any waiting.
        Clock::setForTest([&] { return QDateTime::fromMSecsSinceEpoch(nowMs); });
        GuideTableFetcher fetcher([&] { return Xtream(server.base(), "ana", "secreto"); });
        QList<qint64> ids;
        for (qint64 id = 1; id <= 12; ++id)
            ids.append(id);
        fetcher.request(ids);
        // Twelve are asked for but only four arrive: the cap on requests under way holds back the
        // rest until one is answered.
        QTRY_COMPARE(server.received, 4);
        QCOMPARE(fetcher.inFlight(), 4);
        // Sent out of order and with two programmes starting at 100, for the checks on table(1) at
        // the end.
        server.answer(tableAnswer({{200, 300, "B"}, {100, 200, "A"}, {100, 150, "A otra vez"}}));
        // The answer freed a place and the fifth request took it, which also uses up the five
        // starts of this second.
        QTRY_COMPARE(server.received, 5);
        server.answer("{}");
        // An answer that is not JSON must free its place like a good one, or the queue would
        // stall.
        server.answer("no es JSON");
        QTRY_COMPARE(fetcher.inFlight(), 2);
        // The second is full: nothing more starts until the clock moves.
        QTest::qWait(50);
        // Two places are free by now, so if nothing starts it is the rate that holds it back, even
        // when pumped by hand.
        fetcher._pump();
        QCOMPARE(server.received, 5);
        QCOMPARE(fetcher.started(), qint64(5));
        nowMs += 1000;
        fetcher._pump();
        // The new second allows five more starts, but only two places were free: 5 + 2 = 7.
        QTRY_COMPARE(server.received, 7);
        QCOMPARE(fetcher.inFlight(), 4);
        // The page scrolled: what waited is dropped for what is on screen now.
        fetcher.request({40, 41});
        while (!server.pending.isEmpty())
            server.answer("{}");
        nowMs += 1000;
        fetcher._pump();
        // 7 + 2 = 9: only 40 and 41 were left to ask for, though both limits would have allowed
        // more.
        QTRY_COMPARE(server.received, 9);
        QStringList asked;
        for (const HeldServer::Pending &p : server.pending)
            asked.append(QUrlQuery(p.target).queryItemValue("stream_id"));
        // The two connections may reach the server in either order.
        asked.sort();
        QCOMPARE(asked, QStringList({"40", "41"}));
        QCOMPARE(fetcher.waiting(), 0);

        // The first answer came in order, a duplicate start dropped.
        const auto table = fetcher.table(1);
        QVERIFY(table);
        // Three items were sent; the two that start at 100 leave one, the first of them in the
        // answer.
        QCOMPARE(table->size(), size_t(2));
        QCOMPARE(table->at(0).title, QString("A"));
        QCOMPARE(table->at(0).description, QString("Sobre A"));
        QCOMPARE(table->at(1).start, qint64(200));
        // The answer "{}" is kept as an empty table, not as a null one: the channel was asked and
        // has nothing.
        QVERIFY(fetcher.table(2) && fetcher.table(2)->empty());
        // A channel already answered is not asked again.
        fetcher.request({1, 2});
        QCOMPARE(fetcher.waiting(), 0);
        while (!server.pending.isEmpty())
            server.answer("{}");
    }
};

// Runs on QCoreApplication, so no display is needed, yet there is an event loop for the sockets
// and the QTRY checks.
QTEST_GUILESS_MAIN(TstGuide)
#include "tst_guide.moc"
