#include "widgets/hrow_scroll.h"

#include <algorithm>
#include <cmath>

namespace {

double clampOffset(double value, double maxOffset) {
    return std::clamp(value, 0.0, std::max(0.0, maxOffset));
}

} // namespace

HRowFlags hrowFlags(double offset, double maxOffset) {
    if (!std::isfinite(offset) || !std::isfinite(maxOffset)) return {};
    return {offset > hrowEndSlack, offset < maxOffset - hrowEndSlack};
}

double hrowMoveTarget(double offset, double maxOffset, int direction, double width) {
    const double w = width > 0 && std::isfinite(width) ? width : hrowFallbackWidth;
    const int d = direction < 0 ? -1 : (direction > 0 ? 1 : 0);
    return clampOffset(offset + d * w * hrowMoveShare, maxOffset);
}

std::optional<double> hrowWheelTarget(double offset, double maxOffset, QPointF pixelDelta,
                                      QPointF angleDelta) {
    if (!(maxOffset > 0)) return std::nullopt;
    // Only a mouse wheel's steps: a touchpad's pixel scrolling is a swipe
    // meant for the page (a vertical swipe over a row would otherwise move
    // the row and stop the page).
    if (!pixelDelta.isNull() || angleDelta.isNull()) return std::nullopt;
    // Qt's deltas grow towards the start (wheel up, swipe left); the row's
    // offset grows towards the end.
    const double dx = -angleDelta.x() / 120.0 * hrowWheelNotchPx;
    const double dy = -angleDelta.y() / 120.0 * hrowWheelNotchPx;
    const double delta = dx != 0 ? dx : dy;
    return clampOffset(offset + delta, maxOffset);
}

void HRowScroll::_update(double offset, double maxOffset) {
    const HRowFlags next = hrowFlags(offset, maxOffset);
    if (next == m_flags) return;
    m_flags = next;
    emit flagsChanged();
}

QVariant HRowScroll::wheelTarget(double offset, double maxOffset, QPointF pixelDelta, QPointF angleDelta) {
    const auto target = hrowWheelTarget(offset, maxOffset, pixelDelta, angleDelta);
    return target ? QVariant(*target) : QVariant();
}
