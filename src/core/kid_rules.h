#pragma once
// What a kids profile may see: the words that mark a category as children's
// content, per section, from the "infantil" block of the remote
// configuration, and the PIN that unlocks leaving kids mode.

#include <QString>
#include <QStringList>

#include "core/export.h"
#include "core/json.h"

class MIRAVO_EXPORT KidRules {
public:
    KidRules() = default;
    KidRules(QStringList live, QStringList vod, QStringList series)
        : m_live(std::move(live)), m_vod(std::move(vod)), m_series(std::move(series)) {}

    const QStringList &livePatterns() const { return m_live; }
    const QStringList &vodPatterns() const { return m_vod; }
    const QStringList &seriesPatterns() const { return m_series; }

    // The rules of an "infantil" block; missing, non-array or blank-only lists
    // fall back to the built-in words.
    static KidRules fromConfig(const Json &block);
    // Whether a typed PIN opens the kids lock: the block's "pin_sha" when it
    // is set, otherwise the built-in fallback PIN.
    static bool pinOk(const QString &entry, const Json &block);
    // A category name matches when its folded form contains the folded form
    // of any of the words.
    static bool _match(const QString &name, const QStringList &patterns);

    // Equal when each list joined with "|" gives the same text, so that the
    // same configuration applied again changes nothing.
    bool operator==(const KidRules &other) const;
    bool operator!=(const KidRules &other) const { return !(*this == other); }

private:
    QStringList m_live;
    QStringList m_vod;
    QStringList m_series;
};

MIRAVO_EXPORT size_t qHash(const KidRules &rules, size_t seed = 0);
