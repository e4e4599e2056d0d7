#include "mainwindow.h"

#include "platform/services/context.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenuBar>
#include <QStatusBar>

namespace fsm::host {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), m_pla10100(ModuleLoader::besideExecutable(QStringLiteral("libpla10100.so")))
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("FSM — Gestão de Alimentação"));
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("mdiPrincipal"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setBackground(QColor(0x5a, 0x6e, 0x82));
    setCentralWidget(m_mdiArea);
    // the module's screens become children of this area
    fsm::setMdiArea(m_mdiArea);

    QMenu *mnuSistema = menuBar()->addMenu(QStringLiteral("&Sistema"));
    QAction *actSair = mnuSistema->addAction(QStringLiteral("&Sair"));
    actSair->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
    connect(actSair, &QAction::triggered, this, &QWidget::close);

    QMenu *mnuModulos = menuBar()->addMenu(QStringLiteral("&Módulos"));
    QAction *actPla = mnuModulos->addAction(QStringLiteral("&Planejamento — Elaboração do Ciclo"));
    actPla->setObjectName(QStringLiteral("mnuPla10100"));
    actPla->setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
    fsm::connectEvent(actPla, &QAction::triggered, this, [this](bool) { mnuPla10100Click(); });

    QMenu *mnuJanela = menuBar()->addMenu(QStringLiteral("&Janela"));
    connect(mnuJanela->addAction(QStringLiteral("&Cascata")), &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
    connect(mnuJanela->addAction(QStringLiteral("&Lado a lado")), &QAction::triggered, m_mdiArea, &QMdiArea::tileSubWindows);
    mnuJanela->addSeparator();
    connect(mnuJanela->addAction(QStringLiteral("&Próxima")), &QAction::triggered, m_mdiArea, &QMdiArea::activateNextSubWindow);

    QMenu *mnuAjuda = menuBar()->addMenu(QStringLiteral("A&juda"));
    fsm::connectEvent(mnuAjuda->addAction(QStringLiteral("&Sobre")), &QAction::triggered, this,
                      [this](bool) { mnuSobreClick(); });

    m_lblStatus = new QLabel(this);
    statusBar()->addPermanentWidget(m_lblStatus);
    updateStatus();
    resize(1200, 800);
}

MainWindow::~MainWindow()
{
    // the module's windows go before the area they live in
    fsm::setMdiArea(nullptr);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // in the order they were opened, so a module's first screen closes the screens it
    // opened itself; the first window that refuses (its planner kept unsaved work) stops the
    // close and the windows after it stay open
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow *w : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        windows << w;
    for (const QPointer<QMdiSubWindow> &w : std::as_const(windows)) {
        if (!w || !m_mdiArea->subWindowList().contains(w.data()))
            continue;  // closed meanwhile by another window's close
        if (!w->close()) {
            e->ignore();
            return;
        }
    }
    if (!m_mdiArea->subWindowList().isEmpty()) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

void MainWindow::updateStatus()
{
    const auto &c = fsm::context();
    if (c.Operador.isEmpty()) {
        m_lblStatus->setText(QStringLiteral("Servidor %1:%2").arg(c.WebURL).arg(c.WebPort));
        return;
    }
    const QString name = c.NmOperador.isEmpty() ? c.Operador : QStringLiteral("%1 — %2").arg(c.Operador, c.NmOperador);
    m_lblStatus->setText(QStringLiteral("Operador: %1   Filial: %2   Servidor: %3:%4")
                             .arg(name, c.FiliProc, c.WebURL).arg(c.WebPort));
}

bool MainWindow::openPla10100()
{
    const QString error = m_pla10100.enter();
    if (error.isEmpty())
        return true;
    fsm::MessageDlg(error, fsm::MsgKind::Error);
    return false;
}

void MainWindow::mnuPla10100Click()
{
    openPla10100();
}

void MainWindow::mnuSobreClick()
{
    fsm::ShowInfo(QStringLiteral("FSM — Gestão de Alimentação\nPlanejamento de cardápio do ciclo (PLA10100)"));
}

} // namespace fsm::host
