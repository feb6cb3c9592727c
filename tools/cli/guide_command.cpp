/*
 * Reads a whole TV guide and prints its channel and programme counts, plus one channel's
 * programmes on request. runGuideCommand parses the options and picks one of two paths.
 * fromDocument runs GuideIngest on an XMLTV file or address and needs no session. fromLine signs
 * in, loads a Catalog and builds a Guide on top of it, so each step has to be ready before the
 * next. Both share summary, item and itemsOf, which keeps their output in the same shape.
 */
#include "guide_command.h"

#include <QUrl>
#include <cstdio>

#include "core/await.h"
#include "core/catalog.h"
#include "core/guide.h"
#include "core/guide_builder.h"
#include "core/json.h"
#include "core/session.h"
#include "memory_stores.h"
#include "scratch_folder.h"

const char *const guideUsage =
    "  guide [--channel ID]      la guía completa de la línea: canales y programas; con --channel, los\n"
    "                            programas de un canal (su stream_id o su id de la guía)\n"
    "  guide --xmltv ARCHIVO_O_URL [--channel ID]   la misma lectura de un XMLTV, sin panel\n";

namespace {

int fail(const QString &message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 1;
}

void print(const Json &doc) {
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// The channel comes as ready-made JSON because it may be a number (a stream id) or a string (a
// guide id), and it is echoed in the form in which it was matched.
Json item(const Json &channel, qint64 start, qint64 stop, const QString &title, const QString &desc) {
    Json j = Json::object();
    j["channel"] = channel;
    j["start"] = start;
    j["stop"] = stop;
    j["title"] = title.toStdString();
    j["desc"] = desc.toStdString();
    return j;
}

Json summary(const GuideData &data) {
    Json out = Json::object();
    out["channels"] = data.channelCount();
    out["programmes"] = data.programmeCount();
    return out;
}

// The records of one guide channel, in order.
Json itemsOf(const GuideData &data, int channel, const Json &id) {
    Json items = Json::array();
    // A channel's programmes lie next to each other, so a first index and a count describe them:
    // first 120 and count 3 give records 120, 121 and 122. A count of 0 leaves the array empty.
    const GuideData::Range r = data.programmes(channel);
    for (qint64 i = r.first; i < r.first + r.count; ++i)
        items.push_back(item(id, data.start(i), data.stop(i), data.title(i), data.description(i)));
    return items;
}

int fromDocument(const QString &source, const std::optional<QString> &channel) {
    // Declared before the ingest result, so it is destroyed after it and the guide.bin inside
    // stays in place while the guide is being read.
    ScratchFolder scratch;
    if (!scratch.isValid()) return fail(QStringLiteral("No se pudo crear una carpeta temporal"));
    // Only a text with "://" is taken as an address. Anything else, such as guide.xml or
    // /tmp/guide.xml, is a local path and becomes a file URL, so both kinds go through the same
    // reader.
    const QUrl url = source.contains(QStringLiteral("://")) ? QUrl(source) : QUrl::fromLocalFile(source);
    StreamFeed::Options options;
    options.timeout = Guide::downloadTimeout;
    options.maxRawBytes = Guide::maxDownloadBytes;
    const GuideIngest::Result r =
        GuideIngest::run(url, options, scratch.path() + QStringLiteral("/guide.bin"), GuideChannelFilter());
    // A missing guide is the sign of failure; the error text is read only then.
    if (!r.guide) return fail(r.error);
    Json out = summary(*r.guide);
    // The items key is present only when a channel was asked for. A channel the guide does not
    // know, for which channelOf gives a negative index, prints as an empty list and is not an
    // error.
    if (channel) {
        const int c = r.guide->channelOf(channel->toUtf8());
        out["items"] = c < 0 ? Json::array() : itemsOf(*r.guide, c, channel->toStdString());
    }
    print(out);
    return 0;
}

int fromLine(const QString &server, const QString &user, const QString &pass,
             const std::optional<QString> &channel) {
    if (server.isEmpty() || user.isEmpty())
        return fail(QStringLiteral("Hacen falta --server, --user y --pass, o --xmltv ARCHIVO"));
    MemoryPreferences prefs;
    MemoryCredentials creds;
    // Seeds the stores before init() so that the session finds the sign-in data where it would
    // find a saved one.
    prefs.values.insert(QStringLiteral("user"), user.trimmed());
    prefs.values.insert(QStringLiteral("dns"), server);
    creds.values.insert(QStringLiteral("pass"), pass);
    Session session(nullptr, &prefs, &creds);
    awaitSync(session.init());
    ScratchFolder scratch;
    if (!scratch.isValid()) return fail(QStringLiteral("No se pudo crear una carpeta temporal"));
    // The guide takes a pointer to this catalogue, so the catalogue has to be loaded first and
    // live longer. Each gets its own subfolder of the scratch folder, which keeps their files
    // apart.
    Catalog catalog(&session);
    catalog.setCacheRoot(scratch.path() + QStringLiteral("/cache"));
    awaitSync(catalog.ensureLoaded());
    if (catalog.status() != CatalogStatus::ready) return fail(catalog.errorText());
    Guide guide(&session, &catalog);
    guide.setCacheRoot(scratch.path() + QStringLiteral("/guide"));
    awaitSync(guide.ensureLoaded());
    if (guide.status() != GuideStatus::ready) return fail(guide.errorText());
    const auto snapshot = guide.snapshot();
    Json out = summary(*snapshot->data);
    if (channel) {
        bool numeric = false;
        // A number is tried as a stream id first. If the guide has no such channel, the same text
        // is looked up as a guide id, so an id made of digits, such as "123", is still found.
        const qint64 streamId = channel->toLongLong(&numeric);
        if (numeric && guide.hasChannel(streamId)) {
            Json items = Json::array();
            // The window from 0 to the largest qint64 takes in every programme with a Unix time,
            // past ones included. The description is not read from the programme itself but
            // fetched from the snapshot through its ref.
            for (const GuideProgramme &p : guide.programmes(streamId, 0, std::numeric_limits<qint64>::max()))
                items.push_back(item(streamId, p.start, p.stop, p.title, snapshot->data->description(p.ref)));
            out["items"] = std::move(items);
        } else {
            const int c = snapshot->data->channelOf(channel->toUtf8());
            out["items"] = c < 0 ? Json::array() : itemsOf(*snapshot->data, c, channel->toStdString());
        }
    }
    print(out);
    return 0;
}

} // namespace

std::optional<int> runGuideCommand(const QString &command, const QStringList &args, const QString &server,
                                   const QString &user, const QString &pass) {
    if (command != QLatin1String("guide")) return std::nullopt;
    std::optional<QString> xmltv, channel;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Checked before either ++i below, so those can read the next argument without running
        // past the end.
        if ((a == QLatin1String("--xmltv") || a == QLatin1String("--channel")) && i + 1 >= args.size())
            return fail(QStringLiteral("Falta el valor después de ") + a);
        if (a == QLatin1String("--xmltv"))
            xmltv = args.at(++i);
        else if (a == QLatin1String("--channel"))
            channel = args.at(++i);
        else
            return fail(QStringLiteral("uso: guide [--xmltv ARCHIVO_O_URL] [--channel ID]"));
    }
    // With --xmltv the sign-in data is not looked at, so the command works without a panel.
    if (xmltv) return fromDocument(*xmltv, channel);
    return fromLine(server, user, pass, channel);
}
