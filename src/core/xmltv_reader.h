#pragma once
// The reader of a line's TV guide (XMLTV), fed the plain bytes of the
// document while they arrive and never holding it whole. It is expat
// underneath: of the streaming parsers it was the fastest on a guide of
// two million programmes (the figures are printed by bench/guide).
//
// What it hands on is one programme at a time: its channel, start, stop (if
// any), the title in Spanish (lang "es…") or else the first one, and the
// description chosen the same way, entities and CDATA decoded, spaces at
// both ends trimmed. Ordering, duplicates and missing stops are the
// builder's business: the reader only reads.
//
// Outside input is bounded: a document type that declares entities is
// refused at its first declaration (no external entity is ever read, no
// internal one expanded), nesting deeper than a guide needs, a text over
// 64 KiB, a markup token over a few megabytes and a document that is not
// closed all stop the reading with a Spanish message.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/export.h"

class MIRAVO_EXPORT XmltvReader {
public:
    static constexpr int maxTextBytes = 64 * 1024;
    static constexpr int maxDepth = 32;
    // Bytes of markup that may arrive without any complete token: an
    // element's start tag or a comment longer than this is not a guide.
    static constexpr qint64 maxTokenBytes = 4LL << 20;

    struct Programme {
        QByteArrayView channel;
        qint64 start = 0;           // Unix seconds
        std::optional<qint64> stop; // Unix seconds, when the document gives one
        QByteArrayView title;       // UTF-8
        QByteArrayView description; // UTF-8, may be empty
    };
    // Gets every programme with a readable start, in document order; false
    // stops the reading (the sink keeps its own reason).
    using Sink = std::function<bool(const Programme &)>;

    explicit XmltvReader(Sink sink);
    ~XmltvReader();
    XmltvReader(const XmltvReader &) = delete;
    XmltvReader &operator=(const XmltvReader &) = delete;

    // The next plain bytes. False once the reading has stopped.
    bool feed(QByteArrayView bytes);
    // The end of the document: false when it was not a whole guide.
    bool finish();

    // Why the reading stopped, in Spanish; empty while it goes on, or when
    // the sink stopped it.
    const QString &error() const { return m_error; }
    bool stoppedBySink() const { return m_sinkStopped; }
    qint64 programmesRead() const { return m_read; }
    // Programmes left out because their start or stop could not be read.
    qint64 programmesUnreadable() const { return m_unreadable; }

    // "YYYYMMDDhhmmss ±hhmm" and its shorter forms (no seconds, no minutes,
    // the date alone); no zone is UTC. Unix seconds, or nothing when the
    // text is not such a time.
    static std::optional<qint64> parseTime(QByteArrayView text);

private:
    struct Parser;
    std::unique_ptr<Parser> m_p;
    QString m_error;
    bool m_sinkStopped = false;
    qint64 m_read = 0;
    qint64 m_unreadable = 0;
};
