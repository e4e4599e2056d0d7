// Import of dated menus into the cycle: the menu dates of a branch service in a period,
// the cycle days that can receive them, the lists the import screen shows (dates to cycle
// days, the dishes of those dates, the dish-type substitution and the menu's dish types),
// and the copy itself.

#include "codes.h"
#include "json.h"
#include "methods.h"
#include "methods_tools.h"
#include "rpc.h"
#include "storage.h"

#include <core/layouts.h>
#include <core/packet.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace fsm::server {

using namespace tools;

namespace {

// The cycle days with their weekday as the import screen shows it ("Seg").
void writeDayRows(PacketWriter &pw, Query &q)
{
    // Column 0 of the query must be the day number and column 1 the weekday digit, the order both
    // callers select them in. An empty result writes no row, so the packet then goes out with its
    // fields alone.
    while (q.next()) {
        pw.beginRow();
        pw.text(q.text(0));
        pw.text(weekdayAbbrev(int(q.integer(1))));
        pw.endRow();
    }
}

// Both day lookups answer with this one packet shape. The two fields have to stay in the order in
// which writeDayRows writes its texts, because values are matched to fields by position.
PacketWriter dayListWriter()
{
    PacketWriter pw;
    pw.field("NRCARDCICLO", PacketWriter::String, 3).field("NRDIASEMCICLO", PacketWriter::String, 3);
    return pw;
}

// An empty string means the checks passed; otherwise the text goes straight into the failed
// envelope. The cycle is looked up before the pattern, so an unknown cycle is reported as such and
// not as a missing pattern.
QString checkCycle(Db &db, const QString &cycle, const QString &pattern)
{
    if (!findCycle(db, cycle))
        return QStringLiteral("Ciclo %1 não cadastrado.").arg(cycle);
    if (!patternPlanned(db, cycle, pattern))
        return QStringLiteral("Padrão de ciclo %1 não cadastrado para o ciclo %2.").arg(pattern, cycle);
    return {};
}

// Returns the text of the first failed check, or an empty string when all pass. The branch is
// settled before the service, since a service is looked up within its branch.
QString checkSource(CallContext &ctx, Db &db, const QString &branch, const QString &service)
{
    if (branch.isEmpty())
        return QStringLiteral("Filial deve ser informada.");
    if (!branchExists(db, branch))
        return QStringLiteral("Filial %1 não cadastrada.").arg(branch);
    if (QString why = branchRefusal(ctx, branch); !why.isEmpty())
        return why;
    // A blank service passes here; a method that cannot work without one has to refuse it itself,
    // as setCopiaCardapio does.
    if (!service.isEmpty() && !serviceExists(db, branch, service))
        return QStringLiteral("Serviço %1 não cadastrado na filial %2.").arg(service, branch);
    return {};
}

// ---- getCardapioData -------------------------------------------------------------------

// The dates of the period that have a menu, with their weekday digit.
Reply getCardapioData(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::getCardapioData;
    Args a(params, L::ArgCount);
    const QString branch = codes::branch(a.text(L::Branch));
    const QString service = codes::service(a.text(L::Service));
    const QDate from = a.date(L::From);
    const QDate to = a.date(L::To);
    Db &db = ctx.db();
    if (QString why = checkSource(ctx, db, branch, service); !why.isEmpty())
        return envelopeError(why);
    // Equal dates are accepted and mean a period of one day, because both bounds of the query
    // below are inclusive.
    if (to < from)
        return envelopeError(QStringLiteral("Data inicial maior que data final."));
    PacketWriter pw;
    pw.field("DIASEMANA", PacketWriter::String, 1).field("DTCARDAPIO", PacketWriter::DateTime);
    // CARDAPIO holds a row per dish, so a date with six dishes would come back six times without
    // the DISTINCT.
    auto q = db.query(QStringLiteral("SELECT DISTINCT DTCARDAPIO FROM CARDAPIO WHERE CDFILIAL = ? AND CDSERVFILI = ? "
                                     "AND DTCARDAPIO >= ? AND DTCARDAPIO <= ? ORDER BY DTCARDAPIO"),
                      {branch, service, from, to});
    while (q.next()) {
        const QDate d = q.date(0);
        pw.beginRow();
        pw.text(QString::number(weekdayOf(d)));
        pw.dateTime(d.startOfDay());
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

// ---- GetIniCiclo / GetVdFinCiclo -----------------------------------------------------------

// The cycle days on a weekday (1 = Sunday).
Reply getIniCiclo(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetIniCiclo;
    Args a(params, L::ArgCount);
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const qint64 weekday = a.integer(L::Weekday);
    Db &db = ctx.db();
    if (QString why = checkCycle(db, cycle, pattern); !why.isEmpty())
        return envelopeError(why);
    // Checked after the cycle and pattern, so a call with several wrong values is told about those
    // first. A valid weekday on which the cycle has no day is no error: it gives a packet without
    // rows.
    if (weekday < 1 || weekday > 7)
        return envelopeError(QStringLiteral("Dia da semana %1 inválido (1 = domingo ... 7 = sábado).").arg(weekday));
    PacketWriter pw = dayListWriter();
    auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                     "AND NRDIASEMCICLO = ? ORDER BY NRCARDCICLO"),
                      {cycle, pattern, weekday});
    writeDayRows(pw, q);
    return envelopeOk(pw.finish());
}

// The day of a number when the cycle has it, else no row.
Reply getVdFinCiclo(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetVdFinCiclo;
    Args a(params, L::ArgCount);
    const QString cycle = codes::cycle(a.text(L::Cycle));
    // Read as a real number so that a fraction can be recognised below instead of being cut to a
    // whole day.
    const double number = a.real(L::DayNumber);
    const QString pattern = codes::pattern(a.text(L::Pattern));
    Db &db = ctx.db();
    if (QString why = checkCycle(db, cycle, pattern); !why.isEmpty())
        return envelopeError(why);
    PacketWriter pw = dayListWriter();
    // A number that cannot be a cycle day gives an empty packet, not an error: 12.5 differs from
    // its floor 12, and 0 or 1000 lie outside the range. The range test also comes before the
    // conversion to int, which therefore receives only small whole values.
    if (number >= 1 && number <= 999 && number == std::floor(number)) {
        auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                         "AND NRCARDCICLO = ?"),
                          {cycle, pattern, dayText(int(number))});
        writeDayRows(pw, q);
    }
    return envelopeOk(pw.finish());
}

// ---- GetPratos ---------------------------------------------------------------------------

// A dish-type column of the source menus: the dish type and the menu column it stands in.
struct MenuType {
    QString type;
    int column;
    QString name;
};

// Answers four packets: each menu date with the cycle day it goes to (consecutive days
// from the first), the dishes of those dates, the pattern's dish types, each with the first
// menu dish type of the same code proposed, and the menu's dish types with their columns.
Reply getPratos(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetPratos;
    Args a(params, L::ArgCount);
    const QString branch = codes::branch(a.text(L::Branch));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QDate from = a.date(L::From);
    const QDate to = a.date(L::To);
    const qint64 firstDay = a.integer(L::FirstDay);
    const qint64 lastDayArg = a.integer(L::LastDay);
    const QString service = codes::service(a.text(L::Service));
    Db &db = ctx.db();
    if (QString why = checkSource(ctx, db, branch, service); !why.isEmpty())
        return envelopeError(why);
    if (QString why = checkCycle(db, cycle, pattern); !why.isEmpty())
        return envelopeError(why);
    if (to < from)
        return envelopeError(QStringLiteral("Data inicial maior que data final."));
    // Keyed by cycle day number with the weekday as value. The keys serve to test whether a day
    // exists, the values to label the days in the dates packet.
    const QHash<int, int> weekdays = dayWeekdays(db, cycle, pattern);
    if (!weekdays.contains(int(firstDay)))
        return envelopeError(QStringLiteral("Ciclo inicial informado não existe."));
    // Dates and cycle days must span the same length. For a period of the 3rd to the 7th, daysTo
    // gives 4, so with first day 10 the last day has to be 14, and the cycle must have that day
    // too.
    if (lastDayArg != firstDay + from.daysTo(to) || !weekdays.contains(int(lastDayArg)))
        return envelopeError(QStringLiteral("Intervalo de datas maior que a quantidade de dias do ciclo."));
    const QList<Column> columns = patternColumns(db, pattern);
    if (columns.isEmpty())
        return envelopeError(QStringLiteral("O padrão de ciclo %1 não possui configuração de tipos de prato.").arg(pattern));

    struct MenuDish { QDate date; int column; QString type, typeName, prato, name; };
    std::vector<MenuDish> dishes;
    {
        // The left joins keep a dish in the list even when its type or its dish record is not
        // found; only the name is then missing. The order by date matters: the dates packet below
        // recognises a new date by comparing it with the previous dish's.
        auto q = db.query(QStringLiteral("SELECT C.DTCARDAPIO, C.NRORDCNFMES, C.CDTIPOPRAT, T.NMTIPOPRAT, C.CDPRATO, P.NMPRATO "
                                         "FROM CARDAPIO C LEFT JOIN TIPOPRAT T ON T.CDTIPOPRAT = C.CDTIPOPRAT "
                                         "LEFT JOIN PRATO P ON P.CDFILAUXPRAT = C.CDFILAUXPRAT AND P.CDPRATO = C.CDPRATO "
                                         "WHERE C.CDFILIAL = ? AND C.CDSERVFILI = ? AND C.DTCARDAPIO >= ? AND C.DTCARDAPIO <= ? "
                                         "ORDER BY C.DTCARDAPIO, C.NRORDCNFMES"),
                          {branch, service, from, to});
        while (q.next())
            dishes.push_back(MenuDish{q.date(0), int(q.integer(1)), q.text(2), q.text(3), q.text(4), q.text(5)});
    }

    // The array is filled with nulls first because the packets are assigned by index, and
    // assigning through operator[] needs the element to exist already.
    QJsonArray out;
    for (int i = 0; i < L::AnswerSize; ++i)
        out.append(QJsonValue::Null);
    {   // dates to cycle days
        PacketWriter pw;
        pw.field("DTCARDAPIO", PacketWriter::DateTime).field("DIASEMCARD", PacketWriter::String, 3)
            .field("NRCARDCICLO", PacketWriter::String, 3).field("NRDIASEMCICLO", PacketWriter::String, 3)
            .field("DIACICLO", PacketWriter::String, 20).field("DIACARDAPIO", PacketWriter::String, 20);
        // Starts as a null date, which equals no valid date, so the first dish opens a row.
        QDate last;
        for (const MenuDish &d : dishes) {
            if (d.date == last)
                continue;
            last = d.date;
            // The offset counts calendar days, not menu dates, so a date without a menu still uses
            // up its cycle day. With first day 10 and menus on the 1st and 3rd of a period
            // starting on the 1st, the rows get days 10 and 12.
            const int day = int(firstDay + from.daysTo(d.date));
            const int wd = weekdays.value(day);
            pw.beginRow();
            pw.dateTime(d.date.startOfDay());
            // This weekday comes from the calendar date, while the one written after the day
            // number belongs to the cycle day. They may differ, and nothing here requires them to
            // agree.
            pw.text(weekdayAbbrev(weekdayOf(d.date)));
            pw.text(dayText(day));
            pw.text(weekdayAbbrev(wd));
            pw.text(dayText(day) + QStringLiteral(" - ") + weekdayName(wd));
            pw.text(d.date.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") + weekdayAbbrev(weekdayOf(d.date)));
            pw.endRow();
        }
        // The finished packet is turned into a JSON value so that it nests inside the answer array
        // at its layout position.
        out[L::Dates] = parseJsonValue(pw.finish());
    }
    {   // dishes of the dates
        PacketWriter pw;
        pw.field("DTCARDAPIO", PacketWriter::DateTime).field("NMTIPOPRAT", PacketWriter::String, 15)
            .field("NMPRATO", PacketWriter::String, 40).field("CDTIPOPRAT", PacketWriter::String, 2)
            .field("NRORDCNFMES", PacketWriter::Float).field("CDPRATO", PacketWriter::String, 10);
        for (const MenuDish &d : dishes) {
            pw.beginRow();
            pw.dateTime(d.date.startOfDay());
            pw.text(d.typeName);
            pw.text(d.name);
            pw.text(d.type);
            pw.number(d.column);
            pw.text(d.prato);
            pw.endRow();
        }
        out[L::Dishes] = parseJsonValue(pw.finish());
    }
    // The menu's dish-type columns, in column order.
    std::map<std::pair<int, QString>, QString> menuTypes;
    // The key sorts by column and then by type, which gives both later loops their order. A column
    // and type that recur on several dates collapse into one entry, and emplace keeps the name met
    // first.
    for (const MenuDish &d : dishes)
        menuTypes.emplace(std::make_pair(d.column, d.type), d.typeName);
    {   // substitution table
        PacketWriter pw;
        pw.field("NMTIPOPRAT", PacketWriter::String, 15).field("CDTIPOPRAT", PacketWriter::String, 2)
            .field("NRORDCNFMES", PacketWriter::FixedString, 2).field("CDTIPOPRATCAR", PacketWriter::FixedString, 2)
            .field("NRSEQCNFCICLO", PacketWriter::Float).field("NMPRATOCAR", PacketWriter::FixedString, 15);
        QSet<std::pair<int, QString>> proposed;   // a menu column is proposed to one cycle column only
        for (const Column &c : columns) {
            const MenuType *match = nullptr;
            // Holds the copy that match points to. It is declared outside the search loop because
            // the pointer is still read when the row is written.
            MenuType found;
            // Walks the menu columns in ascending order and takes the first unclaimed one of the
            // same type. If the menu has type 02 in columns 3 and 5, the first cycle column of
            // type 02 is offered 3, the second 5, and a third gets none.
            for (const auto &[key, name] : menuTypes) {
                if (key.second == c.type && !proposed.contains(key)) {
                    found = MenuType{key.second, key.first, name};
                    match = &found;
                    proposed.insert(key);
                    break;
                }
            }
            pw.beginRow();
            pw.text(c.typeName);
            pw.text(c.type);
            if (match) {
                pw.text(QString::number(match->column));
                pw.text(match->type);
            } else {
                // Blank column and type mean that no source is proposed. setCopiaCardapio passes
                // over a row whose menu type is blank, so such a row can be sent back unchanged.
                pw.text(QString());
                pw.text(QString());
            }
            // The sequence number identifies the cycle column on the way back: setCopiaCardapio
            // finds its target column by it, not by the dish type, which may occur in more than
            // one column.
            pw.number(c.seq);
            pw.text(match ? match->name : QString());
            pw.endRow();
        }
        out[L::Substitutions] = parseJsonValue(pw.finish());
    }
    {   // the menu's dish types
        PacketWriter pw;
        pw.field("NMTIPOPRAT", PacketWriter::String, 15).field("CDTIPOPRAT", PacketWriter::String, 2)
            .field("NRORDCNFMES", PacketWriter::Float);
        for (const auto &[key, name] : menuTypes) {
            pw.beginRow();
            pw.text(name);
            pw.text(key.second);
            pw.number(key.first);
            pw.endRow();
        }
        out[L::MenuTypes] = parseJsonValue(pw.finish());
    }
    return envelopeOk(QJsonValue(out));
}

// ---- SetCopiaCardapio ----------------------------------------------------------------------

QString cellText(const fsm::Row &row, int i)
{
    // The index test covers rows shorter than the field list as well as a negative index, and both
    // read as an empty cell.
    if (i < 0 || i >= row.size())
        return {};
    return row.at(i).toString().trimmed();
}

// Accepts a cell that already holds a date or a date with time, and otherwise parses its text.
// What cannot be read gives an invalid date, which the caller has to test for.
QDate cellDate(const fsm::Row &row, int i)
{
    if (i < 0 || i >= row.size())
        return {};
    const QVariant &v = row.at(i);
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    // Only the first ten characters are parsed, so a text such as 2024-03-05T00:00:00 yields the
    // date and its time part is ignored.
    return QDate::fromString(s.left(10), Qt::ISODate);
}

// Gives -1 for an empty, non-numeric or fractional cell. The text is read as a double because a
// whole number may arrive with a decimal part: 3.0 becomes 3, while 3.5 becomes -1.
int cellInt(const fsm::Row &row, int i)
{
    bool ok = false;
    const double d = cellText(row, i).toDouble(&ok);
    return ok && d == std::floor(d) ? int(d) : -1;
}

// The dates packet maps menu dates to cycle days, the substitution packet cycle dish types
// to menu dish types and columns; mode "a" fills free cells, "s" replaces the cells that
// receive dishes. Every dish of a chosen menu column on a date goes into its cycle column
// on the date's cycle day; cells for which the menu has nothing keep what they hold.
Reply setCopiaCardapio(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::SetCopiaCardapio;
    Args a(params, L::ArgCount);
    const QString branch = codes::branch(a.text(L::Branch));
    const QString service = codes::service(a.text(L::Service));
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QString mode = a.text(L::Mode).trimmed().toLower();
    Db &db = ctx.db();
    if (QString why = checkSource(ctx, db, branch, service); !why.isEmpty())
        return envelopeError(why);
    // checkSource lets a blank service through, but the copy reads the menu of exactly one
    // service.
    if (service.isEmpty())
        return envelopeError(QStringLiteral("Serviço deve ser informado."));
    if (QString why = checkCycle(db, cycle, pattern); !why.isEmpty())
        return envelopeError(why);
    if (mode != QLatin1String("a") && mode != QLatin1String("s"))
        return envelopeError(QStringLiteral("Modo de importação inválido: use a (acrescentar) ou s (sobrepor)."));
    fsm::Packet dates, subs;
    // A packet that cannot be decoded is raised as an RPC fault for invalid parameters, whereas a
    // well-formed packet with wrong contents is answered further down with a failed envelope.
    try {
        dates = fsm::Packet::fromJson(a.object(L::Dates));
        subs = fsm::Packet::fromJson(a.object(L::Substitutions));
    } catch (const std::runtime_error &) {
        throw RpcFault(rpccode::InvalidParams, QStringLiteral("Pacote de datas ou de substituição de tipos de prato inválido."));
    }

    const QHash<int, int> weekdays = dayWeekdays(db, cycle, pattern);
    // Columns of the pattern by sequence number, so that each substitution row can be resolved to
    // its target. A row naming a sequence outside the pattern is refused.
    QHash<int, Column> bySeq;
    for (const Column &c : patternColumns(db, pattern))
        bySeq.insert(c.seq, c);

    struct Mapping { Column target; QString menuType; int menuColumn; };
    std::vector<Mapping> mappings;
    {
        // Fields are located by name, so their order in the client's packet is free and further
        // fields do no harm. A negative index means that the field is absent.
        const int iSeq = subs.fieldIndex(QStringLiteral("NRSEQCNFCICLO"));
        const int iType = subs.fieldIndex(QStringLiteral("CDTIPOPRATCAR"));
        const int iCol = subs.fieldIndex(QStringLiteral("NRORDCNFMES"));
        if (iSeq < 0 || iType < 0 || iCol < 0)
            return envelopeError(QStringLiteral("Tabela de substituição de tipos de prato sem as colunas esperadas."));
        for (const fsm::Row &row : subs.rows) {
            const QString menuType = cellText(row, iType);
            // A blank menu type marks a cycle column that receives nothing. The row is dropped
            // before its other cells are looked at, so a blank menu column beside it raises no
            // error.
            if (menuType.isEmpty())
                continue;
            const int seq = cellInt(row, iSeq);
            const auto c = bySeq.constFind(seq);
            if (c == bySeq.constEnd())
                return envelopeError(QStringLiteral("Tipo de prato %1 do ciclo não pertence ao padrão %2.").arg(seq).arg(pattern));
            const int menuColumn = cellInt(row, iCol);
            if (menuColumn < 0)
                return envelopeError(QStringLiteral("Coluna do tipo de prato %1 do cardápio inválida.").arg(menuType));
            // The target column is copied into the mapping, and the mappings keep the order of the
            // packet's rows, which is the order the copy applies them in.
            mappings.push_back(Mapping{*c, menuType, menuColumn});
        }
    }
    if (mappings.empty())
        return envelopeError(QStringLiteral("Pelo menos um tipo de prato do cardápio deve ser informado."));

    std::vector<std::pair<QDate, int>> targets;   // menu date, cycle day
    {
        const int iDate = dates.fieldIndex(QStringLiteral("DTCARDAPIO"));
        const int iDay = dates.fieldIndex(QStringLiteral("NRCARDCICLO"));
        if (iDate < 0 || iDay < 0)
            return envelopeError(QStringLiteral("Lista de datas sem as colunas esperadas."));
        // One bad row refuses the whole list. The pairing of date and cycle day is taken as the
        // client sent it: the day must exist in the cycle, but its weekday is not compared with
        // the date's.
        for (const fsm::Row &row : dates.rows) {
            const QDate d = cellDate(row, iDate);
            if (!d.isValid())
                return envelopeError(QStringLiteral("Data do cardápio inválida na lista de datas."));
            const int day = dayNumber(cellText(row, iDay));
            if (!weekdays.contains(day))
                return envelopeError(QStringLiteral("Nº do ciclo %1 não existe.").arg(cellText(row, iDay)));
            targets.emplace_back(d, day);
        }
    }
    if (targets.empty())
        return envelopeError(QStringLiteral("Não existe cardápio na filial e período informados."));

    // Opened only after both packets have been fully checked, so a refused request returns before
    // any cell is written. All dates are then copied within this one transaction.
    Transaction tx(db);
    CellWriter w(db, cycle, pattern, ctx.operatorCode);
    // Start values lie at the opposite ends of the day range, so the first cell written sets both
    // bounds. Writing day 12 and then day 5 leaves 5 and 12.
    int minDay = 999, maxDay = 0;
    for (const auto &[date, day] : targets) {
        // The percentage is optional so that a null in the menu is handed on as absent and not as
        // zero.
        struct Dish { int column; QString type, filAux, prato; std::optional<double> percent; };
        std::vector<Dish> menu;
        {
            // The menu is read again for each date instead of being taken from the client, so what
            // is copied is what CARDAPIO holds now. A date without dishes leaves the list empty,
            // and each mapping below then passes over it.
            auto q = db.query(QStringLiteral("SELECT NRORDCNFMES, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDAPIO FROM CARDAPIO "
                                             "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTCARDAPIO = ? ORDER BY NRORDCNFMES"),
                              {branch, service, date});
            while (q.next())
                menu.push_back(Dish{int(q.integer(0)), q.text(1), q.text(2), q.text(3),
                                    q.isNull(4) ? std::nullopt : std::optional<double>(q.real(4))});
        }
        for (const Mapping &m : mappings) {
            // Pointers into menu, valid because the vector is no longer changed once it has been
            // filled.
            std::vector<const Dish *> chosen;
            for (const Dish &d : menu)
                if (d.column == m.menuColumn && d.type == m.menuType)
                    chosen.push_back(&d);
            if (chosen.empty())
                continue;
            // Only mode "a" looks at the cell's present content; mode "s" goes on to write. The
            // test follows the search for dishes, so a cell is examined only when there is
            // something to put into it.
            if (mode == QLatin1String("a") && w.occupied(day, m.target))
                continue;
            // A menu column holds one dish a date; should it hold more, the last one is the
            // cell's dish, as a cell holds one.
            const Dish *d = chosen.back();
            w.put(day, m.target, d->filAux, d->prato, d->percent);
            minDay = std::min(minDay, day);
            maxDay = std::max(maxDay, day);
        }
    }
    // Without a written cell the bounds would still be 999 and 0, a reversed range, hence the
    // guard. The range runs from the lowest to the highest day written, so days between them that
    // received nothing fall inside it too.
    if (w.added() > 0)
        w.touchDays(minDay, maxDay);
    tx.commit();
    // Answers the writer's count, which may be 0: a copy that found nothing to write is a success
    // and not an error.
    return envelopeOk(QJsonValue(w.added()));
}

} // namespace

// The handlers sit in the unnamed namespace, so this function is their only way out to callers.
// The registered strings are the names clients use, including the lower-case start of
// getCardapioData.
void registerDayImportMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("getCardapioData"), getCardapioData);
    t.add(kCicloCard, QStringLiteral("GetIniCiclo"), getIniCiclo);
    t.add(kCicloCard, QStringLiteral("GetVdFinCiclo"), getVdFinCiclo);
    t.add(kCicloCard, QStringLiteral("GetPratos"), getPratos);
    t.add(kCicloCard, QStringLiteral("SetCopiaCardapio"), setCopiaCardapio);
}

} // namespace fsm::server
