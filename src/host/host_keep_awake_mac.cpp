#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>
#include <QString>

#include "host_keep_awake.h"

// A power assertion that stops the display from sleeping. macOS drops it
// with the process, so a crash leaves no hold behind.
struct HostKeepAwake::Hold {
    IOPMAssertionID id = 0;
    bool held = false;
};

HostKeepAwake::HostKeepAwake() : m_hold(std::make_unique<Hold>()) {}

HostKeepAwake::~HostKeepAwake() {
    setEnabled(false);
}

void HostKeepAwake::setEnabled(bool on) {
    if (on == m_hold->held) return;
    if (!on) {
        IOPMAssertionRelease(m_hold->id);
        m_hold->held = false;
        return;
    }
    const QString text = QStringLiteral("Miravo TV: reproduciendo vídeo");
    CFStringRef reason = CFStringCreateWithCharacters(
        kCFAllocatorDefault, reinterpret_cast<const UniChar *>(text.utf16()), CFIndex(text.size()));
    m_hold->held =
        IOPMAssertionCreateWithName(kIOPMAssertionTypePreventUserIdleDisplaySleep, kIOPMAssertionLevelOn,
                                    reason, &m_hold->id) == kIOReturnSuccess;
    CFRelease(reason);
}
