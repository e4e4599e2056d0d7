// DataSet against the same work done by hand on a std::vector of structs with
// QJsonDocument parsing: load a 100,000-row packet from JSON, filter it with a LIKE
// prefix, Locate by a two-field key, build the delta of 10,000 changes.
// After the runs it prints, for each pair, DataSet time / hand-written time.

#include "core/dataset.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace fsm;

namespace {

// Benchmarks come in pairs, one on DataSet and one on plain vectors, and both sides start from the
// same JSON text built once by packetJson(). The loaded and the changed data are function-local
// statics, so they are prepared once, outside the timed loops, although the library may call a
// benchmark function several times. The loaded DataSet is shared and mutable: a benchmark that
// sets a filter, an order or edits on it must undo them before returning. RatioReporter keeps the
// times that main turns into ratios.
constexpr int kRows = 100000;
// Must equal the sum of the edits, deletes and inserts made in changedDataSet() and
// changedVector(); Delta_DataSet checks it. The edit benchmarks touch every tenth row, so kChanges
// * 10 must not exceed kRows.
constexpr int kChanges = 10000;

const char *const kNames[] = {"ARROZ BRANCO", "ARROZ INTEGRAL", "FEIJÃO PRETO", "FEIJÃO CARIOCA", "BIFE ACEBOLADO",
                              "FRANGO GRELHADO", "SALADA VERDE", "PÃO D'ÁGUA", "SUCO DE LARANJA", "PUDIM DE LEITE"};

// Cycle cells: 100,000 rows = 1,667 days x 60 dish types.
const QByteArray &packetJson()
{
    static const QByteArray bytes = [] {
        Packet p;
        p.addField(QStringLiteral("NRCARDCICLO"), FieldType::String, 4);
        p.addField(QStringLiteral("CDTIPOPRAT"), FieldType::String, 2);
        p.addField(QStringLiteral("CDPRATO"), FieldType::String, 10);
        p.addField(QStringLiteral("NMPRATO"), FieldType::String, 40);
        p.addField(QStringLiteral("VRPERC"), FieldType::Float);
        p.addField(QStringLiteral("DTCARD"), FieldType::Date);
        p.addField(QStringLiteral("NRSEQ"), FieldType::Integer);
        const QDate start(2026, 1, 1);
        p.rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Row 125, for example: day 125 / 60 + 1 = 3 and type 125 % 60 + 1 = 6 give the key
            // 0003, 06; the dish is 875, the name FRANGO GRELHADO 28, VRPERC 25.5 and the date 3
            // January 2026. Day and type together are unique, so a key matches exactly one row.
            const int day = i / 60 + 1, type = i % 60 + 1;
            p.rows.append(Row{QStringLiteral("%1").arg(day, 4, 10, QLatin1Char('0')),
                              QStringLiteral("%1").arg(type, 2, 10, QLatin1Char('0')),
                              QStringLiteral("%1").arg(i * 7 % 5000, 10, 10, QLatin1Char('0')),
                              QString::fromUtf8(kNames[(i * 31) % 10]) + QStringLiteral(" %1").arg(i % 97),
                              double((i * 13) % 100) + 0.5, start.addDays(day - 1), qint64(i)});
        }
        return p.toJsonBytes();
    }();
    return bytes;
}

// --- the hand-written counterpart

struct Cell {
    QString day, type, dish, name;
    double perc = 0;
    // A double cannot tell null from 0, so the null is kept apart and cellJson() writes it back.
    bool percNull = false;
    QDate date;
    qint64 seq = 0;
};

// Columns are read by position, so the order must match the addField calls in packetJson(). The
// sequence numbers pass through a double, which is exact for values below 100,000.
std::vector<Cell> parseCells(const QByteArray &bytes)
{
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    const QJsonArray rows = o.value(QLatin1String("rows")).toArray();
    std::vector<Cell> out;
    out.reserve(size_t(rows.size()));
    for (const QJsonValue &rv : rows) {
        const QJsonArray r = rv.toArray();
        Cell c;
        c.day = r.at(0).toString();
        c.type = r.at(1).toString();
        c.dish = r.at(2).toString();
        c.name = r.at(3).toString();
        c.percNull = r.at(4).isNull();
        c.perc = r.at(4).toDouble();
        c.date = QDate::fromString(r.at(5).toString(), Qt::ISODate);
        c.seq = qint64(r.at(6).toDouble());
        out.push_back(std::move(c));
    }
    return out;
}

// Writes the columns in the order parseCells() reads them; a default QJsonValue is JSON null.
QJsonArray cellJson(const Cell &c)
{
    return QJsonArray{c.day, c.type, c.dish, c.name, c.percNull ? QJsonValue() : QJsonValue(c.perc),
                      c.date.toString(Qt::ISODate), c.seq};
}

// Shared by the filter, locate and edit benchmarks, so state left behind by one would be timed in
// the next.
DataSet &loadedDataSet()
{
    static DataSet ds(QStringLiteral("bench"));
    static bool loaded = false;
    if (!loaded) {
        ds.loadPacket(Packet::fromJsonBytes(packetJson()));
        loaded = true;
    }
    return ds;
}

const std::vector<Cell> &loadedCells()
{
    static const std::vector<Cell> cells = parseCells(packetJson());
    return cells;
}

// Two-field keys spread over the content.
std::vector<std::pair<QString, QString>> locateKeys()
{
    std::vector<std::pair<QString, QString>> keys;
    // The fixed seed gives the same 50 keys on each call, so both sides search for the same rows.
    // Row numbers become keys by the formula of packetJson(), so every key exists in the loaded
    // data.
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        const int row = int(rng() % kRows);
        keys.emplace_back(QStringLiteral("%1").arg(row / 60 + 1, 4, 10, QLatin1Char('0')),
                          QStringLiteral("%1").arg(row % 60 + 1, 2, 10, QLatin1Char('0')));
    }
    return keys;
}

// --- load

void Load_DataSet(benchmark::State &st)
{
    const QByteArray &bytes = packetJson();
    for (auto _ : st) {
        DataSet ds;
        ds.loadPacket(Packet::fromJsonBytes(bytes));
        benchmark::DoNotOptimize(ds.recordCount());
    }
}
BENCHMARK(Load_DataSet)->Unit(benchmark::kMillisecond);

void Load_Vector(benchmark::State &st)
{
    const QByteArray &bytes = packetJson();
    for (auto _ : st) {
        std::vector<Cell> cells = parseCells(bytes);
        benchmark::DoNotOptimize(cells.size());
    }
}
BENCHMARK(Load_Vector)->Unit(benchmark::kMillisecond);

// --- filter with a LIKE prefix

void Filter_DataSet(benchmark::State &st)
{
    DataSet &ds = loadedDataSet();
    ds.setFiltered(true);
    int n = 0;
    for (auto _ : st) {
        // Two filters take turns so that no iteration sets the text already in force. n = 0 picks
        // FEIJÃO, n = 1 ARROZ; each matches 2 of the 10 names, which is 20,000 of the 100,000
        // rows.
        ds.setFilter(n++ % 2 ? QStringLiteral("NMPRATO LIKE 'ARROZ%'") : QStringLiteral("NMPRATO LIKE 'FEIJÃO%'"));
        benchmark::DoNotOptimize(ds.recordCount());
    }
    ds.setFiltered(false);
    ds.setFilter(QString());
}
BENCHMARK(Filter_DataSet)->Unit(benchmark::kMillisecond);

void Filter_Vector(benchmark::State &st)
{
    const std::vector<Cell> &cells = loadedCells();
    std::vector<int> visible;
    int n = 0;
    for (auto _ : st) {
        const QString prefix = n++ % 2 ? QStringLiteral("ARROZ") : QStringLiteral("FEIJÃO");
        visible.clear();
        visible.reserve(cells.size());
        for (int i = 0; i < int(cells.size()); ++i)
            if (cells[size_t(i)].name.startsWith(prefix))
                visible.push_back(i);
        benchmark::DoNotOptimize(visible.size());
    }
}
BENCHMARK(Filter_Vector)->Unit(benchmark::kMillisecond);

// --- Locate by a two-field key (50 keys per iteration)

void Locate_DataSet(benchmark::State &st)
{
    DataSet &ds = loadedDataSet();
    const auto keys = locateKeys();
    const QString fields = QStringLiteral("NRCARDCICLO;CDTIPOPRAT");
    for (auto _ : st)
        for (const auto &k : keys)
            benchmark::DoNotOptimize(ds.locate(fields, {k.first, k.second}));
}
BENCHMARK(Locate_DataSet)->Unit(benchmark::kMillisecond);

void Locate_Vector(benchmark::State &st)
{
    const std::vector<Cell> &cells = loadedCells();
    const auto keys = locateKeys();
    for (auto _ : st)
        for (const auto &k : keys) {
            // A linear scan that stops at the first match: the key 0003, 06 is found at index 125,
            // after 126 rows. -1 would mean no match.
            int found = -1;
            for (int i = 0; i < int(cells.size()); ++i)
                if (cells[size_t(i)].day == k.first && cells[size_t(i)].type == k.second) {
                    found = i;
                    break;
                }
            benchmark::DoNotOptimize(found);
        }
}
BENCHMARK(Locate_Vector)->Unit(benchmark::kMillisecond);

// The same Locate when the order in force leads with the key (binary search).
void LocateIndexed_DataSet(benchmark::State &st)
{
    DataSet &ds = loadedDataSet();
    // Set before the loop, so that the loop times lookups and not this call. It is cleared
    // afterwards because Edit_DataSet addresses rows by position in the same data set.
    ds.setIndexFieldNames(QStringLiteral("NRCARDCICLO;CDTIPOPRAT"));
    const auto keys = locateKeys();
    const QString fields = QStringLiteral("NRCARDCICLO;CDTIPOPRAT");
    for (auto _ : st)
        for (const auto &k : keys)
            benchmark::DoNotOptimize(ds.locate(fields, {k.first, k.second}));
    ds.setIndexFieldNames(QString());
}
BENCHMARK(LocateIndexed_DataSet)->Unit(benchmark::kMillisecond);

// --- the delta of 10,000 changes (8,000 edits, 1,000 deletes, 1,000 inserts), as a packet
// and as the JSON sent to the server

DataSet &changedDataSet()
{
    static DataSet ds(QStringLiteral("changed"));
    static bool done = false;
    if (!done) {
        ds.loadPacket(Packet::fromJsonBytes(packetJson()));
        ds.disableControls();
        // Edits hit rows 0, 12, 24 up to 95,988; deletes hit 96 * i + 6, which leaves 6 when
        // divided by 12, so no row is both edited and deleted. In vectorDelta() such a row would
        // count once, as a delete, and the total would miss 10,000.
        for (int i = 0; i < 8000; ++i) {
            ds.setRecNo(i * 12);
            ds.edit();
            ds.setValue(QStringLiteral("NMPRATO"), QStringLiteral("ALTERADO %1").arg(i));
            ds.post();
        }
        // deletes of rows that were not edited, from the end so positions hold
        for (int i = 999; i >= 0; --i) {
            ds.setRecNo(i * 96 + 6);
            ds.remove();
        }
        for (int i = 0; i < 1000; ++i) {
            ds.append();
            ds.setValue(QStringLiteral("NRCARDCICLO"), QStringLiteral("9999"));
            ds.setValue(QStringLiteral("CDTIPOPRAT"), QStringLiteral("%1").arg(i % 60, 2, 10, QLatin1Char('0')));
            ds.setValue(QStringLiteral("NMPRATO"), QStringLiteral("NOVO %1").arg(i));
            ds.setValue(QStringLiteral("VRPERC"), 100.0);
            ds.post();
        }
        ds.enableControls();
        done = true;
    }
    return ds;
}

// current, orig and modified are parallel: a row added to or erased from one must be added to or
// erased from all three. original keeps its rows in place, so the positions stored in orig and
// deleted stay valid.
struct VectorLog {
    std::vector<Cell> original, current;
    std::vector<int> orig;          // original position of each current row, -1 new
    std::vector<char> modified;     // per current row
    std::vector<int> deleted;       // original positions
};

VectorLog &changedVector()
{
    static VectorLog log = [] {
        VectorLog l;
        l.original = loadedCells();
        l.current = l.original;
        for (int i = 0; i < int(l.current.size()); ++i)
            l.orig.push_back(i);
        l.modified.assign(l.current.size(), 0);
        // Repeats the changes of changedDataSet() at the same positions; if one is altered the
        // other must follow, or the two deltas are no longer comparable.
        for (int i = 0; i < 8000; ++i) {
            l.current[size_t(i * 12)].name = QStringLiteral("ALTERADO %1").arg(i);
            l.modified[size_t(i * 12)] = 1;
        }
        for (int i = 999; i >= 0; --i) {
            const size_t at = size_t(i * 96 + 6);
            // The original position is noted before the erase. Going down from 95,910, nothing at
            // or below this row has moved yet, so l.orig[at] still equals at.
            l.deleted.push_back(l.orig[at]);
            l.current.erase(l.current.begin() + long(at));
            l.orig.erase(l.orig.begin() + long(at));
            l.modified.erase(l.modified.begin() + long(at));
        }
        for (int i = 0; i < 1000; ++i) {
            Cell c;
            c.day = QStringLiteral("9999");
            c.type = QStringLiteral("%1").arg(i % 60, 2, 10, QLatin1Char('0'));
            c.name = QStringLiteral("NOVO %1").arg(i);
            c.perc = 100.0;
            l.current.push_back(c);
            l.orig.push_back(-1);
            // New rows stay unmodified: orig = -1 alone marks them as inserts.
            l.modified.push_back(0);
        }
        return l;
    }();
    return log;
}

struct CellChange {
    // 0 insert, 1 modify, 2 delete, which is also the index into kOps. An insert has an empty old,
    // a delete an empty row.
    int op;
    Cell old, row;
};

// Deletes come first, then edits, then inserts: 1,000 + 8,000 + 1,000 entries. Each edit pairs the
// original row, reached through orig, with its current state.
std::vector<CellChange> vectorDelta(const VectorLog &l)
{
    std::vector<CellChange> out;
    out.reserve(kChanges);
    for (int o : l.deleted)
        out.push_back({2, l.original[size_t(o)], {}});
    for (size_t i = 0; i < l.current.size(); ++i)
        if (l.orig[i] >= 0 && l.modified[i])
            out.push_back({1, l.original[size_t(l.orig[i])], l.current[i]});
    for (size_t i = 0; i < l.current.size(); ++i)
        if (l.orig[i] < 0)
            out.push_back({0, {}, l.current[i]});
    return out;
}

void Delta_DataSet(benchmark::State &st)
{
    DataSet &ds = changedDataSet();
    // With another count the two sides would do different amounts of work. After SkipWithError the
    // loop body is not entered.
    if (ds.changeCount() != kChanges)
        st.SkipWithError("wrong change count");
    for (auto _ : st) {
        const Packet d = ds.delta();
        benchmark::DoNotOptimize(d.changes.size());
    }
}
BENCHMARK(Delta_DataSet)->Unit(benchmark::kMillisecond);

void Delta_Vector(benchmark::State &st)
{
    const VectorLog &l = changedVector();
    for (auto _ : st) {
        const auto d = vectorDelta(l);
        benchmark::DoNotOptimize(d.size());
    }
}
BENCHMARK(Delta_Vector)->Unit(benchmark::kMillisecond);

void DeltaJson_DataSet(benchmark::State &st)
{
    DataSet &ds = changedDataSet();
    for (auto _ : st) {
        // delta() is called inside the loop, so the time covers building the delta as well as
        // serializing it, as in DeltaJson_Vector.
        const QByteArray b = ds.delta().toJsonBytes();
        benchmark::DoNotOptimize(b.size());
    }
}
BENCHMARK(DeltaJson_DataSet)->Unit(benchmark::kMillisecond);

void DeltaJson_Vector(benchmark::State &st)
{
    const VectorLog &l = changedVector();
    static const char *const kOps[] = {"insert", "modify", "delete"};
    for (auto _ : st) {
        QJsonArray changes;
        for (const CellChange &c : vectorDelta(l)) {
            QJsonObject o;
            o.insert(QLatin1String("op"), QLatin1String(kOps[c.op]));
            // An insert has no previous row to send and a delete no new one, so those keys are
            // left out.
            if (c.op != 0)
                o.insert(QLatin1String("old"), cellJson(c.old));
            if (c.op != 2)
                o.insert(QLatin1String("row"), cellJson(c.row));
            changes.append(o);
        }
        QJsonObject packet;
        packet.insert(QLatin1String("fields"), QJsonArray());
        packet.insert(QLatin1String("changes"), changes);
        const QByteArray b = QJsonDocument(packet).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(b.size());
    }
}
BENCHMARK(DeltaJson_Vector)->Unit(benchmark::kMillisecond);

// --- making the 10,000 edits themselves (edit / setValue / post against assigning a member)

void Edit_DataSet(benchmark::State &st)
{
    DataSet &ds = loadedDataSet();
    int round = 0;
    for (auto _ : st) {
        // The round number makes the text differ from what the previous iteration wrote, so each
        // edit changes the value. Rows 0, 10, 20 up to 99,990 are touched.
        const QString text = QStringLiteral("EDIT %1").arg(round++);
        ds.disableControls();
        for (int i = 0; i < kChanges; ++i) {
            ds.setRecNo(i * 10);
            ds.edit();
            ds.setValue(QStringLiteral("NMPRATO"), text);
            ds.post();
        }
        ds.enableControls();
    }
    // Drops the edits from the shared data set, outside the timed loop.
    ds.cancelUpdates();
}
BENCHMARK(Edit_DataSet)->Unit(benchmark::kMillisecond);

void Edit_Vector(benchmark::State &st)
{
    std::vector<Cell> cells = loadedCells();
    std::vector<char> modified(cells.size(), 0);
    int round = 0;
    for (auto _ : st) {
        const QString text = QStringLiteral("EDIT %1").arg(round++);
        for (int i = 0; i < kChanges; ++i) {
            cells[size_t(i * 10)].name = text;
            modified[size_t(i * 10)] = 1;
        }
        benchmark::DoNotOptimize(modified.data());
    }
}
BENCHMARK(Edit_Vector)->Unit(benchmark::kMillisecond);

// Collects the time per iteration of every run, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Real time per iteration by benchmark name, in the run's own unit: milliseconds here, since
    // all are registered with kMillisecond. With repetitions, a later run of the same name
    // replaces the earlier one.
    std::map<std::string, double> perIteration;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.iterations > 0 && !r.error_occurred)
                perIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nDataSet / std::vector of structs (goal: within 2x); Locate times are for 50 keys\n");
    const std::pair<const char *, const char *> pairs[] = {
        {"Load_DataSet", "Load_Vector"},         {"Filter_DataSet", "Filter_Vector"},
        {"Locate_DataSet", "Locate_Vector"},     {"LocateIndexed_DataSet", "Locate_Vector"},
        {"Delta_DataSet", "Delta_Vector"},       {"DeltaJson_DataSet", "DeltaJson_Vector"},
        {"Edit_DataSet", "Edit_Vector"},
    };
    // A benchmark left out by a filter flag or ended by an error has no entry, so its pair is
    // skipped; requiring a time above 0 guards the division. Times of 30 ms and 20 ms print a
    // ratio of 1.5.
    for (const auto &[a, b] : pairs) {
        const auto ia = reporter.perIteration.find(a), ib = reporter.perIteration.find(b);
        if (ia == reporter.perIteration.end() || ib == reporter.perIteration.end() || ib->second <= 0)
            continue;
        std::printf("  %-24s %10.3f ms  vs %-18s %10.3f ms   ratio %.3g\n", a, ia->second, b, ib->second,
                    ia->second / ib->second);
    }
    return 0;
}
