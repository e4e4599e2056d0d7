// The platform's widgets: key and exit events, masks, base-screen keys and closing, the grid
// model over a dataset, the search button and lists, the query component on SQLite.

#include "support/testmain.h"

#include "platform/services/busy.h"
#include "platform/widgets/barchart.h"
#include "platform/widgets/basescreens.h"
#include "platform/services/context.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/edits.h"
#include "platform/widgets/flowlayout.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"
#include "platform/net/localcache.h"
#include "platform/net/lookups.h"
#include "platform/widgets/pictures.h"
#include "platform/net/query.h"
#include "platform/report/report.h"
#include "platform/widgets/search.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QMdiArea>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QMdiSubWindow>
#include <QTimer>
#include <QSettings>
#include <cmath>
#include <QPainter>
#include <QRegularExpression>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

using namespace fsm;
using fsm::test::dialogs;

namespace {

// A routine screen with two edits that counts its confirmations and cancels.
class ProbeScreen : public TfrmRotiGeral {
public:
    // The content area is the parent of both edits, so it owns them and the members below are
    // plain pointers to children. The order of the two addWidget calls puts first above second.
    ProbeScreen()
    {
        auto *lay = new QVBoxLayout(contentArea());
        first = new TMaskEdit(contentArea());
        first->setObjectName(QStringLiteral("medPrimeiro"));
        second = new TEditPlus(contentArea());
        second->setObjectName(QStringLiteral("edtSegundo"));
        lay->addWidget(first);
        lay->addWidget(second);
    }
    // Only counts and leaves the base class out, so confirming does not close the screen. That
    // lets enterAndEscOnScreen press Enter several times on one screen and still find it visible.
    void sbtConfirmaClick() override { ++confirms; }
    void sbtCancelClick() override
    {
        // Counted before the base class runs, because the base's cancel is what closes the screen.
        // The test then checks both the count and the closed state.
        ++cancels;
        TfrmRotiGeral::sbtCancelClick();
    }
    void FormCreate() override { ++creates; }
    void FormActivate() override { ++activations; }
    // Writes the answer whatever it was before, so allowClose alone decides whether this hook lets
    // the screen close.
    void FormCloseQuery(bool &canClose) override { canClose = allowClose; }
    // With abortClose set, MensErro shows its message and then aborts, because its second argument
    // is true. The exception leaves this hook before the close is complete, which is a different
    // way to refuse than the flag in FormCloseQuery.
    void FormClose() override
    {
        if (abortClose)
            MensErro(QStringLiteral("Não fecha."), true);
    }
    TMaskEdit *first;
    TEditPlus *second;
    // Public counters that the tests read directly. They start at zero for each new screen, so an
    // expected count covers the whole life of that screen.
    int confirms = 0, cancels = 0, creates = 0, activations = 0;
    bool allowClose = true, abortClose = false;
};

// Lets the test functions reach a screen's content area by a plain call. Inside a class derived
// from the screen the unqualified name finds the member first, so the two do not clash.
QWidget *contentArea(TScreenBase &s)
{
    return s.contentArea();
}

// A small list: codes and names.
void fillList(DataSet &ds, const QStringList &codes, const QStringList &names)
{
    // The two lists are read in step, so names needs at least as many entries as codes. With both
    // lists empty the dataset gets its two fields and no row, which is what searchButtonEmptyList
    // needs.
    Packet p;
    p.addField(QStringLiteral("CDFILIAL"), FieldType::String, 4);
    p.addField(QStringLiteral("NMFILIAL"), FieldType::String, 30);
    for (int i = 0; i < codes.size(); ++i)
        p.rows.append(Row{codes.at(i), names.at(i)});
    ds.loadPacket(p);
    // The labels are set after the load, when the dataset has the fields the packet declares. The
    // grid takes its column headings from them: gridModelFollowsAndDrivesCursor expects "Nome"
    // over column 1.
    ds.fieldDef(QStringLiteral("CDFILIAL")).label = QStringLiteral("Código");
    ds.fieldDef(QStringLiteral("NMFILIAL")).label = QStringLiteral("Nome");
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared; a slot ending in _data feeds the slot of the same name. The scripted dialogs, the
// installed lookup source and the MDI area are shared by the whole process, so what one test sets
// there has to be taken back before the next.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and before each row of a data-driven one, so messages and
    // modal scripts left by an earlier test are not counted in the next.
    void init() { dialogs().reset(); }
    // Runs after each test. A problem noted by the scripted dialogs, such as a modal opened
    // without a script, does not stop the code under test at that point, so it is turned into a
    // failure here with all the texts joined.
    void cleanup() { QVERIFY2(dialogs().failures().isEmpty(), qPrintable(dialogs().failures().join('\n'))); }

    void busyIndicatorScopesNest();
    void masks_data();
    void masks();
    void maskKeepsCodeText();
    void droppedKey();
    void consumedKey();
    void exitFiresOnFocusChange();
    void enterAndEscOnScreen();
    void closeHooksCanRefuse();
    void numberEdit();
    void dateEdit();
    void gridModelFollowsAndDrivesCursor();
    void gridModelRefusedEditCancelsSilently();
    void gridModelInsertThroughDataSet();
    void gridEllipsisButton();
    void searchButtonChooses();
    void searchButtonCancels();
    void searchButtonEmptyList();
    void searchButtonBeforeSearchAborts();
    void pesquisaListaAnswer();
    void queryRepeatedAndNullParameters();
    void queryIsReadOnly();
    void localCopyTakesChangedRowsAndDeletions();
    void codePictures();
    void reportRunsItsQuery();
    void reportPreviewOpensAtPageWidth();
    void reportPreviewZoomBoxFollowsTheZoom();
    void reportFigureAndSections();
    void barChartBarsAndAverage();
    void barChartClickChoosesBar();
    void openFormsInCreationOrder();
    void closeDuringFirstActivation();
    void mdiChildWindows();
    void screenTakesItsFormsName();
    void screenOpensAtItsSizeAndKeepsThePlannersOne();
    void menuPanelWrapsWithoutCutting_data();
    void menuPanelWrapsWithoutCutting();
};

// Each row gives the mask, the keys typed, the text then displayed and the value then read. The
// values must follow the order of the addColumn calls, and the column names must match the QFETCH
// names in masks.
void TestWidgets::masks_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::newRow("digits, letters refused") << "9999;0; " << "1a2b3" << "123" << "123";
    QTest::newRow("digits, at most four") << "9999;0; " << "123456" << "1234" << "1234";
    // Five positions that take any character: the hyphen and the space count as typed characters,
    // and the sixth key, "!", finds no room.
    QTest::newRow("any character") << "ccccc;0; " << "a-b c!" << "a-b c" << "a-b c";
    // The hyphen is refused without using up a position, so a, b, 1 and c fill the four places in
    // upper case and the d is left out.
    QTest::newRow("upper-cased alphanumerics") << ">aaaa;0; " << "ab-1cd" << "AB1C" << "AB1C";
    QTest::newRow("letters only") << "LLL;0; " << "a1bc" << "abc" << "abc";
    // The dots are put in while typing: ten digits give a text of twelve characters. With 0 in the
    // mask's second part the value comes back without the dots; the next row has 1 there and its
    // value keeps them, "12.34".
    QTest::newRow("picture literals put in") << "99.99.999999;0; " << "0101000001" << "01.01.000001" << "0101000001";
    QTest::newRow("picture literals saved") << "99.99;1; " << "1234" << "12.34" << "12.34";
}

void TestWidgets::masks()
{
    QFETCH(QString, mask);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, value);
    // A new edit for each row, so no text or mask carries over from the row before.
    TMaskEdit edit;
    edit.setEditMask(mask);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.value(), value);
}

void TestWidgets::maskKeepsCodeText()
{
    // A validation writes the padded code into a four-position field; it stays whole and the
    // change event fires, as the screens rely on.
    TMaskEdit edit;
    // The mask has four positions but the text set below has five characters. The limit applies to
    // typing only: text set by code is neither cut nor refused.
    edit.setEditMask(QStringLiteral("9999;0; "));
    QSignalSpy changed(&edit, &TMaskEdit::changed);
    edit.setText(QStringLiteral("00012"));
    QCOMPARE(edit.text(), QStringLiteral("00012"));
    QCOMPARE(changed.count(), 1);
    QTest::keyClick(&edit, Qt::Key_7);   // full: more typing is refused
    QCOMPARE(edit.text(), QStringLiteral("00012"));
    // With everything selected the next key replaces the five characters instead of adding to
    // them, so there is room again and the text becomes "7".
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_7);
    QCOMPARE(edit.text(), QStringLiteral("7"));
    QCOMPARE(edit.value(), QStringLiteral("7"));
}

void TestWidgets::droppedKey()
{
    // The cost-branch rule: only 0-9 and backspace reach the field.
    TMaskEdit edit;
    // This mask would take the letters a and B as well, so when they are missing from the text it
    // is the handler that dropped them, not the mask.
    edit.setEditMask(QStringLiteral(">aaaa;0; "));
    connect(&edit, &TMaskEdit::keyPressed, &edit, [](QKeyEvent *e, bool &drop) {
        const QString t = e->text();
        // Backspace arrives as a key press with the text "\b", so it has to be let through by name
        // or the field could not be corrected. The size check also drops keys that carry no text.
        drop = !(t == QStringLiteral("\b") || (t.size() == 1 && t.at(0).isDigit()));
    });
    QTest::keyClicks(&edit, QStringLiteral("1a2B"));
    QCOMPARE(edit.text(), QStringLiteral("12"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("1"));
}

void TestWidgets::consumedKey()
{
    TEditPlus edit;
    edit.setText(QStringLiteral("abc"));
    // The cursor stands after the c, so a Backspace that got through would delete it and the
    // unchanged text below proves something.
    edit.setCursorPosition(3);
    int downs = 0;
    // The handler writes consume only for Backspace and leaves it alone for other keys. The D
    // typed later does reach the edit, so the flag must arrive as false.
    connect(&edit, &TEditPlus::keyDown, &edit, [&](QKeyEvent *e, bool &consume) {
        if (e->key() == Qt::Key_Backspace) {
            consume = true;
            ++downs;
        }
    });
    int presses = 0;
    connect(&edit, &TEditPlus::keyPressed, &edit, [&](QKeyEvent *, bool &) { ++presses; });
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(downs, 1);
    QCOMPARE(edit.text(), QStringLiteral("abc"));   // the edit never saw it
    QCOMPARE(presses, 0);                           // nor did the key-press handlers
    QTest::keyClick(&edit, Qt::Key_D);
    QCOMPARE(edit.text(), QStringLiteral("abcd"));
    QCOMPARE(presses, 1);
}

void TestWidgets::exitFiresOnFocusChange()
{
    ProbeScreen s;
    s.show();
    // Qt gives the keyboard focus only within an active window, so without this wait the setFocus
    // calls below might not produce focus events.
    QVERIFY(QTest::qWaitForWindowActive(&s));
    // The spies are made after the screen has been shown, so the focus changes of opening it are
    // not in the counts.
    QSignalSpy firstExit(s.first, &TMaskEdit::exited);
    QSignalSpy secondExit(s.second, &TEditPlus::exited);
    QSignalSpy secondEnter(s.second, &TEditPlus::entered);
    s.first->setFocus(Qt::TabFocusReason);
    QCOMPARE(firstExit.count(), 0);
    s.second->setFocus(Qt::TabFocusReason);
    QCOMPARE(firstExit.count(), 1);
    QCOMPARE(secondEnter.count(), 1);
    s.first->setFocus(Qt::MouseFocusReason);
    QCOMPARE(secondExit.count(), 1);
    QCOMPARE(firstExit.count(), 1);
    // A validation that sends the focus back: the control the user was going to was never
    // entered, so it is not left either (its own validation must not run).
    auto back = connect(s.first, &TMaskEdit::exited, s.first, [&s] { s.first->setFocus(Qt::OtherFocusReason); });
    // The focus starts to leave first, its exit handler takes it back at once, and second never
    // has it. The first count therefore goes from 1 to 2 while the second stays at the 1 it got
    // from the earlier move.
    s.second->setFocus(Qt::TabFocusReason);
    QCOMPARE(firstExit.count(), 2);
    QCOMPARE(secondExit.count(), 1);
    QCOMPARE(QApplication::focusWidget(), s.first);
    // With the handler gone the same move goes through. The exit fires once more, which makes
    // three, and the focus now stays on second.
    disconnect(back);
    s.second->setFocus(Qt::TabFocusReason);
    QCOMPARE(firstExit.count(), 3);
    QCOMPARE(QApplication::focusWidget(), s.second);
}

void TestWidgets::enterAndEscOnScreen()
{
    ProbeScreen s;
    s.show();
    // Both counts are read straight after show with no event loop in between, so the create and
    // first activate hooks must run inside show itself.
    QCOMPARE(s.creates, 1);
    QCOMPARE(s.activations, 1);
    QVERIFY(s.isFirstActivation());
    // Enter typed in a field confirms once (the screen sees it before the field, and not
    // again as the field passes it up).
    QTest::keyClick(s.first, Qt::Key_Return);
    QCOMPARE(s.confirms, 1);
    // The keypad's Enter has another key code than Return and carries the keypad modifier, so it
    // is checked on its own.
    QTest::keyClick(s.second, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(s.confirms, 2);
    // With Confirm disabled Enter does nothing, and is still the screen's.
    s.sbtConfirma->setEnabled(false);
    QTest::keyClick(s.first, Qt::Key_Return);
    QCOMPARE(s.confirms, 2);
    QVERIFY(s.isVisible());
    // Esc cancels: the mark closes the screen.
    QTest::keyClick(s.second, Qt::Key_Escape);
    QCOMPARE(s.cancels, 1);
    QVERIFY(s.isCancelled());
    QVERIFY(s.isClosed());
    QVERIFY(!s.isVisible());
    // A cancelled screen ends with the dialog result Rejected. It also leaves the list of open
    // forms when it closes, although the object still lives on the stack until the end of the
    // test.
    QCOMPARE(s.result(), int(QDialog::Rejected));
    QVERIFY(!openForms().contains(&s));
}

void TestWidgets::closeHooksCanRefuse()
{
    ProbeScreen s;
    s.show();
    // The refusal by flag comes first. It shows no message, which is why the error list further
    // down holds just the one text from FormClose.
    s.allowClose = false;
    QVERIFY(!s.Close());
    QVERIFY(s.isVisible());
    s.allowClose = true;
    s.abortClose = true;   // an abort in FormClose keeps the screen open after its message
    QVERIFY(!s.Close());
    QVERIFY(s.isVisible());
    QCOMPARE(dialogs().texts(MsgKind::Error), QStringList{QStringLiteral("Não fecha.")});
    s.abortClose = false;
    // No Close call follows: setConfirmed closes the screen by itself, with Accepted as the
    // result. Both refusals must be off by now, or the screen would stay open here too.
    s.setConfirmed();
    QVERIFY(!s.isVisible());
    QCOMPARE(s.result(), int(QDialog::Accepted));
}

void TestWidgets::numberEdit()
{
    TNumberEdit n;
    n.setDecimals(2);
    n.setDisplayFormat(QStringLiteral("##0.00%"));
    n.setValue(100);
    // The text follows the display format with a decimal comma and the percent sign, while the
    // value stays the bare number 100.
    QCOMPARE(n.text(), QStringLiteral("100,00%"));
    QCOMPARE(n.value(), 100.0);
    // Typing replaces the shown value with the bare number being edited.
    QTest::keyClicks(&n, QStringLiteral("12,5"));
    QCOMPARE(n.value(), 12.5);
    // The field holds "12,5" and two decimals are allowed, so the 6 completes "12,56" and the 7 is
    // dropped.
    QTest::keyClicks(&n, QStringLiteral("67"));   // a third decimal is refused
    QCOMPARE(n.value(), 12.56);
    TNumberEdit plain;
    plain.setDecimals(5);
    plain.setValue(1234.5);
    QCOMPARE(plain.text(), QStringLiteral("1.234,50000"));
    // Changing the separator rewrites the displayed text at once, with no new setValue:
    // "1.234,50000" becomes "1234,50000".
    plain.setThousandsSeparator(false);
    QCOMPARE(plain.text(), QStringLiteral("1234,50000"));
}

void TestWidgets::dateEdit()
{
    TDateEditPlus d;
    QVERIFY(d.isEmpty());
    QVERIFY(!d.date().isValid());
    // A refusal would be thrown as EAbort and nothing catches it here, so getting past this line
    // is the check itself.
    d.CheckValidDate();   // empty passes
    d.setDate(QDate(2026, 12, 20));
    QCOMPARE(d.text(), QStringLiteral("20/12/2026"));
    QCOMPARE(d.weekdayText(), QStringLiteral("Domingo"));
    d.setDate(QDate(2026, 12, 19));
    QCOMPARE(d.weekdayText(), QStringLiteral("Sábado"));
    // Steps by calendar month across the end of the year: 19 December 2026 becomes 19 January 2027
    // with the day kept.
    d.stepMonths(1);
    QCOMPARE(d.date(), QDate(2027, 1, 19));
    // The field has three states to tell apart: empty, a valid date, and text that is no date. 31
    // February is the third, so it is not empty and yet gives an invalid QDate.
    d.setText(QStringLiteral("31/02/2026"));
    QVERIFY(!d.isEmpty());
    QVERIFY(!d.date().isValid());
    // The exception is caught by hand because two things are wanted from one call: the abort
    // itself, and exactly one message, displayed before it.
    bool aborted = false;
    try {
        d.CheckValidDate();
    } catch (const EAbort &) {
        aborted = true;
    }
    QVERIFY(aborted);
    QCOMPARE(dialogs().count(), 1);
    QVERIFY(dialogs().lastText().startsWith(QStringLiteral("Data inválida")));
    d.clear();
    QVERIFY(d.isEmpty());
}

void TestWidgets::gridModelFollowsAndDrivesCursor()
{
    DataSet ds(QStringLiteral("cdsFilial"));
    fillList(ds, {"0001", "0002", "0003"}, {"Matriz", "Filial Norte", "Filial Sul"});
    // Declared after the dataset and before the grid, so destruction runs grid, source, dataset,
    // and neither of the first two outlives what it points to.
    DataSource src(nullptr, &ds);
    TDBGrid grid;
    // The tester watches the model's signals, checks that indexes, row counts and change notices
    // agree, and reports a breach as a test failure. It is attached before the data source so that
    // the switch from no data to three rows is covered as well.
    QAbstractItemModelTester tester(grid.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setDataSource(&src);
    QCOMPARE(grid.gridModel()->rowCount(), 3);
    QCOMPARE(grid.gridModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));
    QCOMPARE(grid.gridModel()->index(2, 1).data().toString(), QStringLiteral("Filial Sul"));
    // the dataset moves: the grid follows
    ds.setRecNo(2);
    // Record numbers and grid rows both count from 0, so record 2 is the third row, "0003".
    QCOMPARE(grid.currentIndex().row(), 2);
    ds.first();
    QCOMPARE(grid.currentIndex().row(), 0);
    // the grid moves: the dataset follows
    grid.setCurrentIndex(grid.gridModel()->index(1, 0));
    QCOMPARE(ds.recNo(), 1);
    QCOMPARE(ds.asString(QStringLiteral("CDFILIAL")), QStringLiteral("0002"));
    // content changes reach the views
    ds.edit();
    ds.setValue(QStringLiteral("NMFILIAL"), QStringLiteral("Filial Leste"));
    ds.post();
    QCOMPARE(grid.gridModel()->index(1, 1).data().toString(), QStringLiteral("Filial Leste"));
    ds.remove();
    QCOMPARE(grid.gridModel()->rowCount(), 2);
    // The field name is matched without regard to case, and a field the grid does not have gives
    // -1.
    QCOMPARE(IndiceCol(&grid, QStringLiteral("nmfilial")), 1);
    QCOMPARE(IndiceCol(&grid, QStringLiteral("XX")), -1);
}

void TestWidgets::gridModelRefusedEditCancelsSilently()
{
    DataSet ds;
    fillList(ds, {"0001", "0002"}, {"Matriz", "Filial"});
    DataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataSet(&ds);
    // The hook reads this variable by reference, so changing it later lets edits through without
    // setting a new hook.
    bool refuse = true;
    ds.beforeEdit = [&](DataSet &) {
        if (refuse)
            Abort();
    };
    // The abort from beforeEdit must not leave the model as an exception, since Qt's views call
    // setData and expect only true or false. It becomes false, with the dataset back in Browse and
    // the old text in the cell.
    QVERIFY(!model.setData(model.index(1, 1), QStringLiteral("Outra")));
    QCOMPARE(ds.state(), DataSet::State::Browse);
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("Filial"));
    QCOMPARE(dialogs().count(), 0);   // silently
    // a refused post keeps the row in edit mode with what was typed, and says why
    refuse = false;
    // The hook looks at the new value and not at a flag, so the empty name is refused and the next
    // setData, with a name, is accepted by the same hook.
    ds.beforePost = [](DataSet &d) {
        if (d.asString(QStringLiteral("NMFILIAL")).isEmpty())
            MensErro(QStringLiteral("Nome deve ser informado."), true);
    };
    QVERIFY(!model.setData(model.index(1, 1), QString()));
    QCOMPARE(ds.state(), DataSet::State::Edit);
    QCOMPARE(dialogs().lastText(), QStringLiteral("Nome deve ser informado."));
    // This call starts with the row still in edit mode after the refused post. It changes the
    // value in that open edit and posts it, which brings the dataset back to Browse.
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("Filial Oeste")));
    QCOMPARE(ds.state(), DataSet::State::Browse);
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("Filial Oeste"));
    // read-only columns take no edits
    model.column(0).readOnly = true;
    // Two separate guards: the flags keep a view from opening an editor, and setData refuses even
    // when called directly. The dataset is read afterwards to be sure that nothing got through.
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("9999")));
    QCOMPARE(ds.valueAt(0, 0).toString(), QStringLiteral("0001"));
}

void TestWidgets::gridModelInsertThroughDataSet()
{
    DataSet ds;
    fillList(ds, {"0001"}, {"Matriz"});
    DataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataSet(&ds);
    // An aborted insert has to leave the model as it was, with no row announced to the views; the
    // tester attached above would report a row count that disagrees.
    ds.beforeInsert = [](DataSet &) { Abort(); };
    QVERIFY(!model.insertRows(1, 1));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(ds.state(), DataSet::State::Browse);
    ds.beforeInsert = nullptr;
    QVERIFY(model.insertRows(1, 1));
    QCOMPARE(model.rowCount(), 2);   // the record being inserted shows as the last row
    // Setting a cell in the new row also posts the record. The state returns to Browse and the
    // dataset holds two records, while the model's count stays at 2 because the row being inserted
    // was already counted.
    QVERIFY(model.setData(model.index(1, 0), QStringLiteral("0002")));
    QCOMPARE(ds.state(), DataSet::State::Browse);
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("0002"));
}

void TestWidgets::gridEllipsisButton()
{
    DataSet ds;
    fillList(ds, {"01", "02"}, {"Prato principal", "Sobremesa"});
    DataSource src(nullptr, &ds);
    TDBGrid grid;
    grid.setDataSource(&src);
    // Sized before it is displayed, so that the cell rectangles used for the mouse positions below
    // come from a known viewport.
    grid.resize(400, 200);
    const int col = IndiceCol(&grid, QStringLiteral("NMFILIAL"));
    grid.setEllipsisColumn(col);
    QSignalSpy pressed(&grid, &TDBGrid::editButtonClick);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentIndex(grid.gridModel()->index(1, col));
    // Ctrl+Enter is the keyboard's way to the button and needs no mouse position. It acts on the
    // current cell, so the cell in the ellipsis column is made current first.
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(pressed.count(), 1);
    // a click on the button at the right end of the current cell
    const QRect cell = grid.visualRect(grid.gridModel()->index(1, col));
    // Four pixels inside the right edge falls on the button. The position is in viewport
    // coordinates, which is what visualRect returns and why the click goes to the viewport and not
    // to the grid.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, cell.center().y()));
    QCOMPARE(pressed.count(), 2);
    // elsewhere in the cell, or in another column, no button
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
    const QRect other = grid.visualRect(grid.gridModel()->index(1, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(other.right() - 4, other.center().y()));
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(ds.recNo(), 1);
}

void TestWidgets::searchButtonChooses()
{
    DataSet ds;
    fillList(ds, {"0001", "0002", "0003"}, {"Matriz", "Filial Norte", "Filial Sul"});
    DataSource src(nullptr, &ds);
    TEditPlus edit;
    TBtnPesquisa btn;
    btn.setTitle(QStringLiteral("Filial"));
    btn.setEmptyText(QStringLiteral("Não há filial cadastrada."));
    btn.setDataSource(&src);
    btn.setEdit(&edit);
    QStringList calls;
    btn.beforeSearch = [&] { calls << QStringLiteral("before"); };
    btn.afterSearch = [&] { calls << QStringLiteral("after:") + ds.asString(QStringLiteral("CDFILIAL")); };
    int listed = -1, filtered = -1;
    // Scripts the next modal dialog. The function runs inside btn.click() further down, in place
    // of a user, and what it returns stands for the dialog's result. The two counts are therefore
    // filled in by the time they are compared.
    dialogs().modal([&](QDialog &d) {
        // The cast is to a reference, so a dialog of another kind throws std::bad_cast instead of
        // giving a null pointer.
        auto &p = dynamic_cast<TfrmPesquisa &>(d);
        listed = p.visibleCount();
        // "sul" is found only in "Filial Sul", in spite of the lower case, so the list goes from
        // three rows to one. Enter then takes that row, which is record 2 of the dataset.
        QTest::keyClicks(p.edtPesquisa, QStringLiteral("sul"));   // type-ahead, any column
        filtered = p.visibleCount();
        QTest::keyClick(p.edtPesquisa, Qt::Key_Return);
        return p.result();
    });
    btn.click();
    QCOMPARE(listed, 3);
    QCOMPARE(filtered, 1);
    // The after handler reads the code from the dataset, so "after:0003" shows that the cursor had
    // already moved to the chosen record when the handler ran.
    QCOMPARE(calls, (QStringList{QStringLiteral("before"), QStringLiteral("after:0003")}));
    QCOMPARE(ds.recNo(), 2);
    QCOMPARE(dialogs().modalsShown(), QStringList{QStringLiteral("frmPesquisa")});
    // without an after-search handler the chosen code goes into the edit
    btn.afterSearch = nullptr;
    dialogs().modal([](QDialog &d) {
        auto &p = dynamic_cast<TfrmPesquisa &>(d);
        // The list opens on the dataset's current record, left at 2 by the first search. One Up
        // goes to record 1, so the code "0002" ends in the edit.
        QTest::keyClick(p.edtPesquisa, Qt::Key_Up);
        QTest::keyClick(p.edtPesquisa, Qt::Key_Return);
        return p.result();
    });
    QVERIFY(btn.Execute());
    QCOMPARE(edit.text(), QStringLiteral("0002"));
    QCOMPARE(ds.recNo(), 1);
}

void TestWidgets::searchButtonCancels()
{
    DataSet ds;
    fillList(ds, {"0001", "0002"}, {"Matriz", "Filial"});
    DataSource src(nullptr, &ds);
    TBtnPesquisa btn;
    btn.setDataSource(&src);
    bool after = false;
    btn.afterSearch = [&] { after = true; };
    // The search starts from record 1 and the script moves the list to row 0 before Escape. If
    // moving in the list also moved the dataset, the last check would find 0.
    ds.setRecNo(1);
    dialogs().modal([](QDialog &d) {
        auto &p = dynamic_cast<TfrmPesquisa &>(d);
        p.setCurrentDataSetRow(0);
        QTest::keyClick(p.edtPesquisa, Qt::Key_Escape);
        return p.result();
    });
    QVERIFY(!btn.Execute());
    QVERIFY(!after);
    QCOMPARE(ds.recNo(), 1);   // the dataset stays where it was
}

void TestWidgets::searchButtonEmptyList()
{
    DataSet ds;
    fillList(ds, {}, {});
    DataSource src(nullptr, &ds);
    TBtnPesquisa btn;
    btn.setTitle(QStringLiteral("Ciclo"));
    btn.setEmptyText(QStringLiteral("Não há ciclo cadastrado."));
    btn.setDataSource(&src);
    bool after = false;
    btn.afterSearch = [&] { after = true; };
    QVERIFY(!btn.Execute());   // no modal scripted: opening the list would fail the test
    QVERIFY(!after);
    QCOMPARE(dialogs().texts(MsgKind::Information), QStringList{QStringLiteral("Não há ciclo cadastrado.")});
    QVERIFY(dialogs().modalsShown().isEmpty());
}

void TestWidgets::searchButtonBeforeSearchAborts()
{
    DataSet ds;
    fillList(ds, {"0001"}, {"Matriz"});
    DataSource src(nullptr, &ds);
    TBtnPesquisa btn;
    btn.setDataSource(&src);
    // The abort comes before the list would open. No modal is scripted in this test, so an opened
    // list would be reported by cleanup as well as by the last check.
    btn.beforeSearch = [] { MensErro(QStringLiteral("Ciclo deve ser informado."), true); };
    btn.click();   // the click runs in the guard: the abort ends it silently after the message
    QCOMPARE(dialogs().texts(), QStringList{QStringLiteral("Ciclo deve ser informado.")});
    QVERIFY(dialogs().modalsShown().isEmpty());
}

void TestWidgets::pesquisaListaAnswer()
{
    DataSet ds;
    fillList(ds, {"0001", "0002", "0003"}, {"Matriz", "Filial Norte", "Filial Sul"});
    DataSource src(nullptr, &ds);
    // A text that no answer could produce, so the comparison after the call shows that it was
    // replaced and not added to.
    QString result = QStringLiteral("antes");
    dialogs().modal([](QDialog &d) {
        auto &p = dynamic_cast<TfrmPesquisa &>(d);
        p.setChecked(0, true);
        p.setChecked(2, true);
        p.accept();
        return p.result();
    });
    QVERIFY(PesquisaLista(&src, QStringLiteral("CDFILIAL"), QStringLiteral("Filial|Não há filial cadastrada."), false, result));
    // The answer has an underscore before, between and after the codes. A code can then be looked
    // up with its underscores, "_0001_", without matching part of a longer one.
    QCOMPARE(result, QStringLiteral("_0001_0003_"));
    // cancelled: the answer is left alone
    dialogs().modal([](QDialog &d) { d.reject(); return int(QDialog::Rejected); });
    QVERIFY(!PesquisaLista(&src, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), true, result));
    QCOMPARE(result, QStringLiteral("_0001_0003_"));
    // all rows checked at the start, then the filter's rows unchecked
    dialogs().modal([](QDialog &d) {
        auto &p = dynamic_cast<TfrmPesquisa &>(d);
        p.setFilterText(QStringLiteral("Filial"));
        // Unchecks only the rows the filter leaves visible, the two whose name contains "Filial".
        // The hidden row 0001 keeps its check from the start, and checked rows count even while
        // hidden, so the answer is "_0001_".
        p.setAllChecked(false);
        p.accept();
        return p.result();
    });
    QVERIFY(PesquisaLista(&src, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), true, result));
    QCOMPARE(result, QStringLiteral("_0001_"));
    // confirmed with nothing checked: empty
    dialogs().modal([](QDialog &d) { d.accept(); return int(QDialog::Accepted); });
    QVERIFY(PesquisaLista(&src, QStringLiteral("CDFILIAL"), QStringLiteral("Filial"), false, result));
    // With nothing checked the answer is an empty string and not a lone underscore. The call still
    // returns true, because the dialog was confirmed.
    QCOMPARE(result, QString());
}

namespace {
// Writes a small cycle table into a SQLite file in the given folder and returns its path, or an
// empty string when the file cannot be opened. The folder belongs to the caller and must outlive
// the use of the path.
QString makeCycleDb(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("lookup.sqlite"));
    {
        // The connection and the query live in a block of their own, because Qt wants no
        // QSqlDatabase or QSqlQuery object still using a connection when removeDatabase is called
        // with its name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(path);
        if (!db.open())
            return {};
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE CARDCICLO (CDCARDCICLO VARCHAR(5), NMCARDCICLO VARCHAR(40), NRDIAS INTEGER)"));
        q.exec(QStringLiteral("INSERT INTO CARDCICLO VALUES ('00001','Ciclo Verão',28),('00002','Ciclo Inverno',35),('00003','Ciclo Dieta',14)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    return path;
}

// The queries answered by the local copy's code over a SQLite file, while it lives.
class CopyLookups : public LookupSource {
public:
    // Keeps a reference and does not own the copy, so the copy must live as long as this source
    // stays installed; CopyFor sees to that.
    explicit CopyLookups(LocalCache &copy) : m_copy(copy) {}
    Packet fetch(const TADOIBQuery &query, const QVariantMap &values) override
    {
        // No value means that the copy does not have the table. With no server behind this source
        // there is nobody else to ask, so it becomes a UserError.
        const std::optional<Packet> p = m_copy.answer(query.SQL, values);
        if (!p)
            throw UserError(QStringLiteral("a cópia não tem a tabela"));
        return *p;
    }
    // Nothing to fetch: the tests fill the file beforehand or call merge on the copy themselves.
    void refresh(const QStringList &) override {}
private:
    LocalCache &m_copy;
};
// Installs the copy as the lookup source of the whole process for as long as this object lives.
// The tests declare it after the temporary folder, so it is destroyed first and the folder is
// removed afterwards.
struct CopyFor {
    explicit CopyFor(const QString &file) : copy(file) { LookupSource::install(std::make_unique<CopyLookups>(copy)); }
    // A destructor's body runs before the members are destroyed, so the source that refers to the
    // copy is taken out while the copy still exists.
    ~CopyFor() { LookupSource::install(nullptr); }
    LocalCache copy;
};
} // namespace

void TestWidgets::queryRepeatedAndNullParameters()
{
    QTemporaryDir dir;
    const QString path = makeCycleDb(dir);
    QVERIFY(!path.isEmpty());
    CopyFor lookups(path);
    TADOIBQuery qry(nullptr, QStringLiteral("qryCiclo"));
    qry.setSQL({QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO, NRDIAS"), QStringLiteral("FROM  CARDCICLO"),
                QStringLiteral("WHERE ((CDCARDCICLO = :P_CDCARDCICLO) OR (:P_TCDCARDCICLO = 'T'))"),
                QStringLiteral("ORDER BY CDCARDCICLO")});
    QCOMPARE(qry.paramNames(), (QStringList{QStringLiteral("P_CDCARDCICLO"), QStringLiteral("P_TCDCARDCICLO")}));
    QStringList names;
    // Only :D is a parameter. The :A in quotes, the :B in a block comment, the double colon of a
    // type cast and the :C after the two dashes stay as they are. The line break ends the dash
    // comment, which is why :D after it counts again.
    QCOMPARE(TADOIBQuery::positionalSql(QStringLiteral("SELECT ':A', X::TEXT /* :B */ FROM T -- :C\nWHERE Y = :D"), &names),
             QStringLiteral("SELECT ':A', X::TEXT /* :B */ FROM T -- :C\nWHERE Y = ?"));
    QCOMPARE(names, QStringList{QStringLiteral("D")});
    // all rows: the code null, the flag "T"
    qry.ParamByName(QStringLiteral("P_CDCARDCICLO")).Clear();
    qry.ParamByName(QStringLiteral("P_TCDCARDCICLO")).setValue(QStringLiteral("T"));
    qry.Open();
    QCOMPARE(qry.dataSet().recordCount(), 3);
    QCOMPARE(qry.dataSet().fields().at(2).type, FieldType::Integer);
    // one code: the flag null
    qry.Close();
    // The name is given in lower case and finds the same parameter as P_CDCARDCICLO.
    qry.ParamByName(QStringLiteral("p_cdcardciclo")).setValue(QStringLiteral("00002"));
    qry.ParamByName(QStringLiteral("P_TCDCARDCICLO")).Clear();
    qry.Open();
    QVERIFY(!qry.IsEmpty());
    QCOMPARE(qry.dataSet().recordCount(), 1);
    QCOMPARE(qry.FieldByName(QStringLiteral("NMCARDCICLO")).AsString(), QStringLiteral("Ciclo Inverno"));
    QCOMPARE(qry.FieldByName(QStringLiteral("NRDIAS")).AsInteger(), 35);
    // a name used twice binds the same value at both places; a quote in a value is a value
    TADOIBQuery twice;
    // With the same value at both places the two bounds leave just the row equal to it. The quoted
    // ':P_X' at the end is plain text and must not ask for a third value.
    twice.SQL = QStringLiteral("SELECT NMCARDCICLO FROM CARDCICLO WHERE CDCARDCICLO >= :P_X AND CDCARDCICLO <= :P_X "
                               "AND NMCARDCICLO <> ':P_X'");
    twice.ParamByName(QStringLiteral("P_X")).setValue(QStringLiteral("00003"));
    twice.Open();
    QCOMPARE(twice.dataSet().recordCount(), 1);
    QCOMPARE(twice.FieldByName(QStringLiteral("NMCARDCICLO")).AsString(), QStringLiteral("Ciclo Dieta"));
    twice.Close();
    // Pasted into the SQL, this value would close the quote and make the condition true for other
    // rows. Bound as a value it is one long code that no row has, so the result is empty.
    twice.ParamByName(QStringLiteral("P_X")).setValue(QStringLiteral("00003' OR '1'='1"));
    twice.Open();
    QVERIFY(twice.IsEmpty());
    TADOIBQuery::closeConnection();
}

void TestWidgets::queryIsReadOnly()
{
    QTemporaryDir dir;
    const QString path = makeCycleDb(dir);
    CopyFor lookups(path);
    TADOIBQuery qry;
    qry.SQL = QStringLiteral("DELETE FROM CARDCICLO");
    // Throwing alone does not show that the rows are still there, so a second query counts them
    // and finds the three that makeCycleDb wrote.
    QVERIFY_THROWS_EXCEPTION(UserError, qry.Open());
    TADOIBQuery count;
    count.SQL = QStringLiteral("SELECT COUNT(*) AS N FROM CARDCICLO");
    count.Open();
    QCOMPARE(count.FieldByName(QStringLiteral("N")).AsInteger(), 3);
}

// The copy keeps what the server's refreshes sent: a full answer replaces the table, a later
// one adds and changes the rows it carries and drops the keys it names as deleted, and the
// stamp of the last refresh is what the next one sends.
void TestWidgets::localCopyTakesChangedRowsAndDeletions()
{
    QTemporaryDir dir;
    // The temporary folder is new and has no "copia" inside it, so opening the copy has to cope
    // with a folder that is not there yet.
    CopyFor lookups(dir.filePath(QStringLiteral("copia/servidor_8088_DIETISTA.sqlite")));
    LocalCache &copy = lookups.copy;
    QCOMPARE(copy.stamp(QStringLiteral("CARDCICLO")), QString());
    // Builds one refresh answer as JSON: the new stamp, whether it is a full one, the rows, and
    // the deleted keys. The deleted packet has only the key column, since a key is enough to find
    // the row to drop.
    auto answer = [](bool full, const QString &stamp, const QList<Row> &rows, const QList<Row> &gone) {
        Packet r, d;
        r.addField(QStringLiteral("CDCARDCICLO"), FieldType::String, 5);
        r.addField(QStringLiteral("NMCARDCICLO"), FieldType::String, 40);
        r.addField(QStringLiteral("NRDIASCICLO"), FieldType::Integer);
        r.rows = rows;
        d.addField(QStringLiteral("CDCARDCICLO"), FieldType::String, 5);
        d.rows = gone;
        return QJsonObject{{QStringLiteral("stamp"), stamp}, {QStringLiteral("full"), full},
                           {QStringLiteral("rows"), r.toJson()}, {QStringLiteral("deleted"), d.toJson()}};
    };
    copy.merge(QStringLiteral("CARDCICLO"), answer(true, QStringLiteral("2027-01-10T10:00:00"),
                                                   {{QStringLiteral("00001"), QStringLiteral("Verão"), 28},
                                                    {QStringLiteral("00002"), QStringLiteral("Inverno"), 35},
                                                    {QStringLiteral("00003"), QStringLiteral("Dieta"), 14}},
                                                   {}));
    // A partial answer: 00002 exists and gets a new name, 00009 is added, 00003 is dropped by its
    // key. 00001 is mentioned nowhere and must stay as it was, which a full answer would not
    // allow.
    copy.merge(QStringLiteral("CARDCICLO"), answer(false, QStringLiteral("2027-01-11T08:30:00"),
                                                   {{QStringLiteral("00002"), QStringLiteral("Inverno Escolar"), 35},
                                                    {QStringLiteral("00009"), QStringLiteral("Novo"), 7}},
                                                   {{QStringLiteral("00003")}}));
    // Asked in lower case on purpose: the stamp is found whatever the case of the table's name.
    QCOMPARE(copy.stamp(QStringLiteral("cardciclo")), QStringLiteral("2027-01-11T08:30:00"));
    TADOIBQuery qry(nullptr, QStringLiteral("qryCiclo"));
    qry.SQL = QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO, NRDIASCICLO FROM CARDCICLO ORDER BY CDCARDCICLO");
    qry.Open();
    QStringList seen;
    for (int r = 0; r < qry.dataSet().recordCount(); ++r)
        seen << qry.dataSet().displayTextAt(r, 0) + QLatin1Char(' ') + qry.dataSet().displayTextAt(r, 1);
    QCOMPARE(seen, (QStringList{QStringLiteral("00001 Verão"), QStringLiteral("00002 Inverno Escolar"),
                                QStringLiteral("00009 Novo")}));
    // The column's type must survive being stored and read back, so that the field is still an
    // integer and not text.
    QCOMPARE(qry.dataSet().fields().at(2).type, FieldType::Integer);
    // a table the copy never received is not answered by it (the server is asked instead)
    QVERIFY(!copy.answer(QStringLiteral("SELECT * FROM LOGATUCICLO"), {}).has_value());
    // names that would not be plain DDL are refused before anything is written
    QVERIFY_THROWS_EXCEPTION(UserError, copy.merge(QStringLiteral("CARDCICLO; DROP TABLE X"),
                                                   answer(true, QStringLiteral("2027-01-12T00:00:00"), {}, {})));
    // The refused merge left the stamp alone, so the next refresh would still start from the last
    // answer that was really taken in.
    QCOMPARE(copy.stamp(QStringLiteral("CARDCICLO")), QStringLiteral("2027-01-11T08:30:00"));
}

void TestWidgets::reportRunsItsQuery()
{
    QTemporaryDir dir;
    const QString path = makeCycleDb(dir);
    CopyFor lookups(path);
    TReportDesigner rpt;
    ReportDefinition def;
    def.code = QStringLiteral("PLA10x");
    def.title = QStringLiteral("Log Atualização Ciclo de Cardápio");
    def.sql = QStringLiteral("SELECT CDCARDCICLO, NMCARDCICLO FROM CARDCICLO WHERE CDCARDCICLO <> :P_NRLISTA ORDER BY 1");
    rpt.setDefinition(def);
    QVERIFY(rpt.ExistParam(QStringLiteral("p_nrlista")));
    QVERIFY(!rpt.ExistParam(QStringLiteral("P_OUTRO")));
    int asked = 0;
    // The report asks for its parameters through this hook before it runs the query. The value set
    // here leaves out 00002, so two of the three rows remain, and the counter shows that one run
    // asks once.
    rpt.beforeGetQueryParams = [&](TReportDesigner &r) {
        ++asked;
        r.setParam(QStringLiteral("P_NRLISTA"), QStringLiteral("00002"));
    };
    const DataSet *rows = rpt.run();
    QCOMPARE(asked, 1);
    QVERIFY(rows);
    QCOMPARE(rows->recordCount(), 2);
    const QString pdf = dir.filePath(QStringLiteral("log.pdf"));
    rpt.exportPdf(pdf);
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A PDF file starts with these four characters, so this tells a real export from an empty or
    // failed one.
    QVERIFY(f.read(4) == "%PDF");
    QCOMPARE(rpt.pageCount(), 1);
    // rows from a data source, over several pages
    DataSet many;
    Packet p;
    p.addField(QStringLiteral("NRCARDCICLO"), FieldType::String, 3);
    // Pads the number with zeros to three digits, so 1 becomes "001" and fits the field's length
    // of 3.
    for (int i = 1; i <= 200; ++i)
        p.rows.append(Row{QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'))});
    many.loadPacket(p);
    DataSource src(nullptr, &many);
    TReportDesigner list;
    list.setDataSource(&src);
    // Drawing a page is what lays the report out here, so the page count is read afterwards.
    const QImage page = list.pageImage(0, 72);
    QVERIFY(!page.isNull());
    QVERIFY(list.pageCount() > 1);
}

// The preview opens at the page's width; the keys zoom, go back to the page's width and move
// between the pages.
void TestWidgets::reportPreviewOpensAtPageWidth()
{
    DataSet many;
    Packet p;
    p.addField(QStringLiteral("NRCARDCICLO"), FieldType::String, 3);
    for (int i = 1; i <= 200; ++i)
        p.rows.append(Row{QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'))});
    many.loadPacket(p);
    DataSource src(nullptr, &many);
    TReportDesigner rpt;
    rpt.setDataSource(&src);
    rpt.definition().title = QStringLiteral("Dias do ciclo");
    QList<int> pages;
    QList<QPrintPreviewWidget::ZoomMode> modes;
    qreal fitted = 0, zoomed = 0;
    dialogs().modal([&](QDialog &d) {
        d.show();
        // An early return leaves the lists empty, so a preview that does not come up fails the
        // comparisons below instead of blocking the test. The window must be active for its keys
        // to be handled.
        if (!QTest::qWaitForWindowActive(&d))
            return int(QDialog::Rejected);
        auto *view = d.findChild<QPrintPreviewWidget *>();
        if (!view)
            return int(QDialog::Rejected);
        modes << view->zoomMode();
        fitted = view->zoomFactor();
        // the keys as the planner types them: into the page view, which has the focus
        QWidget *pageView = view->findChild<QGraphicsView *>();
        if (!pageView)
            return int(QDialog::Rejected);
        pages << view->currentPage() << view->pageCount();
        QTest::keyClick(pageView, Qt::Key_PageDown);
        pages << view->currentPage();
        QTest::keyClick(pageView, Qt::Key_End, Qt::ControlModifier);
        pages << view->currentPage();
        QTest::keyClick(pageView, Qt::Key_PageUp);
        pages << view->currentPage();
        QTest::keyClick(pageView, Qt::Key_Home, Qt::ControlModifier);
        pages << view->currentPage();
        QTest::keyClick(pageView, Qt::Key_Plus, Qt::ControlModifier);
        zoomed = view->zoomFactor();
        modes << view->zoomMode();
        QTest::keyClick(pageView, Qt::Key_0, Qt::ControlModifier);
        modes << view->zoomMode();
        return int(QDialog::Rejected);
    });
    QVERIFY(rpt.preview());
    const int last = rpt.pageCount();
    // With two pages, "page 2" and "the last page" would be the same and the key checks would
    // prove less.
    QVERIFY(last > 2);
    QCOMPARE(modes, QList<QPrintPreviewWidget::ZoomMode>({QPrintPreviewWidget::FitToWidth, QPrintPreviewWidget::CustomZoom,
                                                          QPrintPreviewWidget::FitToWidth}));
    // Read in order: opens on page 1 of last, Page Down to 2, Ctrl+End to the last, Page Up to the
    // one before it, Ctrl+Home back to 1.
    QCOMPARE(pages, QList<int>({1, last, 2, last, last - 1, 1}));
    QVERIFY(zoomed > fitted);
}

// The zoom box shows the zoom after each change: the keys, the tool bar's buttons, the
// page's width and a resize at the page's width.
void TestWidgets::reportPreviewZoomBoxFollowsTheZoom()
{
    DataSet many;
    Packet p;
    p.addField(QStringLiteral("NRCARDCICLO"), FieldType::String, 3);
    for (int i = 1; i <= 60; ++i)
        p.rows.append(Row{QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'))});
    many.loadPacket(p);
    DataSource src(nullptr, &many);
    TReportDesigner rpt;
    rpt.setDataSource(&src);
    rpt.definition().title = QStringLiteral("Dias do ciclo");
    QStringList shown, expected;
    QList<qreal> factors;
    dialogs().modal([&](QDialog &d) {
        d.show();
        if (!QTest::qWaitForWindowActive(&d))
            return int(QDialog::Rejected);
        auto *view = d.findChild<QPrintPreviewWidget *>();
        QComboBox *box = nullptr;
        // The zoom box is recognised by being editable, so another editable combo box in the
        // preview could be picked up here in its place.
        for (QComboBox *c : d.findChildren<QComboBox *>())
            if (c->isEditable())
                box = c;
        QWidget *pageView = view ? view->findChild<QGraphicsView *>() : nullptr;
        if (!box || !pageView)
            return int(QDialog::Rejected);
        // Takes one sample: the box's text, the text the view's real factor should give, and the
        // factor. Pending events are handled first, so that a change still on its way reaches the
        // box. A factor of 1.25 is expected as "125.0%".
        auto note = [&] {
            QCoreApplication::processEvents();
            shown << box->lineEdit()->text();
            expected << QString::asprintf("%.1f%%", view->zoomFactor() * 100);
            factors << view->zoomFactor();
        };
        // a tool bar button as the planner clicks it, or its item
        auto trigger = [&](const char *text) {
            // A button tied to the action is clicked with the mouse, and the return keeps the
            // action from being triggered a second time below. The loop over the actions serves
            // only when no button carries that text.
            for (QToolButton *b : d.findChildren<QToolButton *>())
                if (b->defaultAction() && b->defaultAction()->text() == QLatin1String(text)) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            for (QAction *a : d.findChildren<QAction *>())
                if (a->text() == QLatin1String(text))
                    a->trigger();
        };
        note();
        QTest::keyClick(pageView, Qt::Key_Plus, Qt::ControlModifier);
        note();
        QTest::keyClick(pageView, Qt::Key_Plus, Qt::ControlModifier);
        note();
        QTest::keyClick(pageView, Qt::Key_Minus, Qt::ControlModifier);
        note();
        QTest::keyClick(pageView, Qt::Key_0, Qt::ControlModifier);
        note();
        trigger("Zoom in");
        note();
        trigger("Fit width");
        note();
        d.resize(d.width() * 2 / 3, d.height());
        // The fit to the new width follows from events that the resize sets off, so the loop runs
        // briefly before the sample is taken.
        QTest::qWait(50);
        note();
        return int(QDialog::Rejected);
    });
    QVERIFY(rpt.preview());
    // Eight samples: 0 at opening, 1 and 2 after Ctrl+Plus, 3 after Ctrl+Minus, 4 after Ctrl+0, 5
    // after "Zoom in", 6 after "Fit width", 7 after narrowing the window. An early return in the
    // script gives fewer, and this check stops before the indexes below are used.
    QCOMPARE(shown.size(), 8);
    QCOMPARE(shown, expected);
    QVERIFY(factors[1] > factors[0]);
    QVERIFY(factors[2] > factors[1]);
    QVERIFY(factors[3] < factors[2]);
    QVERIFY(factors[5] > factors[4]);
    QVERIFY(factors[7] < factors[6]);
}

// A figure above the rows and a section after them; a long section repeats its column
// titles on the next page.
void TestWidgets::reportFigureAndSections()
{
    // Builds n rows in one column, the prefix followed by a number from 1, such as DIA1 to DIA3.
    // Different prefixes let the exported text tell the two tables apart.
    auto packet = [](int n, const QString &prefix) {
        Packet p;
        p.addField(QStringLiteral("NOME"), FieldType::String, 20);
        for (int i = 1; i <= n; ++i)
            p.rows.append(Row{QStringLiteral("%1%2").arg(prefix).arg(i)});
        return p;
    };
    DataSet days, products;
    days.loadPacket(packet(3, QStringLiteral("DIA")));
    products.loadPacket(packet(120, QStringLiteral("PRODUTO")));
    DataSource src(nullptr, &days);
    TReportDesigner rpt;
    rpt.setDataSource(&src);
    ReportDefinition def;
    def.title = QStringLiteral("Custos");
    def.rowsTitle = QStringLiteral("Dias");
    int painted = 0;
    QRectF where;
    def.figure.heightMm = 60;
    def.figure.paint = [&](QPainter &p, const QRectF &r) {
        ++painted;
        where = r;
        p.fillRect(r, Qt::black);
    };
    // The section holds a pointer to the dataset, so products has to live as long as the report
    // draws.
    def.sections.append(ReportSection{QStringLiteral("Produtos"), &products, {}});
    rpt.setDefinition(def);
    const QImage first = rpt.pageImage(0, 72);
    QCOMPARE(painted, 1);
    // 60 mm at 72 dots per inch is 60 * 72 / 25.4, about 170 pixels. The tolerance of two pixels
    // leaves room for rounding.
    QVERIFY2(qAbs(where.height() - 60 * 72 / 25.4) < 2, qPrintable(QString::number(where.height())));
    // Checks on the image itself that the figure was drawn where it was said to be. The rectangle
    // is measured from inside the page's margin, so 12 mm, about 34 pixels, is added to get the
    // row in the whole image.
    QCOMPARE(first.pixelColor(first.width() / 2, int(12 * 72 / 25.4 + where.center().y())), QColor(Qt::black));
    const int pages = rpt.pageCount();
    QVERIFY(pages >= 2);
    // Reset so that the count covers page 1 alone, the second page, since pages count from 0.
    painted = 0;
    rpt.pageImage(1, 72);
    QCOMPARE(painted, 0);   // the figure is on the first page only

    // every row once, the column titles on every page
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    rpt.exportPdf(pdf);
    QProcess text;
    // Reads the PDF back with the external program pdftotext, which must be installed for this
    // test to pass. The last argument sends the text to standard output, and -layout keeps each
    // printed row on a line of its own.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    // The texts are used as patterns. PRODUTO1 needs the word boundary, because without it
    // PRODUTO10 or PRODUTO120 would match as well.
    for (const QString &row : {QStringLiteral("DIA3"), QStringLiteral("PRODUTO1\\b"), QStringLiteral("PRODUTO120")})
        QVERIFY2(QRegularExpression(row).match(out).hasMatch(), qPrintable(row));
    QCOMPARE(out.count(QStringLiteral("Produtos")), 1);
    int titles = 0;
    for (const QString &line : out.split(QLatin1Char('\n')))
        titles += line.trimmed() == QLatin1String("NOME");
    // The first page has the column title twice, once for the days and once for the products, and
    // each further page has it once for the products that continue. That makes one more than the
    // number of pages.
    QCOMPARE(titles, rpt.pageCount() + 1);   // the days' table and the products' on each page
}

void TestWidgets::barChartBarsAndAverage()
{
    TBarChart chart;
    chart.resize(600, 300);
    // The values add up to 4.19 over four bars, an average of 1.0475. The bar of value 0 counts in
    // the division; leaving it out would give about 1.397.
    chart.setBars({{QStringLiteral("001"), QStringLiteral("Seg"), 2.25}, {QStringLiteral("002"), QStringLiteral("Ter"), 1.44},
                   {QStringLiteral("003"), QStringLiteral("Qua"), 0}, {QStringLiteral("004"), QStringLiteral("Qui"), 0.5}});
    QVERIFY(qAbs(chart.average() - 4.19 / 4) < 1e-12);
    const QRectF r(QPointF(0, 0), QSizeF(chart.size()));
    const QRectF b0 = chart.barRect(0, r), b1 = chart.barRect(1, r), b2 = chart.barRect(2, r), b3 = chart.barRect(3, r);
    // The heights are compared as ratios, which holds only if the bars share one scale that starts
    // at zero. The expected values then do not depend on the chart's margins.
    QVERIFY(qAbs(b0.height() / b1.height() - 2.25 / 1.44) < 1e-9);
    QVERIFY(qAbs(b3.height() / b0.height() - 0.5 / 2.25) < 1e-9);
    QCOMPARE(b2.height(), 0.0);
    QVERIFY(b0.right() < b1.left() && b1.right() < b2.left() && b2.right() < b3.left());
    QCOMPARE(b0.bottom(), b3.bottom());
    QVERIFY(b0.top() >= 0 && b0.bottom() <= 300);

    // the average line is painted across the bars at its height
    const QImage img = chart.image(chart.size());
    // Pixels for one unit of value, taken from the first bar. From it the line's row is worked out
    // as the distance of the average above the common base line.
    const qreal perUnit = b0.height() / 2.25;
    const int y = int(std::lround(b0.bottom() - chart.average() * perUnit));
    // Counts the clearly red pixels of one image row, from the first x up to but not including the
    // second. The limits are wide enough to take in a shade softened by smoothing.
    auto redIn = [&](int row, qreal from, qreal to) {
        int n = 0;
        for (int x = int(from); x < int(to); ++x) {
            const QColor c = img.pixelColor(x, row);
            n += c.red() > 150 && c.green() < 110 && c.blue() < 110;
        }
        return n;
    };
    // Looks in the column of the third bar, which has no height, so no bar can cover the line
    // there. The rows just above and below are counted too, since rounding may put the line one
    // pixel off.
    QVERIFY2(redIn(y, b2.left(), b2.right()) + redIn(y - 1, b2.left(), b2.right()) + redIn(y + 1, b2.left(), b2.right()) > 0,
             qPrintable(QStringLiteral("no average line at %1").arg(y)));
    // The counter-check: just above the base line in the same column there is no red, so what was
    // counted before is the line and not the background.
    QCOMPARE(redIn(int(b2.bottom()) - 2, b2.left(), b2.right()), 0);

    // nothing to show: no bar, the average 0
    chart.setBars({});
    QCOMPARE(chart.average(), 0.0);
    // An index with no bar gives a null rectangle, and the empty chart still draws an image.
    QVERIFY(chart.barRect(0, r).isNull());
    QVERIFY(!chart.image(QSize(200, 100)).isNull());
}

void TestWidgets::barChartClickChoosesBar()
{
    TBarChart chart;
    chart.resize(500, 260);
    QList<ChartBar> bars;
    for (int i = 0; i < 7; ++i)
        bars.append({QStringLiteral("00%1").arg(i + 1), QStringLiteral("D%1").arg(i), i == 3 ? 0.0 : 1.0 + i});
    chart.setBars(bars);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QSignalSpy clicked(&chart, &TBarChart::barClicked);
    // The same rectangle the widget covers, so a position computed from barRect can be used
    // directly as a mouse position in the widget.
    const QRectF r(chart.rect());
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.barRect(5, r).center().toPoint());
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 5);
    QCOMPARE(chart.current(), 5);
    // a bar of no height is taken by a click in its column
    const QRectF flat = chart.barRect(3, r);
    // Clicks at half the chart's height, far from the flat rectangle, so only the horizontal
    // position can have chosen bar 3.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(int(flat.center().x()), int(r.height() / 2)));
    QCOMPARE(clicked.last().at(0).toInt(), 3);
    // left of the first bar (the axis) chooses nothing
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(2, int(r.height() / 2)));
    QCOMPARE(clicked.size(), 2);
    // the keys move it too
    chart.setFocus();
    // Starts from bar 3, chosen by the last click that hit something: Right gives 4 and the third
    // signal, End gives 6 and the fourth. The next Right has nowhere to go and sends none, so the
    // count stays at 4.
    QTest::keyClick(&chart, Qt::Key_Right);
    QCOMPARE(clicked.last().at(0).toInt(), 4);
    QTest::keyClick(&chart, Qt::Key_End);
    QCOMPARE(chart.current(), 6);
    QTest::keyClick(&chart, Qt::Key_Right);
    QCOMPARE(clicked.size(), 4);   // already the last
    // setCurrent shows a bar without a signal
    chart.setCurrent(1);
    QCOMPARE(chart.current(), 1);
    QCOMPARE(clicked.size(), 4);
}

void TestWidgets::codePictures()
{
    // The picture has three groups of nines parted by dots, and each group is a level.
    QCOMPARE(GetTtNiveis(QStringLiteral("99.99.999999")), 3);
    QCOMPARE(DBPict(QStringLiteral("0101000001"), QStringLiteral("99.99.999999")), QStringLiteral("01.01.000001"));
    // A shorter code is a higher level: it fills the first groups only and gets no dot at its end.
    // The next check passes a code that has its dots already and expects no second set.
    QCOMPARE(DBPict(QStringLiteral("0101"), QStringLiteral("99.99.999999")), QStringLiteral("01.01"));
    QCOMPARE(DBPict(QStringLiteral("01.01.000001"), QStringLiteral("99.99.999999")), QStringLiteral("01.01.000001"));
    DataSet ds;
    Packet p;
    p.addField(QStringLiteral("CDPRATO"), FieldType::String, 10);
    p.rows.append(Row{QStringLiteral("0203000045")});
    ds.loadPacket(p);
    // Puts the picture on the field's display only. The text to show gets the dots, while the
    // stored value that asString reads stays "0203000045".
    DBPictObj(ds, QStringLiteral("CDPRATO"), PictKind::Prato);
    QCOMPARE(ds.displayText(QStringLiteral("CDPRATO")), QStringLiteral("02.03.000045"));
    QCOMPARE(ds.asString(QStringLiteral("CDPRATO")), QStringLiteral("0203000045"));
}

void TestWidgets::openFormsInCreationOrder()
{
    // Made on the heap so that the test decides when each one goes. Neither is shown: a screen
    // counts as open from its construction until it is destroyed or closed.
    auto *a = new ProbeScreen;
    auto *b = new ProbeScreen;
    QList<QWidget *> forms = openForms();
    QVERIFY(forms.indexOf(a) >= 0 && forms.indexOf(a) < forms.indexOf(b));
    QCOMPARE(openFormsOf<ProbeScreen>().size(), 2);
    delete a;
    QVERIFY(!openForms().contains(a));
    delete b;
    QVERIFY(openFormsOf<ProbeScreen>().isEmpty());
}

void TestWidgets::closeDuringFirstActivation()
{
    // A first activation that closes the screen (no operator registered) must not leave a
    // modal exec waiting on a hidden screen.
    struct Closing : ProbeScreen {
        void FormActivate() override
        {
            // This override replaces the counting one in ProbeScreen, so it has to count for
            // itself.
            ++activations;
            Close();
        }
    } s;
    // Calls QDialog's own done by name, past any override in the screen classes, and with 99, a
    // result the test does not expect. A hang thus ends as a failed comparison after three
    // seconds. The screen is the timer's context, so the timer is dropped if the screen goes
    // first.
    QTimer::singleShot(3000, &s, [&s] { s.QDialog::done(99); });   // the net, should it hang
    const int r = s.exec();
    QCOMPARE(s.activations, 1);
    QCOMPARE(r, int(QDialog::Rejected));
    QVERIFY(s.isClosed());
}

void TestWidgets::mdiChildWindows()
{
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowActive(&area));
    // The area is set for the whole process and is a local object here, so it has to be unset
    // before this function ends.
    setMdiArea(&area);
    // The pointers turn null when the screen is destroyed, so the test can see that a closed child
    // really is gone without touching freed memory.
    QPointer<ProbeScreen> a = new ProbeScreen;
    QPointer<ProbeScreen> b = new ProbeScreen;
    showChildWindow(a);
    showChildWindow(b);
    QCOMPARE(area.subWindowList().size(), 2);
    QCOMPARE(a->activations, 1);
    QCOMPARE(b->activations, 1);
    // back to the first: it is activated again, the second is not
    showToFront(a);
    QCOMPARE(a->activations, 2);
    QCOMPARE(b->activations, 1);
    showMinimizedWindow(a);
    QVERIFY(isWindowMinimized(a));
    showNormalWindow(a);
    QVERIFY(!isWindowMinimized(a));
    // closing a child takes its frame along
    QVERIFY(b->Close());
    // The frame and the screen are removed through the event loop after Close returns, so these
    // checks poll instead of comparing once.
    QTRY_COMPARE(area.subWindowList().size(), 1);
    QTRY_VERIFY(b.isNull());
    QVERIFY(!openForms().contains(b.data()));
    setMdiArea(nullptr);
    delete a.data();   // a screen destroyed by itself takes its frame along
    QTRY_COMPARE(area.subWindowList().size(), 0);
    // without an MDI area a child window is a top-level window, destroyed when it closes
    QPointer<ProbeScreen> top = new ProbeScreen;
    showChildWindow(top);
    QVERIFY(top->isWindow() && top->isVisible());
    QVERIFY(top->Close());
    QTRY_VERIFY(top.isNull());
}

void TestWidgets::screenTakesItsFormsName()
{
    ProbeScreen s;
    contentArea(s)->setObjectName(QStringLiteral("TfrmExcluirCardCiclo"));   // what setupUi does
    // The name is given to the content area, where the form's setup puts it, and the screen takes
    // it over. The same goes for the window title, which is set later and must still reach the
    // screen.
    QCOMPARE(s.objectName(), QStringLiteral("TfrmExcluirCardCiclo"));
    contentArea(s)->setWindowTitle(QStringLiteral("Excluir Cardápio do Ciclo no Período"));
    QCOMPARE(s.windowTitle(), QStringLiteral("Excluir Cardápio do Ciclo no Período"));
}

// A screen opens at its form's designed size, as wide as its caption; the size the planner
// gives it is where it opens the next time (that screen only), kept in the client settings.
void TestWidgets::screenOpensAtItsSizeAndKeepsThePlannersOne()
{
    struct Designed : ProbeScreen {
        explicit Designed(const QString &code)
        {
            contentArea()->resize(520, 260);   // what setupUi does with the form's geometry
            setScreenCode(code);
        }
    };
    // Sizes kept by an earlier run would change where the first screen opens, so the whole group
    // is removed first.
    QSettings().remove(QStringLiteral("telas"));
    const QString caption = QStringLiteral("Excluir Cardápio do Ciclo no Período — Ciclo 00012, Padrão 00001");
    QSize planners;
    {
        Designed s(QStringLiteral("PLA99901"));
        s.setWindowTitle(caption);
        s.show();
        QVERIFY2(contentArea(s)->width() >= 520 && contentArea(s)->height() >= 260,
                 qPrintable(QStringLiteral("%1x%2").arg(contentArea(s)->width()).arg(contentArea(s)->height())));
        QVERIFY(s.width() >= TScreenBase::captionWidth(caption));
        QVERIFY(s.width() > QFontMetrics(s.font()).horizontalAdvance(caption));
        // Made larger than it opened, so the size found at the second opening cannot be the
        // designed one by chance. The size is written to the settings by the time Close returns.
        s.resize(s.width() + 60, s.height() + 40);
        planners = s.size();
        QVERIFY(s.Close());
        QCOMPARE(QSettings().value(s.sizeSettingsKey()).toSize(), planners);
    }
    {
        Designed again(QStringLiteral("PLA99901"));
        again.setWindowTitle(caption);
        again.show();
        QCOMPARE(again.size(), planners);
        QVERIFY(again.Close());
        Designed other(QStringLiteral("PLA99902"));
        other.setWindowTitle(caption);
        other.show();
        // Another screen code has no size of its own in the settings and opens at the designed
        // one. Closing it without a resize must store nothing, or a mere default would be fixed as
        // the user's choice.
        QVERIFY(other.size() != planners);
        QVERIFY(other.Close());
        QVERIFY(!QSettings().contains(other.sizeSettingsKey()));   // nobody resized it
    }
    {
        // a form designed taller than the screen still opens within it
        struct Tall : ProbeScreen {
            Tall() { contentArea()->resize(400, 5000); setScreenCode(QStringLiteral("PLA99903")); }
        } tall;
        tall.show();
        const QRect room = tall.screen()->availableGeometry();
        QVERIFY2(tall.height() <= room.height(), qPrintable(QStringLiteral("%1 > %2").arg(tall.height()).arg(room.height())));
        QVERIFY(tall.Close());
    }
    // in the MDI area the frame is made around the kept size
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    setMdiArea(&area);
    // QCOMPARE returns from the function when it fails, so the area is unset by a guard and not by
    // a last line. The guard is declared after the area and so runs before the area is destroyed.
    auto unset = qScopeGuard([] { setMdiArea(nullptr); });
    QPointer<Designed> child = new Designed(QStringLiteral("PLA99901"));
    showChildWindow(child);
    // The size kept from the top-level window applies to the screen itself; the frame comes on top
    // of it and does not take space from it.
    QCOMPARE(child->size(), planners);
    delete child.data();
}

// An inner busy scope gives the outer one its text back; only the outermost hides it.
void TestWidgets::busyIndicatorScopesNest()
{
    {
        fsm::BusyAvi outer(6, QStringLiteral("Carregando os dias..."));
        QVERIFY(fsm::isShowAviActive());
        {
            fsm::BusyAvi inner(6, QStringLiteral("Carregando os pratos..."));
            QCOMPARE(fsm::showAviText(), QStringLiteral("Carregando os pratos..."));
        }
        QVERIFY(fsm::isShowAviActive());
        QCOMPARE(fsm::showAviText(), QStringLiteral("Carregando os dias..."));
    }
    QVERIFY(!fsm::isShowAviActive());
    // A null cursor means that every override set by the two scopes was taken back, and not only
    // the last one.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// A panel of buttons, a spring and a last button: every button keeps its own width, none
// overlaps another or leaves the panel, the rows are as many as the width needs, and the
// button after the spring keeps to the right edge.
void TestWidgets::menuPanelWrapsWithoutCutting_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("springBefore");   // the button the spring comes before (1 = the first)
    QTest::addColumn<int>("rows");
    QTest::newRow("wide: one row") << 2000 << 7 << 1;
    // A width of -1 is no size but a mark: the test works out a width that holds all the buttons
    // but the last, since the buttons' sizes depend on the font and style.
    QTest::newRow("narrow: the last button wraps") << -1 << 7 << 2;
    QTest::newRow("narrow, the spring two buttons back") << -1 << 6 << 2;
    // Ten pixels leave four between the margins, less than a button, so each of the seven buttons
    // gets a row of its own.
    QTest::newRow("narrower than two buttons: one a row") << 10 << 7 << 7;
}

void TestWidgets::menuPanelWrapsWithoutCutting()
{
    QFETCH(int, width);
    QFETCH(int, springBefore);
    QFETCH(int, rows);
    QWidget panel;
    auto *row = new QHBoxLayout(&panel);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    QList<QToolButton *> buttons;
    for (const char *t : {"Confirmar", "Cancelar", "Excluir período", "Atualizar cardápios", "Importar dia", "Imprimir", "Fechar"}) {
        auto *b = new QToolButton(&panel);
        b->setText(QString::fromUtf8(t));
        buttons << b;
        // The button is already in the list when this is tested, so the spring goes into the
        // layout just before it. With 7 the spring stands before the last button, with 6 before
        // the last two.
        if (buttons.size() == springBefore)
            row->addStretch();
        row->addWidget(b);
    }
    // Puts the flow layout in place of the row layout and takes over its items: seven buttons and
    // the spring make eight. The old layout's pointer is not used after this call.
    auto *flow = TFlowLayout::replace(&panel);
    QCOMPARE(flow->count(), 8);
    // The two margins of 3 and the five gaps of 2 between six buttons, 16 pixels in all, to which
    // the buttons' own widths are added.
    int allButLast = 3 + 3 + 2 * 5;
    for (int i = 0; i < 6; ++i)
        allButLast += buttons[i]->sizeHint().width();
    if (width < 0)
        width = allButLast + 10;   // room for all but the last button
    const int height = flow->heightForWidth(width);
    panel.resize(width, height);
    // The panel is never displayed, so the layout is applied by hand. The height must come first
    // from heightForWidth, as the rows are placed within it.
    flow->setGeometry(panel.rect());
    QSet<int> tops;
    for (QToolButton *b : buttons) {
        const QRect g = b->geometry();
        // A button may be narrower than its size hint only when the panel is: at a width of 10 the
        // limit is the 4 pixels between the margins. The check after it makes the same exception
        // for staying inside the panel.
        QVERIFY2(g.width() >= std::min(b->sizeHint().width(), width - 6), qPrintable(b->text()));
        QVERIFY2(panel.rect().contains(g) || width < b->sizeHint().width() + 6, qPrintable(b->text()));
        for (QToolButton *o : buttons)
            QVERIFY2(o == b || !g.intersects(o->geometry()), qPrintable(b->text() + QStringLiteral(" / ") + o->text()));
        // Buttons in one row share their top edge, so the number of different tops is the number
        // of rows.
        tops.insert(g.top());
    }
    QCOMPARE(int(tops.size()), rows);
    // QRect's right edge is the last pixel inside, one less than left plus width. In a panel 2000
    // wide with a margin of 3 the last button must therefore end at 1996. The check is left out
    // when the button is wider than the panel allows.
    if (buttons.last()->sizeHint().width() + 6 <= width)
        QCOMPARE(buttons.last()->geometry().right(), width - 1 - 3);
    QVERIFY(height >= rows * buttons.first()->sizeHint().height());
}

// Supplies the program's main function for this test class. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
FSM_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
