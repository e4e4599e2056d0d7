#include "editor/daycosts.h"

#include "editor/stlpratos.h"

namespace pla {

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
    const int fFil = at("CDFILAUXPRAT"), fPrato = at("CDPRATO"), fCusto = at("CUSTO"), fRec = at("IDRECEITA"),
              fSem = at("PRODSEMCUSTO");
    for (const fsm::Row &r : dishes.rows) {
        DishCostInfo d;
        d.perPerson = r.value(fCusto).toDouble();
        d.hasRecipe = r.value(fRec).toString() == QLatin1String("S");
        d.uncosted = r.value(fSem).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        m_dishes.insert(key(r.value(fFil).toString(), r.value(fPrato).toString()), d);
    }
    m_loaded = true;
    m_stale = true;   // the sums are worked out again with the new costs
}

const DishCostInfo *DayCosts::dish(const QString &cdFilAux, const QString &cdPrato) const
{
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
    // the entry "key%%code%%name||percentage??branch" read in place: the list is long
    static const QString keySep = QStringLiteral("%%"), nameSep = QStringLiteral("||"), branchSep = QStringLiteral("??");
    QString k;
    QString day;
    double *sum = nullptr;
    for (const QString &entry : stlPratos) {
        const QStringView e(entry);
        const qsizetype a = e.indexOf(keySep);
        const qsizetype b = a < 0 ? -1 : e.indexOf(keySep, a + 2);
        const qsizetype n = b < 0 ? -1 : e.indexOf(nameSep, b + 2);
        const qsizetype f = n < 0 ? -1 : e.indexOf(branchSep, n + 2);
        if (f < 0 || b == a + 2)
            continue;   // a day's totals line (no dish code), or no entry at all
        if (!sum || e.left(3) != day) {
            day = e.left(3).toString();
            sum = &m_days[day];
        }
        const QStringView prato = e.mid(a + 2, b - a - 2), filAux = e.mid(f + 2);
        k.clear();
        k.append(filAux).append(QLatin1Char('|')).append(prato);
        auto it = m_dishes.constFind(k);
        if (it == m_dishes.constEnd()) {
            if (!m_asked.contains(k)) {
                m_asked.insert(k);
                m_missing.append({filAux.toString(), prato.toString()});
            }
            continue;
        }
        const QStringView percent = e.mid(n + 2, f - n - 2);
        *sum += it->perPerson * (percent.isEmpty() ? 1.0 : PercentValue(percent.toString()) / 100.0);
        if (!it->complete()) {
            const QString name = e.mid(b + 2, n - b - 2).toString();
            QStringList &names = m_incomplete[day];
            if (!names.contains(name))
                names.append(name);
        }
    }
    return true;
}

double DayCosts::average(const QStringList &days) const
{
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
