#pragma once
// What the methods of the cycle tools (maintenance, cost analysis, day-menu import, dish
// copy) share: cycle and pattern lookups, cycle days, the pattern's
// dish-type columns, weekday texts and the cells of the cycle menu.

#include "core/weekdays.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace fsm::server {

class Db;
struct CallContext;

namespace tools {

QString dayText(int n);                       // 7 -> "007"
int dayNumber(const QString &text);           // "007" -> 7; 0 when not a day number

// Weekday numbers as the module counts them: 1 = Sunday ... 7 = Saturday.
int weekdayOf(const QDate &d);
using fsm::weekdayName;                        // "Domingo" ... "Sábado"
using fsm::weekdayAbbrev;                      // "Dom" ... "Sáb"

struct Cycle {
    QString code;
    QString name;
    int days = 0;              // the cycle's number of days
    int firstWeekday = 1;      // weekday of day 001
};
std::optional<Cycle> findCycle(Db &db, const QString &cycle);
bool patternExists(Db &db, const QString &pattern);
bool patternPlanned(Db &db, const QString &cycle, const QString &pattern);   // CICLOSERVPADR
bool branchExists(Db &db, const QString &branch);
bool serviceExists(Db &db, const QString &branch, const QString &service);
bool costTypeExists(Db &db, int costType);
// An operator restricted to his own branch works on that branch only: empty when the
// session may use the branch, else the text to answer.
QString branchRefusal(const CallContext &ctx, const QString &branch);

// The checks of a cost or nutrition range, in their order: the branch (given, existing, the
// session's to use), the cycle, its pattern and the days first..last. Empty when usable,
// else the text to answer.
QString rangeRefusal(CallContext &ctx, Db &db, const QString &branch, const QString &cycle, const QString &pattern,
                     int first, int last);

// The generated days of (cycle, pattern): their count is the number of the last day, as
// the module relies on (days are numbered from 001 without gaps).
int lastDay(Db &db, const QString &cycle, const QString &pattern);
// Weekday of each generated day, by day number.
QHash<int, int> dayWeekdays(Db &db, const QString &cycle, const QString &pattern);

// One dish-type column of a pattern's configuration.
struct Column {
    int seq = 0;               // NRSEQCNFCICLO
    int ord = 0;               // NRORDCNFCICLO
    QString type;              // CDTIPOPRAT
    QString typeName;          // NMTIPOPRAT
};
QList<Column> patternColumns(Db &db, const QString &pattern);   // in column order

// The one column of a dish type in a pattern's columns. Null when the type has no column;
// when it has more than one the match is ambiguous: null, with *why saying so.
const Column *columnOfType(const QList<Column> &columns, const QString &type, const QString &pattern, QString *why);

// One dish of the cycle menu (a row of COMPCARDCICLO).
struct CellDish {
    int day = 0;
    int seq = 0;               // NRSEQCARDCICLO: the column's NRSEQCNFCICLO
    int ord = 0;               // NRORDCNFCICLO: the cell's column
    QString type;
    QString filAux, prato;
    std::optional<double> percent;
};

// Writes dishes into the cycle menu of (cycle, pattern), with the operator and the time of
// the call. A cell holds one dish, in the row the editor addresses it by: its day, the
// column's sequence (NRSEQCNFCICLO) and order (NRORDCNFCICLO).
class CellWriter {
public:
    CellWriter(Db &db, const QString &cycle, const QString &pattern, const QString &op);
    // Puts the dish into the cell of the column on the day, in place of what it held.
    void put(int day, const Column &column, const QString &filAux, const QString &prato,
             const std::optional<double> &percent);
    // Deletes the dishes of a whole day.
    int clearDay(int day);
    bool occupied(int day, const Column &column);
    // Marks the days touched as changed by the operator (CARDADIA).
    void touchDays(int firstDay, int lastDay);
    int added() const { return m_added; }
private:
    int clearCell(int day, const Column &column);
    Db &m_db;
    QString m_cycle, m_pattern, m_op;
    QVariant m_now;
    int m_added = 0;
};

// Percentages travel as doubles; a null one counts as 100 where a total is made.
QVariant percentValue(const std::optional<double> &p);

} // namespace tools
} // namespace fsm::server
