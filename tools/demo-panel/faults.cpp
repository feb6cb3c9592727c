/*
 * Keeps the list of faults the demo panel should act out, and turns operator text into entries of
 * it. Text is checked and stored as a kind, an id and a mode; lookups then pick the most specific
 * entry for a request, and the list can be written out as JSON. An empty error string means the
 * text was accepted.
 */
#include "faults.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <cmath>

namespace demo {

namespace {
const QStringList kKinds = {QStringLiteral("live"),    QStringLiteral("movie"), QStringLiteral("series"),
                            QStringLiteral("archive"), QStringLiteral("api"),   QStringLiteral("panel"),
                            QStringLiteral("img"),     QStringLiteral("all")};
}

// Gives the mode in the spelling that set() accepts, so a status fault reads as its bare number,
// such as "503".
QString Fault::describe() const {
    switch (mode) {
    case Refuse:
        return QStringLiteral("refuse");
    case Status:
        return QString::number(status);
    case Stall:
        return QStringLiteral("stall");
    case End:
        return QStringLiteral("end");
    case Garbage:
        return QStringLiteral("garbage");
    case Slow:
        return QStringLiteral("slow");
    }
    return {};
}

QString Faults::set(const QString &kindIn, const QString &idIn, const QString &modeIn,
                    const QString &secondsIn) {
    const QString kind = kindIn.trimmed().toLower();
    const QString id = idIn.trimmed().isEmpty() ? QStringLiteral("*") : idIn.trimmed();
    const QString mode = modeIn.trimmed().toLower();
    if (!kKinds.contains(kind))
        return QStringLiteral("unknown kind '%1' (live, movie, series, archive, api, panel, img, all)")
            .arg(kind);
    if (kind == QLatin1String("all") && id != QLatin1String("*"))
        return QStringLiteral("kind 'all' takes no id");
    if (id.size() > 64) return QStringLiteral("id too long");

    // Dropping the entry with the same kind and id first keeps at most one per pair, and is also
    // all that "clear" has to do.
    m_faults.removeIf([&](const Fault &f) { return f.kind == kind && f.id == id; });
    if (mode == QLatin1String("clear") || mode == QLatin1String("none") || mode == QLatin1String("ok"))
        return {};

    Fault f;
    f.kind = kind;
    f.id = id;
    bool ok = true;
    f.seconds = secondsIn.trimmed().isEmpty() ? 0 : secondsIn.toDouble(&ok);
    if (!ok || !std::isfinite(f.seconds) || f.seconds < 0 || f.seconds > 86400)
        return QStringLiteral("bad seconds '%1'").arg(secondsIn);
    if (mode == QLatin1String("refuse"))
        f.mode = Fault::Refuse;
    else if (mode == QLatin1String("stall"))
        f.mode = Fault::Stall;
    else if (mode == QLatin1String("end"))
        f.mode = Fault::End;
    else if (mode == QLatin1String("garbage"))
        f.mode = Fault::Garbage;
    else if (mode == QLatin1String("slow"))
        f.mode = Fault::Slow;
    else {
        const int status = mode.toInt(&ok);
        if (!ok || status < 400 || status > 599)
            return QStringLiteral("unknown mode '%1' (refuse, stall, end, garbage, slow, clear, or 400-599)")
                .arg(mode);
        f.mode = Fault::Status;
        f.status = status;
    }
    m_faults.append(f);
    return {};
}

QString Faults::setFromOption(const QString &option) {
    const QStringList parts = option.split(QLatin1Char(':'));
    if (parts.size() < 3 || parts.size() > 4)
        return QStringLiteral("expected kind:id:mode[:seconds], got '%1'").arg(option);
    // value(3) is an empty string when the option has three parts, which set() reads as 0 seconds.
    return set(parts[0], parts[1], parts[2], parts.value(3));
}

// With live:7:stall and live:*:503 set, live 7 stalls and live 8 gets 503; an "all" entry counts
// only when neither pass finds one. The pointer leads into the list, so don't hold it across a
// set().
Fault *Faults::match(const QString &kind, const QString &id) {
    for (const QString &wanted : {id, QStringLiteral("*")})
        for (Fault &f : m_faults)
            if (f.kind == kind && f.id == wanted) return &f;
    for (Fault &f : m_faults)
        if (f.kind == QLatin1String("all")) return &f;
    return nullptr;
}

QByteArray Faults::toJson() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Fault &f : m_faults)
        list.push_back({{"kind", f.kind.toStdString()},
                        {"id", f.id.toStdString()},
                        {"mode", f.describe().toStdString()},
                        {"seconds", f.seconds}});
    // The replace handler swaps invalid UTF-8 for a substitute character where dump() would
    // otherwise throw.
    return QByteArray::fromStdString(nlohmann::ordered_json{{"faults", list}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace demo
