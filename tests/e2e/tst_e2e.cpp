// The whole road on real parts: fsm-server on loopback with the demo data, the host's
// login, the module loaded through IniProc, the elaboration screen filled by typing, and
// Confirm opening the editor of that cycle and pattern.

#include "support/hostclient.h"
#include "support/testmain.h"

#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "host/clientsettings.h"
#include "host/hostsession.h"
#include "host/mainwindow.h"
#include "platform/services/context.h"
#include "platform/services/forms.h"

#include "editor/cli_pla10101.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>

class TestE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginIniProcConfirmOpensTheEditor();
    void patternWithoutConfigurationIsRefusedByTheServer();
    void closingTheHostStopsWhereThePlannerKeepsTheEdits();
    void closingTheHostClosesTheModulesWindows();

private:
    void fillScreen(const QString &ciclo, const QString &padrao);
    bool openFirstCycleEditor();

    fsm::test::ServerProcess m_server{QStringLiteral("e2e-Senha-%1").arg(QCoreApplication::applicationPid()),
                                      QStringLiteral("e2e.sqlite")};
    std::unique_ptr<fsm::host::MainWindow> m_main;
};

void TestE2E::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    const fsm::host::ClientSettings s = fsm::test::demoClientSettings(m_server);
    // a wrong password is refused with a clear text and leaves no session behind
    fsm::host::ClientSettings wrong = s;
    wrong.password = QStringLiteral("errada");
    QVERIFY(!fsm::host::loginToServer(wrong).isEmpty());
    QVERIFY(fsm::context().SessionToken.isEmpty());

    QCOMPARE(fsm::host::loginToServer(s), QString());
    QCOMPARE(fsm::context().Operador, QStringLiteral("DIETISTA"));
    QVERIFY(!fsm::context().SessionToken.isEmpty());
    QCOMPARE(fsm::context().WebPort, m_server.port());

    m_main = std::make_unique<fsm::host::MainWindow>();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void TestE2E::cleanupTestCase()
{
    m_main.reset();
    m_server.stop();
}

void TestE2E::fillScreen(const QString &ciclo, const QString &padrao)
{
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    // the offscreen platform gives the activation to the busy indicator and not back
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setFocus();
    QTRY_VERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->hasFocus());
    elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->selectAll();
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), ciclo);
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), Qt::Key_Tab);
    QTRY_VERIFY(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->hasFocus());
    QTest::keyClicks(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), padrao);
    QTest::keyClick(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), Qt::Key_Tab);
    QTRY_VERIFY(!elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->hasFocus());
}

// The host as the first test leaves it: the module open with one editor on cycle 00001,
// pattern 00001. Opened here when a later test runs alone.
bool TestE2E::openFirstCycleEditor()
{
    if (!fsm::openFormsOf<pla::TfrmCicloCard>().isEmpty())
        return true;
    if (!m_main->openPla10100() || !pla::frmElabCiclo)
        return false;
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    if (!QTest::qWaitFor([elab] { return elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->count() > 0; }))
        return false;
    fillScreen(QStringLiteral("1"), QStringLiteral("1"));
    if (QTest::currentTestFailed())
        return false;
    elab->sbtConfirma->click();
    return QTest::qWaitFor([] { return !fsm::openFormsOf<pla::TfrmCicloCard>().isEmpty(); }, 10000);
}

void TestE2E::loginIniProcConfirmOpensTheEditor()
{
    auto &dialogs = fsm::test::dialogs();
    dialogs.reset();
    QVERIFY(m_main->openPla10100());
    QVERIFY(pla::frmElabCiclo);
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    // the screen is a child window of the host
    QVERIFY(m_main->mdiArea()->isAncestorOf(elab));
    // the first activation loaded the cost types from the real server
    QTRY_VERIFY(elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->count() > 0);
    QCOMPARE(elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->currentIndex(), 0);

    fillScreen(QStringLiteral("1"), QStringLiteral("1"));
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->text(), QStringLiteral("00001"));
    QVERIFY(!elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->text().isEmpty());  // read from CARDCICLO by SQL
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text(), QStringLiteral("00001"));
    QVERIFY(!elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text().isEmpty());  // GetServPadr on the server
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    fsm::test::keepShot(*m_main, QStringLiteral("fsm-host-e2e"));

    elab->sbtConfirma->click();
    // nothing stays connected between user actions
    QCOMPARE(elab->netElabCiclo->Connected(), false);
    QCOMPARE(elab->stlConexoes.filter(QStringLiteral("netElabCiclo=")), QStringList{QStringLiteral("netElabCiclo=0")});
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    pla::TfrmCicloCard *editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        for (QWidget *f : fsm::openForms()) {
            auto *e = qobject_cast<pla::TfrmCicloCard *>(f);
            if (e && e->stCdCardCiclo == QLatin1String("00001") && e->stCdPadCiclo == QLatin1String("00001"))
                editor = e;
        }
        return editor != nullptr;
    }(), 10000);
    QVERIFY(m_main->mdiArea()->isAncestorOf(editor));
    // the elaboration screen waits minimised while its editor works
    QVERIFY(fsm::isWindowMinimized(elab));
    QTest::qWait(200);
    fsm::test::keepShot(*m_main, QStringLiteral("fsm-host-editor"));
}

void TestE2E::patternWithoutConfigurationIsRefusedByTheServer()
{
    auto &dialogs = fsm::test::dialogs();
    dialogs.reset();
    QVERIFY(m_main->openPla10100());
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    QVERIFY(elab);
    fillScreen(QStringLiteral("1"), QStringLiteral("4"));
    QCOMPARE(elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text(), QStringLiteral("00004"));
    elab->sbtConfirma->click();
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error),
             QStringList{QStringLiteral("Não existe configuração de cardápio cadastrado para o padrão de ciclo informado.")});
}

// An editor whose planner answers Cancelar to the save question keeps the whole host open:
// the elaboration screen and the editor stay as they were.
void TestE2E::closingTheHostStopsWhereThePlannerKeepsTheEdits()
{
    QVERIFY(openFirstCycleEditor());
    auto &dialogs = fsm::test::dialogs();
    dialogs.reset();
    const QList<pla::TfrmCicloCard *> editors = fsm::openFormsOf<pla::TfrmCicloCard>();
    QCOMPARE(editors.size(), 1);
    pla::TfrmCicloCard *editor = editors.first();
    QVERIFY(editor->cdsCompCardCache.recordCount() > 0);
    editor->cdsCompCardCache.first();
    editor->cdsCompCardCache.edit();
    editor->cdsCompCardCache.setValue(QStringLiteral("VRPECONSCARDCICLO"), 55.0);
    editor->cdsCompCardCache.post();
    const int windows = int(m_main->mdiArea()->subWindowList().size());
    dialogs.answer(fsm::mrCancel);
    QVERIFY(!m_main->close());
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Deseja gravar as alterações do cardápio?")});
    QVERIFY(m_main->isVisible());
    QCOMPARE(int(m_main->mdiArea()->subWindowList().size()), windows);
    QVERIFY(pla::frmElabCiclo);
    QVERIFY(pla::boElabCriado);
    QCOMPARE(fsm::openFormsOf<pla::TfrmCicloCard>(), editors);
    QCOMPARE(editor->cdsCompCardCache.changeCount(), 1);
    // nothing left unsaved for the close that follows
    editor->cdsCompCardCache.cancelUpdates();
}

void TestE2E::closingTheHostClosesTheModulesWindows()
{
    QVERIFY(openFirstCycleEditor());
    QVERIFY(pla::frmElabCiclo);
    QVERIFY(m_main->close());
    QVERIFY(!m_main->isVisible());
    QTRY_VERIFY(!pla::frmElabCiclo);
    QVERIFY(!pla::boElabCriado);
    QTRY_VERIFY(fsm::openForms().isEmpty());
}

FSM_TEST_MAIN(TestE2E)
#include "tst_e2e.moc"
