/*
 * Stateless helpers that pad codes, name weekdays, find month ends and read numbers written in a
 * locale's notation. The weekday functions all end in the integer DiaSemana. The shorter
 * FloatMaskOut only supplies the context's locale to the longer one, which does the parsing and
 * reports bad text through ok, with 0 as the result.
 */
#include "platform/services/routines.h"

#include "platform/services/context.h"

#include "core/weekdays.h"

#include <QRegularExpression>

namespace fsm {

QString Ajusta(const QString &text, int n)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() >= n)
        return t;
    // "12" with n = 5 becomes "00012".
    return QString(n - t.size(), QLatin1Char('0')) + t;
}

QString AllTrim(const QString &text)
{
    return text.trimmed();
}

bool EmptyString(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

QString DiaSemana(int weekday)
{
    return weekdayName(weekday);
}

QString DiaSemana(const QString &digit)
{
    const QString t = digit.trimmed();
    if (t.isEmpty() || !t.at(0).isDigit())
        return {};
    return DiaSemana(t.at(0).digitValue());
}

QString NomeSemana(const QDate &date)
{
    if (!date.isValid())
        return {};
    // Sunday gives 7 % 7 + 1 = 1, Saturday 6 % 7 + 1 = 7.
    return DiaSemana(date.dayOfWeek() % 7 + 1);  // Qt: Monday = 1 … Sunday = 7
}

QDate PriDiaMes(const QDate &date)
{
    return date.isValid() ? QDate(date.year(), date.month(), 1) : QDate();
}

QDate UltimoDiaMes(const QDate &date)
{
    return date.isValid() ? QDate(date.year(), date.month(), date.daysInMonth()) : QDate();
}

double FloatMaskOut(const QString &text, bool *ok)
{
    return FloatMaskOut(text, context().locale, ok);
}

double FloatMaskOut(const QString &text, const QLocale &locale, bool *ok)
{
    const QString dec = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    QString t;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('%') || c == QChar(0x00A0) || c == QChar(0x202F))
            continue;
        t += c;
    }
    t.remove(QStringLiteral("R$"));
    if (ok)
        *ok = true;
    // An empty field or a lone sign counts as zero, not as an error, so ok stays true.
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+"))
        return 0.0;
    bool neg = false;
    // The sign comes off first because the digit check below accepts digits alone.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(locale.negativeSign())) {
        neg = true;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
    }
    QString intPart = t, fracPart;
    const int d = t.lastIndexOf(dec);
    if (d >= 0) {
        intPart = t.left(d);
        fracPart = t.mid(d + dec.size());
    } else if (!group.isEmpty() && t.contains(group)) {
        // without a decimal separator a group separator must be followed by groups of three
        // digits; otherwise it was written as the decimal point ("12.5")
        static const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(\\.\\d{3})+$"));
        // Writing the separator as a dot lets one pattern serve every locale. In pt-BR "1.234"
        // matches and stays whole, while "12.5" fails and splits into "12" and "5".
        QString probe = t;
        probe.replace(group, QStringLiteral("."));
        if (!grouped.match(probe).hasMatch()) {
            const int g = t.lastIndexOf(group);
            intPart = t.left(g);
            fracPart = t.mid(g + group.size());
        }
    }
    if (!group.isEmpty())
        intPart.remove(group);
    static const QRegularExpression digits(QStringLiteral("^\\d*$"));
    // One part may be empty, but not both: with a decimal comma ",5" gives 0.5 and "5," gives 5,
    // while "," alone is refused.
    if (!digits.match(intPart).hasMatch() || !digits.match(fracPart).hasMatch()
        || (intPart.isEmpty() && fracPart.isEmpty())) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    const QString plain = (intPart.isEmpty() ? QStringLiteral("0") : intPart)
                          + (fracPart.isEmpty() ? QString() : QLatin1Char('.') + fracPart);
    bool good = false;
    const double v = plain.toDouble(&good);
    if (!good) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    return neg ? -v : v;
}

} // namespace fsm
