#pragma once
// Keeps the display awake while video plays: a screen-saver inhibition over
// D-Bus (org.freedesktop.ScreenSaver) on Linux, a power assertion on macOS.
// One hold at most: enabling twice holds once, disabling releases it.

#include <memory>

#include "core/native_services.h"

class HostKeepAwake : public KeepAwake {
public:
    HostKeepAwake();
    ~HostKeepAwake() override;
    void setEnabled(bool on) override;

private:
    struct Hold; // the platform's handle on the hold
    std::unique_ptr<Hold> m_hold;
};
