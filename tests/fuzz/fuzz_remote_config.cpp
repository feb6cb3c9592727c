// The remote configuration: the copy kept in the preferences (piece 1) and
// the one the panel sends (piece 2), then every block read from it.

#include "core/ad_overlay_controller.h"
#include "core/kid_rules.h"
#include "core/remote_config.h"
#include "fake_services.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayList in = fuzz::pieces(data, size, 2);
    MemoryPreferences prefs;
    if (!in[0].isEmpty()) prefs.values.insert(QStringLiteral("remote_config"), QString::fromUtf8(in[0]));
    fuzz::serve(in[1]);
    RemoteConfig config(&prefs, QStringLiteral("http://panel.test"));
    config.init();
    (void)config.dns();
    const QString phone = config.phone();
    for (QChar c : phone)
        fuzz::check(c.isDigit());
    (void)config.windows();
    (void)config.mac();
    (void)config.vencimiento();
    const KidRules rules = KidRules::fromConfig(config.infantil());
    (void)KidRules::_match(QStringLiteral("Canales Infantiles"), rules.livePatterns());
    (void)KidRules::pinOk(QStringLiteral("6205"), config.infantil());
    const AdsConfig ads = AdsConfig::fromJson(config.ads());
    (void)ads.placement(1600, 900, 640, 360);
    config.dispose();
    return 0;
}
