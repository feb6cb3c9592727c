/*
 * Keeps the state of one connection test and derives the card's texts from it. measure() raises
 * the measuring flag, awaits the speed and stores it, with changed() emitted at both ends so the
 * texts are read again. A negative speed is a finished but failed test.
 */
#include "widgets/speed_test_controller.h"

#include <QCoroTask>
#include <QPointer>

#include "core/fallas.h"

QString SpeedTestController::headline() const {
    if (!m_hasResult) return QStringLiteral("Mide tu internet para saber si te alcanza para ver en HD.");
    if (m_result < 0) return Fallas::verdict(m_result).title;
    return Fallas::mbps(m_result) + QStringLiteral(" · ") + Fallas::verdict(m_result).title;
}

QString SpeedTestController::advice() const {
    return m_hasResult ? Fallas::verdict(m_result).advice : QString();
}

QString SpeedTestController::buttonLabel() const {
    if (m_measuring) return QStringLiteral("Midiendo…");
    return m_hasResult ? QStringLiteral("Medir otra vez") : QStringLiteral("Medir mi internet");
}

void SpeedTestController::measure() {
    // Prevents overlapping measurements; the flag falls again only when the awaited one ends.
    if (m_measuring) return;
    m_measuring = true;
    emit changed();
    auto run = [](QPointer<SpeedTestController> self) -> QCoro::Task<> {
        const double speed = co_await Fallas::medirVelocidad();
        // The card may have been destroyed during the measurement.
        if (!self) co_return;
        self->m_result = speed;
        self->m_hasResult = true;
        self->m_measuring = false;
        emit self->changed();
    };
    run(this);
}
