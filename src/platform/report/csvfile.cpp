/*
 * Turns rows of variants into CSV bytes or an XLSX workbook and puts the result on disk, answering
 * an empty string on success or a message otherwise. For CSV, each cell becomes text, the rows are
 * joined in memory and the whole block is saved in one write. For a workbook, the sheet names are
 * checked before anything is created, then libxlsxwriter fills a temporary file that takes the
 * target's name at the end. Both share one test for what counts as a number.
 */
#include "platform/report/csvfile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace fsm {

namespace {

// Only these six types count; a bool, or digits held in a string, goes on as text.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QString csvField(const QVariant &v)
{
    // A missing value leaves the field empty, but csvBytes still writes its separator, so later
    // columns keep their place.
    if (!v.isValid() || v.isNull())
        return {};
    if (isNumber(v))
        return csvNumber(v.toDouble());
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    QString t = v.toString();
    const bool quote = t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n'))
                       || t.contains(QLatin1Char('\r')) || (!t.isEmpty() && (t.front().isSpace() || t.back().isSpace()));
    if (!quote)
        return t;
    // Inner quotes are doubled before the outer pair goes on: a;"b" becomes "a;""b""".
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

} // namespace

QString csvNumber(double value)
{
    // Fixed notation avoids exponents: 0.4 gives 0.400000, trimmed to 0.4 and written 0,4; 1200
    // gives 1200.000000, which loses its zeros and then the bare point.
    QString s = QString::number(value, 'f', 6);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative such as -0.0000001 rounds to -0.000000 and is trimmed to -0.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QByteArray csvBytes(const TableRows &rows)
{
    QString text;
    for (const QVariantList &row : rows) {
        for (int i = 0; i < int(row.size()); ++i) {
            if (i > 0)
                text.append(QLatin1Char(';'));
            text.append(csvField(row.at(i)));
        }
        text.append(QStringLiteral("\r\n"));
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString writeCsv(const QString &path, const TableRows &rows)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(path, f.errorString());
    const QByteArray bytes = csvBytes(rows);
    // A short write skips commit, and QSaveFile then drops its temporary when it goes out of
    // scope.
    if (f.write(bytes) != bytes.size() || !f.commit())
        return QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, f.errorString());
    return {};
}

QString writeXlsx(const QString &path, const QList<XlsxSheet> &sheets)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (const XlsxSheet &s : sheets) {
        if (s.name.isEmpty() || s.name.size() > 31)
            return QStringLiteral("Nome de planilha inválido: \"%1\".").arg(s.name);
        for (QChar c : s.name)
            if (forbidden.contains(c))
                return QStringLiteral("Nome de planilha inválido: \"%1\".").arg(s.name);
    }
    // a name of its own beside the target, replaced only when the workbook is whole
    const QFileInfo target(path);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(path, temp.errorString());
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    // Closed so that libxlsxwriter can open the name itself; the QTemporaryFile object still
    // removes the file on an early return.
    temp.close();

    lxw_workbook *wb = workbook_new(tempName.constData());
    if (!wb)
        return QStringLiteral("Não foi possível criar o arquivo %1.").arg(path);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    for (const XlsxSheet &s : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, s.name.toUtf8().constData());
        if (!ws) {
            workbook_close(wb);
            return QStringLiteral("Não foi possível criar a planilha \"%1\".").arg(s.name);
        }
        for (int c = 0; c < int(s.widths.size()); ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), s.widths.at(c), nullptr);
        for (int r = 0; r < int(s.rows.size()); ++r) {
            const QVariantList &row = s.rows.at(r);
            lxw_format *fmt = r == 0 ? bold : nullptr;
            for (int c = 0; c < int(row.size()); ++c) {
                const QVariant &v = row.at(c);
                // Nothing is written for an empty cell, yet c still counts it, so the next value
                // stays in its own column.
                if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                    continue;
                if (isNumber(v))
                    worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), fmt);
                else
                    worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), fmt);
            }
        }
        // Row 1, column 1 is the first cell that scrolls, so the first column stays in view along
        // with the headings.
        if (!s.rows.isEmpty())
            worksheet_freeze_panes(ws, 1, 1);
        if (s.hidden)
            worksheet_hide(ws);
    }
    // The workbook is assembled and freed here, so a failed write shows in this result.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR)
        return QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, QString::fromUtf8(lxw_strerror(rc)));
    QFile::remove(path);
    if (!QFile::rename(temp.fileName(), path))
        return QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path);
    temp.setAutoRemove(false);
    return {};
}

} // namespace fsm
