// A tiny JSON writer that produces what PHP's json_encode gives by default:
// "/" escaped as "\/" and every non-ASCII character as \uXXXX. Panels written in
// PHP answer like that, and clients have to cope with it, so the demo does too.
// It appends straight into one buffer so that large lists can be produced in
// pieces without building a document tree first.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace demo::php {

void appendString(QByteArray &out, QStringView s);
void appendNumber(QByteArray &out, double v);

class Object {
public:
    explicit Object(QByteArray &out) : m_out(out) { m_out.append('{'); }
    ~Object() { m_out.append('}'); }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    Object &str(const char *key, QStringView value) {
        this->key(key);
        appendString(m_out, value);
        return *this;
    }
    Object &str(const char *key, const QString &value) { return str(key, QStringView(value)); }
    Object &str(const char *key, const char *latin1) { return str(key, QString::fromUtf8(latin1)); }
    Object &num(const char *key, qint64 value) {
        this->key(key);
        m_out.append(QByteArray::number(value));
        return *this;
    }
    Object &real(const char *key, double value) {
        this->key(key);
        appendNumber(m_out, value);
        return *this;
    }
    Object &boolean(const char *key, bool value) {
        this->key(key);
        m_out.append(value ? "true" : "false");
        return *this;
    }
    Object &null(const char *key) {
        this->key(key);
        m_out.append("null");
        return *this;
    }
    // Inserts already encoded JSON (an array or object built elsewhere).
    Object &raw(const char *key, const QByteArray &json) {
        this->key(key);
        m_out.append(json);
        return *this;
    }
    // Opens a nested value: the caller appends it to out() right after.
    QByteArray &nested(const char *key) {
        this->key(key);
        return m_out;
    }

private:
    void key(const char *k) {
        if (!m_first) m_out.append(',');
        m_first = false;
        m_out.append('"').append(k).append("\":");
    }
    QByteArray &m_out;
    bool m_first = true;
};

} // namespace demo::php
