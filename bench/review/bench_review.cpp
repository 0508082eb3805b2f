// 字形审校 against its goal: a cut folder of 7,000 characters, each written twice, opens with
// its grid filled and painted within 1 s. The chooser's ranking then goes on behind the window;
// its time is reported as well.
#include "AppWidgets.h"
#include "Dialogs.h"
#include "GlyphGridModel.h"
#include "GlyphReviewWindowController.h"
#include "Manifest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The characters run on without a gap from U+4E00 to U+6957 (0x4E00 + 6999), all inside the CJK
// Unified Ideographs block, so each i gives a different character.
constexpr int kCharacters = 7000;

// Cells of 2 cm at 300 dpi with a few strokes, as the slicer leaves them.
void writeFolder(const QString& folder) {
    // 2 cm at 300 dpi is 2 / 2.54 * 300, about 236 pixels. One image is reused for every cell,
    // which is why it is filled white again before each drawing.
    QImage cell(236, 236, QImage::Format_Grayscale8);
    QList<QByteArray> texts;
    for (int i = 0; i < kCharacters; ++i) {
        const char32_t ch = U'\u4E00' + char32_t(i);
        for (int repeat = 1; repeat <= 2; ++repeat) {
            manifest::Cell c;
            c.character = ch;
            c.repeat = repeat;
            // 80 cells go to a page: character 39's second writing is cell 79 and still on page 1,
            // character 40's first is cell 80 and opens page 2. The last cell, 13999, falls on
            // page 175.
            c.page = 1 + (i * 2 + repeat - 1) / 80;
            c.scan = folder + QStringLiteral("/scan.png");
            c.file = manifest::cellFileName(ch, repeat, QString(), QString());
            c.blank = false;
            c.inkMm2 = 40;
            c.inner = QRectF(24, 24, 188, 188);
            texts.append(manifest::cellText(c));
            cell.fill(Qt::white);
            QPainter p(&cell);
            p.setPen(QPen(Qt::black, 14, Qt::SolidLine, Qt::RoundCap));
            // The strokes shift with i % 40, i % 20 and the repeat, which makes 80 different
            // drawings, so neighbouring cells never look the same.
            p.drawLine(50, 80 + i % 40, 190, 90 + repeat * 6);
            p.drawLine(118 + i % 20, 40, 110, 200);
            p.end();
            const QString path = folder + u'/' + c.file;
            // QImage::save creates no folders, so the one in the cell's path has to exist first.
            QDir().mkpath(QFileInfo(path).absolutePath());
            cell.save(path, "PNG", 90);
        }
    }
    QList<manifest::Page> pages;
    // Rounds up to (14000 + 79) / 80 = 175 pages, the highest page number given to a cell above;
    // change the 80 in both places together.
    for (int page = 1; page <= (kCharacters * 2 + 79) / 80; ++page)
        pages.append({page, folder + QStringLiteral("/scan.png"), 0.1, false, 0, {}, {}});
    const manifest::Head head{QStringLiteral("7000"), QStringLiteral("七千字"),
                              QStringLiteral("0A1B2C3D"), int(pages.size())};
    const Result<void> written = manifest::write(folder + QStringLiteral("/manifest.json"), head,
                                                 pages, {texts.join(",\n")});
    if (!written.ok()) qFatal("%s", qPrintable(written.error()));
}

// Sorts its own copy. An even count gives the upper of the two middle values, an empty list 0.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

}  // namespace

class BenchReview : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_folder;

private Q_SLOTS:
    // Qt Test runs this once before the benchmark, so writing the 14,000 images is not part of the
    // opening times.
    void initTestCase() {
        m_folder = m_dir.filePath(QStringLiteral("七千字"));
        QElapsedTimer t;
        t.start();
        writeFolder(m_folder);
        qInfo("folder of %d characters written in %.1f s", kCharacters, t.elapsed() / 1000.0);
    }

    void opensSevenThousandCharacters() {
        QList<double> opened, ranked;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            // A QPointer, because close() may already delete the controller; it then reads null
            // and the delete at the end of the round does nothing.
            QPointer<GlyphReviewWindowController> c =
                GlyphReviewWindowController::openReview({m_folder});
            QVERIFY(c);
            QVERIFY(QTest::qWaitForWindowExposed(c->window()));
            QCOMPARE(c->gridModel()->rowCount(), kCharacters);
            opened.append(double(t.nsecsElapsed()) / 1e6);
            // Turns the event loop while it waits. The clock is not restarted, so the ranking
            // figure includes the opening.
            QTRY_VERIFY_WITH_TIMEOUT(c->book().isRanked(), 120000);
            ranked.append(double(t.nsecsElapsed()) / 1e6);
            c->window()->close();
            delete c.data();
        }
        qInfo(
            "7,000 characters: window shown with its grid in %.0f ms (median of %lld; goal "
            "<= 1000 ms), ranked behind it after %.1f s",
            median(opened), opened.size(), median(ranked) / 1000.0);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Every round closes its window, and without this the last one closed would ask the
    // application to quit between rounds.
    QApplication::setQuitOnLastWindowClosed(false);
    registerAppWidgets();
    ScriptedDialogs dialogs;
    Dialogs::setBackend(&dialogs);
    BenchReview bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_review.moc"
