#pragma once
// A CSV file as records of texts: RFC 4180 quoting ("a;""b""" is one field), CRLF or LF,
// an optional UTF-8 byte-order mark. The separator is the header line's: ';' (what a
// spreadsheet in Portuguese writes), a tab or ','. Each record keeps the line it starts on,
// so a report can name the line a spreadsheet shows.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace fsm::admin {

struct CsvRecord {
    int line = 0; // 1 for the file's first line
    QStringList fields;
};

struct CsvFile {
    QString error; // the file could not be read as a whole (encoding, an unclosed quote)
    QChar separator;
    QList<CsvRecord> records; // the header first; blank lines are left out
};

CsvFile parseCsv(const QByteArray &bytes);

} // namespace fsm::admin
