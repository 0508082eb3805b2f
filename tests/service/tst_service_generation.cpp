// Generating a template: a new revision appears whole or not at all, whatever the disk does.
#include "TestDatabase.h"
#include "layout/CharacterTable.h"
#include "render/LayoutJson.h"
#include "render/PageRenderer.h"
#include "render/TemplateSource.h"
#include "server/Seeder.h"
#include "server/ServiceContext.h"
#include "server/TemplateGenerator.h"
#include "storage/DataFolder.h"

#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A small file system of its own (tmpfs), unmounted on exit. Needs root; CI runs as root.
class SmallDisk {
public:
    explicit SmallDisk(const QString& path) : m_path(path.toLocal8Bit()) {
        QDir().mkpath(path);
        m_mounted = ::geteuid() == 0 &&
                    ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=2m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Takes every free byte but room, as a disk that other data filled.
    void fill(qint64 room) {
        QFile filler(QString::fromLocal8Bit(m_path) + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        filler.resize(qMax<qint64>(0, filler.size() - room));
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

}  // namespace

class GenerationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SCRIBORA_INIT_TEST_DATABASE(); }
    void init();
    void writesAreCheckedToTheEnd();
    void pagesMadeWhenAskedForAreThoseOfTheRequest();
    void fullDiskKeepsTheEarlierRevision();
    void interruptedWritesAreRecoveredAtStart();

private:
    TemplateParams oneCharacterTemplate();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ServiceContext> m_context;
};

void GenerationTest::init() {
    m_context.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_context = std::make_unique<ServiceContext>(m_dir->path() + QStringLiteral("/data"),
                                                 freshTestDatabase());
    QVERIFY2(m_context->isReady(), qPrintable(m_context->errorText()));
    const auto added = m_context->catalogue().putTable(
        QStringLiteral("一字"), QStringLiteral("one.txt"), QStringLiteral("永"), 1);
    QVERIFY2(added.ok(), qPrintable(added.error()));
}

TemplateParams GenerationTest::oneCharacterTemplate() {
    TemplateParams p = sampleTemplateParams(QStringLiteral("一字"));
    p.TipFontName.clear();
    return p;
}

void GenerationTest::writesAreCheckedToTheEnd() {
    // /dev/full takes buffered writes and fails them when they reach it.
    const Result<void> full = writeWholeFile(QStringLiteral("/dev/full"), QByteArray(100, 'x'));
    QVERIFY(!full.ok());
    QCOMPARE(full.error(), QStringLiteral("服务器存储空间不足"));
    QVERIFY(writeWholeFile(m_dir->filePath(QStringLiteral("ok.txt")), "x").ok());
}

void GenerationTest::pagesMadeWhenAskedForAreThoseOfTheRequest() {
    // Rendered later from the stored record and text, a page has the very bytes it has when
    // rendered from the request itself: nothing is lost on the way through the database.
    QString text;
    for (char32_t c : {U'永', U'和', U'\U00020000', U'九', U'年'}) text += QString::fromUcs4(&c, 1);
    QVERIFY(m_context->catalogue()
                .putTable(QStringLiteral("五字"), QStringLiteral("five.txt"), text, 5)
                .ok());
    TemplateParams p = oneCharacterTemplate();
    p.FontTableTitle = QStringLiteral("五字");
    p.Title = QStringLiteral("“引号” <&> \"x\"");
    p.WriteCount = 3;
    p.MarginL = 33.333332f;
    p.WidthOut = 201.7f;
    p.HeightOut = 201.7f;
    const Result<StoredTemplate> made =
        TemplateGenerator(*m_context).generate(p, {QStringLiteral("amy")});
    QVERIFY2(made.ok(), qPrintable(made.error()));
    p.Uid = made->uid;
    // The layout rules are the service's: new revisions get the current ones, and the record
    // keeps them beside the request's parameters.
    const QJsonObject kept = m_context->templates().find(made->uid)->params;
    const Result<TemplateParams> keptParams = storedParams(kept);
    QVERIFY(keptParams.ok());
    QVERIFY(keptParams->layout.version == kCurrentLayoutVersion);
    QCOMPARE(withoutLayoutRules(kept), p.toJson());
    p.layout = keptParams->layout;

    const Result<TemplateSource> later =
        templateSource(m_context->templates().find(made->uid)->params,
                       *m_context->templates().tableText(made->uid));
    QVERIFY2(later.ok(), qPrintable(later.error()));
    const QList<char32_t> characters = tableCharacters(text);
    const Result<PageLayout> layout = planLayout(p, characters.size() * p.WriteCount);
    QVERIFY(layout.ok());
    QCOMPARE(later->layout.pageCount, layout->pageCount);
    QVERIFY(layout->pageCount >= 2);
    for (int page = 0; page < layout->pageCount; ++page)
        QCOMPARE(renderTemplatePage(*later, page),
                 renderPageSvg(p, *layout, characters, page, {p.TipFontName, p.Title, p.Uid}));
    QCOMPARE(renderTemplateLayout(*later), layoutJson(p, *layout, characters));
}

void GenerationTest::fullDiskKeepsTheEarlierRevision() {
    if (testOnPostgres()) QSKIP("the database server keeps its files elsewhere");
    // The whole data folder, database included, on a small disk that fills up.
    SmallDisk disk(m_dir->filePath(QStringLiteral("small")));
    if (!disk.mounted()) QSKIP("needs root to mount a small tmpfs");
    m_context.reset();
    m_context = std::make_unique<ServiceContext>(m_dir->filePath(QStringLiteral("small/data")));
    QVERIFY2(m_context->isReady(), qPrintable(m_context->errorText()));
    QVERIFY(
        m_context->catalogue()
            .putTable(QStringLiteral("一字"), QStringLiteral("one.txt"), QStringLiteral("永"), 1)
            .ok());
    QString many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 20000; ++c) many += QString::fromUcs4(&c, 1);
    QVERIFY(m_context->catalogue()
                .putTable(QStringLiteral("两万字"), QStringLiteral("many.txt"), many, 20000)
                .ok());

    TemplateGenerator generator(*m_context);
    const Result<StoredTemplate> first =
        generator.generate(oneCharacterTemplate(), {QStringLiteral("amy")});
    QVERIFY2(first.ok(), qPrintable(first.error()));
    const auto firstPage = [this, &first] {
        const auto stored = m_context->templates().find(first->uid);
        const auto source =
            templateSource(stored->params, *m_context->templates().tableText(first->uid));
        return source.ok() ? renderTemplatePage(*source, 0) : QByteArray();
    };
    const QByteArray page = firstPage();
    QVERIFY(page.size() > 512);

    disk.fill(0);
    TemplateParams again = oneCharacterTemplate();
    again.Uid = first->uid;
    again.Title = QStringLiteral("第二版");
    again.FontTableTitle = QStringLiteral("两万字");
    const Result<StoredTemplate> second = generator.generate(again, {QStringLiteral("amy")});
    QVERIFY(!second.ok());
    QCOMPARE(second.error(), QStringLiteral("服务器存储空间不足"));
    // The earlier revision is whole: its record, its text and so its pages.
    QCOMPARE(m_context->templates().find(first->uid)->params.value("Title").toString(),
             first->params.value("Title").toString());
    QCOMPARE(m_context->templates().revisionCount(first->uid), 1);
    QCOMPARE(m_context->templates().find(first->uid)->revision, first->revision);
    QCOMPARE(firstPage(), page);
}

void GenerationTest::interruptedWritesAreRecoveredAtStart() {
    const QString templates = m_context->folder().templatesDir();
    const QString uid = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
    const QString kept = QStringLiteral("1f0e0d0c-0b0a-4908-8706-050403020100");
    QDir root(templates);
    // A crash between setting the old pages aside and moving the new ones in.
    QVERIFY(root.mkpath(QStringLiteral(".retired-%1-abc123/pages").arg(uid)));
    // A crash after the swap: the current pages stay, the set-aside ones go.
    QVERIFY(root.mkpath(kept + QStringLiteral("/pages")));
    QVERIFY(root.mkpath(QStringLiteral(".retired-%1-def456/pages").arg(kept)));
    QVERIFY(root.mkpath(QStringLiteral(".staging-%1-0123ab/pages").arg(uid)));
    m_context->folder().recoverInterruptedWrites();
    QStringList left = root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, (QStringList{uid, kept}));
    QVERIFY(QFileInfo::exists(templates + u'/' + uid + QStringLiteral("/pages")));
}

QTEST_GUILESS_MAIN(GenerationTest)
#include "tst_service_generation.moc"
