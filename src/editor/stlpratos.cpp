#include "stlpratos.h"

#include "platform/context.h"

#include <QLocale>
#include <QVariant>
#include <algorithm>

namespace pla {

namespace {
const QString kKeySep = QStringLiteral("%%");
const QString kNameSep = QStringLiteral("||");
const QString kBranchSep = QStringLiteral("??");

QLocale numberLocale()
{
    QLocale l = fsm::context().locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}
} // namespace

QString PercentText(double value)
{
    return numberLocale().toString(value, 'g', 15);
}

QString PercentText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    return PercentText(value.toDouble());
}

double PercentValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 100;
    bool ok = false;
    double v = numberLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    return ok ? v : 100;
}

QString StlEntry(const QString &cellKey, const QString &cdPrato, const QString &nmPrato,
                 const QString &percent, const QString &cdFilAux)
{
    return cellKey + kKeySep + cdPrato + kKeySep + nmPrato + kNameSep + percent + kBranchSep + cdFilAux;
}

QString StlTotalEntry(const QString &nrCardCiclo, const QString &totalCaption)
{
    return nrCardCiclo + totalCaption + kKeySep + kKeySep + kNameSep + kBranchSep;
}

void SortStlPratos(QStringList &list)
{
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return QStringView(a).compare(QStringView(b)) < 0; });
}

TValorArray SplitStlEntry(const QString &entry)
{
    TValorArray parts;
    QStringView e(entry);
    qsizetype i = e.indexOf(kKeySep);
    e = i < 0 ? QStringView() : e.mid(i + kKeySep.size());
    i = e.indexOf(kKeySep);
    parts[0] = (i < 0 ? e : e.left(i)).toString();
    e = i < 0 ? QStringView() : e.mid(i + kKeySep.size());
    const qsizetype n = e.indexOf(kNameSep);
    const qsizetype b = e.indexOf(kBranchSep);
    parts[1] = (n < 0 ? e : e.left(n)).toString();
    if (n >= 0) {
        const qsizetype from = n + kNameSep.size();
        parts[2] = (b >= from ? e.mid(from, b - from) : (b < 0 ? e.mid(from) : QStringView())).toString();
    }
    if (b >= 0)
        parts[3] = e.mid(b + kBranchSep.size()).toString();
    return parts;
}

int LocalizaStlPratos(const QStringList &list, const QString &key, TValorArray &parts)
{
    qsizetype lo = 0, hi = list.size() - 1;
    const QStringView k(key);
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const int cmp = QStringView(list.at(mid)).left(k.size()).compare(k);
        if (cmp < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (cmp == 0) {
                parts = SplitStlEntry(list.at(mid));
                return int(mid);
            }
        }
    }
    return -1;
}

QString CellText(const QStringList &list, const QString &key)
{
    TValorArray parts;
    if (LocalizaStlPratos(list, key, parts) < 0)
        return QStringLiteral(" ");
    const double p = PercentValue(parts[2].isEmpty() ? QStringLiteral("100") : parts[2]);
    return numberLocale().toString(p, 'f', 2) + QStringLiteral("%  ") + parts[1];
}

} // namespace pla
