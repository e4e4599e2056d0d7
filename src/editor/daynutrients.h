#pragma once
// The editor's day nutrients: what a person gets from each dish of the module (GetNutriPrato,
// one call, from the recipes the cost analysis costs with), the target the pattern follows
// (GetMetaNutri), and the day sums worked out here from the cell-entry list, so they follow
// the unsaved edits: a day gives the sum of its dishes' values weighted by their
// consumption percentage (none = 100). A dish without a recipe, with a product without
// values, or unknown to the list, makes its day incomplete.

#include "core/nutrients.h"
#include "core/packet.h"

#include <QHash>
#include <QMap>
#include <QStringList>

namespace pla {

struct DishNutrients {
    fsm::nutrients::Values values{};
    bool complete = false;
};

struct DayNutrientSum {
    fsm::nutrients::Values values{};
    QStringList incomplete;   // names of the day's dishes whose values are not whole
};

class DayNutrients {
public:
    void clear();
    bool loaded() const { return m_loaded; }
    // The answers of GetNutriPrato (every dish) and GetMetaNutri (the pattern's ranges).
    void load(const fsm::Packet &dishes, const fsm::Packet &target);
    const fsm::nutrients::Ranges &ranges() const { return m_ranges; }
    bool hasTarget() const;
    const QString &targetName() const { return m_targetName; }

    // Works the day sums out again when the list differs from the one summed last.
    bool follow(const QStringList &stlPratos);
    DayNutrientSum day(const QString &nrCardCiclo) const { return m_days.value(nrCardCiclo); }
    // The indexes of the nutrients of the day outside their ranges, in list order.
    QList<int> outside(const QString &nrCardCiclo) const;

private:
    bool m_loaded = false;
    QHash<QString, DishNutrients> m_dishes;   // "branch|dish"
    fsm::nutrients::Ranges m_ranges{};
    QString m_targetName;
    QStringList m_summed;
    bool m_stale = true;
    QMap<QString, DayNutrientSum> m_days;
};

} // namespace pla
