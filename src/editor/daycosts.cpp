/*
 * Keeps a table of dish costs and sums it per day over the cell-entry list. merge() fills the
 * table and marks the sums stale, and the next follow() works them out again. Dishes follow()
 * cannot find are queued for takeMissing(), whose caller can fetch them and merge() the answer.
 */
#include "editor/daycosts.h"

#include "editor/stlpratos.h"

namespace pla {

// The separator keeps pairs apart: branch 1 with dish 23 gives "1|23", branch 12 with dish 3 gives
// "12|3".
QString DayCosts::key(const QString &cdFilAux, const QString &cdPrato) { return cdFilAux + QLatin1Char('|') + cdPrato; }

void DayCosts::clear()
{
    *this = DayCosts();
}

void DayCosts::merge(const fsm::Packet &dishes)
{
    const auto at = [&](const char *name) {
        for (int i = 0; i < int(dishes.fields.size()); ++i)
            if (dishes.fields.at(i).name == QLatin1String(name))
                return i;
        throw std::runtime_error(std::string("custos dos pratos sem o campo ") + name);
    };
    // All columns are looked up before the first row, so an answer lacking one throws with the
    // table unchanged.
    const int fFil = at("CDFILAUXPRAT"), fPrato = at("CDPRATO"), fCusto = at("CUSTO"), fRec = at("IDRECEITA"),
              fSem = at("PRODSEMCUSTO");
    for (const fsm::Row &r : dishes.rows) {
        DishCostInfo d;
        d.perPerson = r.value(fCusto).toDouble();
        d.hasRecipe = r.value(fRec).toString() == QLatin1String("S");
        d.uncosted = r.value(fSem).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Dishes from earlier answers stay; one answered again takes its new values.
        m_dishes.insert(key(r.value(fFil).toString(), r.value(fPrato).toString()), d);
    }
    m_loaded = true;
    m_stale = true;   // the sums are worked out again with the new costs
}

const DishCostInfo *DayCosts::dish(const QString &cdFilAux, const QString &cdPrato) const
{
    // The result points into m_dishes, so it must not be kept past the next merge() or clear().
    auto it = m_dishes.constFind(key(cdFilAux, cdPrato));
    return it == m_dishes.constEnd() ? nullptr : &it.value();
}

bool DayCosts::follow(const QStringList &stlPratos)
{
    if (!m_stale && stlPratos == m_summed)   // shares its data with the list summed last unless it changed
        return false;
    m_stale = false;
    m_summed = stlPratos;
    m_days.clear();
    m_incomplete.clear();
    QString k;
    QString day;
    double *sum = nullptr;
    ForEachStlDish(stlPratos, [&](const StlDish &d) {
        // The sum is looked up only when the day changes; a day met again later carries on with
        // its existing entry.
        if (!sum || d.day != day) {
            day = d.day.toString();
            sum = &m_days[day];
        }
        // Must spell the key exactly as key() does; the buffer is reused for each dish.
        k.clear();
        k.append(d.filAux).append(QLatin1Char('|')).append(d.prato);
        auto it = m_dishes.constFind(k);
        if (it == m_dishes.constEnd()) {
            // Each unknown dish is queued once until clear(), so one the server does not answer is
            // not requested at every recount.
            if (!m_asked.contains(k)) {
                m_asked.insert(k);
                m_missing.append({d.filAux.toString(), d.prato.toString()});
            }
            return;
        }
        *sum += it->perPerson * d.weight();
        if (!it->complete()) {
            const QString name = d.nome.toString();
            QStringList &names = m_incomplete[day];
            if (!names.contains(name))
                names.append(name);
        }
    });
    return true;
}

double DayCosts::average(const QStringList &days) const
{
    // Days without a sum still count in the divisor: 6.00 on one day and nothing on another
    // average 3.00.
    if (days.isEmpty())
        return 0;
    double sum = 0;
    for (const QString &d : days)
        sum += m_days.value(d);
    return sum / double(days.size());
}

QList<std::pair<QString, QString>> DayCosts::takeMissing()
{
    QList<std::pair<QString, QString>> out;
    out.swap(m_missing);
    return out;
}

} // namespace pla
