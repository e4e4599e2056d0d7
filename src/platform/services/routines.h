#pragma once
// The framework's text and date routines shared by the module's screens.

#include <QDate>
#include <QLocale>
#include <QString>

namespace fsm {

// The code left-padded with "0" to n characters (outer blanks dropped); empty stays empty,
// a longer code is kept whole.
QString Ajusta(const QString &text, int n);
QString AllTrim(const QString &text);
// True when the text holds no letter or digit: "", "   " and an unfilled mask ("  .  .      ").
bool EmptyString(const QString &text);
// "1" = "Domingo" … "7" = "Sábado" (first character counts); anything else gives "".
QString DiaSemana(const QString &digit);
QString DiaSemana(int weekday);  // 1 = Sunday … 7 = Saturday
QString NomeSemana(const QDate &date);  // "" for an invalid date
QDate PriDiaMes(const QDate &date);
QDate UltimoDiaMes(const QDate &date);
// The number a (masked) text shows: "1.234,56" → 1234.56, "12,5%" → 12.5, "" → 0.
// In pt-BR a dot is a thousands separator only before groups of three digits ("12.5" → 12.5).
double FloatMaskOut(const QString &text, bool *ok = nullptr);
double FloatMaskOut(const QString &text, const QLocale &locale, bool *ok = nullptr);

} // namespace fsm
