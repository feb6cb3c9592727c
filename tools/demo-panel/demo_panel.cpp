/*
 * Runs a local server that plays an IPTV line and the app's own panel together, and misbehaves on
 * request. Every request passes through handle(), which sorts it into a kind and an id, looks up a
 * fault for that pair, and answers at once or hands over to serve(), which picks the handler.
 * Handlers find items in the catalogue and bytes in the media table; long answers are written by
 * callbacks that keep their position in shared pointers, because they run on after the handler has
 * returned. start() must have succeeded first: it creates the catalogue, media, archive and panel
 * that the handlers use without checking.
 */
#include "demo_panel.h"

#include "archive.h"
#include "phpjson.h"
#include "util.h"
#include "xmltv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace demo {

using json = nlohmann::ordered_json;

namespace {

// How many finished segments a live HLS playlist lists, counted back from the segment now being
// recorded.
constexpr int kPlaylistWindow = 5;

// Accepts 1 to 12 ASCII digits. The length limit keeps the value at or below 999999999999, so a
// later toLongLong() cannot overflow; a sign, a space or an empty string is refused.
bool isNumber(const QString &s) {
    if (s.isEmpty() || s.size() > 12) return false;
    // QChar::isDigit() also accepts the digits of other scripts, so the code point is checked as
    // well.
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > 127) return false;
    return true;
}

// "123.ts" -> (123, "ts"); nothing for anything else.
std::optional<std::pair<qint64, QString>> idAndExt(const QString &name) {
    // The last dot splits the name, so "1.2.ts" gives the id "1.2", which isNumber() then refuses.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Refuses both a name without a dot (-1) and one that starts with it (0), which would leave no
    // id.
    if (dot <= 0) return std::nullopt;
    // The extension is lower-cased here, so callers compare with "ts" or "png" and "7.TS" still
    // matches.
    const QString id = name.left(dot), ext = name.mid(dot + 1).toLower();
    if (!isNumber(id) || ext.isEmpty() || ext.size() > 8) return std::nullopt;
    return std::pair{id.toLongLong(), ext};
}

} // namespace

// The live clock starts one minute in the past, so channels already have finished segments when
// the first client arrives. With segments of 4 seconds the first request would see number 15 as
// current and a full playlist window behind it.
DemoPanel::DemoPanel(DemoOptions options, QObject *parent)
    : QObject(parent), m_opt(std::move(options)), m_origin(nowMs() - 60000) {}

DemoPanel::~DemoPanel() = default;

// Brings the parts up in the order they depend on each other and returns false with *error filled
// when one that is required fails. Missing https is only a warning, unless an update was asked
// for.
bool DemoPanel::start(QString *error) {
    // setFromOption() returns a message, with an empty string for success; the first bad option
    // stops the start.
    for (const QString &option : m_opt.faults) {
        const QString e = m_faults.setFromOption(option);
        if (!e.isEmpty()) {
            *error = QStringLiteral("--fault: ") + e;
            return false;
        }
    }
    // Stays null when there is no config file. The is_object() tests further down rely on that to
    // tell "nothing to change" from a real patch.
    json patch;
    if (!m_opt.configFile.isEmpty()) {
        QFile f(m_opt.configFile);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(m_opt.configFile);
            return false;
        }
        const QByteArray bytes = f.readAll();
        // The last argument turns exceptions off: broken JSON comes back as a discarded value,
        // which the next line turns into an error message.
        patch = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (patch.is_discarded() || !patch.is_object()) {
            *error = QStringLiteral("%1 is not a JSON object").arg(m_opt.configFile);
            return false;
        }
    }

    // Listening comes before the catalogue is built because artwork links carry the port, and the
    // port is taken from what listen() returns, not from the option.
    m_server = std::make_unique<HttpServer>([this](Exchange *ex) { handle(ex); });
    const quint16 port = m_server->listen(QHostAddress::LocalHost, m_opt.port);
    if (port == 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_opt.port);
        return false;
    }
    // Every http address handed out later is built on this string: artwork, guide, guarded streams
    // and the panel's view of the line.
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    m_catalogue = std::make_unique<Catalogue>(Catalogue::Options{m_opt.seed, m_opt.scale, m_base});

    // The panel gets the line's address and its event channel names, so it can only be made once
    // the catalogue exists.
    MakerPanel::Options po;
    po.xtreamUrl = m_base;
    po.panelUrl = panelUrl();
    po.kidsPin = m_opt.kidsPin;
    po.dataDir = m_opt.dataDir;
    po.seedProfiles = m_opt.seedProfiles;
    po.eventChannels = m_catalogue->eventChannelNames();
    m_panel = std::make_unique<MakerPanel>(po, m_art);
    if (!m_panel->open(error)) return false;

    // Kept apart from *error, because a failure here may still end in a successful start.
    QString httpsError;
    if (!startHttps(&httpsError)) {
        if (m_opt.update.versionCode > 0) {
            *error = QStringLiteral("--update needs https: ") + httpsError;
            return false;
        }
        fprintf(stderr, "miravo-demo-panel: no https (%s)\n", qPrintable(httpsError));
    }
    if (const QString e = m_update.set(m_opt.update); !e.isEmpty()) {
        *error = QStringLiteral("--update: ") + e;
        return false;
    }
    // Update blocks are laid over the config file key by key at the top level. A key present in
    // both is replaced whole, not merged, so the update wins over the file.
    if (m_update.active()) {
        if (!patch.is_object()) patch = json::object();
        const json blocks = m_update.manifests(m_httpsBase + QStringLiteral("/panel"));
        for (auto it = blocks.begin(); it != blocks.end(); ++it)
            patch[it.key()] = it.value();
    }
    // With neither a config file nor an active update the patch is still null, and the panel keeps
    // its own startup config.
    if (patch.is_object()) m_panel->setStartupConfig(patch);

    const QString mediaDir =
        m_opt.mediaDir.isEmpty() ? m_opt.dataDir + QStringLiteral("/media") : m_opt.mediaDir;
    // Archive is given references to the catalogue and the media, so it comes after both.
    m_media = std::make_unique<Media>(mediaDir, m_opt.ffmpeg);
    m_archive = std::make_unique<Archive>(*m_catalogue, *m_media, m_opt.archive);
    return true;
}

// Opens a second server on a port the system picks, with the same handler, so the two answer
// alike. m_httpsBase is set only on success.
bool DemoPanel::startHttps(QString *error) {
    QSslConfiguration tls;
    if (!makeTlsIdentity(m_opt.dataDir + QStringLiteral("/tls"), &tls, &m_caFile, error)) return false;
    m_https = std::make_unique<HttpServer>([this](Exchange *ex) { handle(ex); });
    m_https->sslSetup(tls);
    const quint16 port = m_https->listen(QHostAddress::LocalHost, 0);
    if (port == 0) {
        // Dropping the server makes m_https null, which control() uses to tell that updates cannot
        // be offered on this run.
        m_https.reset();
        *error = QStringLiteral("cannot listen for https on 127.0.0.1");
        return false;
    }
    m_httpsBase = QStringLiteral("https://127.0.0.1:%1").arg(port);
    return true;
}

// Turns a path into the (kind, id) pair that faults are matched on and that serve() chooses a
// handler by. For example /live/u/p/12/340.ts becomes ("live", "12"). QStringList::value() gives
// an empty string for a missing segment, so short paths need no length checks.
DemoPanel::Target DemoPanel::classify(const Request &r) const {
    const QStringList &s = r.segments;
    const QString head = s.value(0);
    if (head == QLatin1String("xmltv.php")) return {QStringLiteral("api"), QStringLiteral("xmltv")};
    if (head == QLatin1String("player_api.php")) {
        // A call without an action is the login, named "auth" here so that a fault can be aimed at
        // it alone.
        const QString action = r.params().value(QStringLiteral("action"));
        return {QStringLiteral("api"), action.isEmpty() ? QStringLiteral("auth") : action};
    }
    if (head == QLatin1String("live") || head == QLatin1String("movie") || head == QLatin1String("series")) {
        // live/USER/PASS/ID.ext, or live/USER/PASS/ID/N.ts for the segments of a channel.
        QString id = s.value(3);
        // Cutting at the dot gives "12.m3u8", "12.ts" and the segment path 12/340.ts the same id,
        // so one fault covers every way of watching the channel.
        const int dot = id.indexOf(QLatin1Char('.'));
        if (dot >= 0) id.truncate(dot);
        return {head, id};
    }
    if (head == QLatin1String("get.php")) return {QStringLiteral("playlist"), QString()};
    if (head == QLatin1String("playlist")) return {QStringLiteral("playlist"), s.value(1)};
    // Guarded addresses take the kinds of ordinary streams, so a fault set on a channel or film
    // reaches them too. They carry no credentials, which puts the id in the third segment.
    // Anything but "movie" counts as live here; guarded() turns unknown kinds away.
    if (head == QLatin1String("guarded")) {
        QString id = s.value(2);
        const int dot = id.indexOf(QLatin1Char('.'));
        if (dot >= 0) id.truncate(dot);
        return {s.value(1) == QLatin1String("movie") ? QStringLiteral("movie") : QStringLiteral("live"), id};
    }
    // The archive has two address forms, a path and a PHP script with a query; both become one
    // kind, with the id read by Archive.
    if (head == QLatin1String("timeshift") ||
        (head == QLatin1String("streaming") && s.value(1) == QLatin1String("timeshift.php")))
        return {QStringLiteral("archive"), Archive::streamIdOf(r)};
    // The id keeps the picture's kind: /img/movie/7.png gives "movie/7".
    if (head == QLatin1String("img"))
        return {QStringLiteral("img"),
                s.value(1) + QLatin1Char('/') + s.value(2).section(QLatin1Char('.'), 0, 0)};
    if (head == QLatin1String("panel")) return {QStringLiteral("panel"), s.value(1)};
    if (head == QLatin1String("control")) return {QStringLiteral("control"), s.value(1)};
    return {QStringLiteral("other"), QString()};
}

// Refuse, Status and Garbage are answered here, and Slow only postpones the real answer. Stall and
// End need an answer that has begun, so they travel on to serve().
void DemoPanel::handle(Exchange *ex) {
    const Target t = classify(ex->request());
    std::optional<Fault> fault;
    // Control requests are exempt, otherwise a fault could block the very call that removes it.
    if (t.kind != QLatin1String("control")) {
        if (Fault *f = m_faults.match(t.kind, t.id)) {
            // The first request a fault hits starts its clock. live() measures HLS faults from
            // this moment, since an HLS viewer makes many short requests and no single one lasts N
            // seconds.
            if (f->armedAtMs < 0) f->armedAtMs = nowMs();
            // Handlers work on a copy, so an answer under way keeps its fault even if a control
            // call changes the table meanwhile.
            fault = *f;
        }
    }
    if (fault) {
        switch (fault->mode) {
        case Fault::Refuse:
            ex->refuse();
            return;
        case Fault::Status:
            // Panel clients get the error as JSON with a message; the other kinds get the plain
            // error reply.
            if (t.kind == QLatin1String("panel"))
                ex->replyJson(fault->status,
                              "{\"error\":\"Error simulado " + QByteArray::number(fault->status) + "\"}");
            else
                ex->replyError(fault->status);
            return;
        case Fault::Garbage:
            garbage(ex, t);
            return;
        case Fault::Slow:
            // The exchange is the timer's context object, so the call is dropped if it is
            // destroyed during the wait. The fault is not passed on: once the delay is over the
            // answer is a normal one.
            QTimer::singleShot(fault->ms(), ex, [this, ex, t] { serve(ex, t, std::nullopt); });
            return;
        case Fault::Stall:
        case Fault::End:
            break;
        }
    }
    serve(ex, t, fault);
}

// Sends a classified request to its handler. The order of the tests matters, as several kinds are
// shared by more than one handler.
void DemoPanel::serve(Exchange *ex, const Target &t, const std::optional<Fault> &fault) {
    // After a Slow delay the client may already have hung up.
    if (!ex->connected()) return;
    // Documents (API answers, panel resources, pictures) have no "after N seconds" of
    // their own: a stall sends half of the answer and then nothing; an end closes the
    // connection N seconds later with the answer still half sent.
    // The guide is a long document: a stall or an end cuts the real one
    // half way (an end then closes the connection).
    if (fault && t.id == QLatin1String("xmltv") &&
        (fault->mode == Fault::Stall || fault->mode == Fault::End)) {
        // The guide has to be caught before the next block, which would replace it with a generic
        // JSON stub.
        xmltv(ex, fault->mode == Fault::End ? Cut::close : Cut::stall);
        return;
    }
    if (fault && t.kind != QLatin1String("live") && t.kind != QLatin1String("movie") &&
        t.kind != QLatin1String("series") && t.kind != QLatin1String("archive")) {
        // The header announces 2048 bytes but only 1024 are sent, an opening brace and spaces, so
        // the client is left waiting for the rest. Each later call of the callback waits another
        // hour and adds nothing.
        auto half = std::make_shared<bool>(false);
        ex->stream(200, {{"Content-Type", "application/json"}}, Exchange::Framing::Length, 2048,
                   [half](QByteArray &out, qint64) {
                       if (*half) return Pull::wait(3600 * 1000);
                       *half = true;
                       out = QByteArray(1024, ' ');
                       out[0] = '{';
                       return Pull::wait(3600 * 1000);
                   });
        if (fault->mode == Fault::End) ex->endAfter(fault->ms());
        return;
    }
    // classify() gave guarded streams the kinds "live" and "movie", so they must be picked out
    // before those tests. Otherwise their path would be read as /live/USER/PASS/ and fail the
    // credentials check.
    const bool isGuarded = ex->request().segments.value(0) == QLatin1String("guarded");
    if (t.kind == QLatin1String("api") && t.id == QLatin1String("xmltv"))
        xmltv(ex);
    else if (t.kind == QLatin1String("api"))
        api(ex);
    else if (t.kind == QLatin1String("playlist") && t.id.isEmpty())
        playlist(ex);
    else if (t.kind == QLatin1String("playlist") && t.id == QLatin1String("headers.m3u"))
        headersPlaylist(ex);
    else if (isGuarded)
        guarded(ex, fault);
    else if (t.kind == QLatin1String("live"))
        live(ex, fault);
    else if (t.kind == QLatin1String("movie"))
        file(ex, false, fault);
    else if (t.kind == QLatin1String("series"))
        file(ex, true, fault);
    else if (t.kind == QLatin1String("archive"))
        archive(ex, fault);
    else if (t.kind == QLatin1String("img"))
        image(ex);
    else if (t.kind == QLatin1String("panel") && t.id == QLatin1String("update"))
        m_update.serve(ex);
    else if (t.kind == QLatin1String("panel"))
        m_panel->handle(ex, ex->request().segments.mid(1));
    else if (t.kind == QLatin1String("control"))
        control(ex);
    else if (ex->request().segments.value(0).isEmpty())
        index(ex);
    else
        ex->replyError(404);
}

// Answers with status 200 and HTML, so the status line gives nothing away and a client has to
// notice from the body or the type.
void DemoPanel::garbage(Exchange *ex, const Target &t) {
    // What a misconfigured panel hands out in place of the real thing.
    if (t.kind == QLatin1String("api") || t.kind == QLatin1String("panel")) {
        ex->reply(200, "text/html; charset=UTF-8",
                  "<br />\n<b>Warning</b>:  mysqli_connect(): (HY000/2002): Connection refused in "
                  "<b>/var/www/html/includes/db.php</b> on line <b>12</b><br />\nError de base de datos");
        return;
    }
    // Streams and pictures keep the content type the client expects, so here the header
    // contradicts the HTML body. Kinds not named, such as playlists and the archive, go out as
    // video/mp4.
    const QByteArray type =
        t.kind == QLatin1String("live")
            ? (ex->request().path.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t")
        : t.kind == QLatin1String("img") ? "image/png"
                                         : "video/mp4";
    ex->reply(200, type,
              "<html><head><title>Aviso</title></head><body><h1>Cuenta suspendida</h1>"
              "<p>Contacte a su proveedor.</p></body></html>\n");
}

// For addresses of the form KIND/USER/PASS/..., compared exactly and with case. Handlers whose
// credentials come in the query compare the parameters themselves.
bool DemoPanel::credentialsOk(const Request &r) const {
    return r.segments.value(1) == m_opt.user && r.segments.value(2) == m_opt.password;
}

// The login answer: the state of the account and the server's clock. api() also sends it for
// actions it does not know.
QByteArray DemoPanel::authAnswer() const {
    const qint64 now = nowSecs();
    QByteArray out;
    php::Object root(out);
    {
        php::Object u(root.nested("user_info"));
        u.str("username", m_opt.user).str("password", m_opt.password);
        u.str("message", QStringLiteral("Bienvenido a Miravo Demo"));
        u.num("auth", 1);
        // A negative number of days means an expired account: -1 gives "Expired" and a date 24
        // hours ago. Zero is still "Active" with a date of now, and an unset value gives a null
        // date, an account without an end.
        const bool expired = m_opt.expDays && *m_opt.expDays < 0;
        u.str("status", expired ? "Expired" : "Active");
        if (m_opt.expDays)
            u.str("exp_date", QString::number(now + qint64(*m_opt.expDays) * 86400));
        else
            u.null("exp_date");
        // Numbers and times go out as strings here while "auth" is a real number; a client has to
        // cope with both in one object.
        u.str("is_trial", "0").str("active_cons", "0").str("created_at", QString::number(now - 90 * 86400));
        u.str("max_connections", "2");
        u.raw("allowed_output_formats", "[\"m3u8\",\"ts\"]");
    }
    {
        php::Object s(root.nested("server_info"));
        // The port comes from m_base, the one really bound. https_port stays empty even when the
        // https server is up.
        s.str("url", "127.0.0.1").str("port", QString::number(QUrl(m_base).port())).str("https_port", "");
        s.str("server_protocol", "http").str("rtmp_port", "");
        // The panel's clock runs in its own zone, not the viewer's: archive
        // addresses are read in it.
        const ArchiveOptions::ZoneInfo zoneInfo = m_archive->options().zoneInfo;
        // With full zone info the client gets the zone's name and its clock. With the clock alone
        // it must work out the offset from the two values: a timestamp of 12:00 UTC beside a
        // time_now of 14:00 means two hours ahead. With none it gets neither.
        if (zoneInfo == ArchiveOptions::ZoneInfo::full) s.str("timezone", m_archive->options().timezone);
        if (zoneInfo != ArchiveOptions::ZoneInfo::none) {
            s.num("timestamp_now", now);
            s.str("time_now", m_archive->wallClock(now));
        }
        s.boolean("process", true);
    }
    return out;
}

// The JSON API, chosen by the action parameter. Lists are streamed through streamList(); the other
// answers are built whole, then sent.
void DemoPanel::api(Exchange *ex) {
    const QHash<QString, QString> p = ex->request().params();
    if (p.value(QStringLiteral("username")) != m_opt.user ||
        p.value(QStringLiteral("password")) != m_opt.password) {
        // Panels turn wrong credentials away with a 200 and auth 0.
        ex->replyJson(200, "{\"user_info\":{\"auth\":0}}");
        return;
    }
    const QString action = p.value(QStringLiteral("action"));
    // A missing or malformed number becomes -1, which no item has, since ids start at 1.
    const auto number = [&](const char *key) {
        bool ok = false;
        const qint64 v = p.value(QLatin1String(key)).trimmed().toLongLong(&ok);
        return ok ? v : -1;
    };
    const QString category = p.value(QStringLiteral("category_id"));
    if (action == QLatin1String("get_live_categories"))
        ex->replyJson(200, m_catalogue->categoriesJson(Section::Live));
    else if (action == QLatin1String("get_vod_categories"))
        ex->replyJson(200, m_catalogue->categoriesJson(Section::Movies));
    else if (action == QLatin1String("get_series_categories"))
        ex->replyJson(200, m_catalogue->categoriesJson(Section::Series));
    else if (action == QLatin1String("get_live_streams"))
        streamList(ex, Section::Live, category);
    else if (action == QLatin1String("get_vod_streams"))
        streamList(ex, Section::Movies, category);
    else if (action == QLatin1String("get_series"))
        streamList(ex, Section::Series, category);
    else if (action == QLatin1String("get_vod_info"))
        ex->replyJson(200, m_catalogue->vodInfo(number("vod_id")));
    else if (action == QLatin1String("get_series_info"))
        ex->replyJson(200, m_catalogue->seriesInfo(number("series_id")));
    else if (action == QLatin1String("get_short_epg")) {
        // Missing, zero and negative limits all mean 4 programmes; larger ones are capped at 100
        // before the value is narrowed to int, so 250 becomes 100.
        const qint64 limit = number("limit");
        ex->replyJson(200,
                      m_catalogue->shortEpg(number("stream_id"),
                                            limit < 1 ? 4 : int(std::min<qint64>(limit, 100)), nowSecs()));
    } else if (action == QLatin1String("get_simple_data_table"))
        ex->replyJson(200, m_catalogue->simpleDataTable(number("stream_id"), nowSecs()));
    else
        ex->replyJson(200, authAnswer());
}

// Unlike api(), wrong credentials get a real 401 here. A cut other than none makes the writer stop
// half way, for the Stall and End faults.
void DemoPanel::xmltv(Exchange *ex, Cut cut) {
    const QHash<QString, QString> p = ex->request().params();
    if (p.value(QStringLiteral("username")) != m_opt.user ||
        p.value(QStringLiteral("password")) != m_opt.password) {
        ex->replyError(401);
        return;
    }
    // Text that is not a number takes the fallback, while a number out of range is pulled in. For
    // prev_days nothing gives 3, 30 gives 7 and -2 gives 0.
    const auto days = [&](const char *key, int fallback, int most) {
        bool ok = false;
        const int v = p.value(QLatin1String(key)).trimmed().toInt(&ok);
        return ok ? std::clamp(v, 0, most) : fallback;
    };
    // Served as XML whether gzipped or not, as panels do: the client must
    // look at the bytes.
    auto writer = std::make_shared<XmltvWriter>(*m_catalogue, nowSecs(), days("prev_days", 3, 7),
                                                days("next_days", 7, 14),
                                                p.value(QStringLiteral("gz")) == QLatin1String("1"));
    // Has to be set before the first pull, which happens only once the stream below is running.
    if (cut != Cut::none) writer->cutHalfWay();
    // Becomes null if the exchange is destroyed, so the callback can test it before arming the
    // timer.
    QPointer<Exchange> exchange(ex);
    ex->stream(200, {{"Content-Type", "application/xml"}}, Exchange::Framing::Chunked, -1,
               [writer, cut, exchange](QByteArray &out, qint64 budget) {
                   const Pull next = writer->pull(out, budget);
                   // For End the connection is dropped 100 ms after the cut, leaving the bytes
                   // already written a moment to go out. For Stall nothing is closed and the
                   // client waits.
                   if (writer->cut() && cut == Cut::close && exchange)
                       QTimer::singleShot(100, exchange, [exchange] { exchange->refuse(); });
                   return next;
               });
}

// A category is one contiguous block of indexes, so both a category and a whole section come down
// to a range from..to. An unknown category id gives the empty range 0..0 and so the answer "[]";
// no id at all gives the full section.
void DemoPanel::streamList(Exchange *ex, Section s, const QString &categoryId) {
    int from = 0, to = m_catalogue->count(s);
    if (!categoryId.isEmpty()) {
        const Category *c = m_catalogue->categoryById(s, categoryId);
        from = c ? c->first : 0;
        to = c ? c->first + c->count : 0;
    }
    // Written in pieces as the socket drains: a big line never sits whole in memory.
    auto next = std::make_shared<int>(-1);
    const Catalogue *cat = m_catalogue.get();
    // The callback captures by value because it runs long after this function returns. The length
    // is unknown (-1), hence chunked framing.
    ex->stream(200, {{"Content-Type", "application/json"}}, Exchange::Framing::Chunked, -1,
               [=](QByteArray &out, qint64) {
                   if (*next < 0) {
                       out.append('[');
                       *next = from;
                   }
                   // Each call writes items until about 64 KB are ready, then hands control back
                   // so that other connections get their turn.
                   while (*next < to && out.size() < 64 * 1024) {
                       // The comma goes in front of every item but the first. For the range 10..12
                       // the output is "[", item 10, a comma, item 11, "]", wherever the calls
                       // happen to split it.
                       if (*next > from) out.append(',');
                       cat->appendItem(out, s, (*next)++);
                   }
                   if (*next < to) return Pull::more();
                   out.append(']');
                   return Pull::done();
               });
}

// Serves a channel in three forms: an HLS playlist, one HLS segment, or an endless transport
// stream. When `path` is given it stands in for the request's own segments and the credentials
// check is skipped, because guarded() has already checked the caller by its headers.
void DemoPanel::live(Exchange *ex, const std::optional<Fault> &fault, std::optional<QStringList> path) {
    const Request &r = ex->request();
    if (!path && !credentialsOk(r)) {
        ex->replyError(401);
        return;
    }
    const QStringList &segments = path ? *path : r.segments;
    // live/U/P/ID.(m3u8|ts) or live/U/P/ID/N.ts
    qint64 id = -1, segment = -1;
    // Both ids start at -1. An unreadable address leaves id negative and ends in the 404 below; a
    // segment of 0 or more means that one piece of the HLS form was asked for.
    QString ext;
    if (segments.size() == 4) {
        const auto ie = idAndExt(segments[3]);
        if (ie) {
            id = ie->first;
            ext = ie->second;
        }
    } else if (segments.size() == 5 && isNumber(segments[3])) {
        const auto ie = idAndExt(segments[4]);
        if (ie && ie->second == QLatin1String("ts")) {
            id = segments[3].toLongLong();
            segment = ie->first;
            ext = QStringLiteral("ts");
        }
    }
    // Films share the id space with channels, so a well-formed id may still belong to a film;
    // liveIndex() rules that out.
    if (id < 0 || m_catalogue->liveIndex(id) < 0 ||
        (ext != QLatin1String("m3u8") && ext != QLatin1String("ts"))) {
        ex->replyError(404);
        return;
    }
    // The clips may still be in the making. The request is checked before this point, so a bad
    // address fails at once instead of waiting, and a good one runs through live() again with the
    // same arguments once the media has settled.
    if (m_media->state() != Media::State::Ready) {
        if (m_media->state() == Media::State::Failed)
            ex->replyError(503);
        else
            m_media->whenSettled(ex, [this, ex, fault, path] { live(ex, fault, path); });
        return;
    }
    const int segMs = m_media->liveSegmentMs();
    const QString name = m_catalogue->channelName(m_catalogue->liveIndex(id));
    const qint64 now = nowMs();
    // Numbers count from m_origin, so every client sees the same segment at the same time. With
    // segments of 4000 ms, 10 seconds after the start gives 70000 / 4000 = 17: segments 0 to 16
    // are finished and 17 is under way.
    qint64 current = (now - m_origin) / segMs; // the segment being "recorded" now
    const bool hls = segment >= 0 || ext == QLatin1String("m3u8");

    // Once the fault's time is up, playlists and segments alike are left without an answer.
    if (hls && fault && fault->mode == Fault::Stall && now >= fault->armedAtMs + fault->ms()) {
        ex->hang();
        return;
    }
    bool ended = false;
    if (hls && fault && fault->mode == Fault::End) {
        // Freezes the channel at the segment that was current when the time ran out. Armed 70 s
        // after m_origin with 20 s to go and 4 s segments, last is 90000 / 4000 = 22; from 23 on
        // the playlist stays at 17 to 21 and gains an end mark.
        const qint64 last = (fault->armedAtMs + fault->ms() - m_origin) / segMs;
        if (current > last) {
            current = last;
            ended = true;
        }
    }

    if (segment >= 0) {
        // Segments that left the window are gone, as on a real live server.
        if (segment >= current + 1 || segment < current - 30) {
            ex->replyError(404);
            return;
        }
        ex->reply(200, "video/mp2t", m_media->liveSegment(id, name, segment),
                  {{"Cache-Control", "max-age=60"}});
        return;
    }
    if (ext == QLatin1String("m3u8")) {
        // Early in a run there may be fewer finished segments than the window holds, so the start
        // stops at 0. The media sequence must be the number of the first listed segment, as
        // players use it to match one refresh with the next.
        const qint64 first = std::max<qint64>(0, current - kPlaylistWindow);
        QByteArray m3u =
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number((segMs + 999) / 1000) +
            "\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + "\n";
        // The target duration above is a whole number rounded up, 4004 ms becoming 5, because HLS
        // allows no segment to exceed it; the exact length is given here instead.
        const QByteArray dur = QByteArray::number(segMs / 1000.0, 'f', 6);
        // The addresses are relative: next to live/U/P/12.m3u8, "12/340.ts" resolves to
        // live/U/P/12/340.ts, the five-part form read above. The segment under way is left out.
        for (qint64 n = first; n < current; ++n)
            m3u += "#EXTINF:" + dur + ",\n" + QByteArray::number(id) + "/" + QByteArray::number(n) + ".ts\n";
        if (ended) m3u += "#EXT-X-ENDLIST\n";
        ex->reply(200, "application/vnd.apple.mpegurl", m3u, {{"Cache-Control", "no-cache"}});
        return;
    }

    // A continuous MPEG-TS signal: two segments at once, so that players start quickly
    // and keep a few seconds in hand, then each next one when the wall clock reaches it.
    const qint64 start = std::max<qint64>(0, current - 1);
    auto sent = std::make_shared<qint64>(0);
    ex->stream(200, {{"Content-Type", "video/mp2t"}, {"Cache-Control", "no-cache"}}, Exchange::Framing::Close,
               -1, [ex, media = m_media.get(), id, name, start, sent, segMs](QByteArray &out, qint64) {
                   // The first two segments are due at once and each later one a segment length
                   // after the one before: with 4000 ms the times are 0, 0, 4000, 8000. A callback
                   // that comes early waits for the difference.
                   const qint64 due = *sent == 0 ? 0 : (*sent - 1) * segMs;
                   const qint64 age = ex->ageMs();
                   if (age < due) return Pull::wait(int(due - age));
                   out = media->liveSegment(id, name, start + (*sent)++);
                   return Pull::more();
               });
    // This form is one long answer, so the fault runs on the exchange's own clock rather than from
    // armedAtMs.
    if (fault && fault->mode == Fault::Stall) ex->stallAfter(fault->ms());
    if (fault && fault->mode == Fault::End) ex->endAfter(fault->ms());
}

// Serves a film or an episode as a file. `episode` decides which id space the number is looked up
// in; `as` replaces the request's path, with the credentials check skipped, as in live().
void DemoPanel::file(Exchange *ex, bool episode, const std::optional<Fault> &fault,
                     std::optional<QStringList> as) {
    const Request &r = ex->request();
    if (!as && !credentialsOk(r)) {
        ex->replyError(401);
        return;
    }
    const QStringList &segments = as ? *as : r.segments;
    const auto ie = segments.size() == 4 ? idAndExt(segments[3]) : std::nullopt;
    if (!ie) {
        ex->replyError(404);
        return;
    }
    Clip clip;
    if (episode) {
        if (!m_catalogue->episodeRef(ie->first)) {
            ex->replyError(404);
            return;
        }
        clip = m_catalogue->episodeClip(ie->first);
    } else {
        const int index = m_catalogue->movieIndex(ie->first);
        if (index < 0) {
            ex->replyError(404);
            return;
        }
        clip = m_catalogue->movieClip(index);
    }
    // As in live(), the address has been checked by now, and the request is run again when the
    // media is done.
    if (m_media->state() != Media::State::Ready) {
        if (m_media->state() == Media::State::Failed)
            ex->replyError(503);
        else
            m_media->whenSettled(ex, [this, ex, episode, fault, as] { file(ex, episode, fault, as); });
        return;
    }
    // The path comes from the media table; the request only picks an entry of it.
    const QString path = m_media->file(clip, episode, ie->second);
    // No entry for this clip with the extension asked for.
    if (path.isEmpty()) {
        ex->replyError(404);
        return;
    }
    // The playing time, needed by sendFile() to work out a pace when a fault is active.
    const double seconds = episode ? Catalogue::episodeSeconds(clip) : Catalogue::clipSeconds(clip);
    sendFile(ex, path, ie->second == QLatin1String("mkv") ? "video/x-matroska" : "video/mp4", seconds, fault);
}

// The whole line as one M3U. Only type=m3u gives the plain form, so a missing type means the
// extended one; streams are .ts unless output asks for hls or m3u8.
void DemoPanel::playlist(Exchange *ex) {
    const QHash<QString, QString> p = ex->request().params();
    if (p.value(QStringLiteral("username")) != m_opt.user ||
        p.value(QStringLiteral("password")) != m_opt.password) {
        ex->replyError(401);
        return;
    }
    Catalogue::PlaylistLinks links;
    links.user = m_opt.user;
    links.password = m_opt.password;
    const QString output = p.value(QStringLiteral("output")).toLower();
    links.hls = output == QLatin1String("hls") || output == QLatin1String("m3u8");
    links.plus = p.value(QStringLiteral("type")).toLower() != QLatin1String("m3u");
    // Written in pieces as the socket drains, without a length, as panels
    // send it: channels, then films, then every episode of every series.
    struct Cursor {
        // The place in the walk, kept between calls of the callback. Sections and indexes count
        // from 0, seasons and episodes from 1.
        bool started = false;
        int section = 0; // live, movies, series
        int index = 0;
        int season = 1;
        int episode = 1;
    };
    auto at = std::make_shared<Cursor>();
    const Catalogue *cat = m_catalogue.get();
    // Only the extended form points to the guide, with the credentials in the link so that a
    // player can fetch it unaided.
    const QByteArray head = links.plus ? "#EXTM3U url-tvg=\"" +
                                             (m_base + QStringLiteral("/xmltv.php?username=") + m_opt.user +
                                              QStringLiteral("&password=") + m_opt.password)
                                                 .toUtf8() +
                                             "\"\n"
                                       : QByteArray("#EXTM3U\n");
    ex->stream(200, {{"Content-Type", "audio/x-mpegurl"}}, Exchange::Framing::Chunked, -1,
               [=](QByteArray &out, qint64) {
                   if (!at->started) {
                       out.append(head);
                       at->started = true;
                   }
                   // Each turn writes one entry at most, so a piece can pass 64 KB only by its
                   // last entry.
                   while (out.size() < 64 * 1024) {
                       if (at->section == 0) {
                           if (at->index < cat->count(Section::Live)) {
                               cat->appendPlaylistLive(out, at->index++, links);
                               continue;
                           }
                           // Falls through to the films in the same turn, so an empty section
                           // costs nothing and ends nothing.
                           at->section = 1, at->index = 0;
                       }
                       if (at->section == 1) {
                           if (at->index < cat->count(Section::Movies)) {
                               cat->appendPlaylistMovie(out, at->index++, links);
                               continue;
                           }
                           at->section = 2, at->index = 0;
                       }
                       if (at->index >= cat->count(Section::Series)) return Pull::done();
                       // The entry is written before the counts are looked at, so this relies on
                       // every series having a first season with a first episode.
                       cat->appendPlaylistEpisode(out, at->index, at->season, at->episode, links);
                       // Carries like an odometer. With two seasons of three episodes, S1E3 is
                       // followed by S2E1, and S2E3 by S1E1 of the next series.
                       if (++at->episode > cat->episodesInSeason(at->index, at->season)) {
                           at->episode = 1;
                           if (++at->season > cat->seasonCount(at->index)) {
                               at->season = 1;
                               ++at->index;
                           }
                       }
                   }
                   return Pull::more();
               });
}

void DemoPanel::headersPlaylist(Exchange *ex) {
    // A plain playlist, as a web page or a small operator hands out: no
    // credentials in the addresses, but the streams answer only the player
    // they expect (its user agent and the page it came from).
    QByteArray out = "#EXTM3U\n";
    // Players that know these option lines apply them to the entry they stand in. They are built
    // from the same values guarded() compares with, so the two cannot drift apart.
    const QByteArray agent = QByteArray("#EXTVLCOPT:http-user-agent=") + guardAgent + "\n";
    const QByteArray referrer = "#EXTVLCOPT:http-referrer=" + guardReferrer().toUtf8() + "\n";
    // A small scale may leave fewer than three channels, or no films at all, which is why the film
    // below has a check of its own.
    const int channels = std::min(3, m_catalogue->count(Section::Live));
    for (int i = 0; i < channels; ++i) {
        const qint64 id = m_catalogue->liveId(i);
        out += "#EXTINF:-1 tvg-id=\"canal" + QByteArray::number(id) + ".demo\" tvg-logo=\"" +
               m_catalogue->artUrl("channel", id).toUtf8() + "\" group-title=\"Con cabeceras\"," +
               m_catalogue->channelName(i).toUtf8() + "\n";
        out += agent + referrer;
        out += m_base.toUtf8() + "/guarded/live/" + QByteArray::number(id) + ".ts\n";
    }
    if (m_catalogue->count(Section::Movies) > 0) {
        const qint64 id = m_catalogue->movieId(0);
        out += "#EXTINF:-1 tvg-logo=\"" + m_catalogue->artUrl("movie", id).toUtf8() +
               "\" group-title=\"Cine con cabeceras\"," + m_catalogue->movieTitle(0).toUtf8() + "\n";
        out += agent + referrer;
        out += m_base.toUtf8() + "/guarded/movie/" + QByteArray::number(id) + ".mp4\n";
    }
    ex->reply(200, "audio/x-mpegurl", out);
}

void DemoPanel::guarded(Exchange *ex, const std::optional<Fault> &fault) {
    const Request &r = ex->request();
    // Both headers must match to the letter; either one missing or different gives 403.
    if (r.header("user-agent") != guardAgent || r.header("referer") != guardReferrer().toUtf8()) {
        ex->replyError(403);
        return;
    }
    // guarded/live/ID.ts or guarded/movie/ID.mp4: served as the line's own.
    const QString kind = r.segments.value(1);
    // Rebuilds the four-part path the stream handlers expect: guarded/live/12.ts becomes
    // live/USER/PASS/12.ts.
    const QStringList path = {kind, m_opt.user, m_opt.password, r.segments.value(2)};
    if (kind == QLatin1String("live"))
        live(ex, fault, path);
    else if (kind == QLatin1String("movie"))
        file(ex, false, fault, path);
    else
        ex->replyError(404);
}

// Sends a file or one byte range of it. The callback shares ownership of the open file and of the
// count of bytes left, so both last as long as the answer does.
void DemoPanel::sendFile(Exchange *ex, const QString &path, const QByteArray &type, double seconds,
                         const std::optional<Fault> &fault) {
    auto f = std::make_shared<QFile>(path);
    if (!f->open(QIODevice::ReadOnly)) {
        ex->replyError(500);
        return;
    }
    const qint64 size = f->size();
    const Range range = parseRange(ex->request().header("range"), size);
    // The 416 carries the real size, from which a client can ask again with a valid range.
    if (range.unsatisfiable) {
        ex->reply(416, "text/plain", "", {{"Content-Range", "bytes */" + QByteArray::number(size)}});
        return;
    }
    Headers headers = {{"Content-Type", type}, {"Accept-Ranges", "bytes"}};
    if (range.partial)
        headers.append({"Content-Range", "bytes " + QByteArray::number(range.from) + '-' +
                                             QByteArray::number(range.to) + '/' + QByteArray::number(size)});
    // Both ends of a range are inclusive: 0 to 99 is 100 bytes.
    const qint64 length = range.to - range.from + 1;
    f->seek(range.from);
    auto left = std::make_shared<qint64>(length);
    // Faulty answers go at the media's own pace, so "after N seconds" means something
    // even though a local file would otherwise arrive in an instant.
    const bool paced = fault.has_value();
    // A file of 6,000,000 bytes that plays for 30 s gives 200 bytes per ms. Without a known
    // duration the rate is so high that it sets no practical limit.
    const double bytesPerMs = seconds > 0 ? size / (seconds * 1000) : 1e9;
    ex->stream(range.partial ? 206 : 200, headers, Exchange::Framing::Length, length,
               [f, left, paced, bytesPerMs, ex, length](QByteArray &out, qint64 budget) {
                   qint64 want = std::min(budget, *left);
                   if (paced) {
                       // What may have gone out by now, with two seconds in hand, less what has
                       // already been sent. At 200 bytes per ms that is 400,000 bytes at the start
                       // and 600,000 in total after one second. When nothing is allowed yet, it
                       // looks again in 100 ms.
                       const qint64 allowed = qint64((ex->ageMs() + 2000) * bytesPerMs) - (length - *left);
                       if (allowed <= 0) return Pull::wait(100);
                       want = std::min(want, allowed);
                   }
                   out = f->read(want);
                   *left -= out.size();
                   if (out.isEmpty() && *left > 0)
                       *left = 0; // the file shrank under us; end the answer short rather than spin
                   return *left > 0 ? Pull::more() : Pull::done();
               });
    if (fault && fault->mode == Fault::Stall) ex->stallAfter(fault->ms());
    if (fault && fault->mode == Fault::End) ex->endAfter(fault->ms());
}

// Checks the credentials where each address form carries them, in the path for timeshift and in
// the query for the script, then leaves the answer to Archive.
void DemoPanel::archive(Exchange *ex, const std::optional<Fault> &fault) {
    const Request &r = ex->request();
    // The timers are set before the answer starts, because the Archive calls below are not told
    // about the fault.
    if (fault && fault->mode == Fault::Stall) ex->stallAfter(fault->ms());
    if (fault && fault->mode == Fault::End) ex->endAfter(fault->ms());
    if (r.segments.value(0) == QLatin1String("timeshift")) {
        if (!credentialsOk(r)) {
            ex->replyError(401);
            return;
        }
        m_archive->servePath(ex);
        return;
    }
    const QHash<QString, QString> p = r.params();
    if (p.value(QStringLiteral("username")) != m_opt.user ||
        p.value(QStringLiteral("password")) != m_opt.password) {
        ex->replyError(401);
        return;
    }
    m_archive->servePhp(ex);
}

// Draws the picture for img/KIND/ID.png; any other extension, number of segments or unknown item
// gives 404.
void DemoPanel::image(Exchange *ex) {
    const QStringList &s = ex->request().segments;
    const auto ie = s.size() == 3 ? idAndExt(s[2]) : std::nullopt;
    const QString kind = s.value(1);
    const auto art =
        ie && ie->second == QLatin1String("png") ? m_catalogue->art(kind, ie->first) : std::nullopt;
    if (!art) {
        ex->replyError(404);
        return;
    }
    const Artwork::Shape shape = kind == QLatin1String("channel") ? Artwork::Shape::Logo
                                 : kind == QLatin1String("movie") || kind == QLatin1String("series")
                                     ? Artwork::Shape::Poster
                                     : Artwork::Shape::Backdrop;
    // The cache name includes the kind because channel and series ids both start at 1: "channel/5"
    // and "series/5" are different pictures.
    ex->reply(200, "image/png",
              m_art.png(kind + QLatin1Char('/') + QString::number(ie->first), shape, art->title,
                        art->subtitle, art->hash),
              {{"Cache-Control", "max-age=86400"}});
}

// The switchboard for tests. Commands that change something ask for POST; with another method they
// match no branch and end in the 404, except "archive", where a GET only reads.
void DemoPanel::control(Exchange *ex) {
    const Request &r = ex->request();
    const QString what = r.segments.value(1);
    const QHash<QString, QString> p = r.params();
    // Invalid UTF-8 is replaced instead of making the JSON library throw, since texts from a
    // request can end up in these answers.
    auto dump = [](const json &j) {
        return QByteArray::fromStdString(j.dump(-1, ' ', false, json::error_handler_t::replace));
    };
    if (what == QLatin1String("fault") && r.method == "POST") {
        // set() returns a message when it rejects the values; on success the answer is the whole
        // fault table, so the caller sees what is now in force.
        const QString e = m_faults.set(p.value(QStringLiteral("kind")), p.value(QStringLiteral("id")),
                                       p.value(QStringLiteral("mode")), p.value(QStringLiteral("seconds")));
        if (!e.isEmpty()) {
            ex->replyJson(400, dump(json{{"error", e.toStdString()}}));
            return;
        }
        ex->replyJson(200, m_faults.toJson());
    } else if (what == QLatin1String("faults")) {
        ex->replyJson(200, m_faults.toJson());
    } else if (what == QLatin1String("archive")) {
        // The archive programmes asked for; a POST forgets them.
        if (r.method == "POST") m_archive->clear();
        ex->replyJson(200, m_archive->requestsJson());
    } else if (what == QLatin1String("reset") && r.method == "POST") {
        m_faults.reset();
        m_archive->clear();
        m_panel->resetConfig();
        m_panel->setExtraEvents(json::array());
        ex->replyJson(200, "{\"ok\":true}");
    } else if (what == QLatin1String("events") && r.method == "POST") {
        const json extra =
            json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
        // At most 1000 events are taken; a refused list leaves the earlier ones in place.
        if (extra.is_discarded() || !extra.is_array() || extra.size() > 1000) {
            ex->replyJson(400, "{\"error\":\"expected a JSON array of events\"}");
            return;
        }
        m_panel->setExtraEvents(extra);
        ex->replyJson(200, dump(json{{"events", extra.size()}}));
    } else if (what == QLatin1String("config") && r.method == "POST") {
        const json patch =
            json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
        if (patch.is_discarded() || !patch.is_object()) {
            ex->replyJson(400, "{\"error\":\"expected a JSON object\"}");
            return;
        }
        m_panel->patchConfig(patch);
        ex->replyJson(200, dump(m_panel->config()));
    } else if (what == QLatin1String("update") && r.method == "POST") {
        UpdateOptions o;
        bool ok = true;
        // A missing or unreadable version code becomes -1 and is left to m_update.set() to judge.
        o.versionCode = p.value(QStringLiteral("versionCode")).toLongLong(&ok);
        if (!ok) o.versionCode = -1;
        o.versionName = p.value(QStringLiteral("versionName"));
        o.notes = p.value(QStringLiteral("notes"));
        // Size and digest are touched only when given, so the defaults of UpdateOptions hold
        // otherwise.
        if (p.contains(QStringLiteral("size"))) o.size = p.value(QStringLiteral("size")).toLongLong();
        if (p.contains(QStringLiteral("digest"))) o.digest = p.value(QStringLiteral("digest"));
        // The manifests are built on the https address, so without that server the update is
        // refused before m_update changes.
        QString e = m_https ? m_update.set(o) : QStringLiteral("no https on this run");
        if (!e.isEmpty()) {
            ex->replyJson(400, dump(json{{"error", e.toStdString()}}));
            return;
        }
        const json blocks = m_update.manifests(m_httpsBase + QStringLiteral("/panel"));
        // Patching the config is what makes the panel announce the update; only the "mac" block is
        // echoed to the caller.
        m_panel->patchConfig(blocks);
        ex->replyJson(200, dump(blocks["mac"]));
    } else if (what == QLatin1String("guide")) {
        // What a channel's guide has on air at a moment (now by default).
        const qint64 id = p.value(QStringLiteral("stream_id")).toLongLong();
        // A missing or unreadable stream_id reads as 0, below the first channel id, and so ends in
        // the 404.
        const int index = m_catalogue->liveIndex(id);
        if (index < 0) {
            ex->replyJson(404, "{\"error\":\"unknown stream_id\"}");
            return;
        }
        bool ok = false;
        // Seconds since the epoch.
        qint64 at = p.value(QStringLiteral("at")).toLongLong(&ok);
        if (!ok) at = nowSecs();
        json out = {{"stream_id", id},
                    {"epg_channel_id", m_catalogue->hasGuide(index)
                                           ? m_catalogue->epgChannelId(index).toStdString()
                                           : std::string()},
                    {"in_xmltv", m_catalogue->inXmltv(index)},
                    {"archive_days", m_catalogue->archiveDays(index)}};
        // A channel without a guide is answered with an empty guide id and no programme fields at
        // all. One with a guide may still say in_xmltv false, as the document carries only some of
        // them.
        if (m_catalogue->hasGuide(index)) {
            const Catalogue::Programme pr = m_catalogue->programmeAt(index, at);
            out["start"] = pr.start;
            out["stop"] = pr.stop;
            out["title"] = m_catalogue->programmeTitle(index, pr).toStdString();
            out["desc"] = m_catalogue->programmeDescription(index, pr).toStdString();
        }
        ex->replyJson(200, dump(out));
    } else if (what == QLatin1String("status")) {
        // Lets a test wait until the clips exist: streams asked for earlier are held back, or get
        // 503 if the making failed.
        const char *state = m_media->state() == Media::State::Ready     ? "ready"
                            : m_media->state() == Media::State::Failed  ? "failed"
                            : m_media->state() == Media::State::Working ? "generating"
                                                                        : "idle";
        ex->replyJson(200, dump(json{{"media", state},
                                     {"media_error", m_media->error().toStdString()},
                                     {"live", m_catalogue->count(Section::Live)},
                                     {"movies", m_catalogue->count(Section::Movies)},
                                     {"series", m_catalogue->count(Section::Series)},
                                     {"event_channels", m_catalogue->eventChannelNames().size()}}));
    } else {
        ex->replyJson(404, "{\"error\":\"unknown control\"}");
    }
}

// The plain page at the root, giving the addresses and the login of this run, with the port
// actually in use.
void DemoPanel::index(Exchange *ex) {
    const QString text =
        QStringLiteral("Miravo demo panel\n\n"
                       "xtream:  %1  (user %2, password %3)\n"
                       "panel:   %4  (config.json, perfiles.php, avatars/avatars.json, eventos.php, "
                       "fallas.php, velocidad.bin)\n"
                       "control: %5  (POST fault?kind=&id=&mode=&seconds=, GET faults, POST reset, "
                       "POST config, POST events, POST "
                       "update?versionCode=&versionName=&notes=&size=&digest=, GET guide?stream_id=&at=, "
                       "GET archive, GET status)\n")
            .arg(m_base, m_opt.user, m_opt.password, panelUrl(), controlUrl());
    ex->reply(200, "text/plain; charset=utf-8", text.toUtf8());
}

} // namespace demo
