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

struct ProductGroup {
    const char *tree;        // "01.01" of the product tree
    const char *unit;        // SGUNIDPROD
    const char *const *names;
    int count;
};

extern const DishGroup kDishGroups[];
extern const int kDishGroupCount;
extern const ProductGroup kProductGroups[];
extern const int kProductGroupCount;

extern const char *const kBranchNames[];     // the six demo branches
extern const char *const kCities[];          // branch names of the large set
extern const int kCityCount;
extern const char *const kDishVariants[];    // name complements for the large set's dishes
extern const int kDishVariantCount;
extern const char *const kSuppliers[];
extern const int kSupplierCount;

} // namespace fsm::server::demonames
