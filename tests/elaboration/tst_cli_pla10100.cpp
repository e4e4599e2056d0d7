// The cycle elaboration screen driven as a user drives it: typing, leaving fields, clicking
// the search buttons and Confirm, against a small lookup database and the recording server.

#include "elabfixture.h"

#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "platform/services/forms.h"
#include "platform/widgets/search.h"

#include <QApplication>
#include "platform/services/errors.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QMdiArea>

using fsm::test::FakeServer;
using elabtest::countLine;

namespace {
// These are compared with the shown messages as whole strings, so a change of wording or accent in
// the screen must be made here too.
const QString kCicloInf = QStringLiteral("Ciclo deve ser informado.");
const QString kCicloNaoCad = QStringLiteral("Ciclo não cadastrado.");
const QString kServInf = QStringLiteral("Padrão de ciclo deve ser informado.");
const QString kServNaoCad = QStringLiteral("Padrão de ciclo não cadastrado.");
const QString kFiliNaoCad = QStringLiteral("Filial não cadastrada.");
}

// Qt Test runs init and cleanup around each test function and around each row of a data-driven
// one, so every case gets a new server and a newly opened screen. The main window and the database
// are made once and serve the whole run.
class TestElabCiclo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void screenShowsItsFields();
    void typedCycleIsPaddedAndNamed();
    void unknownCycleKeepsTheFocus();
    void emptyCycleIsAcceptedUntilConfirm();
    void changingTheCycleEmptiesThePattern();
    void patternValidation_data();
    void patternValidation();
    void patternSearchWithoutCycleOpensNoList();
    void costBranch_data();
    void costBranch();
    void costBranchFixedToTheUsersBranch();
    void noOperatorClosesTheScreen();
    void costTypesComeFromTheCostServer();
    void confirmWithoutCostType();
    void invalidReferenceDate();
    void searchButtons_data();
    void searchButtons();
    void geraCardapioAnswer_data();
    void geraCardapioAnswer();

private:
    // Returns null when the screen is missing or does not become ready in time, so callers verify
    // the result before using it.
    pla::TfrmElabCiclo *openElab();
    void focusOn(QWidget *w);
    void type(QWidget *w, const QString &text);  // focus, type, leave with Tab
    QWidget *focused() const { return QApplication::focusWidget(); }

    // Declared first and so destroyed last: the folder with the database outlives the window and
    // the server.
    QTemporaryDir m_dir;
    QString m_database;
    std::unique_ptr<QMainWindow> m_main;
    std::unique_ptr<FakeServer> m_server;
};

void TestElabCiclo::initTestCase()
{
    m_database = elabtest::createLookupDatabase(m_dir.path());
    m_main = std::make_unique<QMainWindow>();
    // The window owns the area as its child, and setMdiArea below makes it known to the form
    // services before any screen opens.
    auto *mdi = new QMdiArea(m_main.get());
    m_main->setCentralWidget(mdi);
    m_main->resize(1000, 700);
    fsm::setMdiArea(mdi);
    m_main->show();
    // Keyboard focus exists only in an active window, and nearly every test here checks focus.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

// Tests change the context and count calls and dialogs, so all three are set up again each time. A
// new server begins with no recorded calls, which the checks for exactly one call or none rely on.
void TestElabCiclo::init()
{
    elabtest::loggedInContext(m_database);
    m_server = std::make_unique<FakeServer>();
    elabtest::scriptServer(*m_server);
    // the editor is not under test here: its load finds an empty cycle
    m_server->on(QStringLiteral("GetCardapio"), [](const FakeServer::Call &) { return elabtest::emptyCardapio(); });
    fsm::test::dialogs().reset();
}

// Runs after a failed test as well, so it can't assume which forms are open.
void TestElabCiclo::cleanup()
{
    // Other forms, such as an editor opened by Confirm, go first, and the elaboration screen last.
    for (QWidget *f : fsm::openForms())
        if (f != pla::frmElabCiclo)
            elabtest::closeForm(f);
    if (pla::frmElabCiclo)
        elabtest::closeForm(pla::frmElabCiclo);
    QTest::qWait(0);
    // Deferred deletes are not carried out by ordinary event processing at this loop level, so
    // they are sent by hand. Without this the screen could live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The global pointer must be null by now, or the next test would start with the old screen.
    QVERIFY(!pla::frmElabCiclo);
    // The server goes after the screens, which may still use it while they close.
    m_server.reset();
}

pla::TfrmElabCiclo *TestElabCiclo::openElab()
{
    // IniProc returns nothing here; the opened screen is read from the global pointer.
    IniProc();
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    // The cost types may arrive after the screen appears, so this waits up to five seconds for the
    // three scripted entries. A null screen skips the wait and is returned as null at the end.
    if (elab && !QTest::qWaitFor([elab] { return elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->count() == 3; }, 5000))
        return nullptr;
    // the offscreen platform hands the activation to every window shown, the busy
    // indicator's too, and gives it back to nobody
    m_main->activateWindow();
    if (!QTest::qWaitForWindowActive(m_main.get()))
        return nullptr;
    return elab;
}

// Moving the focus also makes the previous field lose it, so that field's exit check may run. A
// failure here returns from this helper only; the test is marked failed but goes on.
void TestElabCiclo::focusOn(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w->hasFocus());
}

// Tab is what triggers the field's validation. An empty text still enters and leaves the field,
// which is how the tests check that a blank is accepted.
void TestElabCiclo::type(QWidget *w, const QString &text)
{
    focusOn(w);
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Tab);
}

void TestElabCiclo::screenShowsItsFields()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    QCOMPARE(elab->windowTitle(), QStringLiteral("Elaboração do Ciclo"));
    QCOMPARE(elab->objectName(), QStringLiteral("frmElabCiclo"));
    QCOMPARE(elab->screenCode(), QStringLiteral("PLA10100"));
    QCOMPARE(elab->helpContext(), 12300100);
    // QVERIFY2 prints the name, so a failure tells which widget is missing.
    for (const char *name : {"medCdCiclo", "btpCiclo", "edtNmCiclo", "medPadServ", "btpServico", "edtNmServico",
                             "medCdFiliCust", "btnPesqFiliCust", "edtNmFiliCust", "depRefer", "cbbTipoCust", "sbtConfirma"})
        QVERIFY2(elab->findChild<QWidget *>(QString::fromLatin1(name)), name);
    // The masks are compared literally. The cycle mask has four places although the codes have
    // five: the screen adds the missing zeros when the field is left.
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->editMask(), QStringLiteral("9999;0; "));
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->editMask(), QStringLiteral("ccccc;0; "));
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->editMask(), QStringLiteral(">aaaa;0; "));
    // required fields in the required colour, the cost branch not
    const QColor info = fsm::infoBackgroundColor();
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->palette().color(QPalette::Base), info);
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->palette().color(QPalette::Base), info);
    QVERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->palette().color(QPalette::Base) != info);
    fsm::test::keepShot(*m_main, QStringLiteral("fsm-elabciclo"));
    fsm::test::keepShot(*elab, QStringLiteral("cli_pla10100"));
}

// Leaving the field pads 12 to 00012, and that code finds the name in the lookup table.
void TestElabCiclo::typedCycleIsPaddedAndNamed()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("12"));
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->text(), QStringLiteral("00012"));
    QCOMPARE(elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->text(), QStringLiteral("Ciclo Escolar"));
    QCOMPARE(fsm::test::dialogs().count(), 0);
    QCOMPARE(focused(), elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")));
    // the mask takes four digits and nothing else
    focusOn(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")));
    // The field holds 00012 from the first part, so it is emptied before the mask is tried.
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->clear();
    // The x is refused and the 5 finds no place left, so 1x2345 becomes 1234. The field isn't
    // left, so no padding happens.
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("1x2345"));
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->text(), QStringLiteral("1234"));
}

// 99 is padded to 00099, which is not in the table. The padded text stays for the user to correct,
// while the name stays empty.
void TestElabCiclo::unknownCycleKeepsTheFocus()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("99"));
    // The lists are compared whole, so a second error for the same exit would fail too.
    QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{kCicloNaoCad});
    QCOMPARE(focused(), elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")));
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->text(), QStringLiteral("00099"));
    QVERIFY(elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->text().isEmpty());
}

// A blank cycle is no error on exit, so the user can move about freely; Confirm is what demands
// it.
void TestElabCiclo::emptyCycleIsAcceptedUntilConfirm()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QString());
    QCOMPARE(fsm::test::dialogs().count(), 0);
    QCOMPARE(focused(), elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")));
    QTest::mouseClick(elab->sbtConfirma, Qt::LeftButton);
    QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{kCicloInf});
    QCOMPARE(focused(), elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")));
    // The required field check comes before the server call.
    QVERIFY(m_server->callsOf(QStringLiteral("Gera_Cardapio")).isEmpty());
}

// A pattern belongs to one cycle, so it can't outlive a change of the cycle. Code 00002 is Jantar
// in 00012 but does not exist in 00001.
void TestElabCiclo::changingTheCycleEmptiesThePattern()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("12"));
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), QStringLiteral("2"));
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text(), QStringLiteral("00002"));
    QCOMPARE(elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text(), QStringLiteral("Jantar"));
    focusOn(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")));
    // One key is enough: the fields empty on the edit itself, not when the cycle field is left.
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), Qt::Key_Backspace);
    QVERIFY(elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->text().isEmpty());
    QVERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text().isEmpty());
    QVERIFY(elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text().isEmpty());
}

// The pattern is padded even when the check then fails, so the error rows expect a full code with
// an empty name.
void TestElabCiclo::patternValidation_data()
{
    QTest::addColumn<QString>("ciclo");    // set before the pattern is typed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::addColumn<QString>("padrao");
    QTest::addColumn<QString>("nome");
    QTest::newRow("found") << "00012" << "1" << "" << "00001" << "Almoço";
    // 00002 exists only in cycle 00012, so the server answers with no rows and the pattern counts
    // as unregistered.
    QTest::newRow("other cycle's pattern") << "00001" << "2" << kServNaoCad << "00002" << "";
    QTest::newRow("empty cycle") << "" << "1" << kCicloInf << "00001" << "";
    QTest::newRow("unknown cycle") << "00099" << "1" << kCicloNaoCad << "00001" << "";
    // With nothing typed, neither check runs and the server is not asked.
    QTest::newRow("empty pattern") << "00012" << "" << "" << "" << "";
}

void TestElabCiclo::patternValidation()
{
    QFETCH(QString, ciclo);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, padrao);
    QFETCH(QString, nome);
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    // the cycle is set while the focus is already in the pattern, as if validated before
    focusOn(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")));
    // setText skips the cycle field's exit check, so an empty or unknown cycle can be in place
    // when the pattern is validated.
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(ciclo);
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), typed);
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), Qt::Key_Tab);
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text(), padrao);
    QCOMPARE(elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text(), nome);
    // An empty message means acceptance: no dialog at all, and the focus moved on.
    if (message.isEmpty()) {
        QCOMPARE(fsm::test::dialogs().count(), 0);
        QVERIFY(focused() != elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")));
    } else {
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{message});
        // also when the nested cycle check failed, the focus is on the pattern
        QCOMPARE(focused(), elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")));
    }
    const auto calls = m_server->callsOf(QStringLiteral("GetServPadr"));
    // The server is asked only with a pattern typed and a cycle found in the lookup table. An
    // empty cycle and 00099 stop earlier.
    const bool reachesServer = !typed.isEmpty() && (ciclo == QLatin1String("00012") || ciclo == QLatin1String("00001"));
    if (reachesServer) {
        QCOMPARE(calls.size(), 1);
        // The pattern comes first and is already padded: typing 1 under 00012 sends 00001, 00012.
        QCOMPARE(calls.at(0).params, (QJsonArray{padrao, ciclo}));
        // the reference taken around the call is released
        QCOMPARE(countLine(elab->stlConexoes, QStringLiteral("netElabCiclo")), QStringLiteral("netElabCiclo=0"));
        QVERIFY(!elab->netElabCiclo->Connected());
    } else {
        QVERIFY(calls.isEmpty());  // the cycle check stopped it before the server
    }
}

// The search button sends the focus to the cycle, the field to be filled, whereas leaving the
// pattern field with a bad cycle keeps it on the pattern.
void TestElabCiclo::patternSearchWithoutCycleOpensNoList()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    QTest::mouseClick(elab->findChild<fsm::TBtnPesquisa *>(QStringLiteral("btpServico")), Qt::LeftButton);
    QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{kCicloInf});
    QVERIFY(fsm::test::dialogs().modalsShown().isEmpty());
    QVERIFY(m_server->callsOf(QStringLiteral("GetServPadr")).isEmpty());
    QCOMPARE(focused(), elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")));
}

// Branch codes are padded to four places, so 1 becomes 0001 and 77 becomes 0077.
void TestElabCiclo::costBranch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("found") << "1" << "0001" << "Cozinha Central" << "";
    // The letters are dropped as they are typed, which leaves 2 and so 0002.
    QTest::newRow("letters are not taken") << "a2b" << "0002" << "Hospital Santa Luzia" << "";
    // The cost branch is optional, so a blank is accepted.
    QTest::newRow("empty is accepted") << "" << "" << "" << "";
    QTest::newRow("unknown") << "77" << "0077" << "" << kFiliNaoCad;
}

void TestElabCiclo::costBranch()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, message);
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust")), typed);
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->text(), code);
    QCOMPARE(elab->findChild<QLineEdit *>(QStringLiteral("edtNmFiliCust"))->text(), name);
    if (message.isEmpty()) {
        QCOMPARE(fsm::test::dialogs().count(), 0);
        QVERIFY(focused() != elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust")));
    } else {
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{message});
        QCOMPARE(focused(), elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust")));
    }
}

// The context is set before the screen opens because the branch is filled in on opening. The name
// must come with it, since the disabled field can't be left and validated.
void TestElabCiclo::costBranchFixedToTheUsersBranch()
{
    fsm::context().ModuFili = true;
    fsm::context().FiliProc = QStringLiteral("0002");
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->text(), QStringLiteral("0002"));
    QCOMPARE(elab->findChild<QLineEdit *>(QStringLiteral("edtNmFiliCust"))->text(), QStringLiteral("Hospital Santa Luzia"));
    QVERIFY(!elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->isEnabled());
    QVERIFY(!elab->findChild<fsm::TBtnPesquisa *>(QStringLiteral("btnPesqFiliCust"))->isEnabled());
}

// Calls IniProc directly, because openElab would wait for cost types that are never requested
// here.
void TestElabCiclo::noOperatorClosesTheScreen()
{
    fsm::context().Operador.clear();
    IniProc();
    // The screen may close a moment after IniProc returns, and may be hidden or already destroyed
    // when checked, so both states pass.
    QTRY_VERIFY(!pla::frmElabCiclo || !pla::frmElabCiclo->isVisible());
    QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error),
             QStringList{QStringLiteral("Função não disponível. Não há operador cadastrado no sistema.")});
    // The operator is checked before the cost types are requested.
    QVERIFY(m_server->callsOf(QStringLiteral("ListaTipoCusto")).isEmpty());
    QTest::qWait(0);
    // The flag is checked only once the deferred deletion has run, as cleanup does for the other
    // tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pla::boElabCriado);
}

// TipoCusto gives the code from the server, not the position: entry 0 is 1, and entry 2 is 44.
void TestElabCiclo::costTypesComeFromTheCostServer()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    QCOMPARE(elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->itemText(0), QStringLiteral("Custo Médio"));
    QCOMPARE(elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->currentIndex(), 0);
    QCOMPARE(elab->TipoCusto(), 1);
    elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->setCurrentIndex(2);
    QCOMPARE(elab->TipoCusto(), 44);
    const auto call = m_server->lastCall(QStringLiteral("ListaTipoCusto"));
    // Verified first, because the result is dereferenced below.
    QVERIFY(call);
    QCOMPARE(call->server, QStringLiteral("Cus00000.rdmCustProd"));
    // The connection is not kept open once the list has been read.
    QVERIFY(!elab->netCustProd->Connected());
}

// Cycle and pattern are valid, so the cost type is the only thing left for Confirm to reject.
void TestElabCiclo::confirmWithoutCostType()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("12"));
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), QStringLiteral("1"));
    // Cleared after openElab has waited for the list; an earlier clear could be undone when the
    // entries arrive.
    elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->clear();
    QTest::mouseClick(elab->sbtConfirma, Qt::LeftButton);
    QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error),
             QStringList{QStringLiteral("Tipo de custo deve ser informado.")});
    QCOMPARE(focused(), elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust")));
    QVERIFY(m_server->callsOf(QStringLiteral("Gera_Cardapio")).isEmpty());
}

// 31 February has the right shape but is not a date, so it passes the typing and fails on exit.
// The text stays as typed for correction.
void TestElabCiclo::invalidReferenceDate()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->clear();
    focusOn(elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->lineEdit());
    // Home puts the cursor at the start, so that the eight digits fill day, month and year in
    // order and read 31/02/2026.
    QTest::keyClick(elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->lineEdit(), Qt::Key_Home);
    QTest::keyClicks(elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->lineEdit(), QStringLiteral("31022026"));
    QTest::keyClick(elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->lineEdit(), Qt::Key_Tab);
    QCOMPARE(elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->text(), QStringLiteral("31/02/2026"));
    QCOMPARE(fsm::test::dialogs().count(), 1);
    QCOMPARE(fsm::test::dialogs().shown().at(0).kind, fsm::MsgKind::Error);
    QVERIFY(fsm::test::dialogs().lastText().contains(QStringLiteral("31/02/2026")));
    // The focus may rest on the date field itself or on a widget inside it; either counts as
    // staying.
    QVERIFY(elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->isAncestorOf(focused()) || focused() == elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer")));
}

// Each row names the button, the field it fills and the text that narrows the list to one entry.
void TestElabCiclo::searchButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("ciclo");    // in the cycle field before the click
    QTest::addColumn<QString>("filter");   // typed into the list; empty: the list must not open
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("cycle") << "btpCiclo" << "" << "Escolar" << "medCdCiclo" << "00012" << "Ciclo Escolar" << "";
    QTest::newRow("pattern") << "btpServico" << "00012" << "Jantar" << "medPadServ" << "00002" << "Jantar" << "";
    // The cycle exists but has no patterns, so a message takes the place of an empty list.
    QTest::newRow("pattern of a cycle without any") << "btpServico" << "00003" << "" << "medPadServ" << "" << ""
                                                    << "Não há padrão de ciclo cadastrado.";
    QTest::newRow("branch") << "btnPesqFiliCust" << "" << "Hospital" << "medCdFiliCust" << "0002"
                            << "Hospital Santa Luzia" << "";
}

void TestElabCiclo::searchButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, ciclo);
    QFETCH(QString, filter);
    QFETCH(QString, field);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, message);
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(ciclo);
    // The starting pattern also proves that the pattern search ignores the code in the field: it
    // must send "T", not 00001.
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText(QStringLiteral("00001"));  // a pick of the cycle empties it
    // Stays at -1 unless the list really opens, so the check for two rows also catches a list that
    // never appeared.
    int rowsListed = -1;
    if (!filter.isEmpty()) {
        // Registered before the click, because the click doesn't return until the modal dialog is
        // answered. The handler writes to locals by reference, which holds as it runs during the
        // click, within this function.
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto *list = qobject_cast<fsm::TfrmPesquisa *>(&d);
            if (!list)
                return int(QDialog::Rejected);
            // Counted before the filter is typed, as filtering would shrink it.
            rowsListed = list->visibleCount();
            QTest::keyClicks(list->edtPesquisa, filter);
            list->choose();
            return int(QDialog::Accepted);
        });
    }
    QTest::mouseClick(elab->findChild<QWidget *>(button), Qt::LeftButton);
    auto *edit = elab->findChild<fsm::TMaskEdit *>(field);
    QVERIFY(edit);
    // Zero pending means the handler was used, so the expected dialog did come up.
    QCOMPARE(fsm::test::dialogs().pendingModals(), 0);
    if (message.isEmpty()) {
        // The smallest full lists have two rows: the branches and the patterns of 00012. The
        // cycles have three.
        QVERIFY(rowsListed >= 2);  // the whole list was offered, not the one code
        QCOMPARE(edit->text(), code);
        // The name field is picked by the code field that was filled; what is neither cycle nor
        // pattern is the cost branch.
        QLineEdit *nameEdit = field == QLatin1String("medCdCiclo") ? elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))
            : field == QLatin1String("medPadServ")                 ? elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))
                                                                   : elab->findChild<QLineEdit *>(QStringLiteral("edtNmFiliCust"));
        QCOMPARE(nameEdit->text(), name);
        QCOMPARE(fsm::test::dialogs().count(), 0);
        if (button == QLatin1String("btpCiclo"))
            QVERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text().isEmpty());
    } else {
        QVERIFY(fsm::test::dialogs().modalsShown().isEmpty());
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{message});
    }
    if (button == QLatin1String("btpServico")) {
        const auto call = m_server->lastCall(QStringLiteral("GetServPadr"));
        QVERIFY(call);
        // "T" asks for every pattern of the cycle, while validation sends the typed code.
        QCOMPARE(call->params, (QJsonArray{QStringLiteral("T"), ciclo}));
        QCOMPARE(countLine(elab->stlConexoes, QStringLiteral("netElabCiclo")), QStringLiteral("netElabCiclo=0"));
    }
}

// The first element of the answer decides: empty opens the editor, a known key is turned into a
// sentence, and any other text is shown as it came.
void TestElabCiclo::geraCardapioAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");  // empty: no message, the editor opens
    QTest::newRow("success") << "" << "";
    QTest::newRow("key") << "NOT_CONFCARD"
                         << "Não existe configuração de cardápio cadastrado para o padrão de ciclo informado.";
    // Keys are recognised whatever their case, so this row expects the same sentence as the one
    // above.
    QTest::newRow("key in another case") << "not_confcard"
                                         << "Não existe configuração de cardápio cadastrado para o padrão de ciclo informado.";
    QTest::newRow("plain text") << "O dia 003 do ciclo está bloqueado por outro operador."
                                << "O dia 003 do ciclo está bloqueado por outro operador.";
}

void TestElabCiclo::geraCardapioAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    // Set before Confirm, in place of the success that scriptServer gives.
    m_server->answer(QStringLiteral("Gera_Cardapio"), QJsonArray{answer, QJsonValue()});
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("12"));
    type(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), QStringLiteral("1"));
    QTest::mouseClick(elab->sbtConfirma, Qt::LeftButton);
    const auto call = m_server->lastCall(QStringLiteral("Gera_Cardapio"));
    QVERIFY(call);
    // Both codes go padded, and the operator goes as the login code, not the display name.
    QCOMPARE(call->params, (QJsonArray{QStringLiteral("00012"), QStringLiteral("00001"), QStringLiteral("DIETISTA")}));
    QCOMPARE(countLine(elab->stlConexoes, QStringLiteral("netElabCiclo")), QStringLiteral("netElabCiclo=0"));
    int editors = 0;
    // The editor is recognised by its class name in text, so its header isn't needed; renaming
    // that class would make the count zero.
    for (QWidget *f : fsm::openForms())
        editors += f->inherits("pla::TfrmCicloCard") ? 1 : 0;
    if (shown.isEmpty()) {
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList());
        QCOMPARE(editors, 1);
        // On success the elaboration screen gives way by minimizing, not closing. After a refusal
        // it stays open as it was, so the user can change the input.
        QVERIFY(fsm::isWindowMinimized(elab));
    } else {
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{shown});
        QCOMPARE(editors, 0);
        QVERIFY(!fsm::isWindowMinimized(elab));
    }
}

// The class is declared in this source file, so the generated moc code has to be included after it
// for its slots to be found.
FSM_TEST_MAIN(TestElabCiclo)
#include "tst_cli_pla10100.moc"
