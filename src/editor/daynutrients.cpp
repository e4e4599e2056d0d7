/*
 * Holds the nutrient values of each dish and the target ranges, and sums the values per day over
 * the cell-entry list. load() replaces everything at once, follow() then brings the sums up to
 * date, and outside() compares a day's sums with the ranges. outside() reads the sums as they
 * stand, so follow() has to run first after a load or an edit.
 */
#include "editor/daynutrients.h"

#include "editor/stlpratos.h"

#include <stdexcept>

namespace pla {

using fsm::nutrients::kCount;
using fsm::nutrients::kDefs;

namespace {
int fieldOf(const fsm::Packet &p, const char *name)
{
    const int i = p.fieldIndex(QLatin1String(name));
    if (i < 0)
        throw std::runtime_error(std::string("resposta de nutrientes sem o campo ") + name);
    return i;
}
} // namespace

void DayNutrients::clear()
{
    *this = DayNutrients();
}

void DayNutrients::load(const fsm::Packet &dishes, const fsm::Packet &target)
{
    // Also makes the sums stale again and loaded() false, which it stays if a missing column
    // throws further down.
    clear();
    const int fFil = fieldOf(dishes, "CDFILAUXPRAT"), fPrato = fieldOf(dishes, "CDPRATO"), fComp = fieldOf(dishes, "IDCOMPLETO");
    std::array<int, kCount> fValue{};
    for (int i = 0; i < kCount; ++i)
        fValue[i] = fieldOf(dishes, kDefs[i].column);
    for (const fsm::Row &r : dishes.rows) {
        DishNutrients d;
        for (int i = 0; i < kCount; ++i)
            d.values[i] = r.value(fValue[i]).toDouble();
        d.complete = r.value(fComp).toString() == QLatin1String("S");
        m_dishes.insert(r.value(fFil).toString() + QLatin1Char('|') + r.value(fPrato).toString(), d);
    }
    const int fCode = fieldOf(target, "CDNUTRIENTE"), fMin = fieldOf(target, "VRMINIMO"), fMax = fieldOf(target, "VRMAXIMO"),
              fName = fieldOf(target, "NMPERFNUTRI");
    for (const fsm::Row &r : target.rows) {
        // Target rows with a code the nutrient table does not know are skipped, and their target
        // name with them.
        const int i = fsm::nutrients::indexOf(r.value(fCode).toString());
        if (i < 0)
            continue;
        // A null limit is left unset; converting it would give 0, a real limit.
        if (!r.value(fMin).isNull())
            m_ranges[i].min = r.value(fMin).toDouble();
        if (!r.value(fMax).isNull())
            m_ranges[i].max = r.value(fMax).toDouble();
        m_targetName = r.value(fName).toString();
    }
    m_loaded = true;
}

bool DayNutrients::hasTarget() const
{
    for (const auto &r : m_ranges)
        if (r.isSet())
            return true;
    return false;
}

bool DayNutrients::follow(const QStringList &stlPratos)
{
    if (!m_stale && stlPratos == m_summed)
        return false;
    m_stale = false;
    m_summed = stlPratos;
    m_days.clear();
    QString k;
    ForEachStlDish(stlPratos, [&](const StlDish &d) {
        // Creates the day's entry even if none of its dishes is known, so its incomplete list has
        // a place.
        DayNutrientSum &sum = m_days[d.day.toString()];
        k.clear();
        k.append(d.filAux).append(QLatin1Char('|')).append(d.prato);
        auto it = m_dishes.constFind(k);
        if (it != m_dishes.constEnd()) {
            // A value of 200 at weight 0.5 adds 100 to the day.
            const double w = d.weight();
            for (int i = 0; i < kCount; ++i)
                sum.values[i] += it->values[i] * w;
        }
        // A known but incomplete dish is both summed and named, an unknown one only named; dishes
        // sharing a name appear once.
        if ((it == m_dishes.constEnd() || !it->complete) && !sum.incomplete.contains(d.nome.toString()))
            sum.incomplete.append(d.nome.toString());
    });
    return true;
}

QList<int> DayNutrients::outside(const QString &nrCardCiclo) const
{
    // A day without dishes is compared as all zeros, so it can fall below a minimum.
    const DayNutrientSum d = day(nrCardCiclo);
    QList<int> out;
    for (int i = 0; i < kCount; ++i)
        if (m_ranges[i].outside(d.values[i]))
            out << i;
    return out;
}

} // namespace pla
