#pragma once
// Nutrition shared by the nutrition methods: the values a diner gets from a dish, a cycle
// day and a range of days, from the recipes' gross quantities (the cost branch's local
// recipe where the dish has one, as the cost analysis costs it) and the products' values
// (NUTRIPROD: per 100 g for products in kilograms, per 100 ml in litres, per unit for
// units). A product without a value, or a dish without a recipe, makes its dish and day
// incomplete: it is reported, never counted as zero silently.
//
//   NutritionBasis basis(ctx.db(), ctx.costBranch(branchArg));   // reads recipes and values once
//   DishNutrition d = basis.dish("0001", "0101000003");
//   QMap<QString, DayNutrition> days = basis.days("00001", "00001", "001", "028");

#include "core/nutrients.h"
#include "costs.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace fsm::server {

class Db;

// How many of the product's value bases one unit of the product holds: a kilogram holds
// ten 100 g, a litre ten 100 ml; a product counted in units holds one unit.
double nutrientBasisFactor(const QString &productUnit);

using OptionalValues = std::array<std::optional<double>, nutrients::kCount>;

struct DishNutrition {
    nutrients::Values values{};   // per person; the sum of the known values
    bool hasRecipe = false;
    bool complete = false;        // a recipe whose every product has every value
    bool local = false;           // the cost branch's local recipe
};

struct DayNutrition {
    nutrients::Values values{};   // per person: the dishes' values times their percentage
    int dishes = 0;
    bool complete = true;         // every dish of the day is complete
};

// One dish as it stands on a day of the cycle menu.
struct MenuDish {
    int day = 0;
    int ord = 0;                  // NRORDCNFCICLO
    QString type, filAux, prato, name;
    std::optional<double> percent;   // null counts as 100
    double weight() const { return percent.value_or(100.0) / 100.0; }
};

class NutritionBasis {
public:
    // Reads the products' values; the recipes are read when first needed.
    NutritionBasis(Db &db, const QString &branch);

    const QString &branch() const { return m_branch; }
    // The lines of the recipe a dish is counted with (local else standard).
    const QList<RecipeLine> &recipe(const QString &filAux, const QString &prato);
    // The codes of the nutrients the product has no value for (all of them without a row).
    QStringList missing(const QString &product) const;

    DishNutrition dish(const QString &filAux, const QString &prato);
    // Every dish that has a recipe, keyed by dishKey (one pass over the recipes' quantities).
    const QHash<QString, DishNutrition> &allDishes();

    // The dishes of (cycle, pattern) on days first..last ("001"), in day and column order.
    QList<MenuDish> menu(const QString &cycle, const QString &pattern, const QString &firstDay, const QString &lastDay) const;
    // Each generated day of the range, keyed by day "001"; days without dishes give zero.
    QMap<QString, DayNutrition> days(const QString &cycle, const QString &pattern, const QString &firstDay,
                                     const QString &lastDay);

private:
    struct Product {
        OptionalValues perUnit;   // what one unit of the product (kg, l, unit) gives
    };
    Db &m_db;
    QString m_branch;
    QHash<QString, Product> m_products;
    bool m_dishesRead = false;
    QHash<QString, DishNutrition> m_dishes;
    bool m_recipesRead = false;
    QHash<QString, QList<RecipeLine>> m_recipes;   // dishKey -> lines (local else standard)
    QList<RecipeLine> m_none;
};

// The target ranges of the profile that applies to a service pattern; no profile: none set.
struct PatternTarget {
    QString profile, name;        // CDPERFNUTRI, NMPERFNUTRI; empty without a profile
    nutrients::Ranges ranges{};
};
PatternTarget patternTarget(Db &db, const QString &pattern);

// The codes of the nutrients of values outside their ranges, in list order.
QStringList outsideCodes(const nutrients::Values &values, const nutrients::Ranges &ranges);

} // namespace fsm::server
