// The screens' lookups, run here under the caller's session: each screen query is known by
// its name (the client's query component sends the name and its bound values, never SQL),
// its statement is fixed here, read-only, and an operator restricted to his branch reads
// only his branch's rows. LookupCache feeds the client's local copy of the small reference
// tables: the rows changed since the client's last refresh, by the change stamps the
// tables' triggers keep in <table>ALT, and the keys deleted meanwhile.

#include "json.h"
#include "methods.h"
#include "rpc.h"
#include "storage.h"

#include <QDateTime>
#include <QJsonObject>
#include <vector>

namespace fsm::server {

namespace {

struct Column {
    const char *name;
    PacketWriter::Type type;
    int size = 0;
};

// Bound values that come from the session, never from the client.
constexpr const char *kRestricted = "@RESTRITO";   // 'S' when the operator works on his branch only
constexpr const char *kOwnBranch = "@FILIAL";      // the operator's branch

struct LookupStatement {
    const char *name;                  // the query's name on the client (its objectName)
    const char *sql;                   // '?' bound in the order of binds
    std::vector<const char *> binds;   // parameter names (P_…) or a session value
    std::vector<Column> fields;
};

// The branch rule of a statement that reads branch rows.
#define FSM_OWN_BRANCH(col) "(CAST(? AS VARCHAR(1)) = 'N' OR " col " = CAST(? AS VARCHAR(4)))"

const std::vector<LookupStatement> &lookups()
{
    static const std::vector<LookupStatement> all = {
        {"qryCiclo",
         "SELECT CDCARDCICLO, NMCARDCICLO FROM CARDCICLO "
         "WHERE (CDCARDCICLO = CAST(? AS VARCHAR(5)) OR CAST(? AS VARCHAR(5)) = 'T') ORDER BY CDCARDCICLO",
         {"P_CDCARDCICLO", "P_TCDCARDCICLO"},
         {{"CDCARDCICLO", PacketWriter::String, 5}, {"NMCARDCICLO", PacketWriter::String, 40}}},
        {"qryFiliCust",
         "SELECT CDFILIAL, NMFILIAL FROM FILIAL "
         "WHERE (CDFILIAL = CAST(? AS VARCHAR(4)) OR CAST(? AS VARCHAR(5)) = 'T') AND " FSM_OWN_BRANCH("CDFILIAL")
         " ORDER BY CDFILIAL",
         {"P_CDFILIAL", "P_TCDFILIAL", kRestricted, kOwnBranch},
         {{"CDFILIAL", PacketWriter::String, 4}, {"NMFILIAL", PacketWriter::String, 30}}},
        {"qryFilial",
         "SELECT F.CDFILIAL, F.NMFILIAL FROM FILIAL F WHERE " FSM_OWN_BRANCH("F.CDFILIAL") " ORDER BY F.CDFILIAL",
         {kRestricted, kOwnBranch},
         {{"CDFILIAL", PacketWriter::String, 4}, {"NMFILIAL", PacketWriter::String, 30}}},
        {"qryModuFili",
         "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = CAST(? AS VARCHAR(4)) AND " FSM_OWN_BRANCH("CDFILIAL"),
         {"P_CDFILIAL", kRestricted, kOwnBranch},
         {{"CDFILIAL", PacketWriter::String, 4}, {"NMFILIAL", PacketWriter::String, 30}}},
        {"qryServicoOrigem",
         "SELECT CDSERVFILI, NMSERVICO FROM SERVICO WHERE CDFILIAL = CAST(? AS VARCHAR(4)) "
         "AND (CDSERVFILI = CAST(? AS VARCHAR(5)) OR CAST(? AS VARCHAR(5)) = 'T') AND " FSM_OWN_BRANCH("CDFILIAL")
         " ORDER BY CDSERVFILI",
         {"P_CDFILIAL", "P_CDSERVFILI", "P_TCDSERVFILI", kRestricted, kOwnBranch},
         {{"CDSERVFILI", PacketWriter::String, 5}, {"NMSERVICO", PacketWriter::String, 20}}},
        // The update log changes under the user: never copied, always read here.
        {"qryLogAtuCiclo",
         "SELECT L.NRSEQLOG, L.CDFILIAL, F.NMFILIAL, L.CDSERVFILI, L.DTCARDAPIO, L.DSLOG FROM LOGATUCICLO L "
         "LEFT JOIN FILIAL F ON F.CDFILIAL = L.CDFILIAL WHERE L.NRLISTA = CAST(? AS VARCHAR(10)) AND "
         FSM_OWN_BRANCH("L.CDFILIAL") " ORDER BY L.NRSEQLOG",
         {"P_NRLISTA", kRestricted, kOwnBranch},
         {{"NRSEQLOG", PacketWriter::Integer}, {"CDFILIAL", PacketWriter::String, 4}, {"NMFILIAL", PacketWriter::String, 30},
          {"CDSERVFILI", PacketWriter::String, 5}, {"DTCARDAPIO", PacketWriter::Date}, {"DSLOG", PacketWriter::String, 255}}},
    };
    return all;
}

#undef FSM_OWN_BRANCH

// The reference tables a client may keep a copy of; the first keyCount columns are the key.
struct CachedTable {
    const char *name;
    std::vector<Column> columns;
    int keyCount;
    const char *branchColumn;   // restricted operators copy only their branch's rows; null: none
};

const std::vector<CachedTable> &cachedTables()
{
    static const std::vector<CachedTable> all = {
        {"CARDCICLO", {{"CDCARDCICLO", PacketWriter::String, 5}, {"NMCARDCICLO", PacketWriter::String, 40},
                       {"NRDIASCICLO", PacketWriter::Integer}, {"NRDIASEMINI", PacketWriter::Integer}}, 1, nullptr},
        {"SERVPADR", {{"CDSERVPADR", PacketWriter::String, 5}, {"NMSERVPADR", PacketWriter::String, 40}}, 1, nullptr},
        {"FILIAL", {{"CDFILIAL", PacketWriter::String, 4}, {"NMFILIAL", PacketWriter::String, 30}}, 1, "CDFILIAL"},
        {"SERVICO", {{"CDFILIAL", PacketWriter::String, 4}, {"CDSERVFILI", PacketWriter::String, 5},
                     {"NMSERVICO", PacketWriter::String, 20}}, 2, "CDFILIAL"},
    };
    return all;
}

// A write that was stamped before a refresh read may commit after it: the next refresh
// reads back this far before the stamp it was given (the rows sent twice are the same).
constexpr int kStampOverlapSecs = 600;

QVariant boundValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("S") : QStringLiteral("N");
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QVariant(QMetaType::fromType<QString>());
    default:
        throw RpcFault(rpccode::InvalidParams, QStringLiteral("Valor de parâmetro de consulta inválido (objeto ou lista)."));
    }
}

Reply lookup(CallContext &ctx, const QJsonArray &params)
{
    Args a(params, 2);
    const QString name = a.text(0).trimmed();
    const QJsonObject given = a.at(1).isNull() ? QJsonObject() : a.object(1);
    const LookupStatement *st = nullptr;
    for (const LookupStatement &s : lookups())
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            st = &s;
    if (!st)
        return envelopeError(QStringLiteral("A consulta %1 não é conhecida pelo servidor.").arg(name));

    QHash<QString, QVariant> values;   // upper-case name -> bound value
    for (auto it = given.begin(); it != given.end(); ++it) {
        const QString key = it.key().trimmed().toUpper();
        bool known = false;
        for (const char *b : st->binds)
            known = known || (b[0] != '@' && key == QLatin1String(b));
        if (!known)
            throw RpcFault(rpccode::InvalidParams,
                           QStringLiteral("A consulta %1 não tem o parâmetro %2.").arg(QLatin1String(st->name), it.key()));
        values.insert(key, boundValue(it.value()));
    }
    QVariantList bound;
    for (const char *b : st->binds) {
        if (qstrcmp(b, kRestricted) == 0)
            bound << (ctx.operatorRestricted ? QStringLiteral("S") : QStringLiteral("N"));
        else if (qstrcmp(b, kOwnBranch) == 0)
            bound << ctx.operatorBranch;
        else
            bound << values.value(QLatin1String(b), QVariant(QMetaType::fromType<QString>()));
    }
    PacketWriter pw;
    for (const Column &c : st->fields)
        pw.field(c.name, c.type, c.size);
    auto q = ctx.db().query(QString::fromUtf8(st->sql), bound);
    pw.rowsFrom(q.raw());
    return envelopeOk(pw.finish());
}

QString databaseNow(Db &db)
{
    return db.scalar(db.isPostgres() ? QStringLiteral("SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD\"T\"HH24:MI:SS')")
                                     : QStringLiteral("SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')"))
        .toString();
}

// LookupCache(table, since): {"stamp": the database's time of this read, "full": since was
// empty, "rows": the rows changed since (all rows when full), "deleted": the keys gone since}.
Reply lookupCache(CallContext &ctx, const QJsonArray &params)
{
    Args a(params, 2);
    const QString name = a.text(0).trimmed().toUpper();
    const QString since = a.text(1).trimmed();
    const CachedTable *t = nullptr;
    for (const CachedTable &c : cachedTables())
        if (name == QLatin1String(c.name))
            t = &c;
    if (!t)
        return envelopeError(QStringLiteral("A tabela %1 não tem cópia local: é lida sempre no servidor.").arg(name));
    QDateTime from;
    if (!since.isEmpty()) {
        from = QDateTime::fromString(since, Qt::ISODate);
        if (!from.isValid())
            throw RpcFault(rpccode::InvalidParams, QStringLiteral("Carimbo de atualização inválido: \"%1\".").arg(since));
    }

    const QString table = QLatin1String(t->name);
    QStringList keys, others;
    for (int i = 0; i < int(t->columns.size()); ++i)
        (i < t->keyCount ? keys : others) << QLatin1String(t->columns[size_t(i)].name);
    QVariantList branchRule;
    QString branchSql;
    if (t->branchColumn && ctx.operatorRestricted) {
        branchSql = QStringLiteral(" AND %1 = ?");
        branchRule << ctx.operatorBranch;
    }

    Db &db = ctx.db();
    Transaction tx(db, Transaction::Read);
    const QString stamp = databaseNow(db);
    // A stamp ahead of the database's clock is not one of its own (the database was restored
    // or replaced): the copy starts again.
    if (from.isValid() && from > QDateTime::fromString(stamp, Qt::ISODate))
        from = QDateTime();
    if (from.isValid())
        from = from.addSecs(-kStampOverlapSecs);
    PacketWriter rows;
    for (const Column &c : t->columns)
        rows.field(c.name, c.type, c.size);
    PacketWriter deleted;
    for (int i = 0; i < t->keyCount; ++i)
        deleted.field(t->columns[size_t(i)].name, t->columns[size_t(i)].type, t->columns[size_t(i)].size);
    if (!from.isValid()) {
        const QString where = branchSql.isEmpty() ? QString() : QStringLiteral(" WHERE 1 = 1") + branchSql.arg(QLatin1String(t->branchColumn));
        auto q = db.query(QStringLiteral("SELECT %1 FROM %2%3").arg(keys.join(QLatin1Char(',')) + (others.isEmpty() ? QString() : QLatin1Char(',') + others.join(QLatin1Char(','))), table, where),
                          branchRule);
        rows.rowsFrom(q.raw());
    } else {
        // the stamps' keys, with the row when it still exists
        QStringList select, join;
        for (const QString &k : keys) {
            select << QStringLiteral("A.") + k;
            join << QStringLiteral("T.%1 = A.%1").arg(k);
        }
        for (const QString &o : others)
            select << QStringLiteral("T.") + o;
        select << QStringLiteral("T.%1").arg(keys.first());
        const QString rule = branchSql.isEmpty() ? QString() : branchSql.arg(QStringLiteral("A.") + QLatin1String(t->branchColumn));
        QVariantList values{db.timestamp(from)};
        values << branchRule;
        auto q = db.query(QStringLiteral("SELECT %1 FROM %2ALT A LEFT JOIN %2 T ON %3 WHERE A.DTULTATU >= ?%4")
                              .arg(select.join(QLatin1Char(',')), table, join.join(QStringLiteral(" AND ")), rule),
                          values);
        const int n = int(t->columns.size());
        while (q.next()) {
            PacketWriter &into = q.isNull(n) ? deleted : rows;
            into.beginRow();
            for (int i = 0; i < (q.isNull(n) ? t->keyCount : n); ++i)
                into.variant(i, q.value(i));
            into.endRow();
        }
    }
    tx.commit();
    JsonWriter w;
    w.beginObject();
    w.key("stamp");
    w.string(stamp);
    w.key("full");
    w.boolean(!from.isValid());
    w.key("rows");
    w.raw(rows.finish());
    w.key("deleted");
    w.raw(deleted.finish());
    w.endObject();
    return envelopeOk(w.take());
}

} // namespace

void registerLookupMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("Lookup"), lookup);
    t.add(kCicloCard, QStringLiteral("LookupCache"), lookupCache);
}

} // namespace fsm::server
