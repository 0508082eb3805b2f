#pragma once

#include "auth/LoginThrottle.h"
#include "auth/SessionStore.h"
#include "storage/AccountStore.h"
#include "storage/CatalogueStore.h"
#include "storage/DataFolder.h"
#include "storage/Database.h"
#include "storage/TemplateStore.h"

#include <QString>

#include <memory>

// Everything one running service holds, opened on one data folder and one database. Lives on
// the thread that serves requests. All state is in the database, font files included, so any
// number of instances may share one PostgreSQL database, each with a data folder of its own.
class ServiceContext {
public:
    // Opens (and on first start creates) the data folder and the database: databaseUrl is a
    // postgresql:// URL, or empty for the SQLite file in the data folder. Check isReady()
    // afterwards.
    explicit ServiceContext(const QString& dataDir, const QString& databaseUrl = {});

    bool isReady() const { return m_ready; }
    QString errorText() const { return m_error; }

    DataFolder& folder() { return m_folder; }
    Database& database() { return *m_db; }
    AccountStore& accounts() { return m_accounts; }
    CatalogueStore& catalogue() { return m_catalogue; }
    TemplateStore& templates() { return m_templates; }
    SessionStore& sessions() { return m_sessions; }
    LoginThrottle& throttle() { return m_throttle; }

    // Where TemplateUrl points: always ends with "/".
    QString publicUrl() const { return m_publicUrl; }
    void setPublicUrl(const QString& url);
    // A template's link: its viewer under the unguessable link key, which the viewer's pages
    // and its hint font share, so no session is needed to see them. A template whose link is
    // withdrawn has its view address instead.
    QString templateUrl(const StoredTemplate& t) const;
    // The viewer at the template's own address, for users of the template service only.
    QString templateViewUrl(const QString& uid) const;
    // What TemplateUrl says to the user viewer: the link for the template's owner, the view
    // address for everyone else (a link is its owner's to hand on).
    QString templateUrlFor(const StoredTemplate& t, const QString& viewer) const;

    // The app key every call must carry (SCRIBORA_APP_KEY, with the client's default).
    static QByteArray appKey();

    // What one user may keep: generous, so that only a runaway script meets them.
    struct Quotas {
        qint64 templates = 1000;                  // SCRIBORA_QUOTA_TEMPLATES
        qint64 tables = 200;                      // SCRIBORA_QUOTA_TABLES
        qint64 tableBytes = 256LL * 1024 * 1024;  // SCRIBORA_QUOTA_TABLE_BYTES
    };
    static Quotas quotas();

private:
    // Prepares the folder first; a failure is left in m_error.
    std::unique_ptr<Database> openDatabase(const QString& databaseUrl);

    // Declared before m_db: opening the database reports into m_error.
    QString m_error;
    DataFolder m_folder;
    std::unique_ptr<Database> m_db;
    AccountStore m_accounts;
    CatalogueStore m_catalogue;
    TemplateStore m_templates;
    SessionStore m_sessions;
    LoginThrottle m_throttle;
    QString m_publicUrl = QStringLiteral("http://127.0.0.1:8790/");
    bool m_ready = false;
};
