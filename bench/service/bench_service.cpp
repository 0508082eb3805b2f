// Benchmarks of the reference service against its goals. The service runs on a thread of
// its own, as in production; the client side is Qt's network stack on the main thread.
#include "Gb2312.h"
#include "auth/PasswordHasher.h"
#include "layout/CharacterTable.h"
#include "layout/PageLayout.h"
#include "render/PageRenderer.h"
#include "render/TemplatePdf.h"
#include "server/HttpServer.h"
#include "server/Seeder.h"
#include "server/ServiceContext.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSemaphore>
#include <QTcpServer>

#include <QTemporaryDir>
#include <QThread>
#include "server/GuardedTcpServer.h"

namespace {

// Sent as AppKey in every body that callBody builds.
const char* const kAppKey = "D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D";

// A seeded service with one user, on its own thread and a free loopback port.
class ServiceThread : public QThread {
public:
    // The context, the server and its socket are all created here, so they belong to this thread
    // and exec() serves their events. When quit() ends exec(), they are destroyed here too, the
    // server before the context it refers to.
    void run() override {
        qputenv("SCRIBORA_SERVICE_FAST_HASH", "1");
        ServiceContext context(m_dir.path());
        // A failure here or in adding the user is only logged; the thread still reaches the
        // release of m_ready, so the waiting main thread does not hang.
        if (const Result<void> seeded = seedIfNew(context); !seeded.ok())
            qWarning("seeding failed: %s", qPrintable(seeded.error()));
        Account a;
        a.uid = QStringLiteral("bench");
        a.funcMenus = {QStringLiteral("ManuScriptGen")};
        a.passwordHash = PasswordHasher::hash(QStringLiteral("bench"));
        if (const Result<void> added = context.accounts().add(a); !added.ok())
            qWarning("adding the user failed: %s", qPrintable(added.error()));
        HttpServer server(context);
        auto* tcp = new GuardedTcpServer(&server);
        // Port 0 lets the system pick a free port, so the real number can be read only after
        // listen(), and the public URL can be set only after that.
        tcp->listen(QHostAddress::LocalHost, 0);
        server.listen(tcp);
        port = tcp->serverPort();
        context.setPublicUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        // Released once port is set, which makes it safe for the main thread to read port after
        // waitReady(). Connections made before exec() runs wait in the socket's queue.
        m_ready.release();
        exec();
    }
    // To be called once: the semaphore is released a single time, and a second acquire would block
    // for good.
    void waitReady() { m_ready.acquire(); }
    quint16 port = 0;

private:
    QTemporaryDir m_dir;
    QSemaphore m_ready;
};

// The first call starts the thread and returns when its port is known; later calls return the same
// thread. A benchmark therefore needs no setup of its own beyond asking for a request.
ServiceThread* service() {
    static ServiceThread* thread = [] {
        auto* t = new ServiceThread;
        t->start();
        t->waitReady();
        return t;
    }();
    return thread;
}

QByteArray callBody(const QString& method, const QJsonObject& params = {}) {
    return QJsonDocument(QJsonObject{{"Method", method}, {"AppKey", kAppKey}, {"Params", params}})
        .toJson(QJsonDocument::Compact);
}

QNetworkRequest request(const char* path) {
    QNetworkRequest r(QUrl(
        QStringLiteral("http://127.0.0.1:%1%2").arg(service()->port).arg(QLatin1String(path))));
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return r;
}

// Makes Qt's asynchronous post blocking with a local event loop. The reply can still be read after
// deleteLater(), since the deletion waits for control to return to an event loop. Network errors
// are not reported: the caller has to judge by the body.
QByteArray blockingPost(QNetworkAccessManager& nam, const char* path, const QByteArray& body) {
    QNetworkReply* reply = nam.post(request(path), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->readAll();
}

// The reply is dropped; what counts is the session cookie left in the manager's jar, so later
// calls must use the same manager or a copy of its cookies.
void logIn(QNetworkAccessManager& nam) {
    blockingPost(nam, "/userauthmanagement/userloginmanagerhandler.ashx",
                 callBody("Login", {{"Uid", "bench"}, {"Pwd", "bench"}}));
}

TemplateParams gb2312Params() {
    TemplateParams p = sampleTemplateParams(QStringLiteral("GB2312"));
    p.GlyphConfirmBoxVisible = true;
    p.CenterVisible = true;
    p.HorReflineList = {14, 28, 42};
    return p;
}

// GetTemplateItem for the whole GB2312 table (6,763 characters, 85 A4 pages), over HTTP:
// validation, layout, rendering, writing the pages and storing the record.
void BM_GetTemplateItemGB2312(benchmark::State& state) {
    QNetworkAccessManager nam;
    logIn(nam);
    QJsonObject params = gb2312Params().toJson();
    const QByteArray body = callBody("GetTemplateItem", params);
    for (auto _ : state) {
        const QByteArray reply =
            blockingPost(nam, "/templatemanagement/templatemanagerhandler.ashx", body);
        // A plain text match, so it relies on the service writing compact JSON without a space
        // after the colon.
        if (!reply.contains("\"Exception\":false")) state.SkipWithError(reply.constData());
    }
    // Written by hand, not read from the reply: 6763 characters at 80 to a page are 84.5, so 85
    // pages. It has to follow any change to gb2312Params() that alters the cells per page.
    state.counters["pages"] = 85;
}
BENCHMARK(BM_GetTemplateItemGB2312)->Unit(benchmark::kMillisecond)->Iterations(20);

// One full A4 page (80 cells with frames, Tian grid, centre, reference lines, boxes, hints).
void BM_RenderOnePage(benchmark::State& state) {
    const TemplateParams p = gb2312Params();
    const QList<char32_t> chars = tableCharacters(wire::gb2312Hanzi(false));
    const auto layout = planLayout(p, chars.size());
    const PageContext context{QStringLiteral("Noto Sans CJK SC"), p.Title, p.Uid};
    qint64 bytes = 0;
    for (auto _ : state) {
        // Page index 0 is the first page, which the table fills completely; the last one would
        // hold only 43 cells.
        const QByteArray svg = renderPageSvg(p, *layout, chars, 0, context);
        bytes += svg.size();
        benchmark::DoNotOptimize(svg.constData());
    }
    state.counters["cells"] = layout->cellsPerPage();
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RenderOnePage)->Unit(benchmark::kMicrosecond);

// The GB2312 template (85 A4 pages, the sample's Noto font for the hints) as one PDF, drawn by
// librsvg onto cairo's PDF surface, fonts subset and embedded; no network.
void BM_TemplatePdfGB2312(benchmark::State& state) {
    TemplateParams p = gb2312Params();
    p.TipFontName = QStringLiteral("Noto Sans CJK SC");
    // Prepared once outside the loop, so the timing covers only the writing of the PDF.
    const Result<TemplateSource> source = templateSource(p.toJson(), wire::gb2312Hanzi(false));
    qint64 bytes = 0;
    for (auto _ : state) {
        // The sink adds up the sizes and keeps none of the data, so it adds next to nothing to the
        // time.
        const Result<void> made = writeTemplatePdf(*source, {}, [&](const char*, qint64 size) {
            bytes += size;
            return true;
        });
        if (!made.ok()) state.SkipWithError(qPrintable(made.error()));
    }
    state.counters["pages"] = source->layout.pageCount;
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TemplatePdfGB2312)->Unit(benchmark::kMillisecond)->Iterations(3);

// GetTemplateFontList throughput with 8 connections, each with one call in flight.
void BM_FontListEightConnections(benchmark::State& state) {
    constexpr int kConnections = 8;
    constexpr int kCallsPerRound = 2000;
    // One manager per connection: a single one would share its own small pool of connections to
    // the host among all calls. Each has its own cookie jar, so the one login is copied into all
    // eight.
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    QNetworkAccessManager login;
    logIn(login);
    const QUrl root(QStringLiteral("http://127.0.0.1:%1/").arg(service()->port));
    for (int i = 0; i < kConnections; ++i) {
        clients.push_back(std::make_unique<QNetworkAccessManager>());
        clients.back()->cookieJar()->setCookiesFromUrl(login.cookieJar()->cookiesForUrl(root),
                                                       root);
    }
    const QByteArray body = callBody("GetTemplateFontList");
    qint64 calls = 0, failures = 0;
    for (auto _ : state) {
        int started = 0, finished = 0;
        QEventLoop loop;
        // Each finished call starts the next on the same manager, which keeps one call in flight
        // per client. The lambdas hold next, loop and the counters by reference; that works
        // because the loop ends only after all 2,000 replies have been handled.
        std::function<void(QNetworkAccessManager*)> next = [&](QNetworkAccessManager* nam) {
            if (started == kCallsPerRound) return;
            ++started;
            QNetworkReply* reply =
                nam->post(request("/templatemanagement/templatemanagerhandler.ashx"), body);
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, nam] {
                // A good answer is a JSON array, so anything not starting with a bracket counts as
                // failed, such as an error object sent with status 200.
                if (reply->error() != QNetworkReply::NoError || !reply->readAll().startsWith('['))
                    ++failures;
                reply->deleteLater();
                // The last eight replies find started already at 2,000, so their next() returns at
                // once and only the final one ends the loop.
                if (++finished == kCallsPerRound) loop.quit();
                next(nam);
            });
        };
        for (auto& c : clients) next(c.get());
        loop.exec();
        calls += kCallsPerRound;
    }
    if (failures) state.SkipWithError("some calls failed");
    state.SetItemsProcessed(calls);
    state.counters["calls_per_s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
}
// The main thread mostly waits for the service, so the rates are taken over wall clock time and
// not over its CPU time.
BENCHMARK(BM_FontListEightConnections)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ends the service thread's event loop and waits until its server and context are gone, while
    // the application object still exists. If no benchmark used the service, the first call here
    // starts it.
    service()->quit();
    service()->wait();
    return 0;
}
