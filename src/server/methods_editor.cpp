// Methods of the cycle-menu editor: loading the cycle menu, the cell-entry list, saving
// the editor's changes, and the cycle-day list the tools share.

#include "codes.h"
#include "core/layouts.h"
#include "core/weekdays.h"
#include "cyclemenu.h"
#include "json.h"
#include "methods.h"
#include "methods_tools.h"
#include "rpc.h"
#include "storage.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>

namespace fsm::server {

namespace {

using PW = PacketWriter;

// Writes one row per configured column of the pattern. The values of a row must follow the order
// in which the fields are declared, because the writer is given no names with them; a new field
// needs its value at the same position in the loop.
void configPacket(JsonWriter &w, const QList<DishTypeSlot> &types, const QString &pattern)
{
    PW pw(w);
    pw.field("CDSERVPADR", PW::String, 5).field("CDPADCICLO", PW::String, 5)
        .field("NRSEQCNFCICLO", PW::Float).field("NRORDCNFCICLO", PW::Float)
        .field("CDTIPOPRAT", PW::String, 2).field("NMTIPOPRAT", PW::String, 40);
    for (const DishTypeSlot &s : types) {
        pw.beginRow();
        // The pattern code goes out twice, since CDSERVPADR and CDPADCICLO carry the same value
        // here.
        pw.text(pattern); pw.text(pattern); pw.integer(s.seq); pw.integer(s.order); pw.text(s.code); pw.text(s.name);
        pw.endRow();
    }
    pw.finish();
}

// Writes one row per day of the cycle, in the order of the list it is given. As in configPacket,
// one pattern code fills both CDPADCICLO and CDSERVPADR.
void daysPacket(JsonWriter &w, const QList<CycleDay> &days, const QString &cycle, const QString &pattern)
{
    PW pw(w);
    pw.field("CDCARDCICLO", PW::String, 5).field("CDPADCICLO", PW::String, 5).field("CDSERVPADR", PW::String, 5)
        .field("NRCARDCICLO", PW::String, 3).field("NRDIASEMCICLO", PW::Float).field("CDOPERADOR", PW::String, 12)
        // who changed the day last is CDOPERADOR, and when, this trailing field (readers
        // that take the fields by name pass it over)
        .field("DTULTATU", PW::DateTime);
    for (const CycleDay &d : days) {
        pw.beginRow();
        pw.text(cycle); pw.text(pattern); pw.text(pattern); pw.text(d.day); pw.integer(d.weekday);
        // A day without an operator code is sent as null and not as an empty text, so a reader can
        // tell "nobody recorded" by the null.
        if (d.operatorCode.isEmpty()) pw.nullValue(); else pw.text(d.operatorCode);
        pw.dateTime(d.changedAt);
        pw.endRow();
    }
    pw.finish();
}

// The menu rows, written as the statement gives them, and the number of dishes in each
// (day, sequence) on the way for the pivot; days are "001".."999".
qint64 cellKey(int day, int seq) { return qint64(day) * 1000000 + seq; }

// Streams the cells from the database straight into the answer without holding them in memory. As
// a side effect it fills count, which pivotPacket reads, so this must have run to its end before
// the pivot is written.
void cellsPacket(JsonWriter &w, Db &db, const QString &cycle, const QString &pattern, const QList<DishTypeSlot> &types,
                 qsizetype days, QHash<qint64, int> &count)
{
    PW pw(w);
    pw.field("CDCARDCICLO", PW::String, 5).field("CDPADCICLO", PW::String, 5).field("NRCARDCICLO", PW::String, 3)
        .field("NMTIPOPRAT", PW::String, 46).field("NRSEQCARDCICLO", PW::Float).field("NRORDCNFCICLO", PW::Float)
        .field("CDTIPOPRAT", PW::String, 2).field("CDFILAUXPRAT", PW::String, 4).field("CDPRATO", PW::String, 10)
        .field("VRPECONSCARDCICLO", PW::Float).field("NMPRATO", PW::String, 40);
    // Cycle and pattern are the same on every row, so their JSON text is made once and copied in
    // as it stands.
    const QByteArray cycleJson = jsonText(cycle), patternJson = jsonText(pattern);
    std::vector<QByteArray> labelJson;   // each label's JSON text, made once
    CycleMenuCells cells(db, cycle, pattern, types, days);
    using C = CycleMenuCells;
    // A reference to the cursor's row, taken once: what it reads changes with each cells.next(),
    // so its values must be used before the loop goes round.
    Rows &r = cells.row();
    while (cells.next()) {
        const int seq = cells.seq();
        // Day 12 with sequence 3 counts under 12 * 1000000 + 3 = 12000003. Keys stay distinct as
        // long as a sequence is below 1000000.
        ++count[cellKey(cells.dayNumber(), seq)];
        const int label = cells.labelIndex();
        // Fills the list up to the index asked for, not just that one entry: with 2 texts made and
        // label 4 wanted, it makes 2, 3 and 4, so that positions here and in cells.labels() stay
        // the same.
        while (labelJson.size() <= size_t(label))
            labelJson.push_back(jsonText(cells.labels().at(qsizetype(labelJson.size()))));
        pw.beginRow();
        pw.json(cycleJson); pw.json(patternJson); pw.textUtf8(r.utf8(C::Day)); pw.json(labelJson[size_t(label)]);
        pw.integer(seq); pw.integer(cells.order());
        pw.textUtf8(r.utf8(C::TypeCode)); pw.textUtf8(r.utf8(C::FilAux)); pw.textUtf8(r.utf8(C::Prato));
        // A dish without a percentage is sent as null, which keeps it apart from a percentage of
        // 0.
        if (r.isNull(C::Percent)) pw.nullValue(); else pw.number(r.real(C::Percent));
        pw.textUtf8(cells.dishName());
        pw.endRow();
    }
    pw.finish();
}

// Writes the full grid of days by dish types, empty cells included: 28 days and 10 types give 280
// rows whatever the menu holds. The numbers come from the count that cellsPacket filled, not from
// a query of its own.
void pivotPacket(JsonWriter &w, const QList<DishTypeSlot> &types, const QList<CycleDay> &days, const QHash<qint64, int> &count)
{
    std::vector<QByteArray> labelJson;
    labelJson.reserve(size_t(types.size()));
    // Encoded ahead of the loop because each label is repeated on every day; the index in this
    // list is the index in types.
    for (const DishTypeSlot &s : types)
        labelJson.push_back(jsonText(s.label));
    PW pw(w);
    pw.field("NRCICLO", PW::String, 4).field("NMTIPOPRAT", PW::String, 46).field("VALORES", PW::Float);
    for (const CycleDay &d : days) {
        const QByteArray dayLabel = jsonText(d.label());
        // The day text "007" becomes 7, the numeric form cellsPacket counted under; the two must
        // build the key alike or every count would read 0.
        const int day = d.day.toInt();
        for (qsizetype t = 0; t < types.size(); ++t) {
            pw.beginRow();
            pw.json(dayLabel); pw.json(labelJson[size_t(t)]);
            // A pair that was not counted gives 0, the default of the hash. The lookup goes by day
            // and sequence alone, not by order or type code.
            pw.integer(count.value(cellKey(day, types[t].seq)));
            pw.endRow();
        }
    }
    pw.finish();
}

// One element of the answer: the packet in a successful envelope, {"ok":true,"data":…}.
template <typename WritePacket>
void okEnvelope(JsonWriter &w, WritePacket &&packet)
{
    // The packet callback runs right after the "data" key and has to write exactly one JSON value
    // there; writing none or two would break the object.
    w.beginObject();
    w.key("ok"); w.boolean(true);
    w.key("data"); packet();
    w.endObject();
}

// Answers an array of AnswerSize elements in which the positions named by the layout hold one
// enveloped packet each and the others are null. Types and days are read first into lists, as
// several packets use them; the cells are read while their packet is being written.
Reply getCardapio(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetCardapio;
    Args a(params, L::ArgCount);
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    Db &db = ctx.db();
    // The check and all the reads share one read transaction, which stays open until the last
    // packet is written because cellsPacket is still querying by then.
    Transaction tx(db, Transaction::Read);
    // The loop below writes the elements by rising index, and the pivot needs the counts made
    // while the cells are written. A layout that put Pivot before Cells would give a pivot full of
    // zeros, so such a change stops the build here.
    static_assert(L::Config < L::Days && L::Days < L::Cells && L::Cells < L::Pivot && L::Pivot < L::AnswerSize);
    // A refused cycle or pattern still gives an answer of the usual length: the same error
    // envelope stands in each of the four packet positions, so a reader finds the reason whichever
    // one it opens.
    if (const QString why = checkCyclePattern(db, cycle, pattern); !why.isEmpty()) {
        const QByteArray e = envelopeErrorBytes(why);
        JsonWriter w(1024);
        w.beginArray();
        for (int i = 0; i < L::AnswerSize; ++i) {
            if (i == L::Config || i == L::Days || i == L::Cells || i == L::Pivot)
                w.raw(e);
            else
                w.null();
        }
        w.endArray();
        tx.commit();
        return Reply::raw(w.take());
    }
    const QList<DishTypeSlot> types = readDishTypes(db, pattern);
    const QList<CycleDay> days = readCycleDays(db, cycle, pattern);
    // The packets go straight into the answer: about 100 bytes a dish and 30 a pivot cell.
    const qsizetype cells = days.size() * std::max<qsizetype>(1, types.size());
    // A starting size that spares regrowing the buffer. With 28 days and 10 types it is 4096 + 280
    // * 136 = 42176 bytes. A pattern without types is sized as if it had one, through the max
    // above.
    JsonWriter w(4096 + cells * 136);
    QHash<qint64, int> count;   // dishes per (day, sequence), for the pivot
    count.reserve(cells);
    w.beginArray();
    // Each index is visited once and in order, so the elements land in the array at their layout
    // position without being placed explicitly.
    for (int i = 0; i < L::AnswerSize; ++i) {
        switch (i) {
        case L::Config: okEnvelope(w, [&] { configPacket(w, types, pattern); }); break;
        case L::Days: okEnvelope(w, [&] { daysPacket(w, days, cycle, pattern); }); break;
        // count is passed by reference and filled here for the Pivot case that comes later in this
        // same loop.
        case L::Cells: okEnvelope(w, [&] { cellsPacket(w, db, cycle, pattern, types, days.size(), count); }); break;
        case L::Pivot: okEnvelope(w, [&] { pivotPacket(w, types, days, count); }); break;
        default: w.null(); break;
        }
    }
    w.endArray();
    tx.commit();
    return Reply::raw(w.take());
}

// Gives the percentage in the user's locale, or an empty text when there is none. With a comma as
// the locale's decimal sign 12.5 becomes "12,5".
QString percentText(const std::optional<double> &v, const QLocale &locale)
{
    if (!v) return {};
    // The options are set on a copy, as the caller's locale is const. Without group separators
    // 1000 stays "1000" and does not become "1.000" in a locale that groups with dots.
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen significant digits drop the noise of binary fractions: a value stored as
    // 0.30000000000000004 is written with the digits 0.3.
    return l.toString(*v, 'g', 15);
}

// GetStlPratos' answer: the list text, or "&" and an error text, in its place.
QJsonArray stlPratosAnswer(const QString &text)
{
    return layout::answerWith<layout::GetStlPratos>(layout::GetStlPratos::List, text);
}

Reply getStlPratos(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetStlPratos;
    Args a(params, L::ArgCount);
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QString caption = a.text(L::TotalCaption);
    Db &db = ctx.db();
    Transaction tx(db, Transaction::Read);
    // The "&" takes the place of the day that starts every line of a real list, which is how the
    // two kinds of answer are told apart.
    if (const QString why = checkCyclePattern(db, cycle, pattern); !why.isEmpty())
        return stlPratosAnswer(QStringLiteral("&") + why);
    const CycleMenu m = readCycleMenu(db, cycle, pattern);
    // The menu is fully in memory by now, so the transaction ends before the texts are built and
    // sorted.
    tx.commit();
    QStringList entries;
    entries.reserve(m.cells.size() + m.days.size());
    const QString pct = QStringLiteral("%%"), bars = QStringLiteral("||"), qq = QStringLiteral("??");
    for (const MenuCell &c : m.cells)
        entries << c.day + c.label + pct + c.prato + pct + c.dishName + bars + percentText(c.percent, ctx.locale) + qq + c.filAux;
    for (const CycleDay &d : m.days)
        entries << d.day + caption + pct + pct + bars + qq;
    // Compares by character code and not by the rules of a language, so the order is the same
    // under every locale. The day comes first in each line, which keeps the lines of a day
    // together; within the day the caption line falls wherever its text sorts among the labels.
    std::sort(entries.begin(), entries.end(), [](const QString &x, const QString &y) {
        return QString::compare(x, y, Qt::CaseSensitive) < 0;
    });
    return stlPratosAnswer(entries.join(QLatin1Char('\n')));
}

// Does not check the cycle or the pattern: a pair without days gives a successful envelope whose
// packet has no rows.
Reply getNrCardCiclo(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetNrCardCiclo;
    Args a(params, L::ArgCount);
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    PW pw;
    pw.field("NRCARDCICLO", PW::String, 3).field("NRDIASEMCICLO", PW::Float);
    // The two columns are selected in the order the fields were declared above, as the rows are
    // handed over whole and not value by value.
    auto q = ctx.db().query(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO FROM CARDADIA "
                                           "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? ORDER BY NRCARDCICLO"),
                            {cycle, pattern});
    pw.rowsFrom(q.raw());
    return envelopeOk(pw.finish());
}

// ---- UpdateCache ---------------------------------------------------------------------

// One row of the editor's cache as the delta carries it.
struct CacheRow {
    // The codes arrive here already normalised by rowOf, except the type code, which is only
    // trimmed. They are compared and bound as they stand from then on.
    QString cycle, pattern, day, typeCode, filAux, prato;
    int seq = 0, order = 0;
    // No value stands for a NULL in the table, not for zero.
    std::optional<double> percent;
};

// Carries a refusal meant for the user: updateCache catches it and returns its text as the answer.
// Database errors are a different type and pass through that catch.
class DeltaError : public std::runtime_error {
public:
    // The text is kept as UTF-8 inside the standard exception and decoded as UTF-8 in text(), so
    // accented letters come back unchanged.
    explicit DeltaError(const QString &t) : std::runtime_error(t.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// Where each known column stands in the rows of the delta, -1 while it has not been found. count
// is the width of the whole header, unknown columns included, and each row must have that width.
struct DeltaColumns {
    int cycle = -1, pattern = -1, day = -1, seq = -1, order = -1, type = -1, filAux = -1, prato = -1, percent = -1;
    int count = 0;
};

// Finds the columns by name, so the sender may order them freely and add others, which are passed
// over. When a name comes twice the later position wins.
DeltaColumns deltaColumns(const QJsonArray &fields)
{
    DeltaColumns c;
    c.count = int(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        // Upper-casing makes the match blind to case. An element that is not an object, or has no
        // name, yields an empty text and matches nothing.
        const QString n = fields.at(i).toObject().value(QStringLiteral("name")).toString().toUpper();
        if (n == QLatin1String("CDCARDCICLO")) c.cycle = i;
        else if (n == QLatin1String("CDPADCICLO")) c.pattern = i;
        else if (n == QLatin1String("NRCARDCICLO")) c.day = i;
        else if (n == QLatin1String("NRSEQCARDCICLO")) c.seq = i;
        else if (n == QLatin1String("NRORDCNFCICLO")) c.order = i;
        else if (n == QLatin1String("CDTIPOPRAT")) c.type = i;
        else if (n == QLatin1String("CDFILAUXPRAT")) c.filAux = i;
        else if (n == QLatin1String("CDPRATO")) c.prato = i;
        else if (n == QLatin1String("VRPECONSCARDCICLO")) c.percent = i;
    }
    // Built after the loop because it copies the indices found. The first one still at -1 is
    // reported by name, so past this point every index can be used without a test.
    const std::pair<int, const char *> need[] = {
        {c.cycle, "CDCARDCICLO"}, {c.pattern, "CDPADCICLO"}, {c.day, "NRCARDCICLO"}, {c.seq, "NRSEQCARDCICLO"},
        {c.order, "NRORDCNFCICLO"}, {c.type, "CDTIPOPRAT"}, {c.filAux, "CDFILAUXPRAT"}, {c.prato, "CDPRATO"},
        {c.percent, "VRPECONSCARDCICLO"}};
    for (const auto &[idx, name] : need)
        if (idx < 0)
            throw DeltaError(QStringLiteral("As alterações enviadas não têm a coluna %1.").arg(QLatin1String(name)));
    return c;
}

// Takes a code sent as text or as a number: 12 becomes "12", without a decimal part. Null,
// booleans and any other kind become an empty text and are left to the later checks.
QString cellText(const QJsonValue &v)
{
    if (v.isString()) return v.toString().trimmed();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// Accepts a whole number from 0 to 1000000, as a number or as text: 3, " 3 " and "3.0" all give 3.
// An empty text, null, 2.5 and -1 are refused with the column's name.
int cellInt(const QJsonValue &v, const char *what)
{
    // NaN marks "not a number" for every path that finds none, so the one test below refuses them
    // all together with infinities. The upper limit there also keeps the conversion to int within
    // range.
    double d = std::nan("");
    if (v.isDouble()) d = v.toDouble();
    else if (v.isString()) { bool ok = false; d = v.toString().trimmed().toDouble(&ok); if (!ok) d = std::nan(""); }
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > 1e6)
        throw DeltaError(QStringLiteral("Valor inválido em %1 nas alterações enviadas.").arg(QLatin1String(what)));
    return int(d);
}

// Turns one row of the delta into a CacheRow, passing the codes through the same helpers that the
// read methods use on their arguments, so that both name a record alike.
CacheRow rowOf(const QJsonValue &v, const DeltaColumns &c)
{
    // The width is tested before anything is read: in a short or shifted row the header's indices
    // would point at the wrong values.
    if (!v.isArray() || v.toArray().size() != c.count)
        throw DeltaError(QStringLiteral("Linha de alteração com número de colunas diferente do cabeçalho."));
    const QJsonArray r = v.toArray();
    CacheRow row;
    row.cycle = codes::cycle(cellText(r.at(c.cycle)));
    row.pattern = codes::pattern(cellText(r.at(c.pattern)));
    row.day = codes::cycleDay(cellText(r.at(c.day)));
    row.seq = cellInt(r.at(c.seq), "NRSEQCARDCICLO");
    row.order = cellInt(r.at(c.order), "NRORDCNFCICLO");
    row.typeCode = cellText(r.at(c.type));
    row.filAux = codes::branch(cellText(r.at(c.filAux)));
    row.prato = codes::dish(cellText(r.at(c.prato)));
    // A number or a numeric text gives a percentage; null, a missing value and a blank text give
    // none; anything else is refused. The range is not tested here, because an old row must be
    // able to name what is stored even if it lies outside the range now accepted.
    const QJsonValue p = r.at(c.percent);
    if (p.isDouble()) {
        row.percent = p.toDouble();
    } else if (p.isString() && !p.toString().trimmed().isEmpty()) {
        bool ok = false;
        const double d = p.toString().trimmed().toDouble(&ok);
        if (!ok) throw DeltaError(QStringLiteral("Percentual de consumo inválido nas alterações enviadas."));
        row.percent = d;
    } else if (!p.isNull() && !p.isUndefined() && !p.isString()) {
        throw DeltaError(QStringLiteral("Percentual de consumo inválido nas alterações enviadas."));
    }
    return row;
}

// Writes changes one at a time and throws at the first that fails, with a message naming the cell.
// It also serves SetApplier as the source of checks and of the time stamp. It opens no transaction
// itself, so the caller must hold one around the writes. What it reads of days, columns and dishes
// is kept for its lifetime.
class CacheApplier {
public:
    // m_now is read through m_db, so m_db has to stay declared before it: members are initialised
    // in the order of declaration. Taking the time once gives all rows of a save the same stamp.
    CacheApplier(CallContext &ctx) : m_ctx(ctx), m_db(ctx.db()), m_now(m_db.now()) {}

    // Names the stored row by everything the editor loaded, dish and percentage included, and not
    // just by its cell. If another save has changed any of these meanwhile, no row matches and the
    // other user's work is left alone.
    void remove(const CacheRow &old)
    {
        const int n = m_db.exec(QStringLiteral(
            "DELETE FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO = ? AND NRSEQCARDCICLO = ? "
            "AND NRORDCNFCICLO = ? AND CDTIPOPRAT = ? AND CDFILAUXPRAT = ? AND CDPRATO = ? AND ") + percentMatch(),
            withPercent({old.cycle, old.pattern, old.day, old.seq, old.order, old.typeCode, old.filAux, old.prato}, old.percent));
        // Zero rows means that the cell was changed or emptied since it was loaded. The exception
        // makes the caller's transaction roll back.
        if (n != 1)
            throw DeltaError(changedText(old));
    }

    // Changes the dish and percentage of a cell in place. The old row is matched as in remove; the
    // new one passes the dish check first.
    void modify(const CacheRow &old, const CacheRow &row)
    {
        if (!keyKept(old, row))
            throw DeltaError(QStringLiteral("%1: uma alteração não pode mudar o dia nem o tipo de prato.").arg(cellName(old)));
        checkDish(row);
        // The order follows the question marks: five values for SET, then eight that name the old
        // row, and last the two that withPercent appends for percentMatch.
        QVariantList v{row.filAux, row.prato, percentValue(row.percent), m_ctx.operatorCode, m_now,
                       old.cycle, old.pattern, old.day, old.seq, old.order, old.typeCode, old.filAux, old.prato};
        const int n = m_db.exec(QStringLiteral(
            "UPDATE COMPCARDCICLO SET CDFILAUXPRAT = ?, CDPRATO = ?, VRPECONSCARDCICLO = ?, CDOPERADOR = ?, DTULTATU = ? "
            "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO = ? AND NRSEQCARDCICLO = ? AND NRORDCNFCICLO = ? "
            "AND CDTIPOPRAT = ? AND CDFILAUXPRAT = ? AND CDPRATO = ? AND ") + percentMatch(), withPercent(v, old.percent));
        if (n != 1)
            throw DeltaError(changedText(old));
    }

    // The checks go from the place to the content: the day exists in the cycle, the column exists
    // in the pattern, the dish is registered, the cell is free. The first that fails decides the
    // message.
    void insert(const CacheRow &row)
    {
        if (!weekdayOf(row))
            throw DeltaError(QStringLiteral("O dia %1 não existe no ciclo %2, padrão %3. Recarregue o cardápio.")
                                 .arg(row.day, row.cycle, row.pattern));
        const DishTypeSlot *slot = slotOf(row);
        if (!slot)
            throw DeltaError(QStringLiteral("%1: o tipo de prato não está configurado nesta coluna do padrão %2. Recarregue o cardápio.")
                                 .arg(cellName(row), row.pattern));
        checkDish(row);
        // The cell is searched by day and sequence alone, so any dish in it counts as occupied. A
        // cell emptied in the same save is free here only because the deletes have run before.
        if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                       "AND NRCARDCICLO = ? AND NRSEQCARDCICLO = ?"),
                        {row.cycle, row.pattern, row.day, row.seq}).toInt() > 0)
            throw DeltaError(QStringLiteral("%1: a célula já recebeu um prato de outro usuário. "
                                            "Recarregue o cardápio e refaça a alteração.").arg(cellName(row)));
        // Another save can fill the cell between the count above and this insert. The table's
        // unique key then refuses the row, and the user gets the same message as if the count had
        // seen it.
        try {
            m_db.exec(QStringLiteral("INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, "
                                     "NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO, CDOPERADOR, DTULTATU) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {row.cycle, row.pattern, row.day, row.seq, row.order, row.typeCode, row.filAux, row.prato,
                       percentValue(row.percent), m_ctx.operatorCode, m_now});
        } catch (const DbError &e) {
            // Any other database error is not about the cell and goes on unchanged.
            if (!e.uniqueViolation) throw;
            throw DeltaError(QStringLiteral("%1: a célula já recebeu um prato de outro usuário. "
                                            "Recarregue o cardápio e refaça a alteração.").arg(cellName(row)));
        }
    }

    // The checks a change passes before any statement (what the set applier asks first).
    bool keyKept(const CacheRow &old, const CacheRow &row) const
    {
        // Everything except the dish, its branch and the percentage must stay the same. Moving a
        // dish to another cell therefore has to come as a delete and an insert.
        return old.cycle == row.cycle && old.pattern == row.pattern && old.day == row.day && old.seq == row.seq
               && old.order == row.order && old.typeCode == row.typeCode;
    }
    // No percentage passes, as do 0.01 and 999.99; 0 and 1000 do not. It applies to rows about to
    // be written, not to the old rows of a change.
    static bool percentInRange(const CacheRow &row) { return !row.percent || (*row.percent > 0 && *row.percent <= 999.99); }
    // The same two conditions insert begins with, asked without raising a message.
    bool placeable(const CacheRow &row) { return weekdayOf(row) != 0 && slotOf(row) != nullptr; }
    const QVariant &now() const { return m_now; }   // the time the call's rows are stamped with

private:
    static QString percentMatch()
    {
        // Two cases, as NULL equals nothing in SQL: both sides without a percentage, or both with
        // one and nearly equal. The tolerance absorbs rounding on the way to the editor and back:
        // 12.5 matches a stored 12.50000001. If just one side is NULL, neither case holds. The
        // casts give the parameter a type even when it is null.
        return QStringLiteral("((CAST(? AS DOUBLE PRECISION) IS NULL AND VRPECONSCARDCICLO IS NULL) "
                              "OR ABS(VRPECONSCARDCICLO - CAST(? AS DOUBLE PRECISION)) < 0.0000001)");
    }
    static QVariant percentValue(const std::optional<double> &p)
    {
        // An absent percentage becomes a null that still carries the type double.
        return p ? QVariant(*p) : QVariant(QMetaType::fromType<double>());
    }
    static QVariantList withPercent(QVariantList v, const std::optional<double> &p)
    {
        // Added twice, once for each question mark in percentMatch, and at the end, so that
        // condition has to stay last in the statements that use it.
        v << percentValue(p) << percentValue(p);
        return v;
    }

    // The cell as the editor shows it to the planner: "Dia 001 - Seg, FEIJÃO" (the day, its
    // weekday, the dish type's name).
    QString cellName(const CacheRow &r) { return fsm::cycleCellName(r.day, weekdayOf(r), typeName(r)); }

    // Looks for a name in three steps: the configured column, then the type's own table, and if
    // neither has one the bare code, so a message is not left without a type.
    QString typeName(const CacheRow &r)
    {
        if (const DishTypeSlot *s = slotOf(r); s && !s->name.isEmpty())
            return s->name;
        // An unknown type is stored too, as an empty name, so its query runs once and not for each
        // message.
        auto it = m_typeNames.find(r.typeCode);
        if (it == m_typeNames.end()) {
            auto q = m_db.query(QStringLiteral("SELECT NMTIPOPRAT FROM TIPOPRAT WHERE CDTIPOPRAT = ?"), {r.typeCode});
            it = m_typeNames.insert(r.typeCode, q.next() ? q.text(0) : QString());
        }
        return it->isEmpty() ? r.typeCode : it.value();
    }

    QString changedText(const CacheRow &old)
    {
        return QStringLiteral("%1: o prato foi alterado por outro usuário depois que o cardápio foi carregado. "
                              "Recarregue o cardápio e refaça a alteração.").arg(cellName(old));
    }

    // Checks the content of a row about to be written: first the percentage, which costs no query,
    // then the dish.
    void checkDish(const CacheRow &row)
    {
        if (!percentInRange(row))
            throw DeltaError(QStringLiteral("%1: percentual de consumo deve estar entre 0,01 e 999,99.").arg(cellName(row)));
        const QString key = dishKey(row);
        auto it = m_dishes.find(key);
        // The answer is kept per branch and dish, found or not, so a dish pasted into 30 cells is
        // looked up once.
        if (it == m_dishes.end())
            it = m_dishes.insert(key, m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM PRATO WHERE CDFILAUXPRAT = ? AND CDPRATO = ?"),
                                                  {row.filAux, row.prato}).toInt() > 0);
        if (!it.value())
            throw DeltaError(QStringLiteral("%1: prato %2 (árvore %3) não cadastrado.").arg(cellName(row), row.prato, row.filAux));
    }

    static QString dishKey(const CacheRow &r) { return r.filAux + QLatin1Char('|') + r.prato; }

    // Reads the days of a cycle and the columns of its pattern the first time a row mentions them.
    // Many changes to one menu therefore cost two queries in all. Every lookup below goes through
    // here first.
    void loadPattern(const CacheRow &r)
    {
        const QString key = r.cycle + QLatin1Char('|') + r.pattern;
        if (m_loaded.contains(key))
            return;
        m_loaded.insert(key);
        {
            auto q = m_db.query(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ?"),
                                {r.cycle, r.pattern});
            while (q.next())
                m_days.insert(key + QLatin1Char('|') + q.text(0), int(q.integer(1)));
        }
        // Columns belong to the pattern alone, so a second cycle with the same pattern reuses them
        // and reads just its own days.
        if (!m_slots.contains(r.pattern)) {
            QHash<int, DishTypeSlot> typeSlots;
            auto q = m_db.query(QStringLiteral("SELECT C.NRSEQCNFCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, T.NMTIPOPRAT FROM CNFCICLO C "
                                               "LEFT JOIN TIPOPRAT T ON T.CDTIPOPRAT = C.CDTIPOPRAT WHERE C.CDSERVPADR = ?"),
                                {r.pattern});
            while (q.next()) {
                DishTypeSlot s{int(q.integer(0)), int(q.integer(1)), q.text(2), q.text(3), {}};
                // The label is derived from the fields filled on the line before, so it has to be
                // set after them.
                s.label = dishTypeLabel(s.order, s.code, s.name);
                typeSlots.insert(s.seq, s);
            }
            m_slots.insert(r.pattern, typeSlots);
        }
    }

    // The weekday of the row's day (1 = Sunday), 0 when the cycle has no such day.
    int weekdayOf(const CacheRow &r)
    {
        loadPattern(r);
        return m_days.value(r.cycle + QLatin1Char('|') + r.pattern + QLatin1Char('|') + r.day, 0);
    }

    // Finds a column by its sequence, then requires order and type code to agree as well. If the
    // pattern was reconfigured after the editor loaded it, the row finds no column even though its
    // sequence still exists. The pointer reaches into m_slots, so use it before a lookup for
    // another pattern can change that hash.
    const DishTypeSlot *slotOf(const CacheRow &r)
    {
        loadPattern(r);
        auto p = m_slots.constFind(r.pattern);
        if (p == m_slots.constEnd()) return nullptr;
        auto s = p->constFind(r.seq);
        if (s == p->constEnd() || s->order != r.order || s->code != r.typeCode) return nullptr;
        return &s.value();
    }

    CallContext &m_ctx;
    Db &m_db;
    QVariant m_now;
    // The "cycle|pattern" pairs already read. It is kept apart from m_days so that a pair without
    // any days is not read again.
    QSet<QString> m_loaded;
    QHash<QString, int> m_days;                 // "cycle|pattern|day" -> weekday
    // Pattern, then sequence, to the configured column.
    QHash<QString, QHash<int, DishTypeSlot>> m_slots;
    QHash<QString, QString> m_typeNames;        // NMTIPOPRAT of types no longer configured
    // Branch and dish, joined by dishKey, to whether the dish is registered.
    QHash<QString, bool> m_dishes;
};

// A delete fills old alone, an insert row alone, a modify both. The unused side holds empty codes
// and must not be read.
struct Change { QString op; CacheRow old, row; };

// Each day a save changes carries who changed it last and when (CARDADIA), as the days the
// tools write do; the editor shows it on the day's label.
void stampDays(Db &db, const QString &op, const QVariant &now, const QList<Change> &deletes,
               const QList<Change> &modifies, const QList<Change> &inserts)
{
    // Many changes to one day need one stamp: three dishes changed on day 005 give a single
    // UPDATE.
    QSet<QString> done;
    auto stamp = [&](const CacheRow &r) {
        const QString key = r.cycle + QLatin1Char('|') + r.pattern + QLatin1Char('|') + r.day;
        if (done.contains(key))
            return;
        done.insert(key);
        db.exec(QStringLiteral("UPDATE CARDADIA SET CDOPERADOR = ?, DTULTATU = ? WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                               "AND NRCARDCICLO = ?"),
                {op, now, r.cycle, r.pattern, r.day});
    };
    // A delete has nothing in row, so its day comes from old. For a modify either side would do,
    // since keyKept has made sure that the day is the same.
    for (const Change &c : deletes) stamp(c.old);
    for (const Change &c : modifies) stamp(c.row);
    for (const Change &c : inserts) stamp(c.row);
}

// A delta applied as sets: its rows go into a temporary table in one bulk insert (COPY on
// PostgreSQL), then one statement checks or writes each kind of change for all its rows
// (on PostgreSQL each statement is a round trip, and a delta of a thousand changes would
// otherwise be three thousand of them). It commits only when every change passes every
// check of CacheApplier: the stored row a delete or modify names is there as it names it
// (each statement's count says so, inside the statement that writes it), the dishes exist,
// an insert's cell is free after the deletes. Otherwise it rolls back and answers false, and
// the caller goes change by change, which names the first change that fails. A change
// counted twice in one kind (the same row deleted twice, two dishes for one cell) fails its
// count here and is named there.
class SetApplier {
public:
    // Borrows the caller's CacheApplier, whose lookups and time stamp it uses; that object has to
    // outlive this one.
    SetApplier(CallContext &ctx, CacheApplier &checks) : m_ctx(ctx), m_db(ctx.db()), m_checks(checks) {}

    bool apply(const QList<Change> &deletes, const QList<Change> &modifies, const QList<Change> &inserts)
    {
        const bool pg = m_db.isPostgres();
        // Opened before the first check, so each early return below leaves it uncommitted, and
        // whatever was written until then is undone.
        Transaction tx(m_db);
        // These tests need little or no database work and come first, so a delta that fails them
        // costs neither the temporary table nor the bulk insert.
        for (const Change &c : modifies)
            if (!m_checks.keyKept(c.old, c.row) || !CacheApplier::percentInRange(c.row))
                return false;
        for (const Change &c : inserts)
            if (!CacheApplier::percentInRange(c.row) || !m_checks.placeable(c.row))
                return false;
        // Per connection; on PostgreSQL its rows go at the commit of the call that wrote them.
        // Texts without a length: a code longer than its column is simply not found, as
        // change by change.
        m_db.execScript(QStringLiteral(
            "CREATE TEMP TABLE IF NOT EXISTS TMPALTCARDCICLO (TPALT CHAR(1) NOT NULL, CDCARDCICLO VARCHAR NOT NULL, "
            "CDSERVPADR VARCHAR NOT NULL, NRCARDCICLO VARCHAR NOT NULL, NRSEQCARDCICLO INTEGER NOT NULL, "
            "NRORDCNFCICLO INTEGER NOT NULL, CDTIPOPRAT VARCHAR NOT NULL, CDFILAUXPRAT VARCHAR NOT NULL, "
            "CDPRATO VARCHAR NOT NULL, VRPECONSCARDCICLO DOUBLE PRECISION, CDFILAUXPRATNOVO VARCHAR, "
            "CDPRATONOVO VARCHAR, VRPECONSNOVO DOUBLE PRECISION)") + (pg ? QStringLiteral(" ON COMMIT DELETE ROWS") : QString()));
        // Without ON COMMIT the table keeps the rows of an earlier save on the same connection,
        // and these would be applied again.
        if (!pg)
            m_db.exec(QStringLiteral("DELETE FROM TMPALTCARDCICLO"));
        {
            // The add function below writes its values in exactly this column order. The last
            // three columns hold the new dish and percentage, the ones before them the row as
            // named.
            BulkInsert bi(m_db, QStringLiteral("TMPALTCARDCICLO"),
                          {QStringLiteral("TPALT"), QStringLiteral("CDCARDCICLO"), QStringLiteral("CDSERVPADR"),
                           QStringLiteral("NRCARDCICLO"), QStringLiteral("NRSEQCARDCICLO"), QStringLiteral("NRORDCNFCICLO"),
                           QStringLiteral("CDTIPOPRAT"), QStringLiteral("CDFILAUXPRAT"), QStringLiteral("CDPRATO"),
                           QStringLiteral("VRPECONSCARDCICLO"), QStringLiteral("CDFILAUXPRATNOVO"), QStringLiteral("CDPRATONOVO"),
                           QStringLiteral("VRPECONSNOVO")});
            // the stored row a delete or modify names, and what a modify or insert writes
            auto add = [&](const char *kind, const CacheRow &named, const CacheRow *written) {
                bi.text(kind).text(named.cycle.toUtf8()).text(named.pattern.toUtf8()).text(named.day.toUtf8())
                    .integer(named.seq).integer(named.order).text(named.typeCode.toUtf8()).text(named.filAux.toUtf8())
                    .text(named.prato.toUtf8());
                named.percent ? bi.real(*named.percent) : bi.null();
                if (written) {
                    bi.text(written->filAux.toUtf8()).text(written->prato.toUtf8());
                    written->percent ? bi.real(*written->percent) : bi.null();
                } else {
                    // A delete writes nothing, so its three new columns stay null.
                    bi.null().null().null();
                }
                bi.endRow();
            };
            for (const Change &c : deletes) add("D", c.old, nullptr);
            for (const Change &c : modifies) add("M", c.old, &c.row);
            // An insert gives the same row as named and as written: the INSERT further down
            // selects the named columns, while the dish check reads the new ones.
            for (const Change &c : inserts) add("I", c.row, &c.row);
            // Must come before the statements below, which read the rows from the table.
            bi.finish();
        }
        // every dish written exists
        if (!modifies.isEmpty() || !inserts.isEmpty()) {
            // Counts the written dishes that are not registered; one is enough to give up. Deletes
            // are left out because they have no new dish.
            if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TMPALTCARDCICLO T WHERE T.TPALT <> 'D' AND NOT EXISTS ("
                                           "SELECT 1 FROM PRATO P WHERE P.CDFILAUXPRAT = T.CDFILAUXPRATNOVO AND P.CDPRATO = T.CDPRATONOVO)"))
                    .toInt() > 0)
                return false;
        }
        // The stored rows as the delta names them, matched in the statement that writes them
        // (on PostgreSQL a row another save changed meanwhile is matched again after it).
        const QString named = QStringLiteral(
            "T.CDCARDCICLO = C.CDCARDCICLO AND T.CDSERVPADR = C.CDSERVPADR AND T.NRCARDCICLO = C.NRCARDCICLO "
            "AND T.NRSEQCARDCICLO = C.NRSEQCARDCICLO AND T.NRORDCNFCICLO = C.NRORDCNFCICLO AND T.CDTIPOPRAT = C.CDTIPOPRAT "
            "AND T.CDFILAUXPRAT = C.CDFILAUXPRAT AND T.CDPRATO = C.CDPRATO AND ((T.VRPECONSCARDCICLO IS NULL AND "
            "C.VRPECONSCARDCICLO IS NULL) OR ABS(C.VRPECONSCARDCICLO - T.VRPECONSCARDCICLO) < 0.0000001)");
        // The deletes run before the other kinds, so the test for a free cell further down sees
        // the cells this save has emptied.
        if (!deletes.isEmpty()) {
            // SQLite has no DELETE … USING; its writer holds the database alone, so the rows
            // matched are the rows deleted.
            const int n = m_db.exec(pg ? QStringLiteral("DELETE FROM COMPCARDCICLO C USING TMPALTCARDCICLO T WHERE T.TPALT = 'D' AND ") + named
                                       : QStringLiteral("DELETE FROM COMPCARDCICLO WHERE rowid IN (SELECT C.rowid FROM TMPALTCARDCICLO T "
                                                        "JOIN COMPCARDCICLO C ON ") + named + QStringLiteral(" WHERE T.TPALT = 'D')"));
            // Ten deletes staged and nine rows removed means that one no longer matches its stored
            // row, or was named twice.
            if (n != deletes.size())
                return false;
        }
        if (!modifies.isEmpty()) {
            const int n = m_db.exec(QStringLiteral("UPDATE COMPCARDCICLO AS C SET CDFILAUXPRAT = T.CDFILAUXPRATNOVO, CDPRATO = T.CDPRATONOVO, "
                                                   "VRPECONSCARDCICLO = T.VRPECONSNOVO, CDOPERADOR = ?, DTULTATU = ? "
                                                   "FROM TMPALTCARDCICLO AS T WHERE T.TPALT = 'M' AND ") + named,
                                    {m_ctx.operatorCode, m_checks.now()});
            // Two changes naming the same stored row update it once, giving 1 against a size of 2,
            // so the save is not accepted here.
            if (n != modifies.size())
                return false;
        }
        if (!inserts.isEmpty()) {
            // Looks for any dish already in a target cell, whatever its order or type, by the same
            // four columns as CacheApplier::insert.
            if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM TMPALTCARDCICLO T JOIN COMPCARDCICLO C ON C.CDCARDCICLO = T.CDCARDCICLO "
                                           "AND C.CDSERVPADR = T.CDSERVPADR AND C.NRCARDCICLO = T.NRCARDCICLO "
                                           "AND C.NRSEQCARDCICLO = T.NRSEQCARDCICLO WHERE T.TPALT = 'I'")).toInt() > 0)
                return false;
            try {
                const int n = m_db.exec(QStringLiteral("INSERT INTO COMPCARDCICLO (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, "
                                                       "NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO, CDOPERADOR, DTULTATU) "
                                                       "SELECT CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, "
                                                       "CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO, ?, ? FROM TMPALTCARDCICLO WHERE TPALT = 'I'"),
                                        {m_ctx.operatorCode, m_checks.now()});
                if (n != inserts.size())
                    return false;
            } catch (const DbError &e) {
                if (!e.uniqueViolation)
                    throw;
                return false;   // two dishes for one cell, or another save filled it meanwhile
            }
        }
        // the days of the changes, in one statement
        m_db.exec(QStringLiteral("UPDATE CARDADIA SET CDOPERADOR = ?, DTULTATU = ? WHERE EXISTS (SELECT 1 FROM TMPALTCARDCICLO T "
                                 "WHERE T.CDCARDCICLO = CARDADIA.CDCARDCICLO AND T.CDSERVPADR = CARDADIA.CDSERVPADR "
                                 "AND T.NRCARDCICLO = CARDADIA.NRCARDCICLO)"),
                  {m_ctx.operatorCode, m_checks.now()});
        tx.commit();
        return true;
    }

private:
    CallContext &m_ctx;
    Db &m_db;
    CacheApplier &m_checks;
};

// Returns an empty text when the save is done and a message for the user when it is refused. The
// delta is read in full before any write, tried as a whole by SetApplier, and applied change by
// change if that gives up.
Reply updateCache(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::UpdateCache;
    Args a(params, L::ArgCount);
    const QString op = a.text(L::Operator);
    const QJsonValue deltaValue = a.at(L::Delta);
    // A parameter of the wrong kind is a fault of the call and not a message for the planner. Null
    // is accepted and counts as a delta without changes.
    if (!(deltaValue.isObject() || deltaValue.isNull()))
        throw RpcFault(rpccode::InvalidParams, QStringLiteral("Parâmetro 2 inválido: esperado o pacote de alterações."));
    if (const QString why = ctx.operatorMismatch(op); !why.isEmpty())
        return why;
    const QJsonObject delta = deltaValue.toObject();
    const QJsonArray changes = delta.value(QStringLiteral("changes")).toArray();
    // Nothing to save is a success; it returns before the header is examined, so an empty delta
    // may come without fields.
    if (changes.isEmpty())
        return QString();
    try {
        const DeltaColumns cols = deltaColumns(delta.value(QStringLiteral("fields")).toArray());
        QList<Change> deletes, modifies, inserts;
        // Sorts the changes by kind, keeping their order within each. A bad row or an unknown kind
        // throws here, before the database has been touched.
        for (const QJsonValue &cv : changes) {
            const QJsonObject c = cv.toObject();
            const QString kind = c.value(QStringLiteral("op")).toString();
            if (kind == QLatin1String("insert"))
                inserts.append({kind, {}, rowOf(c.value(QStringLiteral("row")), cols)});
            else if (kind == QLatin1String("modify"))
                modifies.append({kind, rowOf(c.value(QStringLiteral("old")), cols), rowOf(c.value(QStringLiteral("row")), cols)});
            else if (kind == QLatin1String("delete"))
                deletes.append({kind, rowOf(c.value(QStringLiteral("old")), cols), {}});
            else
                throw DeltaError(QStringLiteral("Tipo de alteração desconhecido nas alterações enviadas: \"%1\".").arg(kind.left(20)));
        }
        Db &db = ctx.db();
        {
            // Lives only for this attempt. The second pass makes its own applier, so days, columns
            // and dishes are read again and not taken from what was known before.
            CacheApplier checks(ctx);
            if (SetApplier(ctx, checks).apply(deletes, modifies, inserts))
                return QString();
        }
        // Some change fails a check (or met another save): change by change, in the same
        // order, names the first one that fails with its reason.
        Transaction tx(db);
        // If the obstacle has gone meanwhile, every change passes this time and the save is
        // committed below like any other.
        CacheApplier apply(ctx);
        // Deletes first, so a cell emptied and refilled in one save (a paste over a dish) works.
        for (const Change &c : deletes) apply.remove(c.old);
        for (const Change &c : modifies) apply.modify(c.old, c.row);
        for (const Change &c : inserts) apply.insert(c.row);
        // Runs after all the changes have passed, with the same time as the rows, and inside the
        // same transaction, so a refused save leaves no stamp on its days.
        stampDays(db, ctx.operatorCode, apply.now(), deletes, modifies, inserts);
        tx.commit();
    } catch (const DeltaError &e) {
        return e.text();   // the transaction (if any) has been rolled back
    }
    return QString();
}

} // namespace

// The handlers are local to this file's unnamed namespace; this table is how calls reach them,
// under the exact names given here.
void registerEditorMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("GetCardapio"), getCardapio);
    t.add(kCicloCard, QStringLiteral("GetStlPratos"), getStlPratos);
    t.add(kCicloCard, QStringLiteral("UpdateCache"), updateCache);
    t.add(kCicloCard, QStringLiteral("GetNrCardCiclo"), getNrCardCiclo);
}

} // namespace fsm::server
