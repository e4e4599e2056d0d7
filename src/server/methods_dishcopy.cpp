// Dish copy inside a cycle: the dish of a cell put into its dish type's cell on the chosen
// weekdays of a range of days, and the dish's consumption percentage set per weekday on
// the days of a range that hold it.

#include "codes.h"
#include "core/layouts.h"
#include "json.h"
#include "methods.h"
#include "methods_tools.h"
#include "rpc.h"
#include "storage.h"

#include <QRegularExpression>
#include <QSet>

namespace fsm::server {

using namespace tools;

namespace {

// The checks both methods share; empty when fine. typeColumns receives the pattern's
// columns of the dish type.
QString checkTarget(Db &db, const QString &cycle, const QString &pattern, const QString &type, qint64 first, qint64 last,
                    QList<Column> *typeColumns)
{
    if (!findCycle(db, cycle))
        return QStringLiteral("Ciclo %1 não cadastrado.").arg(cycle);
    if (!patternPlanned(db, cycle, pattern))
        return QStringLiteral("Padrão de ciclo %1 não cadastrado para o ciclo %2.").arg(pattern, cycle);
    const int days = lastDay(db, cycle, pattern);
    if (first < 1 || first > days)
        return QStringLiteral("Ciclo inicial inválido.");
    if (last < 1 || last > days)
        return QStringLiteral("Ciclo final inválido.");
    if (last < first)
        return QStringLiteral("Ciclo Inicial deve ser menor que ciclo final.");
    typeColumns->clear();
    for (const Column &c : patternColumns(db, pattern))
        if (c.type == type)
            typeColumns->append(c);
    if (typeColumns->isEmpty())
        return QStringLiteral("Tipo de prato %1 não configurado no padrão de ciclo %2.").arg(type, pattern);
    return {};
}

bool dishExists(Db &db, const QString &filAux, const QString &prato)
{
    auto q = db.query(QStringLiteral("SELECT 1 FROM PRATO WHERE CDFILAUXPRAT = ? AND CDPRATO = ?"), {filAux, prato});
    return q.next();
}

// "_2_4" -> {2, 4}; nullopt when the text is not a list of weekday codes "_1" ... "_7".
std::optional<QSet<int>> parseWeekdays(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(_[1-7])+$"));
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch())
        return std::nullopt;
    QSet<int> out;
    for (int i = 1; i < t.size(); i += 2)
        out.insert(t.at(i).digitValue());
    return out;
}

// ---- SetCopiaPrato -------------------------------------------------------------------------

// The sequence is that of the dish's column (NRSEQCNFCICLO). A cell that already holds the
// dish is left as it is (the dish's own cell among them); with overwrite "S" any other
// occupied cell gets the dish in place of what it held, with "N" it is skipped.
Reply setCopiaPrato(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::SetCopiaPrato;
    Args a(params, L::ArgCount);
    const QString prato = codes::dish(a.text(L::Dish));
    const QString filAux = codes::branch(a.text(L::DishBranch));
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QString type = a.text(L::DishType).trimmed();
    const QString overwrite = a.text(L::Overwrite).trimmed().toUpper();
    const qint64 seq = a.integer(L::Sequence);
    const qint64 first = a.integer(L::FirstDay);
    const qint64 last = a.integer(L::LastDay);
    const QString all = a.text(L::AllWeekdays).trimmed().toUpper();
    const QString weekdayList = a.text(L::Weekdays);
    const double percent = a.real(L::Percent);
    Db &db = ctx.db();

    QList<Column> typeColumns;
    if (QString why = checkTarget(db, cycle, pattern, type, first, last, &typeColumns); !why.isEmpty())
        return envelopeError(why);
    if (prato.isEmpty() || !dishExists(db, filAux, prato))
        return envelopeError(QStringLiteral("Prato %1 não cadastrado.").arg(prato));
    if (overwrite != QLatin1String("S") && overwrite != QLatin1String("N"))
        return envelopeError(QStringLiteral("Indicador de sobreposição inválido: use S ou N."));
    if (all != QLatin1String("S") && all != QLatin1String("N"))
        return envelopeError(QStringLiteral("Indicador de todos os dias da semana inválido: use S ou N."));
    QSet<int> weekdays{1, 2, 3, 4, 5, 6, 7};
    if (all == QLatin1String("N")) {
        const auto parsed = parseWeekdays(weekdayList);
        if (!parsed)
            return envelopeError(QStringLiteral("Selecione ao menos um dia da semana (lista de dias inválida: \"%1\").")
                                     .arg(weekdayList.left(20)));
        weekdays = *parsed;
    }
    // A dish entered without percentage (shown as 100 %) comes with 0: the copies keep none.
    if (!(percent >= 0) || percent > 999.99)
        return envelopeError(QStringLiteral("Percentual de consumo deve estar entre 0,01 e 999,99."));
    const std::optional<double> copyPercent = percent > 0 ? std::optional<double>(percent) : std::nullopt;

    // The dish's column: the one its sequence names (the editor sends the cell's), else the
    // one column of its dish type.
    const Column *column = nullptr;
    for (const Column &c : typeColumns)
        if (c.seq == seq)
            column = &c;
    if (!column) {
        QString why;
        column = columnOfType(typeColumns, type, pattern, &why);
        if (!column)
            return envelopeError(why);
    }
    const int ord = column->ord;

    // What each cell of the column holds in the range.
    QHash<int, bool> holdsDish;   // day -> the cell has this dish
    QSet<int> occupied;
    {
        auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, CDFILAUXPRAT, CDPRATO FROM COMPCARDCICLO WHERE CDCARDCICLO = ? "
                                         "AND CDSERVPADR = ? AND (NRORDCNFCICLO = ? OR NRSEQCARDCICLO = ?) "
                                         "AND NRCARDCICLO >= ? AND NRCARDCICLO <= ?"),
                          {cycle, pattern, ord, column->seq, dayText(int(first)), dayText(int(last))});
        while (q.next()) {
            const int day = dayNumber(q.text(0));
            occupied.insert(day);
            if (q.text(1) == filAux && q.text(2) == prato)
                holdsDish[day] = true;
        }
    }
    const QHash<int, int> dayWd = dayWeekdays(db, cycle, pattern);

    Transaction tx(db);
    CellWriter w(db, cycle, pattern, ctx.operatorCode);
    int minDay = 999, maxDay = 0;
    for (int day = int(first); day <= int(last); ++day) {
        if (!weekdays.contains(dayWd.value(day)) || holdsDish.value(day))
            continue;
        if (occupied.contains(day) && overwrite == QLatin1String("N"))
            continue;
        w.put(day, *column, filAux, prato, copyPercent);
        minDay = std::min(minDay, day);
        maxDay = std::max(maxDay, day);
    }
    if (w.added() > 0)
        w.touchDays(minDay, maxDay);
    tx.commit();
    return envelopeOk(QJsonValue(w.added()));
}

// ---- setPercConsPrato ----------------------------------------------------------------------

// Only the cells of that dish type holding that dish change; the source day and the
// dish's sequence are not needed to find them.
Reply setPercConsPrato(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::setPercConsPrato;
    Args a(params, L::ArgCount);
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QString type = a.text(L::DishType).trimmed();
    const QJsonArray percents = a.array(L::Percents);
    const QString prato = codes::dish(a.text(L::Dish));
    const QString filAux = codes::branch(a.text(L::DishBranch));
    const QString pattern2 = codes::pattern(a.text(L::PatternAgain));
    const QString type2 = a.text(L::DishTypeAgain).trimmed();
    const qint64 first = a.integer(L::FirstDay);
    const qint64 last = a.integer(L::LastDay);
    Db &db = ctx.db();

    if ((!pattern2.isEmpty() && pattern2 != pattern) || (!type2.isEmpty() && type2 != type))
        return envelopeError(QStringLiteral("Padrão de ciclo ou tipo de prato repetidos nos argumentos não conferem."));
    QList<Column> typeColumns;
    if (QString why = checkTarget(db, cycle, pattern, type, first, last, &typeColumns); !why.isEmpty())
        return envelopeError(why);
    if (prato.isEmpty() || !dishExists(db, filAux, prato))
        return envelopeError(QStringLiteral("Prato %1 não cadastrado.").arg(prato));
    if (percents.size() != 8)
        return envelopeError(QStringLiteral("Lista de percentuais por dia da semana inválida: esperados os elementos 1 a 7."));
    double byWeekday[8] = {};
    for (int i = 1; i <= 7; ++i) {
        const QJsonValue v = percents.at(i);
        const double p = v.isDouble() ? v.toDouble() : v.isString() ? v.toString().trimmed().toDouble() : 0.0;
        if (!(p > 0) || p > 999.99)
            return envelopeError(QStringLiteral("Percentual de consumo de %1 deve estar entre 0,01 e 999,99.").arg(weekdayName(i)));
        byWeekday[i] = p;
    }

    const QHash<int, int> dayWd = dayWeekdays(db, cycle, pattern);
    Transaction tx(db);
    const QVariant now = db.now();
    int changed = 0;
    for (int day = int(first); day <= int(last); ++day) {
        const int wd = dayWd.value(day);
        if (wd < 1 || wd > 7)
            continue;
        changed += db.exec(QStringLiteral("UPDATE COMPCARDCICLO SET VRPECONSCARDCICLO = ?, CDOPERADOR = ?, DTULTATU = ? "
                                          "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO = ? AND CDTIPOPRAT = ? "
                                          "AND CDFILAUXPRAT = ? AND CDPRATO = ?"),
                           {byWeekday[wd], ctx.operatorCode, now, cycle, pattern, dayText(day), type, filAux, prato});
    }
    if (changed > 0)
        CellWriter(db, cycle, pattern, ctx.operatorCode).touchDays(int(first), int(last));
    tx.commit();
    return envelopeOk(QJsonValue(changed));
}

} // namespace

void registerDishCopyMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("SetCopiaPrato"), setCopiaPrato);
    t.add(kCicloCard, QStringLiteral("setPercConsPrato"), setPercConsPrato);
}

} // namespace fsm::server
