#include "stlpratos.h"

#include "platform/services/context.h"

#include <QLocale>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace pla {

namespace {
// Each separator is two characters long: the + 8 in StlEntry's reserve is four of them, and
// ForEachStlDish steps over them with + 2.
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
    // the general conversion: the shortest text that reads back as the same number, the
    // locale's decimal separator, no grouping (QLocale's own conversion costs ten times
    // more, and the lists are long)
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    // 12.5 becomes 12,5 under a comma locale; whole values have already returned above, so 80.0
    // gives 80.
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    const QString point = fsm::context().locale.decimalPoint();
    if (point != QLatin1String("."))
        s.replace(QLatin1Char('.'), point);
    return s;
}

QString PercentText(const QVariant &value)
{
    // A null becomes blank text rather than 0, and PercentValue reads a blank as 100.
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
    // the text an entry holds: digits and the locale's decimal separator only
    const QString point = fsm::context().locale.decimalPoint();
    // Quick path: 12,5 turns into 12.5 and parses as C text. Text that already holds a dot skips
    // it, since the replacement would mix its two marks.
    if (point.size() == 1 && !t.contains(QLatin1Char('.'))) {
        QString c = t;
        c.replace(point.at(0), QLatin1Char('.'));
        const double v = c.toDouble(&ok);
        if (ok)
            return v;
    }
    double v = numberLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    // Text that neither the locale nor the C format can read counts as 100, like a blank; a
    // written 0 stays 0.
    return ok ? v : 100;
}

QString StlEntry(const QString &cellKey, const QString &cdPrato, const QString &nmPrato,
                 const QString &percent, const QString &cdFilAux)
{
    QString e;
    e.reserve(cellKey.size() + cdPrato.size() + nmPrato.size() + percent.size() + cdFilAux.size() + 8);
    e.append(cellKey).append(kKeySep).append(cdPrato).append(kKeySep).append(nmPrato).append(kNameSep)
        .append(percent).append(kBranchSep).append(cdFilAux);
    return e;
}

QString StlEntry(QStringView day, QStringView type, QStringView cdPrato, QStringView nmPrato,
                 QStringView percent, QStringView cdFilAux)
{
    QString e;
    e.reserve(day.size() + type.size() + cdPrato.size() + nmPrato.size() + percent.size() + cdFilAux.size() + 8);
    e.append(day).append(type).append(kKeySep).append(cdPrato).append(kKeySep).append(nmPrato).append(kNameSep)
        .append(percent).append(kBranchSep).append(cdFilAux);
    return e;
}

// Gives the order that building the entry with StlEntry and comparing would give, without
// allocating it. The position moves on only past parts that matched in full, so it stays within
// the entry.
int CompareStlEntry(QStringView entry, QStringView day, QStringView type, QStringView cdPrato, QStringView nmPrato,
                    QStringView percent, QStringView cdFilAux)
{
    const QStringView parts[] = {day, type, kKeySep, cdPrato, kKeySep, nmPrato, kNameSep, percent, kBranchSep, cdFilAux};
    qsizetype at = 0;
    for (const QStringView part : parts) {
        // where the entry ends inside this part, the entry is the shorter and sorts first
        const int c = entry.mid(at, qMin(part.size(), entry.size() - at)).compare(part);
        if (c != 0)
            return c;
        at += part.size();
    }
    return at == entry.size() ? 0 : 1;
}

// The empty dish code puts the two %% side by side, which is how ForEachStlDish knows this line
// and skips it.
QString StlTotalEntry(const QString &nrCardCiclo, const QString &totalCaption)
{
    return nrCardCiclo + totalCaption + kKeySep + kKeySep + kNameSep + kBranchSep;
}

void SortStlPratos(QStringList &list)
{
    // The list is mostly in order already (the cycle-menu rows come in day and dish-type
    // order, additions go at the end): sort only what follows the ordered beginning and
    // merge it in.
    const auto less = [](const QString &a, const QString &b) { return QStringView(a).compare(QStringView(b)) < 0; };
    // For 001, 003, 002 the ordered beginning stops before 002; that tail is sorted and merged in.
    // Equal entries are all kept.
    const auto mid = std::is_sorted_until(list.begin(), list.end(), less);
    if (mid == list.end())
        return;
    std::sort(mid, list.end(), less);
    std::inplace_merge(list.begin(), mid, list.end(), less);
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

// The key is matched against the beginning of each entry. When several match, the one the halving
// meets first is taken: index 1 of three matching entries. On -1 the parts keep what they held.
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

// An absent cell gives one space; 80 and Rice give 80.00%, two spaces and Rice.
QString CellText(const QStringList &list, const QString &key)
{
    TValorArray parts;
    if (LocalizaStlPratos(list, key, parts) < 0)
        return QStringLiteral(" ");
    const double p = PercentValue(parts[2]);
    // "##0.00%": two decimals, the locale's separator, no grouping
    QString t = QString::number(p, 'f', 2);
    const QString point = fsm::context().locale.decimalPoint();
    if (point != QLatin1String("."))
        t.replace(QLatin1Char('.'), point);
    return t + QStringLiteral("%  ") + parts[1];
}

void ForEachStlDish(const QStringList &list, const std::function<void(const StlDish &)> &f)
{
    for (const QString &entry : list) {
        const QStringView e(entry);
        // A separator not found passes -1 down the chain, so the one test of the last position
        // covers all four.
        const qsizetype a = e.indexOf(kKeySep);
        const qsizetype b = a < 0 ? -1 : e.indexOf(kKeySep, a + 2);
        const qsizetype n = b < 0 ? -1 : e.indexOf(kNameSep, b + 2);
        const qsizetype g = n < 0 ? -1 : e.indexOf(kBranchSep, n + 2);
        if (g < 0 || b == a + 2)
            continue;   // a day's totals line (no dish code), or no entry at all
        f(StlDish{e.left(3), e.mid(a + 2, b - a - 2), e.mid(b + 2, n - b - 2), e.mid(n + 2, g - n - 2), e.mid(g + 2)});
    }
}

} // namespace pla
