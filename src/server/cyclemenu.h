#pragma once
// Reading a cycle menu as the editor shows it: the pattern's dish types with their labels,
// the cycle days and the dishes of each cell. Shared by GetCardapio and GetStlPratos.

#include <QList>
#include <QDateTime>
#include <QString>
#include <optional>

namespace fsm::server {

class Db;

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
CycleMenu readCycleMenu(Db &db, const QString &cycle, const QString &pattern);

} // namespace fsm::server
