#pragma once
// The whole signed-in window against the demo line (the profiles screen, then
// the shell), with the line's first grown-up profile chosen and the shell
// showing its pages: where the end-to-end run of a shell page starts.

#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QtTest>
#include <memory>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/motor.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "demo_line.h"
#include "fake_services.h"
#include "quick_items.h"
#include "screens/shell_controller.h"

class DemoShell {
public:
    MemoryPreferences prefs;
    MemoryCredentials creds;
    MemoryWindow window;
    std::unique_ptr<AppContext> app;
    std::unique_ptr<QQuickView> view;
    ShellController *shell = nullptr;

    ~DemoShell();

    QQuickItem *root() const { return view->contentItem(); }

    // What the app's start-up sets for the whole process, as a test needs it:
    // C numbers for libmpv, Spanish dates, the app's style, engines without
    // sound.
    static void prepareProcess();

    // Signs in, opens the window and chooses the profile; empty when the
    // shell shows its pages, otherwise what went wrong.
    QString open(const DemoLine &line, const QString &cacheRoot);
};
