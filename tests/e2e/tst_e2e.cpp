// The whole road on real parts: fsm-server on loopback with the demo data, the host's
// login, the module loaded through IniProc, the elaboration screen filled by typing, and
// Confirm opening the editor of that cycle and pattern.

#include "support/testmain.h"

#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "host/clientsettings.h"
#include "host/hostsession.h"
#include "host/mainwindow.h"
#include "platform/context.h"
#include "platform/forms.h"

#include "editor/cli_pla10101.h"

#include <httplib.h>

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

} // namespace

class TestE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginIniProcConfirmOpensTheEditor();
    void patternWithoutConfigurationIsRefusedByTheServer();
    void closingTheHostClosesTheModulesWindows();

private:
    void fillScreen(const QString &ciclo, const QString &padrao);

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    QString m_database;
    const QString m_password = QStringLiteral("e2e-Senha-%1").arg(QCoreApplication::applicationPid());
    std::unique_ptr<fsm::host::MainWindow> m_main;
};

void TestE2E::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_database = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("e2e.sqlite"));
    const QString bin = qEnvironmentVariable("FSM_BIN_DIR", QCoreApplication::applicationDirPath());
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freeLoopbackPort();
        QVERIFY(m_port > 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FSM_DEMO_PASSWORD"), m_password);
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(bin + QStringLiteral("/fsm-server"),
                       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                        QStringLiteral("--database"), m_database, QStringLiteral("--demo")});
        QVERIFY2(m_server.waitForStarted(10000), qPrintable(m_server.errorString()));
        httplib::Client probe("127.0.0.1", m_port);
        probe.set_connection_timeout(0, 200000);
        bool up = false;
        for (int i = 0; i < 600 && m_server.state() == QProcess::Running; ++i) {
            auto r = probe.Get("/health");
            if (r && r->status == 200) {
                up = true;
                break;
            }
            QTest::qWait(100);
        }
        if (up)
            break;
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    QVERIFY2(m_server.state() == QProcess::Running, "fsm-server did not start");

    fsm::host::ClientSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_port;
    s.operador = QStringLiteral("DIETISTA");
    s.password = m_password;
    s.database = m_database;
    // a wrong password is refused with a clear text and leaves no session behind
    fsm::host::ClientSettings wrong = s;
    wrong.password = QStringLiteral("errada");
    QVERIFY(!fsm::host::loginToServer(wrong).isEmpty());
    QVERIFY(fsm::context().SessionToken.isEmpty());

    QCOMPARE(fsm::host::loginToServer(s), QString());
    QCOMPARE(fsm::context().Operador, QStringLiteral("DIETISTA"));
    QVERIFY(!fsm::context().SessionToken.isEmpty());
    QCOMPARE(fsm::context().WebPort, m_port);

    m_main = std::make_unique<fsm::host::MainWindow>();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void TestE2E::cleanupTestCase()
{
    m_main.reset();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void TestE2E::fillScreen(const QString &ciclo, const QString &padrao)
{
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    // the offscreen platform gives the activation to the busy indicator and not back
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    elab->medCdCiclo->setFocus();
    QTRY_VERIFY(elab->medCdCiclo->hasFocus());
    elab->medCdCiclo->selectAll();
    QTest::keyClicks(elab->medCdCiclo, ciclo);
    QTest::keyClick(elab->medCdCiclo, Qt::Key_Tab);
    QTRY_VERIFY(elab->medPadServ->hasFocus());
    QTest::keyClicks(elab->medPadServ, padrao);
    QTest::keyClick(elab->medPadServ, Qt::Key_Tab);
    QTRY_VERIFY(!elab->medPadServ->hasFocus());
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
    QTRY_VERIFY(elab->cbbTipoCust->count() > 0);
    QCOMPARE(elab->cbbTipoCust->currentIndex(), 0);

    fillScreen(QStringLiteral("1"), QStringLiteral("1"));
    QCOMPARE(elab->medCdCiclo->text(), QStringLiteral("00001"));
    QVERIFY(!elab->edtNmCiclo->text().isEmpty());  // read from CARDCICLO by SQL
    QCOMPARE(elab->medPadServ->text(), QStringLiteral("00001"));
    QVERIFY(!elab->edtNmServico->text().isEmpty());  // GetServPadr on the server
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    QVERIFY(m_main->grab().save(QDir::temp().filePath(QStringLiteral("fsm-host-e2e.png"))));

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
    QVERIFY(m_main->grab().save(QDir::temp().filePath(QStringLiteral("fsm-host-editor.png"))));
}

void TestE2E::patternWithoutConfigurationIsRefusedByTheServer()
{
    auto &dialogs = fsm::test::dialogs();
    dialogs.reset();
    QVERIFY(m_main->openPla10100());
    pla::TfrmElabCiclo *elab = pla::frmElabCiclo;
    QVERIFY(elab);
    fillScreen(QStringLiteral("1"), QStringLiteral("4"));
    QCOMPARE(elab->medPadServ->text(), QStringLiteral("00004"));
    elab->sbtConfirma->click();
    QCOMPARE(dialogs.texts(fsm::MsgKind::Error),
             QStringList{QStringLiteral("Não existe configuração de cardápio cadastrado para o padrão de ciclo informado.")});
}

void TestE2E::closingTheHostClosesTheModulesWindows()
{
    QVERIFY(pla::frmElabCiclo);
    QVERIFY(m_main->close());
    QVERIFY(!m_main->isVisible());
    QTRY_VERIFY(!pla::frmElabCiclo);
    QVERIFY(!pla::boElabCriado);
    QTRY_VERIFY(fsm::openForms().isEmpty());
}

FSM_TEST_MAIN(TestE2E)
#include "tst_e2e.moc"
