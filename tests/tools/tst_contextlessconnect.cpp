/*
 * Scans C++ sources below the folder named by SCRIBORA_SOURCE_DIR for connect calls with a functor
 * and no context, and fails with a list of them. contextless() finds the calls with a regular
 * expression and has arguments() split each argument list. One test feeds it the real files, the
 * other short samples with known counts. It sees text, not types, so the number of arguments and a
 * leading & decide.
 */
#include <QDirIterator>
#include <QFile>
#include <QtTest>

// Every connection to a functor names a context object, so it ends with that object and never
// runs against a window that is gone. (Qt checks this itself only from 6.7 on.)
class TestContextlessConnect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFunctorConnectionHasAContext();
    void theScannerFindsThem_data();
    void theScannerFindsThem();

public:
    // The connect calls in source that take a signal and a functor but no context.
    static QStringList contextless(const QString& source);
};

namespace {

// The top-level arguments of the call whose "(" is at open; empty when it never closes.
QStringList arguments(const QString& s, qsizetype open) {
    QStringList args;
    QString current;
    // Depth is 1 between the call's own brackets, and only commas there separate arguments: (a,
    // f(b, c)) gives "a" and "f(b, c)".
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"' || c == u'\'') {  // skip a literal whole
            // A backslash skips two characters, so an escaped quote does not end the literal.
            // Commas and brackets inside it are never counted.
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != c) j += s[j] == u'\\' ? 2 : 1;
            current += s.mid(i, j - i + 1);
            i = j;
            continue;
        }
        if (c == u'(' || c == u'[' || c == u'{') {
            // The call's own opening bracket is not part of the first argument.
            if (depth++ == 0) continue;
        } else if (c == u')' || c == u']' || c == u'}') {
            // The last argument has no comma after it, so the closing bracket stores it.
            if (--depth == 0) {
                args << current.trimmed();
                return args;
            }
        } else if (c == u',' && depth == 1) {
            args << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    return {};
}

}  // namespace

QStringList TestContextlessConnect::contextless(const QString& source) {
    // The lookbehind rejects disconnect( as well as member calls such as socket.connect( or
    // socket->connect(.
    static const QRegularExpression call(
        QStringLiteral("(?<![\\w.>])(?:QObject::)?connect\\s*\\("));
    QStringList found;
    for (auto it = call.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The match ends just after the opening bracket, so one step back is where arguments()
        // must start.
        const QStringList args = arguments(source, m.capturedEnd() - 1);
        // With three arguments the third is the functor; a context or a member slot makes four.
        // SIGNAL() calls do not start with &. An unclosed call yields no arguments and is passed
        // over.
        if (args.size() == 3 && args[1].startsWith(u'&')) found << args.join(QStringLiteral(", "));
    }
    return found;
}

void TestContextlessConnect::everyFunctorConnectionHasAContext() {
    const QString root = qEnvironmentVariable("SCRIBORA_SOURCE_DIR");
    QVERIFY(!root.isEmpty());
    QStringList faults;
    int files = 0;
    for (const char* folder : {"app", "platform", "client", "entity", "chartable", "cli", "wire",
                               "service", "tests", "bench"}) {
        QDirIterator it(root + u'/' + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // This file's own samples contain the very calls being looked for.
            if (path.endsWith(QLatin1String("tst_contextlessconnect.cpp"))) continue;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            ++files;
            for (const QString& call : contextless(QString::fromUtf8(f.readAll())))
                faults << path.mid(root.size() + 1) + QStringLiteral(": connect(") + call + u')';
        }
    }
    // A wrong root or missing folders would yield no files and so no faults; the count keeps that
    // from passing.
    QVERIFY(files > 50);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestContextlessConnect::theScannerFindsThem_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("found");
    QTest::newRow("lambda, no context") << "connect(b, &QPushButton::clicked, [] { f(); });" << 1;
    QTest::newRow("with context") << "connect(b, &QPushButton::clicked, this, [this] { f(); });"
                                  << 0;
    QTest::newRow("QObject::, no context")
        << "QObject::connect(t, &QTimer::timeout, [x, y] { g(x, \",\"); });" << 1;
    QTest::newRow("member slot") << "connect(a, &A::s, b, &B::t);" << 0;
    QTest::newRow("old style") << "connect(a, SIGNAL(s()), SLOT(t()));" << 0;
    QTest::newRow("disconnect") << "disconnect(a, &A::s, nullptr);" << 0;
    // The commas inside std::bind are at depth 2, so the first call has three arguments and
    // counts; the second has four and does not.
    QTest::newRow("nested commas")
        << "connect(w, &W::f, std::bind(&X::y, this, 1, 2));\nconnect(w, &W::g, w, [] {});" << 1;
}

void TestContextlessConnect::theScannerFindsThem() {
    QFETCH(QString, source);
    QFETCH(int, found);
    QCOMPARE(contextless(source).size(), found);
}

QTEST_MAIN(TestContextlessConnect)
#include "tst_contextlessconnect.moc"
