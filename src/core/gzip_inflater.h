#pragma once
// Big documents from a line (the TV guide, playlists) often come gzipped
// whatever their Content-Type or file name says, so the only honest test is
// the first two bytes. The inflater looks at them once: a gzip stream is
// inflated piece by piece (several members one after the other, as `cat`
// makes them, included), anything else passes through untouched.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

#include "core/export.h"

class MIRAVO_EXPORT GzipInflater {
public:
    // Gets the plain bytes in order; false stops the stream (feed() then
    // returns false and error() is empty: the consumer knows why).
    using Output = std::function<bool(QByteArrayView plain)>;

    explicit GzipInflater(Output output);
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Takes the next raw bytes. False once the stream is broken or the
    // output asked to stop; nothing more is passed on after that.
    bool feed(QByteArrayView raw);
    // The end of the raw bytes: false when a gzip stream stopped inside a
    // member (a cut transfer or file) or the stream was already broken.
    bool finish();

    bool compressed() const { return m_compressed; }
    // Why the stream is broken, in Spanish; empty when it is not (or when
    // the output stopped it).
    const QString &error() const { return m_error; }
    qint64 rawBytes() const { return m_raw; }
    qint64 plainBytes() const { return m_plain; }

    static bool looksGzipped(QByteArrayView head) {
        return head.size() >= 2 && uchar(head[0]) == 0x1f && uchar(head[1]) == 0x8b;
    }

private:
    enum class Mode { undecided, plain, gzip, failed };
    bool _pass(QByteArrayView plain);
    bool _inflate(QByteArrayView raw);
    bool _fail(const QString &why);

    struct Stream;
    Output m_output;
    Mode m_mode = Mode::undecided;
    QByteArray m_head; // the first byte, while the second is awaited
    std::unique_ptr<Stream> m_z;
    bool m_inMember = false;
    bool m_compressed = false;
    QString m_error;
    qint64 m_raw = 0;
    qint64 m_plain = 0;
};
