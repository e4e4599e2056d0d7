/*
 * Keeps a SQLite copy of server tables and answers statements from it. merge applies one server
 * answer, with its rows, deleted keys and stamp, in a single transaction on the writing
 * connection, and stamp gives back the text last stored for a table. answer runs a statement on a
 * second, read-only connection and returns the result through sqlPacket. Both connections open the
 * same file and belong to the LocalCache object, whose destructor closes them.
 */
#include "platform/net/localcache.h"

#include "platform/services/errors.h"
#include "platform/net/query.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

namespace fsm {

namespace {

FieldType typeOf(const QSqlField &f, const QVariant &sample)
{
    // The column's own type comes first; the sample value decides only when the query gives none,
    // as can happen for a computed column. The copy keeps dates in TEXT columns, so they come out
    // as String fields.
    QMetaType t = f.metaType();
    if (!t.isValid() || t.id() == QMetaType::UnknownType)
        t = sample.metaType();
    switch (t.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double: case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    default:
        return FieldType::String;
    }
}

// Table and column names come from the server's answer and go into DDL: plain names only.
void checkName(const QString &name)
{
    // A capital letter followed by up to 62 capitals, digits or underscores: CDFILIAL passes,
    // cdFilial throws. merge uppercases the table name before this check but tests column names as
    // received.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw UserError(QStringLiteral("Nome inválido na cópia local das tabelas: \"%1\".").arg(name));
}

QString columnType(FieldType t)
{
    switch (t) {
    case FieldType::Integer: case FieldType::Boolean: return QStringLiteral("INTEGER");
    case FieldType::Float: return QStringLiteral("REAL");
    default: return QStringLiteral("TEXT");
    }
}

QVariant stored(const QVariant &v)
{
    // A null of any type becomes a null string, so the bound value carries a known type. Dates are
    // written as ISO text, such as 2024-03-05, which also sorts in date order.
    if (v.isNull())
        return QVariant(QMetaType::fromType<QString>());
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODate);
    return v;
}

void run(QSqlQuery &q, const QString &sql, const QVariantList &values = {})
{
    if (!q.prepare(sql))
        throw UserError(QStringLiteral("Erro na cópia local das tabelas: %1").arg(q.lastError().text()));
    // Values are bound by position, so their order must match the question marks in sql.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw UserError(QStringLiteral("Erro na cópia local das tabelas: %1").arg(q.lastError().text()));
}

} // namespace

Packet sqlPacket(QSqlQuery &q)
{
    Packet p;
    // The rows are collected before the fields are described, because typeOf may need a value from
    // them.
    QList<Row> rows;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    while (q.next()) {
        Row r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r.append(q.value(i));
        rows.append(std::move(r));
    }
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        QVariant sample;
        // The first value that is not null serves as the sample; a column with nothing but nulls
        // leaves it invalid, and an untyped column then becomes String.
        for (const Row &r : rows)
            if (!r.at(i).isNull()) {
                sample = r.at(i);
                break;
            }
        FieldDef def;
        def.name = f.name().toUpper();
        def.type = typeOf(f, sample);
        def.size = (def.type == FieldType::String && f.length() > 0) ? f.length() : 0;
        p.fields.append(def);
    }
    for (Row &r : rows) {
        // Values are brought to the type chosen for their column, so a column does not mix types
        // from row to row; nulls become plain empty variants.
        for (int i = 0; i < n; ++i)
            r[i] = r.at(i).isNull() ? QVariant() : coerce(r.at(i), p.fields.at(i).type);
        p.rows.append(std::move(r));
    }
    return p;
}

QString LocalCache::fileFor(const QString &host, int port, const QString &operador)
{
    // Each server, port and operator gets a file of its own. " App.Local ", 9000 and "ana b" give
    // app.local_9000_ANA_B.sqlite, the space inside the name having become an underscore.
    QString key = QStringLiteral("%1_%2_%3").arg(host.trimmed().toLower()).arg(port).arg(operador.trimmed().toUpper());
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    key.replace(unsafe, QStringLiteral("_"));
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/lookups/") + key
        + QStringLiteral(".sqlite");
}

LocalCache::LocalCache(const QString &file)
    : m_file(file),
      m_writer(QStringLiteral("fsm_localcache_w_%1").arg(quintptr(this))),
      m_reader(QStringLiteral("fsm_localcache_r_%1").arg(quintptr(this)))
{
    auto fail = [&](const QString &why) {
        QSqlDatabase::removeDatabase(m_reader);
        QSqlDatabase::removeDatabase(m_writer);
        throw UserError(QStringLiteral("Não foi possível abrir a cópia local das tabelas (%1): %2").arg(file, why));
    };
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        // The writer opens first because it creates the file when there is none, which a read-only
        // connection cannot do. The timeout makes it wait up to 5000 ms for a lock held by another
        // connection.
        QSqlDatabase w = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_writer);
        w.setDatabaseName(file);
        w.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!w.open())
            fail(w.lastError().text());
        QSqlQuery q(w);
        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS CACHE_TABELA (NMTABELA TEXT PRIMARY KEY, DSCARIMBO TEXT NOT NULL)")))
            fail(q.lastError().text());
    }
    {
        // the screens' statements run on a connection that cannot change the copy
        QSqlDatabase r = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_reader);
        r.setDatabaseName(file);
        r.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!r.open())
            fail(r.lastError().text());
    }
}

LocalCache::~LocalCache()
{
    for (const QString &name : {m_reader, m_writer}) {
        {
            // The handle must be out of scope before removeDatabase, since Qt expects no copy of a
            // connection to be in use when it is removed.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QString LocalCache::stamp(const QString &table) const
{
    QSqlQuery q(QSqlDatabase::database(m_writer, false));
    q.prepare(QStringLiteral("SELECT DSCARIMBO FROM CACHE_TABELA WHERE NMTABELA = ?"));
    // Uppercased because merge stores the name that way. An empty result means that no stamp was
    // found or the query failed; merge refuses an empty stamp, so it is never a stored value.
    q.addBindValue(table.toUpper());
    if (q.exec() && q.next())
        return q.value(0).toString();
    return {};
}

void LocalCache::merge(const QString &tableName, const QJsonObject &answer)
{
    const QString table = tableName.toUpper();
    checkName(table);
    Packet rows, gone;
    try {
        rows = Packet::fromJson(answer.value(QStringLiteral("rows")).toObject());
        gone = Packet::fromJson(answer.value(QStringLiteral("deleted")).toObject());
    } catch (const std::exception &e) {
        throw UserError(QStringLiteral("Resposta inválida do servidor para a cópia local de %1: %2").arg(table, QString::fromUtf8(e.what())));
    }
    const QString stampText = answer.value(QStringLiteral("stamp")).toString();
    // The deleted packet must name its fields even when it has no rows, because those fields are
    // the table's key. This is checked before the transaction starts, so a bad answer changes
    // nothing.
    if (rows.fields.isEmpty() || gone.fields.isEmpty() || stampText.isEmpty())
        throw UserError(QStringLiteral("Resposta inválida do servidor para a cópia local de %1.").arg(table));
    QStringList columns, keys, marks, keyWhere;
    for (const FieldDef &f : rows.fields) {
        checkName(f.name);
        columns << f.name;
        marks << QStringLiteral("?");
    }
    for (const FieldDef &f : gone.fields) {
        checkName(f.name);
        keys << f.name;
        keyWhere << f.name + QStringLiteral(" = ?");
    }

    QSqlDatabase db = QSqlDatabase::database(m_writer, false);
    if (!db.transaction())
        throw UserError(QStringLiteral("Erro na cópia local das tabelas: %1").arg(db.lastError().text()));
    // An exception from any later step rolls everything back, so the rows and the stamp change
    // together or not at all. q is declared after the guard and is therefore destroyed before the
    // rollback runs.
    auto rollback = qScopeGuard([&] { db.rollback(); });
    QSqlQuery q(db);
    const bool known = db.tables().contains(table, Qt::CaseInsensitive);
    // A full answer rebuilds the table, which also takes up changed columns; otherwise the rows
    // are merged into the existing one. A table not yet in the copy is created either way.
    if (answer.value(QStringLiteral("full")).toBool() || !known) {
        run(q, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
        QStringList defs;
        for (const FieldDef &f : rows.fields)
            defs << f.name + QLatin1Char(' ') + columnType(f.type);
        run(q, QStringLiteral("CREATE TABLE %1 (%2, PRIMARY KEY (%3))").arg(table, defs.join(QStringLiteral(", ")), keys.join(QStringLiteral(", "))));
    }
    // With the key columns as primary key, a row whose key is already present replaces the old one
    // instead of failing.
    const QString insert = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    for (const Row &r : std::as_const(rows.rows)) {
        QVariantList values;
        for (const QVariant &v : r)
            values << stored(v);
        run(q, insert, values);
    }
    // Deletions come after the inserts, so a key found in both packets ends up deleted. The values
    // follow the order of the key fields, as the conditions do.
    const QString del = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, keyWhere.join(QStringLiteral(" AND ")));
    for (const Row &r : std::as_const(gone.rows)) {
        QVariantList values;
        for (const QVariant &v : r)
            values << stored(v);
        run(q, del, values);
    }
    run(q, QStringLiteral("INSERT OR REPLACE INTO CACHE_TABELA (NMTABELA, DSCARIMBO) VALUES (?, ?)"), {table, stampText});
    if (!db.commit())
        throw UserError(QStringLiteral("Erro na cópia local das tabelas: %1").arg(db.lastError().text()));
    // Dismissed only once the commit has succeeded; a failed commit throws above and still rolls
    // back.
    rollback.dismiss();
}

std::optional<Packet> LocalCache::answer(const QString &sql, const QVariantMap &values)
{
    QStringList names;
    // names lists the parameters in the order of their markers, which is what lets the loop below
    // bind by index.
    const QString positional = TADOIBQuery::positionalSql(sql, &names);
    QSqlQuery q(QSqlDatabase::database(m_reader, false));
    q.setForwardOnly(true);
    if (!q.prepare(positional))
        return std::nullopt;   // it reads a table the copy does not hold
    for (int i = 0; i < names.size(); ++i) {
        // A parameter missing from values reads as null and is bound as a null string, so it
        // raises no error here.
        const QVariant v = values.value(names.at(i));
        q.bindValue(i, v.isNull() ? QVariant(QMetaType::fromType<QString>()) : v);
    }
    // A statement that prepares but fails to run is an error, unlike the empty result above, which
    // tells the caller that the copy cannot answer.
    if (!q.exec())
        throw UserError(QStringLiteral("Erro na consulta à cópia local das tabelas: %1").arg(q.lastError().text()));
    return sqlPacket(q);
}

} // namespace fsm
