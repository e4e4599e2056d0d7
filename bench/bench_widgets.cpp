// The platform's widgets over long lists (the dish list of a large kitchen has thousands of
// rows): opening the search dialog, narrowing it as the user types, the grid model's cell
// texts, and a lookup query filling its dataset from SQLite.

#include "platform/services/context.h"
#include "platform/widgets/datasetmodel.h"
#include "platform/net/localcache.h"
#include "platform/net/query.h"
#include "platform/widgets/search.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace fsm;

namespace {

// fillDishes picks from this list with % 10 and / 10, so its length and those divisors must change
// together.
const char *kWords[] = {"Arroz", "Feijão", "Frango", "Carne", "Peixe", "Salada", "Purê", "Legumes", "Sopa", "Torta"};

// Builds n rows in one packet and loads it once. Row 123 gets code "0000000123", name "Carne
// Frango nº 123" (123 % 10 = 3, 12 % 10 = 2) and cost 0.25 + 26 * 0.113 = 3.188. Word pairs repeat
// after 100 rows; the number keeps names distinct.
void fillDishes(DataSet &ds, int n)
{
    Packet p;
    p.addField(QStringLiteral("CDPRATO"), FieldType::String, 10);
    p.addField(QStringLiteral("NMPRATO"), FieldType::String, 40);
    p.addField(QStringLiteral("CUSTOTOT"), FieldType::Float);
    for (int i = 0; i < n; ++i)
        p.rows.append(Row{QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')),
                          QStringLiteral("%1 %2 nº %3").arg(QString::fromUtf8(kWords[i % 10]), QString::fromUtf8(kWords[(i / 10) % 10])).arg(i),
                          0.25 + (i % 97) * 0.113});
    ds.loadPacket(p);
    // Set after the load, because the field arrives with the packet.
    ds.fieldDef(QStringLiteral("CUSTOTOT")).displayFormat = QStringLiteral("#,##0.000");
}

void BM_SearchDialogOpen(benchmark::State &state)
{
    DataSet ds;
    fillDishes(ds, int(state.range(0)));
    for (auto _ : state) {
        // Built and destroyed inside the loop, so both count in the time; filling the dataset does
        // not.
        TfrmPesquisa dlg(ds, QStringLiteral("Prato"), false);
        benchmark::DoNotOptimize(dlg.visibleCount());
    }
    // Counts rows rather than dialogs, which makes the 1000 and 10000 runs comparable as rows per
    // second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SearchDialogOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SearchTypeAhead(benchmark::State &state)
{
    DataSet ds;
    fillDishes(ds, int(state.range(0)));
    TfrmPesquisa dlg(ds, QStringLiteral("Prato"), false);
    // Three steps narrow the list and the last clears the filter, so the cycle can repeat. The
    // reported time is an average over these unequal steps.
    const QStringList typed = {QStringLiteral("f"), QStringLiteral("fr"), QStringLiteral("fra"), QString()};
    int i = 0;
    for (auto _ : state) {
        dlg.setFilterText(typed.at(i++ % typed.size()));
        benchmark::DoNotOptimize(dlg.visibleCount());
    }
}
BENCHMARK(BM_SearchTypeAhead)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GridModelCells(benchmark::State &state)
{
    DataSet ds;
    fillDishes(ds, 10000);
    DataSetModel model;
    // The model gets a pointer to ds, which is declared first and so outlives it.
    model.setDataSet(&ds);
    // one screenful of a grid: 40 rows of every column, text and alignment, as a repaint asks
    int top = 0;
    for (auto _ : state) {
        for (int r = top; r < top + 40; ++r)
            for (int c = 0; c < model.columnCount(); ++c) {
                const QModelIndex idx = model.index(r, c);
                benchmark::DoNotOptimize(model.data(idx, Qt::DisplayRole));
                benchmark::DoNotOptimize(model.data(idx, Qt::TextAlignmentRole));
            }
        // Scrolls one screen per iteration. The start stays below 9900, so top + 39 never passes
        // the 10000 rows; after 9880 comes 9920 % 9900 = 20.
        top = (top + 40) % 9900;
    }
}
BENCHMARK(BM_GridModelCells)->Unit(benchmark::kMicrosecond);

void BM_QueryOpen(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    {
        // The inner block destroys db and q before removeDatabase, which Qt requires of a
        // connection being removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE FILIAL (CDFILIAL VARCHAR(4), NMFILIAL VARCHAR(30))"));
        // One transaction for all the inserts; otherwise SQLite would commit each row by itself.
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO FILIAL VALUES (?, ?)"));
        for (int i = 0; i < state.range(0); ++i) {
            // Four digits suffice up to 9999, the last row of the largest run, so text order
            // equals numeric order.
            q.addBindValue(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("Filial %1").arg(i));
            q.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    // the lookup as the local copy of the reference tables answers it
    LocalCache copy(path);
    TADOIBQuery qry;
    qry.SQL = QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE ((CDFILIAL = :P_CDFILIAL) OR (:P_TCDFILIAL = 'T')) ORDER BY CDFILIAL");
    // 'T' makes the OR true for every row, so P_CDFILIAL can stay without a value and the whole
    // table is returned.
    qry.ParamByName(QStringLiteral("P_TCDFILIAL")).setValue(QStringLiteral("T"));
    for (auto _ : state) {
        qry.Close();
        // qry supplies only the SQL text and the bound values; the rows come from the local copy
        // and go straight into its dataset.
        qry.dataSet().loadPacket(copy.answer(qry.SQL, qry.boundValues()).value());
        benchmark::DoNotOptimize(qry.dataSet().recordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    qry.Close();
}
BENCHMARK(BM_QueryOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of using the library's stock main, because widgets need a QApplication
// before the first benchmark runs.
int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    context().locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
