#pragma once
// Number display with the display formats of the module's fields, in a given locale:
// "0" a required digit, "#" an optional digit, "." the decimal point, "," grouping of
// thousands, anything else (e.g. "%") a literal; up to three sections "positive;negative;zero".
// The value is shown as it is: "##0.00%" shows 12.5 as "12,50%" (the sign is not a factor).
// Halves round away from zero as the value reads in decimal (1.005 -> "1,01").

#include <QLocale>
#include <QString>

namespace fsm {

QString formatFloat(double value, const QString &displayFormat, const QLocale &locale);

} // namespace fsm
