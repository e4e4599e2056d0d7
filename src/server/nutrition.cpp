/*
 * Adds up recipe quantities times product values into nutrients per person, for a dish and for a
 * cycle day, and compares such sums with a pattern's target ranges. The constructor loads the
 * product values already scaled to one unit of the product; allDishes() sums the recipes once, on
 * first use, and dish() and days() read that cache, so later changes to those tables are not seen
 * by the same object. Recipe lines have a lazy cache of their own behind recipe(). Gaps in the
 * data clear a complete flag while the known values are still summed.
 */
#include "nutrition.h"
#include "storage.h"

namespace fsm::server {

using nutrients::kCount;
using nutrients::kDefs;

// A product in KG with 12 per 100 g gives 12 * 10 = 120 per kilogram, one in G gives 12 * 0.01 =
// 0.12 per gram. Case and surrounding blanks don't matter; a unit not listed, an empty one
// included, keeps its value unchanged.
double nutrientBasisFactor(const QString &productUnit)
{
    const QString u = productUnit.trimmed().toUpper();
    if (u == QLatin1String("KG") || u == QLatin1String("L"))
        return 10.0;
    if (u == QLatin1String("G") || u == QLatin1String("ML"))
        return 0.01;
    return 1.0;
}

NutritionBasis::NutritionBasis(Db &db, const QString &branch) : m_db(db), m_branch(branch)
{
    QStringList columns;
    // The columns follow kDefs, so nutrient i sits at result column i + 2, after the product code
    // and the unit; the loop below relies on that order.
    for (const auto &d : kDefs)
        columns << QStringLiteral("N.") + QLatin1String(d.column);
    auto q = db.query(QStringLiteral("SELECT P.CDPRODUTO, P.SGUNIDPROD, %1 FROM PRODUTO P "
                                     "LEFT JOIN NUTRIPROD N ON N.CDPRODUTO = P.CDPRODUTO")
                          .arg(columns.join(QStringLiteral(", "))));
    while (q.next()) {
        Product p;
        const double f = nutrientBasisFactor(q.text(1));
        // Nulls stay unset instead of becoming 0. Because of the LEFT JOIN a product with no
        // NUTRIPROD row still gets an entry, with nothing set.
        for (int i = 0; i < kCount; ++i)
            if (!q.isNull(i + 2))
                p.perUnit[i] = q.real(i + 2) * f;
        m_products.insert(q.text(0), p);
    }
}

// The reference points into the cache or to the empty m_none, so it must not outlive this object.
const QList<RecipeLine> &NutritionBasis::recipe(const QString &filAux, const QString &prato)
{
    if (!m_recipesRead) {
        m_recipes = readRecipes(m_db, m_branch, RecipeKind::LocalElseStandard);
        m_recipesRead = true;
    }
    auto it = m_recipes.constFind(dishKey(filAux, prato));
    return it == m_recipes.constEnd() ? m_none : it.value();
}

QStringList NutritionBasis::missing(const QString &product) const
{
    // An unknown product yields a default Product with nothing set, so every code is listed.
    const OptionalValues v = m_products.value(product).perUnit;
    QStringList out;
    for (int i = 0; i < kCount; ++i)
        if (!v[i])
            out << QLatin1String(kDefs[i].code);
    return out;
}

DishNutrition NutritionBasis::dish(const QString &filAux, const QString &prato)
{
    return allDishes().value(dishKey(filAux, prato));   // no recipe: not complete
}

// Standard recipes are summed straight into the cache and the branch's own into a separate hash,
// whose entries then overwrite whole dishes. Summing both into one hash would add the two recipes
// together: 0.2 kg standard and 0.3 kg local would count as 0.5 kg.
const QHash<QString, DishNutrition> &NutritionBasis::allDishes()
{
    if (m_dishesRead)
        return m_dishes;
    m_dishesRead = true;
    auto addLines = [&](Query &q, bool local, QHash<QString, DishNutrition> &into) {
        while (q.next()) {
            DishNutrition &d = into[dishKey(q.text(0), q.text(1))];
            // A new entry starts with complete false; the dish's first line raises it and later
            // lines can only lower it, so the rows may come in any order.
            if (!d.hasRecipe) {
                d.hasRecipe = true;
                d.complete = true;
                d.local = local;
            }
            const double quantity = q.real(3);
            auto p = m_products.constFind(q.text(2));
            if (p == m_products.constEnd()) {
                d.complete = false;
                continue;
            }
            // Quantity and value share the product's unit: 0.15 kg at 120 per kilogram adds 18.
            for (int i = 0; i < kCount; ++i) {
                if (p->perUnit[i])
                    d.values[i] += quantity * *p->perUnit[i];
                else
                    d.complete = false;
            }
        }
    };
    auto q = m_db.query(QStringLiteral("SELECT CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE FROM RECEITA"));
    addLines(q, false, m_dishes);
    QHash<QString, DishNutrition> local;
    auto l = m_db.query(QStringLiteral("SELECT CDFILAUXPRAT, CDPRATO, CDPRODUTO, QTDERECE FROM RECEFILI WHERE CDFILIAL = ?"),
                        {m_branch});
    addLines(l, true, local);
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        m_dishes.insert(it.key(), it.value());   // the local recipe replaces the standard one
    return m_dishes;
}

QList<MenuDish> NutritionBasis::menu(const QString &cycle, const QString &pattern, const QString &firstDay,
                                     const QString &lastDay) const
{
    QList<MenuDish> out;
    auto q = m_db.query(QStringLiteral("SELECT C.NRCARDCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, C.CDFILAUXPRAT, C.CDPRATO, P.NMPRATO, "
                                       "C.VRPECONSCARDCICLO FROM COMPCARDCICLO C LEFT JOIN PRATO P "
                                       "ON P.CDFILAUXPRAT = C.CDFILAUXPRAT AND P.CDPRATO = C.CDPRATO "
                                       "WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? AND C.NRCARDCICLO >= ? AND C.NRCARDCICLO <= ? "
                                       "ORDER BY C.NRCARDCICLO, C.NRORDCNFCICLO, C.NRSEQCARDCICLO"),
                        {cycle, pattern, firstDay, lastDay});
    while (q.next()) {
        MenuDish d;
        d.day = q.text(0).toInt();
        d.ord = int(q.integer(1));
        d.type = q.text(2);
        d.filAux = q.text(3);
        d.prato = q.text(4);
        d.name = q.text(5);
        if (!q.isNull(6))
            d.percent = q.real(6);
        out.append(d);
    }
    return out;
}

QMap<QString, DayNutrition> NutritionBasis::days(const QString &cycle, const QString &pattern, const QString &firstDay,
                                                 const QString &lastDay)
{
    QMap<QString, DayNutrition> out;
    {
        // Every generated day gets its entry first, so a day without dishes still appears, with
        // zero sums and complete true. QMap sorts the keys as text, which matches day order while
        // they are zero-padded: "009" comes before "010".
        auto q = m_db.query(QStringLiteral("SELECT NRCARDCICLO FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                           "AND NRCARDCICLO >= ? AND NRCARDCICLO <= ?"),
                            {cycle, pattern, firstDay, lastDay});
        while (q.next())
            out.insert(q.text(0), DayNutrition{});
    }
    const QHash<QString, DishNutrition> &dishes = allDishes();
    // only what the sums need: no dish names, no column order
    auto q = m_db.query(QStringLiteral("SELECT NRCARDCICLO, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO FROM COMPCARDCICLO "
                                       "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO >= ? AND NRCARDCICLO <= ?"),
                        {cycle, pattern, firstDay, lastDay});
    QString key;
    while (q.next()) {
        auto dayIt = out.find(q.text(0));
        if (dayIt == out.end())
            continue;   // a dish on a day that was never generated is not the editor's
        DayNutrition &d = *dayIt;
        key = dishKey(q.text(1), q.text(2));
        const auto n = dishes.constFind(key);
        // Same rule as MenuDish::weight(): 50 scales the dish by 0.5, null counts it whole.
        const double weight = q.isNull(3) ? 1.0 : q.real(3) / 100.0;
        ++d.dishes;
        if (n == dishes.constEnd()) {
            d.complete = false;   // no recipe
            continue;
        }
        d.complete = d.complete && n->complete;
        for (int i = 0; i < kCount; ++i)
            d.values[i] += n->values[i] * weight;
    }
    return out;
}

PatternTarget patternTarget(Db &db, const QString &pattern)
{
    PatternTarget t;
    auto q = db.query(QStringLiteral("SELECT P.CDPERFNUTRI, P.NMPERFNUTRI, F.CDNUTRIENTE, F.VRMINIMO, F.VRMAXIMO "
                                     "FROM PERFNUTRIPADR A JOIN PERFNUTRI P ON P.CDPERFNUTRI = A.CDPERFNUTRI "
                                     "LEFT JOIN PERFNUTRIFAIXA F ON F.CDPERFNUTRI = P.CDPERFNUTRI WHERE A.CDSERVPADR = ?"),
                      {pattern});
    while (q.next()) {
        t.profile = q.text(0);
        t.name = q.text(1);
        // Profile and name are set before this skip, so a profile without ranges, or with codes
        // not in the list, is still named in the result.
        const int i = nutrients::indexOf(q.text(2));
        if (i < 0)
            continue;
        if (!q.isNull(3))
            t.ranges[i].min = q.real(3);
        if (!q.isNull(4))
            t.ranges[i].max = q.real(4);
    }
    return t;
}

QStringList outsideCodes(const nutrients::Values &values, const nutrients::Ranges &ranges)
{
    QStringList out;
    for (int i = 0; i < kCount; ++i)
        if (ranges[i].outside(values[i]))
            out << QLatin1String(kDefs[i].code);
    return out;
}

} // namespace fsm::server
