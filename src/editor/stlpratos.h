#pragma once
// The editor's cell-entry list: one text per cell that holds a dish and one per cycle day
// for its totals line, "key%%dish code%%dish name||percentage??dish branch", kept in
// ordinal order so a cell's entry is found by halving.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace pla {

// The four parts of an entry: [0] dish code, [1] dish name, [2] percentage text,
// [3] dish branch code.
using TValorArray = std::array<QString, 4>;

// The percentage as an entry holds it: the locale's general number text (decimal comma in
// Portuguese, no group separator); empty for a null percentage.
QString PercentText(double value);
QString PercentText(const QVariant &value);
// The number of a percentage text; 100 when the text is empty or no number.
double PercentValue(const QString &text);

QString StlEntry(const QString &cellKey, const QString &cdPrato, const QString &nmPrato,
                 const QString &percent, const QString &cdFilAux);
// The same entry from the cell key's two halves (cycle day, dish-type label), in one allocation.
QString StlEntry(QStringView day, QStringView type, QStringView cdPrato, QStringView nmPrato,
                 QStringView percent, QStringView cdFilAux);
// An entry's text against the one StlEntry would make of these parts: <0, 0 or >0 in the
// list's ordinal order, without making it.
int CompareStlEntry(QStringView entry, QStringView day, QStringView type, QStringView cdPrato, QStringView nmPrato,
                    QStringView percent, QStringView cdFilAux);
QString StlTotalEntry(const QString &nrCardCiclo, const QString &totalCaption);

// Sorts in ascending ordinal order of the whole entry (case-sensitive, code unit by code unit).
void SortStlPratos(QStringList &list);

// The index of an entry whose text begins with key, or -1; on success fills parts (left as
// it was on -1). The list must be sorted.
int LocalizaStlPratos(const QStringList &list, const QString &key, TValorArray &parts);
// Splits an entry into its four parts.
TValorArray SplitStlEntry(const QString &entry);

// One dish entry of the list, read in place: the views point into the list's texts.
struct StlDish {
    QStringView day;       // "001"
    QStringView prato, nome, percent, filAux;   // percent empty: none
    // the share of a person the percentage gives (none counts as 100 %)
    double weight() const { return percent.isEmpty() ? 1.0 : PercentValue(percent.toString()) / 100.0; }
};
// Calls f with each dish entry of the list, in order; the days' totals lines are skipped.
// Reads the entries in place: the day figures of the editor go over the whole list often.
void ForEachStlDish(const QStringList &list, const std::function<void(const StlDish &)> &f);

// The text of a value cell: "12,50%  ARROZ BRANCO", or a single blank for no entry.
QString CellText(const QStringList &list, const QString &key);

} // namespace pla
