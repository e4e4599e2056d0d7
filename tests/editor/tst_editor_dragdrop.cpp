// Drag and drop of a dish with the real mouse: the test runs on a virtual X display
// (xvfb-run, from ./dev test) and moves the pointer with xdotool, so the drag goes through
// the window system as the planner's does.

#include "editorfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

using namespace edtest;
using pla::TfrmCicloCard;
using G = fsm::TNewDecisionGrid;

namespace {

G *grid(TfrmCicloCard &ed) { return ed.findChild<G *>(QStringLiteral("degCardapio")); }

QPoint screenPos(TfrmCicloCard &ed, int c, int r)
{
    G *g = grid(ed);
    return g->viewport()->mapToGlobal(g->cellRect(c + g->headerCols(), r + g->headerRows()).center());
}

// Presses on `from`, drags to `to` in small moves, waits there and lets go.
QStringList dragArgs(const QPoint &from, const QPoint &to, bool ctrl)
{
    auto at = [](const QPoint &p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
    QStringList a;
    if (ctrl)
        a << "keydown" << "ctrl";
    a << at(from) << "sleep" << "0.2" << "mousedown" << "1" << "sleep" << "0.2";
    for (int i = 1; i <= 5; ++i)
        a << at(from + (to - from) * i / 5) << "sleep" << "0.15";
    a << at(to + QPoint(1, 0)) << "sleep" << "0.4" << "mouseup" << "1" << "sleep" << "0.2";
    if (ctrl)
        a << "keyup" << "ctrl";
    return a;
}

} // namespace

class TestEditorDragDrop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("drag and drop needs an X display (./dev test runs this suite under xvfb-run)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QFAIL("xdotool is missing (./dev deps installs it)");
    }
    void init() { fsm::test::dialogs().reset(); }

    void aDishDraggedMovesOrIsCopied_data()
    {
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("source");  // what the source cell shows afterwards
        QTest::newRow("drag: moves") << false << QString(" ");
        QTest::newRow("Ctrl+drag: copies") << true << QString("12,50%  ALFACE");
    }
    void aDishDraggedMovesOrIsCopied()
    {
        QFETCH(bool, ctrl);
        QFETCH(QString, source);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.move(0, 0);
        ed.raise();
        ed.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        G *g = grid(ed);
        goTo(ed, 0, 0);  // ALFACE, day 001: the press is on the current cell
        // the cell under the mouse shows where the dish lands while the drag goes on
        QPoint marked(-1, -1);
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (g->dropTarget().x() >= 0)
                marked = g->dropTarget();
        });
        watch.start(20);
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), dragArgs(screenPos(ed, 0, 0), screenPos(ed, 0, 2), ctrl));
        QVERIFY(xdotool.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(pla::CellText(ed.StlPratos, "00300101SALADA"), QString("12,50%  ALFACE"), 15000);
        QVERIFY(xdotool.waitForFinished(15000));
        QCOMPARE(marked, QPoint(0, 2));
        QCOMPARE(g->dropTarget(), QPoint(-1, -1));
        QCOMPARE(pla::CellText(ed.StlPratos, "00100101SALADA"), source);
        QCOMPARE(cacheEntries(ed), dishEntries(ed));
        QCOMPARE(ed.undoSteps().size(), 1);
        QVERIFY(ed.sbtConfirmar->isEnabled());
        QVERIFY(fsm::test::dialogs().texts().isEmpty());
    }
};

FSM_TEST_MAIN(TestEditorDragDrop)
#include "tst_editor_dragdrop.moc"
