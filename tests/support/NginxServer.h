/*
 * Runs a private nginx for one test and hands back the address to reach it. start() makes a
 * certificate, rewrites the given site file, wraps it in a small main configuration, all in one
 * temporary folder, then launches nginx and polls its TLS port until a connection succeeds.
 * certificate() and errorLog() read from that folder, so they have content only after start() and
 * while the object lives.
 */
#pragma once

// nginx on loopback ports, started by the test itself from the site file people deploy
// (deploy/nginx.conf): only its addresses, ports and certificate paths are changed. TLS with a
// throwaway self-signed certificate for "localhost".
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

class NginxServer {
public:
    // A server that was never started, or has already ended, is NotRunning and needs no signal.
    // Otherwise nginx gets ten seconds to shut down by itself before it is killed.
    ~NginxServer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) m_process.kill();
        }
    }

    // Why nginx cannot run here, or an empty text.
    static QString missing() {
        // Only these four folders are searched, not PATH; the first tool not found is the one
        // named.
        for (const char* tool : {"nginx", "openssl"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                               {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
                    .isEmpty())
                return QStringLiteral("%1 is not installed (tools/deps.sh installs it)").arg(tool);
        return {};
    }

    static quint16 freePort() {
        // Port 0 lets the system choose. The probe closes on return, so that nginx can bind the
        // number.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Starts nginx over the given instance ports; returns the https base URL without a
    // trailing slash, or an empty text (the reason in error()).
    QString start(const QString& siteFile, const QList<quint16>& instancePorts) {
        const QString dir = m_dir.path();
        // Workers drop to another user when nginx starts as root: they must reach this folder.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                       QFile::ExeGroup);
        QProcess openssl;
        // -nodes leaves the key without a passphrase, which nginx could not ask for here.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                       dir + "/tls.key", "-out", dir + "/tls.pem"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return fail("openssl: " + openssl.readAllStandardError());

        QFile site(siteFile);
        if (!site.open(QIODevice::ReadOnly)) return fail("no " + siteFile.toUtf8());
        QString text = QString::fromUtf8(site.readAll());
        m_httpsPort = freePort();
        m_httpPort = freePort();
        QString upstreams;
        for (quint16 port : instancePorts)
            upstreams +=
                QStringLiteral("    server 127.0.0.1:%1 max_fails=1 fail_timeout=5s;\n").arg(port);
        // Matches a whole run of neighbouring server lines, so the run is replaced at once by one
        // line per instance: ports 5001 and 5002 give two lines, however many the site file had.
        static const QRegularExpression servers(
            QStringLiteral("(    server 127\\.0\\.0\\.1:\\d+[^\\n]*\\n)+"));
        text.replace(servers, upstreams);
        // The IPv6 listeners go, line break included; they would otherwise keep their fixed ports.
        text.replace(QRegularExpression(QStringLiteral("\\n *listen \\[::\\][^\\n]*")), QString());
        // These literals must match the site file's wording: replace() changes nothing, and
        // reports nothing, when the text is not found.
        text.replace(QStringLiteral("listen 443 ssl"),
                     QStringLiteral("listen 127.0.0.1:%1 ssl").arg(m_httpsPort));
        text.replace(QStringLiteral("listen 80;"),
                     QStringLiteral("listen 127.0.0.1:%1;").arg(m_httpPort));
        text.replace(QStringLiteral("/etc/ssl/certs/scribora.pem"), dir + "/tls.pem");
        text.replace(QStringLiteral("/etc/ssl/private/scribora.key"), dir + "/tls.key");
        write(dir + "/site.conf", text.toUtf8());

        // "daemon off" keeps nginx as the very process QProcess started, so that its state and
        // terminate() apply to the server.
        QByteArray main = "worker_processes 1;\ndaemon off;\npid " + dir.toUtf8() +
                          "/nginx.pid;\nerror_log " + dir.toUtf8() + "/error.log warn;\n";
        if (::geteuid() == 0) main += "user root;\n";
        main += "events { worker_connections 512; }\nhttp {\n    access_log off;\n";
        // The built-in temp paths may lie in system folders that an ordinary user cannot write.
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            main += QByteArray("    ") + temp + "_temp_path " + dir.toUtf8() + "/" + temp + ";\n";
        main += "    include " + dir.toUtf8() + "/site.conf;\n}\n";
        write(dir + "/nginx.conf", main);

        // Runs in the child before nginx is executed: the kernel sends it SIGTERM when the thread
        // that started it ends, so a killed test leaves no server behind.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("nginx"),
                        {"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
        if (!m_process.waitForStarted(10000)) return fail("nginx did not start");
        // A refused connection returns at once, so the wait at the end of the loop is the pause:
        // 100 rounds of 100 ms, about ten seconds. That wait ends early if nginx exits, and the
        // next round then breaks off.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_httpsPort);
            if (probe.waitForConnected(100))
                return QStringLiteral("https://localhost:%1").arg(m_httpsPort);
            if (m_process.state() == QProcess::NotRunning) break;
            m_process.waitForFinished(100);
        }
        return fail("nginx is not listening: " + m_process.readAll() + errorLog());
    }

    // The self-signed certificate clients must trust.
    QList<QSslCertificate> certificate() const {
        return QSslCertificate::fromPath(m_dir.path() + "/tls.pem");
    }
    quint16 httpPort() const { return m_httpPort; }
    QByteArray error() const { return m_error; }
    QByteArray errorLog() const {
        QFile log(m_dir.path() + "/error.log");
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

private:
    // Returns the empty text that start() gives on failure, so one return statement both records
    // and reports.
    QString fail(const QByteArray& why) {
        m_error = why;
        return {};
    }
    static void write(const QString& path, const QByteArray& data) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(data);
    }

    // Declared before m_process and so destroyed after it: the folder outlasts the process that
    // uses it.
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_httpsPort = 0, m_httpPort = 0;
    QByteArray m_error;
};
