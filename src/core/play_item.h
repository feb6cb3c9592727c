#pragma once
// One entry of a play list: what the player screen needs to play a channel,
// a film or an episode, and the callbacks that write viewing progress back.
// The player knows nothing of channels, films or series beyond this.

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/export.h"
#include "core/models.h"

struct MIRAVO_EXPORT PlayItem {
    using Progress =
        std::function<void(std::chrono::microseconds position, std::chrono::microseconds duration)>;

    QString title;    // channel, film or series name
    QString subtitle; // "T1 · E2 · Piloto" for an episode, else empty
    QString url;
    std::optional<std::chrono::microseconds> start; // resume point
    bool live = false;
    QString logo;
    qint64 number = 0;
    std::optional<qint64> streamId; // channels: for the programme guide
    Progress onProgress;
    std::function<void()> onOpened;
    QString kind; // "serie" for episodes, "catchup" for programmes of the archive
    // Sent with this stream's requests only (a playlist entry's own).
    QString userAgent;
    QString referrer;

    // A playlist entry's address and headers.
    void setSource(const StreamSource &source) {
        url = source.url();
        userAgent = source.userAgent();
        referrer = source.referrer();
    }

    // The content's name in fault reports: an episode or an archive
    // programme with the series or channel it belongs to.
    QString nombre() const {
        if ((kind == QLatin1String("serie") || kind == QLatin1String("catchup")) && !subtitle.isEmpty())
            return title + QStringLiteral(" · ") + subtitle;
        return title;
    }
};
