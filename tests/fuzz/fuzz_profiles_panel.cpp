// The profiles service's answers ("perfiles.php": list, get, put and the
// others) and the avatar catalogue ("avatars.json"), one piece each, driven
// through listing, choosing, saving, pulling and uploading.

#include <QJsonDocument>
#include <QJsonObject>

#include "core/await.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "fake_services.h"
#include "fuzz_common.h"

// Plays the panel from the input while a ProfileStore goes through a whole session against it. The
// local server chooses the piece by the request's path and action, so each stage reads its own
// fuzzed answer. Listing and selecting may throw on a bad answer and the run goes on; the other
// calls are not wrapped, so an exception out of them ends the run as a finding.
MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayList in = fuzz::pieces(data, size, 4); // list, get, put (and the rest), avatars
    Http::setLocalServer([&in](const QByteArray &, const QUrl &url, const QByteArray &body) {
        if (url.path().endsWith(QLatin1String("avatars.json"))) return fuzz::answer(in[3]);
        // A body that is not a JSON object gives an empty action, which falls through to in[2]
        // along with put.
        const QString action =
            QJsonDocument::fromJson(body).object().value(QLatin1String("action")).toString();
        if (action == QLatin1String("list")) return fuzz::answer(in[0]);
        if (action == QLatin1String("get")) return fuzz::answer(in[1]);
        return fuzz::answer(in[2]);
    });

    MemoryPreferences prefs;
    MemoryCredentials creds;
    prefs.values.insert(QStringLiteral("user"), QStringLiteral("ana"));
    prefs.values.insert(QStringLiteral("dns"), QStringLiteral("http://panel.test"));
    creds.values.insert(QStringLiteral("pass"), QStringLiteral("secreto"));
    Session session(nullptr, &prefs, &creds);
    awaitSync(session.init());
    ProfileStore store(&session, &prefs, QStringLiteral("https://panel.test"));
    // Without a gap between pulls, the pull() below is not held back for coming right after
    // select().
    store.setPullSpacing(std::chrono::milliseconds(0));
    store.attach();
    QList<Profile> listed;
    try {
        listed = awaitSync(store.loadProfiles());
    } catch (const std::exception &) {
    }
    awaitSync(store.loadAvatars());
    for (const AvatarInfo &a : store.avatars())
        fuzz::check(!a.id.isEmpty());
    Profile chosen = listed.isEmpty() ? Profile{} : listed.first();
    // An empty list leaves a default Profile and a fuzzed one may carry a zero or negative id;
    // with 1 the later steps still run on a positive number.
    if (chosen.id <= 0) chosen.id = 1;
    try {
        awaitSync(store.select(chosen));
    } catch (const std::exception &) {
    }
    store.toggleFavMovie(QStringLiteral("Película"));
    awaitSync(store.upload());
    awaitSync(store.pull());
    (void)store.continueSeries();
    (void)store.movieResumes();
    return 0;
}
