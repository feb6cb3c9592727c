/*
 * Keeps one replaceable time source that both readings go through, so a test clock moves now() and
 * nowMs() together.
 */
#include "core/clock.h"

namespace {
std::function<QDateTime()> &override_() {
    static std::function<QDateTime()> f;
    return f;
}
} // namespace

QDateTime Clock::now() {
    return override_() ? override_()() : QDateTime::currentDateTime();
}
qint64 Clock::nowMs() {
    return now().toMSecsSinceEpoch();
}
void Clock::setForTest(std::function<QDateTime()> clock) {
    override_() = std::move(clock);
}
