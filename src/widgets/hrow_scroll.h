#pragma once
// The arithmetic of HRow, the horizontal row with arrow buttons: where the
// arrows show, where an arrow press scrolls to and what a wheel turn does.
// HRow.qml draws and animates; the numbers come from here so that tests can
// reach them without a window.
//
// "Offset" is the row's scroll position measured from its start (0 shows the
// first item against the left margin); "maximum offset" is the largest
// offset the content allows (0 when everything fits).

#include <QObject>
#include <QPointF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/export.h"

struct HRowFlags {
    bool canGoLeft = false;
    bool canGoRight = false;
    bool operator==(const HRowFlags &) const = default;
};

// Slack under which the row counts as standing at one of its ends: a
// fractional offset left by an animation should not bring back an arrow.
inline constexpr double hrowEndSlack = 1.0;
// An arrow press scrolls this share of the row's width.
inline constexpr double hrowMoveShare = 0.75;
// The width assumed while the row has none yet.
inline constexpr double hrowFallbackWidth = 800.0;
// Length of the arrow scroll animation, in milliseconds.
inline constexpr int hrowMoveMs = 350;
// Pixels scrolled by one notch of a mouse wheel (120 eighths of a degree).
inline constexpr double hrowWheelNotchPx = 100.0;

MIRAVO_EXPORT HRowFlags hrowFlags(double offset, double maxOffset);
// Target offset of an arrow press in direction -1 or +1, clamped to the row.
MIRAVO_EXPORT double hrowMoveTarget(double offset, double maxOffset, int direction, double width);
// Target offset of a wheel event, or nothing when the event belongs to the
// page around the row: the row cannot scroll, or the event is a touchpad's
// pixel scrolling (it has a pixelDelta) rather than a mouse wheel's steps.
// The deltas are Qt's: positive means up or left.
MIRAVO_EXPORT std::optional<double> hrowWheelTarget(double offset, double maxOffset, QPointF pixelDelta,
                                                    QPointF angleDelta);

// The row's state for QML: the two arrow flags, which notify only when one
// of them changes (the arrows are redrawn only then).
class MIRAVO_EXPORT HRowScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool canGoLeft READ canGoLeft NOTIFY flagsChanged)
    Q_PROPERTY(bool canGoRight READ canGoRight NOTIFY flagsChanged)
    Q_PROPERTY(int moveDuration READ moveDuration CONSTANT)

public:
    using QObject::QObject;

    bool canGoLeft() const { return m_flags.canGoLeft; }
    bool canGoRight() const { return m_flags.canGoRight; }
    int moveDuration() const { return hrowMoveMs; }

    Q_INVOKABLE void _update(double offset, double maxOffset);
    Q_INVOKABLE static double moveTarget(double offset, double maxOffset, int direction, double width) {
        return hrowMoveTarget(offset, maxOffset, direction, width);
    }
    // The target offset, or undefined when the event is left to the page.
    Q_INVOKABLE static QVariant wheelTarget(double offset, double maxOffset, QPointF pixelDelta,
                                            QPointF angleDelta);

signals:
    void flagsChanged();

private:
    HRowFlags m_flags;
};
