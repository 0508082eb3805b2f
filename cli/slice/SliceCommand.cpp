/*
 * Runs one slicing job from the command line. The arguments choose where page layouts come from:
 * one fixed layout, or the service after a login. Either choice ends up as a LayoutBook, so
 * SliceRun is started the same way for both. The order is fixed: layout or login first, then the
 * run, then the logout, then the summary on standard output and in files. The exit code reports
 * success only if the run and the saving succeeded and no scan failed.
 */
#include "SliceCommand.h"

#include "ExitCode.h"
#include "LayoutBook.h"
#include "LayoutSource.h"
#include "ServiceLogin.h"
#include "SliceRun.h"

#include <QTextStream>
#include <QUrl>

namespace {

constexpr const char* kUsage =
    "用法：scribora-slice --service 服务地址 --user 用户名 --out 文件夹 [--force] 扫描件...\n"
    "      scribora-slice --layout layout.json|URL --out 文件夹 [--force] 扫描件...\n"
    "  把扫描的手写底板切成每格一张图：文件夹/U+4E00/U+4E00_2.png 是“一”的第 2 遍，\n"
    "  并写出 manifest.json 和 summary.txt。扫描件可以是 PNG、JPEG，或多页的 TIFF、PDF，\n"
    "  150–600 dpi，次序不限，可以倒置。同一时间只能有一个程序写同一个文件夹。\n"
    "  --service  登录服务，按每页二维码里的模板和版本取那个版本的布局来切。\n"
    "             密码从标准输入读一行，或取自环境变量 SCRIBORA_PASSWORD。\n"
    "             同一模板不同版本的页切入同一个文件夹，最先切入的版本之外，格子的文件名\n"
    "             带上版本，如 U+4E00_2.r1A2B3C4D.png；扫描件属于几个模板时，每个模板切入\n"
    "             文件夹里以模板标题命名的子文件夹。\n"
    "  --layout   不连服务，只按这一个布局切（文件，或模板的链接地址）；\n"
    "             其他模板或版本的页不切。与 --service 只能用一个。\n"
    "  --force    重新切已经切过的页，覆盖已有的文件\n";

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

int usage(const QString& why = {}) {
    if (!why.isEmpty()) err() << why << '\n';
    err() << QString::fromUtf8(kUsage);
    return ExitUsage;
}

struct Arguments {
    QString layout, service, user, outDir;
    bool force = false;
    QStringList scans;
};

}  // namespace

int runSliceCommand(const QStringList& arguments) {
    Arguments a;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        QString* value = arg == QLatin1String("--layout")    ? &a.layout
                         : arg == QLatin1String("--service") ? &a.service
                         : arg == QLatin1String("--user")    ? &a.user
                         : arg == QLatin1String("--out")     ? &a.outDir
                                                             : nullptr;
        if (value && i + 1 < arguments.size()) {
            *value = arguments.at(++i);
        } else if (arg == QLatin1String("--force")) {
            a.force = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            QTextStream(stdout) << QString::fromUtf8(kUsage);
            return ExitOk;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("未知的选项：%1").arg(arg));
        } else {
            // Apart from -h, options are recognised by two dashes, so any other word, even one
            // with a single dash, is a scan.
            a.scans.append(arg);
        }
    }
    if (!a.layout.isEmpty() && !a.service.isEmpty())
        return usage(QStringLiteral("--layout 与 --service 只能用一个"));
    // Both being set was refused above, so equal emptiness here means that neither was given. The
    // last test ties --user to --service: each needs the other.
    if (a.layout.isEmpty() == a.service.isEmpty() || a.outDir.isEmpty() || a.scans.isEmpty() ||
        a.service.isEmpty() != a.user.isEmpty())
        return usage();
    // The slash marks the last path segment as a folder: relative to /app the name x resolves to
    // /x, relative to /app/ it resolves to /app/x.
    const QUrl base(a.service.endsWith(u'/') ? a.service : a.service + u'/');
    // A bare host name parses as a path and leaves host() empty, so it is refused here rather than
    // at the login.
    if (!a.service.isEmpty() &&
        (!base.isValid() || base.host().isEmpty() ||
         (base.scheme() != QLatin1String("https") && base.scheme() != QLatin1String("http"))))
        return usage(QStringLiteral("服务地址无效：%1").arg(a.service));

    std::shared_ptr<LayoutBook> book;
    if (!a.layout.isEmpty()) {
        Result<SliceLayout> layout = loadSliceLayout(a.layout);
        if (!layout.ok()) {
            err() << layout.error() << '\n';
            return ExitFailure;
        }
        book = std::make_shared<FixedLayoutBook>(std::move(layout).value());
    } else {
        Result<QString> password = servicelogin::readPassword(a.user);
        // A missing password counts as wrong usage, while a failed login below is a failure of the
        // run.
        if (!password.ok()) return usage(password.error());
        const Result<QList<QNetworkCookie>> session =
            servicelogin::logIn(base, a.user, std::move(password).value());
        if (!session.ok()) {
            err() << session.error() << '\n';
            return ExitFailure;
        }
        book = std::make_shared<ServiceLayoutBook>(base, *session);
    }

    // Every page gets a line; a bad scan or page does not stop the others.
    SliceRun run(book, a.outDir, a.force);
    const Result<void> ran = run.run(a.scans, [&](const SliceRun::Step& step) {
        if (!step.cutting) {
            // The first pass is silent but for saying what the wait is.
            if (step.done == 1) err() << QStringLiteral("先读出每一页的页码，再逐页切字…\n");
            return true;
        }
        // step.scan counts from 0. The three texts go in with one arg call, so a placeholder such
        // as %5 inside a scan's name is not replaced by the next text.
        err() << QStringLiteral("[%1/%2] %3：%4%5\n")
                     .arg(step.scan + 1)
                     .arg(a.scans.size())
                     .arg(step.name, step.ok ? QString() : QStringLiteral("错误："), step.text);
        err().flush();
        return true;
    });
    // Placed before the check of ran, so that the session is ended after a failed run too.
    if (!a.service.isEmpty()) servicelogin::logOut();
    if (!ran.ok()) {
        err() << ran.error() << '\n';
        return ExitFailure;
    }
    // Printed before saving, so the summary is still seen when its files cannot be written.
    QTextStream(stdout) << run.summary();
    if (const Result<void> saved = run.saveSummaries(); !saved.ok()) {
        err() << saved.error() << '\n';
        return ExitFailure;
    }
    if (run.failedScans()) {
        err() << QStringLiteral("%1 个扫描件没有切成，见上面的错误。\n").arg(run.failedScans());
        return ExitFailure;
    }
    return ExitOk;
}
