#pragma once

// The real scribora-service as a child process: a temporary data folder, a free loopback
// port, and accounts made with its own admin command.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>

#include <csignal>

class ServiceProcess {
public:
    ~ServiceProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) m_process.kill();
        }
    }

    // Starts the service; returns its base URL (without a trailing slash), or an empty text.
    // extra: more options of "serve".
    QString start(const QStringList& extra = {}) {
        m_process.setProcessEnvironment(environment());
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // A test that crashes must not leave the service behind.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QStringLiteral(SCRIBORA_SERVICE_BIN),
                        QStringList{"serve", "--data", dataDir(), "--listen", "127.0.0.1:0"} +
                            databaseArguments() + extra);
        if (!m_process.waitForStarted(10000)) return {};
        static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)/ "));
        for (int i = 0; i < 300 && !m_process.canReadLine(); ++i) m_process.waitForReadyRead(100);
        const auto match = listening.match(QString::fromUtf8(m_process.readLine()));
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // Runs "scribora-service user add"; the password goes through standard input.
    bool addUser(const QString& uid, const QString& password, const QString& menus) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(SCRIBORA_SERVICE_BIN),
                QStringList{"user", "add", uid, "--data", dataDir(), "--name",
                            QStringLiteral("测试 ") + uid, "--menus", menus, "--password-stdin"} +
                    databaseArguments());
        p.write(password.toUtf8() + '\n');
        p.closeWriteChannel();
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }

    // Runs another command of the service on the same data; true when it succeeded.
    bool command(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(SCRIBORA_SERVICE_BIN),
                args + QStringList{"--data", dataDir()} + databaseArguments());
        p.write(input);
        p.closeWriteChannel();
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    // Keeps the state in this database (a postgresql:// URL) rather than the data folder's
    // SQLite file; before start().
    void setDatabase(const QString& url) { m_database = url; }

    // Shares another instance's data folder; before start().
    void shareDataWith(const ServiceProcess& other) { m_sharedData = other.dataDir(); }
    QString dataDir() const {
        return m_sharedData.isEmpty() ? m_dir.path() + QStringLiteral("/data") : m_sharedData;
    }

    // The access log so far (one line a request).
    QByteArray accessLog() {
        m_log += m_process.readAllStandardError();
        return m_log;
    }
    // As a crash would end it.
    void kill() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QStringList databaseArguments() const {
        return m_database.isEmpty() ? QStringList() : QStringList{"--database", m_database};
    }

    static QProcessEnvironment environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SCRIBORA_SERVICE_FAST_HASH"), QStringLiteral("1"));
        return env;
    }

    QTemporaryDir m_dir;
    QString m_sharedData;
    QString m_database;
    QProcess m_process;
    QByteArray m_log;
};
