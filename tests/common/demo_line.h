#pragma once
// Starts the demo line (miravo-demo-panel) on a free port for a test and
// stops it at the end.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

class DemoLine {
public:
    QString xtream, panel, control;
    QString https, ca; // the https address and the certificate to trust for it

    explicit DemoLine(const QString &dataDir, const QStringList &extra = {});
    ~DemoLine() { stop(); }

    // Waits for the address lines (and the media when asked).
    bool waitReady(bool media, int timeoutMs = 120000);
    void stop();

private:
    QProcess m_process;
    QByteArray m_out;
};
