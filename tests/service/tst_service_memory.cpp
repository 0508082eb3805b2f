// Memory that clients who pay nothing for it could make the service hold: many large bodies
// at once, and a huge layout that many clients ask for and never read. Measured from the
// outside, as the resident size of the process the service runs in.
#include "ServiceFixture.h"

#include <QTest>
#include <QTimer>

namespace {

const QString kPassword = QStringLiteral("墨池 s3cret");

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// The address sanitizer keeps freed memory in quarantine: resident sizes then say nothing.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

// The largest resident size seen while it lives, sampled as the event loop turns.
struct PeakMemory {
    const qint64 before = residentBytes();
    qint64 peak = before;
    QTimer timer;
    PeakMemory() {
        QObject::connect(&timer, &QTimer::timeout, &timer,
                         [this] { peak = qMax(peak, residentBytes()); });
        timer.start(10);
    }
    qint64 grown() {
        peak = qMax(peak, residentBytes());
        return peak - before;
    }
};

// A client that sends a body of bodyBytes a piece at a time, as the socket takes it, so that
// the client itself holds little of it.
struct BodySender {
    QTcpSocket socket;
    QByteArray received;
    qint64 left;

    BodySender(quint16 port, qint64 bodyBytes) : left(bodyBytes) {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, [this] { more(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        socket.write(
            "POST /templatemanagement/templatemanagerhandler.ashx HTTP/1.1\r\n"
            "Host: x\r\nContent-Type: application/json\r\nContent-Length: " +
            QByteArray::number(bodyBytes) + "\r\n\r\n");
        more();
    }
    void more() {
        static const QByteArray piece(256 * 1024, 'x');  // not JSON
        while (left > 0 && socket.state() == QAbstractSocket::ConnectedState &&
               socket.bytesToWrite() < piece.size()) {
            const qint64 n = qMin<qint64>(left, piece.size());
            socket.write(piece.constData(), n);
            left -= n;
        }
    }
    bool done() const {
        return socket.state() == QAbstractSocket::UnconnectedState || received.contains("\r\n\r\n");
    }
    int status() const { return received.mid(9, 3).toInt(); }
};

using Clients = std::vector<std::unique_ptr<QTcpSocket>>;

// count clients that GET path and take no more than its first few bytes.
Clients unreadRequests(quint16 port, const QByteArray& path, int count) {
    Clients clients;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setReadBufferSize(4096);
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->waitForConnected(5000);
        socket->write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        clients.push_back(std::move(socket));
    }
    return clients;
}

bool allHaveFirstBytes(const Clients& clients) {
    return std::all_of(clients.begin(), clients.end(),
                       [](const auto& s) { return s->bytesAvailable() > 0; });
}

}  // namespace

class MemoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SCRIBORA_INIT_TEST_DATABASE(); }
    void init();
    void bodiesInFlightShareOneBudget();
    void unreadLayoutsShareOneCopy();
    void stalledLayoutDownloadsAreCutAndShed();

private:
    // A template of some hundred thousand cells; gives its link.
    QString hugeTemplateLink();

    std::unique_ptr<ServiceFixture> m_service;
};

void MemoryTest::init() {
    m_service = std::make_unique<ServiceFixture>();
    QVERIFY(m_service->ready);
}

QString MemoryTest::hugeTemplateLink() {
    m_service->addUser(QStringLiteral("amy"), kPassword, {QStringLiteral("ManuScriptGen")});
    QNetworkAccessManager nam;
    if (m_service->login(nam, QStringLiteral("amy"), kPassword).exception()) return {};
    // The 3,755 characters of the seeded table, forty times each.
    const QJsonObject params{{"Title", "大模板"},
                             {"Uid", ""},
                             {"PaperSizeTag", 0},
                             {"PaperDirectionTag", 0},
                             {"MarginL", 20},
                             {"MarginT", 20},
                             {"MarginR", 20},
                             {"MarginB", 30},
                             {"PaddingX", 1},
                             {"PaddingY", 1},
                             {"WidthOut", 18},
                             {"HeightOut", 18},
                             {"WidthInRadio", 0.8},
                             {"HeightInRadio", 0.8},
                             {"TipPosTag", 0},
                             {"TipFontName", ""},
                             {"TipSize", 0},
                             {"TipOffsetX", 0},
                             {"TipOffsetY", 0},
                             {"WriteCount", 40},
                             {"GlyphConfirmBoxVisible", false},
                             {"GlyphConfirmBoxOffset", 0},
                             {"OutFrameColor", "#000000"},
                             {"InFrameColor", "#C0C0C0"},
                             {"OutFrameWidth", 1},
                             {"InFrameWidth", 0.5},
                             {"CenterVisible", false},
                             {"TianGridVisible", false},
                             {"MiGridVisible", false},
                             {"HorReflineList", QJsonArray{}},
                             {"CopyRightLogoImageHidden", true},
                             {"FontTableTitle", "GB2312一级"}};
    const HttpReply made = m_service->call(nam, kTemplatePath, "GetTemplateItem", params);
    if (made.exception()) qWarning("no template: %s", qPrintable(made.message()));
    return made.object().value("TemplateUrl").toString();
}

void MemoryTest::bodiesInFlightShareOneBudget() {
    // Forty bodies of 16,000,000 bytes at once, none of them JSON: held whole, they would
    // take 640 MB.
    PeakMemory memory;
    std::vector<std::unique_ptr<BodySender>> senders;
    for (int i = 0; i < 40; ++i)
        senders.push_back(std::make_unique<BodySender>(m_service->port, 16000000));
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(senders.begin(), senders.end(), [](const auto& s) { return s->done(); }),
        60000);
    const qint64 grown = memory.grown();
    QVERIFY2(!kMemoryMeasurable || grown < 256LL * 1024 * 1024,
             qPrintable(QStringLiteral("%1 MiB for forty bodies of 16 MB").arg(grown >> 20)));
    // Those within the budget were read and answered; the others were told to come back.
    int refused = 0, answered = 0;
    for (const auto& s : senders) {
        if (s->status() == 503) ++refused;
        if (s->status() == 400) ++answered;
    }
    QVERIFY2(refused > 0 && answered > 0,
             qPrintable(QStringLiteral("%1 answered, %2 refused").arg(answered).arg(refused)));
    senders.clear();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->listener->bodyBytesHeld(), 0, 10000);
    // With the bodies gone, a body is taken again.
    BodySender again(m_service->port, 16000000);
    QTRY_VERIFY_WITH_TIMEOUT(again.done(), 30000);
    QCOMPARE(again.status(), 400);
}

void MemoryTest::unreadLayoutsShareOneCopy() {
    const QString link = hugeTemplateLink();
    QVERIFY(!link.isEmpty());
    const QByteArray path = QUrl(link).path().toLatin1() + "layout.json";
    QNetworkAccessManager nam;
    const HttpReply whole = m_service->get(nam, QString::fromLatin1(path));
    QCOMPARE(whole.status, 200);
    const qint64 layoutBytes = whole.body.size();
    QVERIFY2(layoutBytes > 8 * 1024 * 1024, qPrintable(QString::number(layoutBytes)));

    // Twenty clients ask for it and read no more than its first bytes.
    PeakMemory memory;
    const auto clients = unreadRequests(m_service->port, path, 20);
    QTRY_VERIFY_WITH_TIMEOUT(allHaveFirstBytes(clients), 30000);
    for (const auto& socket : clients) QCOMPARE(socket->peek(12), QByteArray("HTTP/1.1 200"));
    const qint64 grown = memory.grown();
    QVERIFY2(!kMemoryMeasurable || grown < 4 * layoutBytes,
             qPrintable(QStringLiteral("%1 MiB for twenty unread layouts of %2 MiB")
                            .arg(grown >> 20)
                            .arg(layoutBytes >> 20)));
}

void MemoryTest::stalledLayoutDownloadsAreCutAndShed() {
    const QString link = hugeTemplateLink();
    QVERIFY(!link.isEmpty());
    const QByteArray path = QUrl(link).path().toLatin1() + "layout.json";
    m_service->listener->setMaxConnections(3);
    m_service->listener->setTimeouts(1500, 1500);
    const auto stalled = unreadRequests(m_service->port, path, 3);
    QTRY_VERIFY_WITH_TIMEOUT(allHaveFirstBytes(stalled), 30000);
    // At the cap, a fresh client is answered: a stalled download makes room.
    QTcpSocket fresh;
    QByteArray answer;
    connect(&fresh, &QTcpSocket::readyRead, &fresh, [&] { answer += fresh.readAll(); });
    fresh.connectToHost(QHostAddress::LocalHost, m_service->port);
    QVERIFY(fresh.waitForConnected(5000));
    fresh.write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(answer.contains("\"status\":\"ok\""), 5000);
    // And the ones that stay stalled meet the idle time-out. (The clients, reading nothing,
    // would not notice: the service's count tells.)
    QTRY_COMPARE_WITH_TIMEOUT(m_service->listener->openConnections(), 0, 15000);
}

QTEST_MAIN(MemoryTest)
#include "tst_service_memory.moc"
