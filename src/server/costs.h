#pragma once
// Cost computation shared by the dish list, the recipes and the cost analysis.
//
// The unit cost of a product at a reference date, in a branch, for a cost type, is the
// CUSTOPROD row with the latest start date not after that date; for the quotation cost
// types (6, 44, 48) it comes from the quotations valid on that date (6: the valid one with
// the latest start, 44: their average, 48: the lowest). A recorded value of 0,00 is no
// cost (countsAsCost): a CUSTOPROD row of 0,00 in force leaves the product without cost,
// and a quotation of 0,00 is left out as if it were not there. A product without a cost
// counts as zero in the sums and is reported as uncosted. A dish's cost per person is the sum over its
// recipe of quantity x unit cost; a day's cost is the sum of its dishes' costs weighted by
// their consumption percentage (null counts as 100).
//
//   CostBasis basis(ctx.db(), ctx.costBranch(branchArg), costType, refDate);  // loads unit costs once
//   std::optional<double> c = basis.unitCost("0000000012");
//   DishCost d = basis.dishCost("0001", "0101000003", RecipeKind::LocalElseStandard);
//   auto lines = basis.recipe("0001", "0101000003", RecipeKind::Standard);
//   QMap<QString, double> days = basis.dayCosts("00001", "00001", "001", "028");

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace fsm::server {

class Db;

bool isQuotationCostType(int costType);   // 6, 44, 48
// Whether a recorded unit cost or quotation is a cost: 0,00 is not (it is never read as
// "costs nothing"). The one place this rule lives.
bool countsAsCost(double recorded);

enum class RecipeKind {
    Standard,            // RECEITA
    Local,               // RECEFILI of the cost branch only
    LocalElseStandard,   // the cost branch's local recipe where the dish has one (cost analysis)
};

struct RecipeLine {
    QString filAux, prato;        // the dish
    QString product;              // CDPRODUTO
    QString productTree;          // CDARVPROD
    QString productName;          // NMPRODUTO
    QString productUnit;          // SGUNIDPROD
    QString recipeUnit;           // SGUNIDRECE
    double quantity = 0;          // QTDERECE per person, in the product's unit
    bool local = false;           // a line of the branch's local recipe (RECEFILI)
    std::optional<double> unitCost;
    double total() const { return quantity * unitCost.value_or(0.0); }
};

struct DishCost {
    double perPerson = 0;
    bool hasRecipe = false;       // the recipe used has at least one line
    bool allCosted = true;        // every product of it has a cost
    bool local = false;           // the local recipe was used
};

inline QString dishKey(const QString &filAux, const QString &prato) { return filAux + QLatin1Char('|') + prato; }

// The recipe lines of every dish, keyed by dishKey, in product-tree order, without costs:
// the standard recipes, the branch's local ones, or the local one where the dish has one
// (one pass over the recipes). The cost analysis and the nutrition read them alike.
QHash<QString, QList<RecipeLine>> readRecipes(Db &db, const QString &branch, RecipeKind kind);

class CostBasis {
public:
    // branch must already be resolved (CallContext::costBranch); loads all unit costs.
    CostBasis(Db &db, const QString &branch, int costType, const QDate &reference);

    const QString &branch() const { return m_branch; }
    int costType() const { return m_type; }
    const QDate &reference() const { return m_ref; }

    std::optional<double> unitCost(const QString &product) const;
    double unitCostOrZero(const QString &product) const { return unitCost(product).value_or(0.0); }

    QList<RecipeLine> recipe(const QString &filAux, const QString &prato, RecipeKind kind);
    DishCost dishCost(const QString &filAux, const QString &prato, RecipeKind kind);
    // Costs of every dish that has a recipe, keyed by dishKey (one pass over the recipes).
    QHash<QString, DishCost> allDishCosts(RecipeKind kind);
    // The recipe lines of every dish, keyed by dishKey, in the order recipe() gives them
    // (one pass over the recipes; the cost analysis's product lists).
    QHash<QString, QList<RecipeLine>> allRecipes(RecipeKind kind);

    // Cost per person of each cycle day first..last of (cycle, pattern), keyed by day "001";
    // uses the local recipe of the branch where there is one. Days without dishes cost 0.
    QMap<QString, double> dayCosts(const QString &cycle, const QString &pattern,
                                   const QString &firstDay, const QString &lastDay);

private:
    QList<RecipeLine> loadRecipe(const QString &filAux, const QString &prato, bool local);
    Db &m_db;
    QString m_branch;
    int m_type;
    QDate m_ref;
    QHash<QString, double> m_unit;   // products that have a cost
};

} // namespace fsm::server
