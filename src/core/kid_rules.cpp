/*
 * Turns a configuration block into three word lists and checks typed PINs against the same kind of
 * block. Words from the configuration are folded when read while the built-in ones are kept as
 * written, so matching folds both sides. Equality and hashing use the same joined text and must
 * change together.
 */
#include "core/kid_rules.h"

#include <QCryptographicHash>
#include <QHashFunctions>

#include "core/app_config.h"

namespace {

QStringList wordsOf(const Json &block, const char *key, QStringList defaults) {
    const Json *value = JsonNode(block)[key].get();
    if (!value || !value->is_array()) return defaults;
    QStringList words;
    for (const Json &item : *value) {
        const QString word = fold(asStr(JsonNode(item))).trimmed();
        // Blank items must go: every name contains the empty word, so it would match all
        // categories.
        if (!word.isEmpty()) words.append(word);
    }
    return words.isEmpty() ? defaults : words;
}

QString joined(const QStringList &list) {
    return list.join(QLatin1Char('|'));
}

} // namespace

KidRules KidRules::fromConfig(const Json &block) {
    return KidRules(wordsOf(block, "live", {QStringLiteral("INFANTIL"), QStringLiteral("KID")}),
                    wordsOf(block, "vod", {QStringLiteral("INFANTIL"), QStringLiteral("FAMILIA")}),
                    wordsOf(block, "series", {QStringLiteral("INFANTIL")}));
}

bool KidRules::pinOk(const QString &entry, const Json &block) {
    const QString typed = entry.trimmed();
    const QString hash = asStr(JsonNode(block)["pin_sha"]).trimmed().toLower();
    // A set hash replaces the fallback PIN, which then no longer opens the lock. toHex gives
    // lower-case digits, hence the toLower above.
    if (!hash.isEmpty())
        return QString::fromLatin1(
                   QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256).toHex()) == hash;
    return typed == AppConfig::kidsFallbackPin();
}

bool KidRules::_match(const QString &name, const QStringList &patterns) {
    const QString folded = fold(name);
    for (const QString &word : patterns)
        if (folded.contains(fold(word))) return true;
    return false;
}

bool KidRules::operator==(const KidRules &other) const {
    // Order counts: the lists A, B and B, A differ.
    return joined(m_live) == joined(other.m_live) && joined(m_vod) == joined(other.m_vod) &&
           joined(m_series) == joined(other.m_series);
}

size_t qHash(const KidRules &rules, size_t seed) {
    return qHashMulti(seed, joined(rules.livePatterns()), joined(rules.vodPatterns()),
                      joined(rules.seriesPatterns()));
}
