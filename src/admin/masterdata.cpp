/*
 * Imports CSV files into the master data tables, driven by one static description of each table:
 * its columns, the parents its rows refer to, an optional extra rule and an optional step after
 * the rows. A file's header is matched against that description, which also yields the SQL; then
 * each row is parsed, checked for repeated keys and missing parents, and inserted, updated or left
 * alone. A fault in the header refuses the file, a fault in a row refuses that row and the rest
 * goes on. importCsv works inside a transaction that its callers own, one per file, or one over
 * the whole folder in a dry run. The order of the table list is the import order, so that parents
 * are there before their children.
 */
#include "masterdata.h"
#include "csv.h"

#include "server/codes.h"
#include "server/json.h"
#include "server/storage.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <optional>
#include <vector>

namespace fsm::admin {

using server::Db;
using server::DbError;
using server::Transaction;

namespace {

enum class Kind { Text, Integer, Real, Date };

// What parseValue needs to check a field, plus the name and key flag the SQL is built from. The
// helpers below fill it by position, so a new member belongs at the end or those lists must change
// with it.
struct Column {
    const char *name;
    Kind kind;
    int width = 0; // Text: characters
    bool key = false;
    bool required = false;
    QString (*normalise)(const QString &) = nullptr; // codes padded as the server's methods pad them
    double min = 0, max = 0;                         // numbers, when max > min
    const char *pattern = nullptr;                   // Text: the whole value must match
    const char *patternText = nullptr;               // what the pattern asks for
    bool positive = false;                           // Real: above zero
};

// A reference to another table. The entries of columns pair up in order with the names in
// parentColumns, and their values fill %1, %2 of the message in that same order.
struct Parent {
    QList<int> columns; // indexes into the table's columns
    const char *table;
    const char *parentColumns;
    const char *what; // "a filial %1 não existe"
};

// One row after parsing, indexed like the table's columns. A null in v can mean a blank field or a
// column the file lacks; present tells the two apart.
struct Values {
    QVariantList v;      // one per column of the table; null when absent or blank
    QList<bool> present; // the file has the column
};

// Declared ahead because a rule takes the table, to find its columns by name. A rule returns
// nothing to let the row pass; the line number in its refusal is left 0, and importCsv puts in the
// real one.
struct Table;
using Rule = std::optional<Refusal> (*)(Db &, const Table &, const Values &);
using After = void (*)(Db &, const QList<QVariantList> &keys);

struct Table {
    const char *name;
    const char *title;
    std::vector<Column> columns;
    std::vector<Parent> parents;
    Rule rule = nullptr;   // a check beyond columns and references
    After after = nullptr; // run once after the file's rows, with the keys written
};

QString branchCode(const QString &t)
{
    return server::codes::branch(t);
}
QString cycleCode(const QString &t)
{
    return server::codes::cycle(t);
}

// A key column is required whatever the last argument says, since a row without its whole key
// could not be found again.
Column text(const char *name, int width, bool key = false, bool required = true)
{
    return Column{name, Kind::Text, width, key, required || key};
}
// Always required, key or not: the dish type of CNFCICLO is no key, yet must be given. With a null
// normalise the code is kept as typed, apart from the blanks around it.
Column code(const char *name, int width, QString (*normalise)(const QString &), bool key = true)
{
    Column c{name, Kind::Text, width, key, true, normalise};
    return c;
}
// Both limits are allowed values: with 1 and 7, a 7 passes and an 8 is refused.
Column integer(const char *name, double min, double max, bool key = false)
{
    Column c{name, Kind::Integer, 0, key, true};
    c.min = min;
    c.max = max;
    return c;
}
// Values run from 0 to 1e12. Zero passes unless positive is set, so a cost may be 0 but a recipe
// quantity may not.
Column real(const char *name, bool positive = false, bool required = true)
{
    Column c{name, Kind::Real, 0, false, required};
    c.min = 0;
    c.max = 1e12;
    c.positive = positive;
    return c;
}
Column date(const char *name, bool key = false, bool required = true)
{
    return Column{name, Kind::Date, 0, key, required || key};
}

// Gives -1 for an unknown name. The rules use the result as an index without testing it, so they
// may only name columns that their table has.
int columnIndex(const Table &t, const char *name)
{
    for (int i = 0; i < int(t.columns.size()); ++i)
        if (qstrcmp(t.columns[size_t(i)].name, name) == 0)
            return i;
    return -1;
}

// A pattern's columns are ordered by NRORDCNFCICLO: one order per column. The cycle menus
// address a cell by its column's sequence, order and dish type, so a column that holds
// dishes keeps its order and dish type.
std::optional<Refusal> configOrderFree(Db &db, const Table &t, const Values &row)
{
    // Two checks run in turn. The first looks at the stored row with this pattern and sequence and
    // refuses a new order or type once dishes use it; the second refuses an order held by another
    // sequence. A stored sequence 3 with order 2 can move to order 5 only while COMPCARDCICLO has
    // no row for it and order 5 is free.
    const int pattern = columnIndex(t, "CDSERVPADR"), seq = columnIndex(t, "NRSEQCNFCICLO"),
              ord = columnIndex(t, "NRORDCNFCICLO"), type = columnIndex(t, "CDTIPOPRAT");
    {
        auto q = db.query(
            QStringLiteral("SELECT NRORDCNFCICLO, CDTIPOPRAT FROM CNFCICLO WHERE CDSERVPADR = ? AND NRSEQCNFCICLO = ?"),
            {row.v[pattern], row.v[seq]});
        if (q.next() && (q.integer(0) != row.v[ord].toLongLong() || q.text(1) != row.v[type].toString())) {
            const QString was = QStringLiteral("%1 (%2)").arg(q.integer(0)).arg(q.text(1));
            // The first result is closed before the next statement runs, and so the old order and
            // type are put into text beforehand.
            q.raw().finish();
            if (!db.scalar(QStringLiteral("SELECT 1 FROM COMPCARDCICLO WHERE CDSERVPADR = ? AND NRSEQCARDCICLO = ?"),
                           {row.v[pattern], row.v[seq]})
                     .isNull())
                return Refusal{
                    0, QStringLiteral("NRSEQCNFCICLO"),
                    QStringLiteral("a coluna %1 do padrão %2 (ordem e tipo %3) já tem pratos nos cardápios dos ciclos: "
                                   "a ordem e o tipo de prato dela não mudam")
                        .arg(row.v[seq].toString(), row.v[pattern].toString(), was)};
        }
    }
    // The row's own sequence is left out, so importing the same file again passes. The query sees
    // the database as the earlier rows left it: if sequences 1 and 2 hold orders 1 and 2, a file
    // that swaps them has both rows refused, as each order is still taken when its row comes.
    const QVariant other =
        db.scalar(QStringLiteral("SELECT NRSEQCNFCICLO FROM CNFCICLO WHERE CDSERVPADR = ? AND NRORDCNFCICLO = ? "
                                 "AND NRSEQCNFCICLO <> ?"),
                  {row.v[pattern], row.v[ord], row.v[seq]});
    if (other.isNull())
        return std::nullopt;
    return Refusal{0, QStringLiteral("NRORDCNFCICLO"),
                   QStringLiteral("a ordem %1 já é da sequência %2 do padrão %3")
                       .arg(row.v[ord].toString(), other.toString(), row.v[pattern].toString())};
}

std::optional<Refusal> quotationEndsAfterStart(Db &, const Table &t, const Values &row)
{
    // An end left blank or not in the file means an open quotation and passes, and so does an end
    // on the day of the start.
    const QVariant start = row.v[columnIndex(t, "DTCUSTOSUP")], end = row.v[columnIndex(t, "DTFINCUSTSUP")];
    if (end.isNull() || end.toDate() >= start.toDate())
        return std::nullopt;
    return Refusal{0, QStringLiteral("DTFINCUSTSUP"), QStringLiteral("o fim da cotação é anterior ao seu início")};
}

// A dish with a standard recipe says so, with the time its recipe last changed.
void markRecipes(Db &db, const QList<QVariantList> &keys)
{
    // A recipe has one row per product, so its dish comes up many times; the set keeps the update
    // to one per dish. k[0] and k[1] are the dish's tree and code because those are the first key
    // columns of RECEITA; reordering its columns would break this.
    QSet<QString> done;
    const QVariant now = db.now();
    for (const QVariantList &k : keys) {
        const QString dish = k[0].toString() + QLatin1Char('|') + k[1].toString();
        if (done.contains(dish))
            continue;
        done.insert(dish);
        db.exec(
            QStringLiteral("UPDATE PRATO SET IDRECEITA = 'S', DTULTATURECE = ? WHERE CDFILAUXPRAT = ? AND CDPRATO = ?"),
            {now, k[0], k[1]});
    }
}

// Nutrient values say when they were last set.
void stampNutrients(Db &db, const QList<QVariantList> &keys)
{
    // Read once, so all the rows of one import carry the same time. k[0] is the product code, the
    // only key of NUTRIPROD.
    const QVariant now = db.now();
    for (const QVariantList &k : keys)
        db.exec(QStringLiteral("UPDATE NUTRIPROD SET DTULTATU = ? WHERE CDPRODUTO = ?"), {now, k[0]});
}

// The tables in the order their references need: a parent's file goes in before its children's.
const std::vector<Table> &tables()
{
    // Built at the first call and unchanged afterwards, so pointers and references into it stay
    // good until the program ends. A new table must be placed after those it names as parents.
    static const std::vector<Table> t = [] {
        std::vector<Table> v;
        v.push_back({"FILIAL", "filiais", {code("CDFILIAL", 4, branchCode), text("NMFILIAL", 30)}, {}});
        v.push_back({"SERVICO",
                     "serviços das filiais",
                     {code("CDFILIAL", 4, branchCode), code("CDSERVFILI", 5, nullptr), text("NMSERVICO", 20)},
                     {{{0}, "FILIAL", "CDFILIAL", "a filial %1 não existe"}}});
        v.push_back({"CARDCICLO",
                     "ciclos",
                     {code("CDCARDCICLO", 5, cycleCode), text("NMCARDCICLO", 40), integer("NRDIASCICLO", 1, 999),
                      integer("NRDIASEMINI", 1, 7)},
                     {}});
        v.push_back({"SERVPADR", "padrões de serviço", {code("CDSERVPADR", 5, nullptr), text("NMSERVPADR", 40)}, {}});
        v.push_back({"CICLOSERVPADR",
                     "padrões de cada ciclo",
                     {code("CDCARDCICLO", 5, cycleCode), code("CDSERVPADR", 5, nullptr)},
                     {{{0}, "CARDCICLO", "CDCARDCICLO", "o ciclo %1 não existe"},
                      {{1}, "SERVPADR", "CDSERVPADR", "o padrão %1 não existe"}}});
        v.push_back({"TIPOPRAT", "tipos de prato", {code("CDTIPOPRAT", 2, nullptr), text("NMTIPOPRAT", 40)}, {}});
        v.push_back({"CNFCICLO",
                     "configuração dos tipos de prato dos padrões",
                     {code("CDSERVPADR", 5, nullptr), integer("NRSEQCNFCICLO", 1, 999, true),
                      integer("NRORDCNFCICLO", 1, 999), code("CDTIPOPRAT", 2, nullptr, false)},
                     {{{0}, "SERVPADR", "CDSERVPADR", "o padrão %1 não existe"},
                      {{3}, "TIPOPRAT", "CDTIPOPRAT", "o tipo de prato %1 não existe"}},
                     configOrderFree});
        // Branch and service alone are the key, so a service has one cycle and pattern at a time:
        // a file with another cycle or start date changes the row instead of adding one. The
        // second reference takes cycle and pattern together, so both existing apart is not enough.
        v.push_back(
            {"FILISERVCICLO",
             "ciclos dos serviços das filiais",
             {code("CDFILIAL", 4, branchCode), code("CDSERVFILI", 5, nullptr), code("CDCARDCICLO", 5, cycleCode, false),
              code("CDSERVPADR", 5, nullptr, false), date("DTINICICLO")},
             {{{0, 1}, "SERVICO", "CDFILIAL, CDSERVFILI", "o serviço %2 da filial %1 não existe"},
              {{2, 3}, "CICLOSERVPADR", "CDCARDCICLO, CDSERVPADR", "o ciclo %1 não é planejado para o padrão %2"}}});
        // text() takes no pattern, so this column is prepared beforehand. The pattern leaves out
        // 0, which the width of 1 would let through.
        Column level = text("CDNVPRATO", 1);
        level.pattern = "[1-9]";
        level.patternText = "um algarismo de 1 a 9";
        v.push_back({"PRATO",
                     "pratos",
                     {code("CDFILAUXPRAT", 4, branchCode), code("CDPRATO", 10, nullptr), text("NMPRATO", 40), level,
                      text("CDSEGMER", 5, false, false)},
                     {}});
        v.push_back(
            {"PRODUTO",
             "produtos",
             {code("CDPRODUTO", 10, nullptr), text("CDARVPROD", 20), text("NMPRODUTO", 50), text("SGUNIDPROD", 10)},
             {}});
        // per 100 g of a product in kilograms, 100 ml in litres, one unit otherwise; blank is not known
        v.push_back({"NUTRIPROD",
                     "valores nutricionais dos produtos",
                     {code("CDPRODUTO", 10, nullptr), real("VRENERGIA", false, false), real("VRPROTEINA", false, false),
                      real("VRCARBOIDRATO", false, false), real("VRGORDURA", false, false),
                      real("VRGORDSAT", false, false), real("VRFIBRA", false, false), real("VRSODIO", false, false)},
                     {{{0}, "PRODUTO", "CDPRODUTO", "o produto %1 não existe"}},
                     nullptr,
                     stampNutrients});
        // The product is part of the key, so each line is one ingredient. The import has no
        // delete: a product that is missing from the file stays in the stored recipe.
        v.push_back({"RECEITA",
                     "receitas padrão",
                     {code("CDFILAUXPRAT", 4, branchCode), code("CDPRATO", 10, nullptr), code("CDPRODUTO", 10, nullptr),
                      real("QTDERECE", true), text("SGUNIDRECE", 10, false, false)},
                     {{{0, 1}, "PRATO", "CDFILAUXPRAT, CDPRATO", "o prato %2 (árvore %1) não existe"},
                      {{2}, "PRODUTO", "CDPRODUTO", "o produto %1 não existe"}},
                     nullptr,
                     markRecipes});
        v.push_back(
            {"RECEFILI",
             "receitas locais das filiais",
             {code("CDFILIAL", 4, branchCode), code("CDFILAUXPRAT", 4, branchCode), code("CDPRATO", 10, nullptr),
              code("CDPRODUTO", 10, nullptr), real("QTDERECE", true), text("SGUNIDRECE", 10, false, false)},
             {{{0}, "FILIAL", "CDFILIAL", "a filial %1 não existe"},
              {{1, 2}, "PRATO", "CDFILAUXPRAT, CDPRATO", "o prato %2 (árvore %1) não existe"},
              {{3}, "PRODUTO", "CDPRODUTO", "o produto %1 não existe"}}});
        v.push_back({"TIPOCUSTO",
                     "tipos de custo",
                     {integer("NRTIPOCUSTO", 1, 999999, true), text("NMTIPOCUSTO", 40), integer("NRORDEM", 0, 999999)},
                     {}});
        // The start date belongs to the key. A line with a new date adds a cost next to the older
        // ones, while a line with a known date corrects the value of that one.
        v.push_back({"CUSTOPROD",
                     "custos dos produtos",
                     {code("CDFILIAL", 4, branchCode), code("CDPRODUTO", 10, nullptr),
                      integer("NRTIPOCUSTO", 1, 999999, true), date("DTINICUSTO", true), real("VRCUSTOUNIT")},
                     {{{0}, "FILIAL", "CDFILIAL", "a filial %1 não existe"},
                      {{1}, "PRODUTO", "CDPRODUTO", "o produto %1 não existe"},
                      {{2}, "TIPOCUSTO", "NRTIPOCUSTO", "o tipo de custo %1 não existe"}}});
        v.push_back({"COTACAO",
                     "cotações",
                     {code("CDFILIAL", 4, branchCode), code("CDPRODUTO", 10, nullptr), date("DTCUSTOSUP", true),
                      date("DTFINCUSTSUP", false, false), real("VRCUSTOSUP"), text("NMFORNECEDOR", 40, false, false)},
                     {{{0}, "FILIAL", "CDFILIAL", "a filial %1 não existe"},
                      {{1}, "PRODUTO", "CDPRODUTO", "o produto %1 não existe"}},
                     quotationEndsAfterStart});
        // the columns that must be there: key and required ones
        for (Table &tab : v)
            for (Column &c : tab.columns)
                if (c.key)
                    c.required = true;
        return v;
    }();
    return t;
}

// Ignores case, so filial.csv finds FILIAL. The pointer leads into the static list and needs no
// release.
const Table *findTable(const QString &name)
{
    for (const Table &t : tables())
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QStringList columnNames(const Table &t)
{
    QStringList out;
    for (const Column &c : t.columns)
        out << QLatin1String(c.name);
    return out;
}

// Cuts a long value to 40 characters and an ellipsis, so that one odd field cannot flood the
// report.
QString quoted(const QString &s)
{
    return QLatin1Char('"') + (s.size() > 40 ? s.left(40) + QStringLiteral("…") : s) + QLatin1Char('"');
}

// One field's text as the column's value; the reason when it is not one.
QVariant parseValue(const Column &c, const QString &raw, QString *why)
{
    // The code is normalised before the tests for blank and for width, so these judge the text
    // that would be stored and not the one typed.
    QString s = raw.trimmed();
    if (c.normalise)
        s = c.normalise(s);
    if (s.isEmpty()) {
        if (c.required)
            *why = QStringLiteral("valor obrigatório em branco");
        // A blank becomes a null that carries the column's type, not an untyped one. For a
        // required column the reason is already set, and the caller drops the row without using
        // this value.
        switch (c.kind) {
        case Kind::Integer: return QVariant(QMetaType::fromType<qint64>());
        case Kind::Real: return QVariant(QMetaType::fromType<double>());
        case Kind::Date: return QVariant(QMetaType::fromType<QDate>());
        case Kind::Text: return QVariant(QMetaType::fromType<QString>());
        }
    }
    // The limits count only when max lies above min, so a column that leaves both at 0 has no
    // limits.
    auto inRange = [&](double d) {
        if (c.max > c.min && (d < c.min || d > c.max)) {
            *why =
                c.kind == Kind::Integer
                    ? QStringLiteral("%1 não está entre %2 e %3").arg(quoted(s)).arg(qint64(c.min)).arg(qint64(c.max))
                    : QStringLiteral("%1 é menor que %2").arg(quoted(s)).arg(c.min);
            return false;
        }
        return true;
    };
    switch (c.kind) {
    case Kind::Text:
        if (s.size() > c.width) {
            *why = QStringLiteral("%1 tem mais de %2 caracteres").arg(quoted(s)).arg(c.width);
            return {};
        }
        // The pattern is anchored because a plain match would accept a value that merely contains
        // a fitting part.
        if (c.pattern
            && !QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(c.pattern))).match(s).hasMatch()) {
            *why = QStringLiteral("%1 não é %2").arg(quoted(s), QString::fromUtf8(c.patternText));
            return {};
        }
        return s;
    case Kind::Integer: {
        bool ok = false;
        // Takes whole numbers only: "3.0" and "1.000" are refused, not rounded or read as a
        // thousand.
        const qint64 n = s.toLongLong(&ok);
        if (!ok) {
            *why = QStringLiteral("%1 não é um número inteiro").arg(quoted(s));
            return {};
        }
        if (!inRange(double(n)))
            return {};
        return n;
    }
    case Kind::Real: {
        // one decimal separator, comma or point, and no thousands separator
        if (s.contains(QLatin1Char(',')) && s.contains(QLatin1Char('.'))) {
            *why = QStringLiteral("%1: use só a vírgula decimal, sem separador de milhar").arg(quoted(s));
            return {};
        }
        bool ok = false;
        // "1,5" and "1.5" both give 1.5. A lone point is a decimal sign as well, so "1.234" is a
        // little over one, not a thousand; "1.234,56" was refused above.
        const double d = QString(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            *why = QStringLiteral("%1 não é um número").arg(quoted(s));
            return {};
        }
        if (c.positive && d <= 0) {
            *why = QStringLiteral("%1 deve ser maior que zero").arg(quoted(s));
            return {};
        }
        if (!inRange(d))
            return {};
        return d;
    }
    case Kind::Date: {
        // The ISO form is tried first, then day before month: 03/04/2024 is 3 April. A day that
        // does not exist, such as 2024-02-30, fails in both and is refused.
        QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid()) {
            *why = QStringLiteral("%1 não é uma data (use AAAA-MM-DD ou DD/MM/AAAA)").arg(quoted(s));
            return {};
        }
        return d;
    }
    }
    return {};
}

// Decides between an update and leaving the row alone. Two nulls are the same, a null and a value
// are not, so blanking a field counts as a change.
bool sameValue(const Column &c, const QVariant &stored, const QVariant &given)
{
    if (stored.isNull() || given.isNull())
        return stored.isNull() && given.isNull();
    switch (c.kind) {
    case Kind::Integer: return stored.toLongLong() == given.toLongLong();
    case Kind::Real:
        // A stored number may come back slightly different, so equality allows one part in 1e9,
        // and never less than 1e-9. For 2000 that is 0.000002; without it, unchanged rows could be
        // written again and their times renewed.
        return std::abs(stored.toDouble() - given.toDouble()) <= 1e-9 * std::max(1.0, std::abs(given.toDouble()));
    case Kind::Date: return server::toDate(stored) == given.toDate();
    case Kind::Text: return stored.toString() == given.toString();
    }
    return false;
}

// Statements of one table, built from its column list (never from the file).
struct Statements {
    QString exists, insert, update;
    QList<int> keys, rest; // column indexes
};

// Builds the SQL once per file, from the columns its header brought. NUTRIPROD with only VRENERGIA
// gives "SELECT 1, VRENERGIA FROM NUTRIPROD WHERE CDPRODUTO = ?" and an update that sets VRENERGIA
// alone, so columns missing from the file keep their stored values.
Statements statementsFor(const Table &t, const QList<bool> &present)
{
    Statements s;
    QStringList keyMatch, insertCols, marks, setCols, restCols;
    for (int i = 0; i < int(t.columns.size()); ++i) {
        const Column &c = t.columns[size_t(i)];
        // Key columns are taken without asking present: they are required, and importCsv refuses a
        // file without them before it comes here.
        if (c.key) {
            s.keys << i;
            keyMatch << QStringLiteral("%1 = ?").arg(QLatin1String(c.name));
        } else if (present[i]) {
            s.rest << i;
            setCols << QStringLiteral("%1 = ?").arg(QLatin1String(c.name));
            restCols << QLatin1String(c.name);
        }
        if (c.key || present[i]) {
            insertCols << QLatin1String(c.name);
            marks << QStringLiteral("?");
        }
    }
    const QString where = QStringLiteral(" WHERE ") + keyMatch.join(QStringLiteral(" AND "));
    s.exists = QStringLiteral("SELECT 1%1 FROM %2")
                   .arg(restCols.isEmpty() ? QString() : QStringLiteral(", ") + restCols.join(QStringLiteral(", ")),
                        QLatin1String(t.name))
               + where;
    // The marks follow the table's column order, while those of the update are the other columns
    // first and the keys last. Whoever binds the values must keep these two orders.
    s.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(QLatin1String(t.name), insertCols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // With nothing but keys, as in CICLOSERVPADR, the update stays empty. It is not run then,
    // since a row without other columns always compares as the same.
    if (!setCols.isEmpty())
        s.update =
            QStringLiteral("UPDATE %1 SET %2").arg(QLatin1String(t.name), setCols.join(QStringLiteral(", "))) + where;
    return s;
}

// Turns "CDFILIAL, CDSERVFILI" into "CDFILIAL = ? AND CDSERVFILI = ?", with the marks in the order
// of Parent::columns.
QString parentSql(const Parent &p)
{
    QStringList match;
    for (const QString &c : QString::fromLatin1(p.parentColumns).split(QLatin1Char(',')))
        match << c.trimmed() + QStringLiteral(" = ?");
    return QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(QLatin1String(p.table), match.join(QStringLiteral(" AND ")));
}

// The database's own refusal of one row, without the driver's decorations.
QString databaseReason(const DbError &e)
{
    // The message may span several lines; it is joined into one and cut to 200 characters to fit a
    // line of the report.
    QString s = QString::fromUtf8(e.what());
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("recusada pelo banco de dados: ") + s.simplified().left(200);
}

} // namespace

QStringList importTables()
{
    QStringList out;
    for (const Table &t : tables())
        out << QLatin1String(t.name);
    return out;
}

QStringList importColumns(const QString &table)
{
    const Table *t = findTable(table);
    // An unknown table gives an empty list, not an error.
    return t ? columnNames(*t) : QStringList();
}

ImportReport importCsv(Db &db, const QString &tableName, const QByteArray &bytes, const QString &fileName,
                       const std::function<void(const QString &)> &progress)
{
    // The report starts with zero counts and no error. A return with error set happens before a
    // row has been written, whereas refused rows only add to the list. Commit and rollback are
    // left to the caller, who must have a transaction open: PostgreSQL takes savepoints only
    // inside one.
    ImportReport r;
    r.file = fileName;
    const Table *found = findTable(tableName);
    if (!found) {
        r.table = tableName;
        r.error = QStringLiteral("tabela desconhecida %1 (as tabelas importadas são: %2)")
                      .arg(quoted(tableName), importTables().join(QStringLiteral(", ")));
        return r;
    }
    const Table &t = *found;
    r.table = QLatin1String(t.name);
    const CsvFile csv = parseCsv(bytes);
    if (!csv.error.isEmpty()) {
        r.error = csv.error;
        return r;
    }
    if (csv.records.isEmpty()) {
        r.error = QStringLiteral("o arquivo está vazio; a primeira linha deve ter os nomes das colunas (%1)")
                      .arg(columnNames(t).join(QLatin1Char(csv.separator.toLatin1())));
        return r;
    }
    // the header: each name one of the table's columns, once
    const int n = int(t.columns.size());
    // Maps each table column to its field in the file, -1 when absent, so the file may have its
    // columns in any order. For FILIAL, the header "NMFILIAL;CDFILIAL" gives 1 and 0.
    QList<int> fieldOf(n, -1);
    const QStringList header = csv.records.first().fields;
    // a spreadsheet may save empty columns after the table's: their values must be blank
    QList<int> unnamed;
    for (int f = 0; f < header.size(); ++f) {
        const QString name = header[f].trimmed().toUpper();
        if (name.isEmpty()) {
            unnamed << f;
            continue;
        }
        int col = -1;
        for (int i = 0; i < n; ++i)
            if (name == QLatin1String(t.columns[size_t(i)].name))
                col = i;
        if (col < 0) {
            r.error = QStringLiteral("coluna desconhecida %1 (as colunas de %2 são: %3)")
                          .arg(quoted(header[f].trimmed()), r.table, columnNames(t).join(QStringLiteral(", ")));
            return r;
        }
        // Without this the later of two equal columns would silently win.
        if (fieldOf[col] >= 0) {
            r.error = QStringLiteral("a coluna %1 aparece duas vezes no cabeçalho").arg(name);
            return r;
        }
        fieldOf[col] = f;
    }
    QList<bool> present(n);
    for (int i = 0; i < n; ++i) {
        present[i] = fieldOf[i] >= 0;
        // Missing here means missing for every row, so the file is refused once, instead of one
        // refusal per line.
        if (!present[i] && t.columns[size_t(i)].required) {
            r.error =
                QStringLiteral("falta a coluna obrigatória %1 (as colunas de %2 são: %3)")
                    .arg(QLatin1String(t.columns[size_t(i)].name), r.table, columnNames(t).join(QStringLiteral(", ")));
            return r;
        }
    }
    const Statements st = statementsFor(t, present);
    QHash<QString, int> keyLine; // key -> the line that brought it
    QList<QVariantList> written; // keys inserted or changed
    // Starts at 1 because record 0 is the header, which is also why the progress total is one less
    // than the number of records.
    for (qsizetype i = 1; i < csv.records.size(); ++i) {
        const CsvRecord &rec = csv.records[i];
        ++r.rows;
        if (progress && r.rows % 5000 == 0)
            progress(QStringLiteral("  %1 de %2 linhas...").arg(r.rows).arg(csv.records.size() - 1));
        auto refuse = [&](const QString &column, const QString &why) { r.refused << Refusal{rec.line, column, why}; };
        // fields short of the header are missing unless only unnamed columns are left
        bool shortOfNamed = rec.fields.size() > header.size();
        // With the header "A;B;;" the row "1;2" passes, as only unnamed fields are left out; with
        // "A;B;C" it is refused. A row longer than the header is refused whatever it holds.
        for (qsizetype f = rec.fields.size(); f < header.size() && !shortOfNamed; ++f)
            shortOfNamed = !unnamed.contains(int(f));
        if (shortOfNamed) {
            refuse({},
                   QStringLiteral("a linha tem %1 campos e o cabeçalho %2").arg(rec.fields.size()).arg(header.size()));
            continue;
        }
        bool valueUnnamed = false;
        for (int f : unnamed)
            if (f < rec.fields.size() && !rec.fields[f].trimmed().isEmpty()) {
                refuse({}, QStringLiteral("o campo %1 tem o valor %2, mas a coluna dele não tem nome no cabeçalho")
                               .arg(f + 1)
                               .arg(quoted(rec.fields[f].trimmed())));
                valueUnnamed = true;
                break;
            }
        if (valueUnnamed)
            continue;
        Values row;
        row.present = present;
        bool bad = false;
        // Stops at the first bad value, so a row gets one refusal. Its values are then incomplete,
        // so it must be skipped before anything indexes them.
        for (int c = 0; c < n && !bad; ++c) {
            const Column &col = t.columns[size_t(c)];
            QString why;
            row.v << parseValue(col, present[c] ? rec.fields[fieldOf[c]] : QString(), &why);
            if (!why.isEmpty()) {
                refuse(QLatin1String(col.name), why);
                bad = true;
            }
        }
        if (bad)
            continue;
        QVariantList key;
        QStringList keyText;
        for (int k : st.keys) {
            key << row.v[k];
            keyText << row.v[k].toString();
        }
        // Joined with a control character, so that the keys "1","23" and "12","3" stay different.
        // The parts are parsed values: 2024-04-03 and 03/04/2024 make the same key.
        const QString keyId = keyText.join(QChar(0x1f));
        // Keys are recorded only once a row has gone through, so a refused line does not claim its
        // key and a later, corrected line with it can still go in.
        if (const auto seen = keyLine.constFind(keyId); seen != keyLine.constEnd()) {
            refuse(QLatin1String(t.columns[size_t(st.keys.first())].name),
                   QStringLiteral("a chave %1 já veio na linha %2").arg(keyText.join(QStringLiteral(", "))).arg(*seen));
            continue;
        }
        // The search sees what this transaction has already written, so parents from an earlier
        // file are found in a folder's dry run as well. The first missing parent ends the row,
        // reported under its first column.
        for (const Parent &p : t.parents) {
            QVariantList values;
            QString what = QString::fromUtf8(p.what);
            for (int c : p.columns) {
                values << row.v[c];
                // arg() fills the lowest marker still open, so the order of p.columns decides
                // which value becomes %1.
                what = what.arg(row.v[c].toString());
            }
            if (db.scalar(parentSql(p), values).isNull()) {
                refuse(QLatin1String(t.columns[size_t(p.columns.first())].name), what);
                bad = true;
                break;
            }
        }
        if (bad)
            continue;
        if (t.rule) {
            if (std::optional<Refusal> x = t.rule(db, t, row)) {
                refuse(x->column, x->reason);
                continue;
            }
        }
        // the row goes in on its own savepoint: should the database refuse it, only it goes
        db.execScript(QStringLiteral("SAVEPOINT FSM_LINHA"));
        try {
            bool exists = false, same = true;
            {
                // The query has its own block so that it is gone before the insert or update below
                // runs.
                auto q = db.query(st.exists, key);
                if (q.next()) {
                    exists = true;
                    // Value 0 is the constant 1 of the SELECT, so the column rest[j] is at j + 1.
                    for (int j = 0; j < st.rest.size(); ++j)
                        same = same && sameValue(t.columns[size_t(st.rest[j])], q.value(j + 1), row.v[st.rest[j]]);
                }
            }
            if (!exists) {
                QVariantList values;
                // The same condition as in statementsFor, in the same order; the values would
                // otherwise land in the wrong columns.
                for (int c = 0; c < n; ++c)
                    if (t.columns[size_t(c)].key || present[c])
                        values << row.v[c];
                db.exec(st.insert, values);
                ++r.inserted;
                written << key;
            } else if (!same) {
                QVariantList values;
                for (int c : st.rest)
                    values << row.v[c];
                // The new values first and the key after them, as the SET and WHERE parts of the
                // statement expect.
                db.exec(st.update, values + key);
                ++r.updated;
                written << key;
            } else {
                // The key is not added to written, so the step after the rows leaves the times of
                // unchanged data alone.
                ++r.unchanged;
            }
            db.execScript(QStringLiteral("RELEASE SAVEPOINT FSM_LINHA"));
        } catch (const DbError &e) {
            // After a failed statement PostgreSQL refuses everything until a rollback, so the
            // savepoint is what lets the next rows go on. Rolling back to it does not remove it;
            // the release does, or one would pile up per refused row.
            db.execScript(QStringLiteral("ROLLBACK TO SAVEPOINT FSM_LINHA"));
            db.execScript(QStringLiteral("RELEASE SAVEPOINT FSM_LINHA"));
            refuse({}, databaseReason(e));
            continue;
        }
        keyLine.insert(keyId, rec.line);
    }
    // Runs in the same transaction as the rows, so both are kept or dropped together. It is
    // outside the try above: an error here is no refusal of one row and goes up to the caller.
    if (t.after && !written.isEmpty())
        t.after(db, written);
    return r;
}

namespace {

// An empty file and a failed open both return no bytes, so the caller must look at error to tell
// them apart.
QByteArray readAll(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("não foi possível ler o arquivo: %1").arg(f.errorString());
        return {};
    }
    return f.readAll();
}

ImportReport importOne(Db &db, const QString &path, const QString &table, const ImportOptions &o, bool ownTransaction)
{
    // Only the last extension goes: FILIAL.csv names FILIAL, while FILIAL.2024.csv gives
    // FILIAL.2024, which is no table.
    const QString name = table.isEmpty() ? QFileInfo(path).completeBaseName() : table;
    if (o.progress)
        o.progress(QStringLiteral("Importando %1 em %2...").arg(path, name.toUpper()));
    QString error;
    const QByteArray bytes = readAll(path, &error);
    if (!error.isEmpty()) {
        ImportReport r;
        r.file = path;
        r.table = name.toUpper();
        r.error = error;
        return r;
    }
    // The folder's dry run already holds a transaction and will roll it back, so none is opened or
    // ended here.
    if (!ownTransaction)
        return importCsv(db, name, bytes, path, o.progress);
    Transaction tx(db);
    ImportReport r = importCsv(db, name, bytes, path, o.progress);
    // Refused rows do not prevent the commit: with 100 rows and 3 refused, the other 97 stay. A
    // dry run makes the same writes and then undoes them, so the database's own constraints are
    // tried too.
    if (o.dryRun || !r.error.isEmpty())
        tx.rollback();
    else
        tx.commit();
    return r;
}

} // namespace

ImportReport importFile(Db &db, const QString &path, const QString &table, const ImportOptions &o)
{
    return importOne(db, path, table, o, true);
}

QList<ImportReport> importFolder(Db &db, const QString &folder, const ImportOptions &o)
{
    QList<ImportReport> out;
    const QDir dir(folder);
    if (!dir.exists()) {
        ImportReport r;
        r.file = folder;
        r.error = QStringLiteral("a pasta não existe");
        return {r};
    }
    // Files are first assigned to tables and imported afterwards, because the order of their names
    // is not the order the references need. A file that fits no table is reported and does not
    // stop the others.
    QHash<QString, QString> byTable; // TABLE -> file
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")}, QDir::Files, QDir::Name);
    for (const QFileInfo &f : files) {
        const QString table = f.completeBaseName().toUpper();
        if (!findTable(table)) {
            ImportReport r;
            r.file = f.filePath();
            r.table = table;
            r.error = QStringLiteral("o nome do arquivo não é o de uma tabela importada (%1); arquivo ignorado")
                          .arg(importTables().join(QStringLiteral(", ")));
            out << r;
            continue;
        }
        // Names are compared in capitals, so two files can claim one table. The first in name
        // order keeps it.
        if (byTable.contains(table)) {
            ImportReport r;
            r.file = f.filePath();
            r.table = table;
            r.error = QStringLiteral("outro arquivo da pasta já é desta tabela (%1); arquivo ignorado")
                          .arg(byTable.value(table));
            out << r;
            continue;
        }
        byTable.insert(table, f.filePath());
    }
    // A dry run puts one transaction around all the files. If each file were undone on its own,
    // the services of a new branch would be refused because the branch is gone again. In a real
    // import each file commits by itself, so earlier ones stay even if a later one is refused.
    std::optional<Transaction> all;
    if (o.dryRun)
        all.emplace(db);
    for (const Table &t : tables()) {
        const QString file = byTable.value(QLatin1String(t.name));
        if (!file.isEmpty())
            out << importOne(db, file, QLatin1String(t.name), o, !o.dryRun);
    }
    // Undone only after the last file, since the later ones were checked against the rows of the
    // earlier ones.
    if (all)
        all->rollback();
    return out;
}

QString formatReport(const ImportReport &r)
{
    QString s = QStringLiteral("%1 -> %2: ").arg(r.file.isEmpty() ? QStringLiteral("(texto)") : r.file, r.table);
    // The counts are left out here, as a refused file has written nothing.
    if (!r.error.isEmpty())
        return s + QStringLiteral("arquivo recusado, nada gravado: %1\n").arg(r.error);
    s += QStringLiteral("%1 linha(s) de dados: %2 incluída(s), %3 alterada(s), %4 sem mudança, %5 recusada(s)\n")
             .arg(r.rows)
             .arg(r.inserted)
             .arg(r.updated)
             .arg(r.unchanged)
             .arg(r.refused.size());
    // A refusal without a column concerns the whole line, such as a wrong number of fields or one
    // made by the database.
    for (const Refusal &x : r.refused)
        s += x.column.isEmpty() ? QStringLiteral("  linha %1: %2\n").arg(x.line).arg(x.reason)
                                : QStringLiteral("  linha %1, coluna %2: %3\n").arg(x.line).arg(x.column, x.reason);
    return s;
}

} // namespace fsm::admin
