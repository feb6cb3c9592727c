/*
 * Turns a JSON block of ad settings into a timed cycle of overlay images and computes where each
 * sits on screen. Applying a block replaces the config and, when needed, arms the first delay;
 * when that runs out, an image URL is picked and requested by signal. The overlay becomes visible
 * only once imageLoaded reports success, and a second timer hides it again. The next turn is armed
 * at the request, so a slow or failed load does not stop the cycle.
 */
#include "core/ad_overlay_controller.h"

#include <QJsonDocument>
#include <algorithm>

namespace {
// Shared by every layer for the whole run: successive turns, across channels,
// walk through the image list.
quint64 &imageCounter() {
    static quint64 counter = 0;
    return counter;
}
} // namespace

AdsConfig AdsConfig::fromJson(const Json &block) {
    AdsConfig c;
    if (!block.is_object()) return c;
    const JsonNode b(block);
    const Json *enabled = b["enabled"].get();
    // Only a JSON true enables ads; a 1 or the string "true" leaves them off.
    c.enabled = enabled && enabled->is_boolean() && enabled->get<bool>();
    if (const Json *images = b["images"].get(); images && images->is_array()) {
        for (const Json &i : *images) {
            const QString url = asStr(JsonNode(i));
            if (url.startsWith(QLatin1String("http"))) c.images.append(url);
        }
    }
    // Bounds the value as 64-bit before narrowing, so a huge number cannot wrap: every_minutes 0
    // gives 1, 1000 gives 600.
    const auto clamped = [&b](const char *key, int fallback, int low, int high) {
        const JsonNode v = b[key];
        const qint64 n = v.isNull() ? fallback : asInt(v, fallback);
        return int(qBound(qint64(low), n, qint64(high)));
    };
    c.firstDelaySeconds = clamped("first_delay_seconds", 20, 3, 3600);
    c.everyMinutes = clamped("every_minutes", 5, 1, 600);
    c.showSeconds = clamped("show_seconds", 15, 3, 600);
    c.sizePercent = clamped("size_percent", 30, 10, 60);
    if (!b["position"].isNull()) c.position = asStr(b["position"]);
    return c;
}

// In a 1600 x 900 area at 30 percent, a 960 x 540 image is halved to 480 x 270; at the bottom
// right it lands at x 1088, y 558.
QRectF AdsConfig::placement(double w, double h, double iw, double ih) const {
    if (iw <= 0 || ih <= 0) return {};
    const double m = 0.02 * w;
    const double maxW = sizePercent / 100.0 * w;
    const double maxH = 0.6 * h;
    // Fitted inside the box; a small image keeps its own size rather than
    // being blown up into a blur.
    const double scale = std::min({maxW / iw, maxH / ih, 1.0});
    const double dw = iw * scale;
    const double dh = ih * scale;
    const double x = left() ? m : w - m - dw;
    const double y = top() ? m : h - (m + 40) - dh;
    return {x, y, dw, dh};
}

AdOverlayController::AdOverlayController(QObject *parent)
    : QObject(parent), m_ownTimers(std::make_unique<QtPlayerTimers>()), m_timers(m_ownTimers.get()) {}

AdOverlayController::~AdOverlayController() {
    // The timer callbacks capture this, so none may outlive the object.
    if (m_timers) m_timers->cancelAll({ScheduleTimer, HideTimer});
}

void AdOverlayController::setImageCounter(quint64 value) {
    imageCounter() = value;
}

void AdOverlayController::setBlock(const QVariantMap &block) {
    m_block = block;
    const QByteArray text = QJsonDocument::fromVariant(block).toJson(QJsonDocument::Compact);
    // Text that does not parse becomes an empty object, which turns ads off.
    apply(parseJson(text).value_or(Json::object()));
    emit blockChanged();
}

void AdOverlayController::setBlockJson(const Json &block) {
    apply(block);
}

void AdOverlayController::apply(const Json &block) {
    const bool wasEnabled = m_config.enabled;
    m_config = AdsConfig::fromJson(block);
    if (!m_started) {
        m_started = true;
        _schedule(true);
    } else if (m_config.enabled != wasEnabled) {
        // Other changes leave the running timer alone; a new interval counts from the next turn.
        _schedule(true); // a new first delay
    }
    emit changed();
}

void AdOverlayController::_schedule(bool first) {
    m_timers->cancel(ScheduleTimer);
    if (m_config.active()) {
        const int seconds = first ? m_config.firstDelaySeconds : m_config.everyMinutes * 60;
        m_timers->start(ScheduleTimer, std::chrono::seconds(seconds), [this] { _show(); });
    } else if (m_visible) {
        m_visible = false;
        emit changed();
    }
}

void AdOverlayController::_show() {
    if (!m_config.active()) return; // the cycle stops
    // With three images, a counter of 7 picks index 1. The list must not be empty here.
    const QString url = m_config.images.at(int(imageCounter() % quint64(m_config.images.size())));
    ++imageCounter();
    emit loadRequested(url);
    _schedule(false);
}

void AdOverlayController::imageLoaded(const QString &url, bool ok) {
    if (!ok) return; // skipped for this turn
    m_current = url;
    m_visible = true;
    m_timers->start(HideTimer, std::chrono::seconds(m_config.showSeconds), [this] {
        m_visible = false;
        emit changed();
    });
    emit changed();
}
