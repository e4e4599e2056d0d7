// The editor over a real fsm-server with the demo data: open the cycle, put a dish at
// 50 % into an empty cell through the dish dialog, save with Ctrl+Enter, reopen the
// editor and find the dish there; and delete a dish a cycle tool copied on the server.

#include "support/hostclient.h"
#include "support/testmain.h"

#include "dish/cli_pla10111.h"
#include "editor/cli_pla10101.h"
#include "editor/stlpratos.h"
#include "elaboration/cli_pla10100.h"
#include "core/layouts.h"
#include "frame/frame.h"
#include "frame/modulecontext.h"
#include "host/clientsettings.h"
#include "host/hostsession.h"
#include "host/mainwindow.h"
#include "platform/services/context.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"

#include <QSettings>
#include <QToolButton>

namespace {

// Walks the open forms and returns the first cycle editor that is not already closing, or null
// when there is none. Skipping closing editors lets the tests use null as the sign that a closed
// editor is gone, even if its form is still in the list. Callers use it as a wait condition and to
// decide whether the cycle must be opened first.
pla::TfrmCicloCard *openEditor()
{
    for (QWidget *f : fsm::openForms())
        if (auto *e = qobject_cast<pla::TfrmCicloCard *>(f); e && !e->boFechando)
            return e;
    return nullptr;
}

} // namespace

// One server process and one main window serve the whole class. Qt Test runs the slots in the
// order they are declared, so an editor left open by one test is taken over by the next, and what
// a test saves stays on the server for those after it.
class TestEditorE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dishSavedAndSeenAfterReopening();
    void dishCopiedByAToolDeletedInTheEditor();
    void dayCostsAreTheAnalysisDays();
    void dayNutrientsFollowTheCells();

private:
    // The QVERIFY and QTRY macros inside it leave this helper on failure, not the calling test.
    // Callers therefore ask openEditor() again afterwards and check the pointer before they use
    // it.
    void confirmCycle();

    // Declared before m_main, so it is destroyed after it: the window goes down first even when
    // cleanupTestCase() did not reset it.
    fsm::test::ServerProcess m_server{QStringLiteral("ed-Senha-%1").arg(QCoreApplication::applicationPid()),
                                      QStringLiteral("editor.sqlite")};
    // Null until initTestCase() has logged in; the main window is built on a session that already
    // exists.
    std::unique_ptr<fsm::host::MainWindow> m_main;
};

// The order counts here: the settings are made from the running server, the login needs those
// settings, and the window is built after the login. A failure at any of these steps keeps Qt Test
// from running the tests that follow.
void TestEditorE2E::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    const fsm::host::ClientSettings s = fsm::test::demoClientSettings(m_server);
    // loginToServer() answers with a text, and an empty one means success. QCOMPARE prints the
    // text when the login is refused.
    QCOMPARE(fsm::host::loginToServer(s), QString());
    m_main = std::make_unique<fsm::host::MainWindow>();
    m_main->show();
    // The tests type into focused fields, so the window has to be on the screen before the first
    // of them starts.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

// Also runs when initTestCase() failed half way; resetting an empty pointer does nothing.
void TestEditorE2E::cleanupTestCase()
{
    // The window is destroyed while the server is still running, so its forms are gone before the
    // connection is.
    m_main.reset();
    m_server.stop();
}

// Cycle 00001, pattern 00001 on the elaboration screen, then Confirm: the editor opens.
void TestEditorE2E::confirmCycle()
{
    QVERIFY(m_main->openPla10100());
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    QVERIFY(elab);
    // The cost type list has to hold entries before the cycle is confirmed, so wait for its first
    // one.
    QTRY_VERIFY(elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->count() > 0);
    // A field gets the keyboard focus only in the active window; without this the hasFocus() wait
    // below could time out.
    m_main->activateWindow();
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setFocus();
    QTRY_VERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->hasFocus());
    // Selecting everything makes the typed digit replace what the field holds instead of joining
    // it. The single "1" ends up as cycle "00001", which the first test compares.
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->selectAll();
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("1"));
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), Qt::Key_Tab);
    // Tab leaves the cycle field, and the pattern is typed only once its own field has the focus,
    // so no key lands in the wrong one.
    QTRY_VERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->hasFocus());
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->selectAll();
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), QStringLiteral("1"));
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), Qt::Key_Tab);
    // Here it is enough that the focus left the pattern field; which control gets it next does not
    // matter to the test.
    QTRY_VERIFY(!elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->hasFocus());
    elab->sbtConfirma->click();
    // Opening the editor loads the cycle from the server, so this wait gets 10 seconds instead of
    // the default of QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(openEditor() != nullptr, 10000);
    // An open editor may still lack its data. The tests read StlPratos at once, so the helper ends
    // only when the list has entries.
    QTRY_VERIFY(!openEditor()->StlPratos.isEmpty());
}

// The cell's key is noted before the dish goes in, and the same key is read three times: after the
// dialog, after the save by way of the change count, and from a second editor that had to load the
// cycle again. The last reading proves that the server holds the dish.
void TestEditorE2E::dishSavedAndSeenAfterReopening()
{
    auto &dialogs = fsm::test::dialogs();
    dialogs.reset();
    confirmCycle();
    pla::TfrmCicloCard *ed = openEditor();
    QVERIFY(ed);
    QCOMPARE(ed->stCdCardCiclo, QStringLiteral("00001"));
    fsm::test::keepShot(*ed, QStringLiteral("fsm-editor-demo"));

    // the first cell of the cycle that holds no dish (a Delete empties one if none is free)
    int col = -1, row = -1;
    // The last data column and the last data row are left out of the scan. The test on col in both
    // loop conditions ends them together at the first hit.
    for (int c = 0; c < ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataColCount() - 1 && col < 0; ++c)
        for (int r = 0; r < ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataRowCount() - 1 && col < 0; ++r)
            if (pla::CellText(ed->StlPratos, ed->CalcIndex(c, r)) == QLatin1String(" ")) {
                col = c;
                row = r;
            }
    // With no free cell, the dish in the first cell is deleted and the delete is saved straight
    // away. The entry below then starts from a cell that is empty on the server as well and from
    // an empty change log.
    if (col < 0) {
        col = row = 0;
        ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->GotoCell(col, row);
        // The cursor was moved by code, not by a key, so the key-up handler is called by hand to
        // let the editor take note of the new cell.
        ed->degCardapioKeyUp(0, {});
        // The answer has to be queued before the key that raises the question.
        dialogs.answer(fsm::mrYes);
        ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->setFocus();
        QTest::keyClick(ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Delete);
        ed->sbtConfirmar->click();
    }
    // The key starts with the three-digit day and goes on with the dish type's part, for example
    // "00200202PRATO PRINCIPAL" for day 002. It names the cell by content, so it can be used again
    // in the second editor.
    const QString key = ed->CalcIndex(col, row);
    ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->setFocus();
    ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->GotoCell(col, row);

    QString chosen;
    // The handler is registered before Return is pressed, since the dialog runs inside that key
    // click. It plays the user's part and hands back the dialog's result.
    dialogs.modal([&](QDialog &d) {
        // The cast is unchecked: it relies on Return in the grid opening the dish dialog and no
        // other.
        auto &dlg = static_cast<pla::TfrmDadosPrato &>(d);
        dlg.show();
        // a dish with a standard recipe
        dlg.cdsPrato.first();
        while (!dlg.cdsPrato.eof() && dlg.cdsPrato.asString(QStringLiteral("IDRECEITA")) != QLatin1String("S"))
            dlg.cdsPrato.next();
        chosen = dlg.cdsPrato.asString(QStringLiteral("NMPRATO"));
        // 50 instead of the usual 100 shows that the percentage travels along with the dish and is
        // not just a default.
        dlg.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->setValue(50);
        fsm::test::keepShot(dlg, QStringLiteral("fsm-editor-dish-dialog"));
        fsm::runEvent([&] { dlg.sbtConfirmaClick(); });
        return dlg.result();
    });
    QTest::keyClick(ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return);
    // The handler fills the name, so an empty one means that the dialog never opened or that it
    // had no dish to choose.
    QVERIFY(!chosen.isEmpty());
    // The cell shows the percentage with two decimals and a comma, two blanks and the name: 50
    // becomes "50,00%  " before the dish.
    QCOMPARE(pla::CellText(ed->StlPratos, key), QStringLiteral("50,00%  ") + chosen);
    // An enabled Confirm button is the sign of unsaved changes; after the save it must be disabled
    // again.
    QVERIFY(ed->sbtConfirmar->isEnabled());
    QTest::keyClick(ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    QVERIFY(!ed->sbtConfirmar->isEnabled());
    // The cache must have no pending change left, or the next save would send the dish a second
    // time.
    QCOMPARE(ed->cdsCompCardCache.changeCount(), 0);

    // close the editor and open the cycle again: the server kept the dish
    QVERIFY(ed->Close());
    // Wait for the old editor to go. confirmCycle() waits for an open editor, and would otherwise
    // be content with this one.
    QTRY_VERIFY(openEditor() == nullptr);
    confirmCycle();
    // The old pointer belongs to the closed editor, so it is fetched again.
    ed = openEditor();
    QVERIFY(ed);
    QCOMPARE(pla::CellText(ed->StlPratos, key), QStringLiteral("50,00%  ") + chosen);
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
}

// The dish copy puts a dish into another day's cell on the server; after the reload the
// editor deletes it there and saves, and a new load no longer has it.
void TestEditorE2E::dishCopiedByAToolDeletedInTheEditor()
{
    auto &dialogs = fsm::test::dialogs();
    dialogs.reset();
    // Takes over the editor the previous test left open, or opens one when this test runs alone.
    if (!openEditor())
        confirmCycle();
    pla::TfrmCicloCard *ed = openEditor();
    QVERIFY(ed);
    // a cell with a dish, and the cell of the same dish type on the next day holding another
    // dish (or none)
    QString source, target;
    int targetCol = -1, targetRow = -1;
    // Filled by LocalizaStlPratos() for the source cell: the dish code is at 0, the name at 1 and
    // the percentage at 2. It is used until the end of the test.
    pla::TValorArray parts;
    // One pass does two jobs. Until a source is found it looks for a cell with a dish; from then
    // on it looks for the target. The target must therefore come after the source, which holds
    // here because the days run down the rows of one dish type's column.
    for (int c = 0; c < ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataColCount() - 1 && target.isEmpty(); ++c)
        for (int r = 0; r < ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataRowCount() - 1 && target.isEmpty(); ++r) {
            const QString key = ed->CalcIndex(c, r);
            if (source.isEmpty()) {
                // A negative answer means that the key is not in the list. An entry can also exist
                // with no dish in it, so the code is checked too.
                if (pla::LocalizaStlPratos(ed->StlPratos, key, parts) >= 0 && !parts[0].isEmpty())
                    source = key;
                continue;
            }
            const pla::TValorArray src = parts;
            // The lookups for the target use an array of their own, because parts has to keep the
            // source's dish for the server call.
            pla::TValorArray here;
            // Same key after the day and a day one higher: a source of day 001 takes the same type
            // on day 002. A target that already holds the same dish is refused, as the copy would
            // then show nothing. here[0] is read only when the lookup succeeded.
            if (key.mid(3) == source.mid(3) && key.left(3).toInt() == source.left(3).toInt() + 1
                && (pla::LocalizaStlPratos(ed->StlPratos, key, here) < 0 || here[0] != src[0])) {
                target = key;
                targetCol = c;
                targetRow = r;
            }
        }
    // No target means that the next day holds the same dish or that no dish was found at all; the
    // message shows which source was tried.
    QVERIFY2(!target.isEmpty(), qPrintable(source));
    // Characters 4 to 6 of the key are the order number: "00200202PRATO PRINCIPAL" gives 2.
    const int order = source.mid(3, 3).toInt();
    QJsonValue answer;
    {
        // The inner block ends the server reference as soon as the answer is in, before the editor
        // makes its own calls.
        pla::ServerRef ref;
        // The target's day is passed twice, so the copy is confined to that one day. The 100.0 at
        // the end comes back as the "100,00%" expected in the cell below.
        answer = ref.call(QStringLiteral("SetCopiaPrato"),
                          {parts[0], parts[3], ed->stCdCardCiclo, ed->stCdPadCiclo, source.mid(6, 2), QStringLiteral("S"),
                           ed->GetSeqPrat(order), target.left(3).toInt(), target.left(3).toInt(), QStringLiteral("S"),
                           QString(), 100.0});
    }
    // An answer without an "ok" field reads as false, so a malformed reply fails here as well and
    // shows the server's error text.
    QVERIFY2(answer.toObject().value(QStringLiteral("ok")).toBool(),
             qPrintable(answer.toObject().value(QStringLiteral("error")).toString()));
    // The copy went past the editor, whose list still holds the old cell; it has to load again to
    // see the dish.
    ed->Refresh();
    QCOMPARE(pla::CellText(ed->StlPratos, target), QStringLiteral("100,00%  ") + parts[1]);

    ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->setFocus();
    ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->GotoCell(targetCol, targetRow);
    ed->degCardapioKeyUp(0, {});
    // Shows that the editor has taken the target as its current cell before Delete is sent to it.
    QVERIFY(ed->sbtExcluir->isEnabled());
    dialogs.answer(fsm::mrYes);
    QTest::keyClick(ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Delete);
    QCOMPARE(pla::CellText(ed->StlPratos, target), QStringLiteral(" "));
    QVERIFY(ed->cdsCompCardCache.changeCount() > 0);   // the copied dish's row is in the cache
    QTest::keyClick(ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    QCOMPARE(ed->cdsCompCardCache.changeCount(), 0);

    // Loads again, so the blank below is what the server answers and not the editor's own edited
    // list.
    ed->Refresh();
    QCOMPARE(pla::CellText(ed->StlPratos, target), QStringLiteral(" "));
    QVERIFY(pla::CellText(ed->StlPratos, source).endsWith(parts[1]));   // the source keeps its dish
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
}

// The day-cost line over the demo data: every day of the cycle costs what the cost analysis
// answers for it, and an unsaved delete takes the dish's analysis cost times its
// percentage off its day.
void TestEditorE2E::dayCostsAreTheAnalysisDays()
{
    auto &dialogs = fsm::test::dialogs();
    dialogs.reset();
    if (!openEditor())
        confirmCycle();
    pla::TfrmCicloCard *ed = openEditor();
    QVERIFY(ed);
    // Triggering a checkable entry flips it, so it is triggered only when the line is still off.
    if (!ed->mnuCustoDia->isChecked())
        ed->mnuCustoDia->trigger();
    ed->mnuCustoDia->setChecked(true);
    QVERIFY(ed->custos().loaded());
    const pla::ModuleContext ctx;
    // One record per day of the cycle, so the count is also the number of the last day asked for
    // below.
    const int days = ed->cdsCardaDia.recordCount();
    QVERIFY(days > 7);
    QJsonValue answer;
    {
        using L = fsm::layout::GetAnaliseCusto;
        pla::ServerRef ref;
        // Asks with the editor's own branch, cycle, pattern, reference date and cost type. With
        // any other value the two sides would be costing different things.
        answer = ref.call(QStringLiteral("GetAnaliseCusto"),
                          fsm::layout::params<L>({{L::Branch, ed->stCdFiliCust}, {L::DishBranch, QString()},
                                                  {L::Cycle, ed->stCdCardCiclo}, {L::FirstDay, 1}, {L::LastDay, days},
                                                  {L::Pattern, ed->stCdPadCiclo}, {L::Reference, ctx.dtRefer()},
                                                  {L::CostType, ed->inTipoCusto}}));
    }
    const fsm::Packet analysis = fsm::Packet::fromJson(answer.toObject().value(QStringLiteral("data")).toObject());
    QCOMPARE(analysis.rows.size(), days);
    double total = 0;
    int costed = 0;
    // The rows are read by position: the day's text is in column 3 and its cost in column 1.
    for (const fsm::Row &r : analysis.rows) {
        const QString day = r.at(3).toString();
        QVERIFY2(qAbs(ed->CustoDia(day) - r.at(1).toDouble()) < 1e-9,
                 qPrintable(QStringLiteral("%1: %2 / %3").arg(day).arg(ed->CustoDia(day)).arg(r.at(1).toDouble())));
        total += r.at(1).toDouble();
        // The comparison counts as 1 or 0, so this is the number of days with a cost above zero.
        // Without that count a line full of zeros would pass against an answer full of zeros.
        costed += r.at(1).toDouble() > 0;
    }
    QVERIFY(costed > days / 2);   // the demo's days do cost something
    // The mean divides by all days, including those without a cost: costs of 10, 0 and 20 over
    // three days give 10.
    QVERIFY(qAbs(ed->CustoMedioDia() - total / days) < 1e-9);

    // the first dish of day 001, deleted without saving
    auto *grid = ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"));
    int col = -1;
    pla::TValorArray parts;
    // Row 0 is day 001 in this view, so only the columns are searched.
    for (int c = 0; c < grid->dataColCount() - 1 && col < 0; ++c)
        if (pla::LocalizaStlPratos(ed->StlPratos, ed->CalcIndex(c, 0), parts) >= 0 && !parts[0].isEmpty())
            col = c;
    QVERIFY(col >= 0);
    // Zero is a possible cost, so -1 marks a dish that was not found in the answer.
    double dishCost = -1;
    {
        using L = fsm::layout::GetMateriaPrato;
        pla::ServerRef ref;
        answer = ref.call(QStringLiteral("GetMateriaPrato"),
                          fsm::layout::params<L>({{L::Branch, ed->stCdFiliCust}, {L::Cycle, ed->stCdCardCiclo},
                                                  {L::Pattern, ed->stCdPadCiclo}, {L::Reference, ctx.dtRefer()},
                                                  {L::FirstDay, 1}, {L::LastDay, 1}, {L::CostType, ed->inTipoCusto}}));
    }
    // The first and last day asked for are both 1. Within that day the row must match both the
    // dish code and the fourth part of the cell's entry.
    for (const fsm::Row &r : fsm::Packet::fromJson(answer.toObject().value(QStringLiteral("data")).toObject()).rows)
        if (r.at(0).toString() == parts[0] && r.at(5).toString() == parts[3])
            dishCost = r.at(2).toDouble();
    QVERIFY(dishCost >= 0);
    const double before = ed->CustoDia(QStringLiteral("001"));
    // The server gives the cost at 100 %, so the cell's percentage is applied here: a dish of 4.00
    // at 50 % takes 2.00 off the day.
    const double expected = before - dishCost * pla::PercentValue(parts[2]) / 100.0;
    grid->setFocus();
    grid->GotoCell(col, 0);
    ed->degCardapioKeyUp(0, {});
    dialogs.answer(fsm::mrYes);
    QTest::keyClick(grid, Qt::Key_Delete);
    QVERIFY(ed->cdsCompCardCache.changeCount() > 0);
    QVERIFY2(qAbs(ed->CustoDia(QStringLiteral("001")) - expected) < 1e-9,
             qPrintable(QStringLiteral("%1 / %2").arg(ed->CustoDia(QStringLiteral("001"))).arg(expected)));
    fsm::test::keepShot(*ed, QStringLiteral("fsm-editor-cost-line"));
    // back to what the server holds
    dialogs.answer(fsm::mrYes);
    ed->sbtCancelar->click();
    QCOMPARE(ed->cdsCompCardCache.changeCount(), 0);
    // Cancelling must bring the cost line back too, not only empty the change log.
    QVERIFY(qAbs(ed->CustoDia(QStringLiteral("001")) - before) < 1e-9);
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    QSettings().remove(QStringLiteral("opcoes"));   // the line's choice stays out of the next run
}

// Day 001 of the demo's cycle 00001/00001 for branch 0001 gives 1977.12261 kcal, summed by
// hand from its recipe lines in tests/server/tst_nutrition.cpp (handWorkedDemoDay); its
// first dish, ARROZ BRANCO at 100 %, gives 482.1181 of them (the branch's local recipe:
// rice 428.4902, onion 3.3774, garlic 3.503, oil 46.7475). The lunch target is 600 to 800.
void TestEditorE2E::dayNutrientsFollowTheCells()
{
    auto &dialogs = fsm::test::dialogs();
    dialogs.reset();
    if (!openEditor())
        confirmCycle();
    pla::TfrmCicloCard *ed = openEditor();
    QVERIFY(ed);
    QCOMPARE(ed->stCdCardCiclo, QStringLiteral("00001"));
    QCOMPARE(ed->stCdPadCiclo, QStringLiteral("00001"));
    // The entry is a toggle, as the cost line's is, and may be on already.
    if (!ed->mnuNutrientesDia->isChecked())
        ed->mnuNutrientesDia->trigger();
    QVERIFY(ed->linhaNutrientesDia());
    // Index 0 of the values is the energy in kcal.
    QVERIFY2(qAbs(ed->NutrientesDia(QStringLiteral("001")).values[0] - 1977.12261) < 1e-6,
             qPrintable(QString::number(ed->NutrientesDia(QStringLiteral("001")).values[0], 'f', 6)));
    // The total still counts, but the day names the dish whose nutrients are not complete.
    QCOMPARE(ed->NutrientesDia(QStringLiteral("001")).incomplete, QStringList{QStringLiteral("SUCO DE LARANJA DA CASA")});
    // The set holds the indexes of the nutrients off target; 0 is the energy.
    QVERIFY(ed->ForaDaMeta(QStringLiteral("001")).contains(0));   // over 800 kcal
    // The asterisk marks a day off target. The number is rounded to whole kcal with a point for
    // the thousands, so 1977.12261 reads 1.977.
    QCOMPARE(ed->linhaNutrientesDia()->text(QStringLiteral("0012")), QStringLiteral("* 1.977 kcal"));
    const QString note = ed->linhaNutrientesDia()->note(QStringLiteral("0012"));
    QVERIFY2(note.contains(QStringLiteral("Energia 1.977 kcal (meta 600,0 a 800,0)")), qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("SUCO DE LARANJA DA CASA")), qPrintable(note));

    // every day as the server works it out
    const int days = ed->cdsCardaDia.recordCount();
    QJsonValue answer;
    {
        using L = fsm::layout::GetNutriDia;
        pla::ServerRef ref;
        answer = ref.call(QStringLiteral("GetNutriDia"),
                          fsm::layout::params<L>({{L::Branch, ed->stCdFiliCust}, {L::Cycle, ed->stCdCardCiclo},
                                                  {L::Pattern, ed->stCdPadCiclo}, {L::FirstDay, 1}, {L::LastDay, days}}));
    }
    const fsm::Packet server = fsm::Packet::fromJson(answer.toObject().value(QStringLiteral("data")).toObject());
    QCOMPARE(server.rows.size(), days);
    // These columns are found by name, so their order in the answer does not matter.
    const int fDay = server.fieldIndex(QStringLiteral("NRCARDCICLO")), fSodio = server.fieldIndex(QStringLiteral("VRSODIO")),
              fFora = server.fieldIndex(QStringLiteral("DSFORA"));
    for (const fsm::Row &r : server.rows) {
        const QString day = r.at(fDay).toString();
        // Index 6 of the editor's values is the sodium; it is compared for each day in the answer.
        QVERIFY2(qAbs(ed->NutrientesDia(day).values[6] - r.at(fSodio).toDouble()) < 1e-6, qPrintable(day));
        // The server gives a text and the editor a set of indexes, so the two can only be compared
        // on whether the day is off target at all.
        QCOMPARE(ed->ForaDaMeta(day).isEmpty(), r.at(fFora).toString().isEmpty());
    }

    // the rice of day 001 deleted without saving: the line follows
    auto *grid = ed->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"));
    int col = -1;
    pla::TValorArray parts;
    for (int c = 0; c < grid->dataColCount() - 1 && col < 0; ++c)
        if (pla::LocalizaStlPratos(ed->StlPratos, ed->CalcIndex(c, 0), parts) >= 0 && !parts[0].isEmpty())
            col = c;
    // The expected numbers below hold for this dish alone, so the test stops if the first dish of
    // the day is another one.
    QCOMPARE(parts[1], QStringLiteral("ARROZ BRANCO"));
    grid->setFocus();
    grid->GotoCell(col, 0);
    ed->degCardapioKeyUp(0, {});
    dialogs.answer(fsm::mrYes);
    QTest::keyClick(grid, Qt::Key_Delete);
    QVERIFY(ed->cdsCompCardCache.changeCount() > 0);
    // 1977.12261 less 482.1181 leaves 1495.00451, shown as 1.495. That is still above 800, so the
    // asterisk stays.
    QVERIFY2(qAbs(ed->NutrientesDia(QStringLiteral("001")).values[0] - (1977.12261 - 482.1181)) < 1e-6,
             qPrintable(QString::number(ed->NutrientesDia(QStringLiteral("001")).values[0], 'f', 6)));
    QCOMPARE(ed->linhaNutrientesDia()->text(QStringLiteral("0012")), QStringLiteral("* 1.495 kcal"));
    fsm::test::keepShot(*ed, QStringLiteral("fsm-editor-nutrient-line"));
    dialogs.answer(fsm::mrYes);
    ed->sbtCancelar->click();
    QVERIFY(qAbs(ed->NutrientesDia(QStringLiteral("001")).values[0] - 1977.12261) < 1e-6);
    ed->mnuNutrientesDia->trigger();   // off: the line goes
    QVERIFY(!ed->mnuNutrientesDia->isChecked());
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    // The menu choice is stored under this key and would otherwise decide what the next run starts
    // with.
    QSettings().remove(QStringLiteral("opcoes"));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below for the program to link.
FSM_TEST_MAIN(TestEditorE2E)
#include "tst_editor_e2e.moc"
