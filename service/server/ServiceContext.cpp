/*
 * Opens the data folder and database while the members are initialised, then serves template
 * addresses and settings from the environment. The stores share one Database object. A failed
 * start leaves its text in m_error and isReady() false, so callers check that before using a
 * store. Addresses build on m_publicUrl, while the app key and quotas are read once per process
 * and later changes to the environment go unseen.
 */
#include "ServiceContext.h"

#include "auth/PasswordHasher.h"

#include "TemplatePaths.h"

// Members initialise in the order they are declared: m_error and m_folder exist before
// openDatabase() uses them, and *m_db before the stores take it.
ServiceContext::ServiceContext(const QString& dataDir, const QString& databaseUrl)
    : m_folder(dataDir),
      m_db(openDatabase(databaseUrl)),
      m_accounts(*m_db),
      m_catalogue(*m_db),
      m_templates(*m_db),
      m_sessions(*m_db),
      m_throttle(*m_db) {
    // An error from openDatabase() is kept as it is; the check below would replace it with one
    // about the placeholder database.
    if (!m_error.isEmpty()) return;
    if (!m_db->isOpen()) {
        m_error = QStringLiteral("无法打开数据库 %1：%2")
                      .arg(m_db->url().displayText(), m_db->errorText());
        return;
    }
    if (!PasswordHasher::initialise()) {
        m_error = QStringLiteral("无法初始化 libsodium");
        return;
    }
    m_ready = true;
}

std::unique_ptr<Database> ServiceContext::openDatabase(const QString& databaseUrl) {
    const Result<void> prepared = m_folder.prepare();
    if (!prepared.ok()) {
        m_error = prepared.error();
    } else if (databaseUrl.isEmpty()) {
        return std::make_unique<Database>(m_folder.databasePath());
    } else {
        const Result<DatabaseUrl> url = DatabaseUrl::parse(databaseUrl);
        if (url.ok()) return std::make_unique<Database>(*url);
        m_error = url.error();
    }
    // The stores still need a database to point at: a closed one.
    return std::make_unique<Database>(QString());
}

void ServiceContext::setPublicUrl(const QString& url) {
    m_publicUrl = url.endsWith(u'/') ? url : url + u'/';
}

QString ServiceContext::templateUrl(const StoredTemplate& t) const {
    if (t.linkKey.isEmpty()) return templateViewUrl(t.uid);
    return m_publicUrl + QStringLiteral("t/") + t.linkKey + u'/' +
           wire::templatePath::templateDir(t.uid);
}

QString ServiceContext::templateViewUrl(const QString& uid) const {
    return m_publicUrl + wire::templatePath::templateDir(uid);
}

QString ServiceContext::templateUrlFor(const StoredTemplate& t, const QString& viewer) const {
    // Without the first test, a template with no owner would match a viewer with an empty id and
    // give out its link.
    const bool owner = !t.owner.isEmpty() && t.owner == viewer;
    return owner ? templateUrl(t) : templateViewUrl(t.uid);
}

QByteArray ServiceContext::appKey() {
    static const QByteArray key = [] {
        const QByteArray fromEnv = qgetenv("SCRIBORA_APP_KEY");
        return fromEnv.isEmpty() ? QByteArrayLiteral("D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D")
                                 : fromEnv;
    }();
    return key;
}

ServiceContext::Quotas ServiceContext::quotas() {
    static const Quotas read = [] {
        Quotas q;
        // An unset variable, "12x" and "-5" each leave the default standing. 0 is accepted:
        // TemplateGenerator::generate() then refuses even a named user's first new template, as a
        // count of 0 already reaches the limit.
        const auto take = [](const char* name, qint64* value) {
            bool ok = false;
            const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
            if (ok && v >= 0) *value = v;
        };
        take("SCRIBORA_QUOTA_TEMPLATES", &q.templates);
        take("SCRIBORA_QUOTA_TABLES", &q.tables);
        take("SCRIBORA_QUOTA_TABLE_BYTES", &q.tableBytes);
        return q;
    }();
    return read;
}
