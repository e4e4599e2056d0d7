// The cost analysis screen driven as a user drives it: opened by its opener from an
// elaboration screen holding the module's context, its cycle range typed and left, its
// pages shown, its lists moved, against a small lookup database and a recording server
// that costs a fourteen-day school cycle.

#include "support/fakeserver.h"
#include "support/lookupdb.h"
#include "support/testmain.h"
#include "maintenance/realserver.h"

#include "cost/cli_pla10118.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"

#include "core/layouts.h"
#include "core/nutrients.h"
#include "core/packet.h"
#include "platform/services/busy.h"
#include "platform/services/context.h"
#include "platform/widgets/controls.h"
#include "platform/services/costtypes.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/net/query.h"
#include "platform/widgets/search.h"
#include "platform/widgets/barchart.h"
#include "platform/services/formatting.h"
#include "platform/report/report.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QImage>
#include <QMenu>
#include <functional>
#include <memory>
#include <optional>

using fsm::test::FakeServer;

namespace {

// Opens the cost analysis screen through its real opener, works its fields, pages and lists with
// keys and focus changes, and compares what it shows and which calls it sends with a small costed
// menu kept in tables here. The same functions that answer the calls also supply most expected
// values, so changing a table changes both sides. Each test prepares an elaboration screen first,
// since the analysis takes its context from it, then calls the opener, whose modal screen is
// handed to the test's own code and closed before the opener returns. Two tests replace the
// recording server by a real one.
const QString kCiclo = QStringLiteral("00012");
const QString kPadrao = QStringLiteral("00001");
const QString kFilAux = QStringLiteral("0001");
// Later than the end of the herbs' quotation in cotacao(), which is what makes that quotation
// outdated.
const QDate kReferencia(2027, 3, 1);
// Two whole weeks, so the weekdays run through twice; the last day is the one without dishes.
// Several expected texts hold this length as literals, such as "dias 001 a 014" and the occurrence
// count 13.
const int kDias = 14;

// The four messages are compared with the screen's dialogs character by character, accents and
// full stop included.
const QString kNExist = QStringLiteral("Ciclo informado não existe.");
const QString kInvalid = QStringLiteral("Ciclo inicial deve ser menor que o ciclo final.");
const QString kIniDeve = QStringLiteral("Ciclo inicial deve ser informado.");
const QString kFinDeve = QStringLiteral("Ciclo final deve ser informado.");

// ---- what the recording server costs: products, dishes, the cycle's days

struct Produto {
    // The text in arv is twelve digits without separators; the screen shows it in groups,
    // 010201000001 as 01.02.01.000001.
    QString cd, arv, nm, un;
    double custo;   // 0: the product has no cost
};
// One ingredient of a dish: produto is an index into produtos(), and qtde times that product's
// custo is what the line costs.
struct Linha {
    int produto;
    double qtde;
};
// A dish and its ingredient lines. Its cost is not stored but worked out by custoPrato, so the
// recipe and the price cannot drift apart.
struct Prato {
    QString cd, nm;
    QList<Linha> linhas;
};

// The position in this list is what the recipes refer to, and cotacao() takes the herbs at index
// 12, so a new product belongs at the end. The entries at 2 and 12 cost nothing and are the ones
// the zero cost page must find.
const QList<Produto> &produtos()
{
    // Static, so the list is built on the first call and the returned reference stays valid
    // between calls.
    static const QList<Produto> p{
        {"0000000101", "010101000001", "Arroz agulhinha tipo 1", "KG", 5.20},
        {"0000000102", "010102000003", "Feijão carioca tipo 1", "KG", 8.90},
        {"0000000103", "010201000001", "Sal refinado iodado", "KG", 0.0},
        {"0000000104", "010202000002", "Óleo de soja", "LT", 7.90},
        {"0000000105", "020101000004", "Filé de peito de frango", "KG", 18.90},
        {"0000000106", "020102000001", "Coxão mole bovino", "KG", 39.50},
        {"0000000107", "020103000002", "Filé de tilápia", "KG", 44.00},
        {"0000000108", "030101000005", "Alface crespa", "UN", 2.80},
        {"0000000109", "030102000007", "Tomate italiano", "KG", 7.40},
        {"0000000110", "030201000003", "Cenoura", "KG", 4.60},
        {"0000000111", "040101000001", "Leite condensado", "KG", 21.30},
        {"0000000112", "040201000009", "Banana prata", "KG", 6.10},
        {"0000000113", "010203000004", "Ervas finas desidratadas", "KG", 0.0},
    };
    return p;
}

// Positions carry meaning here: 0 and 1 are the rice and beans of each day with dishes, 2 to 4 the
// main dishes, 5 and 6 the sides, 7 and 8 the desserts. The rotation in pratosDoDia() counts on
// these blocks.
const QList<Prato> &pratos()
{
    static const QList<Prato> p{
        {"0101000001", "Arroz branco", {{0, 0.080}, {2, 0.001}, {3, 0.004}}},
        {"0102000003", "Feijão carioca", {{1, 0.050}, {2, 0.001}, {3, 0.002}}},
        {"0201000012", "Frango grelhado com ervas", {{4, 0.150}, {12, 0.001}, {3, 0.005}}},
        {"0201000020", "Carne assada ao molho madeira", {{5, 0.140}, {3, 0.006}}},
        {"0202000015", "Peixe ao molho de coco", {{6, 0.130}, {2, 0.001}}},
        {"0301000004", "Salada de alface e tomate", {{7, 0.100}, {8, 0.060}}},
        {"0302000008", "Legumes no vapor", {{9, 0.080}}},
        {"0401000002", "Pudim de leite", {{10, 0.045}}},
        {"0402000006", "Banana prata", {{11, 0.120}}},
    };
    return p;
}

// Sums quantity times price over the recipe. Rice gives 0.080 * 5.20 + 0.001 * 0 + 0.004 * 7.90 =
// 0.4476; the salt adds nothing because its price is zero.
double custoPrato(const Prato &p)
{
    double t = 0;
    for (const Linha &l : p.linhas)
        t += l.qtde * produtos().at(l.produto).custo;
    return t;
}

// The dishes of a day: rice, beans, a main dish, a side, a dessert; the last day has none.
QList<int> pratosDoDia(int dia)
{
    // The empty day gives the tests a day with cost 0, a dish list without rows and a chart bar
    // without height.
    if (dia == kDias)
        return {};
    // Days count from 1. Day 1 gives 0, 1, 2, 5, 7 and day 2 gives 0, 1, 3, 6, 8; the main dish
    // repeats after three days, side and dessert change together every other day. The rice comes
    // first on each of these days, which the dish page tests need when they expect no new product
    // fetch after a change of day.
    return {0, 1, 2 + (dia - 1) % 3, 5 + (dia - 1) % 2, 7 + (dia - 1) % 2};
}

// Adds the dishes of the day: 5.4654 for day 1 and 0 for the last day, whose list is empty. The
// server's answers and the tests' expectations both come from here.
double custoDia(int dia)
{
    double t = 0;
    for (int p : pratosDoDia(dia))
        t += custoPrato(pratos().at(p));
    return t;
}

// Makes a dataset packet from field definitions and rows. The values of a row must stand in the
// order of the fields, as nothing here matches them by name. String fields get a width of 50,
// other types, FixedString among them, get 0.
fsm::Packet packet(const QList<QPair<QString, fsm::FieldType>> &fields, const QList<QVariantList> &rows)
{
    fsm::Packet p;
    for (const auto &f : fields)
        p.addField(f.first, f.second, f.second == fsm::FieldType::String ? 50 : 0);
    p.rows = rows;
    return p;
}

using FT = fsm::FieldType;

// Answers the day list: the day as text of three digits and its weekday as a number. The weekday
// is (d - 1) % 7 + 1, so day 1 is 1, day 7 is 7 and day 8 starts again at 1; the screen shows 1 as
// Sunday.
QJsonValue nrCardCiclo(int dias)
{
    QList<QVariantList> rows;
    for (int d = 1; d <= dias; ++d)
        rows.append({QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')), double((d - 1) % 7 + 1)});
    return FakeServer::ok(packet({{"NRCARDCICLO", FT::String}, {"NRDIASEMCICLO", FT::Float}}, rows));
}

// One row per day from first to last, both included. A range with first above last gives a packet
// with its fields and no rows, which the tests use as analiseCusto(1, 0) for an analysis without
// days.
QJsonValue analiseCusto(int first, int last)
{
    QList<QVariantList> rows;
    // CUSTOTOTAL and CUSTO carry the same figure. The day appears twice, as a number and as the
    // text of three digits that the screen shows.
    for (int d = first; d <= last; ++d)
        rows.append({double(d), custoDia(d), custoDia(d), QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0'))});
    return FakeServer::ok(packet({{"DIACICLO", FT::Float}, {"CUSTOTOTAL", FT::Float}, {"CUSTO", FT::Float},
                                  {"NRCARDCICLO", FT::String}},
                                 rows));
}

// Gives one row with the sum over the range, 0 for the last day alone. It adds the same daily
// costs as analiseCusto, so the total on the bottom bar agrees with the list of days.
QJsonValue custoCiclo(int first, int last)
{
    double t = 0;
    for (int d = first; d <= last; ++d)
        t += custoDia(d);
    return FakeServer::ok(packet({{"CUSTOTOTAL", FT::Float}}, {{t}}));
}

// Lists the dishes of the whole range at once, ordered by day and then by place in the day. The
// screen gets the days it did not ask for singly, and narrows the list to the current day without
// another call.
QJsonValue materiaPrato(int first, int last)
{
    // Occurrences are counted in a first pass, because each row carries the count for the whole
    // range: over the fourteen days the rice gets 13 on its first row already.
    QHash<int, int> ocorr;
    for (int d = first; d <= last; ++d)
        for (int p : pratosDoDia(d))
            ++ocorr[p];
    QList<QVariantList> rows;
    // NRCARDCICLO is a number in this answer, while the day list and the analysis give it as text
    // of three digits, so the screen has to match 1 with "001".
    for (int d = first; d <= last; ++d)
        for (int p : pratosDoDia(d))
            rows.append({pratos().at(p).cd, pratos().at(p).nm, custoPrato(pratos().at(p)), double(ocorr.value(p)),
                         double(d), kFilAux});
    return FakeServer::ok(packet({{"CDPRATO", FT::String}, {"NMPRATO", FT::String}, {"CUSTOTOT", FT::Float},
                                  {"OCORRENCIA", FT::Float}, {"NRCARDCICLO", FT::Float}, {"CDFILAUXPRAT", FT::String}},
                                 rows));
}

// Looks the dish up by its code and gives one row per ingredient. A code that no dish has, the
// empty one included, gives the fields without rows; the screen asks with an empty code on the day
// without dishes.
QJsonValue materiaProduto(const QString &cdPrato)
{
    QList<QVariantList> rows;
    for (const Prato &p : pratos()) {
        if (p.cd != cdPrato)
            continue;
        for (const Linha &l : p.linhas) {
            const Produto &pr = produtos().at(l.produto);
            rows.append({p.cd, kFilAux, pr.cd, pr.arv, pr.nm, pr.un, pr.un, l.qtde, QStringLiteral("P"), pr.custo,
                         l.qtde * pr.custo});
        }
    }
    return FakeServer::ok(packet({{"CDPRATO", FT::String}, {"CDFILAUXPRAT", FT::String}, {"CDPRODUTO", FT::String},
                                  {"CDARVPROD", FT::String}, {"NMPRODUTO", FT::String}, {"SGUNIDPROD", FT::String},
                                  {"SGUNIDRECE", FT::String}, {"QTDERECE", FT::Float}, {"TIPO", FT::FixedString},
                                  {"CUSTOUNIT", FT::Float}, {"CUSTOTOT", FT::Float}},
                                 rows));
}

// Products used on each day of the range with their gross quantity, those without cost.
QJsonValue custoZero(int first, int last)
{
    QList<QVariantList> rows;
    for (int d = first; d <= last; ++d) {
        // The map is sorted by its key, so within a day the salt, 010201000001, comes before the
        // herbs, 010203000004. The tests read row 0 and depend on that order.
        QMap<QString, QPair<int, double>> doDia;   // by product tree code
        for (int p : pratosDoDia(d))
            for (const Linha &l : pratos().at(p).linhas)
                if (produtos().at(l.produto).custo == 0.0) {
                    // A first access creates the entry with quantity 0, and later lines of the
                    // same product add to it. On day 1 the salt of the rice and of the beans makes
                    // 0.001 + 0.001 = 0.002.
                    auto &e = doDia[produtos().at(l.produto).arv];
                    e.first = l.produto;
                    e.second += l.qtde;
                }
        for (auto it = doDia.begin(); it != doDia.end(); ++it) {
            const Produto &pr = produtos().at(it->first);
            rows.append({QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')), pr.arv, pr.cd, pr.nm, 0.0, it->second});
        }
    }
    return FakeServer::ok(packet({{"NRCARDCICLO", FT::String}, {"CDARVPROD", FT::String}, {"CDPRODUTO", FT::String},
                                  {"NMPRODUTO", FT::String}, {"CUSTOPROD", FT::Float}, {"QTDEBRUTA", FT::Float}},
                                 rows));
}

// Every fifth day serves a juice that has no recipe.
QJsonValue pratoSemReceita(int first, int last)
{
    // The juice is in neither pratos() nor pratosDoDia(), so it appears in this answer alone and
    // does not change a cost. Over the full cycle the rule d % 5 == 0 picks days 5 and 10, and
    // over days 6 to 9 it picks none.
    QList<QVariantList> rows;
    for (int d = first; d <= last; ++d)
        if (d % 5 == 0)
            rows.append({QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')), QStringLiteral("BE"), QStringLiteral("Bebida"),
                         kFilAux, QStringLiteral("0501000001"), QStringLiteral("Suco de laranja natural")});
    return FakeServer::ok(packet({{"NRCARDCICLO", FT::String}, {"CDTIPOPRAT", FT::String}, {"NMTIPOPRAT", FT::String},
                                  {"CDFILAUXPRAT", FT::String}, {"CDPRATO", FT::String}, {"NMPRATO", FT::String}},
                                 rows));
}

// The herbs' last quotation ended at the end of January.
QJsonValue cotacao(int first, int last)
{
    QList<QVariantList> rows;
    // Only days that serve dish 2, the chicken with herbs, get a row: 1, 4, 7, 10 and 13.
    for (int d = first; d <= last; ++d)
        if (pratosDoDia(d).contains(2)) {
            // Index 12 is the herbs, which the recipe of dish 2 uses.
            const Produto &pr = produtos().at(12);
            rows.append({QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')), pr.arv, pr.cd, pr.nm, 0.001, 95.0,
                         QDateTime(QDate(2026, 11, 1), QTime(0, 0)), QDateTime(QDate(2027, 1, 31), QTime(0, 0))});
        }
    return FakeServer::ok(packet({{"NRCARDCICLO", FT::String}, {"CDARVPROD", FT::String}, {"CDPRODUTO", FT::String},
                                  {"NMPRODUTO", FT::String}, {"QTDEBRUTA", FT::Float}, {"CUSTOPROD", FT::Float},
                                  {"DTCUSTOSUP", FT::DateTime}, {"DTFINCUSTSUP", FT::DateTime}},
                                 rows));
}

// The numbers have gaps, so a type's number is not its position in the list: 44 stands at position
// 3. indexOfTipo does that translation.
QJsonValue tiposCusto()
{
    return FakeServer::ok(packet({{"NRTIPOCUSTO", FT::Integer}, {"NMTIPOCUSTO", FT::String}},
                                 {{1, QStringLiteral("Custo Médio")},
                                  {2, QStringLiteral("Último Custo")},
                                  {6, QStringLiteral("Cotação Vigente")},
                                  {44, QStringLiteral("Cotação Média")},
                                  {48, QStringLiteral("Menor Cotação")}}));
}

// Finds the position of a cost type by its number in the list the program holds. setupElab uses
// the result as a combo box index, so the combo must be filled in the same order. A number not
// found gives -1, which leaves a combo box without a selection.
int indexOfTipo(int numero)
{
    // The qualified name matters: the function of the same name above gives the server's answer,
    // this one the program's list.
    const auto list = fsm::tiposCusto();
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).numero == numero)
            return i;
    return -1;
}

// Installs the standard answers. Ranges are read by position, and the position differs between
// methods: the days are at 3 and 4 for the analysis and the cycle cost, at 4 and 5 for the dishes,
// at 1 and 2 for zero cost and missing recipes, at 2 and 3 for the quotations. The other arguments
// do not affect the answers; the tests look at them in the recorded calls.
void scriptServer(FakeServer &server)
{
    // The helper is captured by value in the handlers below, because they run long after this
    // function has returned.
    auto i = [](const FakeServer::Call &c, int k) { return c.params.at(k).toInt(); };
    server.on(QStringLiteral("ListaTipoCusto"), [](const FakeServer::Call &) { return tiposCusto(); });
    // The day list has fourteen days whatever cycle and pattern are asked for, so tests can pass
    // other codes without more data.
    server.on(QStringLiteral("GetNrCardCiclo"), [](const FakeServer::Call &) { return nrCardCiclo(kDias); });
    server.on(QStringLiteral("GetAnaliseCusto"), [i](const FakeServer::Call &c) { return analiseCusto(i(c, 3), i(c, 4)); });
    server.on(QStringLiteral("GetCustoCiclo"), [i](const FakeServer::Call &c) { return custoCiclo(i(c, 3), i(c, 4)); });
    server.on(QStringLiteral("GetMateriaPrato"), [i](const FakeServer::Call &c) { return materiaPrato(i(c, 4), i(c, 5)); });
    // Position 3 holds the dish code here, not a day.
    server.on(QStringLiteral("GetMateriaProdutoPrato"),
              [](const FakeServer::Call &c) { return materiaProduto(c.params.at(3).toString()); });
    server.on(QStringLiteral("GetCustoZero"), [i](const FakeServer::Call &c) { return custoZero(i(c, 1), i(c, 2)); });
    server.on(QStringLiteral("GetPratoSemReceita"), [i](const FakeServer::Call &c) { return pratoSemReceita(i(c, 1), i(c, 2)); });
    server.on(QStringLiteral("GetCotacaoDesatualizada"),
              [i](const FakeServer::Call &c) { return cotacao(i(c, 2), i(c, 3)); });
}

// Branches 0001 and 0002.
QString createLookupDatabase(const QString &folder)
{
    // Creates the SQLite file with the cycle and the two branches the tests name, and returns it
    // in the form useLookupDatabase takes. A failure ends the program, since no test could go on
    // without the file.
    const QString file = folder + QStringLiteral("/lookup.sqlite");
    {
        // The inner block makes the connection and query objects go out of scope before
        // removeDatabase, which Qt requires: a connection still held by an object would be
        // reported as in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("costtest-setup"));
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot create the lookup database: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        for (const char *s : {"CREATE TABLE CARDCICLO (CDCARDCICLO CHAR(5) PRIMARY KEY, NMCARDCICLO VARCHAR(40))",
                              "INSERT INTO CARDCICLO VALUES ('00012', 'Ciclo Escolar')",
                              "CREATE TABLE FILIAL (CDFILIAL CHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30))",
                              "INSERT INTO FILIAL VALUES ('0001', 'Cozinha Central')",
                              "INSERT INTO FILIAL VALUES ('0002', 'Hospital Santa Luzia')"})
            if (!q.exec(QString::fromUtf8(s)))
                qFatal("lookup database: %s", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("costtest-setup"));
    return QStringLiteral("sqlite:") + file;
}

// A day number as the screen writes it, padded to three digits: 5 becomes "005".
QString day(int d)
{
    return QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0'));
}

// Turns expected values into JSON with the same conversion the calls use, so a date compares as
// its ISO text. Because both sides share the conversion, the opening test also checks two values
// in their raw form.
QJsonArray args(const QVariantList &values)
{
    QJsonArray a;
    for (const QVariant &v : values)
        a.append(fsm::toJsonArg(v));
    return a;
}

// What a test may vary about the opening. The defaults are a cost branch other than the user's own
// and cost type 44, for which the quotation page is enabled.
struct Options {
    QString filiCust = QStringLiteral("0002");   // the elaboration screen's cost branch
    QString nmFiliCust = QStringLiteral("Hospital Santa Luzia");
    int tipoCusto = 44;
    QDate referencia = kReferencia;
    QString ciclo = kCiclo;
    QString padrao = kPadrao;
    std::function<void(FakeServer &)> script;   // the test's own answers, after the standard ones
};

} // namespace

// Each test body runs inside the opener's modal call, passed as a function to run(). Functions
// whose names end in _data give the rows for the test of the same name, and init and cleanup run
// around every row, so no row sees the server, the dialogs or the elaboration screen of another.
class TestAnaliseCusto : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingTakesOverTheContext_data();
    void openingTakesOverTheContext();
    void costsTheEditorsCycle();
    void costBranchCanBeTyped();
    void costTypeEnablesTheQuotationPage_data();
    void costTypeEnablesTheQuotationPage();
    void typedDay_data();
    void typedDay();
    void typingClearsTheWeekday();
    void pickingADayFromTheList();
    void rangeValidation_data();
    void rangeValidation();
    void clickingAPageChecksTheDaysBeingTyped();
    void eachPageFetchesOnItsFirstShowing();
    void dishPageFollowsTheDayAndTheDish();
    void dishPageCatchesUpWithTheDay();
    void analysisWithoutDaysDisablesTheDishPage();
    void zeroCostPageListsDishesWithoutRecipe();
    void chartShowsTheDaysAndChoosesOne();
    void reportHoldsThePagesRows_data();
    void reportHoldsThePagesRows();
    void printCommands();
    void shownNumbers_data();
    void shownNumbers();
    void listsRefuseChanges_data();
    void listsRefuseChanges();
    void busyIndicatorDuringFetches();
    void refusalShownWithTheIndicatorOff_data();
    void refusalShownWithTheIndicatorOff();
    void emptyReferenceDateIsReported();
    void failedAnalysisKeepsWhatWasShown();
    void failedDayListOpensNoScreen();
    void ownConnectionLivesWithTheScreen();
    void escapeCloses();
    void realServerCostsTheCycle();
    void realServerNutrientPage();
    void screenshots();

private:
    // Opens the screen through its opener, lets drive work on it shown and active, closes it.
    void run(const std::function<void(pla::TfrmAnaliseCusto &)> &drive, const Options &o = Options());
    // Builds the elaboration screen the opener reads from and scripts the server. Called by run(),
    // and directly by tests that need to call the opener themselves.
    void setupElab(const Options &o);
    static void focusOn(QWidget *w);
    static void leaveTo(QWidget *w);   // leaves the header for w
    static void showPage(pla::TfrmAnaliseCusto &s, QWidget *page);
    QStringList methodsSince(int from) const;
    QStringList errors() const { return fsm::test::dialogs().texts(fsm::MsgKind::Error); }

    // Holds the lookup database and the files the report tests write; the folder goes away with
    // the test object.
    QTemporaryDir m_dir;
    QString m_database;
    // Null in the tests over a real server; setupElab takes that as the sign to script nothing.
    std::unique_ptr<FakeServer> m_server;
    // Owns the elaboration screen, to which pla::frmElabCiclo points without owning it. It has to
    // outlive the analysis screen opened over it.
    std::unique_ptr<pla::TfrmElabCiclo> m_elab;
};

void TestAnaliseCusto::initTestCase()
{
    // The lookup file is written once, as the tests read it without changing it; init() selects it
    // anew for each test.
    m_database = createLookupDatabase(m_dir.path());
}

void TestAnaliseCusto::init()
{
    // The context is global, so every value the screen depends on is set again here. FiliProc is
    // the branch costed when the elaboration screen has none, and the host and port must come back
    // in the recorded calls.
    auto &c = fsm::context();
    c.Operador = QStringLiteral("DIETISTA");
    c.FiliProc = QStringLiteral("0001");
    c.ModuFili = false;
    c.KeepConnected = false;
    c.WebURL = QStringLiteral("127.0.0.9");
    c.WebPort = 9123;
    fsm::test::useLookupDatabase(m_database);
    // Closes the lookup connection after the database has been chosen, so that a connection from
    // an earlier test is not carried into this one.
    fsm::TADOIBQuery::closeConnection();
    // Clears messages and prepared answers of the test before, since the assertions compare the
    // complete list of errors.
    fsm::test::dialogs().reset();
    m_server = std::make_unique<FakeServer>();
    scriptServer(*m_server);
}

void TestAnaliseCusto::cleanup()
{
    // The elaboration screen goes first, while the server its connections belong to still exists.
    m_elab.reset();
    // The global pointer and its flag are cleared right after the screen is destroyed, so that
    // nothing can follow a pointer to a deleted form.
    pla::frmElabCiclo = nullptr;
    pla::boElabCriado = false;
    // A test also fails for what the dialog recorder noted as a failure while it ran.
    QCOMPARE(fsm::test::dialogs().failures(), QStringList());
    m_server.reset();
}

void TestAnaliseCusto::setupElab(const Options &o)
{
    m_elab = std::make_unique<pla::TfrmElabCiclo>();
    pla::frmElabCiclo = m_elab.get();
    pla::boElabCriado = true;
    // The fields are found by object name and filled directly, as if a cycle were loaded. A
    // renamed field would give a null pointer here.
    m_elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(o.ciclo);
    m_elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText(o.padrao);
    m_elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->setText(QStringLiteral("Ciclo Escolar"));
    m_elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->setText(QStringLiteral("Almoço"));
    m_elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->setText(o.filiCust);
    m_elab->findChild<QLineEdit *>(QStringLiteral("edtNmFiliCust"))->setText(o.nmFiliCust);
    m_elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->setDate(o.referencia);
    // The cost types come from the server through this connection, so it is open just for the
    // call.
    m_elab->netCustProd->Open();
    m_elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->addItems(fsm::ListaTipoCusto(*m_elab->netCustProd));
    m_elab->netCustProd->Close();
    // Comes after the list has been loaded, because both the combo's items and indexOfTipo depend
    // on it.
    m_elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->setCurrentIndex(indexOfTipo(o.tipoCusto));
    if (!m_server)
        return;   // a real server answers
    // Forgets the call for the cost types made just above, so the recorded calls start with those
    // of the opener. The opening test compares that list from its first entry.
    m_server->reset();
    // The standard answers are installed again after the reset and before the test's own, so that
    // a handler from o.script replaces the standard one for the same method.
    scriptServer(*m_server);
    if (o.script)
        o.script(*m_server);
}

void TestAnaliseCusto::run(const std::function<void(pla::TfrmAnaliseCusto &)> &drive, const Options &o)
{
    // The screens and the scripted server have to be ready before the opener is called, since the
    // opener fetches the day list and the screen its costs at once.
    setupElab(o);
    bool driven = false;
    // The function given here takes the place of the modal loop and runs while the opener is
    // waiting. That is why it may capture the locals by reference: the opener returns before they
    // go out of scope.
    fsm::test::dialogs().modal([&](QDialog &d) {
        auto *screen = qobject_cast<pla::TfrmAnaliseCusto *>(&d);
        // Another dialog is refused and leaves driven false, so the check after the opener reports
        // the failure.
        if (!screen) {
            qWarning("unexpected modal screen %s", d.metaObject()->className());
            return int(QDialog::Rejected);
        }
        // No modal loop shows the screen in the tests, so it is shown here. It must also be the
        // active window, or focus changes and key presses would not reach its fields.
        screen->show();
        if (!QTest::qWaitForWindowActive(screen))
            qWarning("the cost analysis did not become active");
        driven = true;
        // A failed check inside drive returns from that function only; the closing below still
        // takes place and the opener can finish.
        drive(*screen);
        // Some tests close the screen themselves, with Escape or by calling Close, and it is not
        // closed twice.
        if (!screen->isClosed())
            screen->Close();
        return int(QDialog::Rejected);
    });
    // Returns after the function above has run. The opener gets the same cycle and pattern as the
    // elaboration screen; a test that needs them to differ calls the opener itself.
    pla::CriaAnaliseCusto(kFilAux, o.ciclo, o.padrao, o.filiCust, o.nmFiliCust);
    // Without this check a test whose body was never reached would pass.
    QVERIFY2(driven, "the opener showed no screen");
    QCOMPARE(pla::frmAnaliseCusto, nullptr);   // the screen is gone with its opener
}

// Gives w the focus and lets events run until it has it. The reason is not Tab, in contrast to
// leaveTo, which stands for the user moving on.
void TestAnaliseCusto::focusOn(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w->hasFocus());
}

// Moves on as the Tab key would. It does not wait for w to have the focus, because a failed check
// may put it back into the field; the tests look at that themselves. The fetches run within this
// call, so the recorded calls can be compared right after it.
void TestAnaliseCusto::leaveTo(QWidget *w)
{
    w->setFocus(Qt::TabFocusReason);
}

// Requires the page to be enabled and to be the active one afterwards, so a screen that refuses
// the change fails here. The page's fetch has taken place when this returns.
void TestAnaliseCusto::showPage(pla::TfrmAnaliseCusto &s, QWidget *page)
{
    QVERIFY(s.pgcPadrao->isPageEnabled(page));
    s.pgcPadrao->setActivePage(page);
    QCOMPARE(s.pgcPadrao->activePage(), page);
}

// The names of the calls recorded after the first from ones. Tests take the number of calls before
// an action and pass it here; an action without calls gives an empty list.
QStringList TestAnaliseCusto::methodsSince(int from) const
{
    return m_server->methods().mid(from);
}

// ---------------------------------------------------------------- opening

void TestAnaliseCusto::openingTakesOverTheContext_data()
{
    // The first two columns are what the elaboration screen and the editor have, the last two what
    // the header must show.
    QTest::addColumn<QString>("filiCust");
    QTest::addColumn<QString>("nmFiliCust");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("branchName");
    QTest::newRow("cost branch chosen") << "0002" << "Hospital Santa Luzia" << "0002" << "Hospital Santa Luzia";
    // without a cost branch on the elaboration screen the user's own branch is costed,
    // whatever the editor passed
    QTest::newRow("no cost branch") << "" << "" << "0001" << "Cozinha Central";
}

void TestAnaliseCusto::openingTakesOverTheContext()
{
    QFETCH(QString, filiCust);
    QFETCH(QString, nmFiliCust);
    QFETCH(QString, branch);
    QFETCH(QString, branchName);
    Options o;
    o.filiCust = filiCust;
    o.nmFiliCust = nmFiliCust;
    // The editor passes a name that belongs to no branch here, so the expected Cozinha Central can
    // only have been looked up for the user's branch.
    if (filiCust.isEmpty()) {
        // the editor's copy of the branch is what it had when it loaded
        o.nmFiliCust = QStringLiteral("Ignorada");
    }
    run([&](pla::TfrmAnaliseCusto &s) {
        QCOMPARE(s.windowTitle(), QStringLiteral("Análise de Custos — Ciclo 00012, Padrão 00001"));
        QCOMPARE(s.screenCode(), QStringLiteral("PLA10118"));
        QCOMPARE(pla::stCdFilAuxPrato, kFilAux);
        QCOMPARE(pla::stCodCiclo, kCiclo);
        QCOMPARE(pla::stCodPadCiclo, kPadrao);
        // The global keeps the branch as passed, empty in the second row, although the header then
        // shows 0001.
        QCOMPARE(pla::stFiliCusto, filiCust);
        QCOMPARE(pla::intTipoCusto, 44);
        QCOMPARE(pla::intUltimoDiaCiclo, kDias);
        QCOMPARE(pla::frmAnaliseCusto, &s);

        QCOMPARE(s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial"))->text(), branch);
        QCOMPARE(s.findChild<QLineEdit *>(QStringLiteral("edtNmFilial"))->text(), branchName);
        QCOMPARE(s.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteDataReferencia"))->text(), QStringLiteral("01/03/2027"));
        // The reference date is taken over from the elaboration screen and cannot be changed here,
        // unlike the cost branch.
        QVERIFY(!s.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteDataReferencia"))->isEnabled());
        QCOMPARE(s.findChild<QLineEdit *>(QStringLiteral("edtTipoCusto"))->text(), QStringLiteral("Cotação Média"));
        QVERIFY(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->text().isEmpty());
        QVERIFY(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->text().isEmpty());
        QCOMPARE(s.pgcPadrao->activePage(), s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")));
        QCOMPARE(s.cdsAnaliseCusto.recordCount(), kDias);

        // the day list on the shared connection, released at once; the costs on the
        // screen's own connection, the whole cycle while the range is empty
        QCOMPARE(m_server->methods(),
                 QStringList({"GetNrCardCiclo", "GetAnaliseCusto", "GetCustoCiclo"}));
        const auto calls = m_server->calls();
        // The two server names differ in the case of the first letters, which tells the shared
        // connection of the day list from the screen's own connection.
        QCOMPARE(calls.at(0).server, QStringLiteral("Pla10100.rdmCicloCard"));
        QCOMPARE(calls.at(0).params, args({kCiclo, kPadrao}));
        // The entry counts the users of the shared connection: back at 0, it has been released
        // and, as the next line checks, closed.
        QCOMPARE(m_elab->stlConexoes, QStringList({"netElabCiclo=0"}));
        QVERIFY(!m_elab->netElabCiclo->Connected());
        const QJsonArray expected = args({branch, kFilAux, kCiclo, 1, kDias, kPadrao, kReferencia, 44});
        // The analysis and the cycle total take the same eight arguments in the same order, with 1
        // and the last day standing for the empty range.
        for (int i : {1, 2}) {
            QCOMPARE(calls.at(i).server, QStringLiteral("PLA10100.rdmCicloCard"));
            QCOMPARE(calls.at(i).params, expected);
            QCOMPARE(calls.at(i).host, QStringLiteral("127.0.0.9"));
            QCOMPARE(calls.at(i).port, 9123);
        }
        // Checks the raw JSON, which the comparison with args() cannot do since both sides are
        // converted alike: the date must be ISO text and the day a number, not a string.
        QCOMPARE(calls.at(1).params.at(6).toString(), QStringLiteral("2027-03-01"));
        QVERIFY(calls.at(1).params.at(3).isDouble());
        QVERIFY(errors().isEmpty());
    }, o);
}

// The elaboration screen may have moved on to another cycle since the editor opened: every
// fetch is for the editor's cycle and pattern.
void TestAnaliseCusto::costsTheEditorsCycle()
{
    Options o;
    o.ciclo = QStringLiteral("00001");   // what the elaboration screen shows now
    o.padrao = QStringLiteral("00001");
    // Copied out of the dialog function, because the screen no longer exists when the opener has
    // returned.
    QString title;
    setupElab(o);
    // The dialog is driven without run(), which would pass the elaboration screen's cycle to the
    // opener. Here the two have to differ.
    fsm::test::dialogs().modal([&](QDialog &d) {
        // The cast to a reference throws if another dialog comes up, so the test cannot go on with
        // the wrong screen.
        auto &s = dynamic_cast<pla::TfrmAnaliseCusto &>(d);
        s.show();
        title = s.windowTitle();
        // The three pages are opened so that their methods are called as well; the day list and
        // the costs have been fetched by the opening.
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshCotacaoDesatualizada")));
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFormulario")));
        s.Close();
        return int(QDialog::Rejected);
    });
    // The editor's codes are 00003 and 00002 while the elaboration screen shows 00001 for both, so
    // a value taken from the wrong screen is visible in the cycle as well as in the pattern.
    pla::CriaAnaliseCusto(kFilAux, QStringLiteral("00003"), QStringLiteral("00002"), o.filiCust, o.nmFiliCust);
    QCOMPARE(title, QStringLiteral("Análise de Custos — Ciclo 00003, Padrão 00002"));
    // where each method takes the cycle and the pattern (the products of a dish take neither)
    const QHash<QString, QPair<int, int>> at{{QStringLiteral("GetNrCardCiclo"), {0, 1}},
                                             {QStringLiteral("GetAnaliseCusto"), {2, 5}},
                                             {QStringLiteral("GetCustoCiclo"), {2, 5}},
                                             {QStringLiteral("GetCustoZero"), {6, 4}},
                                             {QStringLiteral("GetPratoSemReceita"), {6, 4}},
                                             {QStringLiteral("GetCotacaoDesatualizada"), {1, 6}},
                                             {QStringLiteral("GetMateriaPrato"), {1, 2}}};
    QSet<QString> seen;
    for (const FakeServer::Call &c : m_server->calls()) {
        if (c.method == QLatin1String("GetMateriaProdutoPrato"))
            continue;
        // A method missing from the table fails by name instead of being checked at a default
        // position.
        QVERIFY2(at.contains(c.method), qPrintable(c.method));
        seen << c.method;
        QCOMPARE(c.params.at(at.value(c.method).first).toString(), QStringLiteral("00003"));
        QCOMPARE(c.params.at(at.value(c.method).second).toString(), QStringLiteral("00002"));
    }
    // The loop checks the calls that were made; comparing the sizes makes sure that each of the
    // seven methods was among them.
    QCOMPARE(seen.size(), at.size());
}

// The cost branch is the elaboration screen's to begin with, and the planner may type
// another over it: the next fetch costs that one.
void TestAnaliseCusto::costBranchCanBeTyped()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        // The field has to be enabled, writable and reachable with Tab; a field can fail any one
        // of these and still look editable.
        QVERIFY(s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial"))->isEnabled());
        QVERIFY(!s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial"))->isReadOnly());
        QVERIFY(s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial"))->focusPolicy() & Qt::TabFocus);
        QCOMPARE(s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial"))->text(), QStringLiteral("0002"));
        focusOn(s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial")));
        // The code already there fills the field, so it is selected and the typed digits replace
        // it.
        s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial"))->selectAll();
        QTest::keyClicks(s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial")), QStringLiteral("0001"));
        QCOMPARE(s.findChild<fsm::TMaskEdit *>(QStringLiteral("edtCdFilial"))->text(), QStringLiteral("0001"));
        const int before = int(m_server->calls().size());
        // The range is still empty and unchanged, so the new branch alone must cause the fetch.
        // With nothing changed, leaving the header fetches nothing, as the whole cycle row of
        // rangeValidation shows.
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao")));
        QCOMPARE(methodsSince(before), QStringList({"GetAnaliseCusto", "GetCustoCiclo"}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetAnaliseCusto"))->params.at(0).toString(), QStringLiteral("0001"));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCustoCiclo"))->params.at(0).toString(), QStringLiteral("0001"));
        QCOMPARE(errors(), QStringList());
    });
}

void TestAnaliseCusto::costTypeEnablesTheQuotationPage_data()
{
    // The five types are those the fake server lists; 6, 44 and 48 are the ones based on
    // quotations.
    QTest::addColumn<int>("tipo");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("6") << 6 << true;
    QTest::newRow("44") << 44 << true;
    QTest::newRow("48") << 48 << true;
    QTest::newRow("1") << 1 << false;
    QTest::newRow("2") << 2 << false;
}

void TestAnaliseCusto::costTypeEnablesTheQuotationPage()
{
    QFETCH(int, tipo);
    QFETCH(bool, enabled);
    Options o;
    o.tipoCusto = tipo;
    run([&](pla::TfrmAnaliseCusto &s) {
        QCOMPARE(pla::intTipoCusto, tipo);
        QCOMPARE(s.pgcPadrao->isPageEnabled(s.findChild<QWidget *>(QStringLiteral("tshCotacaoDesatualizada"))), enabled);
        // the page stays in the row of tabs (the four cost pages and "Nutrientes")
        QCOMPARE(s.pgcPadrao->count(), 5);
        QVERIFY(s.pgcPadrao->isTabVisible(s.pgcPadrao->indexOf(s.findChild<QWidget *>(QStringLiteral("tshCotacaoDesatualizada")))));
        // The type's number goes to the server, not its position in the combo box: for 44 the
        // argument is 44 and not 3.
        QCOMPARE(m_server->lastCall(QStringLiteral("GetAnaliseCusto"))->params.at(7).toInt(), tipo);
    }, o);
}

// ---------------------------------------------------------------- the cycle range

void TestAnaliseCusto::typedDay_data()
{
    // The weekday follows from the day list: day 5 has number 5, Thursday, and days 7 and 14 have
    // number 7, Saturday. Day 15 is still padded to three digits before it is refused.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("weekday");
    QTest::addColumn<QString>("message");
    QTest::newRow("5 is Thursday's 005") << "5" << "005" << "Qui" << "";
    QTest::newRow("07") << "07" << "007" << "Sáb" << "";
    QTest::newRow("last day") << "14" << "014" << "Sáb" << "";
    QTest::newRow("not in the cycle") << "15" << "015" << "" << kNExist;
    QTest::newRow("empty") << "" << "" << "" << "";
}

void TestAnaliseCusto::typedDay()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, weekday);
    QFETCH(QString, message);
    // Both ends of the range have the same rules, so each row runs once per field, on a screen
    // opened anew.
    for (bool first : {true, false}) {
        run([&](pla::TfrmAnaliseCusto &s) {
            fsm::TEditPlus *field = first ? s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo")) : s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"));
            fsm::TEditPlus *other = first ? s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")) : s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"));
            QLineEdit *weekdayField = first ? s.findChild<QLineEdit *>(QStringLiteral("edtNmCicloIni")) : s.findChild<QLineEdit *>(QStringLiteral("edtNmFinCiclo"));
            focusOn(field);
            QTest::keyClicks(field, typed);
            // within the header: only the field's own check runs
            const int before = int(m_server->calls().size());
            // The focus goes to the other end of the range and stays in the header, so no range
            // check or fetch is due.
            other->setFocus(Qt::TabFocusReason);
            QCOMPARE(field->text(), shown);
            QCOMPARE(weekdayField->text(), weekday);
            QCOMPARE(errors(), message.isEmpty() ? QStringList() : QStringList{message});
            // After a refused day the focus is back in the field and the user can correct it.
            if (!message.isEmpty())
                QCOMPARE(QApplication::focusWidget(), field);
            // The day is checked against the list loaded at the opening, so no call is made.
            QCOMPARE(methodsSince(before), QStringList());
        });
        // The message of the first field must not be counted again when the second one runs.
        fsm::test::dialogs().reset();
    }
}

void TestAnaliseCusto::typingClearsTheWeekday()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo")));
        QTest::keyClicks(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo")), QStringLiteral("3"));
        QTest::keyClick(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo")), Qt::Key_Tab);
        QCOMPARE(s.findChild<QLineEdit *>(QStringLiteral("edtNmCicloIni"))->text(), QStringLiteral("Ter"));
        // The weekday must go as soon as the text changes, not when the field is left, since it
        // would otherwise describe a day that is no longer there.
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo")));
        QTest::keyClick(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo")), Qt::Key_Backspace);
        QCOMPARE(s.findChild<QLineEdit *>(QStringLiteral("edtNmCicloIni"))->text(), QString());
    });
}

void TestAnaliseCusto::pickingADayFromTheList()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        QStringList weekdays;
        // This prepares the answer for a second dialog while the first is still open; it serves
        // when the search button opens the day list.
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto *list = qobject_cast<fsm::TfrmPesquisa *>(&d);
            // If another dialog came up, the weekdays would stay empty and the size check below
            // would fail.
            if (!list)
                return int(QDialog::Rejected);
            auto *model = list->grdPesquisa->model();
            // Column 1 holds the weekday in full, while the header shows the short form,
            // Sexta-feira's as "Sex".
            for (int r = 0; r < model->rowCount(); ++r)
                weekdays << model->index(r, 1).data().toString();
            // Rows count from 0, so row 5 is day 006.
            list->setCurrentDataSetRow(5);
            list->choose();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(s.findChild<fsm::TBtnPesquisa *>(QStringLiteral("btpFinCiclo")), Qt::LeftButton);
        QCOMPARE(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->text(), QStringLiteral("006"));
        QCOMPARE(s.findChild<QLineEdit *>(QStringLiteral("edtNmFinCiclo"))->text(), QStringLiteral("Sex"));
        QCOMPARE(weekdays.size(), kDias);
        QCOMPARE(weekdays.first(), QStringLiteral("Domingo"));
        QCOMPARE(weekdays.at(6), QStringLiteral("Sábado"));
        // The two are the analysis screen itself and the day list over it.
        QCOMPARE(fsm::test::dialogs().modalsShown().size(), 2);
    });
}

void TestAnaliseCusto::rangeValidation_data()
{
    // The columns first and last are the days that must reach the server. Rows with a message have
    // 0 there, which is not looked at because the test ends before.
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("one day") << "010" << "010" << "" << "dbgPadrao" << 10 << 10;
    QTest::newRow("three days typed short") << "3" << "5" << "" << "dbgPadrao" << 3 << 5;
    QTest::newRow("whole cycle") << "" << "" << "" << "dbgPadrao" << 1 << kDias;
    QTest::newRow("first after last") << "011" << "010" << kInvalid << "edtCdIniCiclo" << 0 << 0;
    QTest::newRow("first missing") << "" << "010" << kIniDeve << "edtCdIniCiclo" << 0 << 0;
    QTest::newRow("last missing") << "010" << "" << kFinDeve << "edtCdFinCiclo" << 0 << 0;
    QTest::newRow("last not in the cycle") << "002" << "020" << kNExist << "edtCdFinCiclo" << 0 << 0;
}

// Leaving the header for a list runs the field's check, the range check and the fetch.
void TestAnaliseCusto::rangeValidation()
{
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(int, first);
    QFETCH(int, last);
    run([&](pla::TfrmAnaliseCusto &s) {
        // Set without passing through the field, so its own check has not run; the range check on
        // leaving the header must complete it.
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(ini);
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        QTest::keyClicks(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")), fin);
        const int before = int(m_server->calls().size());
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao")));
        // A good range lets the focus go on to the list, a bad one puts it into the field the
        // message is about, which need not be the field just left.
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // one message, not one per check that sees the fault
        QCOMPARE(errors(), message.isEmpty() ? QStringList() : QStringList{message});
        // A refused range sends nothing, so the list keeps what it showed.
        if (!message.isEmpty()) {
            QCOMPARE(methodsSince(before), QStringList());
            return;
        }
        if (first == 1 && last == kDias) {
            // the page already shows the whole cycle
            QCOMPARE(methodsSince(before), QStringList());
            return;
        }
        QCOMPARE(methodsSince(before), QStringList({"GetAnaliseCusto", "GetCustoCiclo"}));
        const auto call = m_server->lastCall(QStringLiteral("GetAnaliseCusto"));
        QCOMPARE(call->params.at(3).toInt(), first);
        QCOMPARE(call->params.at(4).toInt(), last);
        // Both ends belong to the range: days 3 to 5 give 5 - 3 + 1 = 3 rows.
        QCOMPARE(s.cdsAnaliseCusto.recordCount(), last - first + 1);
        // The first field was filled without being left, so its weekday shows that leaving the
        // header also completed that end.
        QCOMPARE(s.findChild<QLineEdit *>(QStringLiteral("edtNmCicloIni"))->text().isEmpty(), false);
    });
}

void TestAnaliseCusto::clickingAPageChecksTheDaysBeingTyped()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("4"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        QTest::keyClicks(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")), QStringLiteral("12"));
        // a click on a tab does not take the focus from the field
        const int before = int(m_server->calls().size());
        // The page changes while the last day is still being typed, so the page change itself has
        // to run the checks that normally run when the header is left.
        s.pgcPadrao->setActivePage(s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        QVERIFY(errors().isEmpty());
        // Both ends were completed to three digits, the one being typed and the one set without a
        // check.
        QCOMPARE(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->text(), QStringLiteral("004"));
        QCOMPARE(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->text(), QStringLiteral("012"));
        // The new range is fetched for the page being opened only; the page that was left does not
        // ask for its costs again.
        QCOMPARE(methodsSince(before), QStringList({"GetCustoZero", "GetPratoSemReceita"}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCustoZero"))->params.at(1).toInt(), 4);
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCustoZero"))->params.at(2).toInt(), 12);

        // Day 16 is past the end of the cycle. The page change finds it, reports it once, returns
        // to the field and sends nothing.
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("16"));
        s.pgcPadrao->setActivePage(s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")));
        QCOMPARE(errors(), QStringList({kNExist}));
        QCOMPARE(QApplication::focusWidget(), s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        QCOMPARE(methodsSince(before), QStringList({"GetCustoZero", "GetPratoSemReceita"}));
    });
}

// ---------------------------------------------------------------- the pages

void TestAnaliseCusto::eachPageFetchesOnItsFirstShowing()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        // The bottom bar moves through the days, so it belongs to the pages that follow a current
        // day and is hidden on the zero cost and quotation pages.
        QVERIFY(s.panNavigator->isVisible());
        int before = int(m_server->calls().size());

        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        QCOMPARE(methodsSince(before), QStringList({"GetCustoZero", "GetPratoSemReceita"}));
        // The complete argument list is compared, as the order is the method's own: the days come
        // right after the branch and the cycle is last.
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCustoZero"))->params,
                 args({QStringLiteral("0002"), 1, kDias, kReferencia, kPadrao, 44, kCiclo}));
        QVERIFY(!s.panNavigator->isVisible());
        QVERIFY(s.cdsCustoZero.recordCount() > 0);

        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")));
        QVERIFY(s.panNavigator->isVisible());
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        QVERIFY(!s.panNavigator->isVisible());
        // Coming back to a page with an unchanged range shows what was already fetched.
        QCOMPARE(methodsSince(before), QStringList({"GetCustoZero", "GetPratoSemReceita"}));

        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshCotacaoDesatualizada")));
        QVERIFY(!s.panNavigator->isVisible());
        QCOMPARE(methodsSince(before), QStringList({"GetCustoZero", "GetPratoSemReceita", "GetCotacaoDesatualizada"}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCotacaoDesatualizada"))->params,
                 args({QStringLiteral("0002"), kCiclo, 1, kDias, kReferencia, 44, kPadrao}));

        // another range: the page shown fetches at once, the others when they are shown
        before = int(m_server->calls().size());
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("003"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        QTest::keyClicks(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")), QStringLiteral("5"));
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgCotacaoDesatualizada")));
        // The zero cost and day pages are now out of date as well, but they are not asked for
        // until they are shown.
        QCOMPARE(methodsSince(before), QStringList({"GetCotacaoDesatualizada"}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCotacaoDesatualizada"))->params.at(2).toInt(), 3);
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCotacaoDesatualizada"))->params.at(3).toInt(), 5);
        // leaving the header again with the same range fetches nothing
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo")));
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgCotacaoDesatualizada")));
        QCOMPARE(methodsSince(before), QStringList({"GetCotacaoDesatualizada"}));

        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")));
        QVERIFY(s.panNavigator->isVisible());
        // The day page was fetched for the old range, so showing it again asks for both of its
        // answers, the analysis and the cycle total.
        QCOMPARE(methodsSince(before), QStringList({"GetCotacaoDesatualizada", "GetAnaliseCusto", "GetCustoCiclo"}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCustoCiclo"))->params,
                 args({QStringLiteral("0002"), kFilAux, kCiclo, 3, 5, kPadrao, kReferencia, 44}));
        QCOMPARE(s.cdsAnaliseCusto.recordCount(), 3);
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        QCOMPARE(methodsSince(before),
                 QStringList({"GetCotacaoDesatualizada", "GetAnaliseCusto", "GetCustoCiclo", "GetCustoZero", "GetPratoSemReceita"}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetCustoZero"))->params.at(1).toInt(), 3);
        QVERIFY(errors().isEmpty());
    });
}

void TestAnaliseCusto::dishPageFollowsTheDayAndTheDish()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        const int before = int(m_server->calls().size());
        // Checks the grid's model for consistent signals and indexes while the rows change with
        // the day; a fault makes the test fail.
        QAbstractItemModelTester tester(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgMateriaPrato"))->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFormulario")));
        QVERIFY(s.panNavigator->isVisible());
        // The dish list is fetched for the whole range, then the products of the first dish of the
        // current day.
        QCOMPARE(methodsSince(before), QStringList({"GetMateriaPrato", "GetMateriaProdutoPrato"}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetMateriaPrato"))->params,
                 args({QStringLiteral("0002"), kCiclo, kPadrao, kReferencia, 1, kDias, 44}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetMateriaProdutoPrato"))->params,
                 args({QStringLiteral("0002"), 44, kReferencia, pratos().at(0).cd, kFilAux}));

        // Reads the grid instead of the dataset, so the rows compared are the ones the user sees.
        auto dishesShown = [&] {
            QStringList names;
            for (int r = 0; r < s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgMateriaPrato"))->model()->rowCount(); ++r)
                names << s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgMateriaPrato"))->model()->index(r, 0).data().toString();
            return names;
        };
        // The dishes come from the same rotation the server uses, in the same order.
        auto expectedDishes = [](int d) {
            QStringList names;
            for (int p : pratosDoDia(d))
                names << pratos().at(p).nm;
            return names;
        };
        QCOMPARE(dishesShown(), expectedDishes(1));
        QCOMPARE(s.findChild<fsm::TDBText *>(QStringLiteral("dbtNmPrato"))->text(), QStringLiteral("Arroz branco"));
        QCOMPARE(s.cdsMateriaProduto.recordCount(), int(pratos().at(0).linhas.size()));

        // the next day on the bottom bar: the dishes of day 2, the products of its first dish
        s.dbnPadrao->move(fsm::TDBNavigator::nbNext);
        QCOMPARE(s.dbtNome->text(), QStringLiteral("002"));
        QCOMPARE(dishesShown(), expectedDishes(2));
        // Looks at every row of the dataset: none of another day may remain after the move.
        for (int r = 0; r < s.cdsMateriaPrato.recordCount(); ++r)
            QCOMPARE(s.cdsMateriaPrato.valueAt(r, s.cdsMateriaPrato.fieldIndex("NRCARDCICLO")).toDouble(), 2.0);
        // the rice is the first dish again: its products are already shown
        QCOMPARE(methodsSince(before), QStringList({"GetMateriaPrato", "GetMateriaProdutoPrato"}));

        // the next dish
        s.findChild<fsm::TDBNavigator *>(QStringLiteral("DBNavigator1"))->move(fsm::TDBNavigator::nbNext);
        QCOMPARE(s.findChild<fsm::TDBText *>(QStringLiteral("dbtNmPrato"))->text(), QStringLiteral("Feijão carioca"));
        QCOMPARE(methodsSince(before), QStringList({"GetMateriaPrato", "GetMateriaProdutoPrato", "GetMateriaProdutoPrato"}));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetMateriaProdutoPrato"))->params.at(3).toString(), pratos().at(1).cd);
        QCOMPARE(s.cdsMateriaProduto.asString("NMPRODUTO"), QStringLiteral("Feijão carioca tipo 1"));

        // a click on a dish of the grid
        const int third = 2;
        // Row 2 of day 2 is the beef, dish 3 in the table; the expected code is found by the same
        // route through pratosDoDia(2).
        s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgMateriaPrato"))->setCurrentIndex(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgMateriaPrato"))->model()->index(third, 0));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetMateriaProdutoPrato"))->params.at(3).toString(),
                 pratos().at(pratosDoDia(2).at(third)).cd);

        // the last day has no dish: an empty list, the products of no dish
        s.dbnPadrao->move(fsm::TDBNavigator::nbLast);
        QCOMPARE(dishesShown(), QStringList());
        QCOMPARE(m_server->lastCall(QStringLiteral("GetMateriaProdutoPrato"))->params.at(3).toString(), QString());
        QCOMPARE(s.cdsMateriaProduto.recordCount(), 0);
        // One dish fetch has served all the days visited, because the list covers the range and
        // the change of day only narrows it.
        QCOMPARE(m_server->callsOf(QStringLiteral("GetMateriaPrato")).size(), 1);
        QVERIFY(errors().isEmpty());
    });
}

void TestAnaliseCusto::dishPageCatchesUpWithTheDay()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        // The dish page is shown once so that it holds data; the test is about what happens to
        // these when the day changes behind it.
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFormulario")));
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")));
        const int before = int(m_server->calls().size());
        // days chosen while the dish page is hidden fetch nothing
        s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao"))->setCurrentIndex(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao"))->model()->index(3, 0));
        s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao"))->setCurrentIndex(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao"))->model()->index(4, 0));
        // The row counts from 0, so the second choice, row 4, is day 5.
        QCOMPARE(s.cdsAnaliseCusto.asString("NRCARDCICLO"), day(5));
        QCOMPARE(methodsSince(before), QStringList());
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFormulario")));
        QCOMPARE(methodsSince(before), QStringList());   // day 5 starts with the rice as well
        // The page now shows day 5 although nothing was fetched: the list already there was
        // narrowed to the new day on showing.
        QCOMPARE(s.cdsMateriaPrato.recordCount(), int(pratosDoDia(5).size()));
        for (int r = 0; r < s.cdsMateriaPrato.recordCount(); ++r)
            QCOMPARE(s.cdsMateriaPrato.valueAt(r, s.cdsMateriaPrato.fieldIndex("NRCARDCICLO")).toDouble(), 5.0);

        // on the dish page, leaving the header for a new range brings the days up first
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("8"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("9"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgMateriaPrato")));
        // The order counts. The dishes shown depend on the current day, so the days of the new
        // range have to be there first. There is no product fetch, since day 8 starts with the
        // rice too.
        QCOMPARE(methodsSince(before), QStringList({"GetAnaliseCusto", "GetCustoCiclo", "GetMateriaPrato"}));
        QCOMPARE(s.dbtNome->text(), day(8));
        QCOMPARE(s.cdsMateriaPrato.recordCount(), int(pratosDoDia(8).size()));
        QCOMPARE(m_server->lastCall(QStringLiteral("GetMateriaPrato"))->params.at(4).toInt(), 8);
        QCOMPARE(m_server->lastCall(QStringLiteral("GetMateriaPrato"))->params.at(5).toInt(), 9);
        QVERIFY(errors().isEmpty());
    });
}

void TestAnaliseCusto::analysisWithoutDaysDisablesTheDishPage()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        QVERIFY(s.pgcPadrao->isPageEnabled(s.findChild<QWidget *>(QStringLiteral("tshFormulario"))));
        // The prepared answer serves one call, the next analysis, and holds no days. The range is
        // changed below because an unchanged one would not be fetched.
        m_server->answer(QStringLiteral("GetAnaliseCusto"), analiseCusto(1, 0));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("014"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("014"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao")));
        QCOMPARE(s.cdsAnaliseCusto.recordCount(), 0);
        // Without a current day there is nothing whose dishes could be shown, so the page is
        // disabled and neither of its methods is called.
        QVERIFY(!s.pgcPadrao->isPageEnabled(s.findChild<QWidget *>(QStringLiteral("tshFormulario"))));
        QCOMPARE(s.pgcPadrao->activePage(), s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")));
        QCOMPARE(m_server->callsOf(QStringLiteral("GetMateriaPrato")).size(), 0);
        QCOMPARE(m_server->callsOf(QStringLiteral("GetMateriaProdutoPrato")).size(), 0);
    });
    // run() is used twice in this test, so the dialogs are cleared between the two screens.
    fsm::test::dialogs().reset();
    // on the dish page itself: the page gives way, and no dish data are asked for
    run([&](pla::TfrmAnaliseCusto &s) {
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFormulario")));
        // Showing the page has fetched the dishes once; the number must be the same after the
        // empty analysis.
        const int pratos = int(m_server->callsOf(QStringLiteral("GetMateriaPrato")).size());
        m_server->answer(QStringLiteral("GetAnaliseCusto"), analiseCusto(1, 0));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("014"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("014"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgMateriaPrato")));
        QVERIFY(!s.pgcPadrao->isPageEnabled(s.findChild<QWidget *>(QStringLiteral("tshFormulario"))));
        // Which page takes its place is left open; the disabled one must not stay in front.
        QVERIFY(s.pgcPadrao->activePage() != s.findChild<QWidget *>(QStringLiteral("tshFormulario")));
        QCOMPARE(int(m_server->callsOf(QStringLiteral("GetMateriaPrato")).size()), pratos);
        // The fetch for this page was broken off halfway, and the busy indicator must not be left
        // on.
        QVERIFY(!fsm::isShowAviActive());
        QVERIFY(errors().isEmpty());
    });
}

void TestAnaliseCusto::shownNumbers_data()
{
    // A row names page, grid and dataset field; the column is found by field name, so moving
    // columns in the grid does not break the test. The expected texts have decimal commas.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    // day 1: rice 0,4476 + beans 0,4608 + chicken 2,8745 + salad 0,7240 + pudding 0,9585
    QTest::newRow("day") << "tshFolhaDados" << "dbgPadrao" << "NRCARDCICLO" << 0 << "001";
    QTest::newRow("day cost") << "tshFolhaDados" << "dbgPadrao" << "CUSTOTOTAL" << 0 << "5,46540";
    QTest::newRow("dish") << "tshFormulario" << "dbgMateriaPrato" << "NMPRATO" << 2 << "Frango grelhado com ervas";
    QTest::newRow("dish cost") << "tshFormulario" << "dbgMateriaPrato" << "CUSTOTOT" << 2 << "2,87450";
    // The rice is served on 13 of the fourteen days, as the last has no dish. The count has no
    // decimals.
    QTest::newRow("occurrences") << "tshFormulario" << "dbgMateriaPrato" << "OCORRENCIA" << 0 << "13";
    QTest::newRow("unit") << "tshFormulario" << "dbgMateriaProdutoPrato" << "SGUNIDPROD" << 0 << "KG";
    QTest::newRow("gross quantity") << "tshFormulario" << "dbgMateriaProdutoPrato" << "QTDERECE" << 0 << "0,08000";
    QTest::newRow("unit cost") << "tshFormulario" << "dbgMateriaProdutoPrato" << "CUSTOUNIT" << 0 << "5,20000";
    // 0.080 of rice at 5.20 makes 0.416, shown with five decimals.
    QTest::newRow("product cost") << "tshFormulario" << "dbgMateriaProdutoPrato" << "CUSTOTOT" << 0 << "0,41600";
    // The twelve digits 010201000001 are shown in groups of two, two, two and six.
    QTest::newRow("zero cost product code") << "tshProdutoCustoZero" << "dbgProdutoCustoZero" << "CDARVPROD" << 0
                                            << "01.02.01.000001";
    // The salt of day 1, one thousandth each from the rice and the beans, added up into one row.
    QTest::newRow("zero cost quantity") << "tshProdutoCustoZero" << "dbgProdutoCustoZero" << "QTDEBRUTA" << 0
                                        << "0,00200";
    QTest::newRow("quotation product code") << "tshCotacaoDesatualizada" << "dbgCotacaoDesatualizada" << "CDARVPROD"
                                            << 0 << "01.02.03.000004";
    QTest::newRow("quotation cost") << "tshCotacaoDesatualizada" << "dbgCotacaoDesatualizada" << "CUSTOPROD" << 0
                                    << "95,00000";
    QTest::newRow("quotation from") << "tshCotacaoDesatualizada" << "dbgCotacaoDesatualizada" << "DTCUSTOSUP" << 0
                                    << "01/11/2026";
    QTest::newRow("quotation until") << "tshCotacaoDesatualizada" << "dbgCotacaoDesatualizada" << "DTFINCUSTSUP" << 0
                                     << "31/01/2027";
}

void TestAnaliseCusto::shownNumbers()
{
    QFETCH(QString, page);
    QFETCH(QString, grid);
    QFETCH(QString, field);
    QFETCH(int, row);
    QFETCH(QString, text);
    run([&](pla::TfrmAnaliseCusto &s) {
        showPage(s, s.findChild<QWidget *>(page));
        auto *g = s.findChild<fsm::TDBGrid *>(grid);
        QVERIFY(g);
        // A field without a column gives a negative number, which is checked before it is used as
        // an index.
        const int col = g->columnOf(field);
        QVERIFY2(col >= 0, qPrintable(field));
        QCOMPARE(g->model()->index(row, col).data().toString(), text);
        // the cycle's cost on the bottom bar: the fourteen days
        double total = 0;
        // The expected total is added up from the daily costs, the last day giving 0, and must be
        // on the bottom bar's text whichever page is open.
        for (int d = 1; d <= kDias; ++d)
            total += custoDia(d);
        QCOMPARE(s.findChild<fsm::TDBText *>(QStringLiteral("dbeCustoPerCapita"))->text(), QLocale().toString(total, 'f', 5));
    });
}

void TestAnaliseCusto::listsRefuseChanges_data()
{
    // Both lists of the dish page and both of the zero cost page have a row of their own, so all
    // six grids are tried.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("grid");
    QTest::newRow("days") << "tshFolhaDados" << "dbgPadrao";
    QTest::newRow("dishes") << "tshFormulario" << "dbgMateriaPrato";
    QTest::newRow("products") << "tshFormulario" << "dbgMateriaProdutoPrato";
    QTest::newRow("zero cost") << "tshProdutoCustoZero" << "dbgProdutoCustoZero";
    QTest::newRow("without recipe") << "tshProdutoCustoZero" << "dbgPratoSemReceita";
    QTest::newRow("quotations") << "tshCotacaoDesatualizada" << "dbgCotacaoDesatualizada";
}

void TestAnaliseCusto::listsRefuseChanges()
{
    QFETCH(QString, page);
    QFETCH(QString, grid);
    run([&](pla::TfrmAnaliseCusto &s) {
        showPage(s, s.findChild<QWidget *>(page));
        auto *g = s.findChild<fsm::TDBGrid *>(grid);
        fsm::DataSet *ds = g->gridModel()->dataSet();
        // An empty list would refuse nothing, as there would be no cell to change.
        QVERIFY(ds && ds->recordCount() > 0);
        const int rows = ds->recordCount();
        const QModelIndex cell = g->model()->index(0, 0);
        const QString was = cell.data().toString();

        focusOn(g);
        g->setCurrentIndex(cell);
        // Typing would start an edit, Return would accept it and Insert would add a row in a grid
        // that allows changes.
        QTest::keyClicks(g, QStringLiteral("99"));
        QTest::keyClick(g, Qt::Key_Return);
        QTest::keyClick(g, Qt::Key_Insert);
        QCOMPARE(g->model()->index(0, 0).data().toString(), was);
        // the lists themselves refuse, whatever view asks
        QVERIFY(!g->model()->setData(cell, QStringLiteral("X")));
        // Asks the model directly, past any setting of the grid that blocks the keyboard.
        QVERIFY(!g->gridModel()->appendRecord());
        bool refused = false;
        try {
            // The dataset refuses by throwing EAbort; returning normally would leave refused false
            // and fail the check.
            ds->edit();
        } catch (const fsm::EAbort &) {
            refused = true;
        }
        QVERIFY(refused);
        // Set back, since the refusal of edit() must not count for append().
        refused = false;
        try {
            ds->append();
        } catch (const fsm::EAbort &) {
            refused = true;
        }
        QVERIFY(refused);
        // A refused change leaves no trace: the dataset is not stuck in an editing state, has the
        // same number of rows and no pending change.
        QCOMPARE(ds->state(), fsm::DataSet::State::Browse);
        QCOMPARE(ds->recordCount(), rows);
        QCOMPARE(ds->changeCount(), 0);
        // The refusal is silent, so a user who types into a list gets no message.
        QVERIFY(fsm::test::dialogs().texts().isEmpty());
    });
}

// Beside the products without cost, the cells whose dish has no recipe, for the same range.
void TestAnaliseCusto::zeroCostPageListsDishesWithoutRecipe()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        // The same seven arguments in the same order as for the products without cost, so the two
        // lists beside each other cover the same range.
        QCOMPARE(m_server->lastCall(QStringLiteral("GetPratoSemReceita"))->params,
                 args({QStringLiteral("0002"), 1, kDias, kReferencia, kPadrao, 44, kCiclo}));
        auto *g = s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPratoSemReceita"));
        QVERIFY(g->isVisible());
        QCOMPARE(g->model()->rowCount(), 2);   // days 005 and 010
        QStringList shown;
        for (int r = 0; r < 2; ++r) {
            QStringList cells;
            // All columns are read, so the joined text also shows that the type is given by its
            // name and its code has no column.
            for (int c = 0; c < g->model()->columnCount(); ++c)
                cells << g->model()->index(r, c).data().toString();
            shown << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(shown, (QStringList{"005|Bebida|05.01.000001|Suco de laranja natural",
                                     "010|Bebida|05.01.000001|Suco de laranja natural"}));
        QVERIFY(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgProdutoCustoZero"))->isVisible());
        // a narrower range asks again for both lists
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("006"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("009"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        leaveTo(g);
        // Days 6 to 9 hold no multiple of five, so the list becomes empty instead of keeping the
        // two old rows.
        QCOMPARE(s.cdsPratoSemReceita.recordCount(), 0);
        QVERIFY(errors().isEmpty());
    });
}

// One bar per day of the range with its weekday, the average of the days; a click on a bar
// makes its day the table's current one, and moving in the table moves the chart's bar.
void TestAnaliseCusto::chartShowsTheDaysAndChoosesOne()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        fsm::TBarChart *chart = s.grfCustoDia();
        QVERIFY(chart->isVisible());
        auto *grid = s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao"));
        QVERIFY(chart->geometry().left() >= grid->geometry().right());   // beside the table
        QCOMPARE(chart->bars().size(), kDias);
        double soma = 0;
        for (int d = 1; d <= kDias; ++d) {
            // Bars count from 0 and days from 1, so day d is bar d - 1.
            const fsm::ChartBar &b = chart->bars().at(d - 1);
            QCOMPARE(b.label, day(d));
            // The value may differ in the last digits after its way through JSON, so it is
            // compared with a small tolerance.
            QVERIFY(qAbs(b.value - custoDia(d)) < 1e-12);
            soma += custoDia(d);
        }
        // the fake's day 1 is a Sunday, day 2 a Monday
        QCOMPARE(chart->bars().at(0).caption, QStringLiteral("Dom"));
        QCOMPARE(chart->bars().at(1).caption, QStringLiteral("Seg"));
        QCOMPARE(chart->bars().at(13).caption, QStringLiteral("Sáb"));
        // The average divides by all fourteen days; the day without dishes counts with 0.
        QVERIFY(qAbs(chart->average() - soma / kDias) < 1e-12);
        QCOMPARE(chart->current(), 0);

        // barRect works for a given area; with the chart's own size its result can be used as a
        // mouse position.
        const QRectF area(QPointF(0, 0), QSizeF(chart->size()));
        // Bar 4 is day 005. The click must reach the dataset and, through it, the grid's current
        // row and the chart's mark.
        QTest::mouseClick(chart, Qt::LeftButton, {}, chart->barRect(4, area).center().toPoint());
        QCOMPARE(s.cdsAnaliseCusto.asString(QStringLiteral("NRCARDCICLO")), QStringLiteral("005"));
        QCOMPARE(grid->currentIndex().row(), 4);
        QCOMPARE(chart->current(), 4);
        // Now the other way: the move starts in the dataset and the chart follows.
        s.dbnPadrao->move(fsm::TDBNavigator::nbNext);
        QCOMPARE(chart->current(), 5);
        // the last day has no dishes: a bar of no height, still chosen by a click in its column
        QCOMPARE(chart->barRect(13, area).height(), 0.0);
        // The bar has no area to click on, so the point is taken from the middle of its column at
        // half the chart's height.
        QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(int(chart->barRect(13, area).center().x()), chart->height() / 2));
        QCOMPARE(s.cdsAnaliseCusto.asString(QStringLiteral("NRCARDCICLO")), day(kDias));

        // another range: the chart shows its days
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("003"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("007"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        leaveTo(grid);
        QCOMPARE(chart->bars().size(), 5);
        QCOMPARE(chart->bars().first().label, QStringLiteral("003"));
        // After a new range the mark is on the first bar, day 003, not on the position it had
        // before.
        QCOMPARE(chart->current(), 0);
        QVERIFY(errors().isEmpty());
    });
}

// What pdftotext reads of the report of the page shown.
static QString pdfText(const QString &path)
{
    QProcess p;
    // The -layout option keeps the columns of a row on one line of text, which the patterns with
    // spaces between cells need. The final dash sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A missing tool, a time-out of thirty seconds or an exit code other than 0 gives a text that
    // matches no expectation, and the failed check prints it.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
    // the page's font joins "fi" into one glyph: read it as two letters
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

void TestAnaliseCusto::reportHoldsThePagesRows_data()
{
    // The entries of holds are regular expressions, those of lacks plain text. The second list
    // shows that the report is of the page asked for and not of all pages.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<QStringList>("lacks");
    QStringList dias{QStringLiteral("Custo por dia, dias 001 a 014"), QStringLiteral("Custo do ciclo")};
    for (int d = 1; d <= kDias; ++d)
        dias << day(d) + QStringLiteral("\\s+") + QRegularExpression::escape(fsm::formatCost(custoDia(d)));
    dias << QStringLiteral("Dom") << QStringLiteral("Sáb") << QStringLiteral("Média \\d+,\\d\\d");   // the chart's texts
    QTest::newRow("days and chart") << "tshFolhaDados" << dias << QStringList{QStringLiteral("Arroz agulhinha")};
    QStringList doDia{QStringLiteral("Pratos do dia 001 Dom"), QStringLiteral("Produtos do prato Arroz branco")};
    // Names are escaped because they are used as patterns; a character with a special meaning
    // would otherwise change the match.
    for (int p : pratosDoDia(1))
        doDia << QRegularExpression::escape(pratos().at(p).nm);
    doDia << QStringLiteral("Arroz agulhinha tipo 1") << QStringLiteral("Sal refinado iodado");
    // the second day's main dish is not on the first day
    QTest::newRow("dishes of the day") << "tshFormulario" << doDia << QStringList{QStringLiteral("Carne assada"), QStringLiteral("Custo por dia")};
    QTest::newRow("without cost and recipe")
        << "tshProdutoCustoZero"
        << QStringList{QStringLiteral("Produtos sem custo, dias 001 a 014"), QStringLiteral("001\\s+01\\.02\\.01\\.000001\\s+Sal refinado iodado"),
                       QStringLiteral("Ervas finas desidratadas"), QStringLiteral("Pratos sem receita, dias 001 a 014"),
                       QStringLiteral("005\\s+Bebida\\s+05\\.01\\.000001\\s+Suco de laranja natural"), QStringLiteral("010\\s+Bebida")}
        << QStringList{QStringLiteral("Arroz agulhinha")};
    QTest::newRow("quotations") << "tshCotacaoDesatualizada"
                                << QStringList{QStringLiteral("Cotação desatualizada, dias 001 a 014"),
                                               QStringLiteral("Ervas finas desidratadas"), QStringLiteral("31/01/2027")}
                                << QStringList{QStringLiteral("Sal refinado")};
}

// The report of the page shown holds its rows (and the chart's texts on the day page), under
// a header that names the cycle, the branch, the reference date and the cost type.
void TestAnaliseCusto::reportHoldsThePagesRows()
{
    QFETCH(QString, page);
    QFETCH(QStringList, holds);
    QFETCH(QStringList, lacks);
    QString text;
    run([&](pla::TfrmAnaliseCusto &s) {
        showPage(s, s.findChild<QWidget *>(page));
        // The file name holds the page, so the rows of this test do not write over each other's
        // report.
        const QString pdf = m_dir.filePath(QStringLiteral("analise-%1.pdf").arg(page));
        QVERIFY(s.GravaPdf(pdf));
        // The path is empty when no pictures are to be kept, and then nothing is copied.
        const QString kept = fsm::test::shotPath(QStringLiteral("analise_relatorio_%1.pdf").arg(page));
        if (!kept.isEmpty()) {
            // QFile::copy does not replace an existing file, so an older copy has to be removed
            // first.
            QFile::remove(kept);
            QFile::copy(pdf, kept);
        }
        // The text is kept outside the function, as the checks on it need no open screen.
        text = pdfText(pdf);
        QVERIFY(errors().isEmpty());
    });
    QVERIFY2(text.contains(QStringLiteral("Análise de Custos")), qPrintable(text));
    // The header is one line built from the fields of the screen, so a change of separator or
    // order breaks this check as well.
    QVERIFY2(text.contains(QStringLiteral("Ciclo 00012, Padrão 00001 — Filial 0002 Hospital Santa Luzia — Referência 01/03/2027 — Cotação Média")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("PLA10118")));
    for (const QString &h : holds)
        QVERIFY2(QRegularExpression(h).match(text).hasMatch(), qPrintable(h + QStringLiteral("\n") + text));
    for (const QString &l : lacks)
        QVERIFY2(!text.contains(l), qPrintable(l));
}

// Imprimir previews the page's report (Ctrl+P too); its menu saves the PDF and the chart's
// PNG where the planner says, and says where; the chart's item is for the day page only.
void TestAnaliseCusto::printCommands()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        QVERIFY(s.sbtImprimir->isVisible() && s.sbtImprimir->isEnabled());
        QString preview;
        int pages = 0;
        // The preview is a modal dialog too, so it is answered by a prepared function. Anything
        // but a print preview gives the text "other" and fails the comparison.
        fsm::test::dialogs().modal([&](QDialog &d) {
            preview = qobject_cast<QPrintPreviewDialog *>(&d) ? d.windowTitle() : QStringLiteral("other");
            pages = s.findChild<fsm::TReportDesigner *>(QStringLiteral("rpdAnalise"))->pageCount();
            return int(QDialog::Rejected);
        });
        s.sbtImprimir->click();
        QCOMPARE(preview, QStringLiteral("Análise de Custos"));
        fsm::test::dialogs().modal([&](QDialog &) { return int(QDialog::Rejected); });
        QTest::keyClick(&s, Qt::Key_P, Qt::ControlModifier);
        // The second prepared answer has been used up, which proves that Ctrl+P opened a dialog.
        QCOMPARE(fsm::test::dialogs().pendingModals(), 0);

        QMenu *menu = s.sbtImprimir->menu();
        QVERIFY(menu);
        const QList<QAction *> items = menu->actions();
        // The items are used by position below: 1 saves the PDF and 2 the chart's picture. A new
        // item placed before them would shift both.
        QCOMPARE(items.size(), 3);
        const QString pdf = m_dir.filePath(QStringLiteral("comando.pdf"));
        const QString png = m_dir.filePath(QStringLiteral("comando.png"));
        // Prepares the answer to the question for a file name; the command asks it when triggered.
        fsm::test::dialogs().savePath(pdf);
        items.at(1)->trigger();
        // Reads the saved file back, so the message alone is not taken as proof.
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Custo por dia")));
        QCOMPARE(fsm::test::dialogs().lastText(), QStringLiteral("Relatório gravado em %1.").arg(pdf));
        QVERIFY(items.at(2)->isEnabled());
        fsm::test::dialogs().savePath(png);
        items.at(2)->trigger();
        const QImage img(png);
        // The picture has a size of its own that does not depend on how large the chart is on the
        // screen.
        QCOMPARE(img.size(), QSize(1200, 600));
        QCOMPARE(fsm::test::dialogs().lastText(), QStringLiteral("Gráfico gravado em %1.").arg(png));
        // a file that cannot be written is reported, not announced as saved
        fsm::test::dialogs().savePath(m_dir.filePath(QStringLiteral("sem-pasta/grafico.png")));
        items.at(2)->trigger();
        QCOMPARE(errors(), QStringList{QStringLiteral("Não foi possível gravar o gráfico em %1.")
                                           .arg(m_dir.filePath(QStringLiteral("sem-pasta/grafico.png")))});
        // a cancelled question saves nothing and says nothing
        const int shown = fsm::test::dialogs().count();
        fsm::test::dialogs().savePath(QString());
        items.at(1)->trigger();
        QCOMPARE(fsm::test::dialogs().count(), shown);

        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        // The page without the chart disables the picture command at once, while the report can
        // still be saved.
        QVERIFY(!items.at(2)->isEnabled());
        QVERIFY(items.at(1)->isEnabled());
    });
}

// ---------------------------------------------------------------- failures and life cycle

void TestAnaliseCusto::busyIndicatorDuringFetches()
{
    QStringList seen;   // method: the indicator's text while the server works on it
    Options o;
    // Replaces the standard answers by handlers that first note the indicator and then give the
    // same data. The indicator can be seen only from inside the server's work, since it is off
    // again when the call has ended.
    o.script = [&seen](FakeServer &server) {
        for (const QString m : {"GetNrCardCiclo", "GetAnaliseCusto", "GetCustoCiclo", "GetCustoZero", "GetMateriaPrato",
                                "GetMateriaProdutoPrato"}) {
            // The name is copied into the handler because the loop variable is gone when it runs;
            // the list is captured by reference and lives until the end of the test.
            server.on(m, [&seen, m](const FakeServer::Call &c) {
                seen << m + QStringLiteral(": ") + (fsm::isShowAviActive() ? fsm::showAviText() : QStringLiteral("-"));
                if (m == QLatin1String("GetNrCardCiclo"))
                    return nrCardCiclo(kDias);
                if (m == QLatin1String("GetAnaliseCusto"))
                    return analiseCusto(c.params.at(3).toInt(), c.params.at(4).toInt());
                if (m == QLatin1String("GetCustoCiclo"))
                    return custoCiclo(c.params.at(3).toInt(), c.params.at(4).toInt());
                if (m == QLatin1String("GetCustoZero"))
                    return custoZero(c.params.at(1).toInt(), c.params.at(2).toInt());
                if (m == QLatin1String("GetMateriaPrato"))
                    return materiaPrato(c.params.at(4).toInt(), c.params.at(5).toInt());
                return materiaProduto(c.params.at(3).toString());
            });
        }
    };
    run([&](pla::TfrmAnaliseCusto &s) {
        // Off after the opening and after each page, so each fetch also takes the indicator down.
        QVERIFY(!fsm::isShowAviActive());
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        QVERIFY(!fsm::isShowAviActive());
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFormulario")));
        QVERIFY(!fsm::isShowAviActive());
        // the indicator took no focus from the screen
        QCOMPARE(QApplication::activeWindow(), &s);
    }, o);
    // The entries come in the order of the calls, and the first is from the opener, before the
    // screen exists. The method for dishes without recipe is not among the recorded handlers, so
    // it does not appear although the page calls it.
    QCOMPARE(seen, QStringList({"GetNrCardCiclo: Carregando os dias do ciclo...",
                                "GetAnaliseCusto: Calculando os custos do ciclo...",
                                "GetCustoCiclo: Calculando os custos do ciclo...",
                                "GetCustoZero: Procurando produtos sem custo...",
                                "GetMateriaPrato: Carregando os pratos do período...",
                                "GetMateriaProdutoPrato: Carregando os produtos do prato..."}));
}

void TestAnaliseCusto::refusalShownWithTheIndicatorOff_data()
{
    // The rows cover the seven methods the open screen calls; the day list is fetched before there
    // is a screen and has its own test.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("page");   // the page whose showing fetches; empty: a new range
    QTest::newRow("analysis") << "GetAnaliseCusto" << "";
    QTest::newRow("cycle cost") << "GetCustoCiclo" << "";
    QTest::newRow("products without cost") << "GetCustoZero" << "tshProdutoCustoZero";
    QTest::newRow("dishes without recipe") << "GetPratoSemReceita" << "tshProdutoCustoZero";
    QTest::newRow("outdated quotations") << "GetCotacaoDesatualizada" << "tshCotacaoDesatualizada";
    QTest::newRow("dishes") << "GetMateriaPrato" << "tshFormulario";
    QTest::newRow("products of a dish") << "GetMateriaProdutoPrato" << "tshFormulario";
}

// A fetch the server refuses: the indicator was up while the server worked and is gone
// when the refusal is shown.
void TestAnaliseCusto::refusalShownWithTheIndicatorOff()
{
    QFETCH(QString, method);
    QFETCH(QString, page);
    const QString refusal = QStringLiteral("Filial 0002 sem custo na data.");
    bool busyWhileFetching = false;
    run([&](pla::TfrmAnaliseCusto &s) {
        // The refusal is installed after the opening, whose own fetches must succeed for the
        // screen to appear. It stays in force for further calls of the method.
        m_server->on(method, [&](const FakeServer::Call &) {
            busyWhileFetching = fsm::isShowAviActive();
            return FakeServer::error(refusal);
        });
        // The day page has already fetched its costs, so only a new range makes it ask again; the
        // other pages fetch when they are first shown.
        if (page.isEmpty()) {
            s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("003"));
            s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("005"));
            focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
            leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao")));
        } else {
            showPage(s, s.findChild<QWidget *>(page));
        }
        QVERIFY(!fsm::isShowAviActive());
    });
    // Without this the test would also pass if the method had not been called or the indicator had
    // never been up.
    QVERIFY(busyWhileFetching);
    const auto shown = fsm::test::dialogs().shown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first().text, refusal);
    QCOMPARE(shown.first().kind, fsm::MsgKind::Error);
    // Each message remembers whether the indicator was up when it was shown; it must have been
    // taken down before, not merely soon after.
    for (const auto &m : shown)
        QVERIFY2(!m.busy, qPrintable(m.text));
}

void TestAnaliseCusto::emptyReferenceDateIsReported()
{
    Options o;
    // The elaboration screen then has an empty date field. The analysis screen still opens, but
    // reports the missing date and asks for no costs; the day list does not need the date.
    o.referencia = QDate();
    run([&](pla::TfrmAnaliseCusto &s) {
        QVERIFY(s.findChild<fsm::TDateEditPlus *>(QStringLiteral("dteDataReferencia"))->isEmpty());
        QCOMPARE(errors(), QStringList({"Data de referência deve ser informada."}));
        QCOMPARE(m_server->methods(), QStringList({"GetNrCardCiclo"}));
    }, o);
}

void TestAnaliseCusto::failedAnalysisKeepsWhatWasShown()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        const QString cost = s.findChild<fsm::TDBText *>(QStringLiteral("dbeCustoPerCapita"))->text();
        // Only the next analysis fails. The cycle total must not be asked for after it, or the
        // bottom bar would show another range than the list.
        m_server->answer(QStringLiteral("GetAnaliseCusto"), FakeServer::error(QStringLiteral("Filial 0002 sem custo.")));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("003"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("005"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        const int before = int(m_server->calls().size());
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao")));
        QCOMPARE(methodsSince(before), QStringList({"GetAnaliseCusto"}));
        QCOMPARE(errors(), QStringList({"Filial 0002 sem custo."}));
        // The list still has the fourteen days and the total its old text, so both go on
        // describing the same range.
        QCOMPARE(s.cdsAnaliseCusto.recordCount(), kDias);
        QCOMPARE(s.findChild<fsm::TDBText *>(QStringLiteral("dbeCustoPerCapita"))->text(), cost);

        // the next try asks again
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao")));
        QCOMPARE(methodsSince(before), QStringList({"GetAnaliseCusto", "GetAnaliseCusto", "GetCustoCiclo"}));
        QCOMPARE(s.cdsAnaliseCusto.recordCount(), 3);
        QVERIFY(s.findChild<fsm::TDBText *>(QStringLiteral("dbeCustoPerCapita"))->text() != cost);
    });
}

void TestAnaliseCusto::failedDayListOpensNoScreen()
{
    // Calls the opener without run(), which demands that a screen appears; here none may.
    setupElab(Options());
    m_server->answer(QStringLiteral("GetNrCardCiclo"), FakeServer::error(QStringLiteral("Ciclo 00012 sem padrão.")));
    pla::CriaAnaliseCusto(kFilAux, kCiclo, kPadrao, QStringLiteral("0002"), QStringLiteral("Hospital Santa Luzia"));
    QCOMPARE(fsm::test::dialogs().modalsShown(), QStringList());
    QCOMPARE(errors(), QStringList({"Ciclo 00012 sem padrão."}));
    QCOMPARE(m_server->methods(), QStringList({"GetNrCardCiclo"}));
    // The shared connection is released after a failed call as well: its count is back at 0 and
    // the server has no connection open.
    QCOMPARE(m_elab->stlConexoes, QStringList({"netElabCiclo=0"}));
    QCOMPARE(m_server->openNow(), 0);
    QCOMPARE(pla::frmAnaliseCusto, nullptr);
}

void TestAnaliseCusto::ownConnectionLivesWithTheScreen()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        QVERIFY(s.netAnaliseCusto->Connected());
        // The screen's connection names the server in its own spelling and is open while the
        // shared one is closed, so the one open connection is the screen's.
        QCOMPARE(s.netAnaliseCusto->ServerName, QStringLiteral("PLA10100.rdmCicloCard"));
        QVERIFY(!m_elab->netElabCiclo->Connected());
        QCOMPARE(m_server->openNow(), 1);
        QVERIFY(s.Close());
        // The connection is closed by Close itself and not by the later destruction of the screen,
        // which still exists at this point.
        QVERIFY(!s.netAnaliseCusto->Connected());
        QCOMPARE(m_server->openNow(), 0);
    });
    // outside the shared count
    QCOMPARE(m_elab->stlConexoes, QStringList({"netElabCiclo=0"}));
}

void TestAnaliseCusto::escapeCloses()
{
    run([&](pla::TfrmAnaliseCusto &s) {
        // The key goes to the grid that has the focus, so the grid must pass Escape on to the
        // screen.
        focusOn(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao")));
        QTest::keyClick(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgPadrao")), Qt::Key_Escape);
        QVERIFY(s.isClosed());
        QVERIFY(!s.netAnaliseCusto->Connected());
    });
}

// The screen over a real fsm-server with the demo data: every call is understood as sent
// (a swapped argument would come back as an error) and the numbers agree with each other.
void TestAnaliseCusto::realServerCostsTheCycle()
{
    // A null m_server also makes setupElab leave out the scripting.
    m_server.reset();   // the connections go over HTTP
    mainttest::RealServer real;
    QVERIFY2(real.ok(), qPrintable(real.error()));
    // Takes the cycle from the data instead of naming one, so the test does not depend on
    // particular codes; the count of distinct days is what the screen must find.
    const auto cycles = real.rows(QStringLiteral("SELECT CDCARDCICLO, CDSERVPADR, COUNT(DISTINCT NRCARDCICLO) "
                                                 "FROM CARDADIA GROUP BY CDCARDCICLO, CDSERVPADR "
                                                 "ORDER BY CDCARDCICLO, CDSERVPADR"));
    QVERIFY(!cycles.isEmpty());
    const QString ciclo = cycles.first().at(0).toString();
    const QString padrao = cycles.first().at(1).toString();
    const int dias = cycles.first().at(2).toInt();
    const QString filial = real.value(QStringLiteral("SELECT MIN(CDFILIAL) FROM FILIAL")).toString();
    const QString nmFilial = real.value(QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = ?"), {filial}).toString();

    Options o;
    o.filiCust = filial;
    o.nmFiliCust = nmFilial;
    o.referencia = QDate::currentDate();
    o.ciclo = ciclo;
    o.padrao = padrao;
    run([&](pla::TfrmAnaliseCusto &s) {
        auto shot = [&](const QString &name) { fsm::test::keepShot(s, QStringLiteral("analise_real_") + name); };
        QCOMPARE(pla::intUltimoDiaCiclo, dias);
        QCOMPARE(s.cdsAnaliseCusto.recordCount(), dias);
        double soma = 0;
        for (int r = 0; r < s.cdsAnaliseCusto.recordCount(); ++r)
            soma += s.cdsAnaliseCusto.valueAt(r, s.cdsAnaliseCusto.fieldIndex(QStringLiteral("CUSTOTOTAL"))).toDouble();
        // A positive sum is needed for the next check to say something, as 0 would equal 0 for a
        // cycle without costs.
        QVERIFY(soma > 0);
        // The total comes from a second method, so its agreement with the sum of the days ties two
        // server calculations together. The tolerance allows for rounding in the additions.
        QVERIFY(qAbs(s.cdsCustoCiclo.asFloat(QStringLiteral("CUSTOTOTAL")) - soma) < 1e-6);
        shot(QStringLiteral("1_dias"));

        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFormulario")));
        QVERIFY(s.cdsMateriaPrato.recordCount() > 0);
        double doDia = 0;
        for (int r = 0; r < s.cdsMateriaPrato.recordCount(); ++r) {
            // The server returns the dishes of the whole range; the rows visible at first must be
            // those of day 1 alone.
            QCOMPARE(s.cdsMateriaPrato.valueAt(r, s.cdsMateriaPrato.fieldIndex(QStringLiteral("NRCARDCICLO"))).toDouble(), 1.0);
            doDia += s.cdsMateriaPrato.valueAt(r, s.cdsMateriaPrato.fieldIndex(QStringLiteral("CUSTOTOT"))).toDouble();
        }
        QVERIFY(doDia > 0);
        QVERIFY(s.cdsMateriaProduto.recordCount() > 0);
        // Ties the product list to the current dish: both datasets must hold the same dish code.
        QCOMPARE(s.cdsMateriaProduto.asString(QStringLiteral("CDPRATO")), s.cdsMateriaPrato.asString(QStringLiteral("CDPRATO")));
        shot(QStringLiteral("2_materia"));
        s.dbnPadrao->move(fsm::TDBNavigator::nbNext);
        QCOMPARE(s.cdsMateriaPrato.valueAt(0, s.cdsMateriaPrato.fieldIndex(QStringLiteral("NRCARDCICLO"))).toDouble(), 2.0);

        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")));
        shot(QStringLiteral("3_custozero"));
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshCotacaoDesatualizada")));
        shot(QStringLiteral("4_cotacao"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("2"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("3"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgCotacaoDesatualizada")));
        // The range was changed on the quotation page, so the day page has to fetch again when
        // shown and comes up with days 2 and 3.
        showPage(s, s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")));
        QCOMPARE(s.cdsAnaliseCusto.recordCount(), 2);
        QCOMPARE(s.cdsAnaliseCusto.asString(QStringLiteral("NRCARDCICLO")), QStringLiteral("002"));
        QVERIFY(errors().isEmpty());
    }, o);
    // Checked again after the closing, which could report errors of its own.
    QCOMPARE(errors(), QStringList());
}

// The "Nutrientes" page over a real fsm-server with the demo data: day 001 of cycle
// 00001/00001 for branch 0001 gives 1977.12261 kcal, summed by hand from its recipe lines
// (tests/server/tst_nutrition.cpp, handWorkedDemoDay); one of its dishes has no recipe. With
// a target whose energy maximum is that very figure, exactly the days above it are marked.
void TestAnaliseCusto::realServerNutrientPage()
{
    // The cycle, branch and pattern are fixed here, unlike in the test before, because the
    // expected energy was worked out for exactly these.
    m_server.reset();
    mainttest::RealServer real;
    QVERIFY2(real.ok(), qPrintable(real.error()));
    Options o;
    o.filiCust = QStringLiteral("0001");
    o.nmFiliCust = real.value(QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'")).toString();
    o.referencia = QDate::currentDate();
    o.ciclo = QStringLiteral("00001");
    o.padrao = QStringLiteral("00001");
    QTemporaryDir out;
    run([&](pla::TfrmAnaliseCusto &s) {
        auto *page = s.findChild<QWidget *>(QStringLiteral("tshNutrientes"));
        auto *grid = s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgNutriDia"));
        showPage(s, page);
        QCOMPARE(s.cdsNutriDia.recordCount(), 28);
        const int fEnergia = s.cdsNutriDia.fieldIndex(QStringLiteral("VRENERGIA"));
        QVERIFY(qAbs(s.cdsNutriDia.valueAt(0, fEnergia).toDouble() - 1977.12261) < 1e-6);
        // The grid shows whole kilocalories with a point between the thousands, so the dataset is
        // used for the exact comparison above.
        QCOMPARE(grid->model()->index(0, grid->columnOf(QStringLiteral("VRENERGIA"))).data().toString(), QStringLiteral("1.977"));
        // The day has a dish without recipe, so its figures are marked as not complete although a
        // sum is shown.
        QCOMPARE(grid->model()->index(0, grid->columnOf(QStringLiteral("IDCOMPLETO"))).data().toString(), QStringLiteral("Não"));
        QVERIFY(s.foraDaMeta(0, 0));   // over the demo's 800 kcal
        QVERIFY(grid->model()->index(0, grid->columnOf(QStringLiteral("NMFORA"))).data().toString().startsWith(QStringLiteral("Energia")));
        // the dishes of day 001 add up to it
        QCOMPARE(s.cdsNutriPrato.recordCount(), 10);
        double soma = 0;
        for (int r = 0; r < s.cdsNutriPrato.recordCount(); ++r)
            soma += s.cdsNutriPrato.valueAt(r, s.cdsNutriPrato.fieldIndex(QStringLiteral("VRENERGIA"))).toDouble();
        // The dishes add up to the day's figure, so the two lists are checked against each other
        // and against the sum made by hand.
        QVERIFY(qAbs(soma - 1977.12261) < 1e-6);
        bool semReceita = false;
        for (int r = 0; r < s.cdsNutriSemValor.recordCount(); ++r)
            semReceita |= s.cdsNutriSemValor.valueAt(r, s.cdsNutriSemValor.fieldIndex(QStringLiteral("NMPRATO"))).toString()
                              == QLatin1String("SUCO DE LARANJA DA CASA")
                          && s.cdsNutriSemValor.valueAt(r, s.cdsNutriSemValor.fieldIndex(QStringLiteral("DSFALTA"))).toString()
                                 == QLatin1String("prato sem receita");
        QVERIFY(semReceita);
        fsm::test::keepShot(s, QStringLiteral("analise_real_5_nutrientes"));
        QVERIFY(s.GravaPdf(out.filePath(QStringLiteral("nutrientes.pdf"))));
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("nutrientes.pdf"))).size() > 1000);

        // the target's energy at most day 001's: the days above it, and only they, are marked
        {
            using L = fsm::layout::SetPerfNutri;
            pla::ServerRef ref;
            // Writes the target through the server, as another user might. A range is code,
            // minimum and maximum; the minimum is left empty, so a day can miss the target only by
            // having too much energy.
            const QJsonValue a = ref.call(QStringLiteral("SetPerfNutri"),
                                          fsm::layout::params<L>({{L::Operator, QStringLiteral("DIETISTA")}, {L::Profile, QStringLiteral("00001")},
                                                                  {L::Name, QStringLiteral("TESTE")},
                                                                  {L::Ranges, QVariantList{QVariant(QVariantList{QStringLiteral("ENERGIA"), QVariant(), 1977.2})}},
                                                                  {L::Patterns, QVariantList{QStringLiteral("00001")}}}));
            QVERIFY(a.toObject().value(QStringLiteral("ok")).toBool());
        }
        // another range fetches the page again (the same range keeps what it shows)
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("1"));
        // The new range ends a day earlier, which is enough to count as changed and leads to 27
        // rows.
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("27"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        leaveTo(grid);
        showPage(s, page);
        QCOMPARE(s.cdsNutriDia.recordCount(), 27);
        int marcados = 0, acima = 0;
        for (int r = 0; r < 27; ++r) {
            const double kcal = s.cdsNutriDia.valueAt(r, fEnergia).toDouble();
            // Compares in tenths, as the target has one decimal: 1977.12261 becomes 19771 and is
            // not above 19772, so day 1 is within it.
            acima += qRound64(kcal * 10) > 19772;
            marcados += s.foraDaMeta(r, 0);
            QCOMPARE(s.foraDaMeta(r, 0), qRound64(kcal * 10) > 19772);
            for (int n = 1; n < fsm::nutrients::kCount; ++n)
                QVERIFY(!s.foraDaMeta(r, n));   // no other range
        }
        // Day 1 was marked under the first target and is not under the new one, so the page has
        // used the target just written.
        QVERIFY(!s.foraDaMeta(0, 0));
        // Both outcomes must occur, otherwise a screen that marks all days or none could pass the
        // loop.
        QVERIFY(marcados > 0 && marcados < 27);
        QCOMPARE(marcados, acima);
        QVERIFY(errors().isEmpty());
    }, o);
    QCOMPARE(errors(), QStringList());
}

// With FSM_SHOTS set: each page as the user sees it, as PNG files in the build's shots folder.
void TestAnaliseCusto::screenshots()
{
    if (!fsm::test::shotsWanted())
        QSKIP("FSM_SHOTS is not set");
    run([&](pla::TfrmAnaliseCusto &s) {
        // A fixed size keeps the pictures comparable from run to run.
        s.resize(980, 620);
        auto shot = [&](QWidget *page, const QString &name) {
            showPage(s, page);
            // Lets the page lay itself out and paint before it is captured.
            QApplication::processEvents();
            fsm::test::keepShot(s, name);
        };
        shot(s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")), QStringLiteral("analise_1_dias"));
        // Two steps lead to day 003, so the dish page picture shows a day other than the first.
        s.dbnPadrao->move(fsm::TDBNavigator::nbNext);
        s.dbnPadrao->move(fsm::TDBNavigator::nbNext);
        shot(s.findChild<QWidget *>(QStringLiteral("tshFormulario")), QStringLiteral("analise_2_materia"));
        // Two more steps among the dishes reach the third one, the main dish of the day.
        s.findChild<fsm::TDBNavigator *>(QStringLiteral("DBNavigator1"))->move(fsm::TDBNavigator::nbNext);
        s.findChild<fsm::TDBNavigator *>(QStringLiteral("DBNavigator1"))->move(fsm::TDBNavigator::nbNext);
        shot(s.findChild<QWidget *>(QStringLiteral("tshFormulario")), QStringLiteral("analise_2b_materia_prato"));
        shot(s.findChild<QWidget *>(QStringLiteral("tshProdutoCustoZero")), QStringLiteral("analise_3_custozero"));
        shot(s.findChild<QWidget *>(QStringLiteral("tshCotacaoDesatualizada")), QStringLiteral("analise_4_cotacao"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdIniCiclo"))->setText(QStringLiteral("003"));
        s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo"))->setText(QStringLiteral("007"));
        focusOn(s.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdFinCiclo")));
        // The new range is entered on the quotation page, and the last picture shows the day page
        // fetched for days 3 to 7.
        leaveTo(s.findChild<fsm::TDBGrid *>(QStringLiteral("dbgCotacaoDesatualizada")));
        shot(s.findChild<QWidget *>(QStringLiteral("tshFolhaDados")), QStringLiteral("analise_5_periodo"));
    });
}

FSM_TEST_MAIN(TestAnaliseCusto)
#include "tst_cli_pla10118.moc"
