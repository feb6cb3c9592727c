// miravo-demo-panel: a local stand-in for the two servers Miravo TV talks to, so
// the app can be tried without a subscription and end-to-end tests have a panel
// that behaves, and misbehaves, like real ones.
#include "demo_panel.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimeZone>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes to end 1 and the event loop reads from end 0. Both are -1 until main()
// has created the pair.
int g_signalFd[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls are allowed. It therefore does
// nothing but write one byte, and leaves the actual shutdown to the notifier in main().
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[1], &c, 1);
}

// Flushes after each line because stdout is block-buffered when it goes to a pipe, and a program
// waiting for the addresses would otherwise not see them in time.
void say(const QString &line) {
    fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    fflush(stdout);
}

} // namespace

// Checks the options first, so a bad value ends the program before any media or server work
// begins. With --prepare-media it then fills the cache and leaves; otherwise it starts the panel
// and runs the event loop until a quit. The exit code is 2 for a rejected option, failed
// preparation or a panel that does not start.
int main(int argc, char **argv) {
    // Pictures are drawn with fonts, which needs a GUI application, but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is constructed, so the variable has to be
    // set before it. A platform the caller has already chosen is kept.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("miravo-demo-panel"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Local demo panel for Miravo TV: an Xtream panel at the root, the maker's panel under /panel,\n"
        "test controls under /control. Listens on 127.0.0.1 only.\n\n"
        "Faults (--fault kind:id:mode[:seconds], or POST /control/fault?kind=&id=&mode=&seconds=):\n"
        "  kind    live, movie, series, archive (stream ids), api (action, or \"auth\"),\n"
        "          panel (resource name), img, or all; id \"*\" matches every id of the kind\n"
        "  mode    refuse   drop the connection without an answer\n"
        "          404/403/500 (any 400-599)   answer with that status\n"
        "          stall    streams stop moving after N seconds (connection stays open);\n"
        "                   documents send half of the answer, then nothing\n"
        "          end      streams end after N seconds (HLS playlists gain an end mark);\n"
        "                   documents close half sent after N seconds\n"
        "          garbage  200 with a body that is not media (or not JSON)\n"
        "          slow     every matching answer starts N seconds late\n"
        "          clear    remove the fault"));
    cli.addHelpOption();
    // Defaults are given as text and run through the same parsing and checks below as typed
    // values, so a changed default has to pass them too.
    const QCommandLineOption port({QStringLiteral("port")},
                                  QStringLiteral("Port on 127.0.0.1; 0 takes any free port."),
                                  QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption scale(
        {QStringLiteral("scale")},
        QStringLiteral("Catalogue size: 1 = 300 channels, 2,400 movies, 250 series; "
                       "100 = 30,000 / 121,200 / 20,050."),
        QStringLiteral("S"), QStringLiteral("1"));
    // Has no default here, because the fallback is a per-user location that is looked up below
    // when the option is absent.
    const QCommandLineOption dataDir(
        {QStringLiteral("data-dir")},
        QStringLiteral("Where profiles, fault reports and the media cache live."), QStringLiteral("DIR"));
    const QCommandLineOption mediaDir({QStringLiteral("media-dir")},
                                      QStringLiteral("Media cache folder (default: DATA-DIR/media)."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption seed({QStringLiteral("seed")},
                                  QStringLiteral("Seed of the generated catalogue."), QStringLiteral("N"),
                                  QStringLiteral("1"));
    const QCommandLineOption user({QStringLiteral("user")}, QStringLiteral("Line user name."),
                                  QStringLiteral("NAME"), QStringLiteral("demo"));
    const QCommandLineOption password({QStringLiteral("password")}, QStringLiteral("Line password."),
                                      QStringLiteral("TEXT"), QStringLiteral("demo"));
    const QCommandLineOption expDays({QStringLiteral("exp-days")},
                                     QStringLiteral("Days until the line expires (negative: expired; "
                                                    "\"none\": no expiry date)."),
                                     QStringLiteral("D"), QStringLiteral("30"));
    const QCommandLineOption kidsPin(
        {QStringLiteral("kids-pin")},
        QStringLiteral("PIN whose hash config.json carries; empty to leave it out."), QStringLiteral("PIN"),
        QStringLiteral("1234"));
    const QCommandLineOption noSeed({QStringLiteral("no-seed-profiles")},
                                    QStringLiteral("Do not give new accounts two starter profiles."));
    const QCommandLineOption fault({QStringLiteral("fault")},
                                   QStringLiteral("Start with a fault (repeatable)."),
                                   QStringLiteral("kind:id:mode[:seconds]"));
    const QCommandLineOption config({QStringLiteral("config")},
                                    QStringLiteral("JSON object merged into config.json at the top level."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption ffmpeg({QStringLiteral("ffmpeg")},
                                    QStringLiteral("ffmpeg to generate media with."), QStringLiteral("PATH"));
    const QCommandLineOption prepare({QStringLiteral("prepare-media")},
                                     QStringLiteral("Generate the media cache if needed, then exit."));
    const QCommandLineOption verbose({QStringLiteral("verbose")},
                                     QStringLiteral("Log every request to stderr."));
    const QCommandLineOption update(
        {QStringLiteral("update")},
        QStringLiteral("Offer an update with this build number (served over https; see \"ca:\")."),
        QStringLiteral("CODE"));
    const QCommandLineOption updateName({QStringLiteral("update-name")},
                                        QStringLiteral("Version name of the offered update."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption updateNotes({QStringLiteral("update-notes")},
                                         QStringLiteral("Release notes of the offered update."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption updateSize({QStringLiteral("update-size")},
                                        QStringLiteral("Size of the offered image in bytes."),
                                        QStringLiteral("BYTES"), QStringLiteral("8388608"));
    const QCommandLineOption updateDigest(
        {QStringLiteral("update-digest")},
        QStringLiteral("SHA-256 announced for the image: right, wrong or none."), QStringLiteral("WHICH"),
        QStringLiteral("right"));
    const QCommandLineOption timeshiftForm(
        {QStringLiteral("timeshift-form")},
        QStringLiteral("Archive address forms the line serves: path (/timeshift/...), php "
                       "(/streaming/timeshift.php) or both; the other answers 404."),
        QStringLiteral("FORM"), QStringLiteral("both"));
    const QCommandLineOption timezone({QStringLiteral("timezone")},
                                      QStringLiteral("The panel's time zone (IANA name): its clock and the "
                                                     "starts of archive addresses."),
                                      QStringLiteral("ZONE"), QStringLiteral("America/Mexico_City"));
    const QCommandLineOption zoneInfo(
        {QStringLiteral("zone-info")},
        QStringLiteral("What server_info says of the panel's time: full (timezone, time_now, "
                       "timestamp_now), clock (time_now and timestamp_now only) or none."),
        QStringLiteral("WHAT"), QStringLiteral("full"));
    cli.addOptions({port,       scale,        dataDir,       mediaDir, seed,       user,
                    password,   expDays,      kidsPin,       noSeed,   fault,      config,
                    ffmpeg,     prepare,      verbose,       update,   updateName, updateNotes,
                    updateSize, updateDigest, timeshiftForm, timezone, zoneInfo});
    // Handles --help and unknown options by itself and exits the process in those cases, so the
    // code below sees only a command line that parsed.
    cli.process(app);

    // Returns the exit code along with printing the message, so that a check can report and leave
    // main() in one statement.
    auto fail = [](const QString &message) {
        fprintf(stderr, "miravo-demo-panel: %s\n", qPrintable(message));
        return 2;
    };

    demo::DemoOptions o;
    bool ok = false;
    const uint portValue = cli.value(port).toUInt(&ok);
    // The upper bound has to be tested before the cast to 16 bits: 70000 would silently turn into
    // port 4464. Negative numbers and text already fail in toUInt().
    if (!ok || portValue > 65535) return fail(QStringLiteral("--port takes 0 to 65535"));
    o.port = quint16(portValue);
    o.scale = cli.value(scale).toDouble(&ok);
    if (!ok || !(o.scale > 0) || o.scale > 1000)
        return fail(QStringLiteral("--scale takes a number above 0, up to 1000"));
    o.seed = cli.value(seed).toULongLong(&ok);
    if (!ok) return fail(QStringLiteral("--seed takes a whole number"));
    o.dataDir = cli.isSet(dataDir) ? cli.value(dataDir)
                                   : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                         QStringLiteral("/miravo-demo-panel");
    // Relative folders are resolved against the current directory once, here, so later code works
    // with a fixed path.
    o.dataDir = QDir(o.dataDir).absolutePath();
    // Stays empty unless given, and an empty value stands for the media folder inside the data
    // folder.
    if (cli.isSet(mediaDir)) o.mediaDir = QDir(cli.value(mediaDir)).absolutePath();
    // Without the option the program is searched for in PATH; if it is not found there, the string
    // is empty.
    o.ffmpeg =
        cli.isSet(ffmpeg) ? cli.value(ffmpeg) : QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    o.user = cli.value(user);
    o.password = cli.value(password);
    o.kidsPin = cli.value(kidsPin);
    // "none" empties the optional, which is different from 0 or a negative count: "-3" is stored
    // as -3, a line that has already expired.
    if (cli.value(expDays) == QLatin1String("none")) {
        o.expDays.reset();
    } else {
        o.expDays = cli.value(expDays).toInt(&ok);
        if (!ok) return fail(QStringLiteral("--exp-days takes a whole number or \"none\""));
    }
    o.seedProfiles = !cli.isSet(noSeed);
    // Collected as raw text, one entry for each --fault; their form is not checked at this point.
    o.faults = cli.values(fault);
    o.configFile = cli.value(config);
    // The build number is touched only when --update was given, while name, notes, size and digest
    // below are stored either way. An update build of 0 or less is refused.
    if (cli.isSet(update)) {
        o.update.versionCode = cli.value(update).toLongLong(&ok);
        if (!ok || o.update.versionCode < 1)
            return fail(QStringLiteral("--update takes a build number above 0"));
    }
    o.update.versionName = cli.value(updateName);
    o.update.notes = cli.value(updateNotes);
    o.update.size = cli.value(updateSize).toLongLong(&ok);
    if (!ok) return fail(QStringLiteral("--update-size takes a number of bytes"));
    o.update.digest = cli.value(updateDigest);
    const QString forms = cli.value(timeshiftForm);
    if (forms != QLatin1String("path") && forms != QLatin1String("php") && forms != QLatin1String("both"))
        return fail(QStringLiteral("--timeshift-form takes path, php or both"));
    // Each form is switched on unless the other one was asked for alone: "path" gives true and
    // false, "php" gives false and true, "both" gives true twice. This relies on the check above
    // having ruled out other words.
    o.archive.pathForm = forms != QLatin1String("php");
    o.archive.phpForm = forms != QLatin1String("path");
    o.archive.timezone = cli.value(timezone);
    // Looked up now so that a misspelt zone stops the start with a clear message.
    if (!QTimeZone(o.archive.timezone.toLatin1()).isValid())
        return fail(QStringLiteral("--timezone: unknown zone '%1'").arg(o.archive.timezone));
    const QString info = cli.value(zoneInfo);
    if (info == QLatin1String("full"))
        o.archive.zoneInfo = demo::ArchiveOptions::ZoneInfo::full;
    else if (info == QLatin1String("clock"))
        o.archive.zoneInfo = demo::ArchiveOptions::ZoneInfo::clock;
    else if (info == QLatin1String("none"))
        o.archive.zoneInfo = demo::ArchiveOptions::ZoneInfo::none;
    else
        return fail(QStringLiteral("--zone-info takes full, clock or none"));
    // Set before anything listens, so that the very first request is logged too.
    demo::g_logRequests = cli.isSet(verbose);

    if (cli.isSet(prepare)) {
        // Repeats the rule for an empty media folder, because this path works on a Media object of
        // its own and creates no DemoPanel.
        const QString dir = o.mediaDir.isEmpty() ? o.dataDir + QStringLiteral("/media") : o.mediaDir;
        demo::Media media(dir, o.ffmpeg);
        // Queued because a direct quit() has no effect while no event loop is running, which would
        // be the case if the signal came from within prepare().
        QObject::connect(&media, &demo::Media::settled, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        media.prepare();
        // Enters the loop only if work is still going on; when prepare() has already settled, the
        // result can be read at once. The state is then tested again, since leaving the loop does
        // not by itself mean success.
        if (media.state() == demo::Media::State::Working) app.exec();
        if (media.state() != demo::Media::State::Ready)
            return fail(QStringLiteral("media: ") + media.error());
        say(QStringLiteral("media: %1 (%2)")
                .arg(dir, media.generated()
                              ? QStringLiteral("generated in %1 s").arg(media.seconds(), 0, 'f', 1)
                              : QStringLiteral("already there")));
        return 0;
    }

    // Ctrl-C and SIGTERM reach the event loop through a socket pair, so shutdown is orderly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) == 0) {
        // Owned by the application object, so it stays alive for the whole run without further
        // care.
        auto *notifier = new QSocketNotifier(g_signalFd[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
            char c;
            [[maybe_unused]] auto n = ::read(g_signalFd[0], &c, 1);
            // One signal is enough to begin the shutdown. Later ones still reach onSignal() and
            // write a byte, but nothing reads it any more, so a second Ctrl-C does not cut the
            // shutdown short.
            notifier->setEnabled(false);
            QCoreApplication::quit();
        });
        // The handlers go in only after the socket pair exists, so onSignal() never writes to
        // descriptor -1. If the pair cannot be created, both signals keep their default action and
        // end the process at once.
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // System calls that a signal interrupts are resumed where possible instead of failing with
        // EINTR in code that may not expect it.
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);

    int code = 0;
    {
        // Lives in a block of its own so that its destructor has finished before "stopped" is
        // printed. Whoever reads that line can then take the panel as gone.
        demo::DemoPanel panel(o);
        QString error;
        if (!panel.start(&error)) return fail(error);
        // The addresses are asked from the running panel and not built from the options, since
        // with --port 0 the real port is known only after the start.
        say(QStringLiteral("xtream: ") + panel.xtreamUrl());
        say(QStringLiteral("panel: ") + panel.panelUrl());
        // The https address and the CA file are printed as a pair, and only when the panel reports
        // an https address.
        if (!panel.httpsUrl().isEmpty()) {
            say(QStringLiteral("https: ") + panel.httpsUrl());
            say(QStringLiteral("ca: ") + panel.caFile());
        }
        say(QStringLiteral("user: ") + o.user);
        say(QStringLiteral("password: ") + o.password);
        say(QStringLiteral("control: ") + panel.controlUrl());
        if (!o.kidsPin.isEmpty()) say(QStringLiteral("kids pin: ") + o.kidsPin);
        demo::Media &media = panel.media();
        // Connected before prepare() is called, so a result that is there immediately is reported
        // as well. The captured reference belongs to the panel, which outlives the event loop
        // below. A failure is only printed; it does not end the program.
        QObject::connect(&media, &demo::Media::settled, &app, [&media] {
            if (media.state() == demo::Media::State::Ready)
                say(media.generated()
                        ? QStringLiteral("media: ready (generated in %1 s)").arg(media.seconds(), 0, 'f', 1)
                        : QStringLiteral("media: ready"));
            else
                say(QStringLiteral("media: failed: ") + media.error());
        });
        // Comes after the start, so the addresses are already printed while media may still be in
        // the making. Readers that need media have to wait for the "media: ready" line.
        media.prepare();
        // Returns when quit() is called, for instance by the signal notifier, and gives 0 in that
        // case.
        code = app.exec();
    }
    say(QStringLiteral("stopped"));
    return code;
}
