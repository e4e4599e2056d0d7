/*
 * Holds the modules' windows in one MDI area and ties the menus to them. The constructor registers
 * the area through setMdiArea, so the screens a module opens land in it, and openPla10100 enters
 * the module through its ModuleLoader. The Janela menu is rebuilt from the area's window list when
 * it is about to show, and closeEvent walks the same list to let the windows close or refuse in
 * turn. The status label is a snapshot of the shared context, so updateStatus has to run again
 * after that context changes.
 */
#include "mainwindow.h"

#include "platform/services/context.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"
#include "platform/services/help.h"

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

// The loader gets just the path here; the library is loaded on the first openPla10100, so a
// missing module doesn't keep the main window from opening.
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

    m_mnuJanela = menuBar()->addMenu(QStringLiteral("&Janela"));
    m_mnuJanela->setObjectName(QStringLiteral("mnuJanela"));
    auto windowAction = [this](const char *name, const QString &text, void (*run)()) {
        QAction *a = m_mnuJanela->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        fsm::connectEvent(a, &QAction::triggered, this, [run](bool) { run(); });
        return a;
    };
    windowAction("mnuCascata", QStringLiteral("&Cascata"), &fsm::cascadeChildWindows);
    windowAction("mnuLadoALado", QStringLiteral("&Lado a lado"), &fsm::tileChildWindows);
    m_mnuJanela->addSeparator();
    QAction *next = m_mnuJanela->addAction(QStringLiteral("&Próxima"));
    next->setObjectName(QStringLiteral("mnuProxima"));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    fsm::connectEvent(next, &QAction::triggered, this, [this](bool) { m_mdiArea->activateNextSubWindow(); });
    QAction *previous = m_mnuJanela->addAction(QStringLiteral("&Anterior"));
    previous->setObjectName(QStringLiteral("mnuAnterior"));
    // Shift+Tab arrives as Backtab
    previous->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    fsm::connectEvent(previous, &QAction::triggered, this, [this](bool) { m_mdiArea->activatePreviousSubWindow(); });
    // Stays the last fixed item: listWindows appends its entries behind it.
    m_sepJanelas = m_mnuJanela->addSeparator();
    connect(m_mnuJanela, &QMenu::aboutToShow, this, &MainWindow::listWindows);

    QMenu *mnuAjuda = menuBar()->addMenu(QStringLiteral("A&juda"));
    // F1 opens the page of the screen in front; this item, the guide's first page
    fsm::InstallHelpKey();
    QAction *conteudo = mnuAjuda->addAction(QStringLiteral("&Conteúdo"));
    conteudo->setObjectName(QStringLiteral("mnuConteudo"));
    fsm::connectEvent(conteudo, &QAction::triggered, this, [](bool) { fsm::ShowHelp(0); });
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
    // Works on a copy of the list, since closing one window can close others. The QPointers turn
    // null when a window is deleted, while one that has left the area but still exists is caught
    // by the membership test.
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
    // Windows can still be there though none refused, for instance one opened while another was
    // closing; the main window then stays too.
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
    // The arg with three texts fills %1 to %3 in one pass, so a marker inside the operator's name
    // isn't replaced by the other two; the port then takes %4.
    m_lblStatus->setText(QStringLiteral("Operador: %1   Filial: %2   Servidor: %3:%4")
                             .arg(name, c.FiliProc, c.WebURL).arg(c.WebPort));
}

bool MainWindow::openPla10100()
{
    // enter runs IniProc on each call, though the library is loaded just once; what a second click
    // does is up to the module.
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

void MainWindow::listWindows()
{
    for (QAction *a : std::as_const(m_windowItems)) {
        // removeAction takes the entry off the menu at once, while its deletion waits for the
        // event loop, so an action still busy with a signal isn't destroyed under it.
        m_mnuJanela->removeAction(a);
        a->deleteLater();
    }
    m_windowItems.clear();
    const QList<QMdiSubWindow *> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    m_sepJanelas->setVisible(!windows.isEmpty());
    QMdiSubWindow *active = m_mdiArea->activeSubWindow();
    int n = 0;
    for (QMdiSubWindow *sub : windows) {
        ++n;
        // A single & would be read as a mnemonic mark: "A & B" becomes "A && B" and shows as "A &
        // B". windowTitle returns a copy, so the window keeps its own title.
        const QString title = sub->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Windows 1 to 9 get their digit as mnemonic, so the third, titled Ciclo, reads "&3
        // Ciclo"; from the tenth on the title stands alone. The title is filled in last, so a %
        // marker in it stays as it is.
        auto *a = new QAction(n <= 9 ? QStringLiteral("&%1 %2").arg(n).arg(title) : title, m_mnuJanela);
        a->setObjectName(QStringLiteral("mnuJanela%1").arg(n));
        a->setCheckable(true);
        a->setChecked(sub == active);
        // The window may be gone by the time the entry is chosen; the QPointer is null then and
        // the click does nothing.
        QPointer<QMdiSubWindow> target(sub);
        fsm::connectEvent(a, &QAction::triggered, this, [target](bool) {
            if (target)
                fsm::showToFront(target->widget());
        });
        m_mnuJanela->addAction(a);
        m_windowItems.append(a);
    }
}

void MainWindow::mnuSobreClick()
{
    fsm::ShowInfo(QStringLiteral("FSM — Gestão de Alimentação\nPlanejamento de cardápio do ciclo (PLA10100)"));
}

} // namespace fsm::host
