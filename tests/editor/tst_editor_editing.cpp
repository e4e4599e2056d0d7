// The editor's editing beyond single cells: the column widths the planner sets and keeps,
// undo and redo step by step, blocks of cells, and moving dishes by drag and drop.

#include "editorfixture.h"

#include "editor/stlpratos.h"
#include "dish/cli_pla10111.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"

#include <QAction>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QToolButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolTip>

using namespace edtest;
using pla::TfrmCicloCard;
using G = fsm::TNewDecisionGrid;

namespace {

G *grid(TfrmCicloCard &ed) { return ed.findChild<G *>(QStringLiteral("degCardapio")); }

// Drags the right edge of the absolute column col by dx pixels in the header rows.
void dragEdge(G *g, int col, int dx)
{
    const QRect rc = g->cellRect(col, g->headerRows() - 1);
    const QPoint from(rc.x() + rc.width(), rc.center().y());
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(g->viewport(), from + QPoint(dx / 2, 0));
    QTest::mouseMove(g->viewport(), from + QPoint(dx, 0));
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
}

// The tooltip a value cell shows under the mouse ("" when it shows none).
QString tooltipAt(G *g, int c, int r)
{
    QToolTip::hideText();  // it goes after a moment
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        return QStringLiteral("(the last tooltip stayed)");
    const QRect rc = g->cellRect(g->headerCols() + c, g->headerRows() + r);
    QHelpEvent he(QEvent::ToolTip, rc.center(), g->viewport()->mapToGlobal(rc.center()));
    QApplication::sendEvent(g->viewport(), &he);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void goTo(TfrmCicloCard &ed, int c, int r)
{
    grid(ed)->setFocus();
    grid(ed)->GotoCell(c, r);
    ed.degCardapioKeyUp(0, {});
}

// A key pressed and released on the grid itself.
void gridKey(TfrmCicloCard &ed, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(grid(ed), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(grid(ed), &release);
}

// What the editor would save and what its grid shows.
struct State {
    QStringList list;
    QByteArray log;
    bool operator==(const State &o) const { return list == o.list && log == o.log; }
};
State stateOf(const TfrmCicloCard &ed)
{
    return {ed.StlPratos, QJsonDocument(ed.cdsCompCardCache.delta().toJson()).toJson(QJsonDocument::Compact)};
}

// The dishes of the cache's rows as cell entries, and the cell list without its totals
// lines: the grid shows an edit only when the change log holds it.
QStringList cacheEntries(const TfrmCicloCard &ed)
{
    const fsm::DataSet &c = ed.cdsCompCardCache;
    auto f = [&c](const char *name) { return c.fieldIndex(QString::fromLatin1(name)); };
    QStringList out;
    for (int pos = 0; pos < c.recordCount(); ++pos)
        out << pla::StlEntry(c.valueAt(pos, f("NRCARDCICLO")).toString() + c.valueAt(pos, f("NMTIPOPRAT")).toString(),
                             c.valueAt(pos, f("CDPRATO")).toString(), c.valueAt(pos, f("NMPRATO")).toString(),
                             pla::PercentText(c.valueAt(pos, f("VRPECONSCARDCICLO"))),
                             c.valueAt(pos, f("CDFILAUXPRAT")).toString());
    pla::SortStlPratos(out);
    return out;
}
QStringList dishEntries(const TfrmCicloCard &ed)
{
    QStringList out;
    for (const QString &e : ed.StlPratos)
        if (!e.contains(ed.TotalCaption() + "%%"))
            out << e;
    return out;
}

// Drives the dish dialog: stands on the dish, types the percentage and confirms.
int chooseDish(QDialog &d, const QString &cdPrato, double percent)
{
    auto &dlg = static_cast<pla::TfrmDadosPrato &>(d);
    dlg.show();
    dlg.cdsPrato.locate("CDPRATO", {cdPrato});
    if (auto *perc = dlg.findChild<fsm::TNumberEdit *>("nedPercentCons"))
        perc->setValue(percent);
    fsm::runEvent([&] { dlg.sbtConfirmaClick(); });
    return dlg.result();
}

} // namespace

class TestEditorEditing : public QObject {
    Q_OBJECT
    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // the client settings of these tests live in a folder of their own
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }
    void init()
    {
        fsm::test::dialogs().reset();
        QSettings().clear();
    }

    // --- column widths --------------------------------------------------------------

    void theStartingWidthsAreTheDesignOnes()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        G *g = grid(ed);
        QCOMPARE(g->columnWidth(0), 75);
        for (int c = 0; c < g->dataColCount(); ++c)
            QCOMPARE(g->columnWidth(g->headerCols() + c), 140);
    }

    void aDraggedWidthIsKeptPerViewAndOperator()
    {
        Fixture fx;
        {
            TfrmCicloCard &ed = fx.open();
            G *g = grid(ed);
            dragEdge(g, 1, 60);   // the SALADA column of view 3
            dragEdge(g, 0, 25);   // the day labels
            QCOMPARE(g->columnWidth(1), 200);
            QCOMPARE(g->columnWidth(0), 100);
            QCOMPARE(g->columnWidth(2), 140);
            // a click after the drag lands on the cell under the new geometry
            const QRect rc = g->cellRect(2, g->headerRows() + 1);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rc.center());
            QCOMPARE(ed.inActiveCol(), 1);
            QCOMPARE(ed.inActiveRow(), 1);
            // view 2 has its own widths
            ed.inVisual = 1;
            ed.MudaVisual(1);
            QCOMPARE(g->columnWidth(0), 75);
            QCOMPARE(g->columnWidth(1), 140);
            ed.inVisual = 2;
            ed.MudaVisual(2);
            QCOMPARE(g->columnWidth(1), 200);
        }
        // the next editor of the same operator opens with them
        TfrmCicloCard &again = fx.open();
        QCOMPARE(grid(again)->columnWidth(0), 100);
        QCOMPARE(grid(again)->columnWidth(1), 200);
        QCOMPARE(grid(again)->columnWidth(3), 140);
        // another operator starts from the design widths
        fsm::context().Operador = QStringLiteral("OUTRO");
        TfrmCicloCard &other = fx.open();
        QCOMPARE(grid(other)->columnWidth(1), 140);
        QCOMPARE(grid(other)->columnWidth(0), 75);
    }

    void theMenuWidensEveryValueColumn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("view");
        QTest::newRow("window, view 3") << "mnuAjustaJanela" << 2;
        QTest::newRow("window, view 1") << "mnuAjustaJanela" << 0;
        QTest::newRow("names, view 3") << "mnuAjustaNomes" << 2;
        QTest::newRow("names, view 1") << "mnuAjustaNomes" << 0;
    }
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
        const int r = view == 2 ? 0 : 1;  // ARROZ BRANCO: day 001, PRATO PRINCIPAL
        const int c = view == 2 ? 1 : 0;
        QVERIFY(!tooltipAt(g, c, r).isEmpty());  // cut at 140 px: the tooltip has it whole
        ed.findChild<QAction *>(command)->trigger();
        const int hc = g->headerCols();
        const int width = g->columnWidth(hc);
        QVERIFY(width > 140);
        for (int k = 0; k < g->dataColCount(); ++k)
            QCOMPARE(g->columnWidth(hc + k), width);
        if (command == QLatin1String("mnuAjustaJanela")) {
            // the value columns take the window's width
            const int right = g->cellRect(hc + g->dataColCount() - 1, 0).right();
            QVERIFY2(right > g->viewport()->width() - 2 * g->dataColCount() - 2, qPrintable(QString::number(right)));
        } else {
            QVERIFY(tooltipAt(g, c, r).isEmpty());  // the whole name shows
        }
        // kept for the next editor in this view
        TfrmCicloCard &again = fx.open(cardapioAnswer(dishes));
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
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QVERIFY(!ed.sbtDesfazer->isEnabled());
        QVERIFY(!ed.sbtRefazer->isEnabled());
        QList<State> states{stateOf(ed)};
        goTo(ed, 0, 0);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);  // copying changes nothing: no step
        QVERIFY(ed.undoSteps().isEmpty());
        goTo(ed, 1, 1);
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
        QCOMPARE(ed.undoSteps(), QStringList({"colar ALFACE em Dia 003 - Qua, SOBREMESA",
                                              "recortar ALFACE de Dia 001 - Seg, SALADA",
                                              "excluir ARROZ BRANCO de Dia 001 - Seg, PRATO PRINCIPAL",
                                              "colar ALFACE em Dia 002 - Ter, SOBREMESA",
                                              "colar ALFACE em Dia 002 - Ter, PRATO PRINCIPAL"}));
        QCOMPARE(ed.sbtDesfazer->toolTip(), QString("Desfazer: colar ALFACE em Dia 003 - Qua, SOBREMESA"));
        // back, one step at a time, to the state of the load
        for (int i = int(states.size()) - 2; i >= 0; --i) {
            ed.sbtDesfazer->click();
            QCOMPARE(stateOf(ed), states.at(i));
            QCOMPARE(cacheEntries(ed), dishEntries(ed));
        }
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        QVERIFY(!ed.sbtCancelar->isEnabled());
        QVERIFY(!ed.sbtDesfazer->isEnabled());
        QCOMPARE(ed.sbtRefazer->toolTip(), QString("Refazer: colar ALFACE em Dia 002 - Ter, PRATO PRINCIPAL"));
        // and forward again, by the keys this time
        for (int i = 1; i < int(states.size()); ++i) {
            gridKey(ed, Qt::Key_Y, Qt::ControlModifier);
            QCOMPARE(stateOf(ed), states.at(i));
            QCOMPARE(cacheEntries(ed), dishEntries(ed));
        }
        QVERIFY(ed.sbtConfirmar->isEnabled());
        QVERIFY(!ed.sbtRefazer->isEnabled());
        // two back, and a new change drops what could be redone
        gridKey(ed, Qt::Key_Z, Qt::ControlModifier);
        gridKey(ed, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(stateOf(ed), states.at(3));
        QCOMPARE(ed.redoSteps().size(), 2);
        // Confirm sends what is left, nothing undone
        fx.server.answer("UpdateCache", "");
        ed.sbtConfirmar->click();
        const auto call = fx.server.lastCall("UpdateCache");
        QVERIFY(call);
        QCOMPARE(QJsonDocument(call->params.at(1).toObject()).toJson(QJsonDocument::Compact), states.at(3).log);
        QVERIFY(ed.undoSteps().isEmpty());  // the history starts again at the save
        QVERIFY(ed.redoSteps().isEmpty());
    }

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
        goTo(ed, 0, 0);
        gridKey(ed, Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 2, 1);
        fsm::test::dialogs().answer(fsm::mrNo);
        gridKey(ed, Qt::Key(key), key == Qt::Key_Delete ? Qt::NoModifier : Qt::ControlModifier);
        QVERIFY(ed.undoSteps().isEmpty());
        QVERIFY(!ed.sbtDesfazer->isEnabled());
    }

    void aDishEnteredIsOneStep()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        fx.server.answer("GetPratoCusto", FakeServer::ok(pratosPacket()));
        fx.server.on("GetReceitaCusto", receitaAnswer);
        fsm::test::dialogs().modal([&](QDialog &d) { return chooseDish(d, "0000000040", 50); });
        const State before = stateOf(ed);
        goTo(ed, 1, 1);
        gridKey(ed, Qt::Key_Return);
        QCOMPARE(ed.undoSteps(), QStringList{"incluir FEIJÃO CARIOCA em Dia 002 - Ter, PRATO PRINCIPAL"});
        fx.server.answer("GetPratoCusto", FakeServer::ok(pratosPacket()));
        fsm::test::dialogs().modal([&](QDialog &d) { return chooseDish(d, "0000000031", 70); });
        gridKey(ed, Qt::Key_Return);
        QCOMPARE(ed.undoSteps().first(), QString("alterar PUDIM em Dia 002 - Ter, PRATO PRINCIPAL"));
        ed.sbtDesfazer->click();
        QCOMPARE(pla::CellText(ed.StlPratos, "00200202PRATO PRINCIPAL"), QString("50,00%  FEIJÃO CARIOCA"));
        ed.sbtDesfazer->click();
        QCOMPARE(stateOf(ed), before);
        // nothing left to save: Confirm calls nothing
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        ed.sbtConfirmarClick();
        QVERIFY(fx.server.callsOf("UpdateCache").isEmpty());
    }

    void theHistoryStartsAgainAtReloadAndCancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancelar") << "cancel";
        QTest::newRow("F5") << "reload";
    }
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
        gridKey(ed, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ed.undoSteps().size(), 1);
        if (how == "cancel") {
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
        QVERIFY(!ed.mnuDesfazer->isEnabled());
    }
};

FSM_TEST_MAIN(TestEditorEditing)
#include "tst_editor_editing.moc"
