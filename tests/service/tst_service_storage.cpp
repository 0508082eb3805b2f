// The data folder and the SQLite stores: texts stored verbatim, revisions kept, paths kept
// inside their folders.
#include "ErrorCodes.h"
#include "TestDatabase.h"
#include "layout/TemplateRevision.h"
#include "server/Seeder.h"
#include "server/ServiceContext.h"
#include "storage/DataFolder.h"
#include "storage/FontFileDevice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <tuple>

namespace {

// A template made from text; without one, its pages are files.
StoredTemplate stored(const QString& uid, const QJsonObject& params, int pageCount,
                      const QString& text = QStringLiteral("永和")) {
    // Only these four fields are set. The revision is worked out by save(), so a test that wants
    // to predict the id of a default template has to pass the same text, 永和, to revisionOf().
    StoredTemplate t;
    t.uid = uid;
    t.params = params;
    t.pageCount = pageCount;
    t.tableText = text;
    return t;
}

// Works out the id a revision should get without asking the store, so tests can compare the two. A
// failure comes back as an empty string, which is also the revision of a template whose pages are
// files.
QString revisionOf(const QJsonObject& params, const QString& text) {
    const Result<QString> revision = templateRevision(params, text);
    return revision.ok() ? *revision : QString();
}

// Opens the database at url, or the SQLite file at path when url is empty.
std::unique_ptr<Database> openDatabase(const QString& url, const QString& path,
                                       int schemaVersion = Database::latestSchemaVersion()) {
    // An older schemaVersion leaves the schema at that number. A test can then fill in rows as an
    // older database held them, close it, and open the same url and path again at the latest
    // version.
    return std::make_unique<Database>(
        url.isEmpty() ? DatabaseUrl::sqliteFile(path) : *DatabaseUrl::parse(url), schemaVersion);
}

// A query that fails, as on a table that does not exist, gives -1, which no real count can equal.
// The table name is joined into the statement because SQL cannot bind identifiers, so pass only
// fixed names.
qint64 rowCount(Database& db, const QString& table) {
    QSqlQuery q(db.connection());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && q.next()
               ? q.value(0).toLongLong()
               : -1;
}

// Bytes that differ from piece to piece, so a piece out of place shows.
QByteArray fontBytes(qint64 size) {
    // i * 7 alone repeats every 256 bytes, which would make pieces of a multiple of 256 bytes
    // identical. Adding i / 4093 shifts the pattern as it goes: byte 0 is 0, while byte 4096 is
    // (28672 + 1) & 0xff = 1.
    QByteArray bytes;
    bytes.reserve(size);
    for (qint64 i = 0; i < size; ++i) bytes.append(char((i * 7 + i / 4093) & 0xff));
    return bytes;
}

// A file whose reading fails after its first piece, as a disk error would.
class FailingFile : public QIODevice {
public:
    // The device opens itself, so it can be handed straight to addFont() as a readable source.
    FailingFile() { open(QIODevice::ReadOnly); }

protected:
    // The first call delivers at most one piece, and each later call returns -1, which QIODevice
    // takes as an error. The reader therefore meets the failure with good data already in hand.
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_given > 0) return -1;
        // The caller's buffer may be smaller than a piece, so the fill must not go past maxSize.
        const qint64 n = qMin(maxSize, CatalogueStore::kFontChunkBytes);
        std::memset(data, 'f', size_t(n));
        m_given += n;
        return n;
    }
    // QIODevice declares this pure virtual, so it must exist even though the device is opened for
    // reading only.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Bytes handed out so far; readData() only asks whether it is still zero.
    qint64 m_given = 0;
};

}  // namespace

// Qt Test runs each private slot as a test, except the special ones: a slot ending in _data fills
// the rows for the test of the same name, and init() runs before every test and every row. Each
// row thus starts from a new folder and context, which is why the tests can compare exact counts.
class StorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, ahead of the first init(), so the macro has done its work before
    // freshTestDatabase() is called there.
    void initTestCase() { SCRIBORA_INIT_TEST_DATABASE(); }
    void init();
    void accountsKeepTextsVerbatim_data();
    void accountsKeepTextsVerbatim();
    void accountLifecycle();
    void tableRevisions();
    void templateRevisionsAndOrder();
    void reopenKeepsData();
    void tablesKeepTheirLastRevisionsTemplatesAll();
    void olderDatabasesAreMigrated();
    void releasedDatabasesGetTheThrottleTables();
    void revisionsKeepTheirOwnParametersAndText();
    void eachTextIsKeptOnce_data();
    void eachTextIsKeptOnce();
    void aDifferentRevisionUnderAKeptIdIsRefused();
    void olderTemplatesGetTheirRevision();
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
    // Holds the data folder and the extra SQLite files that the migration tests make.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept so that reopenKeepsData() can open the same database a second time.
    QString m_databaseUrl;
    // Declared last so that it is destroyed first: the context lets go of its files before m_dir
    // deletes the folder under them.
    std::unique_ptr<ServiceContext> m_context;
};

// The order matters. Assigning m_dir deletes the previous folder, so the previous context, which
// has its data there, must be gone by then.
void StorageTest::init() {
    m_context.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_databaseUrl = freshTestDatabase();
    m_context =
        std::make_unique<ServiceContext>(m_dir->path() + QStringLiteral("/data"), m_databaseUrl);
    // When init() fails, Qt Test does not run the test itself, so the tests use m_context without
    // checking it again.
    QVERIFY2(m_context->isReady(), qPrintable(m_context->errorText()));
}

void StorageTest::accountsKeepTextsVerbatim_data() {
    QTest::addColumn<QString>("text");
    // The rows are texts that would break or change a statement if they were pasted into it, that
    // LIKE would read as wildcards, or that lie outside ASCII.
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
    // The text goes into a list as well, where whatever separates or escapes the entries must not
    // alter it.
    a.funcMenus = {text};
    a.passwordHash = "$argon2id$stub";
    QVERIFY(m_context->accounts().add(a).ok());
    const auto found = m_context->accounts().find(text);
    QVERIFY(found);
    QCOMPARE(found->uid, text);
    QCOMPARE(found->name, text);
    QCOMPARE(found->funcMenus, QStringList{text});
    // Reading the list also shows that the users table is still there after the DROP TABLE row.
    QCOMPARE(m_context->accounts().list().size(), 1);
    // A LIKE-style pattern must not find it.
    QVERIFY(!m_context->accounts().find(QStringLiteral("%")));
}

void StorageTest::accountLifecycle() {
    Account a;
    a.uid = QStringLiteral("amy");
    a.passwordHash = "h1";
    QVERIFY(m_context->accounts().add(a).ok());
    // Adding a uid twice must fail and not overwrite. The message is compared word for word, so a
    // change to its wording has to be made here too.
    const Result<void> again = m_context->accounts().add(a);
    QVERIFY(!again.ok());
    QCOMPARE(again.error(), QStringLiteral("用户“amy”已存在"));
    QVERIFY(m_context->accounts().setPasswordHash(a.uid, "h2").ok());
    QCOMPARE(m_context->accounts().find(a.uid)->passwordHash, QByteArray("h2"));
    // list() leaves the hash out, although find() has just returned it for the same account.
    QVERIFY(m_context->accounts().list().first().passwordHash.isEmpty());
    QVERIFY(m_context->accounts().remove(a.uid).ok());
    QVERIFY(!m_context->accounts().find(a.uid));
    // An UPDATE or DELETE that matches no row is no error in SQL, so the store has to notice by
    // itself that the account is gone and report a failure.
    QVERIFY(!m_context->accounts().remove(a.uid).ok());
    QVERIFY(!m_context->accounts().setPasswordHash(a.uid, "h3").ok());
}

void StorageTest::tableRevisions() {
    CatalogueStore& c = m_context->catalogue();
    // The title is the key of the table, so it carries a single quote, a double quote, a semicolon
    // and a comment mark.
    const QString title = QStringLiteral("常用'字\"; --");
    const auto added = c.putTable(title, QStringLiteral("a.txt"), QStringLiteral("一二"), 2);
    QVERIFY(added.ok());
    QCOMPARE(*added, TableChange::Added);
    // The same title again replaces the text and the file name in place, and the result tells the
    // caller which of the two happened.
    const auto replaced = c.putTable(title, QStringLiteral("b.txt"), QStringLiteral("三"), 1);
    QVERIFY(replaced.ok());
    QCOMPARE(*replaced, TableChange::Replaced);
    QCOMPARE(*c.tableText(title), QStringLiteral("三"));
    QCOMPARE(c.tables().size(), 1);
    QCOMPARE(c.tables().first().title, title);
    QCOMPARE(c.tables().first().fileName, QStringLiteral("b.txt"));
    // Only a replaced text counts as a revision of a table: two puts make one revision. Templates
    // count differently, since their current state is a revision too.
    QCOMPARE(c.tableRevisionCount(title), 1);
    // The start of a kept title is not enough; titles match whole.
    QVERIFY(!c.tableText(QStringLiteral("常用")));
}

// Saves this close together can fall in the same millisecond, so the expected order holds only if
// list() goes by something finer than the clock.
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
    // Every generation is a revision, the earlier one included.
    QCOMPARE(t.revisionCount(QStringLiteral("a")), 2);
    QCOMPARE(t.revisionCount(QStringLiteral("b")), 1);
}

void StorageTest::reopenKeepsData() {
    Account a;
    a.uid = QStringLiteral("amy");
    a.passwordHash = "h";
    QVERIFY(m_context->accounts().add(a).ok());
    // The first context must be closed before the second is built. Assigning directly would
    // construct the new one while the old one still had the database open.
    m_context.reset();
    m_context =
        std::make_unique<ServiceContext>(m_dir->path() + QStringLiteral("/data"), m_databaseUrl);
    QVERIFY(m_context->isReady());
    QVERIFY(m_context->accounts().find(QStringLiteral("amy")));
}

void StorageTest::tablesKeepTheirLastRevisionsTemplatesAll() {
    CatalogueStore& c = m_context->catalogue();
    TemplateStore& t = m_context->templates();
    // Nine puts leave \"8\" as the current text of each table and replace \"0\" to \"7\". The two
    // titles take turns, so a limit counted over the whole table instead of per title would show
    // in the counts below.
    for (int i = 0; i < 9; ++i) {
        QVERIFY(c.putTable("甲", "a.txt", QString::number(i), 1).ok());
        QVERIFY(c.putTable("乙", "b.txt", QString::number(i), 1).ok());
        QVERIFY(t.save(stored(QStringLiteral("a"), QJsonObject{{"Title", QString::number(i)}}, 1))
                    .ok());
    }
    QCOMPARE(c.tableRevisionCount("甲"), Database::kKeptRevisions);
    QCOMPARE(c.tableRevisionCount("乙"), Database::kKeptRevisions);
    // A page code may name any revision a template has had.
    QCOMPARE(t.revisionCount("a"), 9);
    const QList<KeptRevision> kept = t.revisions("a");
    QCOMPARE(kept.size(), 9);
    // The list runs from newest to oldest, so the title of the last pass, 8, comes first and that
    // of the first pass, 0, comes last.
    QCOMPARE(kept.first().id, revisionOf(QJsonObject{{"Title", "8"}}, QStringLiteral("永和")));
    QCOMPARE(kept.last().id, revisionOf(QJsonObject{{"Title", "0"}}, QStringLiteral("永和")));
    QCOMPARE(*c.tableText("甲"), QStringLiteral("8"));
    // The newest revisions are the ones kept.
    QSqlQuery q(m_context->database().connection());
    // Of the replaced texts \"0\" to \"7\", the five from \"3\" to \"7\" are left, so this expects
    // kKeptRevisions to be 5. MIN compares as text, which works only while the loop stays within
    // single digits: \"10\" would sort before \"3\".
    QVERIFY(q.exec("SELECT MIN(text) FROM char_table_revisions WHERE title = '甲'") && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("3"));
}

void StorageTest::olderDatabasesAreMigrated() {
    // A database as the service wrote it before migrations were numbered.
    const QString path = m_dir->filePath(QStringLiteral("old.sqlite"));
    {
        // A plain Qt connection is used so that none of the Database class's own migrations run on
        // this file yet. The block ends before removeDatabase(), because Qt wants no QSqlDatabase
        // or QSqlQuery still using a connection that is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "old");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // This table has no owner and no link key column; the checks below read both through
        // TemplateStore.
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
    // A data folder of an earlier release: schema version 4, accounts and sessions in it.
    const QString url = freshTestDatabase();
    const QString path = m_dir->filePath(QStringLiteral("v4.sqlite"));
    {
        // The block closes this connection before the database is opened again at the latest
        // version.
        const auto db = openDatabase(url, path, 4);
        QVERIFY2(db->isOpen(), qPrintable(db->errorText()));
        QCOMPARE(db->schemaVersion(), 4);
        QSqlQuery q(db->connection());
        // The query has to fail here. It proves that the table is absent at version 4, so the lock
        // further down can only work if the migration made it.
        QVERIFY(!q.exec("SELECT COUNT(*) FROM login_failures"));
        // Written in plain SQL with its columns named, so the row depends on the version 4 schema
        // alone and not on what AccountStore writes today.
        q.prepare(
            "INSERT INTO users (uid, name, title, dept, role_guid, func_menus, font_names,"
            " recent_fonts, password_hash, created_at)"
            " VALUES ('amy', '', '', '', '', '[]', '[]', '[]', 'h', 'x')");
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    const auto opened = openDatabase(url, path);
    Database& db = *opened;
    QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
    QCOMPARE(db.schemaVersion(), Database::latestSchemaVersion());
    QVERIFY(AccountStore(db).find(QStringLiteral("amy")));
    LoginThrottle throttle(db);
    // Exactly kMaxFailures failures are recorded, so the lock must be on after the last of them
    // and not one attempt later.
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i)
        throttle.recordFailure(QStringLiteral("amy"), QStringLiteral("10.0.0.1"));
    QVERIFY(throttle.isLocked(QStringLiteral("amy"), QStringLiteral("10.0.0.1")));
}

void StorageTest::revisionsKeepTheirOwnParametersAndText() {
    TemplateStore& t = m_context->templates();
    const QString uid = QStringLiteral("a");
    // The title is the same in both; the frame width and the text are what set the two revisions
    // apart.
    const QJsonObject first{{"Title", "甲"}, {"InFrameWidth", 0.5}};
    const QJsonObject second{{"Title", "甲"}, {"InFrameWidth", 0.75}};
    // The second taken off leaves room for a madeAt that is cut down to whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const Result<QString> r1 = t.save(stored(uid, first, 1, QStringLiteral("一二三")));
    QVERIFY(r1.ok());
    QCOMPARE(*r1, revisionOf(first, QStringLiteral("一二三")));
    const Result<QString> r2 = t.save(stored(uid, second, 2, QStringLiteral("四五")));
    QVERIFY(r2.ok());
    QVERIFY(*r2 != *r1);
    QCOMPARE(t.find(uid)->revision, *r2);
    QCOMPARE(*t.tableText(uid), QStringLiteral("四五"));

    // Each revision as it was made, whatever came after.
    const std::optional<StoredTemplate> kept = t.atRevision(uid, *r1);
    QVERIFY(kept);
    QCOMPARE(kept->uid, uid);
    QCOMPARE(kept->revision, *r1);
    QCOMPARE(kept->params, first);
    QCOMPARE(kept->pageCount, 1);
    QCOMPARE(kept->tableText, QStringLiteral("一二三"));
    QCOMPARE(t.atRevision(uid, *r2)->tableText, QStringLiteral("四五"));
    QVERIFY(!t.atRevision(uid, QStringLiteral("00000000")));
    // The id comes from parameters and text, not from the uid, so template b now has the same id
    // as r1. Looking it up under c must still find nothing: an id counts only together with its
    // template.
    QVERIFY(t.save(stored(QStringLiteral("b"), first, 1, QStringLiteral("一二三"))).ok());
    QVERIFY(!t.atRevision(QStringLiteral("c"), *r1));

    // Making the first again makes it current again, and no new revision.
    const Result<QString> again = t.save(stored(uid, first, 1, QStringLiteral("一二三")));
    QVERIFY(again.ok());
    QCOMPARE(*again, *r1);
    QCOMPARE(t.find(uid)->revision, *r1);
    QCOMPARE(t.find(uid)->params, first);
    QCOMPARE(*t.tableText(uid), QStringLiteral("一二三"));
    // Three saves have made two revisions. Making the first again moved the current revision back
    // to r1 but did not move r1 up in this list.
    const QList<KeptRevision> listed = t.revisions(uid);
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.at(0).id, *r2);  // newest first, by when each was first made
    QCOMPARE(listed.at(1).id, *r1);
    QCOMPARE(listed.at(0).pageCount, 2);
    for (const KeptRevision& r : listed) {
        QCOMPARE(r.madeAt.timeSpec(), Qt::UTC);
        QVERIFY(r.madeAt >= before && r.madeAt <= QDateTime::currentDateTimeUtc());
    }
    // Templates whose pages are files have none.
    QVERIFY(t.save(stored(QStringLiteral("files"), first, 1, QString())).ok());
    QCOMPARE(t.find(QStringLiteral("files"))->revision, QString());
    QVERIFY(t.revisions(QStringLiteral("files")).isEmpty());
    // There is a value here and it is empty, which is different from finding no template.
    QCOMPARE(*t.tableText(QStringLiteral("files")), QString());
}

void StorageTest::eachTextIsKeptOnce_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("texts");      // kept afterwards
    QTest::addColumn<int>("revisions");     // of template a
    QTest::addColumn<QString>("keptText");  // of its first revision
    QTest::newRow("the same text") << "一二三\n" << qint64(1) << 1 << "一二三\n";
    // The same characters make the same pages: the same revision, with its text as it was.
    QTest::newRow("the same characters apart from white space")
        << "一 二\r\n三" << qint64(1) << 1 << "一二三\n";
    // One character differs, so a second text and a second revision are kept, while the first
    // revision still gives its own text.
    QTest::newRow("other characters") << "一二四\n" << qint64(2) << 2 << "一二三\n";
}

void StorageTest::eachTextIsKeptOnce() {
    QFETCH(QString, text);
    TemplateStore& t = m_context->templates();
    const QJsonObject params{{"Title", "表"}};
    const Result<QString> first = t.save(stored("a", params, 1, QStringLiteral("一二三\n")));
    QVERIFY(first.ok());
    // Another template of the same text shares it.
    QVERIFY(t.save(stored("b", QJsonObject{{"Title", "乙"}}, 1, QStringLiteral("一二三\n"))).ok());
    // Templates a and b have different titles and so different revisions, yet both point to a
    // single row of text.
    QCOMPARE(rowCount(m_context->database(), "table_texts"), 1);
    // Template a is saved again with the same parameters, so only the row's text decides whether a
    // new revision is made.
    QVERIFY(t.save(stored("a", params, 1, text)).ok());
    QTEST(rowCount(m_context->database(), "table_texts"), "texts");
    QTEST(t.revisionCount("a"), "revisions");
    // Looks up the id of the first save. In the white space row the id is the same again, and the
    // text must still be the first one and not the variant saved later.
    QTEST(t.atRevision("a", *first)->tableText, "keptText");
}

void StorageTest::aDifferentRevisionUnderAKeptIdIsRefused() {
    // Two revisions whose ids agree although their content does not: ids are 32 bits, so it
    // could happen. Their sheets could not be told apart, so the second is not made.
    TemplateStore& t = m_context->templates();
    const QJsonObject params{{"Title", "甲"}};
    const Result<QString> first = t.save(stored("a", params, 1));
    QVERIFY(first.ok());
    QSqlQuery q(m_context->database().connection());
    // Changes the content under a kept id, which gives the state of a collision without having to
    // find one. No WHERE is needed, as the fresh database holds only this revision.
    QVERIFY(q.exec("UPDATE template_revisions SET params = '{\"Title\":\"乙\"}'"));
    // The same parameters and text give the same id as before, but the parameters kept under it
    // are now others.
    const Result<QString> second = t.save(stored("a", params, 1));
    QVERIFY(!second.ok());
    QCOMPARE(second.errorCode(), wire::ErrorCode::Refused);
    QVERIFY2(second.error().contains(*first), qPrintable(second.error()));
    QCOMPARE(t.revisionCount("a"), 1);
    // The refused save must leave the kept revision alone. The extra parentheses are needed
    // because the preprocessor would split the macro's arguments at the comma inside the braces.
    QCOMPARE(t.atRevision("a", *first)->params, (QJsonObject{{"Title", "乙"}}));
}

void StorageTest::olderTemplatesGetTheirRevision() {
    // A database of the schema before revisions were kept: one template made from a text,
    // one of the same text, one whose pages are files, and an earlier record kept the old way.
    const QString url = freshTestDatabase();
    const QString path = m_dir->filePath(QStringLiteral("v7.sqlite"));
    // The whole object goes into the id, Uid and WriteCount included, so the migration must hash
    // the parameters exactly as they were stored.
    const QJsonObject made{{"Title", "旧"}, {"Uid", "t1"}, {"WriteCount", 2}};
    const QString text = QStringLiteral("永和九年\n");
    const qint64 madeMs = 1797499800000;  // 2026-12-17 09:30 UTC
    {
        // At version 7 the text still sits in the templates table itself, in table_text.
        const auto db = openDatabase(url, path, 7);
        QVERIFY2(db->isOpen(), qPrintable(db->errorText()));
        QSqlQuery q(db->connection());
        q.prepare(
            "INSERT INTO templates (uid, params, page_count, created_at, updated_ms,"
            " sequence, owner, link_key, table_text) VALUES (?, ?, ?, 'x', ?, ?, '', ?, ?)");
        // Values are bound by position, so their order must follow the question marks: uid,
        // params, page_count, updated_ms, sequence, link_key, table_text. Running the query starts
        // the positions over, which lets one prepared statement serve all three rows.
        const auto insert = [&q](const QString& uid, const QJsonObject& params, qint64 ms,
                                 int sequence, const QString& tableText) {
            q.addBindValue(uid);
            q.addBindValue(QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
            q.addBindValue(1);
            q.addBindValue(ms);
            q.addBindValue(sequence);
            q.addBindValue(newTemplateLinkKey());
            q.addBindValue(tableText);
            return q.exec();
        };
        QVERIFY2(insert("t1", made, madeMs, 1, text), qPrintable(q.lastError().text()));
        QVERIFY(insert("t2", QJsonObject{{"Title", "同文"}}, madeMs, 2, text));
        // The literal is empty but not null; Qt would bind a null QString as SQL NULL.
        QVERIFY(insert("files", QJsonObject{{"Title", "文件"}}, madeMs, 3, QStringLiteral("")));
        // A record in the old layout, with parameters but no text. It must not turn up among the
        // revisions of t1 after the migration.
        QVERIFY(
            q.exec("INSERT INTO template_revisions (uid, params, page_count, replaced_at)"
                   " VALUES ('t1', '{}', 1, 'x')"));
    }
    for (int open = 0; open < 2; ++open) {  // and a second open changes nothing
        const auto db = openDatabase(url, path);
        QVERIFY2(db->isOpen(), qPrintable(db->errorText()));
        QCOMPARE(db->schemaVersion(), Database::latestSchemaVersion());
        TemplateStore t(*db);
        const QString revision = revisionOf(made, text);
        QCOMPARE(t.find("t1")->revision, revision);
        QCOMPARE(*t.tableText("t1"), text);
        const QList<KeptRevision> kept = t.revisions("t1");
        // One revision, made from the current row of t1; the old '{}' record is not counted.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().id, revision);
        // The date comes from updated_ms of the old row, not from the time of the migration.
        QCOMPARE(kept.first().madeAt, QDateTime::fromMSecsSinceEpoch(madeMs, Qt::UTC));
        const std::optional<StoredTemplate> current = t.atRevision("t1", revision);
        QVERIFY(current);
        QCOMPARE(current->params, made);
        QCOMPARE(current->tableText, text);
        QCOMPARE(t.revisionCount("t2"), 1);
        // t1 and t2 had a copy of the text each; the migration leaves one for both.
        QCOMPARE(rowCount(*db, "table_texts"), 1);
        // Pages that are files stay so.
        QCOMPARE(t.find("files")->revision, QString());
        QCOMPARE(t.revisionCount("files"), 0);
        QCOMPARE(*t.tableText("files"), QString());
        // The text lives in the revision store only.
        QSqlQuery q(db->connection());
        QVERIFY(!q.exec("SELECT table_text FROM templates"));
    }
    // Made again with other parameters, the template has both.
    const auto db = openDatabase(url, path);
    TemplateStore t(*db);
    // The new parameters give a new id, so this adds to the migrated revision instead of replacing
    // it: 1 + 1 = 2.
    QVERIFY(t.save(stored("t1", QJsonObject{{"Title", "新"}}, 1, text)).ok());
    QCOMPARE(t.revisionCount("t1"), 2);
    QCOMPARE(t.atRevision("t1", revisionOf(made, text))->params, made);
}

void StorageTest::fontFilesLiveInTheDatabase_data() {
    QTest::addColumn<qint64>("size");
    const qint64 piece = CatalogueStore::kFontChunkBytes;
    // The sizes lie on and around the piece boundary. An empty file still has to become a font of
    // size 0, which differs from the -1 of a font whose bytes are not in the database.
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
    // Unbuffered keeps QIODevice from reading ahead on its own, so the device meets the windows as
    // they are asked for.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QByteArray read;
    while (!device.atEnd()) {
        const QByteArray window = device.read(64 * 1024 + 3);
        // An empty read before the end would otherwise keep this loop going for ever.
        QVERIFY(!window.isEmpty());
        read += window;
    }
    QVERIFY(read == bytes);
    // And from anywhere, as after a seek.
    if (size > 2) {
        // Asking for 10 bytes with 2 left must give just those 2. For a piece and a byte, the
        // position is piece - 1, so the two bytes come from different pieces. Sizes 0 and 1 are
        // left out, as the position would be negative.
        QVERIFY(device.seek(size - 2));
        QCOMPARE(device.read(10), bytes.right(2));
    }
}

void StorageTest::aFontFileThatFailsToReadLeavesNoFont() {
    CatalogueStore& c = m_context->catalogue();
    // The first piece reads well, so addFont() may already have stored it when the second read
    // fails; whatever it wrote must be undone.
    FailingFile source;
    const Result<void> added =
        c.addFont(QStringLiteral("坏字体"), QStringLiteral("bad.ttf"), source);
    QVERIFY(!added.ok());
    QVERIFY(!c.fontByName(QStringLiteral("坏字体")));
    // No piece may stay behind without a font that owns it.
    QVERIFY(c.fontChunk(QStringLiteral("bad.ttf"), 0).isEmpty());
    // The name is free again.
    QBuffer good;
    good.setData(fontBytes(10));
    QVERIFY(good.open(QIODevice::ReadOnly));
    // The same name and file name are used again, so this succeeds only if neither is still taken.
    QVERIFY(c.addFont(QStringLiteral("坏字体"), QStringLiteral("bad.ttf"), good).ok());
}

void StorageTest::fontFilesListedBeforeMoveIn() {
    // Fonts as an earlier version listed them: their files in the data folder's fonts/ or
    // at an absolute path, and one whose file has gone.
    const QString fonts = m_context->folder().fontsDir();
    QVERIFY(QDir().mkpath(fonts));
    // Five bytes more than a piece, so the move has to split this file in two.
    const QByteArray inFolder = fontBytes(CatalogueStore::kFontChunkBytes + 5);
    const QByteArray elsewhere = fontBytes(100);
    // True only if every byte was accepted. The file is closed when f goes out of scope, so the
    // content is on disk before the service reads it.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write(fonts + QStringLiteral("/old.ttf"), inFolder));
    const QString absolute = m_dir->filePath(QStringLiteral("abs.otf"));
    QVERIFY(write(absolute, elsewhere));
    QSqlQuery q(m_context->database().connection());
    // The rows are written directly, because addFont() would store the bytes along with them.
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
    // A size of -1 marks a font that is listed but whose bytes are not in the database.
    QCOMPARE(c.fontByFileName(QStringLiteral("old.ttf"))->size, -1);

    moveFontFilesIntoDatabase(*m_context);
    // Reads a whole font back through the device. It hides the stored() function from the top of
    // the file within this test.
    const auto stored = [&c](const QString& fileName) {
        const std::optional<FontEntry> font = c.fontByFileName(fileName);
        FontFileDevice device(c, fileName, font ? font->size : 0);
        device.open(QIODevice::ReadOnly);
        return device.readAll();
    };
    QCOMPARE(c.fontByFileName(QStringLiteral("old.ttf"))->size, inFolder.size());
    QVERIFY(stored(QStringLiteral("old.ttf")) == inFolder);
    QVERIFY(stored(QStringLiteral("abs.otf")) == elsewhere);
    // A font whose file cannot be found stays listed as it was, and does not keep the others from
    // moving in.
    QCOMPARE(c.fontByFileName(QStringLiteral("gone.ttf"))->size, -1);
    // The files stay where they were; a second start has nothing left to move.
    QVERIFY(QFile::exists(fonts + QStringLiteral("/old.ttf")));
    // With the file gone, the last check can only pass if the bytes come from the database and the
    // second run leaves a moved font untouched.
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
    // The first colon ends the user name, so the later one belongs to the password. The @ in it is
    // written %40, as a plain one would end the user part: p%40ss:w is read as p@ss:w. The shown
    // text leaves the password out.
    QTest::newRow("all parts") << "postgresql://amy:p%40ss:w@db.example:5433/fonts"
                               << "db.example" << 5433 << "amy"
                               << "p@ss:w"
                               << "fonts"
                               << "postgresql://amy@db.example:5433/fonts";
    // A port that is not given is -1, and the short scheme is shown in its long form.
    QTest::newRow("short scheme, no password") << "postgres://amy@127.0.0.1/fonts"
                                               << "127.0.0.1" << -1 << "amy"
                                               << ""
                                               << "fonts"
                                               << "postgresql://amy@127.0.0.1/fonts";
    // A folder path cannot stand in the host position because of its slashes, so it comes as a
    // query parameter, and its slashes are shown as %2F.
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
    // It begins with a folder that exists, so looking only at the start of the name would not
    // catch it.
    QTest::newRow("parent hidden in path") << "sub/../../outside.txt" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("symlink out") << "link" << false;
    // The result must lie below the folder; the folder itself does not count.
    QTest::newRow("folder itself") << "." << false;
    // An empty result also stands for a file that does not exist, so the caller cannot tell it
    // from a path that leads outside.
    QTest::newRow("missing") << "nothing.svg" << false;
    QTest::newRow("empty") << "" << false;
}

void StorageTest::resolveInside() {
    QFETCH(QString, name);
    const QString root = m_dir->path();
    // The folder under test is box. outside.txt is really created next to it, so the parent rows
    // are refused for where they lead and not because nothing is there.
    QDir().mkpath(root + QStringLiteral("/box/sub"));
    for (const QString& f : {QStringLiteral("/box/page.svg"), QStringLiteral("/box/sub/inner.svg"),
                             QStringLiteral("/outside.txt")}) {
        QFile file(root + f);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // By its name the link lies inside box, and only following it shows that its target does not.
    QFile::link(root + QStringLiteral("/outside.txt"), root + QStringLiteral("/box/link"));
    // The leading :: is needed, as the test method of the same name hides the free function here.
    const QString resolved = ::resolveInside(root + QStringLiteral("/box"), name);
    QTEST(!resolved.isEmpty(), "inside");
}

void StorageTest::templateUids_data() {
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("valid");
    QTest::newRow("uuid") << "534a5281-21fa-4954-92c8-92ca5e4ff50a" << true;
    // A uid has one accepted spelling: lower case and without the braces that QUuid adds by
    // default.
    QTest::newRow("upper case") << "534A5281-21FA-4954-92C8-92CA5E4FF50A" << false;
    QTest::newRow("braces") << "{534a5281-21fa-4954-92c8-92ca5e4ff50a}" << false;
    // This has 36 characters, just like a proper uid, so a check of the length alone would let it
    // through.
    QTest::newRow("traversal") << "../534a5281-21fa-4954-92c8-92ca5e4ff" << false;
    QTest::newRow("empty") << "" << false;
}

void StorageTest::templateUids() {
    QFETCH(QString, uid);
    QTEST(isTemplateUid(uid), "valid");
}

// The guiless main makes a QCoreApplication, so the tests run without a display. The .moc file is
// included below because a class with Q_OBJECT that is defined in a .cpp file needs its generated
// code in the same unit.
QTEST_GUILESS_MAIN(StorageTest)
#include "tst_service_storage.moc"
