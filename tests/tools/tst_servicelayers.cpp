/*
 * Builds a graph of which unit includes which from the sources under service/, then fails on
 * includes that climb the layers and on include cycles. serviceGraph() reads the files, while
 * upwardIncludes() and cycles() work on the finished graph alone, so a table test can feed them
 * small hand-made ones. The two tests on real files need SCRIBORA_SOURCE_DIR to name the source
 * root.
 */
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <functional>

// The service's folders are layers, each using only those below it: protocol, layout, storage,
// auth, render, server, cli. A header and its source are one unit, and no units include each
// other, however long the way round.
class TestServiceLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void includesGoDownOnly();
    void noUnitsIncludeEachOther();
    void theCheckFindsFaults_data();
    void theCheckFindsFaults();

public:
    // "layer/Name" of a unit, and the other units of service/ it includes.
    using Graph = QMap<QString, QSet<QString>>;
    static Graph serviceGraph(const QString& serviceDir);
    // "from -> to" for every include of a higher layer, or of a folder that is no layer.
    static QStringList upwardIncludes(const Graph& graph);
    // Every way round the graph as "a -> b -> a", once each.
    static QStringList cycles(const Graph& graph);
};

namespace {

// Lowest layer first: a layer's index is its rank, so reordering this list changes the rule.
const QStringList kLayers = {"protocol", "layout", "storage", "auth", "render", "server", "cli"};

QString layerOf(const QString& unit) {
    return unit.section(u'/', 0, 0);
}

}  // namespace

TestServiceLayers::Graph TestServiceLayers::serviceGraph(const QString& serviceDir) {
    // Only quoted includes match, so system headers in angle brackets stay out. The multiline
    // option lets ^ match at each line, not just at the start of the file.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    Graph graph;
    QMap<QString, QStringList> files;
    for (const QString& layer : kLayers) {
        QDirIterator it(serviceDir + u'/' + layer, {"*.h", "*.cpp"}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            // Backup.h and Backup.cpp both become "storage/Backup", which makes them one node.
            const QString unit = layer + u'/' + QFileInfo(path).completeBaseName();
            files[unit] << path;
            // Creates the node even if the unit includes nothing. All nodes must exist before the
            // second loop, which asks the graph whether an included name is a unit.
            graph[unit];
        }
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        for (const QString& path : it.value()) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString source = QString::fromUtf8(f.readAll());
            for (auto m = include.globalMatch(source); m.hasNext();) {
                const QString name = m.next().captured(1).section(u'.', 0, -2);
                // "Name.h" is beside the file; "layer/Name.h" is from service/.
                const QString unit = name.contains(u'/') ? name : layerOf(it.key()) + u'/' + name;
                // A source including its own header is no edge, and names that are not units of
                // these layers are dropped.
                if (unit != it.key() && graph.contains(unit)) graph[it.key()].insert(unit);
            }
        }
    }
    return graph;
}

QStringList TestServiceLayers::upwardIncludes(const Graph& graph) {
    QStringList found;
    for (auto it = graph.cbegin(); it != graph.cend(); ++it) {
        const qsizetype from = kLayers.indexOf(layerOf(it.key()));
        for (const QString& to : it.value()) {
            const qsizetype layer = kLayers.indexOf(layerOf(to));
            // An unknown folder has index -1 and counts as a fault; the same layer is allowed. For
            // storage/Backup -> server/Context, 5 > 2 reports it.
            if (from < 0 || layer < 0 || layer > from) found << it.key() + " -> " + to;
        }
    }
    // Sets have no fixed order, so sorting keeps the report the same from run to run.
    found.sort();
    return found;
}

QStringList TestServiceLayers::cycles(const Graph& graph) {
    QStringList found;
    QSet<QString> done;
    QStringList path;
    // Depth-first walk. path holds the units from the start of the walk to the current one, so an
    // include that leads back into path closes a cycle. It is a std::function because the lambda
    // calls itself by name.
    std::function<void(const QString&)> visit = [&](const QString& unit) {
        path << unit;
        QStringList next(graph.value(unit).cbegin(), graph.value(unit).cend());
        next.sort();
        for (const QString& to : next) {
            // Cutting at the first meeting drops the way in: with path x, a, b, an include of a by
            // b gives "a -> b -> a".
            if (const qsizetype at = path.indexOf(to); at >= 0)
                found << (path.mid(at) << to).join(QStringLiteral(" -> "));
            else if (!done.contains(to))
                visit(to);
        }
        // Off the path but done: a unit reached again by another route is neither a cycle nor
        // walked twice.
        path.removeLast();
        done.insert(unit);
    };
    // One walk may not reach every unit, so each one still not done starts another.
    for (auto it = graph.cbegin(); it != graph.cend(); ++it)
        if (!done.contains(it.key())) visit(it.key());
    return found;
}

void TestServiceLayers::includesGoDownOnly() {
    const QString root = qEnvironmentVariable("SCRIBORA_SOURCE_DIR");
    QVERIFY(!root.isEmpty());
    const Graph graph = serviceGraph(root + QStringLiteral("/service"));
    // Guards against an empty or wrong folder, whose graph would have no faults to show.
    QVERIFY(graph.size() > 30);
    const QStringList faults = upwardIncludes(graph);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestServiceLayers::noUnitsIncludeEachOther() {
    const QString root = qEnvironmentVariable("SCRIBORA_SOURCE_DIR");
    QVERIFY(!root.isEmpty());
    const QStringList faults = cycles(serviceGraph(root + QStringLiteral("/service")));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestServiceLayers::theCheckFindsFaults_data() {
    // Edges "from>to", separated by spaces.
    QTest::addColumn<QString>("edges");
    QTest::addColumn<int>("upward");
    QTest::addColumn<int>("cycles");
    QTest::newRow("down and across")
        << "server/A>storage/B render/C>render/D render/D>layout/E" << 0 << 0;
    QTest::newRow("storage into server") << "storage/Backup>server/Context" << 1 << 0;
    QTest::newRow("not a layer") << "render/A>tools/B" << 1 << 0;
    QTest::newRow("pair") << "render/A>render/B render/B>render/A" << 0 << 1;
    QTest::newRow("three round") << "render/A>render/B render/B>render/C render/C>render/A" << 0
                                 << 1;
    // C is reached through B and again from A, but by then it is done and no longer on the path,
    // so no cycle is counted.
    QTest::newRow("shared below, no cycle")
        << "render/A>render/B render/A>render/C render/B>render/C" << 0 << 0;
}

void TestServiceLayers::theCheckFindsFaults() {
    QFETCH(QString, edges);
    QFETCH(int, upward);
    QFETCH(int, cycles);
    Graph graph;
    for (const QString& edge : edges.split(u' ')) {
        graph[edge.section(u'>', 0, 0)].insert(edge.section(u'>', 1));
        // Makes the target a node too, as serviceGraph() does for every unit.
        graph[edge.section(u'>', 1)];
    }
    QCOMPARE(upwardIncludes(graph).size(), upward);
    // The class name is needed because the fetched number cycles hides the function here.
    QCOMPARE(TestServiceLayers::cycles(graph).size(), cycles);
}

QTEST_MAIN(TestServiceLayers)
#include "tst_servicelayers.moc"
