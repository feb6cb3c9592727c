#pragma once
// The app's stores signed in to the demo line, with the catalogue loaded and
// no profile chosen, and a 1600 x 900 window showing one page over them: what
// a signed-in page finds when it opens. For end-to-end tests and benchmarks.

#include <QByteArray>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <memory>

#include "core/app_context.h"
#include "core/await.h"
#include "core/catalog.h"
#include "core/native_services.h"
#include "core/profile_store.h"
#include "core/session.h"
#include "demo_line.h"
#include "fake_services.h"
#include "page_compose.h"
#include "screens/page_host.h"

class DemoApp {
public:
    MemoryPreferences prefs;
    MemoryCredentials creds;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QQuickView> view;
    // What the page opens the player and dialogs with, over the window.
    std::unique_ptr<PageHost> host;

    ~DemoApp();

    // Signs in with the demo account, in the live format given ("hls",
    // "ts"; empty keeps the automatic choice), and loads the catalogue.
    bool signIn(const DemoLine &line, const QString &cacheRoot, const QString &liveFormat = QString());

    // Shows a page of the Miravo module ("MultiPage { }") in the window,
    // given the stores and a page host; its root item, or null with the
    // reason in `error`.
    QQuickItem *show(const QByteArray &page, QString *error);
};
