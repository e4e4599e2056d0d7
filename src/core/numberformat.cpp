/*
 * Turns a double into display text by a pattern of up to three sections. formatFloat chooses the
 * section, and formatSection cuts it into prefix, number part and suffix, takes plain digits from
 * roundedDigits and lays padding, grouping and the locale's symbols over them. Quotes stay in the
 * output of sections, because the placeholder search and literal still need them to tell quoted
 * text from pattern characters. The functions share no state.
 */
#include "numberformat.h"

#include <QStringList>
#include <cmath>

namespace fsm {

namespace {

// Splits at semicolons outside quotes and keeps empty sections. The list has at least one entry,
// even for an empty format, so formatFloat can read entry 0 without a check.
QStringList sections(const QString &format)
{
    QStringList out;
    QString cur;
    // Null means outside quotes. Otherwise it holds the opening mark, so the other kind of quote
    // is plain text until the same mark returns.
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// Writes literal text: quoted parts lose their quotes.
QString literal(const QString &s)
{
    QString out;
    QChar quote;
    for (const QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// The decimal digits of a non-negative value rounded to `decimals` places, halves away from
// zero, as the value reads in decimal (1.005 → "1.01", 2.5 → "3"), not as its binary
// neighbour would round.
QString roundedDigits(double v, int decimals)
{
    // From here on 15 significant digits no longer reach the units, so Qt's fixed notation does
    // the work.
    if (v >= 1e15)
        return QString::number(v, 'f', decimals);
    const QString e = QString::number(v, 'e', 14);  // 15 significant digits: d.dddddddddddddde±x
    // For 1.005 the text is "1.00500000000000e+00": the digits become "100500000000000", the
    // exponent 0 and point 1.
    const int ePos = int(e.indexOf(QLatin1Char('e')));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    const int point = exponent + 1;  // integer digits
    QString ip, fp;
    // Below 1 the zeros lost to the exponent come back: 0.05 has exponent -2 and point -1, so fp
    // starts "05".
    if (point <= 0) {
        ip = QStringLiteral("0");
        fp = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        ip = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        ip = digits.left(point);
        fp = digits.mid(point);
    }
    bool up = false;
    if (fp.size() > decimals) {
        // The first dropped digit alone decides. With two decimals 1.005 has fp "00500...", whose
        // digit at index 2 is 5, so it rounds up.
        up = fp.at(decimals) >= QLatin1Char('5');
        fp.truncate(decimals);
    }
    while (fp.size() < decimals)
        fp += QLatin1Char('0');
    QString all = ip + fp;
    // Adds one to the last kept digit and carries through nines: 9.99 to one decimal gives "99",
    // then "00", then "100", which reads "10.0".
    if (up) {
        int i = int(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all.at(i) == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
            } else {
                all[i] = QChar(all.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            all.prepend(QLatin1Char('1'));
    }
    // Counted from the right, because the carry may have added a digit on the left.
    const int intDigits = int(all.size()) - decimals;
    QString out = all.left(intDigits);
    int zeros = 0;
    while (zeros < out.size() - 1 && out.at(zeros) == QLatin1Char('0'))
        ++zeros;
    out.remove(0, zeros);
    if (decimals > 0)
        out += QLatin1Char('.') + all.mid(intDigits);
    return out;
}

bool isPlaceholder(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

// With withSign false no minus is written, as the section brings its own mark. For 1234.5 and
// "#,##0.00" the parts are "1234" and "50", shown as "1,234.50" in a locale with those separators.
QString formatSection(double value, const QString &fmt, const QLocale &locale, bool withSign)
{
    // locate the number part: from the first to the last placeholder, outside quotes
    int first = -1, last = -1;
    {
        QChar quote;
        for (int i = 0; i < fmt.size(); ++i) {
            const QChar c = fmt.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                continue;
            }
            if (isPlaceholder(c)) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
    }
    if (first < 0)
        return literal(fmt);  // no digits at all: the text as written
    const QString prefix = literal(fmt.left(first));
    const QString suffix = literal(fmt.mid(last + 1));
    const QString number = fmt.mid(first, last - first + 1);

    const int point = number.indexOf(QLatin1Char('.'));
    const QString intFmt = point >= 0 ? number.left(point) : number;
    const QString fracFmt = point >= 0 ? number.mid(point + 1) : QString();
    const int minInt = int(intFmt.count(QLatin1Char('0')));
    const bool grouping = intFmt.contains(QLatin1Char(','));
    // minFrac ends at the last "0" and maxFrac counts both kinds: "0.0##" gives 1 and 3.
    int minFrac = 0, maxFrac = 0;
    for (const QChar c : fracFmt) {
        if (c == QLatin1Char('0')) {
            ++maxFrac;
            minFrac = maxFrac;
        } else if (c == QLatin1Char('#')) {
            ++maxFrac;
        }
    }

    const QString digits = roundedDigits(std::fabs(value), maxFrac);
    const int dot = int(digits.indexOf(QLatin1Char('.')));
    QString ip = dot >= 0 ? digits.left(dot) : digits;
    QString fp = dot >= 0 ? digits.mid(dot + 1) : QString();
    // Drops zeros that only "#" asked for: 2.5 in "0.0#" comes as "2.50" and leaves as "2.5".
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    auto nonZero = [](const QString &d) {
        for (const QChar c : d)
            if (c != QLatin1Char('0'))
                return true;
        return false;
    };
    // Judged on the rounded digits, so -0.004 in "0.00" shows "0.00" without a minus.
    const bool zero = !nonZero(ip) && !nonZero(fp);
    // An optional integer digit vanishes at zero: 0.5 in "#.00" shows ".50" where the decimal
    // point is a dot.
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (grouping && ip.size() > 3) {
        const QString sep = locale.groupSeparator();
        QString g;
        int n = 0;
        // Counts from the right; the test on i keeps a separator from standing before the first
        // digit of 123456.
        for (int i = int(ip.size()) - 1; i >= 0; --i) {
            g.prepend(ip.at(i));
            if (++n % 3 == 0 && i > 0)
                g.prepend(sep);
        }
        ip = g;
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += locale.decimalPoint() + fp;
    // Zero in "#" leaves both parts empty, and one "0" still has to show.
    if (out.isEmpty())
        out = QStringLiteral("0");
    const bool negative = withSign && value < 0 && !zero;
    return (negative ? locale.negativeSign() : QString()) + prefix + out + suffix;
}

} // namespace

QString formatFloat(double value, const QString &displayFormat, const QLocale &locale)
{
    if (std::isnan(value) || std::isinf(value))
        return {};
    if (displayFormat.trimmed().isEmpty())
        return locale.toString(value, 'g', QLocale::FloatingPointShortest);
    const QStringList s = sections(displayFormat);
    // The value is negated and the sign left to the pattern: -2.5 in "0.0;(0.0)" shows "(2.5)"
    // with a dot locale. An empty second section falls through to the first, with the locale's
    // minus.
    if (value < 0 && s.size() >= 2 && !s.at(1).isEmpty())
        return formatSection(-value, s.at(1), locale, false);
    if (s.size() >= 3 && !s.at(2).isEmpty()) {
        // the zero section applies to what the first section would show as zero
        const QString shown = formatSection(value, s.at(0), locale, false);
        bool anyDigit = false;
        for (const QChar c : shown)
            if (c.isDigit() && c != QLatin1Char('0'))
                anyDigit = true;
        if (!anyDigit)
            return literal(s.at(2));
    }
    return formatSection(value, s.at(0), locale, true);
}

} // namespace fsm
