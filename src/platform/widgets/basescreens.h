#pragma once
// The base screens the module's screens derive from. Each is a QDialog, so a screen can be
// a modal dialog (Dialogs::instance().showModal) or a child window of the host's MDI area
// (showChildWindow). A derived screen sets its own form up in the base's content area:
//
//   TfrmElabCiclo::TfrmElabCiclo(QWidget *parent)
//       : TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmElabCiclo>())
//   {
//       ui->setupUi(contentArea());          // the caption of the .ui becomes the window's
//       loadMessages("cli_pla10100");        // msgPadrao from ":/msg/cli_pla10100.msg"
//       setScreenCode("PLA10100");
//       setHelpContext(12300100);
//       connectEvent(ui->medCdCiclo, &TMaskEdit::exited, this, &TfrmElabCiclo::medCdCicloExit);
//   }
//
// Life cycle, each hook run inside the platform's guard and overridden by the derived
// screen, which calls the base's first:
//   FormCreate      once, when the screen is first shown (or earlier by ensureCreated());
//   FormActivate    when the screen becomes active: its first show (isFirstActivation()),
//                   a show after it was hidden, an MDI sub-window becoming active again;
//   FormCloseQuery  a close was asked for; canClose = false keeps the screen open;
//   FormClose       the screen is closing; an abort (MensErro with abort) keeps it open;
//   FormKeyDown     every key typed anywhere in the screen, before the control sees it;
//                   consume = true swallows it. TfrmRotiGeral's runs Confirm on Enter and
//                   Cancel on Esc and consumes both: an override calls it first and
//                   returns when it consumed the key.
// Closing: Close(), setConfirmed() and setCancelled() all pass through the hooks; a closed
// MDI child is destroyed with its sub-window, a modal screen is hidden and exec returns.

#include "platform/widgets/datasource.h"
#include "platform/services/messages.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QScopeGuard>
#include <exception>
#include <initializer_list>
#include <memory>

class QLabel;
class QTabWidget;
class QMenuBar;
class QFrame;
class QHBoxLayout;
class QToolButton;

namespace Ui {
class TfrmRotiGeral;
class TfrmPadrao;
class TfrmPadraoSimples;
class TfrmFiltroPadrao;
class TfrmDadosGerRel;
}

namespace fsm {

class TDBNavigator;
class TDBText;
class TPageControl;
class TReportDesigner;

class TScreenBase : public QDialog {
    Q_OBJECT
public:
    explicit TScreenBase(QWidget *parent = nullptr);
    ~TScreenBase() override;

    TMessages msgPadrao;
    QString Msg(const QString &key) const { return msgPadrao.Msg(key); }
    void loadMessages(const QString &unit);   // ":/msg/<unit>.msg"

    // The area the derived screen's form is set up in.
    virtual QWidget *contentArea() const = 0;

    QString screenCode() const;
    void setScreenCode(const QString &code);   // shown in the hidden code label
    QLabel *codeLabel() const { return m_codeLabel; }
    int helpContext() const { return m_helpContext; }
    void setHelpContext(int c) { m_helpContext = c; }

    // --- life cycle
    void ensureCreated();                  // runs FormCreate now if it has not run
    bool isCreated() const { return m_created; }
    bool isFirstActivation() const { return m_activations == 1; }
    void activate();                       // runs FormActivate now
    virtual void FormCreate() {}
    virtual void FormActivate() {}
    virtual void FormCloseQuery(bool &canClose) { Q_UNUSED(canClose); }
    virtual void FormClose() {}
    virtual void FormKeyDown(QKeyEvent *e, bool &consume) { Q_UNUSED(e); Q_UNUSED(consume); }

    // --- closing
    enum class CloseMark { None, Confirmed, Cancelled };
    CloseMark closeMark() const { return m_mark; }
    bool isConfirmed() const { return m_mark == CloseMark::Confirmed; }
    bool isCancelled() const { return m_mark == CloseMark::Cancelled; }
    void setConfirmed();                   // marks the screen and closes it (Accepted)
    void setCancelled();                   // marks the screen and closes it (Rejected)
    bool Close();                          // closes through the hooks; false when refused
    bool isClosed() const { return m_closed; }
    void done(int r) override;
    // The first show sizes the screen before its layout first runs (fitFirstShow).
    void setVisible(bool visible) override;

    // Runs the form-level key handling for a key typed in w (used by the key preview).
    bool previewKey(QKeyEvent *e);

    // --- size
    // The size the screen takes when it is first shown, done once (the first show does it,
    // showChildWindow before it frames the screen): the size the planner last gave the
    // screen (kept in the client settings), else the derived form's designed size grown to
    // what its layout needs, and never narrower than a title bar that shows the whole caption;
    // both within the screen's available area.
    void fitFirstShow();
    // The settings key under which the planner's size of the screen is kept.
    QString sizeSettingsKey() const;
    // How wide a window must be for its title bar to show the caption whole.
    static int captionWidth(const QString &caption);

    // --- validation focus
    // Puts the focus on a field, with the tab pages that hold it brought forward. The fields
    // the focus leaves must not validate themselves in turn: while it moves, isRefocusing()
    // is true and their exit handlers return at once.
    void focusField(QWidget *field);
    bool isRefocusing() const { return m_refocusing > 0; }
    // What an exit handler of a tool's field asks first: a validation is moving the focus,
    // or the screen has closed and its fields only lose the focus.
    bool ignoresFieldExit() const { return isRefocusing() || isClosed(); }
    // A validation's failure: the focus on the field (none when null), the text of key in
    // msgPadrao shown as an error, and the running event ends (EAbort).
    [[noreturn]] void failOn(QWidget *field, const QString &key);
    // The same with a text the screen has made (another table's message, or with arguments).
    [[noreturn]] void failOnText(QWidget *field, const QString &text);
    // Puts the focus back on field when the scope it guards ends by an exception (a failed
    // validation, a refused lookup):  auto refocus = focusOnFailure(medCdCiclo);
    auto focusOnFailure(QWidget *field)
    {
        return qScopeGuard([this, field, unwinding = std::uncaught_exceptions()] {
            if (std::uncaught_exceptions() > unwinding)
                focusField(field);
        });
    }

signals:
    void screenClosed();

protected:
    void setupBase(QWidget *content);      // called by each base after its own setupUi
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool requestClose(int result);
    void runActivation();
    void keepPlannersSize();
    QLabel *m_codeLabel = nullptr;
    QWidget *m_content = nullptr;
    int m_helpContext = 0;
    bool m_created = false;
    bool m_active = false;
    bool m_inShow = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_sized = false;
    int m_activations = 0;
    int m_refocusing = 0;
    CloseMark m_mark = CloseMark::None;
    QSize m_designSize;
    QSize m_openedSize;   // the size it opened at; another one at the close was the planner's
    QMetaObject::Connection m_mdiConn;
};

// The routine screen: a menu panel with Confirm and Cancel, Enter confirms, Esc cancels.
class TfrmRotiGeral : public TScreenBase {
    Q_OBJECT
public:
    explicit TfrmRotiGeral(QWidget *parent = nullptr);
    ~TfrmRotiGeral() override;
    QWidget *contentArea() const override;

    QFrame *panMenu;
    QToolButton *sbtConfirma;    // "Confirmar"
    QToolButton *sbtCancel;      // "Cancelar"
    // Puts a button or field of the derived screen into the menu panel, after Cancel.
    void addToMenuPanel(QWidget *w);

    // The base connects the buttons to these; a derived screen overrides them. The base's
    // Confirm does nothing, its Cancel marks the screen cancelled (which closes it).
    virtual void sbtConfirmaClick() {}
    virtual void sbtCancelClick();
    void FormKeyDown(QKeyEvent *e, bool &consume) override;

private:
    std::unique_ptr<Ui::TfrmRotiGeral> baseUi;
    int m_menuExtras = 0;
};

// What the maintenance screen and the editor's base share: the command buttons Confirm,
// Cancel, Include, Alter, Delete, Search and Close in the menu panel, the "Manutenção" menu
// with the matching items (each runs the button's handler) and the data source dtsPadrao.
class TCommandScreen : public TScreenBase {
    Q_OBJECT
public:
    explicit TCommandScreen(QWidget *parent = nullptr);
    ~TCommandScreen() override;

    QMenuBar *menuBar = nullptr;
    QMenu *mnuManutencao = nullptr;
    QAction *mnuConfirmar = nullptr, *mnuCancelar = nullptr, *mnuIncluir = nullptr, *mnuAlterar = nullptr,
            *mnuExcluir = nullptr, *mnuProcurar = nullptr, *mnuFechar = nullptr, *N1 = nullptr;
    QFrame *panMenu = nullptr;
    QToolButton *sbtConfirmar = nullptr, *sbtCancelar = nullptr, *sbtIncluir = nullptr, *sbtAlterar = nullptr,
                *sbtExcluir = nullptr, *sbtProcurar = nullptr, *sbtFechar = nullptr;
    DataSource *dtsPadrao;

    virtual void sbtConfirmarClick() {}
    virtual void sbtCancelarClick() {}
    virtual void sbtIncluirClick() {}
    virtual void sbtAlterarClick() {}
    virtual void sbtExcluirClick() {}
    virtual void sbtProcurarClick() {}
    virtual void sbtFecharClick() { Close(); }

protected:
    // Takes the command buttons of the derived base's form and gives them their icons.
    void takeCommandButtons(QFrame *menuPanel, QToolButton *confirmar, QToolButton *cancelar,
                            QToolButton *incluir, QToolButton *alterar, QToolButton *excluir,
                            QToolButton *procurar, QToolButton *fechar);
    // Builds the "Manutenção" menu: the command items in the order given, the separator N1,
    // (another separator when separateClose) and the Close item.
    void buildMaintenanceMenu(std::initializer_list<QAction *TCommandScreen::*> order, bool separateClose);
    // Connects the buttons and the menu items to their handlers through the guard.
    void connectCommands();
    // Puts w into the menu panel after the widget after, behind what was put there before.
    void insertIntoMenuPanel(QWidget *after, QWidget *w);

private:
    int m_menuExtras = 0;
};

// The maintenance screen: menu panel with the command buttons, page control, bottom bar
// with navigator and data-bound text, the "Manutenção" menu.
class TfrmPadrao : public TCommandScreen {
    Q_OBJECT
public:
    explicit TfrmPadrao(QWidget *parent = nullptr);
    ~TfrmPadrao() override;
    QWidget *contentArea() const override;

    QToolButton *sbtVerificar, *sbtAjuda, *sbtImprimir;
    TPageControl *pgcPadrao;     // hidden while it has no pages
    QFrame *panNavigator;
    TDBNavigator *dbnPadrao;
    TDBText *dbtNome;

    void addToMenuPanel(QWidget *w);      // after the command buttons
    void addToNavigatorPanel(QWidget *w); // on the bottom bar, after the text
    // Moves every page of a tab widget of the derived form into pgcPadrao.
    void adoptPages(QTabWidget *from);

    virtual void sbtVerificarClick() {}
    virtual void sbtImprimirClick() {}
    virtual void sbtAjudaClick();   // the screen's page of the help
    void FormKeyDown(QKeyEvent *e, bool &consume) override;

private:
    std::unique_ptr<Ui::TfrmPadrao> baseUi;
};

// The editor's base: a child window of the host's MDI area with the command buttons, the
// "Manutenção" menu with the matching items, and the data source dtsPadrao.
class TfrmPadraoSimples : public TCommandScreen {
    Q_OBJECT
public:
    explicit TfrmPadraoSimples(QWidget *parent = nullptr);
    ~TfrmPadraoSimples() override;
    QWidget *contentArea() const override;

    void addToMenuPanel(QWidget *w);      // after the command buttons, before Close
    // Adds a menu item after the separator N1 (also as a shortcut of the screen).
    void addMenuItem(QAction *a);

private:
    std::unique_ptr<Ui::TfrmPadraoSimples> baseUi;
};

// The filter screen: the button panel with Confirm, save and load options, Cancel. Saving
// options keeps the values of the screen's fields per operator and screen code; loading
// puts them back.
class TfrmFiltroPadrao : public TScreenBase {
    Q_OBJECT
public:
    explicit TfrmFiltroPadrao(QWidget *parent = nullptr);
    ~TfrmFiltroPadrao() override;
    QWidget *contentArea() const override;

    QFrame *panBotoes;
    QToolButton *sbtConfirma, *btfSaveOpc, *btfLoadOpc, *sbtCancel;
    void addToButtonPanel(QWidget *w);    // before Cancel

    virtual void sbtConfirmaClick() {}
    virtual void sbtCancelClick();
    virtual void btfSaveOpcClick();
    virtual void btfLoadOpcClick();
    void FormKeyDown(QKeyEvent *e, bool &consume) override;

    void saveOptions();
    bool loadOptions();   // false when nothing was saved

private:
    std::unique_ptr<Ui::TfrmFiltroPadrao> baseUi;
};

// The report screen: a report runner rpddPadrao over the data source dtsPadrao, with the
// preview command (button "Visualizar") and a PDF export.
class TfrmDadosGerRel : public TScreenBase {
    Q_OBJECT
public:
    explicit TfrmDadosGerRel(QWidget *parent = nullptr);
    ~TfrmDadosGerRel() override;
    QWidget *contentArea() const override;

    QFrame *panMenu;
    QToolButton *sbtVisualizar, *sbtExportar, *sbtFechar;
    QLabel *lblCodRel;           // the report code ("PLA10x")
    TReportDesigner *rpddPadrao;
    DataSource *dtsPadrao;

    // The preview command: runs the report and shows it in the print preview.
    virtual void Preview();
    virtual void ExportPdf();    // asks for a file and writes the report there
    virtual void sbtFecharClick() { Close(); }
    void FormKeyDown(QKeyEvent *e, bool &consume) override;

private:
    std::unique_ptr<Ui::TfrmDadosGerRel> baseUi;
};

} // namespace fsm
