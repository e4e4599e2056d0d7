/*
 * Runs an SQL text with named parameters and loads the complete result into an in-memory data set.
 * Open gets the thread's connection, picks the text for its driver, turns the names into
 * positional placeholders, binds, reads every row, settles one type per column and hands the
 * packet to the data set. The connection is opened on first use, kept for later queries of the
 * same thread and replaced when the configured URL changes. Failures to connect, prepare or
 * execute are thrown as UserError.
 */
#include "query.h"

#include "context.h"
#include "errors.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QHash>
#include <QThread>
#include <QUrl>

namespace fsm {

namespace {

const char *kConnBase = "fsm_client_readonly";

QString connectionName()
{
    // One connection per thread, as Qt Sql requires.
    return QStringLiteral("%1_%2").arg(QLatin1String(kConnBase)).arg(quintptr(QThread::currentThreadId()));
}

// The URL each connection was opened with, by connection name, so that connection() notices a
// changed setting.
QHash<QString, QString> &openedUrls()
{
    static QHash<QString, QString> urls;
    return urls;
}

FieldType typeOf(const QSqlField &f, const QVariant &sample)
{
    // The type declared by the driver wins; the sample value counts only when there is none. A
    // column with neither, such as an untyped one holding only nulls, becomes a String.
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

} // namespace

TADOIBQuery::TADOIBQuery(QObject *parent, const QString &name)
    : QObject(parent), m_dataSet(std::make_unique<DataSet>(name))
{
    setObjectName(name);
}

TADOIBQuery::~TADOIBQuery() = default;

// Names match without regard to case. An unknown name is added rather than refused, so Open can
// look up every placeholder this way.
TParam &TADOIBQuery::ParamByName(const QString &name)
{
    for (TParam &p : m_params)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    m_params.append(TParam(name.toUpper()));
    return m_params.last();
}

// Copies the text, replacing each :name by ? and adding its name to names once per placeholder,
// repeats included, so the index in names is the bind position. "A = :id OR B = :ID OR C = ':x'"
// becomes "A = ? OR B = ? OR C = ':x'" with names ID, ID.
QString TADOIBQuery::positionalSql(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out.append(c);
            // A doubled quote inside a literal closes it and opens it again at the next character,
            // so 'it''s' needs no case of its own.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out.append(c);
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            // A line comment runs to the end of the line.
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            const int stop = end < 0 ? int(sql.size()) : end;
            out.append(sql.mid(i, stop - i));
            // The loop's own increment then lands on stop. Comments are copied whole so that a
            // colon or an apostrophe in them is not read as SQL.
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const int stop = end < 0 ? int(sql.size()) : end + 2;
            out.append(sql.mid(i, stop - i));
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char(':')) {
            // Both colons of a PostgreSQL cast are taken together; otherwise the second one in
            // x::text would start a parameter named TEXT.
            if (i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(':')) {
                out.append(QStringLiteral("::"));
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            // A colon without a name, or right after a letter or digit as in 12:30, is copied as
            // plain text.
            if (j > i + 1 && !(i > 0 && (sql.at(i - 1).isLetterOrNumber()))) {
                if (names)
                    names->append(sql.mid(i + 1, j - i - 1).toUpper());
                out.append(QLatin1Char('?'));
                i = j - 1;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// Reads the names from SQL, not from the dialect texts: upper case, in order of first appearance.
QStringList TADOIBQuery::paramNames() const
{
    QStringList names;
    positionalSql(SQL, &names);
    names.removeDuplicates();
    return names;
}

bool TADOIBQuery::ExistParam(const QString &name) const
{
    return paramNames().contains(name.toUpper());
}

QString TADOIBQuery::dialectSql(const QSqlDatabase &db) const
{
    const QString driver = db.driverName();
    // A blank dialect text falls back to SQL.
    auto pick = [this](const QString &s) { return s.trimmed().isEmpty() ? SQL : s; };
    if (driver.startsWith(QLatin1String("QOCI")))
        return pick(SQL_ORACLE);
    if (driver.startsWith(QLatin1String("QODBC")) || driver.startsWith(QLatin1String("QTDS")))
        return pick(SQL_MSSQL);
    if (driver.startsWith(QLatin1String("QIBASE")))
        return pick(SQL_IB);
    return SQL;
}

TFieldRef TADOIBQuery::FieldByName(const QString &name) const
{
    if (m_dataSet->fieldIndex(name) < 0)
        throw UserError(QStringLiteral("Campo %1 não encontrado na consulta %2.").arg(name, objectName()));
    return TFieldRef(*m_dataSet, name);
}

void TADOIBQuery::Close()
{
    m_dataSet->close();
}

// The data set is touched only by the last step, so an error on the way leaves its previous
// contents in place.
void TADOIBQuery::Open()
{
    QSqlDatabase db = connection();
    QStringList names;
    const QString sql = positionalSql(dialectSql(db), &names);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw UserError(QStringLiteral("Erro na consulta ao banco de dados: %1").arg(q.lastError().text()));
    for (int i = 0; i < names.size(); ++i) {
        const QVariant v = ParamByName(names.at(i)).value();
        // A null travels as a typed null, so every driver binds it.
        q.bindValue(i, v.isNull() ? QVariant(QMetaType::fromType<QString>()) : v);
    }
    if (!q.exec())
        throw UserError(QStringLiteral("Erro na consulta ao banco de dados: %1").arg(q.lastError().text()));

    Packet p;
    // Rows are buffered first because an untyped column takes its type from its first non-null
    // value, which may come many rows down.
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
    // Once the types are known, each value is converted to its column's type, and typed nulls from
    // the driver become plain invalid variants.
    for (Row &r : rows) {
        for (int i = 0; i < n; ++i)
            r[i] = r.at(i).isNull() ? QVariant() : coerce(r.at(i), p.fields.at(i).type);
        p.rows.append(std::move(r));
    }
    m_dataSet->loadPacket(p);
}

QSqlDatabase TADOIBQuery::connection()
{
    const QString name = connectionName();
    const QString url = context().DatabaseUrl;
    if (QSqlDatabase::contains(name)) {
        // The false keeps Qt from reopening a closed connection here, so isOpen reports its real
        // state.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (openedUrls().value(name) == url && db.isOpen())
            return db;
        // The handle is released before removeDatabase, since Qt warns about a connection still in
        // use while a copy exists.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    if (url.isEmpty())
        throw UserError(QStringLiteral("O banco de dados de consulta não foi configurado."));
    QSqlDatabase db;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        QString path = url.mid(7);
        if (path.startsWith(QLatin1String("//")))
            path = path.mid(2);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    } else if (url.startsWith(QLatin1String("postgresql:")) || url.startsWith(QLatin1String("postgres:"))) {
        const QUrl u(url);
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(u.host());
        db.setPort(u.port(5432));
        db.setUserName(u.userName());
        if (!u.password().isEmpty())
            db.setPassword(u.password());
        // The path of the URL starts with a slash: /sales names the database sales.
        db.setDatabaseName(u.path().mid(1));
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        // Only the part after the last @ is shown, which keeps a user name and password before it
        // out of the message.
        throw UserError(QStringLiteral("Endereço do banco de dados não reconhecido: %1").arg(url.section(QLatin1Char('@'), -1)));
    }
    if (!db.open()) {
        // The error text is taken before the handle that holds it is dropped.
        const QString err = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw UserError(QStringLiteral("Não foi possível abrir o banco de dados de consulta: %1").arg(err));
    }
    openedUrls().insert(name, url);
    // Makes read-only the default for the session's later transactions; SQLite gets the same
    // through its connect options.
    if (db.driverName() == QLatin1String("QPSQL")) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    }
    return db;
}

// Affects the calling thread's connection only; the next Open on that thread connects again.
void TADOIBQuery::closeConnection()
{
    const QString name = connectionName();
    if (QSqlDatabase::contains(name)) {
        {
            // The inner block ends the handle's life before removeDatabase runs.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

} // namespace fsm
