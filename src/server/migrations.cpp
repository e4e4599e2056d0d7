#include "migrations.h"
#include "storage.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>
#include <utility>
#include <vector>

namespace fsm::server {

namespace {

// {DATE} and {TS} become DATE/TIMESTAMP on PostgreSQL and TEXT (ISO texts) on SQLite.
const char *const kMigration1[] = {
    "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) NOT NULL PRIMARY KEY, NMFILIAL VARCHAR(30) NOT NULL)",
    "CREATE TABLE SERVICO (CDFILIAL VARCHAR(4) NOT NULL, CDSERVFILI VARCHAR(5) NOT NULL, "
    " NMSERVICO VARCHAR(20) NOT NULL, PRIMARY KEY (CDFILIAL, CDSERVFILI))",
    "CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(12) NOT NULL PRIMARY KEY, NMOPERADOR VARCHAR(40) NOT NULL, "
    " CDFILIAL VARCHAR(4) NOT NULL, IDMODUFILI CHAR(1) NOT NULL DEFAULT 'N', DSSENHAHASH VARCHAR(255) NOT NULL)",
    "CREATE TABLE CARDCICLO (CDCARDCICLO VARCHAR(5) NOT NULL PRIMARY KEY, NMCARDCICLO VARCHAR(40) NOT NULL, "
    " NRDIASCICLO INTEGER NOT NULL, NRDIASEMINI INTEGER NOT NULL)",
    "CREATE TABLE SERVPADR (CDSERVPADR VARCHAR(5) NOT NULL PRIMARY KEY, NMSERVPADR VARCHAR(40) NOT NULL)",
    "CREATE TABLE CICLOSERVPADR (CDCARDCICLO VARCHAR(5) NOT NULL, CDSERVPADR VARCHAR(5) NOT NULL, "
    " PRIMARY KEY (CDCARDCICLO, CDSERVPADR))",
    "CREATE TABLE TIPOPRAT (CDTIPOPRAT VARCHAR(2) NOT NULL PRIMARY KEY, NMTIPOPRAT VARCHAR(40) NOT NULL)",
    "CREATE TABLE CNFCICLO (CDSERVPADR VARCHAR(5) NOT NULL, NRSEQCNFCICLO INTEGER NOT NULL, "
    " NRORDCNFCICLO INTEGER NOT NULL, CDTIPOPRAT VARCHAR(2) NOT NULL, PRIMARY KEY (CDSERVPADR, NRSEQCNFCICLO))",
    "CREATE UNIQUE INDEX CNFCICLO_ORD ON CNFCICLO (CDSERVPADR, NRORDCNFCICLO)",
    "CREATE TABLE CARDADIA (CDCARDCICLO VARCHAR(5) NOT NULL, CDSERVPADR VARCHAR(5) NOT NULL, "
    " NRCARDCICLO VARCHAR(3) NOT NULL, NRDIASEMCICLO INTEGER NOT NULL, CDOPERADOR VARCHAR(12), DTULTATU {TS}, "
    " PRIMARY KEY (CDCARDCICLO, CDSERVPADR, NRCARDCICLO))",
    "CREATE TABLE COMPCARDCICLO (CDCARDCICLO VARCHAR(5) NOT NULL, CDSERVPADR VARCHAR(5) NOT NULL, "
    " NRCARDCICLO VARCHAR(3) NOT NULL, NRSEQCARDCICLO INTEGER NOT NULL, NRORDCNFCICLO INTEGER NOT NULL, "
    " CDTIPOPRAT VARCHAR(2) NOT NULL, CDFILAUXPRAT VARCHAR(4) NOT NULL, CDPRATO VARCHAR(10) NOT NULL, "
    " VRPECONSCARDCICLO DOUBLE PRECISION, CDOPERADOR VARCHAR(12), DTULTATU {TS}, "
    " PRIMARY KEY (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO))",
    "CREATE INDEX COMPCARDCICLO_PRATO ON COMPCARDCICLO (CDFILAUXPRAT, CDPRATO)",
    "CREATE TABLE PRATO (CDFILAUXPRAT VARCHAR(4) NOT NULL, CDPRATO VARCHAR(10) NOT NULL, "
    " NMPRATO VARCHAR(40) NOT NULL, CDNVPRATO VARCHAR(1) NOT NULL, IDRECEITA CHAR(1) NOT NULL DEFAULT 'N', "
    " CDSEGMER VARCHAR(5), DTULTATURECE {TS}, PRIMARY KEY (CDFILAUXPRAT, CDPRATO))",
    "CREATE TABLE PRODUTO (CDPRODUTO VARCHAR(10) NOT NULL PRIMARY KEY, CDARVPROD VARCHAR(20) NOT NULL, "
    " NMPRODUTO VARCHAR(50) NOT NULL, SGUNIDPROD VARCHAR(10) NOT NULL)",
    "CREATE TABLE RECEITA (CDFILAUXPRAT VARCHAR(4) NOT NULL, CDPRATO VARCHAR(10) NOT NULL, "
    " CDPRODUTO VARCHAR(10) NOT NULL, QTDERECE DOUBLE PRECISION NOT NULL, SGUNIDRECE VARCHAR(10), "
    " PRIMARY KEY (CDFILAUXPRAT, CDPRATO, CDPRODUTO))",
    "CREATE TABLE RECEFILI (CDFILIAL VARCHAR(4) NOT NULL, CDFILAUXPRAT VARCHAR(4) NOT NULL, "
    " CDPRATO VARCHAR(10) NOT NULL, CDPRODUTO VARCHAR(10) NOT NULL, QTDERECE DOUBLE PRECISION NOT NULL, "
    " SGUNIDRECE VARCHAR(10), PRIMARY KEY (CDFILIAL, CDFILAUXPRAT, CDPRATO, CDPRODUTO))",
    "CREATE TABLE TIPOCUSTO (NRTIPOCUSTO INTEGER NOT NULL PRIMARY KEY, NMTIPOCUSTO VARCHAR(40) NOT NULL, "
    " NRORDEM INTEGER NOT NULL)",
    "CREATE TABLE CUSTOPROD (CDFILIAL VARCHAR(4) NOT NULL, CDPRODUTO VARCHAR(10) NOT NULL, "
    " NRTIPOCUSTO INTEGER NOT NULL, DTINICUSTO {DATE} NOT NULL, VRCUSTOUNIT DOUBLE PRECISION NOT NULL, "
    " PRIMARY KEY (CDFILIAL, CDPRODUTO, NRTIPOCUSTO, DTINICUSTO))",
    "CREATE TABLE COTACAO (CDFILIAL VARCHAR(4) NOT NULL, CDPRODUTO VARCHAR(10) NOT NULL, "
    " DTCUSTOSUP {DATE} NOT NULL, DTFINCUSTSUP {DATE}, VRCUSTOSUP DOUBLE PRECISION NOT NULL, "
    " NMFORNECEDOR VARCHAR(40), PRIMARY KEY (CDFILIAL, CDPRODUTO, DTCUSTOSUP))",
    "CREATE TABLE FILISERVCICLO (CDFILIAL VARCHAR(4) NOT NULL, CDSERVFILI VARCHAR(5) NOT NULL, "
    " CDCARDCICLO VARCHAR(5) NOT NULL, CDSERVPADR VARCHAR(5) NOT NULL, DTINICICLO {DATE} NOT NULL, "
    " PRIMARY KEY (CDFILIAL, CDSERVFILI))",
    "CREATE INDEX FILISERVCICLO_CICLO ON FILISERVCICLO (CDCARDCICLO, CDSERVPADR)",
    "CREATE TABLE CARDAPIO (CDFILIAL VARCHAR(4) NOT NULL, CDSERVFILI VARCHAR(5) NOT NULL, "
    " DTCARDAPIO {DATE} NOT NULL, NRORDCNFMES INTEGER NOT NULL, CDTIPOPRAT VARCHAR(2) NOT NULL, "
    " CDFILAUXPRAT VARCHAR(4) NOT NULL, CDPRATO VARCHAR(10) NOT NULL, VRPECONSCARDAPIO DOUBLE PRECISION, "
    " CDOPERADOR VARCHAR(12), DTULTATU {TS}, PRIMARY KEY (CDFILIAL, CDSERVFILI, DTCARDAPIO, NRORDCNFMES))",
    "CREATE TABLE CARDAPIOLIB (CDFILIAL VARCHAR(4) NOT NULL, CDSERVFILI VARCHAR(5) NOT NULL, "
    " DTMESCARD {DATE} NOT NULL, CDOPERADOR VARCHAR(12), DTULTATU {TS}, "
    " PRIMARY KEY (CDFILIAL, CDSERVFILI, DTMESCARD))",
    "CREATE TABLE LOGATUCICLO (NRLISTA VARCHAR(10) NOT NULL, NRSEQLOG INTEGER NOT NULL, "
    " CDFILIAL VARCHAR(4), CDSERVFILI VARCHAR(5), DTCARDAPIO {DATE}, DSLOG VARCHAR(255) NOT NULL, "
    " CDOPERADOR VARCHAR(12), DTULTATU {TS}, PRIMARY KEY (NRLISTA, NRSEQLOG))",
    "CREATE TABLE SEQUENCIA (NMSEQUENCIA VARCHAR(30) NOT NULL PRIMARY KEY, NRVALOR BIGINT NOT NULL)",
    "CREATE TABLE SESSAO (DSTOKENHASH VARCHAR(64) NOT NULL PRIMARY KEY, CDOPERADOR VARCHAR(12) NOT NULL, "
    " DTCRIACAO {TS} NOT NULL, DTEXPIRA {TS} NOT NULL)",
    "CREATE INDEX SESSAO_EXPIRA ON SESSAO (DTEXPIRA)",
};

// Cycle-menu rows the repair below cannot place in a cell, with the reason, so that no row
// stays where the editor cannot reach it and none is lost.
const char *const kMigration2[] = {
    "CREATE TABLE COMPCARDCICLOAFAST (CDCARDCICLO VARCHAR(5) NOT NULL, CDSERVPADR VARCHAR(5) NOT NULL, "
    " NRCARDCICLO VARCHAR(3) NOT NULL, NRSEQCARDCICLO INTEGER NOT NULL, NRORDCNFCICLO INTEGER NOT NULL, "
    " CDTIPOPRAT VARCHAR(2) NOT NULL, CDFILAUXPRAT VARCHAR(4) NOT NULL, CDPRATO VARCHAR(10) NOT NULL, "
    " VRPECONSCARDCICLO DOUBLE PRECISION, CDOPERADOR VARCHAR(12), DTULTATU {TS}, "
    " DSMOTIVO VARCHAR(255) NOT NULL, DTAFASTADO {TS} NOT NULL)",
};

// The editor addresses a cell's row by (day, NRSEQCARDCICLO, NRORDCNFCICLO) with the
// sequence of the column's configuration (CNFCICLO). Earlier tools numbered new rows after
// the day's highest sequence instead, so the editor could neither change nor delete those
// dishes, and refused a dish for the column's own sequence. Each row goes to its column:
// the configured column of its order and dish type, else the one column of its dish type.
// A row without such a column, or a second row for a cell, is set aside.
void placeCycleMenuRows(Db &db)
{
    struct Col { int seq, ord; QString type; };
    QHash<QString, QList<Col>> config;   // pattern -> its columns
    {
        auto q = db.query(QStringLiteral("SELECT CDSERVPADR, NRSEQCNFCICLO, NRORDCNFCICLO, CDTIPOPRAT FROM CNFCICLO"));
        while (q.next())
            config[q.text(0)].append(Col{int(q.integer(1)), int(q.integer(2)), q.text(3)});
    }
    struct Row { QString cycle, pattern, day; int seq, ord; QString type; };
    struct Move { Row row; Col to; };
    struct Aside { Row row; QString why; };
    std::vector<Move> moves;
    std::vector<Aside> asides;
    // Rows already in place take their cell first; then the others by sequence.
    QSet<QString> taken;   // cycle|pattern|day|seq
    {
        auto q = db.query(QStringLiteral(
            "SELECT C.CDCARDCICLO, C.CDSERVPADR, C.NRCARDCICLO, C.NRSEQCARDCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, "
            "CASE WHEN EXISTS (SELECT 1 FROM CNFCICLO F WHERE F.CDSERVPADR = C.CDSERVPADR AND F.NRSEQCNFCICLO = C.NRSEQCARDCICLO "
            "AND F.NRORDCNFCICLO = C.NRORDCNFCICLO AND F.CDTIPOPRAT = C.CDTIPOPRAT) THEN 0 ELSE 1 END AS MISPLACED "
            "FROM COMPCARDCICLO C ORDER BY C.CDCARDCICLO, C.CDSERVPADR, C.NRCARDCICLO, MISPLACED, C.NRSEQCARDCICLO"));
        while (q.next()) {
            const Row r{q.text(0), q.text(1), q.text(2), int(q.integer(3)), int(q.integer(4)), q.text(5)};
            const QList<Col> cols = config.value(r.pattern);
            const Col *to = nullptr;
            for (const Col &c : cols)
                if (c.ord == r.ord && c.type == r.type)
                    to = &c;
            int ofType = 0;
            if (!to) {
                for (const Col &c : cols)
                    if (c.type == r.type && ofType++ == 0)
                        to = &c;
                if (ofType > 1)
                    to = nullptr;
            }
            if (!to) {
                asides.push_back({r, ofType > 1
                    ? QStringLiteral("O tipo de prato %1 aparece mais de uma vez na configuração do padrão %2 e nenhuma "
                                     "dessas colunas tem a ordem %3.").arg(r.type, r.pattern).arg(r.ord)
                    : QStringLiteral("O tipo de prato %1 não está na configuração do padrão %2.").arg(r.type, r.pattern)});
                continue;
            }
            const QString cell = r.cycle + QLatin1Char('|') + r.pattern + QLatin1Char('|') + r.day + QLatin1Char('|')
                                 + QString::number(to->seq);
            if (taken.contains(cell)) {
                asides.push_back({r, QStringLiteral("A célula do dia %1, coluna %2 (%3) já tem outro prato.")
                                         .arg(r.day).arg(to->ord).arg(to->type)});
                continue;
            }
            taken.insert(cell);
            if (to->seq != r.seq || to->ord != r.ord)
                moves.push_back({r, *to});
        }
    }
    const QVariant now = db.now();
    const QString key = QStringLiteral(" WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO = ? AND NRSEQCARDCICLO = ?");
    for (const Aside &a : asides) {
        const QVariantList k{a.row.cycle, a.row.pattern, a.row.day, a.row.seq};
        db.exec(QStringLiteral("INSERT INTO COMPCARDCICLOAFAST (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, "
                               "NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO, CDOPERADOR, DTULTATU, "
                               "DSMOTIVO, DTAFASTADO) SELECT CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, "
                               "NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO, CDOPERADOR, DTULTATU, "
                               "?, ? FROM COMPCARDCICLO") + key,
                QVariantList{a.why, now} + k);
        db.exec(QStringLiteral("DELETE FROM COMPCARDCICLO") + key, k);
    }
    // Two steps, so that rows trading places never meet on the key: first out of the way
    // (sequences below zero are never configured), then to their column.
    for (const Move &m : moves)
        db.exec(QStringLiteral("UPDATE COMPCARDCICLO SET NRSEQCARDCICLO = ?") + key,
                {-1 - m.row.seq, m.row.cycle, m.row.pattern, m.row.day, m.row.seq});
    for (const Move &m : moves)
        db.exec(QStringLiteral("UPDATE COMPCARDCICLO SET NRSEQCARDCICLO = ?, NRORDCNFCICLO = ?") + key,
                {m.to.seq, m.to.ord, m.row.cycle, m.row.pattern, m.row.day, -1 - m.row.seq});
}

// ---- referential integrity ------------------------------------------------------------

// The references between the tables, parents before children, so that a row set aside
// below takes the rows that hang on it along when their turn comes.
struct Reference {
    const char *child, *columns, *parent, *parentColumns, *what;
};
const Reference kReferences[] = {
    {"SERVICO", "CDFILIAL", "FILIAL", "CDFILIAL", "a filial do serviço não existe"},
    {"CICLOSERVPADR", "CDCARDCICLO", "CARDCICLO", "CDCARDCICLO", "o ciclo não existe"},
    {"CICLOSERVPADR", "CDSERVPADR", "SERVPADR", "CDSERVPADR", "o padrão de ciclo não existe"},
    {"CNFCICLO", "CDSERVPADR", "SERVPADR", "CDSERVPADR", "o padrão de ciclo não existe"},
    {"CNFCICLO", "CDTIPOPRAT", "TIPOPRAT", "CDTIPOPRAT", "o tipo de prato não existe"},
    {"CARDADIA", "CDCARDCICLO, CDSERVPADR", "CICLOSERVPADR", "CDCARDCICLO, CDSERVPADR",
     "o ciclo não existe ou não é planejado para o padrão"},
    {"COMPCARDCICLO", "CDCARDCICLO, CDSERVPADR, NRCARDCICLO", "CARDADIA", "CDCARDCICLO, CDSERVPADR, NRCARDCICLO",
     "o dia do ciclo não existe"},
    {"COMPCARDCICLO", "CDFILAUXPRAT, CDPRATO", "PRATO", "CDFILAUXPRAT, CDPRATO", "o prato não existe"},
    {"COMPCARDCICLO", "CDTIPOPRAT", "TIPOPRAT", "CDTIPOPRAT", "o tipo de prato não existe"},
    {"RECEITA", "CDFILAUXPRAT, CDPRATO", "PRATO", "CDFILAUXPRAT, CDPRATO", "o prato não existe"},
    {"RECEITA", "CDPRODUTO", "PRODUTO", "CDPRODUTO", "o produto não existe"},
    {"RECEFILI", "CDFILIAL", "FILIAL", "CDFILIAL", "a filial não existe"},
    {"RECEFILI", "CDFILAUXPRAT, CDPRATO", "PRATO", "CDFILAUXPRAT, CDPRATO", "o prato não existe"},
    {"RECEFILI", "CDPRODUTO", "PRODUTO", "CDPRODUTO", "o produto não existe"},
    {"CUSTOPROD", "CDFILIAL", "FILIAL", "CDFILIAL", "a filial não existe"},
    {"CUSTOPROD", "CDPRODUTO", "PRODUTO", "CDPRODUTO", "o produto não existe"},
    {"CUSTOPROD", "NRTIPOCUSTO", "TIPOCUSTO", "NRTIPOCUSTO", "o tipo de custo não existe"},
    {"COTACAO", "CDFILIAL", "FILIAL", "CDFILIAL", "a filial não existe"},
    {"COTACAO", "CDPRODUTO", "PRODUTO", "CDPRODUTO", "o produto não existe"},
    {"FILISERVCICLO", "CDFILIAL, CDSERVFILI", "SERVICO", "CDFILIAL, CDSERVFILI", "o serviço da filial não existe"},
    {"FILISERVCICLO", "CDCARDCICLO, CDSERVPADR", "CICLOSERVPADR", "CDCARDCICLO, CDSERVPADR",
     "o ciclo não existe ou não é planejado para o padrão"},
    {"CARDAPIO", "CDFILIAL, CDSERVFILI", "SERVICO", "CDFILIAL, CDSERVFILI", "o serviço da filial não existe"},
    // Each reference costs PostgreSQL a lookup per row of the monthly update (its 930,000
    // rows of the large set take some 5 s more per reference): the dated menu's dish type,
    // copied from a cell that references it, is left without one.
    {"CARDAPIO", "CDFILAUXPRAT, CDPRATO", "PRATO", "CDFILAUXPRAT, CDPRATO", "o prato não existe"},
    {"CARDAPIOLIB", "CDFILIAL, CDSERVFILI", "SERVICO", "CDFILIAL, CDSERVFILI", "o serviço da filial não existe"},
};

QStringList columnList(const char *text)
{
    QStringList out = QString::fromLatin1(text).split(QLatin1Char(','));
    for (QString &c : out)
        c = c.trimmed();
    return out;
}

// Names come from the tables above and the database's own catalogue, never from a caller.
bool tableExists(Db &db, const QString &table)
{
    return db.scalar(db.isPostgres()
                         ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                                          "AND table_name = ?")
                         : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                     {db.isPostgres() ? table.toLower() : table}).toInt() > 0;
}

QStringList tableColumns(Db &db, const QString &table)
{
    QStringList out;
    if (db.isPostgres()) {
        auto q = db.query(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                                         "AND table_name = ? ORDER BY ordinal_position"), {table.toLower()});
        while (q.next())
            out << q.text(0).toUpper();
    } else {
        auto q = db.query(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
        while (q.next())
            out << q.text(0);
    }
    return out;
}

// Rows whose parent is missing go to <table>AFAST (its columns, the reason and the time),
// made on first need, so that the reference can be declared and nothing is lost.
// " WHERE …" of a reference's rows whose parent is missing.
QString orphanCondition(const Reference &r)
{
    const QString child = QString::fromLatin1(r.child);
    const QStringList cols = columnList(r.columns), parentCols = columnList(r.parentColumns);
    QStringList match;
    for (int i = 0; i < cols.size(); ++i)
        match << QStringLiteral("P.%1 = %2.%3").arg(parentCols[i], child, cols[i]);
    return QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM %1 P WHERE %2)")
        .arg(QString::fromLatin1(r.parent), match.join(QStringLiteral(" AND ")));
}

void setAsideOrphans(Db &db, const Reference &r)
{
    const QString child = QString::fromLatin1(r.child);
    const QString orphan = orphanCondition(r);
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(child) + orphan).toInt() == 0)
        return;
    const QString aside = child + QStringLiteral("AFAST");
    if (!tableExists(db, aside)) {
        db.execScript(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2 WHERE 1 = 0").arg(aside, child));
        db.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN DSMOTIVO VARCHAR(255)").arg(aside));
        db.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN DTAFASTADO %2").arg(aside, db.isPostgres() ? QStringLiteral("TIMESTAMP")
                                                                                                           : QStringLiteral("TEXT")));
    }
    const QString list = tableColumns(db, child).join(QStringLiteral(", "));
    const QString why = QStringLiteral("Sem referência: %1 (%2 %3).")
                            .arg(QString::fromUtf8(r.what), QString::fromLatin1(r.parent), QString::fromLatin1(r.parentColumns));
    db.exec(QStringLiteral("INSERT INTO %1 (%2, DSMOTIVO, DTAFASTADO) SELECT %2, ?, ? FROM %3").arg(aside, list, child) + orphan,
            {why, db.now()});
    db.exec(QStringLiteral("DELETE FROM %1").arg(child) + orphan);
}

QString constraintName(const Reference &r)
{
    return QStringLiteral("FK_%1_%2_%3")
        .arg(QString::fromLatin1(r.child), QString::fromLatin1(r.parent),
             QString::fromLatin1(r.columns).section(QLatin1Char(','), -1).trimmed());
}

QString foreignKey(const Reference &r)
{
    return QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
        .arg(QString::fromLatin1(r.columns), QString::fromLatin1(r.parent), QString::fromLatin1(r.parentColumns));
}

// SQLite declares references only in CREATE TABLE: each table is made again under its
// name with them, its rows copied and its indexes made again. Runs with foreign_keys off
// (the caller's part), as SQLite's own procedure for changing a table's definition has it.
void rebuildWithReferences(Db &db, const QString &table, const QStringList &keys)
{
    const QString sql = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).toString();
    const qsizetype open = sql.indexOf(QLatin1Char('(')), close = sql.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        throw DbError(("definição da tabela " + table + " não reconhecida").toStdString());
    QStringList indexes;
    {
        auto q = db.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"),
                          {table});
        while (q.next())
            indexes << q.text(0);
    }
    const QString fresh = table + QStringLiteral("_NOVA");
    db.execScript(QStringLiteral("CREATE TABLE %1 %2, %3)").arg(fresh, sql.mid(open, close - open), keys.join(QStringLiteral(", "))));
    db.execScript(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(fresh, table));
    db.execScript(QStringLiteral("DROP TABLE %1").arg(table));
    db.execScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(fresh, table));
    for (const QString &i : indexes)
        db.execScript(i);
}

void declareReferences(Db &db)
{
    for (const Reference &r : kReferences)
        setAsideOrphans(db, r);
    QStringList order;
    QHash<QString, QStringList> keys;
    for (const Reference &r : kReferences) {
        const QString child = QString::fromLatin1(r.child);
        if (!keys.contains(child))
            order << child;
        keys[child] << foreignKey(r);
    }
    if (db.isPostgres()) {
        for (const Reference &r : kReferences)
            db.execScript(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3")
                              .arg(QString::fromLatin1(r.child), constraintName(r), foreignKey(r)));
        return;
    }
    for (const QString &table : order)
        rebuildWithReferences(db, table, keys.value(table));
    auto q = db.query(QStringLiteral("PRAGMA foreign_key_check"));
    if (q.next())
        throw DbError(("linha sem referência na tabela " + q.text(0) + " depois de declarar as referências").toStdString());
}

// Failed logins per (operator, client address), and the monthly update's hold on the branch
// services it writes: in the database, so they hold across every server on it.
const char *const kMigration4[] = {
    "CREATE TABLE LOGINTENTATIVA (CDOPERADOR VARCHAR(12) NOT NULL, DSENDERECO VARCHAR(64) NOT NULL, "
    " NRFALHAS INTEGER NOT NULL, DTULTFALHA {TS} NOT NULL, DTLIBERA {TS}, PRIMARY KEY (CDOPERADOR, DSENDERECO))",
    "CREATE TABLE TRAVAATUCARD (CDFILIAL VARCHAR(4) NOT NULL, CDSERVFILI VARCHAR(5) NOT NULL, "
    " DSTRAVA VARCHAR(64) NOT NULL, CDOPERADOR VARCHAR(12), DTINICIO {TS} NOT NULL, DTEXPIRA {TS} NOT NULL, "
    " PRIMARY KEY (CDFILIAL, CDSERVFILI))",
    "CREATE INDEX TRAVAATUCARD_TRAVA ON TRAVAATUCARD (DSTRAVA)",
};

// The reference tables a client keeps a copy of get change stamps: triggers write the key
// of every row inserted, changed or deleted into <table>ALT with the database's time, so a
// client's refresh reads only what changed since its last one (and which keys went). A
// later migration that rebuilds one of these tables must create its triggers again.
struct StampedTable {
    const char *table;
    const char *keyColumns;   // "A, B"
    const char *keyTypes;     // their declarations, "A VARCHAR(4) NOT NULL, B …"
};
const StampedTable kStampedTables[] = {
    {"CARDCICLO", "CDCARDCICLO", "CDCARDCICLO VARCHAR(5) NOT NULL"},
    {"SERVPADR", "CDSERVPADR", "CDSERVPADR VARCHAR(5) NOT NULL"},
    {"FILIAL", "CDFILIAL", "CDFILIAL VARCHAR(4) NOT NULL"},
    {"SERVICO", "CDFILIAL, CDSERVFILI", "CDFILIAL VARCHAR(4) NOT NULL, CDSERVFILI VARCHAR(5) NOT NULL"},
};

void stampReferenceTables(Db &db)
{
    const bool pg = db.isPostgres();
    // the stamp's text on SQLite is that of Db::timestamp, so texts compare in time order
    const QString now = pg ? QStringLiteral("LOCALTIMESTAMP(0)") : QStringLiteral("strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')");
    for (const StampedTable &t : kStampedTables) {
        const QString table = QLatin1String(t.table);
        const QStringList keys = QString::fromLatin1(t.keyColumns).split(QStringLiteral(", "));
        db.execScript(QStringLiteral("CREATE TABLE %1ALT (%2, DTULTATU %3 NOT NULL, PRIMARY KEY (%4))")
                          .arg(table, QLatin1String(t.keyTypes), pg ? QStringLiteral("TIMESTAMP") : QStringLiteral("TEXT"),
                               QLatin1String(t.keyColumns)));
        db.execScript(QStringLiteral("CREATE INDEX %1ALT_DT ON %1ALT (DTULTATU)").arg(table));
        // one upsert of the key of the row `which` (NEW or OLD)
        auto upsert = [&](const QString &which) {
            QStringList values;
            for (const QString &k : keys)
                values << which + QLatin1Char('.') + k;
            return QStringLiteral("INSERT INTO %1ALT (%2, DTULTATU) VALUES (%3, %4) ON CONFLICT (%2) DO UPDATE SET DTULTATU = %4;")
                .arg(table, QLatin1String(t.keyColumns), values.join(QStringLiteral(", ")), now);
        };
        if (pg) {
            db.execScript(QStringLiteral("CREATE FUNCTION %1_ALT() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                         "IF TG_OP <> 'INSERT' THEN %2 END IF; IF TG_OP <> 'DELETE' THEN %3 END IF; "
                                         "RETURN NULL; END $$")
                              .arg(table, upsert(QStringLiteral("OLD")), upsert(QStringLiteral("NEW"))));
            db.execScript(QStringLiteral("CREATE TRIGGER %1_ALT AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                         "FOR EACH ROW EXECUTE FUNCTION %1_ALT()").arg(table));
        } else {
            db.execScript(QStringLiteral("CREATE TRIGGER %1_ALT_I AFTER INSERT ON %1 BEGIN %2 END")
                              .arg(table, upsert(QStringLiteral("NEW"))));
            db.execScript(QStringLiteral("CREATE TRIGGER %1_ALT_U AFTER UPDATE ON %1 BEGIN %2 %3 END")
                              .arg(table, upsert(QStringLiteral("OLD")), upsert(QStringLiteral("NEW"))));
            db.execScript(QStringLiteral("CREATE TRIGGER %1_ALT_D AFTER DELETE ON %1 BEGIN %2 END")
                              .arg(table, upsert(QStringLiteral("OLD"))));
        }
    }
}

// Nutrition: the nutrient values of each product (per 100 g for products in kilograms, per
// 100 ml for products in litres, per unit for products counted in units; a null value is
// not known, never zero), and the target profiles: a name and a minimum and maximum per
// nutrient, applied to service patterns (one profile per pattern).
const char *const kMigration6[] = {
    "CREATE TABLE NUTRIPROD (CDPRODUTO VARCHAR(10) NOT NULL PRIMARY KEY, VRENERGIA DOUBLE PRECISION, "
    " VRPROTEINA DOUBLE PRECISION, VRCARBOIDRATO DOUBLE PRECISION, VRGORDURA DOUBLE PRECISION, "
    " VRGORDSAT DOUBLE PRECISION, VRFIBRA DOUBLE PRECISION, VRSODIO DOUBLE PRECISION, "
    " CDOPERADOR VARCHAR(12), DTULTATU {TS}, FOREIGN KEY (CDPRODUTO) REFERENCES PRODUTO (CDPRODUTO))",
    "CREATE TABLE PERFNUTRI (CDPERFNUTRI VARCHAR(5) NOT NULL PRIMARY KEY, NMPERFNUTRI VARCHAR(40) NOT NULL, "
    " CDOPERADOR VARCHAR(12), DTULTATU {TS})",
    "CREATE TABLE PERFNUTRIFAIXA (CDPERFNUTRI VARCHAR(5) NOT NULL, CDNUTRIENTE VARCHAR(12) NOT NULL, "
    " VRMINIMO DOUBLE PRECISION, VRMAXIMO DOUBLE PRECISION, PRIMARY KEY (CDPERFNUTRI, CDNUTRIENTE), "
    " FOREIGN KEY (CDPERFNUTRI) REFERENCES PERFNUTRI (CDPERFNUTRI))",
    "CREATE TABLE PERFNUTRIPADR (CDSERVPADR VARCHAR(5) NOT NULL PRIMARY KEY, CDPERFNUTRI VARCHAR(5) NOT NULL, "
    " FOREIGN KEY (CDSERVPADR) REFERENCES SERVPADR (CDSERVPADR), FOREIGN KEY (CDPERFNUTRI) REFERENCES PERFNUTRI (CDPERFNUTRI))",
    "CREATE INDEX PERFNUTRIPADR_PERFIL ON PERFNUTRIPADR (CDPERFNUTRI)",
};

// The write transactions of the calls that came with a key, and the answer of the call, so
// that a call sent again (its client lost the answer, its server stopped) is not run twice.
const char *const kMigration7[] = {
    "CREATE TABLE CHAMADA (DSCHAMADA VARCHAR(64) NOT NULL, NRTRANSACAO INTEGER NOT NULL, CDOPERADOR VARCHAR(12), "
    " DTCHAMADA {TS} NOT NULL, DSRESPOSTA TEXT, PRIMARY KEY (DSCHAMADA, NRTRANSACAO))",
    "CREATE INDEX CHAMADA_DATA ON CHAMADA (DTCHAMADA)",
};

struct Migration {
    const char *const *statements;
    int count;
    void (*work)(Db &db) = nullptr;   // run after the statements, in the same transaction
    bool rebuildsTables = false;      // on SQLite runs with foreign_keys off
};

// Days whose dishes were changed before the editor's saves stamped their day (CARDADIA's
// CDOPERADOR and DTULTATU, as the tools always did) take the newest stamp of their dish rows.
const char *const kMigration8[] = {
    "UPDATE CARDADIA SET "
    " DTULTATU = (SELECT MAX(C.DTULTATU) FROM COMPCARDCICLO C WHERE C.CDCARDCICLO = CARDADIA.CDCARDCICLO "
    "  AND C.CDSERVPADR = CARDADIA.CDSERVPADR AND C.NRCARDCICLO = CARDADIA.NRCARDCICLO), "
    " CDOPERADOR = (SELECT C.CDOPERADOR FROM COMPCARDCICLO C WHERE C.CDCARDCICLO = CARDADIA.CDCARDCICLO "
    "  AND C.CDSERVPADR = CARDADIA.CDSERVPADR AND C.NRCARDCICLO = CARDADIA.NRCARDCICLO AND C.DTULTATU IS NOT NULL "
    "  ORDER BY C.DTULTATU DESC, C.NRSEQCARDCICLO LIMIT 1) "
    "WHERE EXISTS (SELECT 1 FROM COMPCARDCICLO C WHERE C.CDCARDCICLO = CARDADIA.CDCARDCICLO "
    " AND C.CDSERVPADR = CARDADIA.CDSERVPADR AND C.NRCARDCICLO = CARDADIA.NRCARDCICLO AND C.DTULTATU IS NOT NULL "
    " AND (CARDADIA.DTULTATU IS NULL OR C.DTULTATU > CARDADIA.DTULTATU))",
};

const Migration kMigrations[] = {
    {kMigration1, int(sizeof kMigration1 / sizeof *kMigration1)},
    {kMigration2, int(sizeof kMigration2 / sizeof *kMigration2), placeCycleMenuRows},
    {nullptr, 0, declareReferences, true},
    {kMigration4, int(sizeof kMigration4 / sizeof *kMigration4)},
    {nullptr, 0, stampReferenceTables},
    {kMigration6, int(sizeof kMigration6 / sizeof *kMigration6)},
    {kMigration7, int(sizeof kMigration7 / sizeof *kMigration7)},
    {kMigration8, int(sizeof kMigration8 / sizeof *kMigration8)},
};

QString dialectText(Db &db, const char *stmt)
{
    QString s = QString::fromUtf8(stmt);
    const bool pg = db.isPostgres();
    s.replace(QLatin1String("{DATE}"), pg ? QLatin1String("DATE") : QLatin1String("TEXT"));
    s.replace(QLatin1String("{TS}"), pg ? QLatin1String("TIMESTAMP") : QLatin1String("TEXT"));
    return s;
}

bool versionTableExists(Db &db)
{
    const QString sql = db.isPostgres()
        ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = 'schema_version'")
        : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'SCHEMA_VERSION'");
    return db.scalar(sql).toInt() > 0;
}

} // namespace

QList<ReferenceCheck> checkReferences(Db &db)
{
    QSet<QString> declared, unchecked; // PostgreSQL: the constraints, by name in capitals
    if (db.isPostgres()) {
        auto q = db.query(QStringLiteral("SELECT UPPER(C.conname), C.convalidated FROM pg_constraint C "
                                         "JOIN pg_namespace N ON N.oid = C.connamespace "
                                         "WHERE C.contype = 'f' AND N.nspname = current_schema()"));
        while (q.next()) {
            declared.insert(q.text(0));
            if (!q.value(1).toBool())
                unchecked.insert(q.text(0));
        }
    }
    QList<ReferenceCheck> out;
    QSet<QString> ours;
    for (const Reference &r : kReferences) {
        ReferenceCheck c;
        c.table = QString::fromLatin1(r.child);
        c.columns = QString::fromLatin1(r.columns);
        c.parent = QString::fromLatin1(r.parent);
        c.what = QString::fromUtf8(r.what);
        c.orphans = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(c.table) + orphanCondition(r)).toLongLong();
        if (db.isPostgres()) {
            const QString name = constraintName(r).toUpper();
            ours.insert(name);
            c.declared = declared.contains(name) && !unchecked.contains(name);
        }
        out << c;
    }
    // references declared with their tables by later migrations: their constraint must hold
    for (const QString &name : std::as_const(unchecked)) {
        if (ours.contains(name))
            continue;
        ReferenceCheck c;
        c.table = name;
        c.what = QStringLiteral("restrição não verificada");
        c.declared = false;
        out << c;
    }
    return out;
}

int latestSchemaVersion() { return int(sizeof kMigrations / sizeof *kMigrations); }

int schemaVersion(Db &db)
{
    if (!versionTableExists(db))
        return 0;
    return db.scalar(QStringLiteral("SELECT MAX(NRVERSAO) FROM SCHEMA_VERSION")).toInt();
}

// Any number the other users of the database do not take for their own advisory locks.
constexpr qint64 kStartLockKey = 0x66736d0001;

StartLock::StartLock(Db &db) : m_db(db)
{
    if (m_db.isPostgres())
        m_db.scalar(QStringLiteral("SELECT pg_advisory_lock(?)"), {kStartLockKey});
}

StartLock::~StartLock()
{
    if (!m_db.isPostgres())
        return;
    try {
        m_db.scalar(QStringLiteral("SELECT pg_advisory_unlock(?)"), {kStartLockKey});
    } catch (const DbError &) {
        // the connection is gone, and the lock with it
    }
}

void runMigrations(Db &db, int upTo)
{
    if (upTo < 0 || upTo > latestSchemaVersion())
        upTo = latestSchemaVersion();
    const StartLock turn(db);
    if (!versionTableExists(db)) {
        Transaction tx(db);
        db.execScript(QStringLiteral("CREATE TABLE SCHEMA_VERSION (NRVERSAO INTEGER NOT NULL PRIMARY KEY, DTAPLICADA VARCHAR(30))"));
        tx.commit();
    }
    for (int v = schemaVersion(db) + 1; v <= upTo; ++v) {
        const Migration &m = kMigrations[v - 1];
        // foreign_keys cannot change inside a transaction
        const bool keysOff = m.rebuildsTables && !db.isPostgres();
        if (keysOff)
            db.execScript(QStringLiteral("PRAGMA foreign_keys=OFF"));
        const auto keysOn = qScopeGuard([&] {
            if (!keysOff)
                return;
            try {
                db.execScript(QStringLiteral("PRAGMA foreign_keys=ON"));
            } catch (const DbError &) {
                // the connection stays without its checks: the start fails with the migration's error
            }
        });
        Transaction tx(db);
        if (db.isPostgres())
            db.execScript(QStringLiteral("LOCK TABLE SCHEMA_VERSION IN EXCLUSIVE MODE"));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM SCHEMA_VERSION WHERE NRVERSAO = ?"), {v}).toInt() > 0)
            continue;   // another process applied it meanwhile
        for (int i = 0; i < m.count; ++i)
            db.execScript(dialectText(db, m.statements[i]));
        if (m.work)
            m.work(db);
        db.exec(QStringLiteral("INSERT INTO SCHEMA_VERSION (NRVERSAO, DTAPLICADA) VALUES (?, ?)"),
                {v, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        tx.commit();
    }
}

} // namespace fsm::server
