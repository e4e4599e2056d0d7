/*
 * Turns recorded prices into unit costs and rolls them up into dish and cycle-day costs. The
 * CostBasis constructor fills m_unit once for one branch, cost type and date, and the later
 * methods only look products up there, so a changed price needs a new object. Recipes come either
 * dish by dish (loadRecipe, under recipe and dishCost) or in one pass over the recipe tables
 * (allDishCosts, readRecipes); dayCosts builds on the one-pass form. A product missing from m_unit
 * adds zero to a sum and clears allCosted.
 */
#include "costs.h"
#include "storage.h"

#include <limits>

namespace fsm::server {

bool isQuotationCostType(int t) { return t == 6 || t == 44 || t == 48; }

// The comparison is exact: 0.0001 still counts as a cost, only a true zero does not.
bool countsAsCost(double recorded) { return recorded != 0.0; }

CostBasis::CostBasis(Db &db, const QString &branch, int costType, const QDate &reference)
    : m_db(db), m_branch(branch), m_type(costType), m_ref(reference)
{
    if (!isQuotationCostType(costType)) {
        // Ordered by date, so the last row seen of each product is the one in force.
        auto q = db.query(QStringLiteral("SELECT CDPRODUTO, VRCUSTOUNIT FROM CUSTOPROD "
                                         "WHERE CDFILIAL = ? AND NRTIPOCUSTO = ? AND DTINICUSTO <= ? "
                                         "ORDER BY CDPRODUTO, DTINICUSTO"),
                          {branch, costType, reference});
        // Each insert overwrites the product's earlier value, which is why the date order matters:
        // 10.00 from January, then 12.00 from March, leaves 12.00. Zeros are removed only after
        // the loop, because skipping them inside it would let the older cost survive.
        while (q.next())
            m_unit.insert(q.text(0), q.real(1));
        // A cost of 0,00 in force leaves the product without cost: an older cost does not
        // come back, and the product is listed as uncosted instead of costing nothing.
        m_unit.removeIf([](QHash<QString, double>::iterator it) { return !countsAsCost(it.value()); });
        return;
    }
    // min starts at the largest double so that the first quotation replaces it.
    struct Acc { double sum = 0; int n = 0; double min = std::numeric_limits<double>::max(); double latest = 0; };
    QHash<QString, Acc> acc;
    auto q = db.query(QStringLiteral("SELECT CDPRODUTO, VRCUSTOSUP FROM COTACAO "
                                     "WHERE CDFILIAL = ? AND DTCUSTOSUP <= ? AND (DTFINCUSTSUP IS NULL OR DTFINCUSTSUP >= ?) "
                                     "ORDER BY CDPRODUTO, DTCUSTOSUP"),
                      {branch, reference, reference});
    while (q.next()) {
        const double v = q.real(1);
        if (!countsAsCost(v))
            continue;   // a quotation of 0,00 offers nothing: it is not one of the product's quotations
        // The entry is created only after the zero check, so n is at least 1 in every entry and
        // the average below cannot divide by zero. A product with nothing but zero quotations gets
        // no entry and stays without cost.
        Acc &a = acc[q.text(0)];
        a.sum += v;
        ++a.n;
        a.min = std::min(a.min, v);
        a.latest = v;
    }
    for (auto it = acc.begin(); it != acc.end(); ++it) {
        const Acc &a = it.value();
        // Quotations of 10, 8 and 12 in start order give 12 for type 6 (latest), 10 for type 44
        // (30 / 3) and 8 for the remaining type, 48.
        m_unit.insert(it.key(), costType == 6 ? a.latest : costType == 44 ? a.sum / a.n : a.min);
    }
}

// An empty answer means no cost is known; it is kept apart from a number so that callers can
// report the product as uncosted. Zero is not returned, since the constructor keeps zeros out of
// m_unit.
std::optional<double> CostBasis::unitCost(const QString &product) const
{
    auto it = m_unit.constFind(product);
    if (it == m_unit.constEnd())
        return std::nullopt;
    return it.value();
}

// Only the local query filters by m_branch; standard recipes belong to no branch. The inner join
// drops a recipe line whose product has no PRODUTO row, and a dish without lines gives an empty
// list.
QList<RecipeLine> CostBasis::loadRecipe(const QString &filAux, const QString &prato, bool local)
{
    QList<RecipeLine> out;
    auto q = local
        ? m_db.query(QStringLiteral("SELECT R.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, P.SGUNIDPROD, R.SGUNIDRECE, R.QTDERECE "
                                    "FROM RECEFILI R JOIN PRODUTO P ON P.CDPRODUTO = R.CDPRODUTO "
                                    "WHERE R.CDFILIAL = ? AND R.CDFILAUXPRAT = ? AND R.CDPRATO = ? ORDER BY P.CDARVPROD, R.CDPRODUTO"),
                     {m_branch, filAux, prato})
        : m_db.query(QStringLiteral("SELECT R.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, P.SGUNIDPROD, R.SGUNIDRECE, R.QTDERECE "
                                    "FROM RECEITA R JOIN PRODUTO P ON P.CDPRODUTO = R.CDPRODUTO "
                                    "WHERE R.CDFILAUXPRAT = ? AND R.CDPRATO = ? ORDER BY P.CDARVPROD, R.CDPRODUTO"),
                     {filAux, prato});
    while (q.next()) {
        RecipeLine l;
        l.filAux = filAux;
        l.prato = prato;
        l.product = q.text(0);
        l.productTree = q.text(1);
        l.productName = q.text(2);
        l.productUnit = q.text(3);
        l.recipeUnit = q.text(4);
        l.quantity = q.real(5);
        l.local = local;
        l.unitCost = unitCost(l.product);
        out.append(l);
    }
    return out;
}

QList<RecipeLine> CostBasis::recipe(const QString &filAux, const QString &prato, RecipeKind kind)
{
    if (kind == RecipeKind::Standard)
        return loadRecipe(filAux, prato, false);
    QList<RecipeLine> local = loadRecipe(filAux, prato, true);
    // Local answers its list even when empty; only LocalElseStandard goes on to the standard
    // recipe. The choice is made for the whole dish, so lines of the two recipes are not mixed.
    if (kind == RecipeKind::Local || !local.isEmpty())
        return local;
    return loadRecipe(filAux, prato, false);
}

// With no lines found the answer is perPerson 0 and allCosted still true, so callers must look at
// hasRecipe before they trust the other two.
DishCost CostBasis::dishCost(const QString &filAux, const QString &prato, RecipeKind kind)
{
    DishCost d;
    QList<RecipeLine> lines;
    if (kind != RecipeKind::Standard) {
        lines = loadRecipe(filAux, prato, true);
        d.local = !lines.isEmpty();
    }
    if (kind == RecipeKind::LocalElseStandard && lines.isEmpty())
        lines = loadRecipe(filAux, prato, false);
    if (kind == RecipeKind::Standard)
        lines = loadRecipe(filAux, prato, false);
    for (const RecipeLine &l : lines) {
        // With 0.1 at 20.00 and a second product without cost, perPerson is 2.00 and allCosted
        // turns false: the sum is then a lower figure than the real cost.
        d.perPerson += l.total();
        if (!l.unitCost)
            d.allCosted = false;
    }
    d.hasRecipe = !lines.isEmpty();
    return d;
}

QHash<QString, DishCost> CostBasis::allDishCosts(RecipeKind kind)
{
    QHash<QString, DishCost> out;
    auto addLines = [&](Query &q, bool local, QHash<QString, DishCost> &into) {
        while (q.next()) {
            // The first line of a dish creates its entry with allCosted true; one uncosted product
            // turns it false and later lines cannot turn it back.
            DishCost &d = into[dishKey(q.text(0), q.text(1))];
            const QString product = q.text(2);
            const auto c = unitCost(product);
            d.perPerson += q.real(3) * c.value_or(0.0);
            d.allCosted = d.allCosted && c.has_value();
            d.hasRecipe = true;
            d.local = local;
        }
    };
    if (kind != RecipeKind::Local) {
        auto q = m_db.query(QStringLiteral("SELECT CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE FROM RECEITA"));
        addLines(q, false, out);
    }
    if (kind != RecipeKind::Standard) {
        // Local lines are summed in a map of their own. Added straight to out, a dish with a
        // standard cost of 5.00 and a local one of 6.00 would come out as 11.00 instead of 6.00.
        QHash<QString, DishCost> local;
        auto q = m_db.query(QStringLiteral("SELECT CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE FROM RECEFILI WHERE CDFILIAL = ?"),
                            {m_branch});
        addLines(q, true, local);
        for (auto it = local.begin(); it != local.end(); ++it)
            out.insert(it.key(), it.value());   // the local recipe replaces the standard one
    }
    return out;
}

QHash<QString, QList<RecipeLine>> readRecipes(Db &db, const QString &branch, RecipeKind kind)
{
    QHash<QString, QList<RecipeLine>> out;
    auto addLines = [&](Query &q, QHash<QString, QList<RecipeLine>> &into, bool local) {
        while (q.next()) {
            RecipeLine l;
            l.local = local;
            l.filAux = q.text(0);
            l.prato = q.text(1);
            l.product = q.text(2);
            l.productTree = q.text(3);
            l.productName = q.text(4);
            l.productUnit = q.text(5);
            l.recipeUnit = q.text(6);
            l.quantity = q.real(7);
            // Rows are appended as they arrive, so the ORDER BY fixes the line order within a
            // dish. The hash itself gives the dishes in no particular order.
            into[dishKey(l.filAux, l.prato)].append(l);
        }
    };
    if (kind != RecipeKind::Local) {
        auto q = db.query(QStringLiteral("SELECT R.CDFILAUXPRAT, R.CDPRATO, R.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, P.SGUNIDPROD, "
                                         "R.SGUNIDRECE, R.QTDERECE FROM RECEITA R JOIN PRODUTO P ON P.CDPRODUTO = R.CDPRODUTO "
                                         "ORDER BY R.CDFILAUXPRAT, R.CDPRATO, P.CDARVPROD, R.CDPRODUTO"));
        addLines(q, out, false);
    }
    if (kind != RecipeKind::Standard) {
        QHash<QString, QList<RecipeLine>> local;
        auto q = db.query(QStringLiteral("SELECT R.CDFILAUXPRAT, R.CDPRATO, R.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, P.SGUNIDPROD, "
                                         "R.SGUNIDRECE, R.QTDERECE FROM RECEFILI R JOIN PRODUTO P ON P.CDPRODUTO = R.CDPRODUTO "
                                         "WHERE R.CDFILIAL = ? ORDER BY R.CDFILAUXPRAT, R.CDPRATO, P.CDARVPROD, R.CDPRODUTO"),
                          {branch});
        addLines(q, local, true);
        for (auto it = local.begin(); it != local.end(); ++it)
            out.insert(it.key(), it.value());   // the local recipe replaces the standard one
    }
    return out;
}

QHash<QString, QList<RecipeLine>> CostBasis::allRecipes(RecipeKind kind)
{
    QHash<QString, QList<RecipeLine>> out = readRecipes(m_db, m_branch, kind);
    // Both loops need non-const references: the costs are written into the lines held by out.
    for (QList<RecipeLine> &lines : out)
        for (RecipeLine &l : lines)
            l.unitCost = unitCost(l.product);
    return out;
}

// Days are compared as text, so firstDay and lastDay must be zero-padded to three digits like the
// stored ones: "010" sorts after "009", but "10" would not sort before "028" for the right reason.
QMap<QString, double> CostBasis::dayCosts(const QString &cycle, const QString &pattern,
                                          const QString &firstDay, const QString &lastDay)
{
    QMap<QString, double> out;
    {
        // Entering the cycle's days at zero first makes a day without dishes appear in the result
        // instead of being absent.
        auto q = m_db.query(QStringLiteral("SELECT NRCARDCICLO FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                           "AND NRCARDCICLO >= ? AND NRCARDCICLO <= ?"),
                            {cycle, pattern, firstDay, lastDay});
        while (q.next())
            out.insert(q.text(0), 0.0);
    }
    const QHash<QString, DishCost> dishes = allDishCosts(RecipeKind::LocalElseStandard);
    auto q = m_db.query(QStringLiteral("SELECT NRCARDCICLO, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO FROM COMPCARDCICLO "
                                       "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO >= ? AND NRCARDCICLO <= ?"),
                        {cycle, pattern, firstDay, lastDay});
    while (q.next()) {
        const double pct = q.isNull(3) ? 100.0 : q.real(3);
        // A dish without a recipe is not in the hash; value() then gives a default DishCost, which
        // adds 0. For a dish of 4.00 at 50 percent the day gains 2.00, and with a null percentage
        // the full 4.00.
        const double cost = dishes.value(dishKey(q.text(1), q.text(2))).perPerson;
        out[q.text(0)] += cost * pct / 100.0;
    }
    return out;
}

} // namespace fsm::server
