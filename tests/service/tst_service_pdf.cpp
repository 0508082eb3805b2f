// A template's PDF over real HTTP: every page at its paper size, the hint text as text in the
// template's font, which comes from the database, and the file made and sent as the client
// takes it, so that a client that leaves or stops reading never keeps a renderer.
#include "PaperSizes.h"
#include "ServiceFixture.h"
#include "TemplatePaths.h"
#include "render/PdfFonts.h"
#include "render/TemplatePdf.h"
#include "server/FileSender.h"
#include "server/StreamPipe.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>

#include <atomic>
#include <thread>

namespace {

const QString kPassword = QStringLiteral("临池 s3cret");
// The Kai font of the build machine; its own family is "AR PL KaitiM GB", its glyphs are
// named GBZenKai in an embedded font.
const QString kKaiFile = QStringLiteral("/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf");

QJsonObject templateParams(const QString& table, qint64 paper, qint64 direction,
                           const QString& font = {}) {
    return QJsonObject{{"Title", "临帖"},
                       {"Uid", ""},
                       {"PaperSizeTag", paper},
                       {"PaperDirectionTag", direction},
                       {"MarginL", 42.52},
                       {"MarginT", 42.52},
                       {"MarginR", 42.52},
                       {"MarginB", 56.69},
                       {"PaddingX", 6},
                       {"PaddingY", 6},
                       {"WidthOut", 56.69},
                       {"HeightOut", 56.69},
                       {"WidthInRadio", 0.8},
                       {"HeightInRadio", 0.8},
                       {"TipPosTag", 0},
                       {"TipFontName", font},
                       {"TipSize", 12},
                       {"TipOffsetX", 0},
                       {"TipOffsetY", 0},
                       {"WriteCount", 1},
                       {"GlyphConfirmBoxVisible", false},
                       {"GlyphConfirmBoxOffset", 4},
                       {"OutFrameColor", "#000000"},
                       {"InFrameColor", "#C0C0C0"},
                       {"OutFrameWidth", 1},
                       {"InFrameWidth", 0.5},
                       {"CenterVisible", false},
                       {"TianGridVisible", true},
                       {"MiGridVisible", false},
                       {"HorReflineList", QJsonArray{}},
                       {"CopyRightLogoImageHidden", false},
                       {"FontTableTitle", table}};
}

struct Download {
    int status = 0;
    QByteArray body;
    QByteArray contentType, disposition, cacheControl;
};

// A raw GET, so that the test decides how much of the answer it takes and when.
struct RawGet {
    QTcpSocket socket;
    QByteArray received;
    bool reading = true;

    RawGet(quint16 port, const QString& path, const QByteArray& cookie,
           qint64 readBufferBytes = 0) {
        // A client that reads nothing holds no more than this of the answer.
        if (readBufferBytes > 0) socket.setReadBufferSize(readBufferBytes);
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            if (reading) received += socket.readAll();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET " + QUrl(path).path(QUrl::FullyEncoded).toLatin1() +
                     " HTTP/1.1\r\nHost: x\r\nCookie: " + cookie + "\r\n\r\n");
    }
    int status() const { return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0; }
};

}  // namespace

class PdfTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SCRIBORA_INIT_TEST_DATABASE(); }
    void init();
    void cleanup();

    void everyPageAtItsPaperWithTextAndFonts_data();
    void everyPageAtItsPaperWithTextAndFonts();
    void hintFontComesFromTheDatabaseUnderItsCatalogueName();
    void pdfsMadeAtOnceAreEachWhole();
    void everyKeptRevisionHasItsPdf();
    void downloadIsNamedAfterTheTitle();
    void noPdfWithoutATemplate_data();
    void noPdfWithoutATemplate();
    void aClientThatLeavesFreesItsRenderer();
    void aClientThatStopsReadingIsCutOffAndFreesItsRenderer();
    void pdfsBeyondTheRenderersAreRefusedAsBusy();
    void shutdownDoesNotWaitForAClientThatStoppedReading();
    void pipeHoldsItsWriterWhileFull();
    void faceOfACollectionIsTheOneNamed_data();
    void faceOfACollectionIsTheOneNamed();
    void fontsLearntEarlierMayGo();

private:
    // The table of the first count GB2312 characters, uploaded under title.
    QString uploadTable(const QString& title, int count);
    // A new template of params; its address.
    QString generate(const QJsonObject& params);
    // A template whose PDF takes a while to make and fills every buffer on the way.
    QString largeTemplate();
    Download download(const QString& url);
    // The kernel takes only a little of what the service sends to a client that reads nothing,
    // rather than megabytes: the wait for the pipe to fill is short.
    void stopTakingMuch();
    // Whether the service holds a full window of an answer that its client does not take.
    bool sendingBlocked() const;
    QByteArray cookie() const;

    std::unique_ptr<ServiceFixture> m_service;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

void PdfTest::init() {
    m_service = std::make_unique<ServiceFixture>();
    QVERIFY(m_service->ready);
    m_service->addUser(QStringLiteral("lin"), kPassword, {QStringLiteral("ManuScriptGen")});
    m_nam = std::make_unique<QNetworkAccessManager>();
    QVERIFY(!m_service->login(*m_nam, QStringLiteral("lin"), kPassword).exception());
}

void PdfTest::cleanup() {
    m_nam.reset();
    m_service.reset();
}

QString PdfTest::uploadTable(const QString& title, int count) {
    const QString text =
        m_service->context->catalogue().tableText(QStringLiteral("GB2312一级"))->left(count);
    const HttpReply r =
        m_service->call(*m_nam, kTemplatePath, QStringLiteral("UploadTemplateFontTableItem"),
                        {{"Title", title},
                         {"FileName", title + QStringLiteral(".txt")},
                         {"Base64Text", QString::fromLatin1(text.toUtf8().toBase64())}});
    if (r.exception()) qWarning("upload failed: %s", qPrintable(r.message()));
    return text;
}

QString PdfTest::generate(const QJsonObject& params) {
    const HttpReply r =
        m_service->call(*m_nam, kTemplatePath, QStringLiteral("GetTemplateItem"), params);
    if (r.exception()) qWarning("generation failed: %s", qPrintable(r.message()));
    return r.object().value("TemplateUrl").toString();
}

QString PdfTest::largeTemplate() {
    // 3,755 characters six times over: 282 pages, several times what the pipe and the socket
    // buffers between the renderer and a client that reads nothing hold.
    QJsonObject params = templateParams(QStringLiteral("GB2312一级"), 0, wire::kPortrait);
    params["WriteCount"] = 6;
    return generate(params);
}

Download PdfTest::download(const QString& url) {
    QNetworkReply* reply = m_nam->get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished()) finished.wait(60000);
    Download d;
    d.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    d.body = reply->readAll();
    d.contentType = reply->rawHeader("Content-Type");
    d.disposition = reply->rawHeader("Content-Disposition");
    d.cacheControl = reply->rawHeader("Cache-Control");
    reply->deleteLater();
    return d;
}

void PdfTest::stopTakingMuch() {
    for (QTcpSocket* socket : m_service->listener->findChildren<QTcpSocket*>())
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16 * 1024);
}

bool PdfTest::sendingBlocked() const {
    for (const QTcpSocket* socket : m_service->listener->findChildren<QTcpSocket*>())
        if (socket->bytesToWrite() >= FileSender::kWindow) return true;
    return false;
}

QByteArray PdfTest::cookie() const {
    for (const QNetworkCookie& c : m_nam->cookieJar()->cookiesForUrl(QUrl(m_service->base)))
        return c.name() + '=' + c.value();
    return {};
}

void PdfTest::everyPageAtItsPaperWithTextAndFonts_data() {
    QTest::addColumn<qint64>("paper");
    QTest::addColumn<qint64>("direction");
    QTest::addColumn<int>("pages");
    // 200 characters: 80 a portrait A4 page, 72 a landscape one, 180 or 165 on A3.
    QTest::newRow("A4 portrait") << qint64(0) << wire::kPortrait << 3;
    QTest::newRow("A4 landscape") << qint64(0) << wire::kLandscape << 3;
    QTest::newRow("A3 portrait") << qint64(1) << wire::kPortrait << 2;
    QTest::newRow("A3 landscape") << qint64(1) << wire::kLandscape << 2;
}

void PdfTest::everyPageAtItsPaperWithTextAndFonts() {
    QFETCH(qint64, paper);
    QFETCH(qint64, direction);
    QFETCH(int, pages);
    const QString table = uploadTable(QStringLiteral("二百字"), 200);
    const QString url = generate(templateParams(QStringLiteral("二百字"), paper, direction));
    QVERIFY(!url.isEmpty());
    const Download pdf = download(url + wire::templatePath::kPdfFile);
    QCOMPARE(pdf.status, 200);
    QCOMPARE(pdf.contentType, QByteArray("application/pdf"));
    QCOMPARE(pdf.cacheControl, QByteArray("no-store"));
    // Fonts travel inside the file, so it prints the same anywhere.
    QVERIFY(pdf.body.contains("/FontFile"));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("t.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pdf.body);
    file.close();
    QPdfDocument document;
    QCOMPARE(document.load(file.fileName()), QPdfDocument::Error::None);
    QCOMPARE(document.pageCount(), pages);
    const QSizeF expected = *wire::pageSize(paper, direction);
    QString text;
    for (int page = 0; page < pages; ++page) {
        const QSizeF size = document.pagePointSize(page);
        QVERIFY2(qAbs(size.width() - expected.width()) <= 0.5 &&
                     qAbs(size.height() - expected.height()) <= 0.5,
                 qPrintable(QStringLiteral("page %1: %2 x %3")
                                .arg(page + 1)
                                .arg(size.width())
                                .arg(size.height())));
        const QString pageText = document.getAllText(page).text();
        QVERIFY2(pageText.contains(QStringLiteral("第 %1 / %2 页").arg(page + 1).arg(pages)),
                 qPrintable(pageText.left(200)));
        text += pageText;
    }
    // Every character is written as the hint of its cell, and reads back as text.
    for (const QChar c : table) QVERIFY2(text.contains(c), qPrintable(QString(c)));
}

void PdfTest::hintFontComesFromTheDatabaseUnderItsCatalogueName() {
    // The catalogue names the font otherwise than the file does: the PDF must still draw
    // the hints in this file, not in whatever font the machine has for an unknown name.
    QVERIFY2(QFileInfo::exists(kKaiFile), "tools/deps.sh installs fonts-arphic-gkai00mp");
    const QString copy = m_service->dir.filePath(QStringLiteral("kai.ttf"));
    QVERIFY(QFile::copy(kKaiFile, copy));
    QVERIFY(installFont(*m_service->context, QStringLiteral("临帖楷体 & 行书"), copy).ok());
    QVERIFY(QFile::remove(copy));  // the database holds the only copy the service may use

    const QString table = uploadTable(QStringLiteral("楷书"), 40);
    const QString url = generate(templateParams(QStringLiteral("楷书"), 0, wire::kPortrait,
                                                QStringLiteral("临帖楷体 & 行书")));
    QVERIFY(!url.isEmpty());
    const Download pdf = download(url + wire::templatePath::kPdfFile);
    QCOMPARE(pdf.status, 200);
    static const QRegularExpression baseFont(QStringLiteral("/BaseFont /[A-Z]{6}\\+(\\S+)"));
    QStringList fonts;
    for (auto it = baseFont.globalMatch(QString::fromLatin1(pdf.body)); it.hasNext();)
        fonts += it.next().captured(1);
    QVERIFY2(fonts.contains(QStringLiteral("GBZenKai-Medium")), qPrintable(fonts.join(", ")));
    // The footer keeps the service's own font.
    QVERIFY2(fonts.contains(QStringLiteral("NotoSansCJKsc-Regular")), qPrintable(fonts.join(", ")));
    QVERIFY(pdf.body.contains("/FontFile2"));  // the Kai font is TrueType

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("kai.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pdf.body);
    file.close();
    QPdfDocument document;
    QCOMPARE(document.load(file.fileName()), QPdfDocument::Error::None);
    const QString text = document.getAllText(0).text();
    for (const QChar c : table) QVERIFY2(text.contains(c), qPrintable(QString(c)));

    // The copy the renderer reads is its owner's only, and made once.
    const QDir cache(m_service->context->folder().fontCacheDir());
    const QFileInfoList copies = cache.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    const QDateTime written = copies.first().lastModified();
    QCOMPARE(download(url + wire::templatePath::kPdfFile).status, 200);
    QCOMPARE(QFileInfo(copies.first().filePath()).lastModified(), written);
}

void PdfTest::pdfsMadeAtOnceAreEachWhole() {
    // Two renderers share fontconfig, pango and cairo: neither may spoil the other's file, and
    // a font new to both is learnt once.
    QVERIFY(QFileInfo::exists(kKaiFile));
    const QString copy = m_service->dir.filePath(QStringLiteral("kai.ttf"));
    QVERIFY(QFile::copy(kKaiFile, copy));
    QVERIFY(installFont(*m_service->context, QStringLiteral("楷体"), copy).ok());
    const QString table = uploadTable(QStringLiteral("三百字"), 300);
    const QStringList urls{generate(templateParams(QStringLiteral("三百字"), 0, wire::kPortrait,
                                                   QStringLiteral("楷体"))),
                           generate(templateParams(QStringLiteral("三百字"), 1, wire::kLandscape,
                                                   QStringLiteral("楷体")))};
    std::vector<QNetworkReply*> replies;
    for (const QString& url : urls)
        replies.push_back(m_nam->get(QNetworkRequest(QUrl(url + wire::templatePath::kPdfFile))));
    for (QNetworkReply* reply : replies) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) QVERIFY(finished.wait(60000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("t.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
        file.close();
        QPdfDocument document;
        QCOMPARE(document.load(file.fileName()), QPdfDocument::Error::None);
        QString text;
        for (int page = 0; page < document.pageCount(); ++page)
            text += document.getAllText(page).text();
        for (const QChar c : table) QVERIFY2(text.contains(c), qPrintable(QString(c)));
        QVERIFY(body.contains("GBZenKai"));
    }
}

void PdfTest::everyKeptRevisionHasItsPdf() {
    // Portrait first, then landscape: each revision's PDF stays as that revision was.
    uploadTable(QStringLiteral("十字"), 10);
    QJsonObject params = templateParams(QStringLiteral("十字"), 0, wire::kPortrait);
    const QString url = generate(params);
    QVERIFY(!url.isEmpty());
    const QString uid = QUrl(url).path().split(u'/').at(4);
    params["Uid"] = uid;
    params["PaperDirectionTag"] = wire::kLandscape;
    QCOMPARE(generate(params), url);
    const QList<KeptRevision> kept = m_service->context->templates().revisions(uid);
    QCOMPARE(kept.size(), 2);
    const auto firstPageSize = [this](const QString& address) -> QSizeF {
        const Download pdf = download(address);
        if (pdf.status != 200) return {};
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("r.pdf")));
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(pdf.body);
        file.close();
        QPdfDocument document;
        if (document.load(file.fileName()) != QPdfDocument::Error::None) return {};
        return document.pagePointSize(0);
    };
    const QSizeF landscape = *wire::pageSize(0, wire::kLandscape);
    const QSizeF portrait = *wire::pageSize(0, wire::kPortrait);
    QCOMPARE(firstPageSize(url + wire::templatePath::kPdfFile).toSize(), landscape.toSize());
    QCOMPARE(
        firstPageSize(url + "r/" + kept.at(0).id + '/' + wire::templatePath::kPdfFile).toSize(),
        landscape.toSize());
    QCOMPARE(
        firstPageSize(url + "r/" + kept.at(1).id + '/' + wire::templatePath::kPdfFile).toSize(),
        portrait.toSize());
    QCOMPARE(download(url + "r/0badc0de/" + wire::templatePath::kPdfFile).status, 404);
}

void PdfTest::downloadIsNamedAfterTheTitle() {
    uploadTable(QStringLiteral("十字"), 10);
    QJsonObject params = templateParams(QStringLiteral("十字"), 0, wire::kPortrait);
    params["Title"] = QStringLiteral("楷书 \"练习\" 1/2\r\nX-Evil: 1");
    const QString url = generate(params);
    QVERIFY(!url.isEmpty());
    const Download pdf = download(url + wire::templatePath::kPdfFile);
    QCOMPARE(pdf.status, 200);
    QVERIFY2(pdf.disposition.startsWith("attachment; "), pdf.disposition.constData());
    // The UTF-8 name, percent-encoded, and a plain one for clients that do not read it.
    static const QRegularExpression utf8Name(QStringLiteral("filename\\*=UTF-8''([^;\\s]+)"));
    const auto utf8 = utf8Name.match(QString::fromLatin1(pdf.disposition));
    QVERIFY2(utf8.hasMatch(), pdf.disposition.constData());
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(utf8.captured(1).toLatin1())),
             QStringLiteral("楷书 \"练习\" 1_2__X-Evil: 1.pdf"));
    QVERIFY2(pdf.disposition.contains("filename=\"1_2__X-Evil 1.pdf\""),
             pdf.disposition.constData());
}

void PdfTest::noPdfWithoutATemplate_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown template")
        << QStringLiteral("/templates/0f0f0f0f-0000-4000-8000-000000000000/template.pdf") << 404;
    QTest::newRow("not a uid") << QStringLiteral("/templates/x/template.pdf") << 404;
    QTest::newRow("below a page") << QStringLiteral("/templates/UID/pages/template.pdf") << 404;
    QTest::newRow("another template's link")
        << QStringLiteral("/t/KEY/templates/0f0f0f0f-0000-4000-8000-000000000000/template.pdf")
        << 404;
}

void PdfTest::noPdfWithoutATemplate() {
    QFETCH(QString, path);
    QFETCH(int, status);
    uploadTable(QStringLiteral("十字"), 10);
    const QString url = generate(templateParams(QStringLiteral("十字"), 0, wire::kPortrait));
    const QStringList parts = QUrl(url).path().split(u'/');  // /t/<key>/templates/<uid>/
    path.replace(QStringLiteral("UID"), parts.at(4)).replace(QStringLiteral("KEY"), parts.at(2));
    QCOMPARE(download(m_service->base + path).status, status);
    QVERIFY(!m_service->server->hasCallsInFlight());
}

void PdfTest::aClientThatLeavesFreesItsRenderer() {
    const QString url = largeTemplate();
    QVERIFY(!url.isEmpty());
    for (int i = 0; i < HttpServer::kRenderThreads + 1; ++i) {
        RawGet leaving(m_service->port, url + wire::templatePath::kPdfFile, cookie());
        QTRY_VERIFY(leaving.received.size() > 64 * 1024);
        QCOMPARE(leaving.status(), 200);
        // Sent as it is made: its length is not known before its end.
        const QByteArray head = leaving.received.left(leaving.received.indexOf("\r\n\r\n"));
        QVERIFY2(head.contains("\r\nTransfer-Encoding: chunked\r\n"), head.constData());
        QVERIFY2(!head.contains("Content-Length"), head.constData());
        // Well before its end: the renderer is still at it when the client goes.
        QVERIFY(m_service->server->hasCallsInFlight());
        leaving.socket.abort();
        QTRY_VERIFY(!m_service->server->hasCallsInFlight());
    }
    uploadTable(QStringLiteral("十字"), 10);
    const QString small = generate(templateParams(QStringLiteral("十字"), 0, wire::kPortrait));
    const Download pdf = download(small + wire::templatePath::kPdfFile);
    QCOMPARE(pdf.status, 200);
    QVERIFY(pdf.body.startsWith("%PDF-"));
    QVERIFY(pdf.body.trimmed().endsWith("%%EOF"));
}

void PdfTest::aClientThatStopsReadingIsCutOffAndFreesItsRenderer() {
    m_service->listener->setTimeouts(10000, 500);
    const QString url = largeTemplate();
    RawGet stalled(m_service->port, url + wire::templatePath::kPdfFile, cookie(), 16 * 1024);
    QTRY_VERIFY(stalled.received.size() > 0);
    stalled.reading = false;
    stopTakingMuch();
    // Nothing more goes out, so the connection meets the idle time-out, and the renderer,
    // which waited for room, stops.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->listener->openConnections(), 0, 30000);
    QTRY_VERIFY(!m_service->server->hasCallsInFlight());
}

void PdfTest::pdfsBeyondTheRenderersAreRefusedAsBusy() {
    uploadTable(QStringLiteral("十字"), 10);
    const QString small = generate(templateParams(QStringLiteral("十字"), 0, wire::kPortrait));
    const QString url = largeTemplate();
    std::vector<std::unique_ptr<RawGet>> held;
    for (int i = 0; i < HttpServer::kRenderThreads; ++i) {
        held.push_back(std::make_unique<RawGet>(m_service->port, url + wire::templatePath::kPdfFile,
                                                cookie(), 16 * 1024));
        QTRY_VERIFY(held.back()->status() == 200);
        held.back()->reading = false;
    }
    const Download refused = download(url + wire::templatePath::kPdfFile);
    QCOMPARE(refused.status, 503);
    // Pages still come: they wait for a renderer rather than being refused.
    QCOMPARE(download(url + QStringLiteral("pages/1.svg")).status, 200);
    held.clear();
    QTRY_VERIFY(!m_service->server->hasCallsInFlight());
    QCOMPARE(download(small + wire::templatePath::kPdfFile).status, 200);
}

void PdfTest::shutdownDoesNotWaitForAClientThatStoppedReading() {
    const QString url = largeTemplate();
    RawGet stalled(m_service->port, url + wire::templatePath::kPdfFile, cookie(), 16 * 1024);
    QTRY_VERIFY(stalled.received.size() > 0);
    stalled.reading = false;
    stopTakingMuch();
    // The service's side of the connection is full: nothing it makes goes out any more.
    // The service's side of the connection is full: nothing it makes goes out any more.
    QTRY_VERIFY(sendingBlocked());
    QVERIFY(m_service->server->hasCallsInFlight());
    // Taking the server down closes the PDF, so its renderer ends rather than waiting on.
    QElapsedTimer clock;
    clock.start();
    m_service.reset();
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void PdfTest::pipeHoldsItsWriterWhileFull() {
    StreamPipe pipe;
    const QByteArray piece(StreamPipe::kCapacity / 4, 'p');
    std::atomic<int> written{0};
    std::atomic<bool> refused{false};
    std::thread writer([&] {
        for (int i = 0; i < 8; ++i) {
            if (!pipe.write(piece.constData(), piece.size())) {
                refused = true;
                return;
            }
            ++written;
        }
        pipe.finish(true);
    });
    QTRY_COMPARE(written.load(), 4);
    QCOMPARE(pipe.available(), StreamPipe::kCapacity);
    // Room for one more piece lets exactly one more in.
    QByteArray taken(piece.size(), Qt::Uninitialized);
    QCOMPARE(pipe.read(taken.data(), taken.size()), qint64(piece.size()));
    QTRY_COMPARE(written.load(), 5);
    QCOMPARE(pipe.available(), StreamPipe::kCapacity);
    QVERIFY(!pipe.complete());
    // The reader going lets the waiting writer go, and it writes nothing more.
    pipe.close();
    writer.join();
    QVERIFY(refused);
    QCOMPARE(written.load(), 5);

    // A stream read to its end is complete; one whose writer failed is not.
    for (const bool whole : {true, false}) {
        auto shared = std::make_shared<StreamPipe>();
        StreamPipeDevice device(shared);
        QSignalSpy ready(&device, &QIODevice::readyRead);
        char byte = 0;
        QCOMPARE(device.read(&byte, 1), qint64(0));
        std::thread([&] {
            shared->write("%PDF", 4);
            shared->finish(whole);
        }).join();
        QTRY_VERIFY(!ready.isEmpty());
        QCOMPARE(device.readAll(), QByteArray("%PDF"));
        QCOMPARE(device.read(&byte, 1), qint64(-1));
        QCOMPARE(device.atEnd(), whole);
    }
}

namespace {

// The fonts embedded in a PDF of a few hints drawn in family.
QStringList embeddedFonts(const QString& family) {
    TemplateParams p = sampleTemplateParams(QStringLiteral("永字"));
    p.CopyRightLogoImageHidden = true;
    const Result<TemplateSource> source = templateSource(p.toJson(), QStringLiteral("永字八法"));
    if (!source.ok()) return {};
    QByteArray pdf;
    const Result<void> made = writeTemplatePdf(*source, family, [&pdf](const char* d, qint64 n) {
        pdf.append(d, n);
        return true;
    });
    if (!made.ok()) return {};
    static const QRegularExpression baseFont(QStringLiteral("/BaseFont /[A-Z]{6}\\+(\\S+)"));
    QStringList fonts;
    for (auto it = baseFont.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        fonts += it.next().captured(1);
    return fonts;
}

}  // namespace

void PdfTest::faceOfACollectionIsTheOneNamed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("embedded");
    // The catalogue's name picks the face of a collection; a name of none, the first face.
    QTest::newRow("TC") << "Noto Sans CJK TC"
                        << "NotoSansCJKtc-Regular";
    QTest::newRow("KR") << "noto sans cjk kr"
                        << "NotoSansCJKkr-Regular";
    QTest::newRow("other name") << "无衬线"
                                << "NotoSansCJKjp-Regular";
}

void PdfTest::faceOfACollectionIsTheOneNamed() {
    QFETCH(QString, name);
    QFETCH(QString, embedded);
    const QString collection =
        QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    QVERIFY2(QFileInfo::exists(collection), "tools/deps.sh installs fonts-noto-cjk");
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("cjk.ttc"));
    QVERIFY(QFile::copy(collection, copy));
    const std::optional<QString> family = pdffonts::familyOf(copy, name);
    QVERIFY(family);
    const QStringList fonts = embeddedFonts(*family);
    QVERIFY2(fonts.contains(embedded), qPrintable(fonts.join(", ")));
}

void PdfTest::fontsLearntEarlierMayGo() {
    // The copy of a font the renderer learnt goes with its data folder; fonts learnt after
    // must still come.
    QTemporaryDir gone, kept;
    const QString first = gone.filePath(QStringLiteral("a.ttf"));
    const QString second = kept.filePath(QStringLiteral("b.ttf"));
    QVERIFY(QFile::copy(kKaiFile, first) && QFile::copy(kKaiFile, second));
    QVERIFY(pdffonts::familyOf(first, QStringLiteral("甲")));
    QVERIFY(gone.remove());
    const std::optional<QString> family = pdffonts::familyOf(second, QStringLiteral("乙"));
    QVERIFY(family);
    QVERIFY(embeddedFonts(*family).contains(QStringLiteral("GBZenKai-Medium")));
    // A file fontconfig cannot read has no family.
    QFile notAFont(kept.filePath(QStringLiteral("c.ttf")));
    QVERIFY(notAFont.open(QIODevice::WriteOnly));
    notAFont.write(ServiceFixture::standInFontBytes());
    notAFont.close();
    QVERIFY(!pdffonts::familyOf(notAFont.fileName(), QStringLiteral("丙")));
}

QTEST_MAIN(PdfTest)
#include "tst_service_pdf.moc"
