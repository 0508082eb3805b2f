// The data folder and the SQLite stores: texts stored verbatim, revisions kept, paths kept
// inside their folders.
#include "TestDatabase.h"
#include "server/Seeder.h"
#include "server/ServiceContext.h"
#include "storage/DataFolder.h"
#include "storage/FontFileDevice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <tuple>

namespace {

StoredTemplate stored(const QString& uid, const QJsonObject& params, int pageCount) {
    StoredTemplate t;
    t.uid = uid;
    t.params = params;
    t.pageCount = pageCount;
    return t;
}

// Bytes that differ from piece to piece, so a piece out of place shows.
QByteArray fontBytes(qint64 size) {
    QByteArray bytes;
    bytes.reserve(size);
    for (qint64 i = 0; i < size; ++i) bytes.append(char((i * 7 + i / 4093) & 0xff));
    return bytes;
}

// A file whose reading fails after its first piece, as a disk error would.
class FailingFile : public QIODevice {
public:
    FailingFile() { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_given > 0) return -1;
        const qint64 n = qMin(maxSize, CatalogueStore::kFontChunkBytes);
        std::memset(data, 'f', size_t(n));
        m_given += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_given = 0;
};

}  // namespace

class StorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SCRIBORA_INIT_TEST_DATABASE(); }
    void init();
    void accountsKeepTextsVerbatim_data();
    void accountsKeepTextsVerbatim();
    void accountLifecycle();
    void tableRevisions();
    void templateRevisionsAndOrder();
    void reopenKeepsData();
    void onlyTheLastRevisionsAreKept();
    void olderDatabasesAreMigrated();
    void releasedDatabasesGetTheThrottleTables();
    void fontFilesLiveInTheDatabase_data();
    void fontFilesLiveInTheDatabase();
    void aFontFileThatFailsToReadLeavesNoFont();
    void fontFilesListedBeforeMoveIn();
    void databaseUrls_data();
    void databaseUrls();
    void resolveInside_data();
    void resolveInside();
    void templateUids_data();
    void templateUids();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_databaseUrl;
    std::unique_ptr<ServiceContext> m_context;
};

void StorageTest::init() {
    m_context.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_databaseUrl = freshTestDatabase();
    m_context =
        std::make_unique<ServiceContext>(m_dir->path() + QStringLiteral("/data"), m_databaseUrl);
    QVERIFY2(m_context->isReady(), qPrintable(m_context->errorText()));
}

void StorageTest::accountsKeepTextsVerbatim_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << "o'brien";
    QTest::newRow("injection") << "x'); DROP TABLE users; --";
    QTest::newRow("percent and underscore") << "50%_off";
    QTest::newRow("double quotes and backslash") << "\"a\"\\b";
    QTest::newRow("chinese") << "王羲之";
}

void StorageTest::accountsKeepTextsVerbatim() {
    QFETCH(QString, text);
    Account a;
    a.uid = text;
    a.name = text;
    a.funcMenus = {text};
    a.passwordHash = "$argon2id$stub";
    QVERIFY(m_context->accounts().add(a).ok());
    const auto found = m_context->accounts().find(text);
    QVERIFY(found);
    QCOMPARE(found->uid, text);
    QCOMPARE(found->name, text);
    QCOMPARE(found->funcMenus, QStringList{text});
    QCOMPARE(m_context->accounts().list().size(), 1);
    // A LIKE-style pattern must not find it.
    QVERIFY(!m_context->accounts().find(QStringLiteral("%")));
}

void StorageTest::accountLifecycle() {
    Account a;
    a.uid = QStringLiteral("amy");
    a.passwordHash = "h1";
    QVERIFY(m_context->accounts().add(a).ok());
    const Result<void> again = m_context->accounts().add(a);
    QVERIFY(!again.ok());
    QCOMPARE(again.error(), QStringLiteral("用户“amy”已存在"));
    QVERIFY(m_context->accounts().setPasswordHash(a.uid, "h2").ok());
    QCOMPARE(m_context->accounts().find(a.uid)->passwordHash, QByteArray("h2"));
    QVERIFY(m_context->accounts().list().first().passwordHash.isEmpty());
    QVERIFY(m_context->accounts().remove(a.uid).ok());
    QVERIFY(!m_context->accounts().find(a.uid));
    QVERIFY(!m_context->accounts().remove(a.uid).ok());
    QVERIFY(!m_context->accounts().setPasswordHash(a.uid, "h3").ok());
}

void StorageTest::tableRevisions() {
    CatalogueStore& c = m_context->catalogue();
    const QString title = QStringLiteral("常用'字\"; --");
    const auto added = c.putTable(title, QStringLiteral("a.txt"), QStringLiteral("一二"), 2);
    QVERIFY(added.ok());
    QCOMPARE(*added, TableChange::Added);
    const auto replaced = c.putTable(title, QStringLiteral("b.txt"), QStringLiteral("三"), 1);
    QVERIFY(replaced.ok());
    QCOMPARE(*replaced, TableChange::Replaced);
    QCOMPARE(*c.tableText(title), QStringLiteral("三"));
    QCOMPARE(c.tables().size(), 1);
    QCOMPARE(c.tables().first().title, title);
    QCOMPARE(c.tables().first().fileName, QStringLiteral("b.txt"));
    QCOMPARE(c.tableRevisionCount(title), 1);
    QVERIFY(!c.tableText(QStringLiteral("常用")));
}

void StorageTest::templateRevisionsAndOrder() {
    TemplateStore& t = m_context->templates();
    QVERIFY(t.save(stored(QStringLiteral("a"), QJsonObject{{"Title", "A1"}}, 1)).ok());
    QVERIFY(t.save(stored(QStringLiteral("b"), QJsonObject{{"Title", "B1"}}, 2)).ok());
    QCOMPARE(t.list().first().uid, QStringLiteral("b"));
    QVERIFY(t.save(stored(QStringLiteral("a"), QJsonObject{{"Title", "A2"}}, 3)).ok());
    const auto list = t.list();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.first().uid, QStringLiteral("a"));  // regenerated last, so newest
    QCOMPARE(list.first().params.value("Title").toString(), QStringLiteral("A2"));
    QCOMPARE(list.first().pageCount, 3);
    QCOMPARE(t.revisionCount(QStringLiteral("a")), 1);
    QCOMPARE(t.revisionCount(QStringLiteral("b")), 0);
}

void StorageTest::reopenKeepsData() {
    Account a;
    a.uid = QStringLiteral("amy");
    a.passwordHash = "h";
    QVERIFY(m_context->accounts().add(a).ok());
    m_context.reset();
    m_context =
        std::make_unique<ServiceContext>(m_dir->path() + QStringLiteral("/data"), m_databaseUrl);
    QVERIFY(m_context->isReady());
    QVERIFY(m_context->accounts().find(QStringLiteral("amy")));
}

void StorageTest::onlyTheLastRevisionsAreKept() {
    CatalogueStore& c = m_context->catalogue();
    TemplateStore& t = m_context->templates();
    for (int i = 0; i < 9; ++i) {
        QVERIFY(c.putTable("甲", "a.txt", QString::number(i), 1).ok());
        QVERIFY(c.putTable("乙", "b.txt", QString::number(i), 1).ok());
        QVERIFY(t.save(stored(QStringLiteral("a"), QJsonObject{{"Title", QString::number(i)}}, 1))
                    .ok());
    }
    QCOMPARE(c.tableRevisionCount("甲"), Database::kKeptRevisions);
    QCOMPARE(c.tableRevisionCount("乙"), Database::kKeptRevisions);
    QCOMPARE(t.revisionCount("a"), Database::kKeptRevisions);
    QCOMPARE(*c.tableText("甲"), QStringLiteral("8"));
    // The newest revisions are the ones kept.
    QSqlQuery q(m_context->database().connection());
    QVERIFY(q.exec("SELECT MIN(text) FROM char_table_revisions WHERE title = '甲'") && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("3"));
}

void StorageTest::olderDatabasesAreMigrated() {
    // A database as the service wrote it before migrations were numbered.
    const QString path = m_dir->filePath(QStringLiteral("old.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "old");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(
            q.exec("CREATE TABLE templates (uid TEXT PRIMARY KEY, params TEXT NOT NULL,"
                   " page_count INTEGER NOT NULL, created_at TEXT NOT NULL,"
                   " updated_ms INTEGER NOT NULL, sequence INTEGER NOT NULL)"));
        QVERIFY(q.exec("INSERT INTO templates VALUES ('t', '{\"Title\":\"旧\"}', 3, 'x', 1, 1)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("old");
    for (int open = 0; open < 2; ++open) {  // and a second open changes nothing
        Database db(path);
        QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
        QCOMPARE(db.schemaVersion(), Database::latestSchemaVersion());
        const auto t = TemplateStore(db).find(QStringLiteral("t"));
        QVERIFY(t);
        QCOMPARE(t->pageCount, 3);
        QCOMPARE(t->owner, QString());
        QVERIFY(isTemplateLinkKey(t->linkKey));  // templates from before get a link too
    }
}

void StorageTest::releasedDatabasesGetTheThrottleTables() {
    // A data folder of the last release: schema version 4, accounts and sessions in it.
    const QString path = m_dir->filePath(QStringLiteral("v4.sqlite"));
    {
        Database db(path);
        QVERIFY(db.isOpen());
        Account a;
        a.uid = QStringLiteral("amy");
        a.passwordHash = "h";
        QVERIFY(AccountStore(db).add(a).ok());
        QSqlQuery q(db.connection());
        QVERIFY(q.exec("DROP TABLE login_failures"));
        QVERIFY(q.exec("DROP TABLE login_locks"));
        QVERIFY(q.exec("ALTER TABLE templates DROP COLUMN table_text"));
        QVERIFY(q.exec("DROP TABLE font_chunks"));
        QVERIFY(q.exec("ALTER TABLE fonts DROP COLUMN size"));
        QVERIFY(q.exec("PRAGMA user_version = 4"));
    }
    Database db(path);
    QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
    QCOMPARE(db.schemaVersion(), Database::latestSchemaVersion());
    QVERIFY(AccountStore(db).find(QStringLiteral("amy")));
    LoginThrottle throttle(db);
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i)
        throttle.recordFailure(QStringLiteral("amy"), QStringLiteral("10.0.0.1"));
    QVERIFY(throttle.isLocked(QStringLiteral("amy"), QStringLiteral("10.0.0.1")));
}

void StorageTest::fontFilesLiveInTheDatabase_data() {
    QTest::addColumn<qint64>("size");
    const qint64 piece = CatalogueStore::kFontChunkBytes;
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("one whole piece") << piece;
    QTest::newRow("a piece and a byte") << piece + 1;
    QTest::newRow("several pieces, the last short") << 3 * piece + 4093;
}

void StorageTest::fontFilesLiveInTheDatabase() {
    QFETCH(qint64, size);
    CatalogueStore& c = m_context->catalogue();
    const QByteArray bytes = fontBytes(size);
    QBuffer source;
    source.setData(bytes);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const Result<void> added =
        c.addFont(QStringLiteral("宋体"), QStringLiteral("song.ttf"), source);
    QVERIFY2(added.ok(), qPrintable(added.error()));
    const std::optional<FontEntry> font = c.fontByFileName(QStringLiteral("song.ttf"));
    QVERIFY(font);
    QCOMPARE(font->size, size);
    // Read as a download reads it, in windows that do not line up with the pieces.
    FontFileDevice device(c, font->fileName, font->size);
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QByteArray read;
    while (!device.atEnd()) {
        const QByteArray window = device.read(64 * 1024 + 3);
        QVERIFY(!window.isEmpty());
        read += window;
    }
    QVERIFY(read == bytes);
    // And from anywhere, as after a seek.
    if (size > 2) {
        QVERIFY(device.seek(size - 2));
        QCOMPARE(device.read(10), bytes.right(2));
    }
}

void StorageTest::aFontFileThatFailsToReadLeavesNoFont() {
    CatalogueStore& c = m_context->catalogue();
    FailingFile source;
    const Result<void> added =
        c.addFont(QStringLiteral("坏字体"), QStringLiteral("bad.ttf"), source);
    QVERIFY(!added.ok());
    QVERIFY(!c.fontByName(QStringLiteral("坏字体")));
    QVERIFY(c.fontChunk(QStringLiteral("bad.ttf"), 0).isEmpty());
    // The name is free again.
    QBuffer good;
    good.setData(fontBytes(10));
    QVERIFY(good.open(QIODevice::ReadOnly));
    QVERIFY(c.addFont(QStringLiteral("坏字体"), QStringLiteral("bad.ttf"), good).ok());
}

void StorageTest::fontFilesListedBeforeMoveIn() {
    // Fonts as an earlier version listed them: their files in the data folder's fonts/ or
    // at an absolute path, and one whose file has gone.
    const QString fonts = m_context->folder().fontsDir();
    QVERIFY(QDir().mkpath(fonts));
    const QByteArray inFolder = fontBytes(CatalogueStore::kFontChunkBytes + 5);
    const QByteArray elsewhere = fontBytes(100);
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write(fonts + QStringLiteral("/old.ttf"), inFolder));
    const QString absolute = m_dir->filePath(QStringLiteral("abs.otf"));
    QVERIFY(write(absolute, elsewhere));
    QSqlQuery q(m_context->database().connection());
    q.prepare("INSERT INTO fonts (name, file_name, path, added_at) VALUES (?, ?, ?, 'x')");
    for (const auto& [name, fileName, path] :
         {std::tuple{"旧字体", "old.ttf", QStringLiteral("old.ttf")},
          std::tuple{"别处字体", "abs.otf", absolute},
          std::tuple{"丢失字体", "gone.ttf", QStringLiteral("gone.ttf")}}) {
        q.addBindValue(QString::fromUtf8(name));
        q.addBindValue(QString::fromUtf8(fileName));
        q.addBindValue(path);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    CatalogueStore& c = m_context->catalogue();
    QCOMPARE(c.fontByFileName(QStringLiteral("old.ttf"))->size, -1);

    moveFontFilesIntoDatabase(*m_context);
    const auto stored = [&c](const QString& fileName) {
        const std::optional<FontEntry> font = c.fontByFileName(fileName);
        FontFileDevice device(c, fileName, font ? font->size : 0);
        device.open(QIODevice::ReadOnly);
        return device.readAll();
    };
    QCOMPARE(c.fontByFileName(QStringLiteral("old.ttf"))->size, inFolder.size());
    QVERIFY(stored(QStringLiteral("old.ttf")) == inFolder);
    QVERIFY(stored(QStringLiteral("abs.otf")) == elsewhere);
    QCOMPARE(c.fontByFileName(QStringLiteral("gone.ttf"))->size, -1);
    // The files stay where they were; a second start has nothing left to move.
    QVERIFY(QFile::exists(fonts + QStringLiteral("/old.ttf")));
    QVERIFY(QFile::remove(fonts + QStringLiteral("/old.ttf")));
    moveFontFilesIntoDatabase(*m_context);
    QVERIFY(stored(QStringLiteral("old.ttf")) == inFolder);
}

void StorageTest::databaseUrls_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");  // what logs and messages say
    QTest::newRow("all parts") << "postgresql://amy:p%40ss:w@db.example:5433/fonts"
                               << "db.example" << 5433 << "amy"
                               << "p@ss:w"
                               << "fonts"
                               << "postgresql://amy@db.example:5433/fonts";
    QTest::newRow("short scheme, no password") << "postgres://amy@127.0.0.1/fonts"
                                               << "127.0.0.1" << -1 << "amy"
                                               << ""
                                               << "fonts"
                                               << "postgresql://amy@127.0.0.1/fonts";
    QTest::newRow("unix socket folder") << "postgresql:///fonts?host=/run/postgresql"
                                        << "/run/postgresql" << -1 << ""
                                        << ""
                                        << "fonts"
                                        << "postgresql:///fonts?host=%2Frun%2Fpostgresql";
}

void StorageTest::databaseUrls() {
    QFETCH(QString, text);
    const Result<DatabaseUrl> url = DatabaseUrl::parse(text);
    QVERIFY2(url.ok(), qPrintable(url.error()));
    QVERIFY(url->isPostgres());
    QTEST(url->host, "host");
    QTEST(url->port, "port");
    QTEST(url->user, "user");
    QTEST(url->password, "password");
    QTEST(url->name, "name");
    QTEST(url->displayText(), "shown");
    // What is shown opens the same database.
    const Result<DatabaseUrl> again = DatabaseUrl::parse(url->displayText());
    QVERIFY2(again.ok(), qPrintable(url->displayText()));
    QCOMPARE(again->host, url->host);
    QCOMPARE(again->name, url->name);
}

void StorageTest::resolveInside_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inside");
    QTest::newRow("plain file") << "page.svg" << true;
    QTest::newRow("sub folder") << "sub/inner.svg" << true;
    QTest::newRow("parent") << "../outside.txt" << false;
    QTest::newRow("parent hidden in path") << "sub/../../outside.txt" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("symlink out") << "link" << false;
    QTest::newRow("folder itself") << "." << false;
    QTest::newRow("missing") << "nothing.svg" << false;
    QTest::newRow("empty") << "" << false;
}

void StorageTest::resolveInside() {
    QFETCH(QString, name);
    const QString root = m_dir->path();
    QDir().mkpath(root + QStringLiteral("/box/sub"));
    for (const QString& f : {QStringLiteral("/box/page.svg"), QStringLiteral("/box/sub/inner.svg"),
                             QStringLiteral("/outside.txt")}) {
        QFile file(root + f);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFile::link(root + QStringLiteral("/outside.txt"), root + QStringLiteral("/box/link"));
    const QString resolved = ::resolveInside(root + QStringLiteral("/box"), name);
    QTEST(!resolved.isEmpty(), "inside");
}

void StorageTest::templateUids_data() {
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("valid");
    QTest::newRow("uuid") << "534a5281-21fa-4954-92c8-92ca5e4ff50a" << true;
    QTest::newRow("upper case") << "534A5281-21FA-4954-92C8-92CA5E4FF50A" << false;
    QTest::newRow("braces") << "{534a5281-21fa-4954-92c8-92ca5e4ff50a}" << false;
    QTest::newRow("traversal") << "../534a5281-21fa-4954-92c8-92ca5e4ff" << false;
    QTest::newRow("empty") << "" << false;
}

void StorageTest::templateUids() {
    QFETCH(QString, uid);
    QTEST(isTemplateUid(uid), "valid");
}

QTEST_GUILESS_MAIN(StorageTest)
#include "tst_service_storage.moc"
