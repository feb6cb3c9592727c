#pragma once
// Finds the archive address of a programme that plays on this line. Panels
// serve one of two forms (catchup_address.h), and a panel that does not know
// a form answers it with 404 or 405: before the player opens anything, the
// resolver asks the panel for the first bytes of the preferred form (a
// ranged GET, dropped as soon as the status is in, under a short deadline),
// tries the other form once when that one is refused, and remembers per line
// which form worked, so the next programme goes straight to it. A programme
// both forms refuse, or an empty one, is gone from the archive.
//
// Why ask first: the player learns nothing of HTTP statuses (a refused
// address is only "loading failed"), and on a local line the question costs
// a few milliseconds against the hundreds the first picture takes.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "core/catchup_address.h"
#include "core/export.h"

class Session;
class PreferenceStore;

namespace CatchupMessages {
inline const QString gone = QStringLiteral("Este programa ya no está disponible en el archivo.");
inline const QString noArchive = QStringLiteral("Este canal no tiene archivo.");
inline const QString outside = QStringLiteral("Este programa no está en el archivo del canal.");
inline const QString notStarted = QStringLiteral("Este programa todavía no empezó.");
} // namespace CatchupMessages

// What to open for a programme of the archive.
struct MIRAVO_EXPORT CatchupSource {
    enum class Status {
        ready,     // the panel answered the address with its first bytes
        unchecked, // no clear answer in time (or an error the player reports as for live): open it anyway
        gone,      // both forms refused it, or it is empty: not in the archive any more
    };
    Status status = Status::unchecked;
    QString url;
    CatchupForm form = CatchupForm::path;
    QString start; // the panel's wall-clock start, "YYYY-MM-DD:HH-MM"
    int minutes = 0;
    QString zone;       // the zone the start is written in (PanelZone::name)
    int httpStatus = 0; // the panel's last answer; 0 when none came
};

class MIRAVO_EXPORT CatchupResolver : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultProbeTimeout{4000};

    CatchupResolver(Session *session, PreferenceStore *prefs, QObject *parent = nullptr);

    // The address in one form with what the session knows now; no request.
    CatchupSource address(const CatchupProgramme &programme, CatchupForm form) const;
    // The form this line is known to take (the path form until one is known).
    CatchupForm preferredForm() const;
    // The preference key of the line's form: per server and user, never
    // anything made from the password.
    QString formKey() const;

    // Asks the panel as described above. Never throws.
    QCoro::Task<CatchupSource> resolve(CatchupProgramme programme);

    // The panel's status for an address, once its headers are in (the body
    // is never read); 0 when none came before the deadline or the
    // connection failed.
    static QCoro::Task<int> probe(QUrl url, std::chrono::milliseconds timeout);
    // Whether a status says the panel does not serve that form.
    static bool refusesForm(int httpStatus) { return httpStatus == 404 || httpStatus == 405; }

    void setProbeTimeout(std::chrono::milliseconds timeout) { m_probeTimeout = timeout; }

private:
    void _remember(const QString &key, CatchupForm form);

    Session *m_session;
    PreferenceStore *m_prefs;
    std::chrono::milliseconds m_probeTimeout = defaultProbeTimeout;
};
