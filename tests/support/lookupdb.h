#pragma once
// What the screen tests' fixtures share: a small lookup database on SQLite made from a few
// statements, the context of the logged-in demo operator over it, and reading the shared
// connection count of a screen.

#include "platform/context.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <initializer_list>

namespace fsm::test {

// Creates <folder>/lookup.sqlite from the statements (UTF-8); answers the client's URL of it.
inline QString createLookupDatabase(const QString &folder, std::initializer_list<const char *> statements)
{
    const QString file = folder + QStringLiteral("/lookup.sqlite");
    const QString connection = QStringLiteral("fsmtest-lookup-setup");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot create the lookup database: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        for (const char *s : statements)
            if (!q.exec(QString::fromUtf8(s)))
                qFatal("lookup database: %s", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return QStringLiteral("sqlite:") + file;
}

// The demo operator logged in at branch 0001, the server on its default loopback address,
// the lookup database at databaseUrl.
inline void loggedInContext(const QString &databaseUrl)
{
    auto &c = fsm::context();
    c.Operador = QStringLiteral("DIETISTA");
    c.FiliProc = QStringLiteral("0001");
    c.ModuFili = false;
    c.KeepConnected = false;
    c.WebURL = QStringLiteral("127.0.0.1");
    c.WebPort = 8088;
    c.DatabaseUrl = databaseUrl;
}

// The line of a connection in the shared count, or "" when it has none.
inline QString countLine(const QStringList &stl, const QString &name)
{
    for (const QString &l : stl)
        if (l.startsWith(name + QLatin1Char('=')))
            return l;
    return {};
}

} // namespace fsm::test
