#pragma once
// Names of the demo data: what a Brazilian institutional kitchen serves and buys.

namespace fsm::server::demonames {

struct DishGroup {
    const char *code;        // two-digit level-1 code of the dish tree
    const char *name;        // group name (level 1)
    const char *const *dishes;
    int count;
    const char *const *ingredients;   // product names, the first one is the main product
    int ingredientCount;
};

struct ProductDef {
    const char *name;
    double price;            // reais per unit of purchase
    double main;             // gross quantity per person as a dish's main product
    double side;             // ... as one ingredient among others
    const char *unit;        // SGUNIDPROD when it differs from the group's, else null
};

struct ProductGroup {
    const char *tree;        // "01.01" of the product tree
    const char *unit;        // SGUNIDPROD of most of the group
    const ProductDef *items;
    int count;
};

// Nutrient values of a product, close to those of public food-composition tables: per
// 100 g for products in kilograms, per 100 ml in litres, per unit for units. Energy in
// kcal, sodium in mg, the others in g.
struct NutrientDef {
    const char *name;        // the product's name (ProductDef::name)
    double energy, protein, carbohydrate, fat, saturatedFat, fibre, sodium;
};

extern const DishGroup kDishGroups[];
extern const int kDishGroupCount;
extern const ProductGroup kProductGroups[];
extern const int kProductGroupCount;

// The products that have values; those not listed (a few spices, herbs and the cleaning
// material) have none, so the planner sees the gaps.
extern const NutrientDef kNutrients[];
extern const int kNutrientCount;

extern const char *const kBranchNames[];     // the six demo branches
extern const char *const kCities[];          // branch names of the large set
extern const int kCityCount;
extern const char *const kDishVariants[];    // name complements for the large set's dishes
extern const int kDishVariantCount;
extern const char *const kSuppliers[];
extern const int kSupplierCount;

} // namespace fsm::server::demonames
