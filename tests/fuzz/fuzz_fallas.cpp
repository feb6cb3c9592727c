// The fault-report receiver's answers ("fallas.php"): never examined, never
// in the way of the report.

#include "core/await.h"
#include "core/fallas.h"
#include "fuzz_common.h"

MIRAVO_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::serve(fuzz::bytes(data, size));
    awaitSync(Fallas::reporte(QStringLiteral("Canal Uno"), QStringLiteral("vivo"), QStringLiteral("no_carga"),
                              QStringLiteral("Ana"), QStringLiteral("ana"), 12.5));
    Fallas::falla(QStringLiteral("Canal Uno"), QStringLiteral("vivo"), QStringLiteral("detalle"),
                  QStringLiteral("NO_ARRANCA"), QStringLiteral("Ana"), QStringLiteral("ana"));
    Fallas::resetForTest();
    return 0;
}
