#pragma once

// The database the service tests run on: the data folder's SQLite file, or, when CTest runs
// the "_pg" twin of a test (SCRIBORA_TEST_DATABASE=postgresql), a fresh database on this
// executable's own PostgreSQL server for every case.
#include "PostgresServer.h"

#include <QTest>

inline bool testOnPostgres() {
    return qEnvironmentVariable("SCRIBORA_TEST_DATABASE") == QLatin1String("postgresql");
}

// The URL a case's ServiceContext opens: empty (SQLite) or a new PostgreSQL database. A
// server that could not start gives an address that cannot open, so the case fails.
inline QString freshTestDatabase() {
    if (!testOnPostgres()) return {};
    const QString url = PostgresServer::shared().createDatabase();
    if (url.isEmpty())
        qWarning("PostgreSQL test server: %s", qPrintable(PostgresServer::shared().error()));
    return url.isEmpty() ? QStringLiteral("postgresql://unavailable/") : url;
}

// For initTestCase: starts the server of a "_pg" run; skips when PostgreSQL is not installed.
#define SCRIBORA_INIT_TEST_DATABASE()                                        \
    do {                                                                     \
        if (testOnPostgres()) {                                              \
            PostgresServer& server = PostgresServer::shared();               \
            if (server.binariesMissing()) QSKIP(qPrintable(server.error())); \
            QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));  \
        }                                                                    \
    } while (false)
