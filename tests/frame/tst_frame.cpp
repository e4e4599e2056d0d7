// The module's frame: entering through IniProc, the single elaboration screen, the shared
// connection count under nested, failing and unmatched calls, KeepConnected, the
// before-connect handler, and the editors the elaboration screen opens and closes.

#include "elaboration/elabfixture.h"

#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "frame/modulecontext.h"
#include "platform/services/forms.h"

#include "editor/cli_pla10101.h"

#include "platform/widgets/dateedit.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"

#include <QComboBox>
#include <QMainWindow>
#include <QSignalSpy>
#include <QMdiArea>

using fsm::test::FakeServer;
using elabtest::countLine;

// Drives the elaboration screen and its editors inside a real main window while a fake server
// answers the calls and counts connections opened and closed. QtTest runs init() before each test
// and cleanup() after it, so every test starts with a new server and no open form, while the main
// window and lookup database made in initTestCase() serve them all. Most tests go through
// openElab(), which enters by IniProc() and waits until the screen is ready; those about editors
// then use confirm() and look at the result through editors(). Connection checks compare three
// things: the count line in stlConexoes, the connection's own state and the server's open and
// close counters.
class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void pivotMemoryLimit_data();
    void pivotMemoryLimit();
    void initTestCase();
    void init();
    void cleanup();

    void iniProcShowsTheOneScreenAgain();
    void nestedReferencesConnectOnce();
    void failingCallReleasesItsReference();
    void failedConnectTakesNoReference();
    void releaseWithoutReferenceStaysAtZero();
    void keepConnectedHoldsOneReference();
    void beforeConnectReadsTheContextAtEachConnect();
    void closingTheScreenDisconnectsWhateverTheCount();
    void oneEditorPerCycleAndPattern();
    void closingTheScreenClosesItsEditors();
    void editorClosedByItselfRestoresTheScreen();
    void editorOpensWithTheFocusInItsGrid();
    void contextReadsTheScreenWhenAsked();

private:
    pla::TfrmElabCiclo *openElab();
    QList<QWidget *> editors() const;
    void confirm(pla::TfrmElabCiclo *elab, const QString &ciclo, const QString &padrao);

    // Declared first, so destroyed last: the folder holding the lookup database is removed only
    // after the server and the main window are gone.
    QTemporaryDir m_dir;
    QString m_database;
    std::unique_ptr<QMainWindow> m_main;
    std::unique_ptr<FakeServer> m_server;
};

// Runs once, before all tests. The MDI area has to be registered before any screen is opened,
// since the screens are expected to appear inside it. The window must also be active here, because
// openElab() later hands the activation back to it.
void TestFrame::initTestCase()
{
    m_database = elabtest::createLookupDatabase(m_dir.path());
    m_main = std::make_unique<QMainWindow>();
    auto *mdi = new QMdiArea(m_main.get());
    m_main->setCentralWidget(mdi);
    m_main->resize(1100, 760);
    fsm::setMdiArea(mdi);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

// A new server for each test means its call lists and open and close counters hold nothing from
// the test before. GetCardapio gets its own handler on top of the common script, so that an editor
// can load an empty menu.
void TestFrame::init()
{
    elabtest::loggedInContext(m_database);
    m_server = std::make_unique<FakeServer>();
    elabtest::scriptServer(*m_server);
    m_server->on(QStringLiteral("GetCardapio"), [](const FakeServer::Call &) { return elabtest::emptyCardapio(); });
    fsm::test::dialogs().reset();
}

// The elaboration screen goes first because closing it also closes its editors; the loop then
// takes whatever is left. The server is dropped last, as closing a screen can still disconnect
// from it.
void TestFrame::cleanup()
{
    if (pla::frmElabCiclo)
        elabtest::closeForm(pla::frmElabCiclo);
    for (QWidget *f : fsm::openForms())
        elabtest::closeForm(f);
    // Objects released with deleteLater() are destroyed only when their DeferredDelete event is
    // delivered, which plain event processing does not ensure. Sending those events by hand lets
    // the checks below see the final state, and keeps a dying screen out of the next test.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(fsm::openForms().isEmpty());
    QVERIFY(!pla::frmElabCiclo);
    QVERIFY(!pla::boElabCriado);
    m_server.reset();
}

// Returns null when the screen does not appear, when its three cost types are not loaded within
// five seconds, or when the main window does not become active again. QVERIFY cannot be used here
// because it expands to a return without a value, so each caller has to check the pointer with
// QVERIFY itself before using it.
pla::TfrmElabCiclo *TestFrame::openElab()
{
    IniProc();
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    if (!elab)
        return nullptr;
    // the first activation has loaded the cost types
    if (!QTest::qWaitFor([elab] { return elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->count() == 3; }, 5000))
        return nullptr;
    // the offscreen platform hands the activation to every window shown, the busy
    // indicator's too, and gives it back to nobody
    m_main->activateWindow();
    if (!QTest::qWaitForWindowActive(m_main.get()))
        return nullptr;
    return elab;
}

// Picks the editors by class name, which for inherits() must carry the namespace. The order is
// that of openForms().
QList<QWidget *> TestFrame::editors() const
{
    QList<QWidget *> out;
    for (QWidget *f : fsm::openForms())
        if (f->inherits("pla::TfrmCicloCard"))
            out << f;
    return out;
}

// Fills in cycle and pattern as a user would and clicks the confirm button. It does not wait for
// the editor, so callers follow it with a QTRY check on editors().
void TestFrame::confirm(pla::TfrmElabCiclo *elab, const QString &ciclo, const QString &padrao)
{
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(ciclo);
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText(padrao);
    elab->sbtConfirma->click();
}

void TestFrame::iniProcShowsTheOneScreenAgain()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    QVERIFY(pla::boElabCriado);
    QVERIFY(qobject_cast<QMdiArea *>(m_main->centralWidget())->isAncestorOf(elab));
    // Minimized first, so that the second IniProc() has something visible to do: it must restore
    // this screen as well as leave the pointer unchanged.
    fsm::showMinimizedWindow(elab);
    QVERIFY(fsm::isWindowMinimized(elab));

    IniProc();
    QCOMPARE(pla::frmElabCiclo, elab);
    QVERIFY(!fsm::isWindowMinimized(elab));
    // Counted over the open forms because a stray second screen would not show in the pointer
    // comparison above.
    int screens = 0;
    for (QWidget *f : fsm::openForms())
        screens += qobject_cast<pla::TfrmElabCiclo *>(f) ? 1 : 0;
    QCOMPARE(screens, 1);
    // the cost types are loaded once, at the first activation only
    QCOMPARE(m_server->callsOf(QStringLiteral("ListaTipoCusto")).size(), 1);
}

// Only the step from 0 to 1 may open the connection and only the step from 1 to 0 may close it.
// The direct calls go 1, 2, 1, 0 and give one open and one close; the nested ServerRef blocks
// repeat the same path, bringing both totals to 2.
void TestFrame::nestedReferencesConnectOnce()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    fsm::TNetConnection *net = elab->netElabCiclo;
    QVERIFY(!net->Connected());
    // Opening the screen has already used the server to load the cost types, so the counters are
    // compared as differences from this point.
    const int opens = m_server->opens(), closes = m_server->closes();

    elab->ConnectServer(net, true);
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=1"));
    elab->ConnectServer(net, true);
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=2"));
    QCOMPARE(m_server->opens() - opens, 1);
    elab->ConnectServer(net, false);
    QVERIFY(net->Connected());
    QCOMPARE(m_server->closes() - closes, 0);
    elab->ConnectServer(net, false);
    QVERIFY(!net->Connected());
    QCOMPARE(m_server->opens() - opens, 1);
    QCOMPARE(m_server->closes() - closes, 1);
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=0"));

    // the same through ServerRef around real calls, nested
    {
        // A ServerRef takes its reference when constructed and gives it back when destroyed. The
        // braces therefore decide when the count falls, and the checks have to stand inside or
        // just after them.
        pla::ServerRef outer;
        outer.call(QStringLiteral("GetServPadr"), {QStringLiteral("T"), QStringLiteral("00012")});
        {
            pla::ServerRef inner;
            QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=2"));
            inner.call(QStringLiteral("GetServPadr"), {QStringLiteral("T"), QStringLiteral("00001")});
        }
        QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=1"));
        QVERIFY(net->Connected());
    }
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=0"));
    QVERIFY(!net->Connected());
    QCOMPARE(m_server->opens() - opens, 2);
    QCOMPARE(m_server->closes() - closes, 2);
}

void TestFrame::failingCallReleasesItsReference()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    // One failure for each pass of the loop below: an error answered by the server and a failure
    // of the transport itself. Both must unwind in the same way.
    m_server->fail(QStringLiteral("GetServPadr"), -32603, QStringLiteral("Falha interna"));
    m_server->failTransport(QStringLiteral("GetServPadr"), QStringLiteral("Servidor não respondeu."));
    {
        // The outer reference keeps the count at 1, so a failing inner call must bring it from 2
        // back to 1 without closing the connection. A lost release would leave 2; a double one
        // would leave 0 and cut off the outer user.
        pla::ServerRef outer;
        for (int i = 0; i < 2; ++i) {
            bool raised = false;
            try {
                pla::ServerRef inner;
                inner.call(QStringLiteral("GetServPadr"), {QStringLiteral("T"), QStringLiteral("00012")});
            } catch (const std::exception &) {
                raised = true;
            }
            QVERIFY(raised);
            QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=1"));
            QVERIFY(elab->netElabCiclo->Connected());
        }
    }
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=0"));
    QVERIFY(!elab->netElabCiclo->Connected());

    // a failing call in a screen's handler ends the event and leaves the count balanced
    m_server->fail(QStringLiteral("GetServPadr"), -32603, QStringLiteral("Falha interna"));
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(QStringLiteral("00012"));
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText(QStringLiteral("00001"));
    // runEvent() returns false when the handler ended by an exception, so the failure is seen here
    // without a try block.
    QVERIFY(!fsm::runEvent([&] { elab->Vd_CdServPadr(true); }));
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=0"));
    QVERIFY(!elab->netElabCiclo->Connected());
}

// The count must stay at 0 when the connection cannot be opened. Were it left at 1, the next
// ServerRef would take the connection for open, go to 2 and never connect; the second half of the
// test makes that next call.
void TestFrame::failedConnectTakesNoReference()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    m_server->failOpen(QStringLiteral("Conexão recusada."));
    bool raised = false;
    try {
        pla::ServerRef ref;
        ref.call(QStringLiteral("GetServPadr"), {QStringLiteral("T"), QStringLiteral("00012")});
    } catch (const std::exception &) {
        raised = true;
    }
    QVERIFY(raised);
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=0"));
    QVERIFY(!elab->netElabCiclo->Connected());
    // the next call connects normally
    {
        pla::ServerRef ref;
        ref.call(QStringLiteral("GetServPadr"), {QStringLiteral("T"), QStringLiteral("00012")});
        QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=1"));
        QVERIFY(elab->netElabCiclo->Connected());
    }
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=0"));
}

// Two releases too many must not push the count below zero. At -2, the following take would only
// reach -1 and the connection would no longer match its count; here it has to reach 1 and connect.
void TestFrame::releaseWithoutReferenceStaysAtZero()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    elab->ConnectServer(elab->netElabCiclo, false);
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=0"));
    elab->ConnectServer(elab->netElabCiclo, false);
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=0"));
    QVERIFY(!elab->netElabCiclo->Connected());
    elab->ConnectServer(elab->netElabCiclo, true);
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=1"));
    QVERIFY(elab->netElabCiclo->Connected());
    elab->ConnectServer(elab->netElabCiclo, false);
    // one line per connection, however often it went through
    QCOMPARE(elab->stlConexoes.filter(QStringLiteral("netElabCiclo=")).size(), 1);
}

void TestFrame::keepConnectedHoldsOneReference()
{
    // Set before the screen opens, because the lasting reference is already expected to be there
    // once openElab() returns.
    fsm::context().KeepConnected = true;
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=1"));
    QVERIFY(elab->netElabCiclo->Connected());
    const int opens = m_server->opens();
    // Each validation makes a server call and must come back to a count of 1, not 0. With the
    // lasting reference in place the three calls share one connection, so the open counter does
    // not move.
    for (int i = 0; i < 3; ++i) {
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(QStringLiteral("00012"));
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText(QStringLiteral("00001"));
        QVERIFY(fsm::runEvent([&] { elab->Vd_CdServPadr(true); }));
    }
    QCOMPARE(m_server->callsOf(QStringLiteral("GetServPadr")).size(), 3);
    QCOMPARE(m_server->opens(), opens);  // no reconnect between the calls
    QCOMPARE(countLine(elab->stlConexoes, "netElabCiclo"), QStringLiteral("netElabCiclo=1"));
    QVERIFY(elab->netElabCiclo->Connected());

    fsm::TNetConnection *net = elab->netElabCiclo;
    // The spy is set up before closing and its record is read afterwards, so the test need not
    // touch a connection that may have gone with its screen. The last recorded change must be to
    // false.
    QSignalSpy disconnected(net, &fsm::TNetConnection::connectedChanged);
    elabtest::closeForm(elab);
    QVERIFY(!disconnected.isEmpty());
    QCOMPARE(disconnected.last().at(0).toBool(), false);
}

// Host and port are changed twice while the screen stays open. Each ServerRef sits in its own
// block so that the count returns to 0 in between: only a new connect reads the context again, and
// a connection still held would go on using the first host.
void TestFrame::beforeConnectReadsTheContextAtEachConnect()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    fsm::context().WebURL = QStringLiteral("10.0.0.5");
    fsm::context().WebPort = 9101;
    {
        pla::ServerRef ref;
        ref.call(QStringLiteral("GetServPadr"), {QStringLiteral("T"), QStringLiteral("00012")});
    }
    QCOMPARE(m_server->lastCall(QStringLiteral("GetServPadr"))->host, QStringLiteral("10.0.0.5"));
    QCOMPARE(m_server->lastCall(QStringLiteral("GetServPadr"))->port, 9101);
    fsm::context().WebURL = QStringLiteral("10.0.0.6");
    fsm::context().WebPort = 9102;
    {
        pla::ServerRef ref;
        ref.call(QStringLiteral("GetServPadr"), {QStringLiteral("T"), QStringLiteral("00012")});
    }
    QCOMPARE(m_server->lastCall(QStringLiteral("GetServPadr"))->host, QStringLiteral("10.0.0.6"));
    QCOMPARE(m_server->lastCall(QStringLiteral("GetServPadr"))->port, 9102);
    QCOMPARE(elab->netElabCiclo->Host, QStringLiteral("10.0.0.6"));
    QCOMPARE(elab->netCustProd->ServerName, QStringLiteral("Cus00000.rdmCustProd"));
    QCOMPARE(m_server->lastCall(QStringLiteral("GetServPadr"))->server, QStringLiteral("Pla10100.rdmCicloCard"));
}

// Two references are left open on purpose. Releasing one of them would not disconnect, so closing
// the screen has to drop the connection itself, and exactly once.
void TestFrame::closingTheScreenDisconnectsWhateverTheCount()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    elab->ConnectServer(elab->netElabCiclo, true);
    elab->ConnectServer(elab->netElabCiclo, true);
    const int closes = m_server->closes();
    elabtest::closeForm(elab);
    QTest::qWait(0);
    QCOMPARE(m_server->closes() - closes, 1);
    QVERIFY(!pla::boElabCriado);
}

void TestFrame::oneEditorPerCycleAndPattern()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    confirm(elab, QStringLiteral("00012"), QStringLiteral("00001"));
    QTRY_COMPARE(editors().size(), 1);
    auto *first = qobject_cast<pla::TfrmCicloCard *>(editors().at(0));
    // Waited for, since the editor can already be among the open forms before its codes are filled
    // in.
    QTRY_COMPARE(first->stCdCardCiclo, QStringLiteral("00012"));
    QCOMPARE(first->stCdPadCiclo, QStringLiteral("00001"));
    QVERIFY(fsm::isWindowMinimized(elab));

    // the same pair again: the open editor comes forward, no second one
    fsm::showNormalWindow(elab);
    confirm(elab, QStringLiteral("00012"), QStringLiteral("00001"));
    // A plain wait, because the count is already 1 and a QTRY check would pass at once, before a
    // wrongly opened second editor had time to appear.
    QTest::qWait(50);
    QCOMPARE(editors().size(), 1);
    // Confirming the same pair still calls Gera_Cardapio again; only the second editor is spared.
    QCOMPARE(m_server->callsOf(QStringLiteral("Gera_Cardapio")).size(), 2);

    // another pattern: a second editor
    confirm(elab, QStringLiteral("00012"), QStringLiteral("00002"));
    QTRY_COMPARE(editors().size(), 2);
    QCOMPARE(m_server->callsOf(QStringLiteral("Gera_Cardapio")).last().params,
             (QJsonArray{QStringLiteral("00012"), QStringLiteral("00002"), QStringLiteral("DIETISTA")}));
}

void TestFrame::closingTheScreenClosesItsEditors()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    confirm(elab, QStringLiteral("00012"), QStringLiteral("00001"));
    confirm(elab, QStringLiteral("00012"), QStringLiteral("00002"));
    QTRY_COMPARE(editors().size(), 2);
    // Guarded pointers, as the editors are destroyed during the test and a QPointer turns null
    // when its object goes.
    QList<QPointer<pla::TfrmCicloCard>> open;
    for (QWidget *e : editors())
        open << qobject_cast<pla::TfrmCicloCard *>(e);
    QVERIFY(fsm::isWindowMinimized(elab));
    // the order the editors close in, and whether either brought the closing screen back
    QStringList closed;
    for (const auto &e : open) {
        // The flag must be false while the editor is simply open. It is expected to be true by the
        // time the elaboration screen closes the editor, which is what the handler below looks at.
        QVERIFY(!e->boFechaPelaElab);
        pla::TfrmCicloCard *editor = e.data();
        // Records the pattern of each editor as it closes. The bare code, such as 00002, means the
        // elaboration screen was still minimized and the flag was set; otherwise " re-shown" is
        // added and the comparison at the end fails with the culprit named.
        connect(editor, &fsm::TScreenBase::screenClosed, this, [&closed, editor, elab] {
            closed << editor->stCdPadCiclo + (fsm::isWindowMinimized(elab) && editor->boFechaPelaElab ? "" : " re-shown");
        });
    }
    elabtest::closeForm(elab);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(editors().size(), 0);
    QVERIFY(!pla::boElabCriado);
    // the last opened first; neither brought the closing screen back
    QCOMPARE(closed, (QStringList{QStringLiteral("00002"), QStringLiteral("00001")}));
    QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList());
}

// The counterpart of closing from the elaboration screen: here the user closes the editor alone,
// so the minimized screen must come back, as the same object and visible.
void TestFrame::editorClosedByItselfRestoresTheScreen()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    confirm(elab, QStringLiteral("00012"), QStringLiteral("00001"));
    QTRY_COMPARE(editors().size(), 1);
    QVERIFY(fsm::isWindowMinimized(elab));
    elabtest::closeForm(editors().at(0));
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(editors().size(), 0);
    QCOMPARE(pla::frmElabCiclo, elab);
    QVERIFY(!fsm::isWindowMinimized(elab));
    QVERIFY(elab->isVisible());
}

// Enter, the arrows and the copy keys go to the grid as soon as the editor is on screen,
// not to a button of its tool bar.
void TestFrame::editorOpensWithTheFocusInItsGrid()
{
    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    confirm(elab, QStringLiteral("00012"), QStringLiteral("00001"));
    QTRY_COMPARE(editors().size(), 1);
    auto *editor = qobject_cast<pla::TfrmCicloCard *>(editors().at(0));
    QTRY_VERIFY(editor->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")));
    // focusWidget() gives the child that holds or would get the focus within this window, so the
    // check does not depend on which window the platform has made active. The cast gives QCOMPARE
    // two values of the same type.
    QTRY_COMPARE(editor->focusWidget(), static_cast<QWidget *>(editor->findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))));
}

// The expected limits are the physical memory plus half the swap, rounded down, and capped at
// 2147483647, the largest signed 32-bit value. For the first row, 501 / 2 gives 250 and 1000 + 250
// gives 1250; for the second, 2000000000 + 500000000 exceeds the cap.
void TestFrame::pivotMemoryLimit_data()
{
    QTest::addColumn<quint64>("physical");
    QTest::addColumn<quint64>("swap");
    QTest::addColumn<qint64>("limit");
    // The largest unsigned 64-bit value. Read as signed it would be -1, and adding half of it
    // again would overflow, yet the limit must still come out as the cap.
    const quint64 all = ~quint64(0);
    QTest::newRow("small") << quint64(1000) << quint64(501) << qint64(1250);
    QTest::newRow("sum capped") << quint64(2000000000) << quint64(1000000000) << qint64(2147483647);
    QTest::newRow("physical over the cap") << quint64(8000000000ULL) << quint64(0) << qint64(2147483647);
    QTest::newRow("all bits set") << all << all << qint64(2147483647);
    QTest::newRow("no swap") << quint64(4096) << quint64(0) << qint64(4096);
}

void TestFrame::pivotMemoryLimit()
{
    QFETCH(quint64, physical);
    QFETCH(quint64, swap);
    QFETCH(qint64, limit);
    QCOMPARE(pla::PivotMemoryLimit(physical, swap), limit);
}

// A screen takes the context when it opens and reads it later: it sees the values the
// elaboration screen shows then, not those of its opening.
void TestFrame::contextReadsTheScreenWhenAsked()
{
    // Made before any screen is open and never assigned again. Without a screen it must answer
    // with empty values and a null connection instead of reaching for a form that is not there.
    const pla::ModuleContext contexto;
    QVERIFY(!contexto.isOpen());
    QCOMPARE(contexto.cdCiclo(), QString());
    QCOMPARE(contexto.tipoCusto(), 0);
    QCOMPARE(contexto.connection(), nullptr);

    pla::TfrmElabCiclo *elab = openElab();
    QVERIFY(elab);
    QVERIFY(contexto.isOpen());
    auto *ciclo = elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"));
    auto *filial = elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"));
    auto *refer = elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"));
    auto *tipo = elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"));
    QVERIFY(ciclo && filial && refer && tipo);
    ciclo->setText(QStringLiteral("00001"));
    filial->setText(QStringLiteral("0002"));
    refer->setDate(QDate(2026, 3, 2));
    tipo->setCurrentIndex(0);
    QCOMPARE(contexto.cdCiclo(), QStringLiteral("00001"));
    QCOMPARE(contexto.cdFiliCust(), QStringLiteral("0002"));
    QCOMPARE(contexto.dtRefer(), QDate(2026, 3, 2));
    // Kept to compare with the values after the change. Index 0 and index 2 are the first and last
    // of the three cost types openElab() waited for, so both the code and the name must differ.
    const int primeiro = contexto.tipoCusto();
    const QString nomePrimeiro = contexto.nmTipoCusto();

    // Every field gets a second value, so an answer remembered from the first reading would fail
    // here.
    ciclo->setText(QStringLiteral("00007"));
    filial->setText(QStringLiteral("0003"));
    refer->setDate(QDate(2026, 4, 1));
    tipo->setCurrentIndex(2);
    QCOMPARE(contexto.cdCiclo(), QStringLiteral("00007"));
    QCOMPARE(contexto.cdFiliCust(), QStringLiteral("0003"));
    QCOMPARE(contexto.dtRefer(), QDate(2026, 4, 1));
    QCOMPARE(contexto.nmTipoCusto(), tipo->itemText(2));
    QVERIFY(contexto.tipoCusto() != primeiro);
    QVERIFY(contexto.nmTipoCusto() != nomePrimeiro);
    QCOMPARE(contexto.connection(), elab->netElabCiclo);
}

FSM_TEST_MAIN(TestFrame)
#include "tst_frame.moc"
