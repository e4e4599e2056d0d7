// The host's main window: the Janela menu's list of the open windows, the next and previous
// window keys, cascade and tile inside the work area; Qt's own texts in Portuguese.

#include "support/testmain.h"

#include "host/mainwindow.h"

#include "platform/services/dialogs.h"
#include "platform/services/forms.h"
#include "platform/widgets/basescreens.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

// A screen with one label that repeats the window title. The size is set on the content area and
// not on the window itself, so the frame a screen gets in the main window comes on top of it.
class Probe : public fsm::TfrmRotiGeral {
public:
    Probe(const QString &title, QSize size)
    {
        setWindowTitle(title);
        auto *lay = new QVBoxLayout(contentArea());
        lay->addWidget(new QLabel(title, contentArea()));
        contentArea()->resize(size);   // its designed size
    }
};

} // namespace

// Each test gets its own main window from init(), fills it with numbered probes through open() and
// then works the host as an operator would, by menu actions and keys. The results are read back
// from the QMdiArea, with fsm::windowFrame giving the subwindow that belongs to a probe. cleanup()
// takes down whatever the test left open.
class TestHost : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowMenuListsTheOpenWindows();
    void nextAndPreviousWindow();
    void cascadeAndTileStayInsideTheArea_data();
    void cascadeAndTileStayInsideTheArea();
    void qtSpeaksPortuguese();

private:
    // The pointers are guarded: one becomes null when its probe is destroyed, so a test that
    // closes a window doesn't keep a dangling pointer in the list.
    QList<QPointer<Probe>> open(int count, QSize size = QSize(300, 150));
    std::unique_ptr<fsm::host::MainWindow> m_main;
};

void TestHost::init()
{
    m_main = std::make_unique<fsm::host::MainWindow>();
    m_main->resize(1000, 700);
    m_main->show();
    // The key test needs an active window for its focus and shortcuts. If activation times out,
    // init() fails and the test function is not run.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestHost::cleanup()
{
    // The screens are deleted while their main window still exists. subWindowList() returns a list
    // of its own, so deleting during the loop doesn't disturb the iteration.
    for (QMdiSubWindow *sub : m_main->mdiArea()->subWindowList())
        delete sub->widget();
    m_main.reset();
}

QList<QPointer<Probe>> TestHost::open(int count, QSize size)
{
    QList<QPointer<Probe>> out;
    // Titles count from 1 and the list from 0: windows.at(0) is "Janela 1". The last one opened
    // ends up active.
    for (int i = 1; i <= count; ++i) {
        auto *p = new Probe(QStringLiteral("Janela %1").arg(i), size);
        fsm::showChildWindow(p);
        out << p;
    }
    return out;
}

void TestHost::windowMenuListsTheOpenWindows()
{
    const auto windows = open(3);
    // The middle window is made active, so the check mark can't come from simply marking the first
    // or the last one opened.
    fsm::showToFront(windows.at(1));
    auto *menu = m_main->findChild<QMenu *>(QStringLiteral("mnuJanela"));
    QVERIFY(menu);
    // Gives each window entry as one string, mark and text together, such as "[x] &2 Janela 2".
    // Actions whose object name lacks the prefix are left out.
    auto items = [menu] {
        QStringList out;
        for (QAction *a : menu->actions())
            if (a->objectName().startsWith(QLatin1String("mnuJanela")))
                out << (a->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + a->text();
        return out;
    };
    // The list is filled on this signal, so it is emitted by hand instead of popping the menu up.
    emit menu->aboutToShow();
    QCOMPARE(items(), QStringList({QStringLiteral("[ ] &1 Janela 1"), QStringLiteral("[x] &2 Janela 2"),
                                   QStringLiteral("[ ] &3 Janela 3")}));
    // choosing an entry brings that window forward, minimised or not
    fsm::showMinimizedWindow(windows.at(2));
    // The number in the action's name is the entry's place in the list, here the third.
    menu->findChild<QAction *>(QStringLiteral("mnuJanela3"), Qt::FindDirectChildrenOnly)->trigger();
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), fsm::windowFrame(windows.at(2)));
    QVERIFY(!fsm::isWindowMinimized(windows.at(2)));
    // a closed window leaves the list, and the list is made anew each time the menu opens
    QVERIFY(windows.at(0)->Close());
    // The frame may leave the area only after events have run, hence the retrying compare.
    QTRY_COMPARE(m_main->mdiArea()->subWindowList().size(), 2);
    emit menu->aboutToShow();
    // The numbers follow the new places: "Janela 2" moves from &2 to &1, and "Janela 3", active
    // since it was chosen, is now &2.
    QCOMPARE(items(), QStringList({QStringLiteral("[ ] &1 Janela 2"), QStringLiteral("[x] &2 Janela 3")}));
}

// With three windows open and the third active, the keys go round: Ctrl+Tab leads from 3 to 1 and
// then to 2, and Ctrl+Shift+Tab leads back to 1.
void TestHost::nextAndPreviousWindow()
{
    const auto windows = open(3);
    QMdiArea *area = m_main->mdiArea();
    QCOMPARE(area->activeSubWindow(), fsm::windowFrame(windows.at(2)));
    // The key goes to the widget that has the focus, as a real one would. It is looked up again
    // before each key because the focus moves with the active window.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_main.get();
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(area->activeSubWindow(), fsm::windowFrame(windows.at(0)));
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_main.get();
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(area->activeSubWindow(), fsm::windowFrame(windows.at(1)));
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_main.get();
    // Qt reports Tab with Shift held as Key_Backtab, so that is the key to send.
    QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(area->activeSubWindow(), fsm::windowFrame(windows.at(0)));
}

void TestHost::cascadeAndTileStayInsideTheArea_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("tile");
    QTest::addColumn<bool>("oneMinimised");
    QTest::newRow("cascade, small windows") << 3 << QSize(300, 150) << false << false;
    // In a main window of 1000x700 these leave little room to step each window down and right, so
    // the plain offsets of a cascade could push the later ones outside.
    QTest::newRow("cascade, windows as large as the area") << 4 << QSize(950, 640) << false << false;
    QTest::newRow("cascade, many windows") << 12 << QSize(500, 300) << false << true;
    QTest::newRow("tile, three") << 3 << QSize(300, 150) << true << false;
    QTest::newRow("tile, five, one minimised") << 5 << QSize(200, 100) << true << true;
}

void TestHost::cascadeAndTileStayInsideTheArea()
{
    QFETCH(int, count);
    QFETCH(QSize, size);
    QFETCH(bool, tile);
    QFETCH(bool, oneMinimised);
    const auto windows = open(count, size);
    // The tests below use at(0) and at(1), so each data row must open at least two windows.
    if (oneMinimised)
        fsm::showMinimizedWindow(windows.at(1));
    // One window starts maximised, so the arranging has to restore it first. The next check shows
    // that this left the state of window 1 alone.
    fsm::showMaximizedWindow(windows.at(0));
    QCOMPARE(fsm::isWindowMinimized(windows.at(1)), oneMinimised);
    const QString item = tile ? QStringLiteral("mnuLadoALado") : QStringLiteral("mnuCascata");
    m_main->findChild<QAction *>(item)->trigger();
    QMdiArea *area = m_main->mdiArea();
    // Subwindows are children of the viewport, so its rect and their geometry share the same
    // coordinates.
    const QRect room = area->viewport()->rect();
    QSet<QPoint> corners;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (sub->isMinimized())
            continue;
        QVERIFY(!sub->isMaximized());
        QVERIFY2(room.contains(sub->geometry()),
                 qPrintable(QStringLiteral("%1: %2,%3 %4x%5 outside %6x%7").arg(sub->windowTitle()).arg(sub->x())
                                .arg(sub->y()).arg(sub->width()).arg(sub->height()).arg(room.width()).arg(room.height())));
        corners.insert(sub->pos());
    }
    // no two windows on the same place: each caption can be seen
    QCOMPARE(int(corners.size()), count - (oneMinimised ? 1 : 0));
}

void TestHost::qtSpeaksPortuguese()
{
    // Installed before the box is built, so that its standard buttons are created with the
    // translated texts. The mnemonic mark is stripped before comparing.
    fsm::installQtTranslations();
    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
    QCOMPARE(box.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Salvar"));
}

FSM_TEST_MAIN(TestHost)
#include "tst_host.moc"
