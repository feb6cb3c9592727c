#pragma once
// A playlist line is known by one address, and that address is a secret:
// an operator's usually holds the subscriber's user name and password, in
// the path or the query. It goes to the credential store, never to the
// preferences, the logs or a file name.

#include <QString>
#include <QUrl>
#include <optional>

#include "core/export.h"

// The server and credentials of an Xtream line.
struct MIRAVO_EXPORT XtreamLogin {
    QString server; // scheme, host, port and any path before get.php
    QString user;
    QString password;
    bool operator==(const XtreamLogin &) const = default;
};

namespace PlaylistAddress {

// "…/get.php?username=U&password=P&type=m3u…" is an Xtream line handing out
// its playlist: signing in as that line gives more (details, guide,
// archive). Its server and credentials; none for any other address.
MIRAVO_EXPORT std::optional<XtreamLogin> xtreamLine(const QString &address);

// The account key of a playlist line: a SHA-256 of the address, in hex. Its
// cache folder and profiles go by it, never by the address.
MIRAVO_EXPORT QString accountKey(const QString &address);

// Has the log remove the address in every form it can be written in
// (as typed, as Qt prints it, percent-decoded), and the pieces of it that
// can hold credentials: the user and password before the host, the values
// of the query and the folders of the path.
MIRAVO_EXPORT void hideInLogs(const QString &address);

// The address as the reader takes it: http(s) as a URL, anything else a
// local file (a path or a file: URL).
MIRAVO_EXPORT QUrl toUrl(const QString &address);

// The address as a line keeps it: trimmed, and a local file as its absolute
// path (the folder the app starts in changes, the file does not).
MIRAVO_EXPORT QString normalized(const QString &address);

// Why the address cannot be a line, in Spanish; empty when it can. An
// http(s) address needs a host; any other scheme is refused; a local file
// must exist and be readable. Nothing is downloaded.
MIRAVO_EXPORT QString problem(const QString &address);

} // namespace PlaylistAddress
