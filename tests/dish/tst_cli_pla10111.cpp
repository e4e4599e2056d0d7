// The dish data dialog: positioning on the cell's dish, the debounced name filter, the
// recipe tabs fetched lazily, the confirmation checks and the answer written back only on
// confirmation. Remote calls go to the recording fake server.

#include "dish/cli_pla10111.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "platform/services/context.h"
#include "platform/services/costtypes.h"
#include "platform/services/errors.h"
#include "platform/widgets/pictures.h"
#include "platform/net/transport_http.h"
#include "support/fakeserver.h"
#include "support/realserver.h"
#include "support/testmain.h"

#include "platform/widgets/edits.h"
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using fsm::test::dialogs;
using fsm::test::typeText;
using fsm::test::FakeServer;
using pla::DishCellEntry;
using pla::TfrmDadosPrato;

namespace {


// Builds the dish list the fake-server tests share: six rows over five codes. Code 0000000003
// appears twice, in trees 0001 and 0002, so a dish is identified by code and CDFILAUXPRAT
// together. Expected codes, costs and row numbers throughout the tests come from these rows;
// changing one means checking every test that counts or names them.
fsm::Packet pratos()
{
    fsm::Packet p;
    p.addField("CDPRATO", fsm::FieldType::String, 10);
    p.addField("NMPRATO", fsm::FieldType::String, 40);
    p.addField("CDNVPRATO", fsm::FieldType::String, 1);
    p.addField("CDFILAUXPRAT", fsm::FieldType::String, 4);
    p.addField("IDRECEITA", fsm::FieldType::FixedString, 1);
    p.addField("CUSTOTOT", fsm::FieldType::Float);
    p.addField("CDSEGMER", fsm::FieldType::String, 5);
    p.addField("NMPRATOUP", fsm::FieldType::String, 40);
    p.addField("CUSTOZERO", fsm::FieldType::Float);
    p.addField("DTULTATURECE", fsm::FieldType::DateTime);
    // Values are appended by position, in the order of the addField calls above, so a new column
    // needs its value at the same place here. Only code, name, tree, cost and CUSTOZERO vary;
    // NMPRATOUP is derived from the name, which keeps the two columns consistent.
    auto add = [&](const char *cd, const QString &nm, const char *fil, double custo, double zero) {
        p.rows.append({QString(cd), nm, QString("4"), QString(fil), QString("S"), custo, QString("00001"),
                       nm.toUpper(), zero, QDateTime(QDate(2026, 11, 3), QTime(14, 20))});
    };
    add("0000000001", "ARROZ BRANCO", "0001", 0.412, 1);
    add("0000000002", "ARROZ INTEGRAL", "0001", 0.538, 1);
    // The one mixed-case name and the one row with CUSTOZERO 0. The first shows that matching
    // ignores case while the answer keeps the original spelling; the second is the row
    // zeroCostPicture looks for.
    add("0000000003", "Feijão Carioca", "0001", 0.731, 0);
    add("0000000004", "PÃO D'ÁGUA", "0001", 0.254, 1);
    add("0000000005", "PÃO DE QUEIJO", "0001", 0.318, 1);
    add("0000000003", "FEIJÃO CARIOCA (LOCAL)", "0002", 0.755, 1);
    return p;
}

// Builds a recipe answer with linhas ingredient rows. With 0 the packet still has its fields but
// no rows, which is how the tests express a dish without a recipe.
fsm::Packet receita(const QString &cdPrato, const QString &fil, int linhas)
{
    fsm::Packet p;
    for (const char *f : {"CDPRATO", "CDFILAUXPRAT", "CDARVPROD", "CDPRODUTO", "NMPRODUTO", "SGUNIDPROD", "SGUNIDRECE"})
        p.addField(f, fsm::FieldType::String, 20);
    p.addField("QTDERECE", fsm::FieldType::Float);
    p.addField("TIPO", fsm::FieldType::FixedString, 1);
    p.addField("CUSTOUNIT", fsm::FieldType::Float);
    p.addField("CUSTOTOT", fsm::FieldType::Float);
    // Each row's CUSTOTOT is its quantity times the unit cost 5.4: for i = 1 the row has product
    // 0000000101, quantity 0.24 and total 1.296. The codes keep their width only up to nine rows,
    // because i + 1 is appended as a single digit.
    for (int i = 0; i < linhas; ++i)
        p.rows.append({cdPrato, fil, QString("01010100000%1").arg(i + 1), QString("000000010%1").arg(i),
                       QString("PRODUTO %1").arg(i + 1), QString("KG"), QString("KG"), 0.12 * (i + 1),
                       QString("P"), 5.4, 0.648 * (i + 1)});
    return p;
}

// The caller's variables, preset so that an unwanted write shows.
struct Resposta {
    // The percentage starts at -1, outside the accepted range of 0,01 to 999,99, so it cannot be
    // confused with a value the dialog wrote.
    QString cdPrato = "untouched", nmPrato = "untouched", cdFilAux = "untouched";
    bool confirmado = false;
    double percentual = -1;
};

} // namespace

// Each test builds a Dialogo, drives its widgets and then compares the answer in r and the calls
// the server recorded. The server and the elaboration screen are rebuilt for every test and every
// data row, so no call or queued answer carries over.
class TestDadosPrato : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> server;
    // Owns the form that the global pla::frmElabCiclo only points to. Clear the global before
    // resetting this pointer, or it is left pointing at a destroyed form.
    std::unique_ptr<pla::TfrmElabCiclo> elab;
    fsm::DataSet lista;

    // A dialog over the fixture list for one cell, shown, with the answer wired to r.
    struct Dialogo {
        // Members are destroyed in reverse order, so r goes before dlg. The destructor body runs
        // before both and clears the global pointers, so they no longer refer to r while the
        // dialog is being destroyed.
        TfrmDadosPrato dlg;
        Resposta r;
        explicit Dialogo(const fsm::DataSet &lista, const DishCellEntry &entrada = {})
        {
            // The five answer pointers are globals, so only one Dialogo may be alive at a time: a
            // second one would redirect the first one's answer, and its destructor would clear the
            // pointers for both.
            pla::PstCdPrato = &r.cdPrato;
            pla::PstNmPrato = &r.nmPrato;
            pla::PstCdFilaux = &r.cdFilAux;
            pla::PboConfirma = &r.confirmado;
            pla::PdoPercentCons = &r.percentual;
            // The cell entry and the list are both in place before show, so the dialog has what it
            // needs to position itself when it appears. The default entry has four empty strings
            // and stands for an empty cell.
            dlg.setCellEntry(entrada);
            dlg.cdsPrato.loadPacket(lista.data());
            dlg.show();
        }
        // Finds a child by object name and type. The result is null when either does not match,
        // and callers use it unchecked, so renaming a widget in the dialog means renaming it here
        // too.
        template <typename T> T *w(const char *name) { return dlg.findChild<T *>(QLatin1String(name)); }
        QLineEdit *nome() { return w<QLineEdit>("edtNmPrato"); }
        fsm::TNumberEdit *percentual() { return w<fsm::TNumberEdit>("nedPercentCons"); }
        QTabWidget *paginas() { return w<QTabWidget>("pgcPadrao"); }
        QTabWidget *receitas() { return w<QTabWidget>("pgcReceita"); }
        QString codigo() { return dlg.cdsPrato.asString("CDPRATO"); }
        // Lists the codes row by row in the dialog's current order, with the filter applied.
        // Comparisons therefore check the order and the duplicates as well as which dishes are
        // present.
        QStringList codigos()
        {
            QStringList out;
            const int f = dlg.cdsPrato.fieldIndex("CDPRATO");
            for (int i = 0; i < dlg.cdsPrato.recordCount(); ++i)
                out << dlg.cdsPrato.valueAt(i, f).toString();
            return out;
        }
        // ticks of the search timer, as many as it gives while running
        void tiques(int n)
        {
            // Emitting the signal directly runs the debounce without waiting for real time. The
            // timer is tested before each tick, so once the search has stopped it the remaining
            // ticks are dropped, as they would be in real use.
            for (int i = 0; i < n && dlg.tmrPesquisa->isActive(); ++i)
                dlg.tmrPesquisa->timeout({});
        }
        void porcentagem(const QString &texto)
        {
            // The field already shows a percentage, for example 100. Selecting it all first makes
            // the typed text replace that value instead of being added to it.
            percentual()->setFocus();
            percentual()->selectAll();
            typeText(percentual(), texto);
        }
        void confirma() { QTest::mouseClick(w<QToolButton>("sbtConfirma"), Qt::LeftButton); }
        ~Dialogo()
        {
            pla::PstCdPrato = pla::PstNmPrato = pla::PstCdFilaux = nullptr;
            pla::PboConfirma = nullptr;
            pla::PdoPercentCons = nullptr;
        }
    };

    // The elaboration screen the dialog reads: cost branch, reference date, cost type.
    void elaboracao(const QString &filial)
    {
        // The global is cleared first because assigning the new form destroys the previous one.
        // That happens when a test calls this again after init, as localRecipeNeedsACostBranch
        // does.
        pla::frmElabCiclo = nullptr;
        elab = std::make_unique<pla::TfrmElabCiclo>();
        pla::frmElabCiclo = elab.get();
        fsm::Packet tipos;
        tipos.addField("NRTIPOCUSTO", fsm::FieldType::Integer);
        tipos.addField("NMTIPOCUSTO", fsm::FieldType::String, 30);
        tipos.rows = {{1, QString("Custo Médio")}, {3, QString("Última Compra")}};
        // The answer has to be queued before ListaTipoCusto asks for it. The connection opened for
        // that request is closed again straight after, since cleanup expects no open reference.
        server->answer("ListaTipoCusto", FakeServer::ok(tipos));
        elab->netCustProd->setConnected(true);
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->addItems(fsm::ListaTipoCusto(*elab->netCustProd));
        elab->netCustProd->setConnected(false);
        // Index 1 selects the second cost type, number 3. Its number differs from its position, so
        // sending the index instead of the number would be noticed.
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->setCurrentIndex(1);
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->setText(filial);
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmFiliCust"))->setText(filial.isEmpty() ? QString() : QString("COZINHA CENTRAL"));
        elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->setDate(QDate(2026, 12, 1));
        // Drops the calls made while preparing the screen, so tests can expect an empty call list
        // until the dialog itself asks for something. Queue a test's answers after this point.
        server->reset();
    }
    // Has to match the NRTIPOCUSTO of the item selected in elaboracao; recipesAreFetchedLazily
    // expects it as the first parameter of the recipe call.
    int frmElabTipoCusto() { return 3; }

private slots:
    void initTestCase()
    {
        lista.loadPacket(pratos());
    }

    void init()
    {
        // Recorded messages are cleared before anything else. The server comes before elaboracao,
        // which queues an answer on it and connects to it.
        dialogs().reset();
        server = std::make_unique<FakeServer>();
        elaboracao(QStringLiteral("0001"));
    }

    void cleanup()
    {
        // The check is conditional because realServer releases the fake server itself and leaves
        // this pointer null.
        if (server)
            QCOMPARE(server->openNow(), 0);  // every reference released
        QCOMPARE(dialogs().failures(), QStringList());
        pla::frmElabCiclo = nullptr;
        elab.reset();
        server.reset();
    }

    void opensOnTheCellsDish_data()
    {
        QTest::addColumn<QStringList>("entrada");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("arvore");
        QTest::addColumn<double>("percentual");
        // The entry holds code, name, percentage and tree, in that order. An empty code leaves the
        // dialog on the first dish, and an empty percentage counts as 100.
        QTest::newRow("empty cell") << QStringList{"", "", "", ""} << "0000000001" << "0001" << 100.0;
        QTest::newRow("cell with a dish") << QStringList{"0000000005", "PÃO DE QUEIJO", "80", "0001"} << "0000000005" << "0001" << 80.0;
        QTest::newRow("empty percentage") << QStringList{"0000000002", "ARROZ INTEGRAL", "", "0001"} << "0000000002" << "0001" << 100.0;
        QTest::newRow("decimal percentage") << QStringList{"0000000002", "ARROZ INTEGRAL", "37,5", "0001"} << "0000000002" << "0001" << 37.5;
        // Code 0000000003 alone would also match the dish in tree 0001, so this row passes only
        // when the tree takes part in the positioning.
        QTest::newRow("the cell's own dish tree") << QStringList{"0000000003", "FEIJÃO CARIOCA (LOCAL)", "50", "0002"} << "0000000003" << "0002" << 50.0;
    }
    void opensOnTheCellsDish()
    {
        QFETCH(QStringList, entrada);
        QFETCH(QString, codigo);
        QFETCH(QString, arvore);
        QFETCH(double, percentual);
        Dialogo d(lista, {entrada[0], entrada[1], entrada[2], entrada[3]});
        QCOMPARE(d.codigo(), codigo);
        QCOMPARE(d.dlg.cdsPrato.asString("CDFILAUXPRAT"), arvore);
        QCOMPARE(d.percentual()->value(), percentual);
        QCOMPARE(d.nome()->text(), entrada[1]);
        // the name is shown, not searched for
        QVERIFY(!d.dlg.tmrPesquisa->isActive());
        QCOMPARE(d.dlg.cdsPrato.recordCount(), 6);
        QVERIFY(server->calls().isEmpty());
    }

    void filterAfterQuiet_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QStringList>("codigos");
        QTest::newRow("prefix") << "AR" << QStringList{"0000000001", "0000000002"};
        // The typed text is compared without regard to case and only with the start of the name:
        // arroz i finds ARROZ INTEGRAL, while BRANCO does not find ARROZ BRANCO.
        QTest::newRow("lower case typed") << "arroz i" << QStringList{"0000000002"};
        QTest::newRow("accented") << "feijão" << QStringList{"0000000003", "0000000003"};
        // An apostrophe would end a quoted text inside a filter expression, so it has to reach the
        // comparison as an ordinary character. Alone it matches nothing, because no name starts
        // with it.
        QTest::newRow("apostrophe") << "PÃO D'" << QStringList{"0000000004"};
        QTest::newRow("quote alone") << "'" << QStringList{};
        QTest::newRow("nothing matches") << "XYZ" << QStringList{};
        QTest::newRow("not a prefix") << "BRANCO" << QStringList{};
    }
    void filterAfterQuiet()
    {
        QFETCH(QString, digitado);
        QFETCH(QStringList, codigos);
        Dialogo d(lista);
        const QStringList todos = d.codigos();
        typeText(d.nome(), digitado);
        d.tiques(10);
        QCOMPARE(d.codigos(), todos);  // ten ticks of quiet are not yet enough
        // The eleventh tick applies the filter and stops the timer. Other tests call tiques(11)
        // for the same reason, so a change to the quiet period has to be carried over to them.
        d.tiques(1);
        QCOMPARE(d.codigos(), codigos);
        QVERIFY(!d.dlg.tmrPesquisa->isActive());
        // clearing shows every dish again, through the same debounce
        QTest::mouseClick(d.w<QToolButton>("sbtLimpa"), Qt::LeftButton);
        QVERIFY(d.nome()->text().isEmpty());
        // Right after the click the old filter still holds. The next line lets the event loop run,
        // so here the real timer supplies the ticks.
        QCOMPARE(d.codigos(), codigos);
        QTRY_COMPARE(d.codigos(), todos);
    }

    void aKeyRestartsTheQuiet()
    {
        Dialogo d(lista);
        typeText(d.nome(), "P");
        // Sixteen ticks pass in two runs of eight, yet nothing is filtered because the second
        // typing starts the count again. Three more make eleven since the last key, and PÃO D then
        // matches both PÃO D'ÁGUA and PÃO DE QUEIJO.
        d.tiques(8);
        typeText(d.nome(), "ÃO D");
        d.tiques(8);
        QCOMPARE(d.dlg.cdsPrato.recordCount(), 6);
        d.tiques(3);
        QCOMPARE(d.codigos(), (QStringList{"0000000004", "0000000005"}));
    }

    void filterWithTheRealTimer()
    {
        Dialogo d(lista);
        typeText(d.nome(), "ARROZ B");
        QTRY_COMPARE(d.codigos(), QStringList{"0000000001"});
    }

    void upAndDownInTheName()
    {
        Dialogo d(lista);
        QCOMPARE(d.codigo(), QString("0000000001"));
        // The arrow keys are sent to the name field, yet they move the current dish: two steps
        // down reach 0000000003 and one up returns to 0000000002. The cost field follows, showing
        // 0.538 with a decimal comma and five places.
        QTest::keyClick(d.nome(), Qt::Key_Down);
        QTest::keyClick(d.nome(), Qt::Key_Down);
        QCOMPARE(d.codigo(), QString("0000000003"));
        QTest::keyClick(d.nome(), Qt::Key_Up);
        QCOMPARE(d.codigo(), QString("0000000002"));
        QCOMPARE(d.w<QLineEdit>("nedCustoReceita")->text(), QString("0,53800"));
    }

    void confirmWritesTheAnswer()
    {
        Dialogo d(lista, {"0000000001", "ARROZ BRANCO", "100", "0001"});
        typeText(d.nome(), "PÃO DE");  // over the cell's dish name, selected at the opening
        // PÃO DE leaves a single row, so the current dish becomes 0000000005 without any further
        // selection.
        d.tiques(11);
        d.porcentagem("50");
        // The recipe is requested while the click is being handled, so its answer must be queued
        // beforehand.
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000005", "0001", 2)));
        d.confirma();
        QCOMPARE(dialogs().texts(), QStringList());
        QVERIFY(!d.dlg.isVisible());
        QCOMPARE(d.dlg.result(), int(QDialog::Accepted));
        QVERIFY(d.r.confirmado);
        QCOMPARE(d.r.cdPrato, QString("0000000005"));
        QCOMPARE(d.r.nmPrato, QString("PÃO DE QUEIJO"));
        QCOMPARE(d.r.cdFilAux, QString("0001"));
        QCOMPARE(d.r.percentual, 50.0);
        // the standard recipe was fetched for the chosen dish, with the elaboration's values
        const auto call = server->lastCall("GetReceitaCusto");
        QVERIFY(call);
        QCOMPARE(call->params.at(2).toString(), QString("0000000005"));
        QCOMPARE(call->params.at(3).toString(), QString("0001"));
        QCOMPARE(call->params.at(4).toString(), QString("0001"));
    }

    void confirmationChecks_data()
    {
        QTest::addColumn<QString>("percentual");
        QTest::addColumn<int>("linhasReceita");  // -1: the server answers an error
        QTest::addColumn<QString>("mensagem");
        // The percentage cases come with a recipe of three rows and the recipe cases with a valid
        // percentage, so each row has exactly one reason to be refused.
        QTest::newRow("zero percent") << "0" << 3 << "Percentual de consumo deve ser maior que zero.";
        QTest::newRow("above what the server keeps") << "1000" << 3
                                                     << "Percentual de consumo deve estar entre 0,01 e 999,99.";
        QTest::newRow("no standard recipe") << "80" << 0 << "Prato deve possuir receita padrão.";
        QTest::newRow("recipe call fails") << "80" << -1 << "Receita indisponível no servidor.";
    }
    void confirmationChecks()
    {
        QFETCH(QString, percentual);
        QFETCH(int, linhasReceita);
        QFETCH(QString, mensagem);
        Dialogo d(lista);
        d.porcentagem(percentual);
        d.nome()->setFocus();   // the refusal brings the focus back to the percentage
        if (linhasReceita < 0)
            server->answer("GetReceitaCusto", FakeServer::error("Receita indisponível no servidor."));
        else
            server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000001", "0001", linhasReceita)));
        d.confirma();
        QCOMPARE(dialogs().texts(), QStringList{mensagem});
        // Reading the first message is valid because the line above has just established that
        // there is exactly one.
        QVERIFY2(!dialogs().shown().first().busy, "the message was shown under the busy indicator");
        QVERIFY(d.dlg.isVisible());
        QVERIFY(!d.r.confirmado);
        QCOMPARE(d.r.cdPrato, QString("untouched"));
        QCOMPARE(d.r.percentual, -1.0);
        // A positive row count marks the two percentage cases. In the recipe cases the percentage
        // was acceptable, so no particular focus is expected.
        if (linhasReceita > 0)
            QCOMPARE(d.dlg.focusWidget(), d.percentual());   // the refused percentage
    }

    // The server keeps percentages from 0,01 to 999,99: both ends are taken as typed.
    void percentagesTheServerKeeps_data()
    {
        QTest::addColumn<QString>("percentual");
        QTest::addColumn<double>("gravado");
        QTest::newRow("the largest") << "999,99" << 999.99;
        QTest::newRow("the smallest") << "0,01" << 0.01;
    }
    void percentagesTheServerKeeps()
    {
        QFETCH(QString, percentual);
        QFETCH(double, gravado);
        Dialogo d(lista);
        d.porcentagem(percentual);
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000001", "0001", 2)));
        d.confirma();
        QCOMPARE(dialogs().texts(), QStringList());
        QVERIFY(d.r.confirmado);
        // QCOMPARE compares doubles with a small relative tolerance, so 999,99 and 0,01 need not
        // convert to identical binary values.
        QCOMPARE(d.r.percentual, gravado);
    }

    void theStandardRecipeIsCheckedFromTheLocalTab()
    {
        // The user looked at the local recipe and went back to the list: the check still
        // asks for the standard recipe of the current dish.
        Dialogo d(lista);
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000001", "0001", 2)));
        d.paginas()->setCurrentIndex(1);
        server->answer("GetReceFiliCusto", FakeServer::ok(receita("0000000001", "0001", 1)));
        d.receitas()->setCurrentIndex(1);
        d.paginas()->setCurrentIndex(0);
        // Returning to the list closes the standard recipe that was loaded, which is why
        // confirming has to fetch it again and the method list ends with a second GetReceitaCusto.
        QVERIFY(!d.dlg.cdsReceita.active());
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000001", "0001", 2)));
        d.confirma();
        QCOMPARE(dialogs().texts(), QStringList());
        QVERIFY(d.r.confirmado);
        QCOMPARE(server->methods(), (QStringList{"GetReceitaCusto", "GetReceFiliCusto", "GetReceitaCusto"}));
    }

    void emptyListIsNotADish()
    {
        Dialogo d(lista);
        typeText(d.nome(), "XYZ");
        d.tiques(11);
        // With no current dish the confirmation stops before the recipe check, so the server is
        // not asked anything.
        d.confirma();
        QCOMPARE(dialogs().texts(), QStringList{"Prato não cadastrado."});
        QVERIFY(d.dlg.isVisible());
        QCOMPARE(d.r.cdPrato, QString("untouched"));
        QVERIFY(server->calls().isEmpty());
    }

    void cancelLeavesTheCallerAlone_data()
    {
        QTest::addColumn<int>("como");
        QTest::newRow("Cancel button") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("window closed") << 2;
        QTest::newRow("Cancel after a refused confirmation") << 3;
    }
    void cancelLeavesTheCallerAlone()
    {
        QFETCH(int, como);
        Dialogo d(lista, {"0000000001", "ARROZ BRANCO", "100", "0001"});
        // Both the dish and the percentage are changed first; otherwise a cancel that wrote the
        // answer could go unnoticed.
        QTest::keyClick(d.nome(), Qt::Key_Down);
        d.porcentagem("25");
        // This case starts the cancel with the caller's flag already true, so the later check
        // passes only if cancelling sets it back to false. In the other cases it was false from
        // the start.
        if (como == 3) {
            typeText(d.nome(), "XYZ");
            d.tiques(11);
            d.confirma();  // "Prato não cadastrado.": the flag is already true here
            QVERIFY(d.r.confirmado);
        }
        switch (como) {
        case 0: case 3: QTest::mouseClick(d.w<QToolButton>("sbtCancel"), Qt::LeftButton); break;
        // The key goes to the percentage field, not to the dialog, so the field must let Esc
        // through for the dialog to close.
        case 1: QTest::keyClick(d.percentual(), Qt::Key_Escape); break;
        case 2: d.dlg.close(); break;
        }
        QVERIFY(!d.dlg.isVisible());
        QCOMPARE(d.dlg.result(), int(QDialog::Rejected));
        QVERIFY(!d.r.confirmado);
        QCOMPARE(d.r.cdPrato, QString("untouched"));
        QCOMPARE(d.r.nmPrato, QString("untouched"));
        QCOMPARE(d.r.cdFilAux, QString("untouched"));
        QCOMPARE(d.r.percentual, -1.0);
    }

    void recipesAreFetchedLazily()
    {
        Dialogo d(lista);
        QVERIFY(server->calls().isEmpty());
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000001", "0001", 3)));
        d.paginas()->setCurrentIndex(1);
        QCOMPARE(server->methods(), QStringList{"GetReceitaCusto"});
        QCOMPARE(d.dlg.cdsReceita.recordCount(), 3);
        const auto call = server->lastCall("GetReceitaCusto");
        QCOMPARE(call->params.size(), 5);
        QCOMPARE(call->params.at(0).toInt(), frmElabTipoCusto());
        // The reference date travels as ISO text, and the cost type before it as the number chosen
        // in elaboracao.
        QCOMPARE(call->params.at(1).toString(), QString("2026-12-01"));
        QCOMPARE(call->params.at(2).toString(), QString("0000000001"));
        QCOMPARE(call->params.at(3).toString(), QString("0001"));
        QCOMPARE(call->params.at(4).toString(), QString("0001"));

        // the local tab fetches once; coming back to the standard one fetches nothing
        server->answer("GetReceFiliCusto", FakeServer::ok(receita("0000000001", "0001", 1)));
        d.receitas()->setCurrentIndex(1);
        d.receitas()->setCurrentIndex(0);
        d.receitas()->setCurrentIndex(1);
        QCOMPARE(server->methods(), (QStringList{"GetReceitaCusto", "GetReceFiliCusto"}));
        QCOMPARE(d.w<QLineEdit>("medCdFilialLoc")->text(), QString("0001"));

        // confirming on the dish whose standard recipe is loaded asks nothing more
        d.receitas()->setCurrentIndex(0);
        d.confirma();
        QVERIFY(d.r.confirmado);
        // Still two calls: the confirmation used the standard recipe already loaded on this page.
        // After a return to the list it would have been fetched again, as
        // theStandardRecipeIsCheckedFromTheLocalTab shows.
        QCOMPARE(server->calls().size(), 2);
    }

    void navigatorFetchesTheNextDishsRecipe()
    {
        Dialogo d(lista);
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000001", "0001", 3)));
        d.paginas()->setCurrentIndex(1);
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000002", "0001", 2)));
        // These two calls reproduce a click on the navigator: the record moves first, then the
        // handler fetches the recipe of whichever dish is now current.
        d.dlg.cdsPrato.next();
        d.dlg.dbnPadraoClick();
        QCOMPARE(server->callsOf("GetReceitaCusto").size(), 2);
        QCOMPARE(server->lastCall("GetReceitaCusto")->params.at(2).toString(), QString("0000000002"));
        QCOMPARE(d.dlg.cdsReceita.recordCount(), 2);
        // The cost shown belongs to the dish list, 0.538 for this dish. The two recipe rows would
        // add up to 1.944, so the two sources cannot be confused.
        QCOMPARE(d.w<QLineEdit>("nedCustoReceita")->text(), QString("0,53800"));
    }

    void localRecipeNeedsACostBranch()
    {
        // Replaces the screen built by init with one whose cost branch is empty. It has to come
        // before the answer is queued, because it resets the server.
        elaboracao(QString());
        Dialogo d(lista);
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000001", "0001", 3)));
        d.paginas()->setCurrentIndex(1);
        QVERIFY(!d.receitas()->isTabEnabled(1));
        QCOMPARE(d.receitas()->currentIndex(), 0);
    }

    void keys()
    {
        Dialogo d(lista);
        auto *grade = d.w<QTableView>("dbgPrato");
        grade->setFocus();
        // Delete in the grid must not remove a dish from the list.
        QTest::keyClick(grade, Qt::Key_Delete);
        QCOMPARE(d.dlg.cdsPrato.recordCount(), 6);
        d.paginas()->setCurrentIndex(0);
        QTest::keyClick(grade, Qt::Key_F12);
        QCOMPARE(d.dlg.focusWidget(), static_cast<QWidget *>(d.nome()));
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000001", "0001", 1)));
        QTest::keyClick(d.nome(), Qt::Key_Return);
        QVERIFY(d.r.confirmado);
        QCOMPARE(d.r.cdPrato, QString("0000000001"));
    }

    void doubleClickConfirmsTheRow()
    {
        Dialogo d(lista);
        auto *grade = d.w<QTableView>("dbgPrato");
        d.dlg.resize(760, 520);
        // The resize and the pending layout have to be processed before visualRect is asked for a
        // position; otherwise the click could land outside the row.
        QApplication::processEvents();
        // Row 4 of the grid is dish 0000000004, although the fixture adds it fourth, at position
        // 3. The list is not shown in the order it was built: sorted by code or by name it runs 1,
        // 2, 3, 3, 4, 5.
        const QPoint at = grade->visualRect(grade->model()->index(4, 1)).center();
        server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000004", "0001", 2)));
        // Mouse events go to the viewport, the widget of an item view that receives them, and
        // visualRect is in its coordinates. The single click comes first, as it does when a user
        // double-clicks.
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grade->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(d.r.confirmado);
        QCOMPARE(d.r.cdPrato, QString("0000000004"));
        QCOMPARE(d.r.nmPrato, QString("PÃO D'ÁGUA"));
        QCOMPARE(d.r.percentual, 100.0);
    }

    void zeroCostPicture()
    {
        Dialogo d(lista);
        auto *grade = d.w<QTableView>("dbgPrato");
        d.dlg.resize(760, 520);
        QApplication::processEvents();
        const QImage img = grade->viewport()->grab().toImage();
        // Counts the clearly red pixels of one cell in column 3 of the captured image. Both loops
        // include the last row and column, because bottom() and right() of a QRect still lie
        // inside it.
        auto vermelho = [&](int row) {
            const QRect r = grade->visualRect(grade->model()->index(row, 3));
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += c.red() > 180 && c.green() < 90 && c.blue() < 90;  // the red stroke
                }
            return n;
        };
        // A minimum is used instead of an exact count, since scaling and smoothing change how many
        // pixels pass the colour limits. Rows 0 and 1 have CUSTOZERO 1 and must show no red at
        // all.
        QVERIFY(vermelho(2) > 10);  // CUSTOZERO = 0
        QCOMPARE(vermelho(0), 0);
        QCOMPARE(vermelho(1), 0);
        QCOMPARE(d.dlg.imgCustZero.toImage().pixelColor(0, 0).alpha(), 0);  // transparent around the coin
        fsm::test::keepShot(d.dlg, QStringLiteral("dadosprato_custozero"));
    }

    void criaDadosPratoRunsTheDialog()
    {
        QString cd = "keep", nm = "keep", fil = "keep";
        bool ok = false;
        double perc = -1;
        bool instancia = false;
        QString inicial;
        // The handler is registered before CriaDadosPrato and plays the user while the modal
        // dialog is open. It only stores what it sees: QVERIFY and QCOMPARE leave with a plain
        // return, which does not fit a lambda returning int.
        dialogs().modal([&](QDialog &dlg) -> int {
            dlg.show();
            auto &d = static_cast<TfrmDadosPrato &>(dlg);
            instancia = pla::frmDadosPrato == &d;
            inicial = d.cdsPrato.asString("CDPRATO");
            // The dialog opens on 0000000002 and moves to 0000000003 in tree 0001. The answer must
            // therefore hold the new dish but keep the cell's 60 percent.
            d.cdsPrato.next();
            server->answer("GetReceitaCusto", FakeServer::ok(receita("0000000003", "0001", 1)));
            QTest::mouseClick(d.findChild<QToolButton *>("sbtConfirma"), Qt::LeftButton);
            return d.result();
        });
        pla::CriaDadosPrato(lista, {"0000000002", "ARROZ INTEGRAL", "60", "0001"}, cd, nm, fil, ok, perc);
        QVERIFY(instancia);
        QCOMPARE(inicial, QString("0000000002"));
        QVERIFY(ok);
        QCOMPARE(cd, QString("0000000003"));
        QCOMPARE(nm, QString("Feijão Carioca"));
        QCOMPARE(fil, QString("0001"));
        QCOMPARE(perc, 60.0);
        QVERIFY(pla::PstCdPrato == nullptr);  // the references do not outlive the call
        QVERIFY(pla::frmDadosPrato == nullptr);
    }


    // The dialog over the demo data of a real fsm-server on loopback: the dish list of
    // GetPratoCusto, a name typed, the standard recipe of the dish, the confirmation.
    void realServer()
    {
        // The fake server and the form connected to it go first. The new form is created only
        // after the context points to the real server's address and port.
        server.reset();
        pla::frmElabCiclo = nullptr;
        elab.reset();
        // the client keeps its own lookup database
        fsm::test::RealServer real(QStringLiteral("senha-de-teste-prato"), {.login = true, .clientDatabase = false});
        QVERIFY2(real.ok(), qPrintable(real.error()));
        fsm::context().WebURL = "127.0.0.1";
        fsm::context().WebPort = real.port();

        elab = std::make_unique<pla::TfrmElabCiclo>();
        pla::frmElabCiclo = elab.get();
        elab->netCustProd->setConnected(true);
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->addItems(fsm::ListaTipoCusto(*elab->netCustProd));
        elab->netCustProd->setConnected(false);
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->setCurrentIndex(0);
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->setText(fsm::context().FiliProc);
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmFiliCust"))->setText("FILIAL DE DEMONSTRAÇÃO");
        elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->setDate(QDate::currentDate());

        fsm::DataSet pratosReais;
        {
            // The inner block ends the life of ref before the dialog is created, so the connection
            // count checked at the end does not include it.
            pla::ServerRef ref;
            const QJsonValue r = ref.call("GetPratoCusto", {QString::number(fsm::GetTtNiveis(fsm::PictKind::Prato)),
                                                            elab->TipoCusto(), QDate::currentDate(), fsm::context().FiliProc});
            pratosReais.loadPacket(fsm::Packet::fromJson(fsm::CheckResultServ(r, true, 0).toObject()));
        }
        QVERIFY(pratosReais.recordCount() > 5);

        Dialogo d(pratosReais);
        d.dlg.resize(760, 520);
        typeText(d.nome(), "arroz");
        // The timer stops when the filter has been applied, so waiting for it to become inactive
        // is waiting for the filtered list.
        QTRY_VERIFY(!d.dlg.tmrPesquisa->isActive());
        QVERIFY(d.dlg.cdsPrato.recordCount() > 0);
        // Strictly fewer rows than the full list show that the filter really removed something,
        // and the loop then checks that every remaining name starts with the typed text.
        QVERIFY(d.dlg.cdsPrato.recordCount() < pratosReais.recordCount());
        for (int i = 0; i < d.dlg.cdsPrato.recordCount(); ++i)
            QVERIFY(d.dlg.cdsPrato.valueAt(i, d.dlg.cdsPrato.fieldIndex("NMPRATOUP")).toString().startsWith("ARROZ"));
        const QString escolhido = d.codigo();
        d.paginas()->setCurrentIndex(1);
        QCOMPARE(dialogs().texts(), QStringList());
        QVERIFY(d.dlg.cdsReceita.recordCount() > 0);
        QCOMPARE(d.dlg.cdsReceita.asString("CDPRATO"), escolhido);
        if (fsm::test::shotsWanted()) {
            fsm::test::keepShot(d.dlg, QStringLiteral("dadosprato_receita"));
            d.paginas()->setCurrentIndex(0);
            d.nome()->selectAll();
            QTest::keyClick(d.nome(), Qt::Key_Backspace);
            QTRY_VERIFY(!d.dlg.tmrPesquisa->isActive());
            fsm::test::keepShot(d.dlg, QStringLiteral("dadosprato_pesquisa"));
            // Types the filter again, so the steps below start from the same filtered list whether
            // or not pictures were taken, and the comparison with escolhido holds in both cases.
            typeText(d.nome(), "arroz");
            QTRY_VERIFY(!d.dlg.tmrPesquisa->isActive());
        }
        d.porcentagem("50");
        d.confirma();
        QCOMPARE(dialogs().texts(), QStringList());
        QVERIFY(d.r.confirmado);
        QCOMPARE(d.r.cdPrato, escolhido);
        QCOMPARE(d.r.percentual, 50.0);
        // Takes the place of the open-reference check in cleanup, which is skipped here: after the
        // listing, the recipe and the confirmation, the only connection entry stands at 0.
        QCOMPARE(elab->stlConexoes, QStringList{"netElabCiclo=0"});
        pla::frmElabCiclo = nullptr;
        // The form is a member while real is a local variable. Left to cleanup, the form would
        // outlive the server it is connected to.
        elab.reset();
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the generated moc file has to be included
// after it for the slots to be found and linked.
FSM_TEST_MAIN(TestDadosPrato)
#include "tst_cli_pla10111.moc"
