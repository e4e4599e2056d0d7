// Nutrition of a cycle: what a diner gets from each dish, each cycle day and a range of
// days, against the target profile the service pattern follows, with the products that
// have no values; and the target profiles themselves. Every figure comes from the shared
// nutrition basis (nutrition.h), from the recipes the cost analysis costs with.

#include "codes.h"
#include "core/layouts.h"
#include "core/nutrients.h"
#include "json.h"
#include "methods.h"
#include "methods_tools.h"
#include "nutrition.h"
#include "rpc.h"
#include "storage.h"

#include <QJsonArray>
#include <QSet>

namespace fsm::server {

using namespace tools;
using nutrients::kCount;
using nutrients::kDefs;

namespace {

// The IDCOMPLETO columns are declared one character wide, so the answer is always a single letter:
// S for true, N for false.
QString flag(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }

// Declares one Float column per entry of kDefs, in table order, with suffix added to each column
// name. A packet that calls this must write a matching valueCells at the same place in every row,
// because cells are matched to fields by position.
void valueFields(PacketWriter &pw, const char *suffix = "")
{
    for (const auto &d : kDefs)
        pw.field((QByteArray(d.column) + suffix).constData(), PacketWriter::Float);   // the name is copied
}

// Writes the cells in index order, the order in which valueFields declared the columns. Reordering
// one without the other would put values under the wrong nutrient.
void valueCells(PacketWriter &pw, const nutrients::Values &v)
{
    for (double x : v)
        pw.number(x);
}

// The days are kept as numbers, as rangeRefusal takes them, and turned into text on demand,
// because NutritionBasis is asked for days by their text form.
struct NutritionRange {
    QString branch, cycle, pattern;
    int first = 0, last = 0;
    QString firstDay() const { return dayText(first); }
    QString lastDayText() const { return dayText(last); }
};

// The range of the call, checked; nullopt with the refusal to answer in *refusal.
std::optional<NutritionRange> checkedRange(CallContext &ctx, const QJsonArray &params, Reply *refusal)
{
    using L = layout::GetNutriDia;
    Args a(params, L::ArgCount);
    NutritionRange r;
    // The branch sent is normalised and then mapped by costBranch. Both the check below and the
    // basis the callers build from r.branch use the mapped branch, not the one in the call.
    r.branch = ctx.costBranch(codes::branch(a.text(L::Branch)));
    r.cycle = codes::cycle(a.text(L::Cycle));
    r.pattern = codes::pattern(a.text(L::Pattern));
    r.first = a.integer(L::FirstDay);
    r.last = a.integer(L::LastDay);
    // An empty text means the range is accepted. Callers must test the optional first: *refusal is
    // filled only on this path, and r is handed out only once the check has passed.
    if (QString why = rangeRefusal(ctx, ctx.db(), r.branch, r.cycle, r.pattern, r.first, r.last); !why.isEmpty()) {
        *refusal = envelopeError(why);
        return std::nullopt;
    }
    return r;
}

// ---- GetNutriDia / GetNutriCiclo -----------------------------------------------------------

// One row per generated day of the range: its values per person, how many dishes it has,
// whether every one of them is complete, and the nutrients outside the pattern's target.
Reply getNutriDia(CallContext &ctx, const QJsonArray &params)
{
    Reply refusal;
    const auto range = checkedRange(ctx, params, &refusal);
    if (!range)
        return refusal;
    const NutritionRange &r = *range;
    Db &db = ctx.db();
    NutritionBasis basis(db, r.branch);
    // The target depends on the pattern alone, so it is read once here and compared with every day
    // in the loop.
    const PatternTarget target = patternTarget(db, r.pattern);
    const QMap<QString, DayNutrition> days = basis.days(r.cycle, r.pattern, r.firstDay(), r.lastDayText());
    PacketWriter pw;
    pw.field("DIACICLO", PacketWriter::Float).field("NRCARDCICLO", PacketWriter::String, 3);
    valueFields(pw);
    pw.field("NRPRATOS", PacketWriter::Integer).field("IDCOMPLETO", PacketWriter::FixedString, 1)
        .field("DSFORA", PacketWriter::String, 100);
    // QMap iterates in ascending key order, so the rows follow the order of the day texts. The key
    // supplies both day columns: as a number for DIACICLO and as it stands for NRCARDCICLO.
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        pw.beginRow();
        pw.number(dayNumber(it.key()));
        pw.text(it.key());
        valueCells(pw, it->values);
        pw.integer(it->dishes);
        pw.text(flag(it->complete));
        // The nutrient codes are joined with commas into one cell; a day with nothing outside its
        // target gives an empty cell.
        pw.text(outsideCodes(it->values, target.ranges).join(QLatin1Char(',')));
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

// The range as one figure: the mean per day (VR…) and the sum (VR…TOT) of each value, the
// number of days, of incomplete days and of days outside the target.
Reply getNutriCiclo(CallContext &ctx, const QJsonArray &params)
{
    Reply refusal;
    const auto range = checkedRange(ctx, params, &refusal);
    if (!range)
        return refusal;
    const NutritionRange &r = *range;
    Db &db = ctx.db();
    NutritionBasis basis(db, r.branch);
    const PatternTarget target = patternTarget(db, r.pattern);
    const QMap<QString, DayNutrition> days = basis.days(r.cycle, r.pattern, r.firstDay(), r.lastDayText());
    // The braces zero the array, which the loop below relies on because it only adds to it.
    nutrients::Values total{};
    int incomplete = 0, outside = 0;
    // An incomplete day still adds its values to the total and still counts as a day. It is
    // reported through the incomplete counter, not left out, so totals and means may rest on
    // partial figures. A day can count as both incomplete and outside.
    for (const DayNutrition &d : days) {
        for (int i = 0; i < kCount; ++i)
            total[i] += d.values[i];
        incomplete += d.complete ? 0 : 1;
        outside += outsideCodes(d.values, target.ranges).isEmpty() ? 0 : 1;
    }
    nutrients::Values mean{};
    // The divisor is the number of days the basis returned, not last - first + 1. For a range of 1
    // to 7 with 5 days returned and a total of 1500, the mean is 300. The empty case is tested
    // first so that no division by zero takes place.
    for (int i = 0; i < kCount; ++i)
        mean[i] = days.isEmpty() ? 0.0 : total[i] / days.size();
    PacketWriter pw;
    // Two blocks of the same columns, told apart only by the TOT suffix. The row must write mean
    // first and total second to match.
    valueFields(pw);
    valueFields(pw, "TOT");
    pw.field("NRDIAS", PacketWriter::Integer).field("NRDIASINCOMPLETOS", PacketWriter::Integer)
        .field("NRDIASFORA", PacketWriter::Integer);
    // There is one row whatever the range holds. With no days it carries zeros everywhere, and
    // NRDIAS 0 tells that apart from days whose values are really zero.
    pw.beginRow();
    valueCells(pw, mean);
    valueCells(pw, total);
    pw.integer(days.size());
    pw.integer(incomplete);
    pw.integer(outside);
    pw.endRow();
    return envelopeOk(pw.finish());
}

// ---- GetNutriPratoDia / GetNutriPrato ------------------------------------------------------

QString recipeKind(const DishNutrition &n) { return !n.hasRecipe ? QStringLiteral("N") : n.local ? QStringLiteral("L") : QStringLiteral("P"); }

// One row per dish of each day of the range, in column order: the dish's percentage and
// what it gives that day (its values per person times the percentage), so a day's rows add
// up to the day's figure.
Reply getNutriPratoDia(CallContext &ctx, const QJsonArray &params)
{
    Reply refusal;
    const auto range = checkedRange(ctx, params, &refusal);
    if (!range)
        return refusal;
    const NutritionRange &r = *range;
    Db &db = ctx.db();
    NutritionBasis basis(db, r.branch);
    PacketWriter pw;
    // NRCARDCICLO is a Float column here, filled from the numeric day, whereas getNutriDia and
    // getNutriSemValor send it as text. The field type and the kind of cell written have to change
    // together.
    pw.field("NRCARDCICLO", PacketWriter::Float).field("NRORDCNFCICLO", PacketWriter::Integer)
        .field("CDTIPOPRAT", PacketWriter::String, 2).field("CDFILAUXPRAT", PacketWriter::String, 4)
        .field("CDPRATO", PacketWriter::String, 10).field("NMPRATO", PacketWriter::String, 40)
        .field("VRPECONS", PacketWriter::Float);
    valueFields(pw);
    pw.field("IDCOMPLETO", PacketWriter::FixedString, 1).field("IDRECEITA", PacketWriter::FixedString, 1);
    for (const MenuDish &m : basis.menu(r.cycle, r.pattern, r.firstDay(), r.lastDayText())) {
        const DishNutrition n = basis.dish(m.filAux, m.prato);
        // A copy is scaled, since n holds the dish's values for a full portion. A nutrient worth
        // 200 per person in a dish of weight 0.5 is sent as 100.
        nutrients::Values v = n.values;
        for (double &x : v)
            x *= m.weight();
        pw.beginRow();
        pw.number(m.day);
        pw.integer(m.ord);
        pw.text(m.type);
        pw.text(m.filAux);
        pw.text(m.prato);
        pw.text(m.name);
        // A menu entry without a percentage of its own is shown as 100.
        pw.number(m.percent.value_or(100.0));
        valueCells(pw, v);
        pw.text(flag(n.complete));
        // recipeKind tests hasRecipe first, so N (no recipe) wins whatever local says. Otherwise
        // the letter is L for a local recipe and P for any other.
        pw.text(recipeKind(n));
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

// A dish's values per person (or every dish's, for an empty dish code), from the cost
// branch's local recipe where the dish has one.
Reply getNutriPrato(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetNutriPrato;
    Args a(params, L::ArgCount);
    const QString branch = ctx.costBranch(codes::branch(a.text(L::Branch)));
    const QString prato = codes::dish(a.text(L::Dish));
    const QString filAux = codes::branch(a.text(L::DishBranch));
    Db &db = ctx.db();
    // This call has no cycle or pattern, so it cannot use checkedRange and checks the branch
    // itself. Existence comes first, so an unknown branch gets its own message before
    // branchRefusal is asked.
    if (!branchExists(db, branch))
        return envelopeError(QStringLiteral("Filial %1 não cadastrada.").arg(branch));
    if (QString why = branchRefusal(ctx, branch); !why.isEmpty())
        return envelopeError(why);
    NutritionBasis basis(db, branch);
    PacketWriter pw;
    pw.field("CDFILAUXPRAT", PacketWriter::String, 4).field("CDPRATO", PacketWriter::String, 10)
        .field("NMPRATO", PacketWriter::String, 40);
    valueFields(pw);
    pw.field("IDCOMPLETO", PacketWriter::FixedString, 1).field("IDRECEITA", PacketWriter::FixedString, 1);
    // Both statements select the same three columns in the same order, because one loop reads
    // either result. filAux is bound twice: once for the test that lifts the branch filter and
    // once for the filter itself. Without a dish code, filAux is not used at all.
    auto q = prato.isEmpty()
        ? db.query(QStringLiteral("SELECT CDFILAUXPRAT, CDPRATO, NMPRATO FROM PRATO ORDER BY CDFILAUXPRAT, CDPRATO"))
        : db.query(QStringLiteral("SELECT CDFILAUXPRAT, CDPRATO, NMPRATO FROM PRATO WHERE CDPRATO = ? AND (? = '' OR CDFILAUXPRAT = ?) "
                                  "ORDER BY CDFILAUXPRAT"),
                   {prato, filAux, filAux});
    // Counted to tell an unknown dish from an empty list. Finding nothing is an error only when a
    // dish code was given; a request for all dishes with none registered answers normally with no
    // rows.
    int rows = 0;
    while (q.next()) {
        const DishNutrition n = basis.dish(q.text(0), q.text(1));
        pw.beginRow();
        pw.text(q.text(0));
        pw.text(q.text(1));
        pw.text(q.text(2));
        valueCells(pw, n.values);
        pw.text(flag(n.complete));
        pw.text(recipeKind(n));
        pw.endRow();
        ++rows;
    }
    if (!prato.isEmpty() && rows == 0)
        return envelopeError(QStringLiteral("Prato %1 não cadastrado.").arg(prato));
    return envelopeOk(pw.finish());
}

// ---- GetNutriSemValor --------------------------------------------------------------------

// What makes the days of the range incomplete: per day and dish, each product of its
// recipe that lacks a value (DSFALTA: the codes of the nutrients it lacks), with the day's
// gross quantity per person; a dish without a recipe is one row without a product and
// DSFALTA "RECEITA".
Reply getNutriSemValor(CallContext &ctx, const QJsonArray &params)
{
    Reply refusal;
    const auto range = checkedRange(ctx, params, &refusal);
    if (!range)
        return refusal;
    const NutritionRange &r = *range;
    Db &db = ctx.db();
    NutritionBasis basis(db, r.branch);
    PacketWriter pw;
    pw.field("NRCARDCICLO", PacketWriter::String, 3).field("CDFILAUXPRAT", PacketWriter::String, 4)
        .field("CDPRATO", PacketWriter::String, 10).field("NMPRATO", PacketWriter::String, 40)
        .field("CDPRODUTO", PacketWriter::String, 10).field("CDARVPROD", PacketWriter::String, 20)
        .field("NMPRODUTO", PacketWriter::String, 50).field("SGUNIDPROD", PacketWriter::String, 10)
        .field("QTDEBRUTA", PacketWriter::Float).field("DSFALTA", PacketWriter::String, 100);
    QSet<QString> today;   // a dish in two cells of a day is listed once for the day
    int day = -1;
    for (const MenuDish &m : basis.menu(r.cycle, r.pattern, r.firstDay(), r.lastDayText())) {
        // The set holds the dishes of one day and is emptied when the day changes. This relies on
        // menu() delivering the entries of a day together: a day that came back later would have
        // its dishes listed again.
        if (m.day != day) {
            day = m.day;
            today.clear();
        }
        // The key joins auxiliary branch and dish code, so the same code under two auxiliary
        // branches counts as two dishes.
        const QString key = dishKey(m.filAux, m.prato);
        if (today.contains(key))
            continue;
        today.insert(key);
        const QList<RecipeLine> &lines = basis.recipe(m.filAux, m.prato);
        // Writes one row for a product of the current dish. A null l stands for a dish without a
        // recipe: the product cells are blank and the quantity is 0. The lambda captures m and pw
        // by reference, so it is made afresh for each menu entry.
        auto row = [&](const RecipeLine *l, const QString &lacks) {
            pw.beginRow();
            pw.text(dayText(m.day));
            pw.text(m.filAux);
            pw.text(m.prato);
            pw.text(m.name);
            pw.text(l ? l->product : QString());
            pw.text(l ? l->productTree : QString());
            pw.text(l ? l->productName : QString());
            pw.text(l ? l->productUnit : QString());
            // The recipe quantity is scaled by the dish's weight on this day: 0.2 at weight 0.5
            // gives 0.1.
            pw.number(l ? l->quantity * m.weight() : 0.0);
            pw.text(lacks);
            pw.endRow();
        };
        if (lines.isEmpty()) {
            row(nullptr, QStringLiteral("RECEITA"));
            continue;
        }
        // Products that lack nothing give no row, so a dish whose recipe is fully valued does not
        // appear in the answer. A product used by several dishes is listed under each of them.
        for (const RecipeLine &l : lines)
            if (const QStringList lacks = basis.missing(l.product); !lacks.isEmpty())
                row(&l, lacks.join(QLatin1Char(',')));
    }
    return envelopeOk(pw.finish());
}

// ---- targets -----------------------------------------------------------------------------

void rangeFields(PacketWriter &pw)
{
    // These four columns match the first four cells rangeRows writes. A caller that passes a name
    // to rangeRows must declare one more column after them, as getMetaNutri does.
    pw.field("CDPERFNUTRI", PacketWriter::String, 5).field("CDNUTRIENTE", PacketWriter::String, 12)
        .field("VRMINIMO", PacketWriter::Float).field("VRMAXIMO", PacketWriter::Float);
}

// A missing limit is sent as null and not as 0, because 0 is itself a valid limit: bound() accepts
// it.
void optionalNumber(PacketWriter &pw, const std::optional<double> &v)
{
    if (v)
        pw.number(*v);
    else
        pw.nullValue();
}

// One row per nutrient the profile limits; with name, the profile's name closes each row.
void rangeRows(PacketWriter &pw, const QString &profile, const nutrients::Ranges &ranges, const QString *name = nullptr)
{
    // The rows follow the order of kDefs, and a nutrient without a range set is skipped, so a
    // profile with no limits gives no rows.
    for (int i = 0; i < kCount; ++i) {
        if (!ranges[i].isSet())
            continue;
        pw.beginRow();
        pw.text(profile);
        pw.text(QLatin1String(kDefs[i].code));
        optionalNumber(pw, ranges[i].min);
        optionalNumber(pw, ranges[i].max);
        if (name)
            pw.text(*name);
        pw.endRow();
    }
}

// The ranges of the profile the pattern follows, with its code and name; no rows when the
// pattern follows none.
Reply getMetaNutri(CallContext &ctx, const QJsonArray &params)
{
    Args a(params, layout::GetMetaNutri::ArgCount);
    const PatternTarget t = patternTarget(ctx.db(), codes::pattern(a.text(layout::GetMetaNutri::Pattern)));
    PacketWriter pw;
    rangeFields(pw);
    pw.field("NMPERFNUTRI", PacketWriter::String, 40);
    rangeRows(pw, t.profile, t.ranges, &t.name);
    return envelopeOk(pw.finish());
}

// Answers three packets in one array, which the caller tells apart by position: the profiles,
// their ranges, and every service pattern with the profile it follows.
Reply getPerfNutri(CallContext &ctx, const QJsonArray &params)
{
    const Args none(params, layout::GetPerfNutri::ArgCount);
    Db &db = ctx.db();
    PacketWriter profiles;
    profiles.field("CDPERFNUTRI", PacketWriter::String, 5).field("NMPERFNUTRI", PacketWriter::String, 40);
    // The hash has no useful order, so order keeps the profile codes as the first query sorted
    // them and drives the output of the ranges. It also means only ranges of listed profiles are
    // sent.
    QHash<QString, nutrients::Ranges> ranges;
    QStringList order;
    {
        auto q = db.query(QStringLiteral("SELECT CDPERFNUTRI, NMPERFNUTRI FROM PERFNUTRI ORDER BY CDPERFNUTRI"));
        while (q.next()) {
            profiles.beginRow();
            profiles.text(q.text(0));
            profiles.text(q.text(1));
            profiles.endRow();
            order << q.text(0);
        }
    }
    {
        auto q = db.query(QStringLiteral("SELECT CDPERFNUTRI, CDNUTRIENTE, VRMINIMO, VRMAXIMO FROM PERFNUTRIFAIXA"));
        while (q.next()) {
            // A stored code that kDefs does not know is passed over; the negative index must not
            // reach the array access below.
            const int i = nutrients::indexOf(q.text(1));
            if (i < 0)
                continue;
            // The hash's operator[] creates an entry the first time a profile is met, and later
            // rows fill in further nutrients. A null column leaves that limit unset.
            nutrients::Range &r = ranges[q.text(0)][i];
            if (!q.isNull(2))
                r.min = q.real(2);
            if (!q.isNull(3))
                r.max = q.real(3);
        }
    }
    PacketWriter bounds;
    rangeFields(bounds);
    // value() returns an empty default for a profile without stored ranges, which then gives no
    // rows. No name is passed, so each row has just the four cells of rangeFields.
    for (const QString &p : order)
        rangeRows(bounds, p, ranges.value(p));
    PacketWriter patterns;
    patterns.field("CDSERVPADR", PacketWriter::String, 5).field("NMSERVPADR", PacketWriter::String, 40)
        .field("CDPERFNUTRI", PacketWriter::String, 5);
    {
        // The left join keeps patterns that follow no profile; they come with a null CDPERFNUTRI.
        // A pattern linked to more than one profile would appear once per link, which setPerfNutri
        // prevents by refusing a pattern that another profile holds.
        auto q = db.query(QStringLiteral("SELECT S.CDSERVPADR, S.NMSERVPADR, A.CDPERFNUTRI FROM SERVPADR S "
                                         "LEFT JOIN PERFNUTRIPADR A ON A.CDSERVPADR = S.CDSERVPADR ORDER BY S.CDSERVPADR"));
        while (q.next()) {
            patterns.beginRow();
            patterns.text(q.text(0));
            patterns.text(q.text(1));
            patterns.text(q.text(2));
            patterns.endRow();
        }
    }
    QJsonArray out;
    out.append(parseJsonValue(profiles.finish()));
    out.append(parseJsonValue(bounds.finish()));
    out.append(parseJsonValue(patterns.finish()));
    return envelopeOk(out);
}

// Targets are shared by every branch: only an operator not restricted to one changes them.
QString editRefusal(CallContext &ctx, const QString &op)
{
    // An empty result means the change may go ahead. The operator check comes first, so its reason
    // is given even when the branch restriction would also refuse.
    if (QString why = ctx.operatorMismatch(op); !why.isEmpty())
        return why;
    if (ctx.operatorRestricted)
        return QStringLiteral("O operador %1 trabalha só com a filial %2 e não altera perfis de metas nutricionais.")
            .arg(ctx.operatorCode, ctx.operatorBranch);
    return {};
}

// Reads one limit with three outcomes: null, absent or blank text means no limit; a number from 0
// up is the limit; anything else sets *bad. So 0 is accepted, while -1 and the text "12" are
// refused. *bad is never cleared here, which lets one flag cover both limits of a range.
std::optional<double> bound(const QJsonValue &v, bool *bad)
{
    if (v.isNull() || v.isUndefined() || (v.isString() && v.toString().trimmed().isEmpty()))
        return std::nullopt;
    if (!v.isDouble() || v.toDouble() < 0) {
        *bad = true;
        return std::nullopt;
    }
    return v.toDouble();
}

QString nextProfileCode(Db &db)
{
    // The counter row serialises two planners saving new profiles at once; codes written
    // without it (the demo, an import) are stepped over.
    for (;;) {
        // The number is padded with zeros on the left to five digits, so 7 becomes 00007. If that
        // code is taken, the loop draws the next number.
        const QString code = QStringLiteral("%1").arg(db.nextNumber(QStringLiteral("PERFNUTRI")), 5, 10, QLatin1Char('0'));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRI WHERE CDPERFNUTRI = ?"), {code}).toInt() == 0)
            return code;
    }
}

// Saves a whole profile: an empty code creates one, a given code must exist. The ranges and
// patterns sent replace the stored ones, so anything left out of the call is removed. Input that
// needs no database is checked before the transaction starts.
Reply setPerfNutri(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::SetPerfNutri;
    Args a(params, L::ArgCount);
    const QString op = a.text(L::Operator).trimmed();
    QString profile = codes::pattern(a.text(L::Profile));
    const QString name = a.text(L::Name).trimmed();
    const QJsonArray given = a.array(L::Ranges);
    const QJsonArray patternList = a.array(L::Patterns);
    if (QString why = editRefusal(ctx, op); !why.isEmpty())
        return envelopeError(why);
    if (name.isEmpty())
        return envelopeError(QStringLiteral("Nome do perfil deve ser informado."));
    // The limit equals the 40 characters declared for NMPERFNUTRI in the packets.
    if (name.size() > 40)
        return envelopeError(QStringLiteral("Nome do perfil tem mais de 40 caracteres."));
    nutrients::Ranges ranges{};
    for (const QJsonValue &v : given) {
        // Each entry is [code, minimum, maximum]. QJsonArray::at() past the end gives an undefined
        // value, which bound() takes as no limit, so [code, 10] sets only a minimum. If a nutrient
        // is sent twice, the later entry replaces the earlier one.
        const QJsonArray r = v.toArray();
        const int i = nutrients::indexOf(r.at(0).toString());
        if (i < 0)
            return envelopeError(QStringLiteral("Nutriente %1 não cadastrado.").arg(r.at(0).toString()));
        bool bad = false;
        ranges[i].min = bound(r.at(1), &bad);
        ranges[i].max = bound(r.at(2), &bad);
        if (bad)
            return envelopeError(QStringLiteral("Faixa do nutriente %1: os limites são números não negativos.")
                                     .arg(QLatin1String(kDefs[i].code)));
        // Compared only when both limits are there. Equal limits pass, so 50 to 50 is accepted and
        // 60 to 50 is refused.
        if (ranges[i].min && ranges[i].max && *ranges[i].min > *ranges[i].max)
            return envelopeError(QStringLiteral("Faixa do nutriente %1: o mínimo é maior que o máximo.")
                                     .arg(QLatin1String(kDefs[i].code)));
    }
    // Blank codes and repeats are dropped, because each entry left becomes one INSERT into
    // PERFNUTRIPADR and a repeat would link the same pattern twice.
    QStringList patterns;
    for (const QJsonValue &v : patternList) {
        const QString p = codes::pattern(v.toString());
        if (!p.isEmpty() && !patterns.contains(p))
            patterns << p;
    }
    Db &db = ctx.db();
    // The commit at the end is the only one, so the refusals below, which return after the profile
    // row may already have been written, must stay ahead of it.
    Transaction tx(db);
    const QVariant now = db.now();
    // From here on profile holds the final code, which the pattern check and the inserts need. For
    // a given code, an update that touches no row means the profile does not exist; it is not
    // created under that code.
    if (profile.isEmpty()) {
        profile = nextProfileCode(db);
        db.exec(QStringLiteral("INSERT INTO PERFNUTRI (CDPERFNUTRI, NMPERFNUTRI, CDOPERADOR, DTULTATU) VALUES (?, ?, ?, ?)"),
                {profile, name, ctx.operatorCode, now});
    } else if (db.exec(QStringLiteral("UPDATE PERFNUTRI SET NMPERFNUTRI = ?, CDOPERADOR = ?, DTULTATU = ? WHERE CDPERFNUTRI = ?"),
                       {name, ctx.operatorCode, now, profile}) == 0) {
        return envelopeError(QStringLiteral("Perfil %1 não cadastrado.").arg(profile));
    }
    for (const QString &p : patterns) {
        if (!patternExists(db, p))
            return envelopeError(QStringLiteral("Padrão de ciclo %1 não cadastrado.").arg(p));
        // A pattern follows one profile at most. One already linked to this profile passes, so
        // saving 00003 again with its own patterns works, while saving 00004 with a pattern of
        // 00003 is refused. The join supplies the other profile's name for the message.
        auto q = db.query(QStringLiteral("SELECT A.CDPERFNUTRI, P.NMPERFNUTRI FROM PERFNUTRIPADR A "
                                         "JOIN PERFNUTRI P ON P.CDPERFNUTRI = A.CDPERFNUTRI WHERE A.CDSERVPADR = ?"),
                          {p});
        if (q.next() && q.text(0) != profile)
            return envelopeError(QStringLiteral("O padrão de ciclo %1 já segue o perfil %2 - %3; retire-o de lá primeiro.")
                                     .arg(p, q.text(0), q.text(1)));
    }
    // Old ranges are deleted before the new ones go in, so a nutrient no longer sent loses its
    // limits, and an empty list clears them all.
    db.exec(QStringLiteral("DELETE FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = ?"), {profile});
    for (int i = 0; i < kCount; ++i) {
        if (!ranges[i].isSet())
            continue;
        // A limit that is not set is bound as a null QVariant that still has the type double, so
        // the column becomes NULL. getPerfNutri reads that back as no limit.
        db.exec(QStringLiteral("INSERT INTO PERFNUTRIFAIXA (CDPERFNUTRI, CDNUTRIENTE, VRMINIMO, VRMAXIMO) VALUES (?, ?, ?, ?)"),
                {profile, QLatin1String(kDefs[i].code),
                 ranges[i].min ? QVariant(*ranges[i].min) : QVariant(QMetaType::fromType<double>()),
                 ranges[i].max ? QVariant(*ranges[i].max) : QVariant(QMetaType::fromType<double>())});
    }
    // Same replacement for the links: patterns missing from the call stop following the profile,
    // and those kept are inserted anew without a duplicate.
    db.exec(QStringLiteral("DELETE FROM PERFNUTRIPADR WHERE CDPERFNUTRI = ?"), {profile});
    for (const QString &p : patterns)
        db.exec(QStringLiteral("INSERT INTO PERFNUTRIPADR (CDSERVPADR, CDPERFNUTRI) VALUES (?, ?)"), {p, profile});
    tx.commit();
    // The code is returned because the caller cannot know it when the profile was just created.
    return envelopeOk(QJsonValue(profile));
}

// Removes a profile together with its ranges and links, so the patterns that followed it are left
// without a target.
Reply delPerfNutri(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::DelPerfNutri;
    Args a(params, L::ArgCount);
    const QString profile = codes::pattern(a.text(L::Profile));
    if (QString why = editRefusal(ctx, a.text(L::Operator).trimmed()); !why.isEmpty())
        return envelopeError(why);
    Db &db = ctx.db();
    Transaction tx(db);
    // The dependent rows go first, so none is left pointing at a deleted profile. The row count of
    // the last delete shows whether the profile existed; if not, the call is refused before the
    // commit.
    db.exec(QStringLiteral("DELETE FROM PERFNUTRIPADR WHERE CDPERFNUTRI = ?"), {profile});
    db.exec(QStringLiteral("DELETE FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = ?"), {profile});
    if (db.exec(QStringLiteral("DELETE FROM PERFNUTRI WHERE CDPERFNUTRI = ?"), {profile}) == 0)
        return envelopeError(QStringLiteral("Perfil %1 não cadastrado.").arg(profile));
    tx.commit();
    return envelopeOk(QJsonValue(profile));
}

} // namespace

// The handlers sit in an unnamed namespace, so this table is how code outside reaches them. The
// texts are the method names callers use under kCicloCard and must stay in step with them.
void registerNutritionMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("GetNutriDia"), getNutriDia);
    t.add(kCicloCard, QStringLiteral("GetNutriCiclo"), getNutriCiclo);
    t.add(kCicloCard, QStringLiteral("GetNutriPratoDia"), getNutriPratoDia);
    t.add(kCicloCard, QStringLiteral("GetNutriPrato"), getNutriPrato);
    t.add(kCicloCard, QStringLiteral("GetNutriSemValor"), getNutriSemValor);
    t.add(kCicloCard, QStringLiteral("GetMetaNutri"), getMetaNutri);
    t.add(kCicloCard, QStringLiteral("GetPerfNutri"), getPerfNutri);
    t.add(kCicloCard, QStringLiteral("SetPerfNutri"), setPerfNutri);
    t.add(kCicloCard, QStringLiteral("DelPerfNutri"), delPerfNutri);
}

} // namespace fsm::server
