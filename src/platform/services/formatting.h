#pragma once
// Number display in the user's locale with the display formats of the module's fields:
// "0" a required digit, "#" an optional digit, "." the decimal point, "," grouping of
// thousands, anything else (e.g. "%") a literal; up to three sections "positive;negative;zero".
// The value is shown as it is: "##0.00%" shows 12.5 as "12,50%" (the sign is not a factor).

#include "core/numberformat.h"

#include <QLocale>
#include <QString>

namespace fsm {

QString formatFloat(double value, const QString &displayFormat);  // the context's locale

QString formatNumber(double value, int decimals = 2);  // "#,##0.00"
QString formatPercent(double value);                   // "##0.00%"
QString formatCost(double value);                      // "#,##0.00000"

inline const QString PercentFormat = QStringLiteral("##0.00%");
inline const QString CostFormat = QStringLiteral("#,##0.00000");

} // namespace fsm
