#pragma once
// For tests: a local FTP server on 127.0.0.1 (ftp_test_server.py beside this
// header, on the system's Python with its FTP server package) serving a
// folder. Started by the constructor, stopped by the destructor.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace oz::test {

class CFtpTestServer
{
public:
    struct Options
    {
        QString user;        // empty: anonymous
        QString password;
        bool hostileNames = false;
    };

    explicit CFtpTestServer(const QString& root) : CFtpTestServer(root, Options()) {}
    CFtpTestServer(const QString& root, const Options& options)
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        QStringList args{QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/platform/testing/ftp_test_server.py"),
                         root};
        if (!options.user.isEmpty())
            args << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
        if (options.hostileNames)
            args << QStringLiteral("--hostile");
        // The system's interpreter first: its packages hold the server.
        QString python = QStringLiteral("/usr/bin/python3");
        if (!QFile::exists(python))
            python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(python, args);
        if (!m_process.waitForStarted(10000))
            return;
        while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(10000)) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("PORT ")) {
                    m_port = line.mid(5).toInt();
                    return;
                }
            }
        }
    }
    ~CFtpTestServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    CFtpTestServer(const CFtpTestServer&) = delete;
    CFtpTestServer& operator=(const CFtpTestServer&) = delete;

    // 0 when the server did not start.
    int Port() const { return m_port; }
    QString Errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace oz::test
