#pragma once
// What the screen tests' fixtures share: a small lookup database on SQLite made from a few
// statements, the fake lookup source that answers the screens' queries from it (their own
// SQL text, as a local copy would, so the recording server sees only the module's calls),
// the context of the logged-in demo operator, and reading the shared connection count of a
// screen.

#include "platform/services/context.h"
#include "platform/services/errors.h"
#include "platform/net/localcache.h"
#include "platform/net/lookups.h"
#include "platform/net/query.h"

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

// Answers every query from a SQLite file by running the query's SQL text on it, read-only;
// the tables it is asked to refresh are only noted.
class SqliteLookups : public fsm::LookupSource {
public:
    explicit SqliteLookups(QString file) : m_file(std::move(file)) {}
    fsm::Packet fetch(const fsm::TADOIBQuery &query, const QVariantMap &values) override
    {
        const QString name = QStringLiteral("fsmtest-lookups");
        fsm::Packet p;
        QString error;
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QStringList names;
                QSqlQuery q(db);
                ok = q.prepare(fsm::TADOIBQuery::positionalSql(query.SQL, &names));
                for (int i = 0; ok && i < names.size(); ++i) {
                    const QVariant v = values.value(names.at(i));
                    q.bindValue(i, v.isNull() ? QVariant(QMetaType::fromType<QString>()) : v);
                }
                ok = ok && q.exec();
                if (ok)
                    p = fsm::sqlPacket(q);
                else
                    error = q.lastError().text();
            } else {
                error = db.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(name);
        if (!ok)
            throw fsm::UserError(QStringLiteral("Erro na consulta ao banco de dados: %1").arg(error));
        return p;
    }
    void refresh(const QStringList &tables) override { refreshed << tables; }
    QStringList refreshed;
private:
    QString m_file;
};

// The queries read the lookup database at databaseUrl ("sqlite:<file>").
inline SqliteLookups &useLookupDatabase(const QString &databaseUrl)
{
    auto source = std::make_unique<SqliteLookups>(databaseUrl.mid(int(qstrlen("sqlite:"))));
    SqliteLookups &ref = *source;
    fsm::LookupSource::install(std::move(source));
    return ref;
}

// The demo operator logged in at branch 0001, the server on its default loopback address,
// the queries on the lookup database at databaseUrl.
inline void loggedInContext(const QString &databaseUrl)
{
    auto &c = fsm::context();
    c.Operador = QStringLiteral("DIETISTA");
    c.FiliProc = QStringLiteral("0001");
    c.ModuFili = false;
    c.KeepConnected = false;
    c.WebURL = QStringLiteral("127.0.0.1");
    c.WebPort = 8088;
    useLookupDatabase(databaseUrl);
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
