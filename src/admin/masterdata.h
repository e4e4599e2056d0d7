#pragma once
// Master data from CSV files: every table the module reads and nobody plans (branches,
// services, cycles, patterns and their dish-type configuration, the cycles of the
// branches' services, dish types, dishes, products and their nutrient values, recipes and
// local recipes, cost types, costs and quotations), one file per table, in one transaction
// per file.
//
// A file is named after its table (FILIAL.csv) and starts with a header of that table's
// column names; a column not in the table's list refuses the file, so no text of the file
// ever reaches a statement except as a bound value. A row whose key exists replaces that
// row's values (only the columns the file has), so a corrected file can be imported again.
// A row that cannot go in is refused with its line, column and reason, and the others go in.
//
//   ImportReport r = importFile(db, "/tmp/carga/FILIAL.csv");
//   for (const Refusal &x : r.refused) ... x.line, x.column, x.reason
//   QList<ImportReport> all = importFolder(db, "/tmp/carga");   // in dependency order

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace fsm::server {
class Db;
}

namespace fsm::admin {

struct Refusal {
    int line = 0;   // the file's line the row starts on (the header is line 1)
    QString column; // empty when the row as a whole is refused
    QString reason;
};

struct ImportReport {
    QString file;
    QString table;
    QString error; // the file was refused whole: nothing of it was written
    int rows = 0;  // data rows read
    int inserted = 0, updated = 0, unchanged = 0;
    QList<Refusal> refused;
};

struct ImportOptions {
    bool dryRun = false;                           // check and report, write nothing
    std::function<void(const QString &)> progress; // a line per file as it starts, and every few thousand rows
};

// The tables the import takes, in the order their references need.
QStringList importTables();
// The columns of one of them ("" for an unknown table), for the help text and messages.
QStringList importColumns(const QString &table);

// One file into a table (by default the file's name without ".csv"), in one transaction.
ImportReport importFile(server::Db &db, const QString &path, const QString &table = {}, const ImportOptions &o = {});
// One CSV text into a table inside the caller's transaction.
ImportReport importCsv(server::Db &db, const QString &table, const QByteArray &bytes, const QString &fileName = {},
                       const std::function<void(const QString &)> &progress = {});
// Every <TABLE>.csv of a folder, in dependency order, one transaction per file (one for the
// whole folder, rolled back, when dryRun). Other files are reported with an error and skipped.
QList<ImportReport> importFolder(server::Db &db, const QString &folder, const ImportOptions &o = {});

// The report as the administrator reads it: a summary line and one line per refused row.
QString formatReport(const ImportReport &r);

} // namespace fsm::admin
