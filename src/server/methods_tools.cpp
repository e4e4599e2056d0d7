/*
 * Shared database helpers for tools that work on a cycle menu: they look up a cycle, its patterns
 * and days, decide whether a request may go ahead, and replace dishes in menu cells. The checks
 * return a refusal text, empty when the request may proceed, so a caller tests the string instead
 * of catching an error. Days are integers in the code but three-digit texts in the tables, and
 * dayText and dayNumber convert at that border. CellWriter takes one time stamp when constructed
 * and reuses it for its writes, so its dish rows and the days marked by touchDays carry the same
 * time.
 */
#include "methods_tools.h"
#include "rpc.h"
#include "storage.h"

namespace fsm::server::tools {

// The padding makes text order equal number order for 1 to 999, which the range in touchDays
// needs: "009" sorts before "010", while "9" would sort after "10".
QString dayText(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

int dayNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Zero and negative numbers fall together with unreadable text, so 0 can serve as the "no day"
    // result.
    return ok && n > 0 ? n : 0;
}

// Sunday gives 7 % 7 + 1 = 1, Monday 1 % 7 + 1 = 2 and Saturday 6 % 7 + 1 = 7.
int weekdayOf(const QDate &d) { return d.dayOfWeek() % 7 + 1; }   // Qt: Monday 1 ... Sunday 7

std::optional<Cycle> findCycle(Db &db, const QString &cycle)
{
    auto q = db.query(QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO, NRDIASCICLO, NRDIASEMINI FROM CARDCICLO WHERE CDCARDCICLO = ?"),
                      {cycle});
    if (!q.next())
        return std::nullopt;
    return Cycle{q.text(0), q.text(1), int(q.integer(2)), int(q.integer(3))};
}

static bool exists(Db &db, const QString &sql, const QVariantList &values)
{
    auto q = db.query(sql, values);
    return q.next();
}

bool patternExists(Db &db, const QString &pattern)
{
    return exists(db, QStringLiteral("SELECT 1 FROM SERVPADR WHERE CDSERVPADR = ?"), {pattern});
}

bool patternPlanned(Db &db, const QString &cycle, const QString &pattern)
{
    return exists(db, QStringLiteral("SELECT 1 FROM CICLOSERVPADR WHERE CDCARDCICLO = ? AND CDSERVPADR = ?"), {cycle, pattern});
}

bool branchExists(Db &db, const QString &branch)
{
    return exists(db, QStringLiteral("SELECT 1 FROM FILIAL WHERE CDFILIAL = ?"), {branch});
}

bool serviceExists(Db &db, const QString &branch, const QString &service)
{
    return exists(db, QStringLiteral("SELECT 1 FROM SERVICO WHERE CDFILIAL = ? AND CDSERVFILI = ?"), {branch, service});
}

bool costTypeExists(Db &db, int costType)
{
    return exists(db, QStringLiteral("SELECT 1 FROM TIPOCUSTO WHERE NRTIPOCUSTO = ?"), {costType});
}

QString branchRefusal(const CallContext &ctx, const QString &branch)
{
    if (!ctx.operatorRestricted || branch == ctx.operatorBranch)
        return {};
    return QStringLiteral("O operador %1 só pode trabalhar com a filial %2.").arg(ctx.operatorCode, ctx.operatorBranch);
}

// The order matters: an unknown branch is reported as such before the operator's restriction is
// tested, and the days are counted only once the pattern is known to belong to the cycle.
QString rangeRefusal(CallContext &ctx, Db &db, const QString &branch, const QString &cycle, const QString &pattern,
                     int first, int last)
{
    if (branch.isEmpty())
        return QStringLiteral("Filial para custo deve ser informada.");
    if (!branchExists(db, branch))
        return QStringLiteral("Filial %1 não cadastrada.").arg(branch);
    if (QString why = branchRefusal(ctx, branch); !why.isEmpty())
        return why;
    if (!findCycle(db, cycle))
        return QStringLiteral("Ciclo %1 não cadastrado.").arg(cycle);
    if (!patternPlanned(db, cycle, pattern))
        return QStringLiteral("Padrão de ciclo %1 não cadastrado para o ciclo %2.").arg(pattern, cycle);
    const int days = lastDay(db, cycle, pattern);
    // With no generated days, days is 0 and every first day is refused here.
    if (first < 1 || first > days)
        return QStringLiteral("Ciclo inicial %1 não existe.").arg(first);
    if (last < 1 || last > days)
        return QStringLiteral("Ciclo final %1 não existe.").arg(last);
    // Equal days pass, so a range of one day is usable.
    if (last < first)
        return QStringLiteral("Ciclo inicial deve ser menor que o ciclo final.");
    return {};
}

int lastDay(Db &db, const QString &cycle, const QString &pattern)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ?"),
                     {cycle, pattern}).toInt();
}

QHash<int, int> dayWeekdays(Db &db, const QString &cycle, const QString &pattern)
{
    QHash<int, int> out;
    auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ?"),
                      {cycle, pattern});
    while (q.next())
        out.insert(dayNumber(q.text(0)), int(q.integer(1)));
    return out;
}

QList<Column> patternColumns(Db &db, const QString &pattern)
{
    QList<Column> out;
    // The LEFT JOIN keeps a column even when its dish type has no name row.
    auto q = db.query(QStringLiteral("SELECT C.NRSEQCNFCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, T.NMTIPOPRAT FROM CNFCICLO C "
                                     "LEFT JOIN TIPOPRAT T ON T.CDTIPOPRAT = C.CDTIPOPRAT "
                                     "WHERE C.CDSERVPADR = ? ORDER BY C.NRORDCNFCICLO, C.NRSEQCNFCICLO"),
                      {pattern});
    while (q.next())
        out.append(Column{int(q.integer(0)), int(q.integer(1)), q.text(2), q.text(3)});
    return out;
}

// The result points into the caller's list, so it is valid only while that list lives unchanged. A
// type without a column leaves *why untouched; that is how a caller tells it from an ambiguous
// one.
const Column *columnOfType(const QList<Column> &columns, const QString &type, const QString &pattern, QString *why)
{
    const Column *found = nullptr;
    // The loop runs on after a match, since only a full pass shows that the type is unique.
    for (const Column &c : columns) {
        if (c.type != type)
            continue;
        if (found) {
            *why = QStringLiteral("O tipo de prato %1 aparece mais de uma vez na configuração do padrão de ciclo %2 "
                                  "(colunas %3 e %4): não há como saber em qual delas colocar o prato. "
                                  "Deixe cada tipo de prato uma vez só no padrão.")
                       .arg(type, pattern).arg(found->ord).arg(c.ord);
            return nullptr;
        }
        found = &c;
    }
    return found;
}

QVariant percentValue(const std::optional<double> &p)
{
    // An absent percentage becomes a null that still has the double type, which keeps it distinct
    // from a real 0.
    return p ? QVariant(*p) : QVariant(QMetaType::fromType<double>());
}

// ---- CellWriter ----------------------------------------------------------------------

CellWriter::CellWriter(Db &db, const QString &cycle, const QString &pattern, const QString &op)
    : m_db(db), m_cycle(cycle), m_pattern(pattern), m_op(op), m_now(db.now())
{
}

// A row at the column's sequence or in its column belongs to the cell: both go, so the cell
// keeps one row (a row of another column at this sequence would block the key otherwise).
int CellWriter::clearCell(int day, const Column &column)
{
    // For a column with sequence 4 and order 2, this removes a row at sequence 4, order 7 as well
    // as one at sequence 9, order 2.
    return m_db.exec(QStringLiteral("DELETE FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO = ? "
                                    "AND (NRSEQCARDCICLO = ? OR NRORDCNFCICLO = ?)"),
                     {m_cycle, m_pattern, dayText(day), column.seq, column.ord});
}

void CellWriter::put(int day, const Column &column, const QString &filAux, const QString &prato,
                     const std::optional<double> &percent)
{
    // Must come before the insert, because day and sequence are part of the table's primary key.
    // No transaction is opened here, so keeping the delete and the insert together is up to the
    // caller.
    clearCell(day, column);
    m_db.exec(QStringLiteral("INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, "
                             "CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO, CDOPERADOR, DTULTATU) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {m_cycle, m_pattern, dayText(day), column.seq, column.ord, column.type, filAux, prato, percentValue(percent),
               m_op, m_now});
    // Counts dishes put, replacements included; clearDay does not lower it.
    ++m_added;
}

int CellWriter::clearDay(int day)
{
    return m_db.exec(QStringLiteral("DELETE FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO = ?"),
                     {m_cycle, m_pattern, dayText(day)});
}

bool CellWriter::occupied(int day, const Column &column)
{
    // Same condition as in clearCell, so true means put would displace at least one row.
    auto q = m_db.query(QStringLiteral("SELECT 1 FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                       "AND NRCARDCICLO = ? AND (NRSEQCARDCICLO = ? OR NRORDCNFCICLO = ?)"),
                        {m_cycle, m_pattern, dayText(day), column.seq, column.ord});
    return q.next();
}

void CellWriter::touchDays(int firstDay, int lastDay)
{
    // The bounds are compared as texts and both are included; a first day after the last one
    // matches no row.
    m_db.exec(QStringLiteral("UPDATE CARDADIA SET CDOPERADOR = ?, DTULTATU = ? WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                             "AND NRCARDCICLO >= ? AND NRCARDCICLO <= ?"),
              {m_op, m_now, m_cycle, m_pattern, dayText(firstDay), dayText(lastDay)});
}

} // namespace fsm::server::tools
