// The cost analysis of a cycle: each day's cost per person, the cost of a range of days,
// the dishes of each day with their cost and occurrences, a dish's products, the products
// without cost, the dishes without a recipe and the products whose latest supplier
// quotation has ended; and the cost of every dish of a cycle, from which the editor sums
// its day costs. Every number comes
// from the shared cost basis (costs.h), so the analysis shows what the dish list and the
// recipe dialog show for the same dish and day.

#include "codes.h"
#include "core/layouts.h"
#include "costs.h"
#include "json.h"
#include "methods.h"
#include "methods_tools.h"
#include "rpc.h"
#include "storage.h"

#include <map>
#include <vector>

namespace fsm::server {

using namespace tools;

namespace {

// The arguments every range method checks, in the order of the checks.
struct CostRange {
    QString branch, cycle, pattern;
    int first = 0, last = 0;
    QDate reference;
    int costType = 0;

    // Empty when the arguments are usable, else the error text to answer.
    QString check(CallContext &ctx, Db &db)
    {
        if (QString why = rangeRefusal(ctx, db, branch, cycle, pattern, first, last); !why.isEmpty())
            return why;
        if (!costTypeExists(db, costType))
            return QStringLiteral("Tipo de custo %1 não cadastrado.").arg(costType);
        return {};
    }
    QString firstDay() const { return dayText(first); }
    QString lastDayText() const { return dayText(last); }
};

// One dish as it stands on a day of the range.
struct DayDish {
    int day;
    QString filAux, prato, name;
    double percent;   // null counts as 100
};

std::vector<DayDish> dishesOfRange(Db &db, const CostRange &r)
{
    std::vector<DayDish> out;
    auto q = db.query(QStringLiteral("SELECT C.NRCARDCICLO, C.CDFILAUXPRAT, C.CDPRATO, P.NMPRATO, C.VRPECONSCARDCICLO "
                                     "FROM COMPCARDCICLO C LEFT JOIN PRATO P ON P.CDFILAUXPRAT = C.CDFILAUXPRAT AND P.CDPRATO = C.CDPRATO "
                                     "WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? AND C.NRCARDCICLO >= ? AND C.NRCARDCICLO <= ? "
                                     "ORDER BY C.NRCARDCICLO, C.NRORDCNFCICLO, C.NRSEQCARDCICLO"),
                      {r.cycle, r.pattern, r.firstDay(), r.lastDayText()});
    while (q.next())
        out.push_back(DayDish{dayNumber(q.text(0)), q.text(1), q.text(2), q.text(3), q.isNull(4) ? 100.0 : q.real(4)});
    return out;
}

// The recipe each dish of the range is costed with (the cost branch's local recipe where
// the dish has one), read in one pass.
class RecipeCache {
public:
    explicit RecipeCache(CostBasis &basis) : m_lines(basis.allRecipes(RecipeKind::LocalElseStandard)) {}
    const QList<RecipeLine> &of(const QString &filAux, const QString &prato) const
    {
        auto it = m_lines.constFind(dishKey(filAux, prato));
        return it == m_lines.constEnd() ? m_none : it.value();
    }
private:
    const QHash<QString, QList<RecipeLine>> m_lines;
    const QList<RecipeLine> m_none;
};

// The range as the method L lists it (each range method has its own order).
template <class L>
CostRange rangeArgs(CallContext &ctx, const QJsonArray &params)
{
    const auto given = layout::CostRange::fromParams<L>(Args(params, L::ArgCount));
    CostRange r;
    r.branch = ctx.costBranch(codes::branch(given.branch));
    r.cycle = codes::cycle(given.cycle);
    r.pattern = codes::pattern(given.pattern);
    r.first = given.firstDay;
    r.last = given.lastDay;
    r.reference = given.reference;
    r.costType = given.costType;
    return r;
}

// ---- GetAnaliseCusto / GetCustoCiclo -------------------------------------------------------

// Each dish of a day carries its own dish-tree branch, so the dish-tree branch argument
// does not narrow anything.
Reply getAnaliseCusto(CallContext &ctx, const QJsonArray &params)
{
    CostRange r = rangeArgs<layout::GetAnaliseCusto>(ctx, params);
    Db &db = ctx.db();
    if (QString why = r.check(ctx, db); !why.isEmpty())
        return envelopeError(why);
    CostBasis basis(db, r.branch, r.costType, r.reference);
    const QMap<QString, double> days = basis.dayCosts(r.cycle, r.pattern, r.firstDay(), r.lastDayText());
    PacketWriter pw;
    pw.field("DIACICLO", PacketWriter::Float).field("CUSTOTOTAL", PacketWriter::Float)
        .field("CUSTO", PacketWriter::Float).field("NRCARDCICLO", PacketWriter::String, 3);
    for (auto it = days.begin(); it != days.end(); ++it) {
        pw.beginRow();
        pw.number(dayNumber(it.key()));
        pw.number(it.value());
        pw.number(it.value());
        pw.text(it.key());
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

Reply getCustoCiclo(CallContext &ctx, const QJsonArray &params)
{
    CostRange r = rangeArgs<layout::GetCustoCiclo>(ctx, params);
    Db &db = ctx.db();
    if (QString why = r.check(ctx, db); !why.isEmpty())
        return envelopeError(why);
    CostBasis basis(db, r.branch, r.costType, r.reference);
    const QMap<QString, double> days = basis.dayCosts(r.cycle, r.pattern, r.firstDay(), r.lastDayText());
    double total = 0;
    for (double d : days)
        total += d;
    PacketWriter pw;
    pw.field("CUSTOTOTAL", PacketWriter::Float);
    pw.beginRow();
    pw.number(total);
    pw.endRow();
    return envelopeOk(pw.finish());
}

// ---- GetMateriaPrato ---------------------------------------------------------------------

// One row per dish and day of the range, with the dish's cost per person and how many
// times it is served in the whole range.
Reply getMateriaPrato(CallContext &ctx, const QJsonArray &params)
{
    CostRange r = rangeArgs<layout::GetMateriaPrato>(ctx, params);
    Db &db = ctx.db();
    if (QString why = r.check(ctx, db); !why.isEmpty())
        return envelopeError(why);
    CostBasis basis(db, r.branch, r.costType, r.reference);
    const QHash<QString, DishCost> costs = basis.allDishCosts(RecipeKind::LocalElseStandard);
    const std::vector<DayDish> dishes = dishesOfRange(db, r);
    QHash<QString, int> occurrences;
    for (const DayDish &d : dishes)
        ++occurrences[dishKey(d.filAux, d.prato)];

    PacketWriter pw;
    pw.field("CDPRATO", PacketWriter::String, 10).field("NMPRATO", PacketWriter::String, 40)
        .field("CUSTOTOT", PacketWriter::Float).field("OCORRENCIA", PacketWriter::Float)
        .field("NRCARDCICLO", PacketWriter::Float).field("CDFILAUXPRAT", PacketWriter::String, 4);
    QSet<QString> seenToday;
    int day = -1;
    for (const DayDish &d : dishes) {
        if (d.day != day) {
            day = d.day;
            seenToday.clear();
        }
        const QString key = dishKey(d.filAux, d.prato);
        if (seenToday.contains(key))
            continue;   // a dish in two cells of a day is listed once for the day
        seenToday.insert(key);
        pw.beginRow();
        pw.text(d.prato);
        pw.text(d.name);
        pw.number(costs.value(key).perPerson);
        pw.number(occurrences.value(key));
        pw.number(d.day);
        pw.text(d.filAux);
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

// ---- GetMateriaProdutoPrato ------------------------------------------------------------------

// The products of the recipe the analysis costs the dish with; TIPO "L" for the cost
// branch's local recipe, "P" for the standard one. The dish-tree branch names the dish
// when it has it; otherwise the dish is found by its code.
Reply getMateriaProdutoPrato(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetMateriaProdutoPrato;
    Args a(params, L::ArgCount);
    const QString branch = ctx.costBranch(codes::branch(a.text(L::Branch)));
    const int costType = a.integer(L::CostType);
    const QDate reference = a.date(L::Reference);
    const QString prato = codes::dish(a.text(L::Dish));
    QString filAux = codes::branch(a.text(L::DishBranch));
    Db &db = ctx.db();

    PacketWriter pw;
    pw.field("CDPRATO", PacketWriter::String, 10).field("CDFILAUXPRAT", PacketWriter::String, 4)
        .field("CDPRODUTO", PacketWriter::String, 10).field("CDARVPROD", PacketWriter::String, 20)
        .field("NMPRODUTO", PacketWriter::String, 50).field("SGUNIDPROD", PacketWriter::String, 10)
        .field("SGUNIDRECE", PacketWriter::String, 10).field("QTDERECE", PacketWriter::Float)
        .field("TIPO", PacketWriter::FixedString, 1).field("CUSTOUNIT", PacketWriter::Float)
        .field("CUSTOTOT", PacketWriter::Float);
    if (prato.isEmpty())
        return envelopeOk(pw.finish());   // a day without dishes has no current dish
    if (!branchExists(db, branch))
        return envelopeError(QStringLiteral("Filial %1 não cadastrada.").arg(branch));
    if (QString why = branchRefusal(ctx, branch); !why.isEmpty())
        return envelopeError(why);
    if (!costTypeExists(db, costType))
        return envelopeError(QStringLiteral("Tipo de custo %1 não cadastrado.").arg(costType));
    {
        auto q = db.query(QStringLiteral("SELECT CDFILAUXPRAT FROM PRATO WHERE CDPRATO = ? ORDER BY CASE WHEN CDFILAUXPRAT = ? THEN 0 ELSE 1 END, CDFILAUXPRAT"),
                          {prato, filAux});
        if (!q.next())
            return envelopeError(QStringLiteral("Prato %1 não cadastrado.").arg(prato));
        filAux = q.text(0);
    }
    CostBasis basis(db, branch, costType, reference);
    QList<RecipeLine> lines = basis.recipe(filAux, prato, RecipeKind::Local);
    const bool local = !lines.isEmpty();
    if (!local)
        lines = basis.recipe(filAux, prato, RecipeKind::Standard);
    for (const RecipeLine &l : lines) {
        pw.beginRow();
        pw.text(prato);
        pw.text(filAux);
        pw.text(l.product);
        pw.text(l.productTree);
        pw.text(l.productName);
        pw.text(l.productUnit);
        pw.text(l.recipeUnit);
        pw.number(l.quantity);
        pw.text(local ? QStringLiteral("L") : QStringLiteral("P"));
        pw.number(l.unitCost.value_or(0.0));
        pw.number(l.total());
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

// ---- GetCustoZero / GetCotacaoDesatualizada ----------------------------------------------------

// Products used on each day of the range, with the day's gross quantity per person (the
// recipe quantity weighted by the dish's consumption percentage).
struct DayProduct {
    int day;
    const RecipeLine *line;   // product data of the first recipe line naming it
    double quantity;
};

std::vector<DayProduct> productsOfRange(Db &db, const CostRange &r, RecipeCache &recipes)
{
    std::vector<DayProduct> out;
    std::map<QString, size_t> today;   // product tree code + product -> index in out, for the current day
    int day = -1;
    for (const DayDish &d : dishesOfRange(db, r)) {
        if (d.day != day) {
            day = d.day;
            today.clear();
        }
        for (const RecipeLine &l : recipes.of(d.filAux, d.prato)) {
            const QString key = l.productTree + QLatin1Char('|') + l.product;
            auto it = today.find(key);
            if (it == today.end()) {
                today.emplace(key, out.size());
                out.push_back(DayProduct{d.day, &l, 0.0});
                it = today.find(key);
            }
            out[it->second].quantity += l.quantity * d.percent / 100.0;
        }
    }
    // Within a day, in product-tree order.
    std::stable_sort(out.begin(), out.end(), [](const DayProduct &x, const DayProduct &y) {
        if (x.day != y.day)
            return x.day < y.day;
        if (x.line->productTree != y.line->productTree)
            return x.line->productTree < y.line->productTree;
        return x.line->product < y.line->product;
    });
    return out;
}

Reply getCustoZero(CallContext &ctx, const QJsonArray &params)
{
    CostRange r = rangeArgs<layout::GetCustoZero>(ctx, params);
    Db &db = ctx.db();
    if (QString why = r.check(ctx, db); !why.isEmpty())
        return envelopeError(why);
    CostBasis basis(db, r.branch, r.costType, r.reference);
    RecipeCache recipes(basis);
    PacketWriter pw;
    pw.field("NRCARDCICLO", PacketWriter::String, 9).field("CDARVPROD", PacketWriter::String, 20)
        .field("CDPRODUTO", PacketWriter::String, 10).field("NMPRODUTO", PacketWriter::String, 50)
        .field("CUSTOPROD", PacketWriter::Float).field("QTDEBRUTA", PacketWriter::Float);
    for (const DayProduct &p : productsOfRange(db, r, recipes)) {
        if (p.line->unitCost)
            continue;
        pw.beginRow();
        pw.text(dayText(p.day));
        pw.text(p.line->productTree);
        pw.text(p.line->product);
        pw.text(p.line->productName);
        pw.number(0.0);
        pw.number(p.quantity);
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

// The cells of the range whose dish has no recipe to be costed with (neither a local
// recipe of the cost branch nor a standard one): they count nothing in the day's cost.
Reply getPratoSemReceita(CallContext &ctx, const QJsonArray &params)
{
    CostRange r = rangeArgs<layout::GetPratoSemReceita>(ctx, params);
    Db &db = ctx.db();
    if (QString why = r.check(ctx, db); !why.isEmpty())
        return envelopeError(why);
    CostBasis basis(db, r.branch, r.costType, r.reference);
    const QHash<QString, DishCost> costs = basis.allDishCosts(RecipeKind::LocalElseStandard);
    PacketWriter pw;
    pw.field("NRCARDCICLO", PacketWriter::String, 3).field("CDTIPOPRAT", PacketWriter::String, 2)
        .field("NMTIPOPRAT", PacketWriter::String, 40).field("CDFILAUXPRAT", PacketWriter::String, 4)
        .field("CDPRATO", PacketWriter::String, 10).field("NMPRATO", PacketWriter::String, 40);
    auto q = db.query(QStringLiteral("SELECT C.NRCARDCICLO, C.CDTIPOPRAT, T.NMTIPOPRAT, C.CDFILAUXPRAT, C.CDPRATO, P.NMPRATO "
                                     "FROM COMPCARDCICLO C "
                                     "LEFT JOIN PRATO P ON P.CDFILAUXPRAT = C.CDFILAUXPRAT AND P.CDPRATO = C.CDPRATO "
                                     "LEFT JOIN TIPOPRAT T ON T.CDTIPOPRAT = C.CDTIPOPRAT "
                                     "WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? AND C.NRCARDCICLO >= ? AND C.NRCARDCICLO <= ? "
                                     "ORDER BY C.NRCARDCICLO, C.NRORDCNFCICLO, C.NRSEQCARDCICLO"),
                      {r.cycle, r.pattern, r.firstDay(), r.lastDayText()});
    while (q.next()) {
        if (costs.value(dishKey(q.text(3), q.text(4))).hasRecipe)
            continue;
        pw.beginRow();
        for (int i = 0; i < 6; ++i)
            pw.text(q.text(i));
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

// For the quotation cost types, the products of the range that have no quotation valid on
// the reference date although they had quotations: each with the one that ended last.
// Other cost types do not use quotations and list nothing.
Reply getCotacaoDesatualizada(CallContext &ctx, const QJsonArray &params)
{
    CostRange r = rangeArgs<layout::GetCotacaoDesatualizada>(ctx, params);
    Db &db = ctx.db();
    if (QString why = r.check(ctx, db); !why.isEmpty())
        return envelopeError(why);
    PacketWriter pw;
    pw.field("NRCARDCICLO", PacketWriter::String, 9).field("CDARVPROD", PacketWriter::String, 20)
        .field("CDPRODUTO", PacketWriter::String, 10).field("NMPRODUTO", PacketWriter::String, 50)
        .field("QTDEBRUTA", PacketWriter::Float).field("CUSTOPROD", PacketWriter::Float)
        .field("DTCUSTOSUP", PacketWriter::DateTime).field("DTFINCUSTSUP", PacketWriter::DateTime);
    if (!isQuotationCostType(r.costType))
        return envelopeOk(pw.finish());

    struct Quote { QDate from, to; double value; };
    QHash<QString, Quote> ended;   // product -> its quotation that ended last, before the reference date
    {
        auto q = db.query(QStringLiteral("SELECT CDPRODUTO, DTCUSTOSUP, DTFINCUSTSUP, VRCUSTOSUP FROM COTACAO "
                                         "WHERE CDFILIAL = ? AND DTCUSTOSUP <= ? AND DTFINCUSTSUP < ? "
                                         "ORDER BY CDPRODUTO, DTFINCUSTSUP, DTCUSTOSUP"),
                          {r.branch, r.reference, r.reference});
        while (q.next())
            ended.insert(q.text(0), Quote{q.date(1), q.date(2), q.real(3)});
    }
    CostBasis basis(db, r.branch, r.costType, r.reference);
    RecipeCache recipes(basis);
    for (const DayProduct &p : productsOfRange(db, r, recipes)) {
        auto it = ended.constFind(p.line->product);
        if (it == ended.constEnd() || p.line->unitCost)
            continue;   // never quoted, or a quotation is in force
        pw.beginRow();
        pw.text(dayText(p.day));
        pw.text(p.line->productTree);
        pw.text(p.line->product);
        pw.text(p.line->productName);
        pw.number(p.quantity);
        pw.number(it->value);
        pw.dateTime(it->from.startOfDay());
        pw.dateTime(it->to.startOfDay());
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

// ---- GetCustoPratoCiclo -----------------------------------------------------------------------

// One row per dish: the cycle's (when a cycle is named) and the listed ones, each costed as
// GetAnaliseCusto costs it (the cost branch's local recipe where the dish has one), with
// whether it has a recipe and the names of its products without a cost, one a line.
Reply getCustoPratoCiclo(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetCustoPratoCiclo;
    Args a(params, L::ArgCount);
    const QString branch = ctx.costBranch(codes::branch(a.text(L::Branch)));
    const QString cycle = a.text(L::Cycle).trimmed().isEmpty() ? QString() : codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QDate reference = a.date(L::Reference);
    const int costType = a.integer(L::CostType);
    QList<std::pair<QString, QString>> wanted;   // (dish branch, dish), in the order first met
    QSet<QString> seen;
    auto want = [&](const QString &filAux, const QString &prato) {
        if (!prato.isEmpty() && !seen.contains(dishKey(filAux, prato))) {
            seen.insert(dishKey(filAux, prato));
            wanted.append({filAux, prato});
        }
    };
    const QJsonArray listed = a.array(L::Dishes);
    for (const QJsonValue &v : listed) {
        const QJsonArray pair = v.toArray();
        if (!v.isArray() || pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
            throw RpcFault(rpccode::InvalidParams, QStringLiteral("Parâmetro %1 inválido: cada prato da lista deve ser um par [árvore, prato].").arg(L::Dishes + 1));
        want(codes::branch(pair.at(0).toString()), codes::dish(pair.at(1).toString()));
    }

    Db &db = ctx.db();
    Transaction tx(db, Transaction::Read);
    if (branch.isEmpty())
        return envelopeError(QStringLiteral("Filial para custo deve ser informada."));
    if (!branchExists(db, branch))
        return envelopeError(QStringLiteral("Filial %1 não cadastrada.").arg(branch));
    if (QString why = branchRefusal(ctx, branch); !why.isEmpty())
        return envelopeError(why);
    if (!costTypeExists(db, costType))
        return envelopeError(QStringLiteral("Tipo de custo %1 não cadastrado.").arg(costType));
    if (!cycle.isEmpty()) {
        if (!findCycle(db, cycle))
            return envelopeError(QStringLiteral("Ciclo %1 não cadastrado.").arg(cycle));
        if (!patternPlanned(db, cycle, pattern))
            return envelopeError(QStringLiteral("Padrão de ciclo %1 não cadastrado para o ciclo %2.").arg(pattern, cycle));
        auto q = db.query(QStringLiteral("SELECT DISTINCT CDFILAUXPRAT, CDPRATO FROM COMPCARDCICLO "
                                         "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? ORDER BY CDFILAUXPRAT, CDPRATO"),
                          {cycle, pattern});
        while (q.next())
            want(q.text(0), q.text(1));
    }

    CostBasis basis(db, branch, costType, reference);
    const QHash<QString, DishCost> costs = basis.allDishCosts(RecipeKind::LocalElseStandard);
    PacketWriter pw;
    pw.field("CDFILAUXPRAT", PacketWriter::String, 4).field("CDPRATO", PacketWriter::String, 10)
        .field("CUSTO", PacketWriter::Float).field("IDRECEITA", PacketWriter::FixedString, 1)
        .field("PRODSEMCUSTO", PacketWriter::String);
    for (const auto &[filAux, prato] : std::as_const(wanted)) {
        const DishCost c = costs.value(dishKey(filAux, prato));
        QStringList uncosted;
        if (c.hasRecipe && !c.allCosted)
            for (const RecipeLine &l : basis.recipe(filAux, prato, RecipeKind::LocalElseStandard))
                if (!l.unitCost && !uncosted.contains(l.productName))
                    uncosted << l.productName;
        pw.beginRow();
        pw.text(filAux);
        pw.text(prato);
        pw.number(c.perPerson);
        pw.text(c.hasRecipe ? QStringLiteral("S") : QStringLiteral("N"));
        pw.text(uncosted.join(QLatin1Char('\n')));
        pw.endRow();
    }
    tx.commit();
    return envelopeOk(pw.finish());
}

} // namespace

void registerCostMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("GetAnaliseCusto"), getAnaliseCusto);
    t.add(kCicloCard, QStringLiteral("GetCustoCiclo"), getCustoCiclo);
    t.add(kCicloCard, QStringLiteral("GetMateriaPrato"), getMateriaPrato);
    t.add(kCicloCard, QStringLiteral("GetMateriaProdutoPrato"), getMateriaProdutoPrato);
    t.add(kCicloCard, QStringLiteral("GetCustoZero"), getCustoZero);
    t.add(kCicloCard, QStringLiteral("GetPratoSemReceita"), getPratoSemReceita);
    t.add(kCicloCard, QStringLiteral("GetCotacaoDesatualizada"), getCotacaoDesatualizada);
    t.add(kCicloCard, QStringLiteral("GetCustoPratoCiclo"), getCustoPratoCiclo);
}

} // namespace fsm::server
