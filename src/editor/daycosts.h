#pragma once
// The editor's day costs: the cost per person of each dish of the cycle, as the server's
// cost analysis costs it (GetCustoPratoCiclo, one call for the cycle), and the day sums
// worked out here from the cell-entry list, so they follow the unsaved edits: a day costs
// the sum of its dishes' costs weighted by their consumption percentage (none = 100).
// A dish the costs do not know yet (just entered) counts as zero until it is fetched.

#include "core/packet.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

namespace pla {

struct DishCostInfo {
    double perPerson = 0;
    bool hasRecipe = false;
    QStringList uncosted;   // names of the recipe's products without a cost
    bool complete() const { return hasRecipe && uncosted.isEmpty(); }
};

class DayCosts {
public:
    static QString key(const QString &cdFilAux, const QString &cdPrato);

    void clear();
    bool loaded() const { return m_loaded; }
    // Merges the answer of GetCustoPratoCiclo (CDFILAUXPRAT, CDPRATO, CUSTO, IDRECEITA,
    // PRODSEMCUSTO); answered dishes are no longer missing.
    void merge(const fsm::Packet &dishes);
    const DishCostInfo *dish(const QString &cdFilAux, const QString &cdPrato) const;

    // Recomputes the day sums when the list differs from the one last summed (cheap when
    // it is the same list); true when it did.
    bool follow(const QStringList &stlPratos);
    double day(const QString &nrCardCiclo) const { return m_days.value(nrCardCiclo); }
    // The dishes of the day whose cost is incomplete (no recipe, a product without cost).
    QStringList incomplete(const QString &nrCardCiclo) const { return m_incomplete.value(nrCardCiclo); }
    // The average over the given days (days without dishes cost 0); 0 without days.
    double average(const QStringList &days) const;

    // Dishes of the list summed last that the costs do not know and nobody asked for yet,
    // as [dish branch, dish] pairs; marks them as asked for.
    QList<std::pair<QString, QString>> takeMissing();
    bool hasMissing() const { return !m_missing.isEmpty(); }

private:
    bool m_loaded = false;
    QHash<QString, DishCostInfo> m_dishes;
    QStringList m_summed;                    // the list the sums are of
    bool m_stale = true;
    QMap<QString, double> m_days;
    QMap<QString, QStringList> m_incomplete;
    QList<std::pair<QString, QString>> m_missing;
    QSet<QString> m_asked;
};

} // namespace pla
