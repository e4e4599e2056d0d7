// The delete screen driven as the editor opens it: the day list of the elaboration screen's
// cycle, the day fields, the confirmation and what goes to the server.

#include "maintfixture.h"
#include "realserver.h"

#include "maintenance/cli_pla10112.h"

#include "platform/widgets/edits.h"
#include "platform/widgets/search.h"

#include <QFontMetrics>
#include <QStandardItemModel>
#include <QTableView>

using namespace mainttest;
using pla::TfrmExcluirCardCiclo;

namespace {
// The screen's messages, compared word for word. The first three refuse a day or a range before
// anything is sent; kConfDel is the question asked before the deletion, and kOk follows it when
// the server accepts.
const QString kIniNExist = QStringLiteral("Ciclo inicial não existe.");
const QString kFinNExist = QStringLiteral("Ciclo final não existe.");
const QString kFinMIni = QStringLiteral("Ciclo inicial deve ser menor que o ciclo final.");
const QString kConfDel = QStringLiteral("Confirma exclusão do cardápio do ciclo no período informado?");
const QString kOk = QStringLiteral("Operação concluída com sucesso.");
}

// Each test first gives the recording server its answers, then calls open() with a script that
// fills the day fields and clicks, and lastly checks which calls and messages were recorded. The
// answer to a question must be queued before the click that raises it, because the click runs the
// whole exchange. The fixture supplies a new server and elaboration screen for each test, and
// cleanup() checks that the shared connection was given back.
class TestExcluirCardCiclo : public ToolTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithTheEditorsDays();
    void worksOnTheEditorsCycle();
    void searchListShowsWeekdaysAndFillsTheField();
    void leavingADayField_data();
    void leavingADayField();
    void confirmRefuses_data();
    void confirmRefuses();
    void answeringNoSendsNothing();
    void serverAnswer_data();
    void serverAnswer();
    void failedDayListLetsNoDayPass();
    void escCancels();
    void realServerDeletesTheRange();

private:
    // Returns only when the modal screen has ended, so a test can read what its script stored
    // right afterwards. A failing QCOMPARE inside the script leaves the script alone; the rest of
    // the test body still runs. The default cycle and pattern are those the elaboration screen
    // holds by default.
    void open(const std::function<void(TfrmExcluirCardCiclo &)> &drive,
              const QString &ciclo = QStringLiteral("00012"), const QString &padrao = QStringLiteral("00001"))
    {
        runModal<TfrmExcluirCardCiclo>([&] { pla::CriaDelCardCiclo(ciclo, padrao); }, drive);
    }

};

// The database is made once for the whole class, and startTest() then logs in to it before each
// test.
void TestExcluirCardCiclo::initTestCase()
{
    createDatabase();
}

// No script is passed, so each test must set its server answers itself before it calls open().
void TestExcluirCardCiclo::init()
{
    startTest();
}

// The checks come before the resets because checkReleased() reads both the server and the
// elaboration screen. The screen then goes before the server its connection talks to.
void TestExcluirCardCiclo::cleanup()
{
    // The global pointer is set while the delete screen is open and has to be null again once it
    // has ended.
    QVERIFY(!pla::frmExcluirCardCiclo);
    QCOMPARE(fsm::test::dialogs().failures(), QStringList());
    // An answer still queued means that a question the test expected was never asked.
    QCOMPARE(fsm::test::dialogs().pendingAnswers(), 0);
    checkReleased();
    m_elab.reset();
    m_server.reset();
}

void TestExcluirCardCiclo::opensWithTheEditorsDays()
{
    // Has to be in place before open(), since the screen asks for its days while opening.
    m_server->answer(QStringLiteral("GetNrCardCiclo"), cycleDays(4));
    open([&](TfrmExcluirCardCiclo &f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("Excluir Cardápio do Ciclo no Período — Ciclo 00012, Padrão 00001"));
        QCOMPARE(f.screenCode(), QStringLiteral("PLA10112"));
        QCOMPARE(f.helpContext(), 12300103);
        QCOMPARE(f.stCdCardCiclo, QStringLiteral("00012"));
        QCOMPARE(f.stCdPadCiclo, QStringLiteral("00001"));
        // Both fields start on the first day, so a test that sets only the last day gets a range
        // beginning at 001.
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"))->text(), QStringLiteral("001"));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->text(), QStringLiteral("001"));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"))->maxLength(), 3);
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"))->palette().color(QPalette::Base), fsm::infoBackgroundColor());
        QCOMPARE(f.cdsNrCardCiclo.recordCount(), 4);
        QCOMPARE(pla::frmExcluirCardCiclo, &f);
        fsm::test::keepShot(f, QStringLiteral("cli_pla10112"));
    });
    // the list is the one of the elaboration screen's cycle and pattern, one reference around it
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetNrCardCiclo")}));
    QCOMPARE(m_server->calls().at(0).params, QJsonArray({QStringLiteral("00012"), QStringLiteral("00001")}));
    // Opening the screen costs one connection. The tests below compare with this number to see
    // whether anything more was sent.
    QCOMPARE(m_server->opens(), 1);
}

// The elaboration screen may have moved on to another cycle since the editor opened: the
// days listed and the menus deleted are the editor's.
void TestExcluirCardCiclo::worksOnTheEditorsCycle()
{
    m_elab.reset();   // the elaboration screen has moved on to cycle 00001 since
    m_elab = std::make_unique<ElabHolder>(QStringLiteral("00001"), QStringLiteral("00001"));
    m_server->answer(QStringLiteral("GetNrCardCiclo"), cycleDays(4));
    m_server->answer(QStringLiteral("DelCardCiclo"), QStringLiteral("OK"));
    // Filled inside the script, before the confirming click closes the screen, and checked once
    // open() has returned.
    QString title;
    int width = 0, titleWidth = 0;
    open([&](TfrmExcluirCardCiclo &f) {
        title = f.windowTitle();
        width = f.width();
        titleWidth = QFontMetrics(f.font()).horizontalAdvance(title);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->setText(QStringLiteral("002"));
        // Queued before the click, because the question is asked and answered within it.
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
    }, QStringLiteral("00003"), QStringLiteral("00002"));
    // The elaboration screen holds 00001 and 00001 while the editor passes 00003 and 00002, so
    // neither value could have come from the wrong place unnoticed.
    QCOMPARE(title, QStringLiteral("Excluir Cardápio do Ciclo no Período — Ciclo 00003, Padrão 00002"));
    // the small screen is widened so that a title bar can show the whole caption
    QVERIFY2(width > titleWidth, qPrintable(QStringLiteral("%1 <= %2").arg(width).arg(titleWidth)));
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetNrCardCiclo"), QStringLiteral("DelCardCiclo")}));
    QCOMPARE(m_server->calls().at(0).params, QJsonArray({QStringLiteral("00003"), QStringLiteral("00002")}));
    // The days go as numbers, not as the padded text of the fields: "001" and "002" are sent as 1
    // and 2.
    QCOMPARE(m_server->calls().at(1).params, QJsonArray({QStringLiteral("00003"), QStringLiteral("00002"), 1, 2}));
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({kConfDel, kOk}));
}

void TestExcluirCardCiclo::searchListShowsWeekdaysAndFillsTheField()
{
    // With weekday 7 for the first day, cycleDays() gives (7 - 1 + 0) % 7 + 1 = 7 for day 001 and
    // 7 % 7 + 1 = 1 for day 002, so the list crosses the end of a week.
    m_server->answer(QStringLiteral("GetNrCardCiclo"), cycleDays(4, 7));   // 001 Saturday, 002 Sunday …
    QStringList weekdays;
    open([&](TfrmExcluirCardCiclo &f) {
        // A second handler, set from within the first screen's script, for the search list that
        // the click below opens on top of it.
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto *list = qobject_cast<fsm::TfrmPesquisa *>(&d);
            // Another kind of dialog is turned away; the weekdays then stay empty and the last
            // compare fails.
            if (!list)
                return int(QDialog::Rejected);
            list->show();
            fsm::test::keepShot(*list, QStringLiteral("cli_pla10112_pesquisa"));
            auto *model = list->grdPesquisa->model();
            for (int r = 0; r < model->rowCount(); ++r)
                weekdays << model->index(r, 1).data().toString();
            // Rows count from 0, so row 2 is day 003.
            list->setCurrentDataSetRow(2);
            list->choose();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(f.findChild<fsm::TBtnPesquisa *>(QStringLiteral("BtnPesquisa2")), Qt::LeftButton);
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->text(), QStringLiteral("003"));
        // The second search button fills the last day only; the first keeps its starting value.
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"))->text(), QStringLiteral("001"));
    });
    QCOMPARE(weekdays, QStringList({QStringLiteral("Sábado"), QStringLiteral("Domingo"), QStringLiteral("Segunda"),
                                    QStringLiteral("Terça")}));
}

// Every row runs against a cycle of four days. The typed text is padded to three digits before it
// is looked up, so "5" shows as 005 and is then refused, and "0" becomes 000, which no cycle day
// carries.
void TestExcluirCardCiclo::leavingADayField_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");

    QTest::newRow("first day padded") << true << "3" << "003" << "";
    QTest::newRow("first day past the cycle") << true << "5" << "005" << kIniNExist;
    QTest::newRow("first day zero") << true << "0" << "000" << kIniNExist;
    QTest::newRow("last day padded") << false << "04" << "004" << "";
    QTest::newRow("last day past the cycle") << false << "12" << "012" << kFinNExist;
    // the day fields take digits only: the letter typed between them is refused
    QTest::newRow("last day typed with a letter") << false << "1a2" << "012" << kFinNExist;
}

void TestExcluirCardCiclo::leavingADayField()
{
    QFETCH(bool, first);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    m_server->answer(QStringLiteral("GetNrCardCiclo"), cycleDays(4));
    open([&](TfrmExcluirCardCiclo &f) {
        fsm::TEditPlus *edit = first ? f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni")) : f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"));
        fsm::TEditPlus *other = first ? f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin")) : f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"));
        // Leaving with Tab is what runs the padding and the lookup; setting the text alone would
        // not be the same test.
        typeAndLeave(edit, typed);
        QCOMPARE(edit->text(), shown);
        // An empty message marks a row whose day exists: the focus moves on without a dialog.
        // Otherwise there is one error and the focus is back in the field.
        if (message.isEmpty()) {
            QCOMPARE(fsm::test::dialogs().count(), 0);
            QVERIFY(!edit->hasFocus());
            // the list stands on the day found
            QCOMPARE(f.cdsNrCardCiclo.asString(QStringLiteral("NRCARDCICLO")), shown);
        } else {
            QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList({message}));
            QVERIFY(edit->hasFocus());
        }
        // Checking one field must not touch the other, whether the day was found or not.
        QCOMPARE(other->text(), QStringLiteral("001"));
    });
    // Days are looked up in the list loaded at opening, so leaving a field makes no further call.
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetNrCardCiclo")}));
}

void TestExcluirCardCiclo::confirmRefuses_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("first empty") << "" << "002" << "Ciclo inicial deve ser informado." << "edtNrCardCicloIni";
    // Two blanks count as no day at all and get the same kind of message as an empty field.
    QTest::newRow("last empty") << "001" << "  " << "Ciclo final deve ser informado." << "edtNrCardCicloFin";
    QTest::newRow("first missing") << "9" << "002" << kIniNExist << "edtNrCardCicloIni";
    QTest::newRow("last missing") << "001" << "009" << kFinNExist << "edtNrCardCicloFin";
    // The unpadded "2" matters: as plain text "004" sorts before "2", so the order is only found
    // wrong when the days are compared as numbers or padded first.
    QTest::newRow("last before first") << "004" << "2" << kFinMIni << "edtNrCardCicloIni";
}

void TestExcluirCardCiclo::confirmRefuses()
{
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    m_server->answer(QStringLiteral("GetNrCardCiclo"), cycleDays(4));
    open([&](TfrmExcluirCardCiclo &f) {
        // setText() skips the typing and the leaving of the field, so values such as "9" reach the
        // confirmation as they are and the button has to do its own checking.
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"))->setText(ini);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->setText(fin);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // The list is compared whole: one message per refusal, and no confirmation question after
        // it.
        QCOMPARE(fsm::test::dialogs().texts(), QStringList({message}));
        QCOMPARE(focusedName(), focus);
        QVERIFY(f.isVisible());
        QVERIFY(!f.isClosed());
    });
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetNrCardCiclo")}));
    // Still only the connection that fetched the days; a refusal opens none.
    QCOMPARE(m_server->opens(), 1);
}

void TestExcluirCardCiclo::answeringNoSendsNothing()
{
    m_server->answer(QStringLiteral("GetNrCardCiclo"), cycleDays(4));
    open([&](TfrmExcluirCardCiclo &f) {
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->setText(QStringLiteral("3"));
        fsm::test::dialogs().answer(fsm::mrNo);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        QCOMPARE(fsm::test::dialogs().shown().size(), 1);
        // Besides the text, the kind and the buttons are checked, as a plain message with the same
        // words would offer no way to say no.
        QCOMPARE(fsm::test::dialogs().shown().at(0).kind, fsm::MsgKind::Confirmation);
        QCOMPARE(fsm::test::dialogs().shown().at(0).text, kConfDel);
        QCOMPARE(fsm::test::dialogs().shown().at(0).buttons, int(fsm::mbYesNo));
        QVERIFY(!f.isClosed());
        // A zero and not an empty string: a reference was taken for the day list and has been
        // given back, even though the screen is still open.
        QCOMPARE(m_elab.get()->count(), QStringLiteral("netElabCiclo=0"));
    });
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetNrCardCiclo")}));
    QCOMPARE(m_server->opens(), 1);
}

// Only the exact text "OK" is a success. Anything else is shown to the operator as the error, so
// "ok" fails too, and an empty answer gets a message of its own. An empty error column marks the
// rows that succeed.
void TestExcluirCardCiclo::serverAnswer_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<int>("sentFirst");
    QTest::addColumn<int>("sentLast");
    QTest::addColumn<QString>("error");

    QTest::newRow("done") << "2" << "004" << QJsonValue(QStringLiteral("OK")) << 2 << 4 << "";
    // First and last day may be equal: 003 to 003 is a range of one day and is sent as 3 and 3.
    QTest::newRow("one day") << "003" << "003" << QJsonValue(QStringLiteral("OK")) << 3 << 3 << "";
    QTest::newRow("server refuses") << "001" << "004"
                                    << QJsonValue(QStringLiteral("Cardápio do ciclo bloqueado por outro operador."))
                                    << 1 << 4 << "Cardápio do ciclo bloqueado por outro operador.";
    // The answers are wrapped in QJsonValue because the type streamed into a row has to match the
    // type of its column.
    QTest::newRow("lower-case ok is no success") << "001" << "001" << QJsonValue(QStringLiteral("ok")) << 1 << 1 << "ok";
    QTest::newRow("empty answer") << "001" << "001" << QJsonValue(QString()) << 1 << 1
                                  << "O servidor não respondeu ao pedido. Verifique o cardápio do ciclo antes de tentar de novo.";
}

void TestExcluirCardCiclo::serverAnswer()
{
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(QJsonValue, answer);
    QFETCH(int, sentFirst);
    QFETCH(int, sentLast);
    QFETCH(QString, error);
    m_server->answer(QStringLiteral("GetNrCardCiclo"), cycleDays(4));
    m_server->answer(QStringLiteral("DelCardCiclo"), answer);
    bool closed = false;
    // the editor's own cycle and pattern go to the server, not the elaboration screen's
    open([&](TfrmExcluirCardCiclo &f) {
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"))->setText(ini);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->setText(fin);
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // Taken right after the click, while the screen still exists, to tell whether the answer
        // closed it.
        closed = f.isClosed();
        QCOMPARE(m_elab.get()->count(), QStringLiteral("netElabCiclo=0"));
    }, QStringLiteral("00012"), QStringLiteral("00002"));

    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetNrCardCiclo"), QStringLiteral("DelCardCiclo")}));
    QCOMPARE(m_server->calls().at(1).params,
             QJsonArray({QStringLiteral("00012"), QStringLiteral("00002"), sentFirst, sentLast}));
    // Two messages in a fixed order: the question first, then the outcome.
    const auto shown = fsm::test::dialogs().shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).text, kConfDel);
    if (error.isEmpty()) {
        QCOMPARE(shown.at(1).kind, fsm::MsgKind::Information);
        QCOMPARE(shown.at(1).text, kOk);
        QVERIFY(closed);
    } else {
        QCOMPARE(shown.at(1).kind, fsm::MsgKind::Error);
        QCOMPARE(shown.at(1).text, error);
        // After a refusal the screen stays open, with the operator's range still at hand.
        QVERIFY(!closed);
    }
    // One connection for the day list and a second for the deletion.
    QCOMPARE(m_server->opens(), 2);
}

void TestExcluirCardCiclo::failedDayListLetsNoDayPass()
{
    m_server->answer(QStringLiteral("GetNrCardCiclo"), FakeServer::error(QStringLiteral("Ciclo 00012 não cadastrado.")));
    open([&](TfrmExcluirCardCiclo &f) {
        // The server's error was already shown during opening, so it is recorded before the script
        // does anything.
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList({QStringLiteral("Ciclo 00012 não cadastrado.")}));
        QVERIFY(!f.cdsNrCardCiclo.active());
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // Without a list no day can be found, so even the starting 001 is refused. lastText() is
        // used because the error from opening is still in the record.
        QCOMPARE(fsm::test::dialogs().lastText(), kIniNExist);
    });
    // The refusal stops before the question, so no deletion is sent.
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetNrCardCiclo")}));
}

void TestExcluirCardCiclo::escCancels()
{
    m_server->answer(QStringLiteral("GetNrCardCiclo"), cycleDays(2));
    bool cancelled = false;
    open([&](TfrmExcluirCardCiclo &f) {
        // Esc is sent to a focused day field, the place where an operator would press it, and has
        // to reach the screen from there.
        focusOn(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin")));
        QTest::keyClick(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin")), Qt::Key_Escape);
        // Both marks are read inside the script, while the screen can still be asked.
        cancelled = f.isCancelled() && f.isClosed();
    });
    QVERIFY(cancelled);
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetNrCardCiclo")}));
    // Cancelling neither asks nor reports anything.
    QCOMPARE(fsm::test::dialogs().count(), 0);
}

// Over a real server with the demo data: the days of the range lose their dishes, the
// others keep theirs.
void TestExcluirCardCiclo::realServerDeletesTheRange()
{
    // The elaboration screen goes before the server here too. With the recording server gone,
    // checkReleased() in cleanup() has nothing left to look at, so this test checks the release
    // itself at its end.
    m_elab.reset();
    m_server.reset();   // connections made from here on talk HTTP
    // Lives until the end of the function, longer than the elaboration screen that uses it.
    RealServer real;
    QVERIFY2(real.ok(), qPrintable(real.error()));
    // Takes the first cycle and pattern with at least four rows in CARDADIA, so that days 2 and 3
    // can be deleted between two that stay. The count in the third column is later compared with
    // the number of days listed.
    const auto cycles = real.rows(QStringLiteral("SELECT D.CDCARDCICLO, D.CDSERVPADR, COUNT(*) FROM CARDADIA D "
                                                 "GROUP BY D.CDCARDCICLO, D.CDSERVPADR HAVING COUNT(*) >= 4 "
                                                 "ORDER BY D.CDCARDCICLO, D.CDSERVPADR"));
    QVERIFY(!cycles.isEmpty());
    const QString ciclo = cycles.first().at(0).toString();
    const QString padrao = cycles.first().at(1).toString();
    const QString perDay = QStringLiteral("SELECT COUNT(*) FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                          "AND NRCARDCICLO = ?");
    // Counts the dishes of one day straight from the database, before and after, without going
    // through the screen.
    auto dishes = [&](const char *day) { return real.value(perDay, {ciclo, padrao, QString::fromLatin1(day)}).toInt(); };
    const int day1 = dishes("001"), day2 = dishes("002"), day3 = dishes("003"), day4 = dishes("004");
    // If the range held no dishes to begin with, finding none afterwards would prove nothing.
    QVERIFY(day2 + day3 > 0);

    // Made only now, with the real server up and with the cycle that was found.
    m_elab = std::make_unique<ElabHolder>(ciclo, padrao);
    bool closed = false;
    int listed = 0;
    open([&](TfrmExcluirCardCiclo &f) {
        listed = f.cdsNrCardCiclo.recordCount();
        // Typed and left like an operator's entry, so the padding and the lookup run against the
        // real day list.
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni")), QStringLiteral("2"));
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin")), QStringLiteral("3"));
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // Holds the confirmed mark, not just that the screen closed: a cancelled screen closes as
        // well.
        closed = f.isConfirmed();
    }, ciclo, padrao);
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({kConfDel, kOk}));
    QVERIFY(closed);
    QCOMPARE(listed, cycles.first().at(2).toInt());
    QCOMPARE(dishes("002"), 0);
    QCOMPARE(dishes("003"), 0);
    // Days 001 and 004 border the range on either side, so a deletion reaching one day too far
    // would show here if that day had dishes.
    QCOMPARE(dishes("001"), day1);
    QCOMPARE(dishes("004"), day4);
    QCOMPARE(m_elab->count(), QStringLiteral("netElabCiclo=0"));
    // The first get() gives the holder and the second the screen. No references left must also
    // mean that the shared connection is really down.
    QVERIFY(!m_elab.get()->get()->netElabCiclo->Connected());
    // Taken down before the real server goes out of scope.
    m_elab.reset();
}

FSM_TEST_MAIN(TestExcluirCardCiclo)
#include "tst_cli_pla10112.moc"
