#include "core/debug_log.h"

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {
QMutex mutex;
// Longest first, so that a secret that holds another (a playlist address
// and the password in it) goes whole.
QStringList &secrets() {
    static QStringList s;
    return s;
}
std::function<void(const QString &)> &sink() {
    static std::function<void(const QString &)> s;
    return s;
}
} // namespace

void DebugLog::addSecret(const QString &value) {
    // Very short values would blank out ordinary words.
    if (value.trimmed().size() < 3) return;
    QMutexLocker lock(&mutex);
    QStringList &all = secrets();
    if (all.contains(value)) return;
    const auto at =
        std::find_if(all.begin(), all.end(), [&value](const QString &s) { return s.size() < value.size(); });
    all.insert(at, value);
}

QString DebugLog::redact(const QString &input) {
    QString text = input;
    static const QRegularExpression query(
        QStringLiteral("\\b(username|password|user|pass|token|auth)=[^&\\s\"']*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression streamPath(
        QStringLiteral("/(live|movie|series|timeshift)/[^/\\s]+/[^/\\s]+/"));
    // A user and password before the host (scheme://user:pass@host), and an
    // Xtream stream address without its kind (scheme://host/USER/PASS/ID).
    static const QRegularExpression userInfo(QStringLiteral("\\b([A-Za-z][\\w+.-]*://)[^/\\s@]+@"));
    static const QRegularExpression barePath(
        QStringLiteral("\\b([A-Za-z][\\w+.-]*://[^/\\s]+)/[^/\\s]+/[^/\\s]+/(\\d+(\\.\\w+)?)(?![\\w/])"));
    text.replace(query, QStringLiteral("\\1=***"));
    text.replace(streamPath, QStringLiteral("/\\1/***/***/"));
    text.replace(userInfo, QStringLiteral("\\1***@"));
    text.replace(barePath, QStringLiteral("\\1/***/***/\\2"));
    QMutexLocker lock(&mutex);
    for (const QString &secret : std::as_const(secrets())) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        QString form = encoded;
        form.replace(QLatin1String("%20"), QLatin1String("+"));
        for (const QString &form_ : {secret, encoded, form})
            if (!form_.isEmpty()) text.replace(form_, QLatin1String("***"));
    }
    return text;
}

void DebugLog::write(const QString &prefix, const QString &text) {
    const QString line = redact(prefix + text);
    std::function<void(const QString &)> s;
    {
        QMutexLocker lock(&mutex);
        s = sink();
    }
    if (s) {
        s(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

void DebugLog::setSink(std::function<void(const QString &)> s) {
    QMutexLocker lock(&mutex);
    sink() = std::move(s);
}
