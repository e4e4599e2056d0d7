// The pivot engine and grid: members, totals, the layout of the axes, the addressing of
// value and label cells, and what the grid paints and lets a handler consume.

#include "core/dataset.h"
#include "platform/pivot/decisioncube.h"
#include "platform/pivot/decisiongrid.h"
#include "platform/pivot/decisionsource.h"
#include "support/testmain.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace fsm;
using Axis = TDecisionSource::Axis;

namespace {

// days x dish types, value = 1 in every cell but the ones listed as empty (null)
Packet cyclePacket(int days, int types, const QSet<QPair<int, int>> &empty = {})
{
    // The pairs in empty are zero-based {day, type}. A pair listed there still gets its row, only
    // with a null value, so its day and type remain members of the cube.
    Packet p;
    p.addField("NRCICLO", FieldType::String, 4);
    p.addField("NMTIPOPRAT", FieldType::String, 46);
    p.addField("VALORES", FieldType::Float);
    // written out of order on purpose: members must come out ascending
    for (int t = types - 1; t >= 0; --t)
        for (int d = days - 1; d >= 0; --d) {
            // Three padded digits and then a digit that runs from 1 to 7 and starts over: d = 0
            // gives 0011, d = 2 gives 0033, d = 7 gives 0081. The padding makes text order agree
            // with day order, which the ascending member checks depend on.
            const QString day = QStringLiteral("%1%2").arg(d + 1, 3, 10, QChar('0')).arg((d % 7) + 1);
            // The padded number leads here too, so types sort by it: t = 0 gives 00110TIPO 1 and t
            // = 2 gives 00312TIPO 3. The tests spell these strings out, so a change of format has
            // to be made there as well.
            const QString type = QStringLiteral("%1%2TIPO %3").arg(t + 1, 3, 10, QChar('0'))
                                     .arg(t + 10).arg(t + 1);
            p.rows.append(Row{day, type, empty.contains({d, t}) ? QVariant() : QVariant(1.0)});
        }
    return p;
}

// The whole chain from data set to grid, wired as the tests need it. Members are destroyed in
// reverse order, so the grid goes before the source, the source before the cube and the cube
// before the data set each was given by address. The constructor picks no layout; a test calls
// view() for that.
struct Pivot {
    DataSet ds{"cdsDecision"};
    TDecisionCube cube;
    TDecisionSource source;
    TNewDecisionGrid grid;
    Pivot(int days, int types, const QSet<QPair<int, int>> &empty = {})
    {
        ds.loadPacket(cyclePacket(days, types, empty));
        cube.setDataSet(&ds);
        // The order of these two calls fixes the dimension numbers used throughout: 0 is the days,
        // 1 the dish types.
        cube.addDimension("NRCICLO", "Nº do Ciclo", "Dia");
        cube.addDimension("NMTIPOPRAT", "Tipo de Prato", "Tipo de Prato");
        // With Count a filled cell is worth 1 and a total is the number of filled cells under it,
        // so the expected figures can be worked out from the sizes passed in.
        cube.setSummary("VALORES", "VALORES", "VALORES", TDecisionCube::SummaryKind::Count);
        // The cube is built only once its data, dimensions and summary are set, and before the
        // source and the grid are attached to it.
        cube.refresh();
        source.setCube(&cube);
        grid.setDecisionSource(&source);
        grid.resize(600, 300);
    }
    // Places both dimensions, so the result doesn't depend on the layout before it: 0 nests types
    // inside days on the rows, 1 puts types on rows and days on columns, 2 puts days on rows and
    // types on columns.
    void view(int v)
    {
        if (v == 0) {
            // Types go in first and days are then inserted at position 0, which pushes types to
            // position 1. The rows end as {0, 1}, days outside; swapping the two calls would turn
            // the nesting round.
            source.moveDimension(1, Axis::Rows, 0);
            source.moveDimension(0, Axis::Rows, 0);
        } else if (v == 1) {
            source.moveDimension(1, Axis::Rows, 0);
            source.moveDimension(0, Axis::Columns, 0);
        } else {
            source.moveDimension(0, Axis::Rows, 0);
            source.moveDimension(1, Axis::Columns, 0);
        }
    }
};

} // namespace

// Qt Test runs the private slots as tests; one whose name ends in _data fills the table for the
// slot named before the suffix, which then runs once per row. Two ways of counting cells meet
// here. Cells, cellKinds, GotoCell, selection and the drawCell signal count from the first value
// cell, with labels at negative indices. cellRect, cellAt, columnWidth, col and row count from the
// grid's corner, so headerCols() or headerRows() is added to get from the first to the second.
class TestPivot : public QObject {
    Q_OBJECT
private slots:
    void membersAreDistinctAndAscending()
    {
        // Three days by two types is six rows, of which day 2 with type 2 has a null value.
        Pivot pv(3, 2, {{1, 1}});
        QCOMPARE(pv.cube.memberCount(0), 3);
        QCOMPARE(pv.cube.memberCount(1), 2);
        QCOMPARE(pv.cube.member(0, 0), QString("0011"));
        QCOMPARE(pv.cube.member(0, 2), QString("0033"));
        QCOMPARE(pv.cube.member(1, 0), QString("00110TIPO 1"));
        // a count skips null values; -1 totals over a dimension
        QCOMPARE(pv.cube.value({1, 1}), 0.0);
        // The row exists though its value is null, so the cell has data and yet counts 0. The two
        // questions are separate.
        QVERIFY(pv.cube.hasData({1, 1}));
        QCOMPARE(pv.cube.value({0, 0}), 1.0);
        // Type 2 over the three days counts 2, since day 2 is null; over both dimensions it is 6 -
        // 1 = 5.
        QCOMPARE(pv.cube.value({-1, 1}), 2.0);
        QCOMPARE(pv.cube.value({-1, -1}), 5.0);
    }

    // Summing adds the values instead of counting them. The second half shows that a refresh which
    // fails on an unknown field also takes down a cube that was active before.
    void sumSummaryAndMissingField()
    {
        DataSet ds;
        Packet p = cyclePacket(2, 2);
        // Column 2 is VALORES. Whichever cell row 0 stands for, the total over the single
        // dimension is 2.5 + 1 + 1 + 1 = 5.5.
        p.rows[0][2] = 2.5;
        ds.loadPacket(p);
        TDecisionCube cube;
        cube.setDataSet(&ds);
        cube.addDimension("NRCICLO", "d", "d");
        cube.setSummary("VALORES", "v", "v", TDecisionCube::SummaryKind::Sum);
        cube.refresh();
        QCOMPARE(cube.value({-1}), 5.5);
        cube.addDimension("NAOEXISTE", "x", "x");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, cube.refresh());
        QVERIFY(!cube.active());
    }

    // Fifty days by forty types make 2000 cells, which a limit of 1000 turns away with an
    // exception at refresh.
    void memoryLimitRefusesABigCube()
    {
        DataSet ds;
        ds.loadPacket(cyclePacket(50, 40));
        TDecisionCube cube;
        cube.setDataSet(&ds);
        cube.addDimension("NRCICLO", "d", "d");
        cube.addDimension("NMTIPOPRAT", "t", "t");
        TDecisionCube::setMemoryLimit(1000);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, cube.refresh());
        // The limit is static and so shared by all cubes: left at 1000 it would reach the tests
        // that run after this one. With 0 the same cube builds.
        TDecisionCube::setMemoryLimit(0);
        cube.refresh();
        QVERIFY(cube.active());
    }

    // The trailing total line after every dimension's members, on both axes.
    void axisLines_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        // Header lines depend on what lies on the axis. Without a column dimension one header row
        // is enough, for the summary's caption; with one there are two, for the dimension's
        // caption and its members. Header columns are one per row dimension.
        QTest::addColumn<int>("headerRows");
        QTest::addColumn<int>("headerCols");
        // 4 days, 3 dish types
        QTest::newRow("days and types on the rows") << 0 << 4 * (3 + 1) + 1 << 1 << 1 << 2;
        // Three types and their total make 4 rows, four days and their total make 5 columns.
        QTest::newRow("types on rows, days on columns") << 1 << 3 + 1 << 4 + 1 << 2 << 1;
        QTest::newRow("days on rows, types on columns") << 2 << 4 + 1 << 3 + 1 << 2 << 1;
    }
    void axisLines()
    {
        QFETCH(int, view);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, headerRows);
        QFETCH(int, headerCols);
        Pivot pv(4, 3);
        pv.view(view);
        QCOMPARE(pv.grid.dataRowCount(), rows);
        QCOMPARE(pv.grid.dataColCount(), cols);
        QCOMPARE(pv.grid.headerRows(), headerRows);
        QCOMPARE(pv.grid.headerCols(), headerCols);
    }

    // Cells takes the column first. Index -1 is the label line next to the values and -2 the one
    // beyond it. With days on the rows, data rows 0 to 3 are days and row 4 their total; data
    // columns 0 to 2 are types and column 3 their total.
    void labelCellsAtNegativeIndices()
    {
        Pivot pv(4, 3);
        pv.view(2);
        QCOMPARE(pv.grid.Cells(-1, 0), QString("0011"));
        QCOMPARE(pv.grid.Cells(-1, 3), QString("0044"));
        QCOMPARE(pv.grid.Cells(-1, 4), pv.grid.totalCaption());
        QCOMPARE(pv.grid.Cells(2, -1), QString("00312TIPO 3"));
        QCOMPARE(pv.grid.Cells(3, -1), pv.grid.totalCaption());
        QCOMPARE(pv.grid.Cells(-1, -1), QString("Dia"));      // row dimension caption
        QCOMPARE(pv.grid.Cells(0, -2), QString("Tipo de Prato"));
        QCOMPARE(pv.grid.Cells(1, 1), QString("1"));
        // The checks with & ask for one flag among possibly several, while those with QCOMPARE
        // want exactly the flags given.
        QVERIFY(pv.grid.cellKinds(1, 1) & TNewDecisionGrid::dsValue);
        QVERIFY(pv.grid.cellKinds(3, 1) & TNewDecisionGrid::dsTotal);
        QVERIFY(pv.grid.cellKinds(1, 4) & TNewDecisionGrid::dsTotal);
        QCOMPARE(pv.grid.cellKinds(-1, 4), TNewDecisionGrid::DrawStates(TNewDecisionGrid::dsRowLabel | TNewDecisionGrid::dsTotal));
        QCOMPARE(pv.grid.cellKinds(0, -1), TNewDecisionGrid::DrawStates(TNewDecisionGrid::dsColLabel));
        QVERIFY(pv.grid.cellKinds(-1, -1) & TNewDecisionGrid::dsCaption);
        // totals carry values unless switched off
        QCOMPARE(pv.grid.Cells(3, 1), QString("3"));
        // Dimension 1 is the types, so the total column goes blank, while the total row over the
        // days still reads 4 for type 2.
        pv.source.setSubtotals(1, false);
        QCOMPARE(pv.grid.Cells(3, 1), QString());
        QCOMPARE(pv.grid.Cells(1, 4), QString("4"));
        // Now the row that totals the outermost dimension goes blank as well.
        pv.source.setGrandTotals(false);
        QCOMPARE(pv.grid.Cells(1, 4), QString());
        QCOMPARE(pv.grid.dataRowCount(), 5);  // the lines stay
    }

    // With both dimensions on the rows, column -2 holds the outer day label and -1 the inner type
    // label. Two days of three types give 2 * (3 + 1) + 1 = 9 data rows.
    void nestedLabelsOnTheFirstLineOfTheirMember()
    {
        Pivot pv(2, 3);
        pv.view(0);
        // day 1: rows 0..3 (3 types + its total), day 2: rows 4..7, then the day total
        QCOMPARE(pv.grid.Cells(-2, 0), QString("0011"));
        QCOMPARE(pv.grid.Cells(-2, 1), QString());
        QCOMPARE(pv.grid.Cells(-2, 4), QString("0022"));
        QCOMPARE(pv.grid.Cells(-1, 1), QString("00211TIPO 2"));
        QCOMPARE(pv.grid.Cells(-1, 3), pv.grid.totalCaption());
        // Row 8 is the grand total. Its caption stands in the outer label column and the inner one
        // stays empty, the reverse of a day's own total in row 3.
        QCOMPARE(pv.grid.Cells(-2, 8), pv.grid.totalCaption());
        QCOMPARE(pv.grid.Cells(-1, 8), QString());
        // No dimension lies on the columns, so the summary's caption heads the single value
        // column.
        QCOMPARE(pv.grid.Cells(0, -1), QString("VALORES"));
        QCOMPARE(pv.grid.Cells(0, 3), QString("3"));
        QCOMPARE(pv.grid.Cells(0, 8), QString("6"));
    }

    // Going from one layout to the next must neither leave a dimension behind on its old axis nor
    // list it twice.
    void moveDimensionTakesItFromWhereverItIs()
    {
        Pivot pv(2, 2);
        pv.view(1);
        QCOMPARE(pv.source.dimensions(Axis::Rows), QList<int>({1}));
        QCOMPARE(pv.source.dimensions(Axis::Columns), QList<int>({0}));
        pv.view(0);
        QCOMPARE(pv.source.dimensions(Axis::Rows), QList<int>({0, 1}));
        QVERIFY(pv.source.dimensions(Axis::Columns).isEmpty());
        // Types were moved to position 0 and then pushed to 1 when the days went in before them.
        QCOMPARE(pv.source.positionOf(1), 1);
        pv.view(2);
        QCOMPARE(pv.source.dimensions(Axis::Rows), QList<int>({0}));
        QCOMPARE(pv.source.axisOf(1), Axis::Columns);
    }

    // Only the visible cells are computed; the labels follow the scrolled values.
    void paintsOnlyVisibleCellsAndKeepsLabelsInView()
    {
        Pivot pv(364, 60);
        pv.view(2);
        pv.grid.resize(800, 400);
        pv.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pv.grid));
        QList<QPair<int, int>> drawn;
        // The handler gets its arguments by reference and runs inside the painting, so the list
        // records exactly the cells the grid drew.
        connect(&pv.grid, &TNewDecisionGrid::drawCell, this,
                [&](int c, int r, QString &, QFont &, QColor &, QColor &, TNewDecisionGrid::DrawStates) {
                    drawn.append({c, r});
                });
        pv.grid.verticalScrollBar()->setValue(100);
        pv.grid.horizontalScrollBar()->setValue(20);
        // Scrolling may already have painted, so the list is emptied and repaint(), which paints
        // before it returns, fills it with one pass.
        drawn.clear();
        pv.grid.viewport()->repaint();
        QVERIFY(!drawn.isEmpty());
        // One more line each way allows for a row or column that is only partly in view.
        const int vr = pv.grid.visibleDataRows() + 1, vc = pv.grid.visibleDataCols() + 1;
        // The bound adds the two header rows and the one header column to the visible values, plus
        // a margin of 2. The full cube would be 365 rows by 61 columns, far beyond it.
        QVERIFY2(drawn.size() <= (vr + 2) * (vc + 1) + 2, qPrintable(QString::number(drawn.size())));
        QVERIFY(drawn.contains(qMakePair(-1, 100)));   // the day label beside the first shown row
        QVERIFY(drawn.contains(qMakePair(20, -1)));    // the dish-type label above the first shown column
        QVERIFY(drawn.contains(qMakePair(20, 100)));
        QVERIFY(!drawn.contains(qMakePair(19, 100)));
        QVERIFY(!drawn.contains(qMakePair(20, 99)));
        // This bounds the far edges only, and labels with negative indices pass it. The near edges
        // are covered by the two checks that column 19 and row 99 were not drawn.
        for (const auto &cell : drawn)
            QVERIFY(cell.second < 100 + vr && cell.first < 20 + vc);
    }

    void drawHookChangesTheText()
    {
        Pivot pv(3, 2);
        pv.view(2);
        pv.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pv.grid));
        // Taken before the handler is connected, so that the two pictures differ only by what the
        // handler changes.
        const QImage before = pv.grid.viewport()->grab().toImage();
        connect(&pv.grid, &TNewDecisionGrid::drawCell, this,
                [](int c, int r, QString &text, QFont &, QColor &color, QColor &, TNewDecisionGrid::DrawStates k) {
                    if (c == 1 && r == 1) {
                        text = "XXXXXXXXXXXXXXXX";
                        color = Qt::red;
                    }
                });
        pv.grid.viewport()->repaint();
        const QImage after = pv.grid.viewport()->grab().toImage();
        // The handler was given value cell (1, 1), but cellRect counts the headers: with one
        // header column and two header rows this is grid cell (2, 3).
        const QRect rc = pv.grid.cellRect(1 + pv.grid.headerCols(), 1 + pv.grid.headerRows());
        QVERIFY(before != after);
        // the fill colour of that cell changed, a neighbour kept its own
        const QPoint inside = rc.topLeft() + QPoint(rc.width() - 4, 2);
        QCOMPARE(QColor(after.pixel(inside)), QColor(Qt::red));
        // One cell height further down lies value cell (1, 2), which the handler leaves alone.
        QVERIFY(QColor(after.pixel(inside + QPoint(0, rc.height()))) != QColor(Qt::red));
    }

    // displayText passes the text through the drawCell handler even though this grid is never
    // shown, and a cell the handler ignores keeps its own text.
    void displayTextIsTheHooksText()
    {
        Pivot pv(3, 2);
        pv.view(2);
        connect(&pv.grid, &TNewDecisionGrid::drawCell, this,
                [](int c, int r, QString &text, QFont &, QColor &, QColor &, TNewDecisionGrid::DrawStates) {
                    if (c == 0 && r == 0)
                        text = "um texto longo demais para a largura de uma coluna da grade";
                });
        QCOMPARE(pv.grid.displayText(0, 0), QString("um texto longo demais para a largura de uma coluna da grade"));
        QCOMPARE(pv.grid.displayText(-1, 1), QString("0022"));
    }

    // A keyDown handler sees the key before the grid acts on it and can keep it to itself by
    // setting consume; without that the cursor moves by one cell and stops at the edge of the
    // values.
    void keysMoveTheCurrentCellUnlessConsumed()
    {
        Pivot pv(5, 3);
        pv.view(2);
        pv.grid.show();
        pv.grid.setFocus();
        const int hc = pv.grid.headerCols(), hr = pv.grid.headerRows();
        // Before any key the current cell is the first value cell, in grid coordinates (1, 2)
        // here.
        QCOMPARE(pv.grid.col(), hc);
        QCOMPARE(pv.grid.row(), hr);
        QTest::keyClick(&pv.grid, Qt::Key_Down);
        QTest::keyClick(&pv.grid, Qt::Key_Right);
        QCOMPARE(pv.grid.row(), hr + 1);
        QCOMPARE(pv.grid.col(), hc + 1);
        bool consumeDown = true;
        int ups = 0;
        connect(&pv.grid, &TNewDecisionGrid::keyDown, this, [&](QKeyEvent *e, bool &consume) {
            if (e->key() == Qt::Key_Down)
                consume = consumeDown;
        });
        connect(&pv.grid, &TNewDecisionGrid::keyUp, this, [&](QKeyEvent *) { ++ups; });
        QTest::keyClick(&pv.grid, Qt::Key_Down);
        QCOMPARE(pv.grid.row(), hr + 1);
        // Consuming a press does not hold back its release: keyClick sends both, and the one
        // release since this handler was connected is counted.
        QCOMPARE(ups, 1);
        consumeDown = false;
        QTest::keyClick(&pv.grid, Qt::Key_Down);
        QCOMPARE(pv.grid.row(), hr + 2);
        // the current cell never leaves the values
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&pv.grid, Qt::Key_Up);
        QCOMPARE(pv.grid.row(), hr);
        QTest::keyClick(&pv.grid, Qt::Key_End);
        // End goes to the last data column, which is the total: 1 + 4 - 1 = 4.
        QCOMPARE(pv.grid.col(), hc + pv.grid.dataColCount() - 1);
    }

    // GotoCell takes value coordinates, while col() and row() answer in grid coordinates, hence
    // the subtraction.
    void gotoCellScrollsItIntoView()
    {
        Pivot pv(364, 60);
        pv.view(2);
        pv.grid.resize(500, 300);
        pv.grid.show();
        QSignalSpy changed(&pv.grid, &TNewDecisionGrid::currentChanged);
        pv.grid.GotoCell(40, 300);
        QCOMPARE(pv.grid.col() - pv.grid.headerCols(), 40);
        QCOMPARE(pv.grid.row() - pv.grid.headerRows(), 300);
        // Column and row change together and are announced once, not once for each.
        QCOMPARE(changed.count(), 1);
        // cellRect is empty for a cell out of view, so a rectangle with an area shows that the
        // grid scrolled.
        QVERIFY(!pv.grid.cellRect(pv.grid.col(), pv.grid.row()).isEmpty());
        QVERIFY(pv.grid.topRow() <= 300 && 300 < pv.grid.topRow() + pv.grid.visibleDataRows());
    }

    // Widths are set by grid column, where 0 is the label column. Once they differ, a position can
    // no longer be found by dividing by one width, so cellAt and cellRect must both add up the
    // real ones.
    void columnsOfTheirOwnWidthKeepTheAddressing()
    {
        Pivot pv(5, 12);
        pv.view(2);
        pv.grid.resize(600, 300);
        pv.grid.show();
        const int hc = pv.grid.headerCols(), hr = pv.grid.headerRows();
        pv.grid.setColumnWidth(hc + 3, 400);
        pv.grid.setColumnWidth(0, 120);
        QCOMPARE(pv.grid.columnWidth(hc + 3), 400);
        // The neighbour keeps the default of 140, so the width belongs to one column alone.
        QCOMPARE(pv.grid.columnWidth(hc + 4), 140);
        int c = -1, r = -1;
        QVERIFY(pv.grid.cellAt(QPoint(125, 40), c, r));
        QCOMPARE(c, hc);  // the wider label column moved the values right
        pv.grid.GotoCell(3, 0);
        QRect rc = pv.grid.cellRect(hc + 3, hr);
        QCOMPARE(rc.width(), 400);
        // At 395 pixels into the column, default widths of 140 would already put the point two
        // columns further on.
        QVERIFY(pv.grid.cellAt(rc.topLeft() + QPoint(395, 5), c, r));
        QCOMPARE(c, hc + 3);
        // the last column can be reached and shows whole
        pv.grid.GotoCell(11, 0);
        // Value column 11 is the twelfth type; the total follows it at 12.
        rc = pv.grid.cellRect(hc + 11, hr);
        QVERIFY(!rc.isEmpty());
        QVERIFY(rc.right() < pv.grid.viewport()->width());
        pv.grid.horizontalScrollBar()->setValue(pv.grid.horizontalScrollBar()->maximum());
        QVERIFY(!pv.grid.cellRect(hc + 11, hr).isEmpty());
        // a new layout starts from the default widths again
        pv.view(1);
        QCOMPARE(pv.grid.columnWidth(pv.grid.headerCols() + 3), 140);
    }

    void clickMakesTheCellCurrent()
    {
        Pivot pv(5, 3);
        pv.view(2);
        pv.grid.show();
        QSignalSpy clicks(&pv.grid, &TNewDecisionGrid::clicked);
        QSignalSpy dbl(&pv.grid, &TNewDecisionGrid::doubleClicked);
        // Mouse events go to the viewport, and cellRect gives its answer in the same coordinates.
        const QRect rc = pv.grid.cellRect(pv.grid.headerCols() + 2, pv.grid.headerRows() + 3);
        QTest::mouseClick(pv.grid.viewport(), Qt::LeftButton, {}, rc.center());
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(pv.grid.col(), pv.grid.headerCols() + 2);
        QCOMPARE(pv.grid.row(), pv.grid.headerRows() + 3);
        QTest::mouseDClick(pv.grid.viewport(), Qt::LeftButton, {}, rc.center());
        QCOMPARE(dbl.count(), 1);
        // a click on a caption leaves the current cell
        QTest::mouseClick(pv.grid.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(pv.grid.col(), pv.grid.headerCols() + 2);
        QCOMPARE(pv.grid.row(), pv.grid.headerRows() + 3);
        // a click on a day's label selects that day across every dish type, from its first cell
        QTest::mouseClick(pv.grid.viewport(), Qt::LeftButton, {}, QPoint(5, rc.center().y()));
        // The selection is in value coordinates with both corners included: (0, 3) to (3, 3), so
        // the total column belongs to it.
        QCOMPARE(pv.grid.selection(), QRect(QPoint(0, 3), QPoint(pv.grid.dataColCount() - 1, 3)));
        QCOMPARE(pv.grid.col(), pv.grid.headerCols());
        QCOMPARE(pv.grid.row(), pv.grid.headerRows() + 3);
    }

    void blocksAreSelectedByKeysMouseAndLabels_data()
    {
        QTest::addColumn<int>("view");
        // The row names count the views from 1, the values passed to view() from 0.
        QTest::newRow("view 1") << 0;
        QTest::newRow("view 2") << 1;
        QTest::newRow("view 3") << 2;
    }
    void blocksAreSelectedByKeysMouseAndLabels()
    {
        QFETCH(int, view);
        Pivot pv(5, 3);
        pv.view(view);
        pv.grid.resize(900, 400);
        pv.grid.show();
        const int hc = pv.grid.headerCols(), hr = pv.grid.headerRows();
        QSignalSpy changed(&pv.grid, &TNewDecisionGrid::selectionChanged);
        pv.grid.GotoCell(0, 1);
        QVERIFY(!pv.grid.hasBlock());
        // Shift with the arrows stretches the block from where the cursor stood
        QTest::keyClick(&pv.grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&pv.grid, Qt::Key_Right, Qt::ShiftModifier);
        // View 0 has a single value column, so Shift with Right has nowhere to go and the block
        // stays one column wide.
        const QRect two = view == 0 ? QRect(QPoint(0, 1), QPoint(0, 2)) : QRect(QPoint(0, 1), QPoint(1, 2));
        QCOMPARE(pv.grid.selection(), two);
        QVERIFY(changed.count() >= 1);
        // a plain arrow lets go of it
        QTest::keyClick(&pv.grid, Qt::Key_Up);
        QVERIFY(!pv.grid.hasBlock());
        // a drag of the mouse over the values, from a cell other than the current one
        pv.grid.GotoCell(0, 0);
        // The cursor was parked on row 0 so that this press on row 1 begins a block; a press on
        // the current cell would start a drag instead.
        const QRect a = pv.grid.cellRect(hc, hr + 1);
        // Column 0 in view 0, which has no second column, and column 1 in the other views.
        const int lastC = qMin(1, pv.grid.dataColCount() - 1);
        const QRect b = pv.grid.cellRect(hc + lastC, hr + 3);
        QTest::mousePress(pv.grid.viewport(), Qt::LeftButton, {}, a.center());
        QTest::mouseMove(pv.grid.viewport(), b.center());
        QTest::mouseRelease(pv.grid.viewport(), Qt::LeftButton, {}, b.center());
        QCOMPARE(pv.grid.selection(), QRect(QPoint(0, 1), QPoint(lastC, 3)));
        // Shift and a click stretch it from its anchor to the cell clicked
        const int lastR = qMin(4, pv.grid.dataRowCount() - 1);
        // View 1 has only 4 data rows, so lastR is 3 there and 4 elsewhere. The anchor is still
        // the cell where the mouse drag began, so the block shrinks back to column 0.
        const QRect d = pv.grid.cellRect(hc, hr + lastR);
        QTest::mouseClick(pv.grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, d.center());
        QCOMPARE(pv.grid.selection(), QRect(QPoint(0, 1), QPoint(0, lastR)));
    }

    // The same gesture that selects a block elsewhere becomes a drag when it begins on the current
    // cell: dragStarted fires once, with the value coordinates of that cell, and no block is left.
    void pressingOnTheCurrentCellAndMovingStartsADrag()
    {
        Pivot pv(5, 3);
        pv.view(2);
        pv.grid.show();
        QSignalSpy drags(&pv.grid, &TNewDecisionGrid::dragStarted);
        pv.grid.GotoCell(1, 2);
        const QRect rc = pv.grid.cellRect(pv.grid.headerCols() + 1, pv.grid.headerRows() + 2);
        QTest::mousePress(pv.grid.viewport(), Qt::LeftButton, {}, rc.center());
        // Three times Qt's own drag distance, so the move counts as a drag whatever the platform's
        // setting is.
        QTest::mouseMove(pv.grid.viewport(), rc.center() + QPoint(0, 3 * QApplication::startDragDistance()));
        QTest::mouseRelease(pv.grid.viewport(), Qt::LeftButton, {}, rc.center());
        QCOMPARE(drags.count(), 1);
        QCOMPARE(drags.at(0).at(0).toInt(), 1);
        QCOMPARE(drags.at(0).at(1).toInt(), 2);
        QVERIFY(!pv.grid.hasBlock());
    }

    // An extra line of the day dimension: a column while the days lie on the rows, a row
    // while they lie on the columns, one value per day on the line where the day's label
    // starts; it takes no place in the addressing and no click reaches a cell through it.
    void extraLineBesideThePivot_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QStringList>("texts");   // per data line of the day axis
        QTest::newRow("days on the rows") << 2 << QStringList{"d001", "d002", "d003", ""};
        QTest::newRow("days on the columns") << 1 << QStringList{"d001", "d002", "d003", ""};
        // days outer, dish types inner: the day's first line; the day's type total and the grand total carry none
        QTest::newRow("both on the rows") << 0 << QStringList{"d001", "", "", "d002", "", "", "d003", "", "", ""};
    }
    void extraLineBesideThePivot()
    {
        QFETCH(int, view);
        QFETCH(QStringList, texts);
        // The grid hands over the full member text, such as 0022, and the line cuts it to 002
        // itself. The object lives on the test's stack and is declared before the pivot, so it
        // outlives the grid that is given its address.
        struct Line : TGridExtraLine {
            QString caption() const override { return QStringLiteral("Custo"); }
            int dimension() const override { return 0; }
            QString text(const QString &m) const override { return QStringLiteral("d") + m.left(3); }
            QString note(const QString &m) const override { return m.startsWith(QLatin1String("002")) ? QStringLiteral("falta") : QString(); }
        } line;
        Pivot pv(3, 2);
        pv.view(view);
        pv.grid.show();
        const int rows = pv.grid.dataRowCount(), cols = pv.grid.dataColCount();
        // Measured before the line is added, to compare with afterwards.
        const int visibleCols = pv.grid.visibleDataCols(), visibleRows = pv.grid.visibleDataRows();
        pv.grid.addExtraLine(&line);
        QCOMPARE(pv.grid.dataRowCount(), rows);
        QCOMPARE(pv.grid.dataColCount(), cols);
        const bool column = view != 1;
        // An extra column may fit into spare width or cost some value columns, so only an upper
        // bound holds; an extra row costs exactly one visible row.
        QVERIFY(pv.grid.visibleDataCols() <= visibleCols);
        QCOMPARE(pv.grid.visibleDataRows(), column ? visibleRows : visibleRows - 1);
        QStringList got;
        for (int i = 0; i < (column ? rows : cols); ++i)
            got << pv.grid.extraText(0, i);
        QCOMPARE(got, texts);
        QString note;
        // The position of d002 depends on the layout: 1 when the days have an axis to themselves,
        // 3 when types are nested inside them.
        pv.grid.extraText(0, texts.indexOf("d002"), &note);
        QCOMPARE(note, QString("falta"));

        // the line sits right after the last value column / under the last value row
        const QRect last = pv.grid.cellRect(pv.grid.headerCols() + cols - 1, pv.grid.headerRows() + rows - 1);
        const QPoint on = column ? QPoint(last.right() + 5, last.center().y()) : QPoint(last.center().x(), last.bottom() + 5);
        int ac = -1, ar = -1;
        QVERIFY(!pv.grid.cellAt(on, ac, ar));
        // The current cell is remembered and must come through a click on the extra line
        // unchanged.
        const int col = pv.grid.col(), row = pv.grid.row();
        QTest::mouseClick(pv.grid.viewport(), Qt::LeftButton, {}, on);
        QCOMPARE(pv.grid.col(), col);
        QCOMPARE(pv.grid.row(), row);
        const QImage with = pv.grid.viewport()->grab().toImage();
        pv.grid.removeExtraLine(&line);
        QVERIFY(pv.grid.extraLines().isEmpty());
        QVERIFY(pv.grid.viewport()->grab().toImage() != with);
    }

    // A caption or value of an extra line that its cell cuts shows whole as a tooltip, a
    // value's note under it.
    void extraLineTextsCutShowWhole_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("a column beside the days") << 2;
        QTest::newRow("a row under the days") << 1;
    }
    void extraLineTextsCutShowWhole()
    {
        QFETCH(int, view);
        struct Line : TGridExtraLine {
            QString caption() const override { return QStringLiteral("Custo do Dia por pessoa, com os impostos"); }
            int dimension() const override { return 0; }
            QString text(const QString &m) const override { return QStringLiteral("R$ 1.234.567,89 no dia ") + m.left(3); }
            QString note(const QString &m) const override { return m.startsWith(QLatin1String("001")) ? QStringLiteral("falta") : QString(); }
        } line;
        Pivot pv(3, 2);
        pv.view(view);
        // Narrow enough to cut both the caption and the values, since a tooltip is expected only
        // for text that does not fit.
        pv.grid.extraColWidth = 60;
        pv.grid.show();
        pv.grid.addExtraLine(&line);
        const bool column = view != 1;
        const int cols = pv.grid.dataColCount(), rows = pv.grid.dataRowCount();
        const QRect last = pv.grid.cellRect(pv.grid.headerCols() + cols - 1, pv.grid.headerRows() + rows - 1);
        const QRect first = pv.grid.cellRect(pv.grid.headerCols(), pv.grid.headerRows());
        const QPoint onCaption = column ? QPoint(last.right() + 20, 3) : QPoint(5, last.bottom() + 5);
        const QPoint onValue = column ? QPoint(last.right() + 20, first.center().y()) : QPoint(first.center().x(), last.bottom() + 5);
        // Sends the help event straight to the viewport, without waiting for the mouse to rest,
        // and reads back the text Qt is showing.
        auto tipAt = [&](const QPoint &at) {
            QHelpEvent e(QEvent::ToolTip, at, pv.grid.viewport()->mapToGlobal(at));
            QApplication::sendEvent(pv.grid.viewport(), &e);
            return QToolTip::text();
        };
        QCOMPARE(tipAt(onCaption), line.caption());
        // Member 0011 is cut to 001 for the text, and its note follows on a line of its own. The
        // caption above has no note, so its tooltip is the caption alone.
        QCOMPARE(tipAt(onValue), QString("R$ 1.234.567,89 no dia 001\nfalta"));
    }
};

// The moc file included after this is needed because a class with Q_OBJECT is declared in a source
// file and not in a header.
FSM_TEST_MAIN(TestPivot)
#include "tst_pivot.moc"
