/*
 * Runs the demo panel as a child process and learns its addresses from what it prints. The
 * constructor only starts it, so the address fields are empty until waitReady has read them.
 */
#include "demo_line.h"

#include <QElapsedTimer>

DemoLine::DemoLine(const QString &dataDir, const QStringList &extra) {
    m_process.setProgram(QString::fromLocal8Bit(qgetenv("MIRAVO_DEMO_PANEL")));
    // Port 0 asks the system for a free port, hence the need to read the address back.
    m_process.setArguments(QStringList{"--port", "0", "--data-dir", dataDir} + extra);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
}

bool DemoLine::waitReady(bool media, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && m_process.state() != QProcess::NotRunning) {
        // Waits in slices of 200 ms, so the time limit and an early exit of the panel are both
        // noticed.
        m_process.waitForReadyRead(200);
        m_out += m_process.readAllStandardOutput();
        for (const QByteArray &line : m_out.split('\n')) {
            if (line.startsWith("xtream: ")) xtream = QString::fromUtf8(line.mid(8)).trimmed();
            if (line.startsWith("panel: ")) panel = QString::fromUtf8(line.mid(7)).trimmed();
            if (line.startsWith("control: ")) control = QString::fromUtf8(line.mid(9)).trimmed();
            if (line.startsWith("https: ")) https = QString::fromUtf8(line.mid(7)).trimmed();
            if (line.startsWith("ca: ")) ca = QString::fromUtf8(line.mid(4)).trimmed();
        }
        // The https address and certificate are not waited for; they may still be empty on
        // success.
        if (!xtream.isEmpty() && !panel.isEmpty() && !control.isEmpty() &&
            (!media || m_out.contains("media: ready")))
            return true;
    }
    return false;
}

void DemoLine::stop() {
    // Makes a second call harmless, as when a test stops the panel itself and the destructor
    // follows.
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) m_process.kill();
    m_process.waitForFinished(2000);
}
