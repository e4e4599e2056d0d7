/*
 * Turns the bytes of a CSV file into records in one walk over the decoded text. The header is
 * scanned first to choose the separator, then each character either joins the field being built,
 * ends it, or ends the record, depending on whether the walk is inside quotes. The line number
 * advances inside quoted fields too, so later records keep their true line. A decoding error or an
 * unclosed quote sets the error and returns no records.
 */
#include "csv.h"

#include <QStringDecoder>

namespace fsm::admin {

namespace {

// The separator of the header line (outside quotes): the one it has most of.
QChar detectSeparator(const QString &text)
{
    int semicolons = 0, tabs = 0, commas = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char('\n') && !quoted)
            break;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char('\t'))
            ++tabs;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
    }
    // Ties go to ';' before tab and to tab before ','. A header "A;B,C" has one of each and splits
    // at ';'; a one-column header has none and gets ','.
    if (semicolons >= tabs && semicolons >= commas && semicolons > 0)
        return QLatin1Char(';');
    if (tabs >= commas && tabs > 0)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

bool blank(const QStringList &fields)
{
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

CsvFile parseCsv(const QByteArray &bytes)
{
    CsvFile out;
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) {
        out.error = QStringLiteral("o arquivo não está em UTF-8 (salve-o como \"CSV UTF-8\")");
        return out;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    out.separator = detectSeparator(text);

    int line = 1;
    CsvRecord rec{line, {}};
    QString field;
    bool quoted = false, wasQuoted = false, any = false;
    auto endField = [&] {
        rec.fields << field;
        field.clear();
        wasQuoted = false;
        any = true;
    };
    // An empty line leaves any false, so it adds no field and is dropped. After "a;" any is true,
    // so the record ends with a second, empty field.
    auto endRecord = [&] {
        if (any || !field.isEmpty())
            endField();
        if (!blank(rec.fields))
            out.records << rec;
        rec = CsvRecord{line, {}};
        any = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks precede it, and those are
        // dropped. In 5" the quote is plain text.
        if (c == QLatin1Char('"') && field.trimmed().isEmpty() && !wasQuoted) {
            field.clear();
            quoted = wasQuoted = true;
        } else if (c == out.separator) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            // the LF ends the record
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // Counted before endRecord, which stamps the next record with this number.
            ++line;
            endRecord();
        } else {
            field += c;
        }
    }
    if (quoted) {
        out.error = QStringLiteral("aspas abertas na linha %1 não foram fechadas").arg(rec.line);
        out.records.clear();
        return out;
    }
    // The last line may lack a line break.
    endRecord();
    return out;
}

} // namespace fsm::admin
