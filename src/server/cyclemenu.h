#pragma once
// Reading a cycle menu as the editor shows it: the pattern's dish types with their labels,
// the cycle days and the dishes of each cell. Shared by GetCardapio and GetStlPratos.

#include "storage.h"

#include <QList>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fsm::server {

struct DishTypeSlot {
    int seq = 0;             // NRSEQCNFCICLO
    int order = 0;           // NRORDCNFCICLO
    QString code;            // CDTIPOPRAT
    QString name;            // NMTIPOPRAT
    QString label;           // order (3 digits) + code + name
};

struct CycleDay {
    QString day;             // "001"
    int weekday = 1;         // 1 = Sunday
    QString operatorCode;
    QDateTime changedAt;     // with operatorCode: who changed the day last and when
    QString label() const { return day + QString::number(weekday); }
};

struct MenuCell {
    QString day;
    int seq = 0, order = 0;
    QString typeCode, label;
    QString filAux, prato, dishName;
    std::optional<double> percent;
};

struct CycleMenu {
    QList<DishTypeSlot> types;   // by order
    QList<CycleDay> days;        // by day
    QList<MenuCell> cells;       // by day, order
};

QString dayText(int n);                                          // 7 -> "007"
QString dishTypeLabel(int order, const QString &code, const QString &name);

// Empty when the cycle and pattern exist, else the error text to answer.
QString checkCyclePattern(Db &db, const QString &cycle, const QString &pattern);
QList<DishTypeSlot> readDishTypes(Db &db, const QString &pattern);
QList<CycleDay> readCycleDays(Db &db, const QString &cycle, const QString &pattern);
CycleMenu readCycleMenu(Db &db, const QString &cycle, const QString &pattern);

// The dishes of a cycle menu one row at a time, by day and column, read in place from the
// statement (a whole cycle is some 22,000 rows): GetCardapio writes them straight into its
// answer. Each row's dish-type label is made once per dish type: the pattern's configured
// types first, in their order, then a type no longer configured, named from TIPOPRAT, as
// the rows meet it.
class CycleMenuCells {
public:
    enum Column { Day, Seq, Order, TypeCode, FilAux, Prato, DishName, Percent };

    // dayCount: the cycle's days, for the size of the menu.
    CycleMenuCells(Db &db, const QString &cycle, const QString &pattern, const QList<DishTypeSlot> &types,
                   qsizetype dayCount);
    bool next() { return m_rows.next(); }
    Rows &row() { return m_rows; }
    int seq() const { return int(m_rows.integer(Seq)); }
    int order() const { return int(m_rows.integer(Order)); }
    // The day's number as the day's text reads ("003" -> 3).
    int dayNumber();
    // This row's label: an index into labels(); the first ones are the types' own, in order.
    int labelIndex();
    const QList<QString> &labels() const { return m_labels; }
    // NMPRATO of the row's dish (empty when there is none), as UTF-8 until the next row, and as text.
    QByteArrayView dishName();
    QString dishNameText();

private:
    struct Key { int order; QByteArray code; };   // a label's (NRORDCNFCICLO, CDTIPOPRAT as UTF-8)
    Db &m_db;
    // On SQLite a large menu takes its dish names from one read of PRATO instead of a lookup
    // per row in the statement (two thirds of the statement's time on the large cycle).
    bool m_namesApart;
    Rows m_rows;
    std::unordered_map<std::string, QByteArray> m_names;   // (CDFILAUXPRAT, CDPRATO) -> NMPRATO
    std::string m_nameKey;
    QByteArray m_probed;
    QList<QString> m_labels;
    std::vector<Key> m_keys;   // beside m_labels
    size_t m_hint = 0;         // where the next row's type most likely is
};

} // namespace fsm::server
