// The editor's editing beyond single cells: the column widths the planner sets and keeps,
// undo and redo step by step, blocks of cells, and moving dishes by drag and drop.

#include "editorfixture.h"

#include "editor/stlpratos.h"
#include "dish/cli_pla10111.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"

#include <QAction>
#include <QClipboard>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QToolButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolTip>

using namespace edtest;
using pla::TfrmCicloCard;
using G = fsm::TNewDecisionGrid;

namespace {

// Looks the grid up by object name. The editor owns it, so the pointer is good no longer than the
// editor.
G *grid(TfrmCicloCard &ed) { return ed.findChild<G *>(QStringLiteral("degCardapio")); }

// Drags the right edge of the absolute column col by dx pixels in the header rows.
void dragEdge(G *g, int col, int dx)
{
    // col counts the header columns too: in view 3, 0 is the day labels and 1 the first dish type.
    // The last header row is used to grab the edge.
    const QRect rc = g->cellRect(col, g->headerRows() - 1);
    // x plus width is the boundary itself, one pixel beyond QRect::right().
    const QPoint from(rc.x() + rc.width(), rc.center().y());
    // Press, two moves and a release, as a real drag gives them. The width follows the full
    // distance: 140 dragged by 60 becomes 200.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(g->viewport(), from + QPoint(dx / 2, 0));
    QTest::mouseMove(g->viewport(), from + QPoint(dx, 0));
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
}

// The tooltip a value cell shows under the mouse ("" when it shows none).
QString tooltipAt(G *g, int c, int r)
{
    QToolTip::hideText();  // it goes after a moment
    // A tooltip still on the screen would be read as the new one. After two seconds the helper
    // gives up and returns a text that says so.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        return QStringLiteral("(the last tooltip stayed)");
    // c and r count value cells; the grid's rectangles count from the headers, hence the two
    // offsets.
    const QRect rc = g->cellRect(g->headerCols() + c, g->headerRows() + r);
    // Sending the event directly spares the hover delay and does not depend on where the real
    // mouse is.
    QHelpEvent he(QEvent::ToolTip, rc.center(), g->viewport()->mapToGlobal(rc.center()));
    QApplication::sendEvent(g->viewport(), &he);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// What the editor would save and what its grid shows.
struct State {
    // The dishes by cell, which the grid's texts are read from.
    QStringList list;
    // The pending changes as compact JSON. The keys of a QJsonObject are kept sorted, so equal
    // logs give equal bytes.
    QByteArray log;
    bool operator==(const State &o) const { return list == o.list && log == o.log; }
};
// Takes a snapshot by value, so later edits do not reach into a state that was kept for
// comparison.
State stateOf(const TfrmCicloCard &ed)
{
    return {ed.StlPratos, QJsonDocument(ed.cdsCompCardCache.delta().toJson()).toJson(QJsonDocument::Compact)};
}

// The grid cell of a day ("001") and a dish type (index in kTipos) in the current view.
QPoint cellOf(TfrmCicloCard &ed, const QString &day, int tipo)
{
    // Searches the grid for the cell whose key is the day followed by the type's part. Each view
    // lays days and types out differently, so tests name cells by content and let this find the
    // position. No match gives (-1, -1).
    G *g = grid(ed);
    for (int r = 0; r < g->dataRowCount(); ++r)
        for (int c = 0; c < g->dataColCount(); ++c)
            if (ed.CalcIndex(c, r) == day + kTipos[tipo])
                return {c, r};
    return {-1, -1};
}

// The block from (day0, tipo0) to (day1, tipo1), as the grid of the view lays it.
void selectBlock(TfrmCicloCard &ed, const QString &day0, int tipo0, const QString &day1, int tipo1)
{
    // The two corners are translated separately, so the same call selects the same days and types
    // in whichever view is current.
    const QPoint a = cellOf(ed, day0, tipo0), b = cellOf(ed, day1, tipo1);
    // The focus comes first because the keys that act on the block are sent to the grid.
    grid(ed)->setFocus();
    grid(ed)->setSelection(a.x(), a.y(), b.x(), b.y());
}

// The change log as "insert 003/1 0000000012 12.5", sorted.
QStringList changeLog(const TfrmCicloCard &ed)
{
    // Reads the editor's pending changes, which are what Confirm would send. Undone edits leave no
    // line here.
    const fsm::Packet d = ed.cdsCompCardCache.delta();
    const int fDia = d.fieldIndex("NRCARDCICLO"), fOrd = d.fieldIndex("NRORDCNFCICLO"), fCd = d.fieldIndex("CDPRATO"),
              fPerc = d.fieldIndex("VRPECONSCARDCICLO");
    QStringList out;
    for (const fsm::Change &ch : d.changes) {
        // A deleted record exists only as its old row; for an insert or a change the new row is
        // the one to show.
        const fsm::Row &row = ch.op == fsm::Change::Delete ? ch.old : ch.row;
        const QString op = ch.op == fsm::Change::Delete ? "delete" : ch.op == fsm::Change::Insert ? "insert" : "modify";
        QString line = QStringLiteral("%1 %2/%3 %4").arg(op, row.at(fDia).toString()).arg(row.at(fOrd).toInt()).arg(row.at(fCd).toString());
        // The percentage is left out for deletes. A null one is written as "null", so that it
        // cannot pass for 0.
        if (ch.op != fsm::Change::Delete)
            line += QLatin1Char(' ') + (row.at(fPerc).isNull() ? QString("null") : QString::number(row.at(fPerc).toDouble()));
        out << line;
    }
    // Sorting makes the result independent of the order of the edits; deletes come before inserts
    // in the expected lists.
    out.sort();
    return out;
}

} // namespace

// Each test builds its own Fixture, with a server that gives prepared answers, and opens one or
// more editors on it. What remains between editors of one test is the stored settings; init()
// empties those before the next test.
class TestEditorEditing : public QObject {
    Q_OBJECT
    QTemporaryDir m_settings;

private slots:
    // The path has to be set before the first QSettings object is made, since objects made earlier
    // keep their old place. Both formats are redirected, so the tests write to the same folder
    // whichever one is used.
    void initTestCase()
    {
        // the client settings of these tests live in a folder of their own
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }
    // Runs before each test function and each data row. Answers left in the queue would reply to
    // the next test's questions, and stored widths would change the geometry it starts from.
    void init()
    {
        fsm::test::dialogs().reset();
        QSettings().clear();
    }

    // --- column widths --------------------------------------------------------------

    void theStartingWidthsAreTheDesignOnes()
    {
        // With empty settings the editor must show 75 pixels for the labels and 140 for each value
        // column; the other width tests build on these two numbers.
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        G *g = grid(ed);
        QCOMPARE(g->columnWidth(0), 75);
        for (int c = 0; c < g->dataColCount(); ++c)
            QCOMPARE(g->columnWidth(g->headerCols() + c), 140);
    }

    // Follows the widths through three steps: a change of view, a second editor of the same
    // operator, and an editor of another operator. The first two must keep them and the third must
    // not see them.
    void aDraggedWidthIsKeptPerViewAndOperator()
    {
        Fixture fx;
        {
            TfrmCicloCard &ed = fx.open();
            G *g = grid(ed);
            dragEdge(g, 1, 60);   // the SALADA column of view 3
            dragEdge(g, 0, 25);   // the day labels
            // 140 + 60 and 75 + 25; the neighbouring column keeps its 140.
            QCOMPARE(g->columnWidth(1), 200);
            QCOMPARE(g->columnWidth(0), 100);
            QCOMPARE(g->columnWidth(2), 140);
            // a click after the drag lands on the cell under the new geometry
            const QRect rc = g->cellRect(2, g->headerRows() + 1);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rc.center());
            // Absolute column 2 is value column 1, as this view has one label column. With stale
            // geometry the click would land in the widened column 0.
            QCOMPARE(ed.inActiveCol(), 1);
            QCOMPARE(ed.inActiveRow(), 1);
            // view 2 has its own widths
            ed.inVisual = 1;
            // The view numbers are zero-based: 1 is view 2. inVisual and MudaVisual() are given
            // the same number together wherever these tests change the view.
            ed.MudaVisual(1);
            QCOMPARE(g->columnWidth(0), 75);
            QCOMPARE(g->columnWidth(1), 140);
            ed.inVisual = 2;
            ed.MudaVisual(2);
            // Coming back to view 3 finds its dragged width again, so the change of view did not
            // overwrite it.
            QCOMPARE(g->columnWidth(1), 200);
        }
        // the next editor of the same operator opens with them
        TfrmCicloCard &again = fx.open();
        // Columns 0 and 1 come back as dragged, and one that was not touched still has its design
        // width.
        QCOMPARE(grid(again)->columnWidth(0), 100);
        QCOMPARE(grid(again)->columnWidth(1), 200);
        QCOMPARE(grid(again)->columnWidth(3), 140);
        // another operator starts from the design widths
        fsm::context().Operador = QStringLiteral("OUTRO");
        TfrmCicloCard &other = fx.open();
        QCOMPARE(grid(other)->columnWidth(1), 140);
        QCOMPARE(grid(other)->columnWidth(0), 75);
    }

    // Two commands, each in two views that differ in layout. The view column holds the zero-based
    // number, so 2 is view 3.
    void theMenuWidensEveryValueColumn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("view");
        QTest::newRow("window, view 3") << "mnuAjustaJanela" << 2;
        QTest::newRow("window, view 1") << "mnuAjustaJanela" << 0;
        QTest::newRow("names, view 3") << "mnuAjustaNomes" << 2;
        QTest::newRow("names, view 1") << "mnuAjustaNomes" << 0;
    }
    // The name is too long for 140 pixels, so the tooltip tells whether a cell is cut: it appears
    // before the command, and after widening to the longest name it must be gone.
    void theMenuWidensEveryValueColumn()
    {
        QFETCH(QString, command);
        QFETCH(int, view);
        const QString longName = QStringLiteral("ARROZ BRANCO COM BRÓCOLIS E CENOURA RALADA");
        QList<Dish> dishes = defaultDishes();
        dishes[1].nm = longName;
        Fixture fx;
        TfrmCicloCard &ed = fx.open(cardapioAnswer(dishes));
        ed.inVisual = view;
        ed.MudaVisual(view);
        G *g = grid(ed);
        // The same dish sits in different places: in view 3 the days are rows and the types
        // columns, in view 1 the types are lines within a day.
        const int r = view == 2 ? 0 : 1;  // ARROZ BRANCO: day 001, PRATO PRINCIPAL
        const int c = view == 2 ? 1 : 0;
        QVERIFY(!tooltipAt(g, c, r).isEmpty());  // cut at 140 px: the tooltip has it whole
        ed.findChild<QAction *>(command)->trigger();
        const int hc = g->headerCols();
        // The first value column is the reference; the loop below demands that the others have
        // exactly the same width.
        const int width = g->columnWidth(hc);
        QVERIFY(width > 140);
        for (int k = 0; k < g->dataColCount(); ++k)
            QCOMPARE(g->columnWidth(hc + k), width);
        if (command == QLatin1String("mnuAjustaJanela")) {
            // the value columns take the window's width
            const int right = g->cellRect(hc + g->dataColCount() - 1, 0).right();
            // Equal whole-pixel widths seldom fill the window exactly, so a small gap is allowed.
            // With three columns it may be up to about 8 pixels: 2 * 3 + 2.
            QVERIFY2(right > g->viewport()->width() - 2 * g->dataColCount() - 2, qPrintable(QString::number(right)));
        } else {
            QVERIFY(tooltipAt(g, c, r).isEmpty());  // the whole name shows
        }
        // kept for the next editor in this view
        TfrmCicloCard &again = fx.open(cardapioAnswer(dishes));
        // The second editor is put into the same view, because the widths are kept for each view.
        again.inVisual = view;
        again.MudaVisual(view);
        QCOMPARE(grid(again)->columnWidth(hc), width);
        // and "Larguras Iniciais" goes back to the design
        again.findChild<QAction *>("mnuLargurasIniciais")->trigger();
        QCOMPARE(grid(again)->columnWidth(hc), 140);
        QCOMPARE(grid(again)->columnWidth(0), 75);
    }

    void theGridsPopUpOffersTheWidthCommands()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QStringList texts;
        // Separators carry no command text, so they are skipped. Only the presence of the three
        // commands is tested, not their place in the menu.
        for (QAction *a : ed.popCardapio->actions())
            if (!a->isSeparator())
                texts << a->text();
        QVERIFY(texts.contains("Ajustar Colunas à Janela"));
        QVERIFY(texts.contains("Ajustar Colunas ao Maior Nome"));
        QVERIFY(texts.contains("Larguras Iniciais das Colunas"));
    }

    // --- undo and redo ----------------------------------------------------------------

    void undoAndRedoWalkTheStepsBackAndForth()
    {
        // Makes five changes of different kinds and keeps a snapshot after each. It then goes back
        // through them with the button and forward with the keys, comparing list and change log at
        // each stop, and at last saves from the middle of the history.
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QVERIFY(!ed.sbtDesfazer->isEnabled());
        QVERIFY(!ed.sbtRefazer->isEnabled());
        // Index 0 is the state after loading and index i the state after step i, so five steps
        // give six entries.
        QList<State> states{stateOf(ed)};
        goTo(ed, 0, 0);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);  // copying changes nothing: no step
        QVERIFY(ed.undoSteps().isEmpty());
        goTo(ed, 1, 1);
        // Ctrl+V into an empty cell asks nothing. The paste onto PUDIM, the delete and the cut
        // below do ask, so each has its answer queued first.
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        states << stateOf(ed);
        goTo(ed, 2, 1);  // PUDIM
        fsm::test::dialogs().answer(fsm::mrYes);
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        states << stateOf(ed);
        goTo(ed, 1, 0);  // ARROZ BRANCO
        fsm::test::dialogs().answer(fsm::mrYes);
        gridKey(ed, Qt::Key_Delete);
        states << stateOf(ed);
        goTo(ed, 0, 0);  // ALFACE
        fsm::test::dialogs().answer(fsm::mrYes);
        gridKey(ed, Qt::Key_X, Qt::ControlModifier);
        states << stateOf(ed);
        goTo(ed, 2, 2);
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        states << stateOf(ed);
        // The newest step comes first in the list, and that is also the one the button's tooltip
        // names.
        QCOMPARE(ed.undoSteps(), QStringList({"colar ALFACE em Dia 003 - Qua, SOBREMESA",
                                              "recortar ALFACE de Dia 001 - Seg, SALADA",
                                              "excluir ARROZ BRANCO de Dia 001 - Seg, PRATO PRINCIPAL",
                                              "colar ALFACE em Dia 002 - Ter, SOBREMESA",
                                              "colar ALFACE em Dia 002 - Ter, PRATO PRINCIPAL"}));
        QCOMPARE(ed.sbtDesfazer->toolTip(), QString("Desfazer: colar ALFACE em Dia 003 - Qua, SOBREMESA"));
        // back, one step at a time, to the state of the load
        for (int i = int(states.size()) - 2; i >= 0; --i) {
            // The loop starts at the last state but one, because the first click already leaves
            // the last one: with six states it runs from 4 down to 0.
            ed.sbtDesfazer->click();
            QCOMPARE(stateOf(ed), states.at(i));
            // The cache that is saved and the list that is shown are two records of the same
            // dishes; undo has to move both.
            QCOMPARE(cacheEntries(ed), dishEntries(ed));
        }
        // Undo must take changes out of the log. If it added opposite ones, the count would not be
        // 0 and Confirm would stay enabled.
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        QVERIFY(!ed.sbtCancelar->isEnabled());
        QVERIFY(!ed.sbtDesfazer->isEnabled());
        QCOMPARE(ed.sbtRefazer->toolTip(), QString("Refazer: colar ALFACE em Dia 002 - Ter, PRATO PRINCIPAL"));
        // and forward again, by the keys this time
        for (int i = 1; i < int(states.size()); ++i) {
            // The loop runs from 1 up to the last index; each Ctrl+Y must give exactly the state
            // the original edit gave.
            gridKey(ed, Qt::Key_Y, Qt::ControlModifier);
            QCOMPARE(stateOf(ed), states.at(i));
            QCOMPARE(cacheEntries(ed), dishEntries(ed));
        }
        QVERIFY(ed.sbtConfirmar->isEnabled());
        QVERIFY(!ed.sbtRefazer->isEnabled());
        // two back, and a new change drops what could be redone
        gridKey(ed, Qt::Key_Z, Qt::ControlModifier);
        gridKey(ed, Qt::Key_Z, Qt::ControlModifier);
        // Two steps back from state 5 is state 3, with the two undone steps waiting for redo.
        QCOMPARE(stateOf(ed), states.at(3));
        QCOMPARE(ed.redoSteps().size(), 2);
        // Confirm sends what is left, nothing undone
        fx.server.answer("UpdateCache", "");
        ed.sbtConfirmar->click();
        const auto call = fx.server.lastCall("UpdateCache");
        QVERIFY(call);
        // The second parameter of the call is the change log. It must equal the log of state 3, so
        // the two undone pastes are not sent.
        QCOMPARE(QJsonDocument(call->params.at(1).toObject()).toJson(QJsonDocument::Compact), states.at(3).log);
        QVERIFY(ed.undoSteps().isEmpty());  // the history starts again at the save
        QVERIFY(ed.redoSteps().isEmpty());
    }

    // Undo leaves one step to redo. The next paste starts a new line of history, so that step must
    // vanish and the undo list must hold the new paste alone.
    void aNewChangeDropsTheRedoSteps()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 1, 1);
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        ed.sbtDesfazer->click();
        QCOMPARE(ed.redoSteps().size(), 1);
        goTo(ed, 2, 2);
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(ed.redoSteps().isEmpty());
        QCOMPARE(ed.undoSteps(), QStringList{"colar ALFACE em Dia 003 - Qua, SOBREMESA"});
    }

    void refusedQuestionsMakeNoStep_data()
    {
        // The key is stored as an int, so that the column needs no meta type of its own, and is
        // turned back into a Qt::Key when it is sent.
        QTest::addColumn<int>("key");
        QTest::newRow("delete") << int(Qt::Key_Delete);
        QTest::newRow("cut") << int(Qt::Key_X);
        QTest::newRow("paste over") << int(Qt::Key_V);
    }
    void refusedQuestionsMakeNoStep()
    {
        QFETCH(int, key);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // Something is copied first, so that the paste row of the data has a dish to put over
        // PUDIM and does raise its question.
        goTo(ed, 0, 0);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 2, 1);
        fsm::test::dialogs().answer(fsm::mrNo);
        // Delete is sent plain, while X and V need Ctrl.
        gridKey(ed, Qt::Key(key), key == Qt::Key_Delete ? Qt::NoModifier : Qt::ControlModifier);
        QVERIFY(ed.undoSteps().isEmpty());
        QVERIFY(!ed.sbtDesfazer->isEnabled());
    }

    // A dish chosen in the dialog counts as one step although it takes several fields. The wording
    // differs: "incluir" for an empty cell, "alterar" when a dish was there.
    void aDishEnteredIsOneStep()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        fx.server.answer("GetPratoCusto", FakeServer::ok(pratosPacket()));
        // Registered as a function, it can answer for both dialogs; the dish list is queued
        // separately before each.
        fx.server.on("GetReceitaCusto", receitaAnswer);
        fsm::test::dialogs().modal([&](QDialog &d) { return chooseDish(d, "0000000040", 50); });
        const State before = stateOf(ed);
        goTo(ed, 1, 1);
        gridKey(ed, Qt::Key_Return);
        QCOMPARE(ed.undoSteps(), QStringList{"incluir FEIJÃO CARIOCA em Dia 002 - Ter, PRATO PRINCIPAL"});
        fx.server.answer("GetPratoCusto", FakeServer::ok(pratosPacket()));
        fsm::test::dialogs().modal([&](QDialog &d) { return chooseDish(d, "0000000031", 70); });
        gridKey(ed, Qt::Key_Return);
        // The step names the dish that was put in, not the one it replaced.
        QCOMPARE(ed.undoSteps().first(), QString("alterar PUDIM em Dia 002 - Ter, PRATO PRINCIPAL"));
        ed.sbtDesfazer->click();
        // One undo returns to the dish entered first, with its own 50 %, and not to the empty
        // cell.
        QCOMPARE(pla::CellText(ed.StlPratos, "00200202PRATO PRINCIPAL"), QString("50,00%  FEIJÃO CARIOCA"));
        ed.sbtDesfazer->click();
        QCOMPARE(stateOf(ed), before);
        // nothing left to save: Confirm calls nothing
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        // Called directly, past the disabled button: the handler itself must also refuse to call
        // the server when no change is left.
        ed.sbtConfirmarClick();
        QVERIFY(fx.server.callsOf("UpdateCache").isEmpty());
    }

    void theHistoryStartsAgainAtReloadAndCancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancelar") << "cancel";
        QTest::newRow("F5") << "reload";
    }
    // Both ways end with the data of the server, so the recorded steps no longer fit what the grid
    // shows and have to be dropped.
    void theHistoryStartsAgainAtReloadAndCancel()
    {
        QFETCH(QString, how);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 1, 1);
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        ed.sbtDesfazer->click();
        // Undo and a second paste leave one undo step. The history is therefore not empty when
        // Cancel or reload comes.
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ed.undoSteps().size(), 1);
        if (how == "cancel") {
            // Cancel asks for confirmation first, so it needs an answer besides the server's data;
            // the reload needs a complete cycle answer.
            fx.server.answer("GetStlPratos", QJsonArray{QString()});
            fsm::test::dialogs().answer(fsm::mrYes);
            ed.sbtCancelar->click();
        } else {
            fx.server.answer("GetCardapio", cardapioAnswer());
            ed.mnuRecarregar->trigger();
        }
        QVERIFY(ed.undoSteps().isEmpty());
        QVERIFY(ed.redoSteps().isEmpty());
        QVERIFY(!ed.sbtDesfazer->isEnabled());
        // The menu entry has to follow the button, or the empty history could still be called from
        // there.
        QVERIFY(!ed.mnuDesfazer->isEnabled());
    }

    // --- blocks -------------------------------------------------------------------------

    void blockOperations_data()
    {
        // The expected log is the same for the three views: a block means days and dish types,
        // however the grid lays them out. The starting data have ALFACE and ARROZ BRANCO on day
        // 001 and PUDIM on day 002.
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("questions");  // answered Sim
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("info");
        // A cut and paste from day 001 to day 002 gives a delete and an insert for each dish, and
        // the 12.5 % goes along.
        const QStringList cutLog{"delete 001/1 0000000012", "delete 001/2 0000000020", "insert 002/1 0000000012 12.5",
                                 "insert 002/2 0000000020 100"};
        // Days 001 and 002 pasted one day further on. The empty dessert cell of day 001 lands on
        // PUDIM and clears it, which is the one replacement asked about, while PUDIM itself moves
        // to day 003 with its 80 %.
        const QStringList overLog{"delete 002/3 0000000031", "insert 002/1 0000000012 12.5", "insert 002/2 0000000020 100",
                                  "insert 003/3 0000000031 80"};
        const QStringList deleteLog{"delete 001/1 0000000012", "delete 001/2 0000000020", "delete 002/3 0000000031"};
        // Pasting two days at day 003 puts the second on a day 004 that does not exist. Only PUDIM
        // is counted: the two empty cells beside it are not reported.
        const QString leftOut = "1 célula(s) ficaram de fora por cair fora do ciclo ou em linhas de total.";
        // Zero-based view numbers; the row names show them one higher, so 2 appears as "view 3".
        for (int view : {2, 1, 0}) {
            const QString v = QStringLiteral("view %1: ").arg(view + 1);
            QTest::newRow(qPrintable(v + "delete")) << view << "delete" << QStringList{"Confirma exclusão de 3 prato(s)?"}
                                                    << deleteLog << QString();
            // The block has three cells but two dishes, and the empty dessert cell adds no line to
            // the log.
            QTest::newRow(qPrintable(v + "copy a day")) << view << "copy day" << QStringList()
                                                        << QStringList{"insert 003/1 0000000012 12.5", "insert 003/2 0000000020 100"}
                                                        << QString();
            QTest::newRow(qPrintable(v + "cut and paste")) << view << "cut" << QStringList{"Confirma exclusão de 2 prato(s)?"}
                                                           << cutLog << QString();
            QTest::newRow(qPrintable(v + "paste over")) << view << "over" << QStringList{"Confirma substituição de 1 prato(s)?"}
                                                        << overLog << QString();
            QTest::newRow(qPrintable(v + "paste past the end")) << view << "past end" << QStringList()
                                                                << QStringList{"insert 003/1 0000000012 12.5",
                                                                               "insert 003/2 0000000020 100"}
                                                                << leftOut;
            // A click on a day's label selects the whole day, so the question counts its two
            // dishes.
            QTest::newRow(qPrintable(v + "a day by its label")) << view << "day label"
                                                                << QStringList{"Confirma exclusão de 2 prato(s)?"}
                                                                << QStringList{"delete 001/1 0000000012", "delete 001/2 0000000020"}
                                                                << QString();
            // in view 1 a dish type's label is one line of one day: a single cell
            QTest::newRow(qPrintable(v + "a dish type by its label")) << view << "type label"
                                                                      << QStringList{view == 0 ? "Confirma exclusão?"
                                                                                               : "Confirma exclusão de 1 prato(s)?"}
                                                                      << QStringList{"delete 002/3 0000000031"} << QString();
        }
    }
    // Runs one operation in one view, then compares the questions, the change log and the buttons,
    // and at last undoes everything. Cells are named by day and type throughout, so the code of an
    // operation does not depend on the view.
    void blockOperations()
    {
        QFETCH(int, view);
        QFETCH(QString, operation);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, log);
        QFETCH(QString, info);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        G *g = grid(ed);
        // One answer for each expected question, queued before the operation starts.
        for (int i = 0; i < questions.size(); ++i)
            fsm::test::dialogs().answer(fsm::mrYes);
        // Clicks the label that belongs to a cell: which is 0 for the day's label and 1 for the
        // dish type's. CalcIndex() fills in where those labels stand in the current view.
        auto clickLabel = [&](int which, const QString &day, int tipo) {
            const QPoint at = cellOf(ed, day, tipo);
            pla::TCellCoords coords;
            ed.CalcIndex(at.x(), at.y(), &coords);
            // The label positions are counted from the first value cell; adding the header counts
            // turns them into absolute grid cells.
            const QRect rc = g->cellRect(coords[which].x() + g->headerCols(), coords[which].y() + g->headerRows());
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rc.center());
        };
        auto pasteAt = [&](const QString &day, int tipo) {
            const QPoint at = cellOf(ed, day, tipo);
            goTo(ed, at.x(), at.y());
            gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        };
        // From the first type of day 001 to the last type of day 002: six cells, three of them
        // with a dish.
        if (operation == "delete") {
            selectBlock(ed, "001", 0, "002", 2);
            gridKey(ed, Qt::Key_Delete);
        } else if (operation == "copy day") {
            selectBlock(ed, "001", 0, "001", 2);
            gridKey(ed, Qt::Key_C, Qt::ControlModifier);
            pasteAt("003", 0);
        } else if (operation == "cut") {
            selectBlock(ed, "001", 0, "001", 1);
            gridKey(ed, Qt::Key_X, Qt::ControlModifier);
            pasteAt("002", 0);
        } else if (operation == "over") {
            // Source and target overlap on day 002. The dishes must come from the copy, or PUDIM
            // would be lost before it reaches day 003.
            selectBlock(ed, "001", 0, "002", 2);
            gridKey(ed, Qt::Key_C, Qt::ControlModifier);
            pasteAt("002", 0);
        } else if (operation == "past end") {
            selectBlock(ed, "001", 0, "002", 2);
            gridKey(ed, Qt::Key_C, Qt::ControlModifier);
            pasteAt("003", 0);
        } else if (operation == "day label") {
            clickLabel(0, "001", 0);
            // Makes sure the label click selected a block. The dish type's label below has no such
            // check, because in view 1 it stands for a single cell.
            QVERIFY(g->hasBlock());
            gridKey(ed, Qt::Key_Delete);
        } else if (operation == "type label") {
            clickLabel(1, "002", 2);
            gridKey(ed, Qt::Key_Delete);
        }
        // The texts hold questions and messages together. The message about cells left out is
        // taken away first, so that the rest can be compared with the questions alone.
        QStringList shown = fsm::test::dialogs().texts();
        QStringList asked = shown;
        if (!info.isEmpty()) {
            QVERIFY(asked.removeOne(info));
        }
        QCOMPARE(asked, questions);
        QCOMPARE(changeLog(ed), log);
        // Checks that the block reached the cache and the shown list alike.
        QCOMPARE(cacheEntries(ed), dishEntries(ed));
        QCOMPARE(ed.sbtConfirmar->isEnabled(), !log.isEmpty());
        // the whole operation is one step, and undoing it leaves nothing to save
        QCOMPARE(ed.undoSteps().size(), operation == "cut" ? 2 : 1);
        // A cut followed by a paste makes two steps, so the loop undoes until the list is empty
        // instead of clicking once.
        while (!ed.undoSteps().isEmpty())
            ed.sbtDesfazer->click();
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QCOMPARE(cacheEntries(ed), dishEntries(ed));
    }

    // One question covers the whole block, so one refusal must leave all three dishes, the log and
    // the history as they were.
    void aRefusedBlockQuestionChangesNothing()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        selectBlock(ed, "001", 0, "002", 2);
        fsm::test::dialogs().answer(fsm::mrNo);
        gridKey(ed, Qt::Key_Delete);
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{"Confirma exclusão de 3 prato(s)?"});
        QVERIFY(changeLog(ed).isEmpty());
        QVERIFY(ed.undoSteps().isEmpty());
    }

    void theClipboardCarriesTheDishNames()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        selectBlock(ed, "001", 0, "002", 2);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);
        // One line for each day and a tab between the types; empty cells stay as empty fields. Day
        // 001 gives ALFACE, ARROZ BRANCO and nothing, day 002 two empty fields and PUDIM.
        QCOMPARE(QApplication::clipboard()->text(), QString("ALFACE\tARROZ BRANCO\t\n\t\tPUDIM"));
        // a reload empties both clipboards
        goTo(ed, 0, 0);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);
        // The editor keeps its own copy of the dish beside the system clipboard. This shows it is
        // filled, so that finding it empty after the reload means something.
        QVERIFY(!ed.stCopCdPrato.isEmpty());
        fx.server.answer("GetCardapio", cardapioAnswer());
        ed.mnuRecarregar->trigger();
        QVERIFY(ed.stCopCdPrato.isEmpty());
        QVERIFY(QApplication::clipboard()->text().isEmpty());
        goTo(ed, 2, 2);
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(changeLog(ed).isEmpty());
        // The dish list is fetched to look up pasted text. No such call shows that the paste ended
        // before it tried to read any.
        QVERIFY(fx.server.callsOf("GetPratoCusto").isEmpty());
    }

    void textFromElsewherePastesByDishCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("warning");
        // "40" is found as dish 0000000040, so leading zeros may be missing. The final line break
        // adds no row, and without a percentage the dish goes in at 100.
        QTest::newRow("codes") << "0000000031\t40\n" << QStringList{"insert 003/1 0000000031 100", "insert 003/2 0000000040 100"}
                               << QString();
        // Names work too, and the lower-case "pudim" is found.
        QTest::newRow("names") << "pudim\tARROZ BRANCO" << QStringList{"insert 003/1 0000000031 100", "insert 003/2 0000000020 100"}
                               << QString();
        // With the heading line the columns are recognised: the code and the percentage are used,
        // so 12,5 becomes 12.5. The dishes go to day 003, where the cursor is, not to the day 001
        // written in the text.
        QTest::newRow("the per-dish list")
            << "Dia\tTipo de prato\tCódigo\tNome\tPercentual\tCusto\r\n"
               "001\tSALADA\t0000000012\tALFACE\t12,5\t0,35\r\n"
               "001\tPRATO PRINCIPAL\t0000000040\tFEIJÃO CARIOCA\t80\t0,61\r\n"
            << QStringList{"insert 003/1 0000000012 12.5", "insert 003/2 0000000040 80"} << QString();
        // The same columns with semicolons and with quotes around the texts.
        QTest::newRow("lines of the exported CSV")
            << "Dia;Tipo de prato;Código;Nome;Percentual;Custo\n"
               "001;SALADA;\"0000000012\";\"ALFACE\";12,5;0,35\n"
            << QStringList{"insert 003/1 0000000012 12.5"} << QString();
        // One unknown name does not stop the paste: the dish that was found goes in and the
        // warning lists the other.
        QTest::newRow("an unknown text") << "0000000031\tBATATA"
                                         << QStringList{"insert 003/1 0000000031 100"}
                                         << "Estes textos não correspondem a nenhum prato e ficaram de fora: BATATA";
    }
    void textFromElsewherePastesByDishCode()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, log);
        QFETCH(QString, warning);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // The list of dishes against which codes and names are looked up.
        fx.server.answer("GetPratoCusto", FakeServer::ok(pratosPacket()));
        // The text is put on the clipboard directly, so the editor has no copy of its own to paste
        // and must read the text.
        QApplication::clipboard()->setText(text);
        const QPoint at = cellOf(ed, "003", 0);
        goTo(ed, at.x(), at.y());
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(changeLog(ed), log);
        QCOMPARE(cacheEntries(ed), dishEntries(ed));
        QCOMPARE(fsm::test::dialogs().texts(), warning.isEmpty() ? QStringList() : QStringList{warning});
        // Whatever the paste opened on the server for its lookup has to be closed again.
        QCOMPARE(fx.server.openNow(), 0);
        // The clipboard belongs to the whole program and would hand this text to a later test that
        // pastes.
        QApplication::clipboard()->clear();
    }

    // --- drag and drop (the move itself; the mouse drives it in tst_editor_dragdrop) ---

    void movingAndCopyingADish_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QString>("to");       // "003/1" an empty cell, "002/3" PUDIM's
        // mrNone means that no question is expected; any other value is the reply to queue.
        QTest::addColumn<int>("answer");       // to the replacement question, when asked
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("step");
        for (int view : {2, 1, 0}) {
            const QString v = QStringLiteral("view %1: ").arg(view + 1);
            QTest::newRow(qPrintable(v + "move to an empty cell"))
                << view << false << "003/1" << int(fsm::mrNone)
                << QStringList{"delete 001/1 0000000012", "insert 003/1 0000000012 12.5"}
                << "mover ALFACE de Dia 001 - Seg, SALADA para Dia 003 - Qua, SALADA";
            QTest::newRow(qPrintable(v + "copy to an empty cell"))
                << view << true << "003/1" << int(fsm::mrNone) << QStringList{"insert 003/1 0000000012 12.5"}
                << "copiar ALFACE de Dia 001 - Seg, SALADA para Dia 003 - Qua, SALADA";
            QTest::newRow(qPrintable(v + "move onto a dish, Sim"))
                << view << false << "002/3" << int(fsm::mrYes)
                << QStringList{"delete 001/1 0000000012", "delete 002/3 0000000031", "insert 002/3 0000000012 12.5"}
                << "mover ALFACE de Dia 001 - Seg, SALADA para Dia 002 - Ter, SOBREMESA";
            // A refused replacement leaves no log line and no step, which the empty expectations
            // stand for.
            QTest::newRow(qPrintable(v + "copy onto a dish, Não"))
                << view << true << "002/3" << int(fsm::mrNo) << QStringList() << QString();
        }
    }
    // Calls the move itself without a mouse. A move must show as a delete and an insert but count
    // as one step, and the copy leaves the source alone.
    void movingAndCopyingADish()
    {
        QFETCH(int, view);
        QFETCH(bool, copy);
        QFETCH(QString, to);
        QFETCH(int, answer);
        QFETCH(QStringList, log);
        QFETCH(QString, step);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        // The target is the day, a slash and the type's number counted from 1: "002/3" gives day
        // 002 and index 2.
        const QPoint a = cellOf(ed, "001", 0), b = cellOf(ed, to.left(3), to.mid(4).toInt() - 1);
        if (answer != fsm::mrNone)
            fsm::test::dialogs().answer(answer);
        ed.ArrastaPrato(a.x(), a.y(), b.x(), b.y(), copy);
        QCOMPARE(fsm::test::dialogs().texts(), answer == fsm::mrNone ? QStringList() : QStringList{"Confirma substituição?"});
        QCOMPARE(changeLog(ed), log);
        QCOMPARE(cacheEntries(ed), dishEntries(ed));
        QCOMPARE(ed.undoSteps(), step.isEmpty() ? QStringList() : QStringList{step});
        QCOMPARE(ed.sbtConfirmar->isEnabled(), !log.isEmpty());
        if (!log.isEmpty()) {
            QCOMPARE(ed.inActiveCol(), b.x());  // the cursor follows the dish
            QCOMPARE(ed.inActiveRow(), b.y());
            // One click must take back both halves of a move. If they were separate steps, a line
            // would remain in the log.
            ed.sbtDesfazer->click();
            QVERIFY(changeLog(ed).isEmpty());
        }
    }

    void aDragIsTakenOnlyByAnotherCellOfTheCycle_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("taken");
        QTest::newRow("another cell") << "other" << true;
        QTest::newRow("the cell itself") << "self" << false;
        QTest::newRow("a total line") << "total" << false;
        QTest::newRow("another editor's dish") << "foreign" << false;
    }
    // Feeds the drop handlers with drag data made by hand. Both the query and the drop itself are
    // tested, since each receives the data on its own.
    void aDragIsTakenOnlyByAnotherCellOfTheCycle()
    {
        QFETCH(QString, target);
        QFETCH(bool, taken);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        G *g = grid(ed);
        // the drag's data as the editor makes it: started from ALFACE (0, 0)
        QMimeData mime;
        // The data name their editor by its address in hexadecimal. For the foreign case the
        // fixture's address is used, which cannot be that of the open editor.
        const QString owner = QString::number(quintptr(target == "foreign" ? static_cast<void *>(&fx) : &ed), 16);
        mime.setData(TfrmCicloCard::kMimeArrasto,
                     QJsonDocument(QJsonObject{{"editor", owner}, {"c", 0}, {"r", 0}}).toJson(QJsonDocument::Compact));
        // The last row is a total line in this view; (1, 2) is the empty main dish cell of day
        // 003.
        const QPoint at = target == "self" ? QPoint(0, 0) : target == "total" ? QPoint(0, g->dataRowCount() - 1) : QPoint(1, 2);
        // Starts with the opposite of what is expected, so a handler that leaves the flag alone
        // fails in each row.
        bool accept = !taken;
        ed.degCardapioDropQuery(at.x(), at.y(), &mime, accept);
        QCOMPARE(accept, taken);
        // The drop is sent even where the query said no: the handler has to check the data and the
        // target again and change nothing.
        ed.degCardapioDropped(at.x(), at.y(), &mime, false);
        QCOMPARE(changeLog(ed).isEmpty(), !taken);
    }

    // --- who changed a day ------------------------------------------------------------

    void theDayLabelSaysWhoChangedItAndMarksTheServersChanges()
    {
        // GetCardapio's days with who changed each last and when (a trailing field)
        auto answer = [](const QStringList &ops, const QList<QDateTime> &at) {
            // Takes the usual answer and exchanges its days, element 5, for a packet with an extra
            // field for the time of the last change.
            QJsonArray a = cardapioAnswer();
            Packet days = daysPacket();
            days.addField("DTULTATU", FieldType::DateTime);
            for (int d = 0; d < 3; ++d) {
                days.rows[d][days.fieldIndex("CDOPERADOR")] = ops.at(d);
                // The value is appended at the end of each row to match the field added last. An
                // invalid time becomes null, which stands for a day never stamped.
                days.rows[d].append(at.at(d).isValid() ? QVariant(at.at(d)) : QVariant());
            }
            a[5] = FakeServer::ok(days);
            return a;
        };
        const QDateTime t(QDate(2026, 12, 17), QTime(10, 30));
        Fixture fx;
        TfrmCicloCard &ed = fx.open(answer({"MARIA", "DIETISTA", "DIETISTA"}, {t, t.addDays(1), QDateTime()}));
        // Finds the day's label through one of its cells, so it also works after a change of view.
        // coords[0] is the label's position.
        auto noteOf = [&](const QString &day, bool *marked = nullptr) {
            const QPoint at = cellOf(ed, day, 0);
            pla::TCellCoords coords;
            ed.CalcIndex(at.x(), at.y(), &coords);
            QString note;
            bool m = false;
            ed.degCardapioLabelNote(coords[0].x(), coords[0].y(), note, m);
            if (marked)
                *marked = m;
            return note;
        };
        bool marked = true;
        // An operator and a time are shown, but the first load has nothing earlier to compare
        // with, so no mark is set.
        QCOMPARE(noteOf("001", &marked), QString("Última alteração: MARIA em 17/12/2026 10:30"));
        QVERIFY(!marked);
        QCOMPARE(noteOf("003"), QString());   // never stamped: nothing to say
        // the planner saves day 003; meanwhile JOÃO changes day 001 on the server
        goTo(ed, 0, 0);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);
        const QPoint d3 = cellOf(ed, "003", 0);
        goTo(ed, d3.x(), d3.y());
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        fx.server.answer("UpdateCache", "");
        ed.sbtConfirmar->click();
        // Day 001 has a new operator and a later time, day 002 is as it was, and day 003 carries
        // the time left by the save above. Of the two changed days only 001 may count as changed
        // by someone else.
        fx.server.answer("GetCardapio", answer({"JOÃO", "DIETISTA", "DIETISTA"}, {t.addDays(1), t.addDays(1), t.addDays(2)}));
        ed.mnuRecarregar->trigger();
        QCOMPARE(ed.diasAlteradosNoServidor(), QSet<QString>{"001"});
        // The second line of the note appears only together with the mark.
        QCOMPARE(noteOf("001", &marked), QString("Última alteração: JOÃO em 18/12/2026 10:30\n"
                                                 "Alterado no servidor depois que o cardápio foi carregado."));
        QVERIFY(marked);
        noteOf("003", &marked);
        QVERIFY(!marked);  // this editor's own save
        // in every view the day's label carries it
        for (int view : {1, 0}) {
            ed.inVisual = view;
            ed.MudaVisual(view);
            // The label stands elsewhere in each view, but the note and the mark belong to the
            // day.
            QVERIFY(noteOf("001", &marked).startsWith("Última alteração: JOÃO"));
            QVERIFY(marked);
        }
        // the next reload without changes takes the marks away
        fx.server.answer("GetCardapio", answer({"JOÃO", "DIETISTA", "DIETISTA"}, {t.addDays(1), t.addDays(1), t.addDays(2)}));
        ed.mnuRecarregar->trigger();
        // The comparison is with the load just before, not with the first one: the same times
        // twice in a row mean no change.
        QVERIFY(ed.diasAlteradosNoServidor().isEmpty());
    }
};

FSM_TEST_MAIN(TestEditorEditing)
#include "tst_editor_editing.moc"
