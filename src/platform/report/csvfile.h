#pragma once
// Tables written as files a spreadsheet opens: CSV as pt-BR spreadsheets expect it (UTF-8
// with a byte-order mark, ";" between fields, decimal comma, CRLF lines, fields quoted
// when they hold a separator, a quote, a line break or edge blanks) and XLSX workbooks
// (libxlsxwriter), each sheet a list of rows. Both write to a temporary file beside the
// target and put it in place only when whole, so a failed export leaves any old file as it was.
//
//   QString why = fsm::writeCsv(path, {{"Dia", "Prato", "Custo"}, {"001", "ARROZ", 0.4}});
//   QString why = fsm::writeXlsx(path, {XlsxSheet{"Cardápio", rows}, XlsxSheet{"Códigos", codes, true}});

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace fsm {

using TableRows = QList<QVariantList>;

// A number as the CSV writes it: at most six decimals, no trailing zeros, decimal comma.
QString csvNumber(double value);
// The file's bytes: BOM, then each row; numbers (double, int) as csvNumber, dates
// dd/MM/yyyy, everything else as text.
QByteArray csvBytes(const TableRows &rows);
// Empty on success, else why the file could not be written (Portuguese).
QString writeCsv(const QString &path, const TableRows &rows);

struct XlsxSheet {
    QString name;                 // at most 31 characters, none of []:*?/\ (checked)
    TableRows rows;               // the first row is the headings (bold, frozen)
    bool hidden = false;
    QList<double> widths;         // per column, in characters; missing ones stay default
};
QString writeXlsx(const QString &path, const QList<XlsxSheet> &sheets);

} // namespace fsm
