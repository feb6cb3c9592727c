// The authentication answer, from the sign-in through the stored account
// data (and the panel's server_info) to the next start that reads it back.

#include "core/await.h"
#include "core/session.h"
#include "fake_services.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::serve(fuzz::bytes(data, size));
    MemoryPreferences prefs;
    MemoryCredentials creds;
    {
        Session session(nullptr, &prefs, &creds);
        try {
            awaitSync(session.login(QStringLiteral("ana"), QStringLiteral("secreto"),
                                    QStringLiteral("panel.test")));
        } catch (const std::exception &) {
            return 0;
        }
        // What is kept of the answer never holds the password.
        const auto stored = parseJson(prefs.values.value(QStringLiteral("user_info")).toString());
        fuzz::check(stored && stored->is_object() && !stored->contains("password"));
        awaitSync(session.refreshInfo());
    }
    Session again(nullptr, &prefs, &creds);
    awaitSync(again.init());
    if (again.userInfo()) (void)again.userInfo()->active();
    (void)again.preferHls();
    (void)again.liveUrl(1);
    // The panel's zone read back from the kept server_info, at both ends of
    // the range of times an archive address may name.
    const PanelZone zone = again.panelZone();
    (void)zone.name();
    for (qint64 t : {qint64(0), qint64(1711846800), qint64(4102444800)})
        fuzz::check(zone.startText(t).size() == 16);
    return 0;
}
