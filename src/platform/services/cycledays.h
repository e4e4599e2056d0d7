#pragma once
// The cycle-day list and the cycle-day fields shared by the screens that work on a range of
// cycle days (delete, import, cost analysis, dish copy). A cycle's days are numbered "001",
// "002" … without gaps, each with the weekday it falls on (1 = Sunday … 7 = Saturday):
//
//   fsm::SetupCycleDays(cdsNrCardCiclo);                 // fields, labels, weekday names
//   QJsonValue answer;
//   { pla::ServerRef ref; answer = ref.call(fsm::kGetNrCardCiclo, {ciclo, padrao}); }
//   fsm::LoadCycleDays(cdsNrCardCiclo, answer);          // CheckResultServ, then the rows
//   …
//   if (!fsm::CheckCycleDay(edtNrCardCicloIni, cdsNrCardCiclo)) { focus; MensErro(…); }

#include "core/dataset.h"

#include <QJsonValue>
#include <QString>

class QLineEdit;

namespace fsm {

// The remote method that lists a cycle's days: (cycle code, service pattern code) → a result
// envelope whose data is a packet of NRCARDCICLO and NRDIASEMCICLO, one row per day.
inline constexpr const char kGetNrCardCiclo[] = "GetNrCardCiclo";

inline constexpr const char kNrCardCiclo[] = "NRCARDCICLO";     // day number, text of 3
inline constexpr const char kNrDiaSemCiclo[] = "NRDIASEMCICLO"; // weekday number 1–7
inline constexpr int kCycleDayLength = 3;

// The weekday name of a NRDIASEMCICLO value as every cycle-day list shows it: the first
// character of the value as text through DiaSemana ("1" → "Domingo"); a null or empty value
// gives "".
QString CycleWeekdayText(const Value &weekday);
// The first three characters of that name ("Dom", "Seg", "Ter" …), for the small weekday
// field beside a day number.
QString CycleWeekdayShort(const Value &weekday);

// Defines the two fields of a cycle-day list (NRCARDCICLO string 3 "Nº do Ciclo",
// NRDIASEMCICLO float "Dia", left-aligned, 15 wide, shown as the weekday's name). The list
// stays closed until it is loaded. Calling it again on the same dataset is harmless.
void SetupCycleDays(DataSet &ds);

// Loads the answer of GetNrCardCiclo into the list: the envelope goes through
// CheckResultServ (error display on), which shows a server error and aborts, leaving the
// list as it was; otherwise its packet replaces the list's rows, the cursor on the first day.
// A dataset not set up yet is set up first.
void LoadCycleDays(DataSet &ds, const QJsonValue &answer);

// A typed cycle day in its stored form: Ajusta to three characters ("7" → "007"); an empty
// text stays empty, a longer one is kept whole (and then matches no day).
QString NormalizeCycleDay(const QString &text);

// True when the list holds the day with exactly that number (no partial or case-insensitive
// match); the list's current row moves to it. A closed list holds no day.
bool LocateCycleDay(DataSet &ds, const QString &day);

// What leaving a day field does: the field's text is replaced by its normalised form, then
// looked up in the list as LocateCycleDay does. Answers whether the day exists; the caller
// puts the focus back and shows its own message.
bool CheckCycleDay(QLineEdit *edit, DataSet &ds);

// The number of the day in a field or text ("007" → 7; 0 for an empty or non-numeric text).
int CycleDayNumber(const QString &day);

// The last day of the cycle: the days run from "001" without gaps, so it is the number of
// rows of the list (0 when closed or empty).
int CycleLastDay(const DataSet &ds);

} // namespace fsm
