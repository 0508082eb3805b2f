/*
 * Logs the slicing tool in to the service in three steps: readPassword obtains the password, logIn
 * exchanges it for session cookies, and logOut ends the session. The client calls answer through
 * callbacks, so logIn and logOut each run a local event loop until the answer arrives and look
 * synchronous to the caller. NoEcho guards only the moment of typing.
 */
#include "ServiceLogin.h"

#include "BaseClient.h"
#include "ErrorCodes.h"
#include "SystemErrorText.h"
#include "UserItem.h"
#include "UserLoginManager.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <memory>

namespace servicelogin {

namespace {

// A password is a line; anything longer is no password.
constexpr qint64 kMaxPasswordBytes = 4096;

// Echo off on a terminal while the password is typed, back on however reading ends.
class NoEcho {
public:
    NoEcho() {
        // False when input is piped or the terminal settings cannot be read; then nothing is
        // changed, prompted or restored.
        m_on = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_on) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~NoEcho() {
        if (!m_on) return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        // The Enter key was not echoed either, so the cursor is still on the prompt line.
        QTextStream(stderr) << '\n';
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;
    bool onTerminal() const { return m_on; }

private:
    termios m_saved{};
    bool m_on = false;
};

}  // namespace

Result<QString> readPassword(const QString& user) {
    const Failure empty{
        QStringLiteral("密码为空：请在标准输入给出一行密码，或设置环境变量 SCRIBORA_PASSWORD")};
    if (qEnvironmentVariableIsSet("SCRIBORA_PASSWORD")) {
        QString password = qEnvironmentVariable("SCRIBORA_PASSWORD");
        // A variable that is set but empty is refused; it does not fall back to standard input.
        if (password.isEmpty()) return empty;
        return password;
    }
    QByteArray line;
    {
        // The inner block ends this guard's life, and so restores the echo, before the password is
        // examined.
        const NoEcho quiet;
        if (quiet.onTerminal()) QTextStream(stderr) << QStringLiteral("%1 的密码：").arg(user);
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return Failure{
                QStringLiteral("无法从标准输入读取密码：%1").arg(SystemErrorText::fromFile(in))};
        line = in.readLine(kMaxPasswordBytes);
    }
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    QString password = QString::fromUtf8(line);
    line.fill('\0');
    if (password.isEmpty()) return empty;
    return password;
}

Result<QList<QNetworkCookie>> logIn(const QUrl& base, const QString& user, QString password) {
    // The client library reads the service's address from its settings, once.
    qputenv("SCRIBORA_SERVICE_URL", base.toString(QUrl::StripTrailingSlash).toUtf8());
    auto request = std::make_shared<UserItem>(user, password, QString(),
                                              QStringLiteral("scribora-slice " SCRIBORA_VERSION));
    password.fill(u'\0');
    std::shared_ptr<UserItem> reply;
    QEventLoop loop;
    UserLoginManager::Login(std::move(request), [&](std::shared_ptr<UserItem> user) {
        reply = std::move(user);
        loop.quit();
    });
    loop.exec();
    if (reply->Exception()) {
        // The address hint is added only when the service was not reached or did not answer in
        // time; other errors stand alone.
        const qint64 code = reply->ErrorCode();
        const QString hint =
            code == wire::ErrorCode::Unreachable || code == wire::ErrorCode::TimedOut
                ? QStringLiteral("；请检查服务地址 %1 和网络").arg(base.toString(QUrl::RemovePath))
                : QString();
        return Failure{QStringLiteral("登录失败：%1%2").arg(reply->ExceptionMessage(), hint)};
    }
    // The login leaves its cookies in the client library's shared jar; those that apply to base
    // are handed on.
    return BaseClient::networkManager()->cookieJar()->cookiesForUrl(base);
}

void logOut() {
    QEventLoop loop;
    // The reply is ignored, so a failed logout does not change the result of the run.
    UserLoginManager::Logout([&loop](std::shared_ptr<UserItem>) { loop.quit(); });
    loop.exec();
}

}  // namespace servicelogin
