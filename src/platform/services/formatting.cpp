/*
 * Chooses a display format and the context's locale for the three-argument formatFloat, which does
 * the formatting.
 */
#include "platform/services/formatting.h"

#include "platform/services/context.h"

namespace fsm {

QString formatFloat(double value, const QString &displayFormat)
{
    return formatFloat(value, displayFormat, context().locale);
}

QString formatNumber(double value, int decimals)
{
    QString fmt = QStringLiteral("#,##0");
    // With 3 decimals the format becomes "#,##0.000"; zero or fewer leaves out the decimal point.
    if (decimals > 0)
        fmt += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return formatFloat(value, fmt);
}

QString formatPercent(double value)
{
    return formatFloat(value, PercentFormat);
}

QString formatCost(double value)
{
    return formatFloat(value, CostFormat);
}

} // namespace fsm
