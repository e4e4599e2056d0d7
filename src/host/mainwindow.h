#pragma once
// The host's main window: the MDI area that holds the modules' child windows, the menu
// that opens the modules and the status line with the logged-in operator.

#include "moduleloader.h"

#include <QMainWindow>

class QAction;
class QMdiArea;
class QMenu;
class QLabel;

namespace fsm::host {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QMdiArea *mdiArea() const { return m_mdiArea; }
    // Opens the menu-cycle planning module, as its menu item does; false (after telling
    // the user why) when the module cannot be loaded.
    bool openPla10100();
    void updateStatus();
    // Fills the Janela menu's list of the open windows, the active one checked (the menu
    // does it each time it opens).
    void listWindows();

protected:
    // The module's windows close through their own close handling first; one that refuses
    // keeps the application open.
    void closeEvent(QCloseEvent *e) override;

private:
    void mnuPla10100Click();
    void mnuSobreClick();

    QMdiArea *m_mdiArea = nullptr;
    QMenu *m_mnuJanela = nullptr;
    QAction *m_sepJanelas = nullptr;
    QList<QAction *> m_windowItems;
    QLabel *m_lblStatus = nullptr;
    ModuleLoader m_pla10100;
};

} // namespace fsm::host
