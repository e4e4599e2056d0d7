// The update screen driven as the editor opens it: the branch choice, the month, the
// update with its three kinds of answer, and the log offered after a restricted update.

#include "maintfixture.h"
#include "realserver.h"

#include "maintenance/cli_pla10115.h"
#include "maintenance/cli_pla10116.h"

#include "platform/widgets/controls.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/search.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

using namespace mainttest;
using pla::TfrmAtuaCard;

namespace {
// The fixed part of the question. confirmation() adds the branches to it, and the tests compare
// the whole text.
const QString kConfAtu = QStringLiteral("O cardápio será atualizado considerando as filiais selecionadas. Confirma operação?");
// the question names the branches chosen
QString confirmation(const QString &branches = QStringLiteral("Todas as filiais"))
{
    // An empty line separates the question from the branches, which read either "Todas as filiais"
    // or, for example, "Filiais: 0001, 0003".
    return kConfAtu + QStringLiteral("\n\n") + branches;
}
// Builds the answer to GetResumoAtuCard. The screen turns it into its success text: 2, 28 and 1540
// must read "2 filiais, 28 datas e 1.540 pratos", and 1, 1, 1 must use the singular.
QJsonValue counts(int branches, int dates, int dishes)
{
    return FakeServer::ok(QJsonObject{{QStringLiteral("filiais"), branches}, {QStringLiteral("datas"), dates},
                                      {QStringLiteral("pratos"), dishes}});
}
// Asked when the update answers with a log number; a Yes opens the log.
const QString kRestr = QStringLiteral("Cardápio atualizado com restrições. Deseja visualizar?");
// The plain success text, for when the server cannot say how much was written.
const QString kOk = QStringLiteral("Cardápio Atualizado com sucesso.");

QDate nextMonth()
{
    const QDate t = QDate::currentDate();
    // The nearest month the screen accepts, as its first day. Going to day 1 before adding the
    // month avoids any clipping of long months, so 31 January gives 1 February, and December runs
    // into January of the next year.
    return QDate(t.year(), t.month(), 1).addMonths(1);
}

// Chooses the rows of the branch list (dataset positions) and confirms it.
void scriptBranchList(const QList<int> &rows, QString *title = nullptr)
{
    // The script runs later, when the list opens, so the rows are captured by value. The title is
    // a pointer, and what it points to must still exist by then.
    fsm::test::dialogs().modal([rows, title](QDialog &d) {
        auto *list = qobject_cast<fsm::TfrmPesquisa *>(&d);
        // Another dialog in the list's place is rejected and the choice stays as it was, which the
        // checks on the branch list then bring out.
        if (!list)
            return int(QDialog::Rejected);
        if (title)
            *title = list->windowTitle();
        // Dataset positions start at 0: {1} ticks the second branch, 0002, and {0, 2} tick 0001
        // and 0003.
        for (int r : rows)
            list->setChecked(r, true);
        return int(QDialog::Accepted);
    });
}
}

// After a Yes the screen sends SetCriaCardCiclo and the answer decides what follows. An empty text
// is success, and GetResumoAtuCard is asked for the counts; ten digits are the number of a log,
// which is offered to the user and then discarded with DeletaLista; other text is shown as an
// error. In each case the screen stays open. The tests queue answers and modal scripts before
// clicking, because the click returns after the dialogs are done.
class TestAtuaCard : public ToolTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnAllBranchesAndTheCurrentMonth();
    void branchButtonFollowsTheChoice();
    void confirmRefuses_data();
    void confirmRefuses();
    void branchListSent_data();
    void branchListSent();
    void updatesFromTheEditorsPattern();
    void restrictedUpdateOffersTheLog_data();
    void restrictedUpdateOffersTheLog();
    void serverErrorIsShown_data();
    void serverErrorIsShown();
    void answeringNoSendsNothing();
    void realServerUpdatesAndShowsItsLog();

private:
    void open(const std::function<void(TfrmAtuaCard &)> &drive, const QString &ciclo = QStringLiteral("00012"),
              const QString &padrao = QStringLiteral("00001"))
    {
        runModal<TfrmAtuaCard>([&] { pla::CriaAtuaCard(ciclo, padrao); }, drive);
    }
    // The Yes is queued first because the question comes up inside the click. The month has to be
    // valid by then, or the answer is left over and cleanup reports it.
    void confirmYes(TfrmAtuaCard &f)
    {
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
    }

};

void TestAtuaCard::initTestCase()
{
    createDatabase();
}

void TestAtuaCard::init()
{
    // No standing handlers here, so each test that updates over the fake server queues its own
    // answers, in the order of the calls.
    startTest();
}

void TestAtuaCard::cleanup()
{
    QVERIFY(!pla::frmAtuaCard);
    // The log screen is opened from within the update screen and has its own global pointer, which
    // must be cleared as well.
    QVERIFY(!pla::frmLogAtuCiclo);
    QCOMPARE(fsm::test::dialogs().failures(), QStringList());
    QCOMPARE(fsm::test::dialogs().pendingAnswers(), 0);
    // A script still waiting means that a list, log or preview the test expected was never opened.
    QCOMPARE(fsm::test::dialogs().pendingModals(), 0);
    checkReleased();
    // The setting is shared by the whole program. Without this, an own-branch row of
    // branchListSent would narrow the branches in the tests after it.
    fsm::context().ModuFili = false;
}

void TestAtuaCard::opensOnAllBranchesAndTheCurrentMonth()
{
    open([&](TfrmAtuaCard &f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("Atualiza Cardápio — Ciclo 00012, Padrão 00001"));
        QCOMPARE(f.screenCode(), QStringLiteral("PLA10115"));
        QCOMPARE(f.stCdCicloAtu, QStringLiteral("00012"));
        QCOMPARE(f.stCdPadAtu, QStringLiteral("00001"));
        // T stands for all branches while the choice is still open; on sending, it is replaced by
        // the actual codes.
        QCOMPARE(f.stListaFili, QStringLiteral("T"));
        QVERIFY(f.findChild<fsm::TRadioButton *>(QStringLiteral("rbtTodos"))->isChecked());
        QVERIFY(!f.findChild<fsm::TButtonFlat *>(QStringLiteral("sbtFilial"))->isEnabled());
        // The first day of the current month. Confirm refuses that month, so the user has to pick
        // a later one before updating.
        QCOMPARE(f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->date(), nextMonth().addMonths(-1));
        QVERIFY(!f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->showWeekday());
        QVERIFY(f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->showUpDown());
        // Both limits are themselves allowed; 01/01/2100 in confirmRefuses is the first day past
        // the upper one.
        QCOMPARE(f.dtMesMin, QDate(1900, 1, 1));
        QCOMPARE(f.dtMesMax, QDate(2099, 12, 31));
        fsm::test::keepShot(f, QStringLiteral("cli_pla10115"));
    });
    // Opening the screen needs nothing from the server.
    QCOMPARE(m_server->calls().size(), 0);
}

void TestAtuaCard::branchButtonFollowsTheChoice()
{
    QString title;
    open([&](TfrmAtuaCard &f) {
        // Choosing the list discards the T at once, so until branches are picked the choice is
        // empty and Confirm refuses it.
        QTest::mouseClick(f.findChild<fsm::TRadioButton *>(QStringLiteral("rbtLista")), Qt::LeftButton);
        QVERIFY(f.findChild<fsm::TButtonFlat *>(QStringLiteral("sbtFilial"))->isEnabled());
        QVERIFY(f.stListaFili.isEmpty());
        // F9 on "Lista" opens the list as the button does
        scriptBranchList({1}, &title);
        focusOn(f.findChild<fsm::TRadioButton *>(QStringLiteral("rbtLista")));
        QTest::keyClick(f.findChild<fsm::TRadioButton *>(QStringLiteral("rbtLista")), Qt::Key_F9);
        // Each code has an underscore on both sides, even when there is just one, so 0002 is held
        // as _0002_.
        QCOMPARE(f.stListaFili, QStringLiteral("_0002_"));
        // Going back to all branches drops the picked list instead of keeping it for later.
        QTest::mouseClick(f.findChild<fsm::TRadioButton *>(QStringLiteral("rbtTodos")), Qt::LeftButton);
        QVERIFY(!f.findChild<fsm::TButtonFlat *>(QStringLiteral("sbtFilial"))->isEnabled());
        QCOMPARE(f.stListaFili, QStringLiteral("T"));
    });
    // The title was filled in while the list was open. The message shows the real title if the
    // ending differs.
    QVERIFY2(title.endsWith(QStringLiteral("Filial")), qPrintable(title));
}

void TestAtuaCard::confirmRefuses_data()
{
    QTest::addColumn<QString>("month");     // typed into the month field; "" keeps the default
    QTest::addColumn<bool>("lista");        // "Lista" chosen and its search cancelled
    QTest::addColumn<QString>("message");

    // The default month is the current one, which is not later than itself, so confirming straight
    // after opening is refused.
    QTest::newRow("current month") << "" << false << "Mês do cardápio para atualização deve ser maior que o mês atual.";
    QTest::newRow("past month") << "01/01/2020" << false << "Mês do cardápio para atualização deve ser maior que o mês atual.";
    // The month is the refused default here too, but the missing branch is reported first.
    QTest::newRow("list not chosen") << "" << true << "Filial deve ser informada.";
    // What the field holds with its date blanked, separators included. It has to count as no date,
    // not as an invalid one.
    QTest::newRow("no month") << "  /  /    " << false << "Mês de referência do cardápio deve ser informado.";
    QTest::newRow("after 2099") << "01/01/2100" << false << "Mês de referência deve estar entre 01/1900 e 12/2099.";
    // February has no 31st day. The text must survive as typed, since the message quotes it back
    // to the user.
    QTest::newRow("not a date") << "31/02/2030" << false << "Data inválida: 31/02/2030. Informe a data no formato dd/mm/aaaa.";
}

void TestAtuaCard::confirmRefuses()
{
    QFETCH(QString, month);
    QFETCH(bool, lista);
    QFETCH(QString, message);
    open([&](TfrmAtuaCard &f) {
        if (lista) {
            QTest::mouseClick(f.findChild<fsm::TRadioButton *>(QStringLiteral("rbtLista")), Qt::LeftButton);
            // Cancelling the search leaves the branch list as empty as choosing "Lista" made it.
            fsm::test::dialogs().modal([](QDialog &) { return int(QDialog::Rejected); });
            QTest::mouseClick(f.findChild<fsm::TButtonFlat *>(QStringLiteral("sbtFilial")), Qt::LeftButton);
        }
        if (!month.isEmpty())
            f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->setText(month);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList({message}));
        // Errors about the month put the focus in the editor inside the date field, not on the
        // date field itself. The branch case is left out because its error is not about the month.
        if (!lista)
            QCOMPARE(QApplication::focusWidget(), f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->lineEdit());
        QVERIFY(!f.isClosed());
    });
    // The refusals are all made by the screen, with no call to the server.
    QCOMPARE(m_server->calls().size(), 0);
}

void TestAtuaCard::branchListSent_data()
{
    QTest::addColumn<bool>("moduFili");
    QTest::addColumn<QList<int>>("chosen");   // empty: "Todas"
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("named");   // the branches as the screen and its question name them
    QTest::addColumn<QString>("namedAgain");   // by the second update's question: the list sent

    // T is expanded to the codes before sending and the screen keeps that list. This is why the
    // first question says "Todas as filiais" while the second, for the same branches, names them.
    QTest::newRow("all branches") << false << QList<int>() << "_0001_0002_0003_" << "Todas as filiais"
                                  << "Filiais: 0001, 0002, 0003";
    // With ModuFili on, "all" narrows to the branch in FiliProc. That single code is sent bare,
    // 0007, without the underscores a list has.
    QTest::newRow("own branch only") << true << QList<int>() << "0007" << "Filiais: 0007" << "Filiais: 0007";
    QTest::newRow("chosen branches") << false << QList<int>({0, 2}) << "_0001_0003_" << "Filiais: 0001, 0003"
                                     << "Filiais: 0001, 0003";
    // The same setting, but picked from the list: the code now has its underscores, _0001_,
    // because it comes from the list and not from FiliProc.
    QTest::newRow("own branch from its list") << true << QList<int>({0}) << "_0001_" << "Filiais: 0001" << "Filiais: 0001";
}

void TestAtuaCard::branchListSent()
{
    QFETCH(bool, moduFili);
    QFETCH(QList<int>, chosen);
    QFETCH(QString, list);
    QFETCH(QString, named);
    QFETCH(QString, namedAgain);
    fsm::context().ModuFili = moduFili;
    // The && binds before the ?:, so 0007 is used just for the row with ModuFili on and nothing
    // chosen. It is not among the three branches of the "all branches" row, which shows that the
    // code is taken from here.
    fsm::context().FiliProc = moduFili && chosen.isEmpty() ? QStringLiteral("0007") : QStringLiteral("0001");
    // Two rounds are queued, one per update, each with an empty answer for success followed by its
    // counts. The different figures tell the two success messages apart.
    m_server->answer(QStringLiteral("SetCriaCardCiclo"), QString());
    m_server->answer(QStringLiteral("GetResumoAtuCard"), counts(2, 28, 1540));
    m_server->answer(QStringLiteral("SetCriaCardCiclo"), QString());
    m_server->answer(QStringLiteral("GetResumoAtuCard"), counts(1, 1, 1));
    QStringList shown;
    QString label;
    open([&](TfrmAtuaCard &f) {
        if (!chosen.isEmpty()) {
            QTest::mouseClick(f.findChild<fsm::TRadioButton *>(QStringLiteral("rbtLista")), Qt::LeftButton);
            // Before the search the label must say that nothing is chosen, rather than still name
            // all branches.
            QCOMPARE(f.findChild<QLabel *>(QStringLiteral("lblFiliaisEscolhidas"))->text(),
                     QStringLiteral("Nenhuma filial escolhida"));
            scriptBranchList(chosen);
            QTest::mouseClick(f.findChild<fsm::TButtonFlat *>(QStringLiteral("sbtFilial")), Qt::LeftButton);
        }
        // the screen shows what the update will act on before it runs
        label = f.findChild<QLabel *>(QStringLiteral("lblFiliaisEscolhidas"))->text();
        // Nine days after the 1st is the 10th, yet both calls must carry the 1st.
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->setDate(nextMonth().addDays(9));   // any day of the month: its first is sent
        confirmYes(f);
        // A copy of the dialogs of the first update, a question and a success. The second update
        // adds two more, which are read later by skipping these.
        shown = fsm::test::dialogs().texts();
        QVERIFY(!f.isClosed());   // stays open for another update
        // a second update sends the same branches again
        confirmYes(f);
    });
    QCOMPARE(label, named);
    // the success says what was written, as the server counts it after the update
    QCOMPARE(shown, QStringList({confirmation(named),
                                 QStringLiteral("Cardápio atualizado com sucesso: 2 filiais, 28 datas e 1.540 pratos gravados.")}));
    QCOMPARE(fsm::test::dialogs().texts().mid(2),
             QStringList({confirmation(namedAgain), QStringLiteral("Cardápio atualizado com sucesso: 1 filial, 1 data e 1 prato gravados.")}));
    // The cycle is not among the values: the update is sent by branches, pattern and month. The
    // date goes in ISO form, for example 2030-02-01.
    const QJsonArray expected{list, QStringLiteral("00001"), nextMonth().toString(Qt::ISODate), QStringLiteral("DIETISTA"),
                              QStringLiteral("S")};
    // The count is asked with the first three values of the update, so it covers the same
    // branches, pattern and month.
    const QJsonArray counted{list, QStringLiteral("00001"), nextMonth().toString(Qt::ISODate)};
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("SetCriaCardCiclo"), QStringLiteral("GetResumoAtuCard"),
                                               QStringLiteral("SetCriaCardCiclo"), QStringLiteral("GetResumoAtuCard")}));
    QCOMPARE(m_server->calls().at(0).params, expected);
    QCOMPARE(m_server->calls().at(1).params, counted);
    // The second update must send the very same list, although the screen now holds the codes
    // instead of T.
    QCOMPARE(m_server->calls().at(2).params, expected);
}

// The menus are updated from the editor's pattern, whatever the elaboration screen shows now.
void TestAtuaCard::updatesFromTheEditorsPattern()
{
    // Reset on its own so that the old holder is gone before the new one is built.
    m_elab.reset();   // the elaboration screen has moved on to cycle 00001 since
    m_elab = std::make_unique<ElabHolder>(QStringLiteral("00001"), QStringLiteral("00001"));
    // The empty answer means the menus were written. The count that fails next comes too late to
    // change that, so it must not turn into an error.
    m_server->answer(QStringLiteral("SetCriaCardCiclo"), QString());
    // a server that cannot count what it wrote: the update's success is still told
    m_server->fail(QStringLiteral("GetResumoAtuCard"), -32601, QStringLiteral("Método não encontrado"));
    QString title;
    open([&](TfrmAtuaCard &f) {
        title = f.windowTitle();
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->setDate(nextMonth());
        confirmYes(f);
    }, QStringLiteral("00003"), QStringLiteral("00002"));
    QCOMPARE(title, QStringLiteral("Atualiza Cardápio — Ciclo 00003, Padrão 00002"));
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("SetCriaCardCiclo"), QStringLiteral("GetResumoAtuCard")}));
    // The pattern is the second value in both calls. 00002 was given to open(), while the
    // elaboration screen stands on 00001.
    QCOMPARE(m_server->calls().at(0).params.at(1).toString(), QStringLiteral("00002"));
    QCOMPARE(m_server->calls().at(1).params.at(1).toString(), QStringLiteral("00002"));
    // Just the question and the success without figures; the failed count raises no dialog of its
    // own.
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({confirmation(), kOk}));
}

void TestAtuaCard::restrictedUpdateOffersTheLog_data()
{
    QTest::addColumn<bool>("view");
    QTest::newRow("log viewed") << true;
    QTest::newRow("log declined") << false;
}

void TestAtuaCard::restrictedUpdateOffersTheLog()
{
    QFETCH(bool, view);
    // Ten digits are read as the number of a log, leading zeros included, so it must be kept as
    // text.
    m_server->answer(QStringLiteral("SetCriaCardCiclo"), QStringLiteral("0000000041"));
    m_server->answer(QStringLiteral("DeletaLista"), QStringLiteral("OK"));
    QString logList;
    // Starts at -1 so that a log that was never opened cannot be taken for an empty one.
    int logRows = -1;
    QStringList callsWhileLogOpen;
    open([&](TfrmAtuaCard &f) {
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->setDate(nextMonth());
        // The first answer is for the update and the second for the offer of the log; they are
        // used up in that order.
        fsm::test::dialogs().answers({fsm::mrYes, view ? fsm::mrYes : fsm::mrNo});
        // After a No neither dialog opens, and a script queued anyway would be reported as pending
        // by cleanup.
        if (view) {
            fsm::test::dialogs().modal([&](QDialog &d) {
                auto *log = qobject_cast<pla::TfrmLogAtuCiclo *>(&d);
                if (!log)
                    return int(QDialog::Rejected);
                log->show();
                logList = log->stNrLista;
                logRows = log->qryLogAtuCiclo->dataSet().recordCount();
                // The calls made so far are copied while the log is open. DeletaLista must not be
                // among them, or the rows could be gone before they are read.
                callsWhileLogOpen = m_server->methods();
                return int(QDialog::Rejected);
            });
            fsm::test::dialogs().modal([](QDialog &) { return int(QDialog::Rejected); });   // its preview
        }
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QVERIFY(!f.isClosed());
    });
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({confirmation(), kRestr}));
    if (view) {
        QCOMPARE(logList, QStringLiteral("0000000041"));
        QCOMPARE(logRows, 2);
        // the log is read before the server discards it
        QCOMPARE(callsWhileLogOpen, QStringList({QStringLiteral("SetCriaCardCiclo")}));
    }
    // The log is discarded whether it was viewed or declined, so it does not stay behind on the
    // server. The counts are not asked for after a restricted update.
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("SetCriaCardCiclo"), QStringLiteral("DeletaLista")}));
    QCOMPARE(m_server->calls().at(1).params, QJsonArray({QStringLiteral("0000000041")}));
}

void TestAtuaCard::serverErrorIsShown_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("error text") << "Filial 0009 não cadastrada.";
    // Ten characters long, as a log number is, so length alone must not decide.
    QTest::newRow("ten characters, not a number") << "Erro geral";
    // All digits but one short of ten, so being a number is not enough either.
    QTest::newRow("nine digits") << "000000041";
}

void TestAtuaCard::serverErrorIsShown()
{
    QFETCH(QString, answer);
    m_server->answer(QStringLiteral("SetCriaCardCiclo"), answer);
    open([&](TfrmAtuaCard &f) {
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->setDate(nextMonth());
        confirmYes(f);
        QVERIFY(!f.isClosed());
    });
    // The server's text is shown unchanged, after the question.
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({confirmation(), answer}));
    QCOMPARE(fsm::test::dialogs().shown().last().kind, fsm::MsgKind::Error);
    // An error ends the update: no counts are asked for and there is no log to discard.
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("SetCriaCardCiclo")}));
}

void TestAtuaCard::answeringNoSendsNothing()
{
    open([&](TfrmAtuaCard &f) {
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->setDate(nextMonth());
        fsm::test::dialogs().answer(fsm::mrNo);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QVERIFY(!f.isClosed());
        QCOMPARE(m_elab.get()->count(), QString());
    });
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({confirmation()}));
    // The question comes before the first call, so a No leaves the server untouched.
    QCOMPARE(m_server->calls().size(), 0);
}

// Over a real server with the demo data: the month's menus of the branches' services on the
// pattern are written, and what could not be updated is listed from the server's log and
// then discarded.
void TestAtuaCard::realServerUpdatesAndShowsItsLog()
{
    // The old holder goes first, and a new one is made when the real server is up.
    m_elab.reset();
    m_server.reset();   // connections made from here on talk HTTP
    RealServer real;
    QVERIFY2(real.ok(), qPrintable(real.error()));
    // Must be off, as both branches have to be found in the list and not just the user's own.
    fsm::context().ModuFili = false;
    // a pattern that some branch does not follow
    const QString padrao = real.value(QStringLiteral("SELECT CDSERVPADR FROM FILISERVCICLO GROUP BY CDSERVPADR "
                                                     "HAVING COUNT(DISTINCT CDFILIAL) < (SELECT COUNT(*) FROM FILIAL) "
                                                     "ORDER BY CDSERVPADR")).toString();
    QVERIFY(!padrao.isEmpty());
    // one branch that follows the pattern, one that does not: the second goes to the log
    QStringList branches;
    // The position of a code in this list is later used as its row in the branch search, so both
    // have to be in branch order.
    for (const auto &r : real.rows(QStringLiteral("SELECT CDFILIAL FROM FILIAL ORDER BY CDFILIAL")))
        branches << r.at(0).toString();
    // The lowest matching code, so each run picks the same branch.
    const QString served = real.value(QStringLiteral("SELECT MIN(CDFILIAL) FROM FILISERVCICLO WHERE CDSERVPADR = ?"),
                                      {padrao}).toString();
    const QString unserved = real.value(QStringLiteral("SELECT MIN(CDFILIAL) FROM FILIAL WHERE CDFILIAL NOT IN "
                                                       "(SELECT CDFILIAL FROM FILISERVCICLO WHERE CDSERVPADR = ?)"),
                                        {padrao}).toString();
    // The next steps need both branches; an empty code would not be found in the list and would
    // give position -1.
    QVERIFY(!served.isEmpty() && !unserved.isEmpty());
    m_elab = std::make_unique<ElabHolder>();

    const QDate month = nextMonth();
    const QString inMonth = QStringLiteral("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = ? AND DTCARDAPIO >= ? AND DTCARDAPIO <= ?");
    // Both ends count, so the range runs from the 1st to the last day: a month forward and one day
    // back, for example 1 to 28 February.
    const QVariantList range{served, month, month.addMonths(1).addDays(-1)};
    // The month must start without menus for the served branch, otherwise finding some afterwards
    // would prove nothing.
    QCOMPARE(real.value(inMonth, range).toInt(), 0);

    QStringList logLines;
    QString logList;
    int logRowsOnServer = -1;
    // Yes to the update and Yes to viewing the log, in that order.
    fsm::test::dialogs().answers({fsm::mrYes, fsm::mrYes});
    open([&](TfrmAtuaCard &f) {
        // The screen was opened on the default pattern; the one found in the database is put in
        // its place before the update reads it.
        f.stCdPadAtu = padrao;
        QTest::mouseClick(f.findChild<fsm::TRadioButton *>(QStringLiteral("rbtLista")), Qt::LeftButton);
        // Used up by the click on the branch button that follows, before the log and preview
        // scripts are queued.
        scriptBranchList({int(branches.indexOf(served)), int(branches.indexOf(unserved))});
        QTest::mouseClick(f.findChild<fsm::TButtonFlat *>(QStringLiteral("sbtFilial")), Qt::LeftButton);
        f.findChild<fsm::TDateEditPlus *>(QStringLiteral("depMesCard"))->setDate(month);
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto *log = qobject_cast<pla::TfrmLogAtuCiclo *>(&d);
            if (!log)
                return int(QDialog::Rejected);
            log->show();
            logList = log->stNrLista;
            // Counted while the log is open, since the server's rows are deleted afterwards and
            // could no longer be compared.
            logRowsOnServer = real.value(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ?"),
                                         {logList}).toInt();
            fsm::DataSet &ds = log->qryLogAtuCiclo->dataSet();
            // Copies each line as branch code, space and text, because the log screen and its data
            // are gone after the test has closed them.
            for (int r = 0; r < ds.recordCount(); ++r)
                logLines << ds.displayTextAt(r, ds.fieldIndex(QStringLiteral("CDFILIAL"))) + QLatin1Char(' ')
                                + ds.displayTextAt(r, ds.fieldIndex(QStringLiteral("DSLOG")));
            return int(QDialog::Rejected);
        });
        fsm::test::dialogs().modal([](QDialog &) { return int(QDialog::Rejected); });   // its preview
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
    });
    // The question names the branches in code order, not in the order they were ticked, hence the
    // lower code first.
    QCOMPARE(fsm::test::dialogs().texts(),
              QStringList({confirmation(QStringLiteral("Filiais: %1, %2").arg(std::min(served, unserved), std::max(served, unserved))), kRestr}));
    QCOMPARE(logList.size(), 10);
    // The log screen shows each row the server kept, no more and no fewer.
    QCOMPARE(logLines.size(), logRowsOnServer);
    QVERIFY(!logLines.isEmpty());
    // The code with the space after it must open each line: the served branch may not appear in a
    // list of what could not be updated.
    for (const QString &line : logLines)
        QVERIFY2(line.startsWith(unserved + QLatin1Char(' ')), qPrintable(line));
    // the served branch got the month's menus; the log is gone from the server
    QVERIFY(real.value(inMonth, range).toInt() > 0);
    // The rows counted while the log was open must be gone from the server now.
    QCOMPARE(real.value(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ?"), {logList}).toInt(), 0);
    QCOMPARE(m_elab->count(), QStringLiteral("netElabCiclo=0"));
    // Has to go before the local server does, since the member would otherwise outlive it.
    m_elab.reset();
}

FSM_TEST_MAIN(TestAtuaCard)
#include "tst_cli_pla10115.moc"
