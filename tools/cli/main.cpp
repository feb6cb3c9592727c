// miravo-cli: the support team's line checker. It reads a line through the
// app's own clients and records and prints what the app itself would use, as
// one JSON document on stdout.

#include <QCoreApplication>
#include <QCoroTask>
#include <cstdio>
#include <optional>

#include "catalog_commands.h"
#include "catchup_command.h"
#include "core/app_config.h"
#include "core/await.h"
#include "core/json.h"
#include "core/models.h"
#include "core/xtream.h"
#include "guide_command.h"
#include "play_command.h"

namespace {

// Covers the general form and the commands handled here or by play. The catalogue, guide and
// catch-up commands keep their own usage text beside their code, and it is printed after this one.
const char *usage = "uso: miravo-cli --server URL --user U --pass P COMANDO\n"
                    "     miravo-cli --m3u ARCHIVO_O_URL catalog|search|latest\n"
                    "  auth                      datos de la cuenta\n"
                    "  vod-info ID               ficha de una película\n"
                    "  series-info ID            ficha, temporadas y episodios de una serie\n"
                    "  epg STREAM_ID [LIMITE]    guía corta de un canal (4 por defecto)\n"
                    "  play URL [--live|--vod] [--timeout S]   tiempo hasta la primera imagen\n"
                    "  play --zap URL_A URL_B                  tiempo de cambio de canal\n";

Json str(const QString &s) {
    return s.toStdString();
}

// A missing date prints as null, so the key is still there and cannot be mistaken for the time 0.
Json seconds(const std::optional<QDateTime> &t) {
    return t ? Json(t->toSecsSinceEpoch()) : Json(nullptr);
}

void print(const Json &doc) {
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// The client is taken by value, here and in the coroutines below, so that it lives in the
// coroutine's own frame. A reference could dangle once the task is suspended.
QCoro::Task<Json> authCommand(Xtream x) {
    const Json answer = co_await x.auth();
    // A reference into answer, which therefore has to stay alive until the last use of infoObject
    // below.
    const Json &infoObject = answer["user_info"];
    const UserInfo info = UserInfo::fromJson(infoObject);
    Json formats = Json::array();
    // get() gives a pointer that may be null. A missing field, or one that is not an array, leaves
    // formats as an empty array.
    const Json *list = JsonNode(infoObject)["allowed_output_formats"].get();
    if (list && list->is_array())
        for (const Json &f : *list)
            formats.push_back(asStr(JsonNode(f)).toStdString());
    Json out = Json::object();
    out["status"] = str(info.status);
    out["active"] = info.active();
    out["expDate"] = seconds(info.expDate);
    out["maxConnections"] = info.maxConnections;
    out["allowedOutputFormats"] = formats;
    co_return out;
}

QCoro::Task<Json> vodInfoCommand(Xtream x, qint64 id) {
    const VodInfo v = co_await x.vodInfo(id);
    Json out = Json::object();
    out["plot"] = str(v.plot);
    out["cast"] = str(v.cast);
    out["director"] = str(v.director);
    out["genre"] = str(v.genre);
    out["releaseDate"] = str(v.releaseDate);
    out["duration"] = str(v.duration);
    out["rating"] = str(v.rating);
    out["backdrop"] = str(v.backdrop);
    out["movieImage"] = str(v.movieImage);
    out["youtubeTrailer"] = str(v.youtubeTrailer);
    co_return out;
}

QCoro::Task<Json> seriesInfoCommand(Xtream x, qint64 id) {
    const SeriesInfo s = co_await x.seriesInfo(id);
    Json out = Json::object();
    out["plot"] = str(s.plot);
    out["cast"] = str(s.cast);
    out["genre"] = str(s.genre);
    out["releaseDate"] = str(s.releaseDate);
    out["rating"] = str(s.rating);
    out["backdrop"] = str(s.backdrop);
    out["cover"] = str(s.cover);
    Json seasons = Json::array();
    Json episodes = Json::object();
    // The seasons array carries the order, and the episodes object is keyed by the same names, so
    // a reader walks the first to look things up in the second. A season without episodes still
    // gets an entry, with an empty list.
    for (const QString &season : s.seasons) {
        seasons.push_back(str(season));
        Json list = Json::array();
        for (const Episode &e : s.episodes.value(season)) {
            Json ep = Json::object();
            ep["id"] = e.id;
            ep["episodeNum"] = e.episodeNum;
            ep["title"] = str(e.title);
            ep["containerExtension"] = str(e.containerExtension);
            ep["plot"] = str(e.plot);
            ep["movieImage"] = str(e.movieImage);
            ep["duration"] = str(e.duration);
            list.push_back(std::move(ep));
        }
        episodes[season.toStdString()] = std::move(list);
    }
    out["seasons"] = std::move(seasons);
    out["episodes"] = std::move(episodes);
    co_return out;
}

// The document is a bare array and not an object, so a channel without programmes prints [].
QCoro::Task<Json> epgCommand(Xtream x, qint64 streamId, int limit) {
    const QList<EpgEntry> entries = co_await x.shortEpg(streamId, limit);
    Json out = Json::array();
    for (const EpgEntry &e : entries) {
        Json item = Json::object();
        item["title"] = str(e.title);
        item["description"] = str(e.description);
        item["start"] = e.start.toSecsSinceEpoch();
        item["end"] = e.end.toSecsSinceEpoch();
        out.push_back(std::move(item));
    }
    co_return out;
}

int fail(const QString &message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    // Created before anything else because Qt's event loop, which the network work depends on,
    // needs an application object.
    QCoreApplication app(argc, argv);
    // Qt builds its settings and standard folder locations from these two names, so they are set
    // before any code that could ask for them.
    QCoreApplication::setOrganizationName(QStringLiteral("Miravo"));
    QCoreApplication::setApplicationName(QStringLiteral("MiravoTV"));
    // Gets the full argument list and reads --panel from it, which is why the loop below only
    // steps over that option.
    AppConfig::applyOverrides(app.arguments());

    QString server, user, pass, playlist;
    QStringList positional, catalogOptions;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Takes the value after an option and moves the index past it, so the value is not read
        // again as a command. An option at the very end leaves its variable as it was.
        auto next = [&](QString &into) {
            if (i + 1 < args.size()) into = args.at(++i);
        };
        // Everything after play is handed over unread, because it has options of its own. The test
        // on positional keeps the word usable as an argument: in "search play" it is part of the
        // text.
        if (a == QLatin1String("play") && positional.isEmpty()) return runPlayCommand(args.mid(i + 1));
        if (a == QLatin1String("--server"))
            next(server);
        else if (a == QLatin1String("--user"))
            next(user);
        else if (a == QLatin1String("--pass"))
            next(pass);
        else if (a == QLatin1String("--m3u"))
            next(playlist);
        else if (a == QLatin1String("--panel"))
            ++i; // read by AppConfig
        else if (a == QLatin1String("--cache-dir") || a == QLatin1String("--dump")) {
            // Catalogue options, handed on after the command's own arguments.
            catalogOptions.append(a);
            // With no value left, the bare option is still handed on as the last one, and
            // runCatalogCommand reports the missing folder.
            if (a == QLatin1String("--cache-dir") && i + 1 < args.size()) catalogOptions.append(args.at(++i));
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(usage, stdout);
            std::fputs(catalogUsage, stdout);
            std::fputs(guideUsage, stdout);
            std::fputs(catchupUsage, stdout);
            return 0;
        } else
            positional.append(a);
    }
    // Options unknown to the loop, such as --channel or --xmltv, land in positional too, and in
    // that way reach the guide command in their original order.
    if (positional.isEmpty()) {
        std::fputs(usage, stderr);
        std::fputs(catalogUsage, stderr);
        std::fputs(guideUsage, stderr);
        std::fputs(catchupUsage, stderr);
        return 2;
    }

    const QString command = positional.first();
    // The test asks whether there is a code, not whether it is nonzero: an optional holding 0 is
    // true, so a successful command ends the program here. Only an empty optional moves on to the
    // next handler.
    if (const auto code =
            runCatalogCommand(command, positional.mid(1) + catalogOptions, server, user, pass, playlist))
        return *code;
    // Neither this command nor the next gets the playlist or the catalogue options; those matter
    // to the catalogue commands alone.
    if (const auto code = runGuideCommand(command, positional.mid(1), server, user, pass)) return *code;
    if (const auto code = runCatchupCommand(command, positional.mid(1), server, user, pass)) return *code;
    // The commands below talk to the panel through this client directly, without a session or
    // stores.
    const Xtream x(Xtream::normalizeDns(server), user.trimmed(), pass);
    // Index 0 is the command, so arguments start at 1. A negative fallback marks the argument as
    // required: number(1, -1) gives nothing when it is missing, while number(2, 4) gives 4. Text
    // that is not a number gives nothing in both cases, and the fallback does not hide it.
    auto number = [&](int index, qint64 fallback) -> std::optional<qint64> {
        if (index >= positional.size()) return fallback < 0 ? std::nullopt : std::optional<qint64>(fallback);
        bool ok = false;
        const qint64 v = positional.at(index).toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    };

    try {
        if (command == QLatin1String("auth")) {
            print(awaitSync(authCommand(x)));
        } else if (command == QLatin1String("vod-info") || command == QLatin1String("series-info")) {
            const auto id = number(1, -1);
            if (!id) return fail(QStringLiteral("Falta el ID o no es un número"));
            // Both commands share the ID check above, and only the one that was named is run.
            print(command == QLatin1String("vod-info") ? awaitSync(vodInfoCommand(x, *id))
                                                       : awaitSync(seriesInfoCommand(x, *id)));
        } else if (command == QLatin1String("epg")) {
            const auto id = number(1, -1);
            const auto limit = number(2, 4);
            if (!id || !limit) return fail(QStringLiteral("uso: epg STREAM_ID [LIMITE]"));
            print(awaitSync(epgCommand(x, *id, int(*limit))));
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    } catch (const XtreamException &e) {
        // Panel failures end as one line on stderr and code 1. Nothing has reached stdout by then,
        // since print runs only after the awaited answer is complete.
        return fail(e.message());
    }
    return 0;
}
