#include "SliceCommand.h"

#include "ExitCode.h"
#include "LayoutSource.h"
#include "SliceLayout.h"
#include "Slicer.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

constexpr const char* kUsage =
    "用法：scribora-slice --layout layout.json|URL --out 文件夹 [--force] 扫描件...\n"
    "  把扫描的手写底板切成每格一张图：文件夹/U+4E00/U+4E00_2.png 是“一”的第 2 遍，\n"
    "  并写出 manifest.json 和 summary.txt。扫描件可以是 PNG、JPEG，或多页的 TIFF、PDF，\n"
    "  150–600 dpi，次序不限，可以倒置。同一时间只能有一个程序写同一个文件夹。\n"
    "  --force  重新切已经切过的页，覆盖已有的文件\n";

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

}  // namespace

int runSliceCommand(const QStringList& arguments) {
    QString layoutSource, outDir;
    bool force = false;
    QStringList scans;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if ((a == QLatin1String("--layout") || a == QLatin1String("--out")) &&
            i + 1 < arguments.size()) {
            (a == QLatin1String("--layout") ? layoutSource : outDir) = arguments.at(++i);
        } else if (a == QLatin1String("--force")) {
            force = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << QString::fromUtf8(kUsage);
            return ExitOk;
        } else if (a.startsWith(QLatin1String("--"))) {
            err() << QStringLiteral("未知的选项：%1\n").arg(a) << QString::fromUtf8(kUsage);
            return ExitUsage;
        } else {
            scans.append(a);
        }
    }
    if (layoutSource.isEmpty() || outDir.isEmpty() || scans.isEmpty()) {
        err() << QString::fromUtf8(kUsage);
        return ExitUsage;
    }

    Result<SliceLayout> layout = loadSliceLayout(layoutSource);
    if (!layout.ok()) {
        err() << layout.error() << '\n';
        return ExitFailure;
    }
    Slicer slicer(std::move(layout).value(), outDir, force);
    if (const Result<void> opened = slicer.open(); !opened.ok()) {
        err() << opened.error() << '\n';
        return ExitFailure;
    }

    // Every page gets a line; a bad scan or page does not stop the others.
    int failed = 0;
    for (int i = 0; i < scans.size(); ++i) {
        const auto report = [&](const QString& name, bool ok, const QString& text) {
            err() << QStringLiteral("[%1/%2] %3：%4%5\n")
                         .arg(i + 1)
                         .arg(scans.size())
                         .arg(name, ok ? QString() : QStringLiteral("错误："), text);
            err().flush();
        };
        bool scanFailed = false;
        const Result<int> pages = slicer.sliceScan(
            scans.at(i), [&](const Slicer::ScanPage& where, const Result<Slicer::PageCut>& cut) {
                report(where.name(), cut.ok(), cut.ok() ? cut->message : cut.error());
                scanFailed = scanFailed || !cut.ok();
                return true;
            });
        if (!pages.ok()) report(QFileInfo(scans.at(i)).fileName(), false, pages.error());
        if (!pages.ok() || scanFailed) ++failed;
    }
    QTextStream(stdout) << slicer.summary();
    if (const Result<void> saved = slicer.saveSummary(); !saved.ok()) {
        err() << saved.error() << '\n';
        return ExitFailure;
    }
    if (failed) {
        err() << QStringLiteral("%1 个扫描件没有切成，见上面的错误。\n").arg(failed);
        return ExitFailure;
    }
    return ExitOk;
}
