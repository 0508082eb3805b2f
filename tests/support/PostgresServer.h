#pragma once

// A throwaway PostgreSQL server for tests: initdb and pg_ctl in a temporary folder, listening
// on a free loopback port (and a unix socket in that folder), trust authentication, fsync off.
// PostgreSQL refuses to run as root, so as root the server runs as the system user
// scribora-test (made when missing) through runuser. One server per test executable
// (shared()), one fresh database per test case (createDatabase()).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <memory>

#include <pwd.h>
#include <unistd.h>

class PostgresServer {
public:
    static constexpr const char* kSuperuser = "scribora";
    static constexpr const char* kSystemUser = "scribora-test";

    // The server of this test executable, started at the first call; stopped at exit.
    static PostgresServer& shared() {
        static PostgresServer server;
        return server;
    }

    // Empty when the server runs; else why not (binaries missing: skip; anything else: fail).
    QString error() const { return m_error; }
    bool binariesMissing() const { return m_binDir.isEmpty(); }
    quint16 port() const { return m_port; }

    QString urlOf(const QString& database) const {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
            .arg(QLatin1String(kSuperuser))
            .arg(m_port)
            .arg(database);
    }

    // A new empty database; its URL, or an empty text (with error()) when it cannot be made.
    QString createDatabase() {
        if (!m_error.isEmpty()) return {};
        const QString name = QStringLiteral("case_%1").arg(++m_databases);
        QSqlQuery q(QSqlDatabase::database(QLatin1String(kAdminConnection)));
        if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name))) {
            m_error = q.lastError().text();
            return {};
        }
        return urlOf(name);
    }

    // Ends one server process, as a restart of the server would for its client.
    bool terminateBackend(qint64 pid) {
        QSqlQuery q(QSqlDatabase::database(QLatin1String(kAdminConnection)));
        q.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
        q.addBindValue(pid);
        return q.exec() && q.next() && q.value(0).toBool();
    }

    // Stops the server and every process of it, as a frozen machine would: connections stay
    // open and the kernel still acknowledges what is sent, but nothing answers. thaw() lets
    // them run again; a test that freezes must thaw whatever happens.
    bool freeze() { return signalServer(SIGSTOP); }
    bool thaw() { return signalServer(SIGCONT); }

    ~PostgresServer() {
        thaw();
        if (QSqlDatabase::contains(QLatin1String(kAdminConnection))) {
            QSqlDatabase::database(QLatin1String(kAdminConnection), false).close();
            QSqlDatabase::removeDatabase(QLatin1String(kAdminConnection));
        }
        if (m_started)
            run(m_binDir + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("immediate"),
                 QStringLiteral("-w"), QStringLiteral("stop")});
    }

private:
    static constexpr const char* kAdminConnection = "postgres-server-admin";

    PostgresServer() {
        m_binDir = findBinaries();
        if (m_binDir.isEmpty()) {
            m_error = QStringLiteral(
                "PostgreSQL binaries (initdb, pg_ctl) not found under "
                "/usr/lib/postgresql/*/bin; apt-get install postgresql");
            return;
        }
        m_error = start();
    }

    static QString findBinaries() {
        const QString fromEnv = qEnvironmentVariable("SCRIBORA_PG_BIN");
        QStringList candidates;
        if (!fromEnv.isEmpty()) candidates << fromEnv;
        const QDir versions(QStringLiteral("/usr/lib/postgresql"));
        const QStringList found =
            versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString& v : found) candidates << versions.filePath(v) + QStringLiteral("/bin");
        for (const QString& dir : candidates)
            if (QFileInfo(dir + QStringLiteral("/initdb")).isExecutable() &&
                QFileInfo(dir + QStringLiteral("/pg_ctl")).isExecutable())
                return dir;
        return {};
    }

    QString dataDir() const { return m_dir->path() + QStringLiteral("/data"); }

    pid_t postmasterPid() const {
        if (!m_started) return 0;
        QFile file(dataDir() + QStringLiteral("/postmaster.pid"));
        if (!file.open(QIODevice::ReadOnly)) return 0;
        return pid_t(file.readLine().trimmed().toLongLong());
    }

    // The server's processes: the postmaster's children, its backends among them.
    static QList<pid_t> childrenOf(pid_t parent) {
        QList<pid_t> children;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool number = false;
            const pid_t pid = pid_t(entry.toLongLong(&number));
            if (!number) continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            // "pid (name) state ppid …": the name may hold spaces and parentheses.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (after.size() > 1 && pid_t(after.at(1).toLongLong()) == parent) children << pid;
        }
        return children;
    }

    // The postmaster stops first, so that it starts nobody meanwhile, and resumes last.
    bool signalServer(int signal) {
        const pid_t postmaster = postmasterPid();
        if (postmaster <= 0) return false;
        if (signal == SIGSTOP && ::kill(postmaster, signal) != 0) return false;
        for (const pid_t child : childrenOf(postmaster)) ::kill(child, signal);
        return signal == SIGSTOP || ::kill(postmaster, signal) == 0;
    }

    // Runs a PostgreSQL program as the user that may run it; its output on failure.
    bool run(const QString& program, const QStringList& args, QString* output = nullptr) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (::geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QLatin1String(kSystemUser),
                                QStringLiteral("--"), program} +
                        args);
        else
            p.start(program, args);
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
                        p.exitCode() == 0;
        if (output) *output = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    QString prepareRootUser() {
        if (::getpwnam(kSystemUser) == nullptr) {
            QProcess add;
            add.start(QStringLiteral("useradd"),
                      {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                       QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                       QLatin1String(kSystemUser)});
            if (!add.waitForFinished(30000) || add.exitCode() != 0)
                return QStringLiteral("cannot create the system user %1 to run PostgreSQL")
                    .arg(QLatin1String(kSystemUser));
        }
        const passwd* user = ::getpwnam(kSystemUser);
        if (user == nullptr) return QStringLiteral("no user %1").arg(QLatin1String(kSystemUser));
        if (::chown(QFile::encodeName(m_dir->path()).constData(), user->pw_uid, user->pw_gid) != 0)
            return QStringLiteral("cannot hand %1 to %2").arg(m_dir->path(), kSystemUser);
        return {};
    }

    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Servers of test executables that were killed (a time-out) outlive them: stopped here,
    // their folders removed. A folder whose owner still runs belongs to another executable.
    void stopAbandonedServers() const {
        const QDir tmp(QStringLiteral("/tmp"));
        for (const QString& name : tmp.entryList({QStringLiteral("scribora-pg-*")}, QDir::Dirs)) {
            const QString folder = tmp.filePath(name);
            QFile owner(folder + QStringLiteral("/owner.pid"));
            if (!owner.open(QIODevice::ReadOnly)) continue;
            const pid_t pid = owner.readAll().trimmed().toInt();
            if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
            run(m_binDir + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), folder + QStringLiteral("/data"), QStringLiteral("-m"),
                 QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
            QDir(folder).removeRecursively();
        }
    }

    QString start() {
        stopAbandonedServers();
        // Short: the unix socket's path must fit in 107 bytes.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/scribora-pg-XXXXXX"));
        if (!m_dir->isValid()) return QStringLiteral("no temporary folder");
        QFile owner(m_dir->filePath(QStringLiteral("owner.pid")));
        if (!owner.open(QIODevice::WriteOnly) || owner.write(QByteArray::number(::getpid())) < 0)
            return QStringLiteral("cannot write %1").arg(owner.fileName());
        owner.close();
        if (::geteuid() == 0) {
            const QString prepared = prepareRootUser();
            if (!prepared.isEmpty()) return prepared;
        }
        QString output;
        if (!run(m_binDir + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QLatin1String(kSuperuser),
                  QStringLiteral("--auth=trust"), QStringLiteral("--no-sync"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--locale=C")},
                 &output))
            return QStringLiteral("initdb failed: ") + output;
        // A port taken between probing and starting: try another.
        for (int attempt = 0; attempt < 3 && !m_started; ++attempt) {
            m_port = freePort();
            const QString options = QStringLiteral(
                                        "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                        "-c synchronous_commit=off -c full_page_writes=off "
                                        "-c max_connections=200")
                                        .arg(m_port)
                                        .arg(m_dir->path());
            m_started = run(m_binDir + QStringLiteral("/pg_ctl"),
                            {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
                             m_dir->path() + QStringLiteral("/server.log"), QStringLiteral("-o"),
                             options, QStringLiteral("-w"), QStringLiteral("start")},
                            &output);
        }
        if (!m_started) return QStringLiteral("pg_ctl start failed: ") + output;
        QSqlDatabase admin =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QLatin1String(kAdminConnection));
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(m_port);
        admin.setUserName(QLatin1String(kSuperuser));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) return QStringLiteral("cannot connect: ") + admin.lastError().text();
        return {};
    }

    QString m_binDir;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_dir;
    quint16 m_port = 0;
    bool m_started = false;
    int m_databases = 0;
};
