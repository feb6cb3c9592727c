/*
 * Works out the archive address of one programme and prints it with its start, length and time
 * zone. runCatchupCommand checks the arguments and turns an XtreamException into a message, while
 * run does the network work. run signs in, finds the channel in the panel's live list, applies the
 * archive rules and only then asks CatchupResolver for an address. Wrong usage exits with 2, other
 * reported failures with 1.
 */
#include "catchup_command.h"

#include <QDateTime>
#include <cstdio>

#include "core/archive_rules.h"
#include "core/await.h"
#include "core/catchup_resolver.h"
#include "core/json.h"
#include "core/session.h"
#include "memory_stores.h"

const char *const catchupUsage =
    "  catchup-url STREAM_ID INICIO FIN   dirección del archivo de un programa (INICIO y FIN en\n"
    "                            segundos Unix), en la zona horaria del panel\n";

namespace {

// The channel list may be as large as the catalogue's.
constexpr qint64 kLiveListMaxBytes = 320LL << 20;

int fail(const QString &message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 1;
}

// Accepts surrounding spaces but no other stray characters: " 42 " gives 42, while "42x" and an
// empty text give nothing.
std::optional<qint64> number(const QString &text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

int run(const QString &server, const QString &user, const QString &pass, const CatchupProgramme &programme) {
    MemoryPreferences prefs;
    MemoryCredentials creds;
    Session session(nullptr, &prefs, &creds);
    // Signs in with the given data directly, so the stores start empty. It has to finish before
    // session.xtream() is used for the list.
    awaitSync(session.login(user, pass, server));

    const QByteArray list =
        awaitSync(session.xtream()._getUtf8({{QStringLiteral("action"), QStringLiteral("get_live_streams")}},
                                            Xtream::catalogTimeout, kLiveListMaxBytes));
    std::optional<LiveChannel> channel;
    for (const LiveChannel &c : LiveChannel::listFrom(std::string_view(list.constData(), list.size())))
        if (c.id == programme.streamId) {
            // Copied out because the list being walked is a temporary that is gone once the loop
            // ends.
            channel = c;
            break;
        }
    if (!channel) return fail(QStringLiteral("El canal %1 no está en la línea.").arg(programme.streamId));
    if (!ArchiveRules::hasArchive(*channel)) return fail(CatchupMessages::noArchive);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Tested before canPlayBack so that a future programme gets its own message and not the one
    // for being outside the archive. The same now serves both tests, so they cannot disagree about
    // the time.
    if (programme.start > now) return fail(CatchupMessages::notStarted);
    if (!ArchiveRules::canPlayBack(*channel, programme.start, now)) return fail(CatchupMessages::outside);

    CatchupResolver resolver(&session, &prefs);
    const CatchupSource source = awaitSync(resolver.resolve(programme));
    // The rules above look only at the channel and the times; the resolver can still find that the
    // programme is gone.
    if (source.status == CatchupSource::Status::gone) return fail(CatchupMessages::gone);
    Json out = Json::object();
    out["url"] = source.url.toStdString();
    out["start"] = source.start.toStdString();
    out["minutes"] = source.minutes;
    out["zone"] = source.zone.toStdString();
    const std::string text = out.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

} // namespace

std::optional<int> runCatchupCommand(const QString &command, const QStringList &args, const QString &server,
                                     const QString &user, const QString &pass) {
    if (command != QLatin1String("catchup-url")) return std::nullopt;
    // args.value gives an empty string past the end of the list, which number turns into nothing,
    // so the arguments can be read before their count is checked.
    const auto id = number(args.value(0)), start = number(args.value(1)), stop = number(args.value(2));
    if (args.size() != 3 || !id || !start || !stop) {
        std::fputs("uso: miravo-cli --server URL --user U --pass P catchup-url STREAM_ID INICIO FIN\n",
                   stderr);
        return 2;
    }
    // An equal start and end is refused too, so the programme handed on has a length of at least
    // one second.
    if (*stop <= *start)
        return fail(QStringLiteral("El fin del programa tiene que ser posterior a su inicio."));
    if (server.isEmpty() || user.isEmpty())
        return fail(QStringLiteral("Hacen falta --server, --user y --pass"));
    try {
        return run(server, user, pass, CatchupProgramme{*id, *start, *stop});
    } catch (const XtreamException &e) {
        return fail(e.message());
    }
}
