/*
 * Base screens built on QDialog, with the wiring that turns Qt's show, hide, key and close events
 * into the Form* hooks that derived screens override. An application-wide filter offers key
 * presses to the enclosing screen before the focused control sees them. Showing a screen fits its
 * size, runs FormCreate and then activates it; closing goes through one routine that asks the
 * hooks first and may be refused. The derived bases take their buttons from their own form, hand
 * its content area to the common setup and connect the clicks to virtual handlers. Base
 * construction has to be finished before a derived form is set up in the content area.
 */
#include "platform/widgets/basescreens.h"

#include "platform/widgets/controls.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/flowlayout.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"
#include "platform/services/help.h"
#include "platform/report/report.h"

#include "ui_tfrmdadosgerrel.h"
#include "ui_tfrmfiltropadrao.h"
#include "ui_tfrmpadrao.h"
#include "ui_tfrmpadraosimples.h"
#include "ui_tfrmrotigeral.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QFontMetrics>
#include <QRadioButton>
#include <QScreen>
#include <QScopeGuard>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include "platform/services/context.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/edits.h"

namespace fsm {

namespace {

// The nearest base screen that holds w, without leaving w's own window (a pop-up or a
// message box opened from a screen is not part of it).
TScreenBase *screenOf(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        // The cast comes before the window test because a screen shown as a dialog is a window
        // itself and must still be found.
        if (auto *s = qobject_cast<TScreenBase *>(w))
            return s;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

// Keys typed anywhere in a screen reach its FormKeyDown before the control that has the
// focus (the screen previews its keys). One filter on the application does it for all.
class KeyPreview : public QObject {
public:
    static void install()
    {
        static KeyPreview *filter = nullptr;
        if (!filter && qApp) {
            filter = new KeyPreview(qApp);
            qApp->installEventFilter(filter);
        }
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (t == QEvent::KeyRelease || t == QEvent::ShortcutOverride) {
            // The pointer is compared, never dereferenced. A later key press can be built at the
            // same address, so the mark is dropped here; otherwise that new press would be taken
            // for the old one travelling upwards and the screen would miss it.
            m_last = nullptr;
            return false;
        }
        // A press reaches the QWindow object before the widget, as the same event. Leaving
        // non-widgets out before the mark is set keeps the widget's delivery from looking like a
        // repeat.
        if (t != QEvent::KeyPress || !o->isWidgetType())
            return false;
        // The same event travelling to the parents of the control that ignored it.
        if (e == m_last)
            return false;
        // Marked before the checks below, so a press they let through is not offered again at a
        // parent. Example: a cell editor ignores Enter and it moves up to the view; without the
        // mark the view, no longer inside a viewport, would hand it to the screen and confirm it.
        m_last = e;
        auto *w = static_cast<QWidget *>(o);
        TScreenBase *screen = screenOf(w);
        if (!screen)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        // A grid cell being edited (its editor lives in the view's viewport) keeps Enter
        // and Esc for itself.
        for (QWidget *p = w->parentWidget(); p && p != screen; p = p->parentWidget())
            if (auto *view = qobject_cast<QAbstractItemView *>(p->parentWidget()))
                if (p == view->viewport())
                    return false;
        // True stops the delivery, so the focused control never receives a consumed key.
        return screen->previewKey(k);
    }
private:
    using QObject::QObject;
    QEvent *m_last = nullptr;
};

// Enter on the numeric pad arrives as Key_Enter with KeypadModifier: the mask removes the modifier
// and Key_Return stands for both keys. Ctrl+Enter or Shift+Esc keep a modifier and give false.
bool isPlainKey(QKeyEvent *e, int key)
{
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    if (key == Qt::Key_Return)
        return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    return e->key() == key;
}

// Uses isHidden rather than isVisible: a button counts as hidden when it was hidden itself, not
// because the window around it is not on the screen yet. A null button gives false.
bool usable(QWidget *b)
{
    return b && b->isEnabled() && !b->isHidden();
}

void decorate(QToolButton *b, QStyle::StandardPixmap icon)
{
    b->setIcon(b->style()->standardIcon(icon));
    b->setIconSize(QSize(16, 16));
}

// The action goes into the menu and onto the screen as well, because a WidgetWithChildrenShortcut
// shortcut works for the focus inside the widgets that hold the action. With the menu alone the
// keys would not work from the screen's fields. The screen owns the action.
QAction *menuAction(QMenu *menu, QWidget *screen, const QString &name, const QString &text)
{
    auto *a = new QAction(text, screen);
    a->setObjectName(name);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    menu->addAction(a);
    screen->addAction(a);
    return a;
}

} // namespace

// ---------------------------------------------------------------- TScreenBase

TScreenBase::TScreenBase(QWidget *parent) : QDialog(parent)
{
    // Each screen calls this, but the filter is created once; a second one would offer the same
    // press twice.
    KeyPreview::install();
    InstallHelpKey();
    registerForm(this);
}

TScreenBase::~TScreenBase()
{
    // A screen can be destroyed without having gone through requestClose, so the registration is
    // also removed here.
    unregisterForm(this);
}

void TScreenBase::loadMessages(const QString &unit)
{
    msgPadrao.load(QStringLiteral(":/msg/%1.msg").arg(unit));
}

// Call it after the base's setupUi, which creates the content widget and the code label, and
// before the derived form's setupUi, whose name and caption it is there to catch.
void TScreenBase::setupBase(QWidget *content)
{
    m_content = content;
    // The derived form's setupUi names its top widget (the content area) after the screen's
    // class; that name is the screen's own, so tests and the dialogs service see it.
    m_content->setObjectName(QString());
    // The generated setupUi names its top widget only when the name is empty, hence the clearing
    // above. Example: the form names the content TfrmElabCiclo; the screen takes that name and the
    // content becomes panClient. That second change emits the signal again, and the test for
    // panClient ends the recursion.
    connect(m_content, &QObject::objectNameChanged, this, [this](const QString &name) {
        if (name.isEmpty() || name == QLatin1String("panClient"))
            return;
        setObjectName(name);
        m_content->setObjectName(QStringLiteral("panClient"));
    });
    m_content->installEventFilter(this);
    // Looked up before the derived form adds its own children. A base form without this label
    // leaves the pointer null: screenCode() is then empty and setScreenCode() does nothing.
    m_codeLabel = findChild<QLabel *>(QStringLiteral("lblCodTela"));
    if (m_codeLabel)
        m_codeLabel->hide();
    // The base's own design size is no floor for the screen: the first show fits the
    // derived form's design, or the size the screen asked for itself.
    resize(1, 1);
}

QString TScreenBase::screenCode() const
{
    return m_codeLabel ? m_codeLabel->text() : QString();
}

void TScreenBase::setScreenCode(const QString &code)
{
    if (m_codeLabel)
        m_codeLabel->setText(code);
}

// Copies the caption up when the derived setupUi sets it on the content widget. An empty caption
// is left out so it cannot wipe the screen's, and the event itself goes on as usual.
bool TScreenBase::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_content) {
        // The derived form's caption and designed size belong to the screen.
        if (e->type() == QEvent::WindowTitleChange && !m_content->windowTitle().isEmpty())
            setWindowTitle(m_content->windowTitle());
    }
    return QDialog::eventFilter(o, e);
}

void TScreenBase::ensureCreated()
{
    if (m_created)
        return;
    // Set before the hook, so an ensureCreated() reached from inside FormCreate returns instead of
    // running it again.
    m_created = true;
    const QString base = QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1);
    static const QStringList baseNames = {QStringLiteral("TfrmRotiGeral"), QStringLiteral("TfrmPadrao"),
                                          QStringLiteral("TfrmPadraoSimples"), QStringLiteral("TfrmFiltroPadrao"),
                                          QStringLiteral("TfrmDadosGerRel")};
    // A screen still carrying its base form's name takes its class name instead. Example: an
    // object named TfrmRotiGeral of class fsm::TfrmElabCiclo becomes TfrmElabCiclo. A name that
    // the derived form or the caller gave is kept. This cannot run in the base constructor, where
    // metaObject() does not yet report the derived class.
    if (objectName().isEmpty() || (baseNames.contains(objectName()) && !baseNames.contains(base)))
        setObjectName(base);
    runEvent([this] { FormCreate(); });
}

// Both fields change before the hook: the count makes isFirstActivation() true inside the first
// FormActivate, and m_active keeps an MDI activation signal that arrives meanwhile from starting a
// second run.
void TScreenBase::runActivation()
{
    ++m_activations;
    m_active = true;
    runEvent([this] { FormActivate(); });
}

// Runs the hook even if the screen is already active. Called before the first show, it leaves
// m_active set, so showEvent does not activate a second time.
void TScreenBase::activate()
{
    ensureCreated();
    runActivation();
}

int TScreenBase::captionWidth(const QString &caption)
{
    // The title bar's font is its own, usually bold and a little larger than the
    // application's: a fifth more room for the text, and about seven text heights for the
    // icon and the three buttons beside it.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // Example: a caption 200 pixels wide in a font 16 high gives 200 * 6 / 5 = 240, plus 7 * 16 =
    // 112, so 352. Multiplying first keeps the integer division from dropping the extra fifth.
    return fm.horizontalAdvance(caption) * 6 / 5 + 7 * fm.height();
}

QString TScreenBase::sizeSettingsKey() const
{
    // With the code PLA10100 the key is telas/PLA10100/tamanho; without a code the class name
    // takes its place. The key is built at the first show and again at the close, so the code has
    // to be set before the first show and stay the same, or the size is stored where it is not
    // looked for.
    const QString name = screenCode().isEmpty()
        ? QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1)
        : screenCode();
    return QStringLiteral("telas/%1/tamanho").arg(name);
}

void TScreenBase::fitFirstShow()
{
    if (m_sized)
        return;
    // Both setVisible and showEvent come here; the flag makes the later call return and keeps a
    // size the user has set since.
    m_sized = true;
    // Until the screen is first laid out its form keeps the size its setupUi gave it.
    if (m_content)
        m_designSize = m_content->size();
    if (m_content && m_designSize.isValid()) {
        // Without a layout the content cannot report what its children need, so the designed size
        // becomes a lasting minimum.
        if (!m_content->layout()) {
            m_content->setMinimumSize(m_designSize);
        } else if (auto *lay = layout()) {
            // the designed size is where the form starts, not a floor the planner cannot go below
            const QSize floor = m_content->minimumSize();
            // The minimum is raised just long enough for the screen's layout to count the designed
            // size in sizeHint(). The layout has to be activated in between, or the hint would
            // still be the old one, and the floor is put back afterwards so the window can be made
            // smaller again.
            m_content->setMinimumSize(m_designSize.expandedTo(floor));
            lay->activate();
            resize(sizeHint().expandedTo(size()));
            m_content->setMinimumSize(floor);
        }
    }
    if (auto *lay = layout())
        lay->activate();
    // setupBase shrank the screen to 1 by 1, so size() matters here only if the code above or the
    // screen itself has enlarged it since.
    QSize want = sizeHint().expandedTo(size());
    // what the caption and a kept size ask stays within the screen (a kept size may come
    // from a larger one); the frame around the window takes a little of the room
    QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen *sc = screen() ? screen() : QGuiApplication::primaryScreen())
        room = sc->availableGeometry().size() - QSize(16, 40);
    // The caption can widen the window but not past the room. Example: wanted 400, caption 520,
    // room 1264 gives 520; with a room of 500 it gives 500.
    want.setWidth(qMax(want.width(), qMin(captionWidth(windowTitle()), room.width())));
    // a form designed taller or wider than this screen opens within it and scrolls or shrinks
    want = want.boundedTo(room);
    // A kept size replaces the computed one altogether, the caption's width included, and is cut
    // to the room again.
    const QSize kept = QSettings().value(sizeSettingsKey()).toSize();
    if (kept.isValid() && !kept.isEmpty())
        want = kept.boundedTo(room);
    // The minimums come last and win over both the kept size and the room: a layout that cannot
    // shrink further opens larger than the available area.
    resize(want.expandedTo(minimumSizeHint()).expandedTo(minimumSize()));
    // Read back from the widget, since its size limits may have changed what was asked for.
    m_openedSize = size();
}

// Writes nothing while the size equals the one it opened at, so a screen nobody resized keeps
// following its form's design. It depends on fitFirstShow having recorded the opening size.
void TScreenBase::keepPlannersSize()
{
    if (!m_sized || !m_openedSize.isValid() || size() == m_openedSize)
        return;
    QSettings().setValue(sizeSettingsKey(), size());
    m_openedSize = size();
}

// The fit has to precede QDialog::setVisible, because showing runs the layout, which overwrites
// the designed size still held by the content widget.
void TScreenBase::setVisible(bool visible)
{
    if (visible && !m_sized)
        fitFirstShow();
    QDialog::setVisible(visible);
}

void TScreenBase::showEvent(QShowEvent *e)
{
    // Covers a screen that appears along with its parent without a setVisible call of its own;
    // otherwise the flag makes this return at once.
    fitFirstShow();
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore after minimizing. It is
    // not a new opening, so the state and the hooks are left alone.
    if (e->spontaneous())
        return;
    // The same object can be shown again after a close, so the result of the previous round is
    // cleared and the screen registered anew; requestClose had unregistered it.
    m_closed = false;
    m_mark = CloseMark::None;
    registerForm(this);
    // While this is set, a close asked for by FormCreate or FormActivate is postponed by
    // requestClose.
    m_inShow = true;
    ensureCreated();
    if (!m_active && !m_closed)
        runActivation();
    m_inShow = false;
    // A sub-window of the MDI area becomes active again when the user comes back to it.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !m_mdiConn) {
        if (QMdiArea *area = sub->mdiArea()) {
            QPointer<QMdiSubWindow> me(sub);
            m_mdiConn = connect(area, &QMdiArea::subWindowActivated, this, [this, me](QMdiSubWindow *w) {
                if (!me)
                    return;
                // The signal may come again for a sub-window that is already active, and m_active
                // filters that out. When another sub-window, or none, becomes active the flag is
                // cleared, so the next return counts as an activation.
                if (w == me) {
                    if (!m_active && !m_closing && !m_closed)
                        runActivation();
                } else {
                    m_active = false;
                }
            });
        }
    }
}

void TScreenBase::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Lets the next show run FormActivate again. A spontaneous hide keeps the flag, matching
    // showEvent, which ignores the spontaneous show that follows.
    if (!e->spontaneous())
        m_active = false;
}

bool TScreenBase::previewKey(QKeyEvent *e)
{
    bool consume = false;
    runEvent([&] { FormKeyDown(e, consume); });
    if (consume)
        e->accept();
    return consume;
}

// The field must not be null; failOnText tests for that before calling.
void TScreenBase::focusField(QWidget *field)
{
    // A counter rather than a flag, so a nested call does not end the outer one's protection. It
    // rises before the pages change, since switching a page can already move the focus, and the
    // scope guard lowers it even when an exception passes.
    ++m_refocusing;
    auto done = qScopeGuard([this] { --m_refocusing; });
    // a field on a page behind another is brought forward with every page around it
    for (QWidget *w = field; w && w != this; w = w->parentWidget()) {
        QWidget *stack = w->parentWidget();
        // QTabWidget keeps its pages in an inner stack, so the tab widget is the page's
        // grandparent: field, page, stack, tabs. The indexOf test makes sure w is really one of
        // the pages. The walk continues upwards, so nested tab widgets are switched too.
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
    }
    field->setFocus(Qt::OtherFocusReason);
}

void TScreenBase::failOn(QWidget *field, const QString &key)
{
    failOnText(field, Msg(key));
}

void TScreenBase::failOnText(QWidget *field, const QString &text)
{
    // The focus moves first because MensErro leaves by an exception. The throw after it keeps the
    // promise of [[noreturn]].
    if (field)
        focusField(field);
    MensErro(text);
    throw EAbort();  // MensErro in abort mode does not return
}

void TScreenBase::keyPressEvent(QKeyEvent *e)
{
    // Enter and Esc belong to the screen's own key handling, never to QDialog's default
    // button and reject.
    if (isPlainKey(e, Qt::Key_Return) || isPlainKey(e, Qt::Key_Escape)) {
        // Gets here when FormKeyDown did not consume the key, for instance Enter on a TfrmPadrao.
        // Ignored, it passes on to the parent widget.
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The common route of closing. True means the screen is closed, now or from before; false means
// refused, postponed, or already in the middle of closing. The mark survives a postponement but is
// reset on refusal, so an open screen does not go on reporting itself confirmed or cancelled.
bool TScreenBase::requestClose(int result)
{
    if (m_closing || m_closed)
        return m_closed;
    if (m_inShow) {
        // Closing while the screen is being shown (a first activation that finds nothing to
        // do) happens once the show is over, so a modal exec does not wait on a hidden screen.
        QTimer::singleShot(0, this, [this, result] { requestClose(result); });
        return false;
    }
    bool canClose = true;
    // A hook that does not run to its end counts as a refusal, just like canClose = false.
    // FormClose runs only after the query has agreed.
    if (!runEvent([&] { FormCloseQuery(canClose); }) || !canClose) {
        m_mark = CloseMark::None;
        return false;
    }
    if (!runEvent([this] { FormClose(); })) {
        m_mark = CloseMark::None;
        return false;
    }
    // From here on a closeEvent is accepted without asking the hooks again. The size is stored
    // next, while the screen certainly still exists.
    m_closing = true;
    keepPlannersSize();
    QPointer<TScreenBase> guard(this);
    // The base's done is named explicitly: the override in this class would lead back here. Slots
    // on the dialog's result signals may delete the screen, hence the guard before members are
    // touched again.
    QDialog::done(result);
    if (!guard)
        return true;
    m_closed = true;
    m_active = false;
    unregisterForm(this);
    // The frame goes with the screen. m_closed is set beforehand, so a close event that comes back
    // to the screen is accepted. The frame may take the screen with it, so the guard is tested
    // once more before the signal.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    if (guard) {
        m_closing = false;
        emit screenClosed();
    }
    return true;
}

void TScreenBase::done(int r)
{
    // accept() and reject() of QDialog end in done(), so they pass through the close hooks as
    // well.
    requestClose(r);
}

bool TScreenBase::Close()
{
    return requestClose(m_mark == CloseMark::Confirmed ? QDialog::Accepted : QDialog::Rejected);
}

void TScreenBase::setConfirmed()
{
    if (m_closed)
        return;
    // Marked before the hooks run, so FormCloseQuery and FormClose can ask isConfirmed().
    // setCancelled relies on the same order.
    m_mark = CloseMark::Confirmed;
    requestClose(QDialog::Accepted);
}

void TScreenBase::setCancelled()
{
    if (m_closed)
        return;
    m_mark = CloseMark::Cancelled;
    requestClose(QDialog::Rejected);
}

void TScreenBase::closeEvent(QCloseEvent *e)
{
    if (m_closing || m_closed) {
        e->accept();
        return;
    }
    // A refused or postponed close ignores the event, which keeps the window open.
    if (requestClose(QDialog::Rejected))
        e->accept();
    else
        e->ignore();
}

// ---------------------------------------------------------------- TfrmRotiGeral

TfrmRotiGeral::TfrmRotiGeral(QWidget *parent)
    : TScreenBase(parent), baseUi(std::make_unique<Ui::TfrmRotiGeral>())
{
    baseUi->setupUi(this);
    panMenu = baseUi->panMenu;
    sbtConfirma = baseUi->sbtConfirma;
    sbtCancel = baseUi->sbtCancel;
    decorate(sbtConfirma, QStyle::SP_DialogApplyButton);
    decorate(sbtCancel, QStyle::SP_DialogCancelButton);
    setupBase(baseUi->panClient);
    // The handlers are virtual, so connecting the base's member here still reaches the derived
    // screen's override when the button is clicked.
    connectEvent(sbtConfirma, &QToolButton::clicked, this, &TfrmRotiGeral::sbtConfirmaClick);
    connectEvent(sbtCancel, &QToolButton::clicked, this, &TfrmRotiGeral::sbtCancelClick);
}

TfrmRotiGeral::~TfrmRotiGeral() = default;

QWidget *TfrmRotiGeral::contentArea() const
{
    return baseUi->panClient;
}

void TfrmRotiGeral::addToMenuPanel(QWidget *w)
{
    auto *lay = static_cast<QHBoxLayout *>(panMenu->layout());
    // The counter keeps the widgets in the order of the calls. With Cancel at index 1, the first
    // goes to 1 + 1 + 0 = 2 and the second to 3. The cast needs the panel's layout to be a
    // QHBoxLayout.
    lay->insertWidget(lay->indexOf(sbtCancel) + 1 + m_menuExtras++, w);
}

void TfrmRotiGeral::sbtCancelClick()
{
    setCancelled();
}

void TfrmRotiGeral::FormKeyDown(QKeyEvent *e, bool &consume)
{
    if (isPlainKey(e, Qt::Key_Return)) {
        // Consumed even when the button is disabled or hidden, so Enter does not fall through to
        // the focused control. It is set before the handler runs and therefore holds even if the
        // handler throws.
        consume = true;
        if (usable(sbtConfirma))
            sbtConfirmaClick();
    } else if (isPlainKey(e, Qt::Key_Escape)) {
        consume = true;
        if (usable(sbtCancel))
            sbtCancelClick();
    }
}

// ---------------------------------------------------------------- TCommandScreen

TCommandScreen::TCommandScreen(QWidget *parent) : TScreenBase(parent) {}

TCommandScreen::~TCommandScreen() = default;

// Has to run before buildMaintenanceMenu, connectCommands and insertIntoMenuPanel: they use the
// pointers stored here, and the last one casts the panel's layout to the flow layout installed
// here. The data source is created here too, so a base can bind its controls only afterwards.
void TCommandScreen::takeCommandButtons(QFrame *menuPanel, QToolButton *confirmar, QToolButton *cancelar,
                                        QToolButton *incluir, QToolButton *alterar, QToolButton *excluir,
                                        QToolButton *procurar, QToolButton *fechar)
{
    panMenu = menuPanel;
    // a screen's own buttons join the command buttons; on a narrow window they wrap to a
    // second row instead of being cut
    TFlowLayout::replace(panMenu);
    sbtConfirmar = confirmar;
    sbtCancelar = cancelar;
    sbtIncluir = incluir;
    sbtAlterar = alterar;
    sbtExcluir = excluir;
    sbtProcurar = procurar;
    sbtFechar = fechar;
    dtsPadrao = new DataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));

    decorate(sbtConfirmar, QStyle::SP_DialogApplyButton);
    decorate(sbtCancelar, QStyle::SP_DialogCancelButton);
    decorate(sbtIncluir, QStyle::SP_FileIcon);
    decorate(sbtAlterar, QStyle::SP_FileDialogDetailedView);
    decorate(sbtExcluir, QStyle::SP_TrashIcon);
    decorate(sbtProcurar, QStyle::SP_FileDialogContentsView);
    decorate(sbtFechar, QStyle::SP_DialogCloseButton);
}

// The order list picks entries from the table by member pointer, so the two bases can arrange the
// same items differently. An action left out stays null, and connectCommands passes on the
// pointers of all six, so the list has to name each of them. The screen's own layout must be a
// QVBoxLayout.
void TCommandScreen::buildMaintenanceMenu(std::initializer_list<QAction *TCommandScreen::*> order, bool separateClose)
{
    struct Item {
        QAction *TCommandScreen::*action;
        const char *name;
        const char *text;
    };
    static const Item items[] = {
        {&TCommandScreen::mnuConfirmar, "mnuConfirmar", "C&onfirmar"},
        {&TCommandScreen::mnuCancelar, "mnuCancelar", "&Cancelar"},
        {&TCommandScreen::mnuIncluir, "mnuIncluir", "&Incluir"},
        {&TCommandScreen::mnuAlterar, "mnuAlterar", "&Alterar"},
        {&TCommandScreen::mnuExcluir, "mnuExcluir", "&Excluir"},
        {&TCommandScreen::mnuProcurar, "mnuProcurar", "&Procurar"},
    };
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    static_cast<QVBoxLayout *>(layout())->setMenuBar(menuBar);
    mnuManutencao = menuBar->addMenu(QStringLiteral("&Manutenção"));
    mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
    for (QAction *TCommandScreen::*member : order)
        for (const Item &item : items)
            if (item.action == member)
                this->*member = menuAction(mnuManutencao, this, QString::fromLatin1(item.name),
                                           QString::fromLatin1(item.text));
    N1 = mnuManutencao->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    mnuFechar = new QAction(QStringLiteral("&Fechar"), this);
    mnuFechar->setObjectName(QStringLiteral("mnuFechar"));
    if (separateClose)
        mnuManutencao->addSeparator();
    mnuManutencao->addAction(mnuFechar);
}

// Needs both the buttons and the menu to exist. Button and menu item share one handler, so
// overriding it changes both.
void TCommandScreen::connectCommands()
{
    struct Command {
        QToolButton *button;
        QAction *item;
        void (TCommandScreen::*handler)();
    };
    const Command commands[] = {
        {sbtConfirmar, mnuConfirmar, &TCommandScreen::sbtConfirmarClick},
        {sbtCancelar, mnuCancelar, &TCommandScreen::sbtCancelarClick},
        {sbtIncluir, mnuIncluir, &TCommandScreen::sbtIncluirClick},
        {sbtAlterar, mnuAlterar, &TCommandScreen::sbtAlterarClick},
        {sbtExcluir, mnuExcluir, &TCommandScreen::sbtExcluirClick},
        {sbtProcurar, mnuProcurar, &TCommandScreen::sbtProcurarClick},
        {sbtFechar, mnuFechar, &TCommandScreen::sbtFecharClick},
    };
    for (const Command &c : commands) {
        connectEvent(c.button, &QToolButton::clicked, this, c.handler);
        connectEvent(c.item, &QAction::triggered, this, c.handler);
    }
}

void TCommandScreen::insertIntoMenuPanel(QWidget *after, QWidget *w)
{
    auto *lay = static_cast<TFlowLayout *>(panMenu->layout());
    // The new position counts from the anchor plus the widgets added so far. With the anchor at 6,
    // two calls place their widgets at 7 and 8. The count is one per screen, which works because
    // each base passes the same anchor every time.
    lay->insertWidget(lay->indexOf(after) + 1 + m_menuExtras++, w);
}

// ---------------------------------------------------------------- TfrmPadrao

TfrmPadrao::TfrmPadrao(QWidget *parent) : TCommandScreen(parent), baseUi(std::make_unique<Ui::TfrmPadrao>())
{
    baseUi->setupUi(this);
    takeCommandButtons(baseUi->panMenu, baseUi->sbtConfirmar, baseUi->sbtCancelar, baseUi->sbtIncluir,
                       baseUi->sbtAlterar, baseUi->sbtExcluir, baseUi->sbtProcurar, baseUi->sbtFechar);
    sbtVerificar = baseUi->sbtVerificar;
    sbtAjuda = baseUi->sbtAjuda;
    sbtImprimir = baseUi->sbtImprimir;
    pgcPadrao = baseUi->pgcPadrao;
    panNavigator = baseUi->panNavigator;
    dbnPadrao = baseUi->dbnPadrao;
    dbtNome = baseUi->dbtNome;
    // Possible only after takeCommandButtons, which creates dtsPadrao.
    dbnPadrao->setDataSource(dtsPadrao);
    dbtNome->setDataSource(dtsPadrao);
    // Stays hidden until adoptPages brings in the first page, so an empty page control takes no
    // room.
    pgcPadrao->hide();

    decorate(sbtVerificar, QStyle::SP_DialogYesButton);
    decorate(sbtImprimir, QStyle::SP_DriveFDIcon);
    decorate(sbtAjuda, QStyle::SP_DialogHelpButton);

    buildMaintenanceMenu({&TCommandScreen::mnuIncluir, &TCommandScreen::mnuAlterar, &TCommandScreen::mnuExcluir,
                          &TCommandScreen::mnuConfirmar, &TCommandScreen::mnuCancelar, &TCommandScreen::mnuProcurar},
                         true);
    mnuIncluir->setShortcut(QKeySequence(Qt::Key_Insert));
    mnuProcurar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    setupBase(baseUi->panClient);
    connectCommands();
    connectEvent(sbtVerificar, &QToolButton::clicked, this, &TfrmPadrao::sbtVerificarClick);
    connectEvent(sbtImprimir, &QToolButton::clicked, this, &TfrmPadrao::sbtImprimirClick);
    connectEvent(sbtAjuda, &QToolButton::clicked, this, &TfrmPadrao::sbtAjudaClick);
}

TfrmPadrao::~TfrmPadrao() = default;

QWidget *TfrmPadrao::contentArea() const
{
    return baseUi->panClient;
}

void TfrmPadrao::addToMenuPanel(QWidget *w)
{
    insertIntoMenuPanel(sbtVerificar, w);
}

void TfrmPadrao::addToNavigatorPanel(QWidget *w)
{
    panNavigator->layout()->addWidget(w);
}

// A null tab widget is accepted and changes nothing. The pages are moved, not copied, so the
// derived form's pointers to its fields stay valid.
void TfrmPadrao::adoptPages(QTabWidget *from)
{
    if (!from)
        return;
    while (from->count() > 0) {
        // Index 0 each time, because removing a tab shifts the rest down; pages A, B, C arrive in
        // that order. Title and icon are read first, since removeTab discards them but leaves the
        // page widget alive.
        QWidget *page = from->widget(0);
        const QString title = from->tabText(0);
        const QIcon icon = from->tabIcon(0);
        from->removeTab(0);
        pgcPadrao->addTab(page, icon, title);
    }
    from->hide();
    pgcPadrao->setVisible(pgcPadrao->count() > 0);
    // The pages take the room; the derived form's own fields keep their height.
    if (auto *lay = qobject_cast<QBoxLayout *>(layout())) {
        lay->setStretchFactor(contentArea(), 0);
        lay->setStretchFactor(pgcPadrao, 1);
    }
    // Maximum stops the content area from growing beyond its size hint, so added height goes to
    // the pages.
    contentArea()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TfrmPadrao::sbtAjudaClick()
{
    ShowHelp(helpContext(), screenCode());
}

void TfrmPadrao::FormKeyDown(QKeyEvent *e, bool &consume)
{
    // Enter is not handled here and goes on to the focused control. Esc is consumed even when the
    // Close button cannot be used.
    if (isPlainKey(e, Qt::Key_Escape)) {
        consume = true;
        if (usable(sbtFechar))
            sbtFecharClick();
    }
}

// ---------------------------------------------------------------- TfrmPadraoSimples

TfrmPadraoSimples::TfrmPadraoSimples(QWidget *parent)
    : TCommandScreen(parent), baseUi(std::make_unique<Ui::TfrmPadraoSimples>())
{
    baseUi->setupUi(this);
    takeCommandButtons(baseUi->panMenu, baseUi->sbtConfirmar, baseUi->sbtCancelar, baseUi->sbtIncluir,
                       baseUi->sbtAlterar, baseUi->sbtExcluir, baseUi->sbtProcurar, baseUi->sbtFechar);
    buildMaintenanceMenu({&TCommandScreen::mnuConfirmar, &TCommandScreen::mnuCancelar, &TCommandScreen::mnuIncluir,
                          &TCommandScreen::mnuAlterar, &TCommandScreen::mnuExcluir, &TCommandScreen::mnuProcurar},
                         false);
    setupBase(baseUi->panClient);
    connectCommands();
}

TfrmPadraoSimples::~TfrmPadraoSimples() = default;

QWidget *TfrmPadraoSimples::contentArea() const
{
    return baseUi->panClient;
}

void TfrmPadraoSimples::addToMenuPanel(QWidget *w)
{
    // Search is the anchor, so the additions stand between it and Close.
    insertIntoMenuPanel(sbtProcurar, w);
}

void TfrmPadraoSimples::addMenuItem(QAction *a)
{
    // Each item goes directly before Close, so several calls keep their order. Adding it to the
    // screen as well makes its shortcut work from the fields. Neither call takes ownership; the
    // caller decides who deletes the action.
    mnuManutencao->insertAction(mnuFechar, a);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
}

// ---------------------------------------------------------------- TfrmFiltroPadrao

TfrmFiltroPadrao::TfrmFiltroPadrao(QWidget *parent)
    : TScreenBase(parent), baseUi(std::make_unique<Ui::TfrmFiltroPadrao>())
{
    baseUi->setupUi(this);
    panBotoes = baseUi->panBotoes;
    sbtConfirma = baseUi->sbtConfirma;
    btfSaveOpc = baseUi->btfSaveOpc;
    btfLoadOpc = baseUi->btfLoadOpc;
    sbtCancel = baseUi->sbtCancel;
    for (QToolButton *b : {sbtConfirma, btfSaveOpc, btfLoadOpc, sbtCancel}) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumWidth(72);
    }
    decorate(sbtConfirma, QStyle::SP_DialogApplyButton);
    decorate(btfSaveOpc, QStyle::SP_DialogSaveButton);
    decorate(btfLoadOpc, QStyle::SP_DialogOpenButton);
    decorate(sbtCancel, QStyle::SP_DialogCloseButton);
    setupBase(baseUi->panClient);
    connectEvent(sbtConfirma, &QToolButton::clicked, this, &TfrmFiltroPadrao::sbtConfirmaClick);
    connectEvent(sbtCancel, &QToolButton::clicked, this, &TfrmFiltroPadrao::sbtCancelClick);
    connectEvent(btfSaveOpc, &QToolButton::clicked, this, &TfrmFiltroPadrao::btfSaveOpcClick);
    connectEvent(btfLoadOpc, &QToolButton::clicked, this, &TfrmFiltroPadrao::btfLoadOpcClick);
}

TfrmFiltroPadrao::~TfrmFiltroPadrao() = default;

QWidget *TfrmFiltroPadrao::contentArea() const
{
    return baseUi->panClient;
}

void TfrmFiltroPadrao::addToButtonPanel(QWidget *w)
{
    auto *lay = static_cast<QVBoxLayout *>(panBotoes->layout());
    // No counter here: each widget goes directly below the load button. Adding A and then B gives
    // load, B, A from top to bottom.
    lay->insertWidget(lay->indexOf(btfLoadOpc) + 1, w);
    if (auto *b = qobject_cast<QToolButton *>(w)) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumWidth(72);
    }
}

void TfrmFiltroPadrao::sbtCancelClick()
{
    setCancelled();
}

namespace {
QString optionsGroup(const TScreenBase *s)
{
    // For a screen with the code PLA10100 the group is opcoes, the operator and PLA10100, joined
    // by slashes. Saving and loading both build it here, so a changed screen code or operator
    // leads to a different set of options.
    return QStringLiteral("opcoes/%1/%2").arg(context().Operador, s->screenCode().isEmpty() ? s->objectName() : s->screenCode());
}
} // namespace

void TfrmFiltroPadrao::saveOptions()
{
    QSettings st;
    st.beginGroup(optionsGroup(this));
    // An empty key removes the whole current group, so values of fields that no longer exist do
    // not linger from an earlier save.
    st.remove(QString());
    for (QWidget *w : contentArea()->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        // The specialised editors are tested before QLineEdit so that they are stored through
        // their own text() and value(), even where they are line edits themselves. Object names
        // are the keys: an unnamed widget is skipped, and of two with the same name the later one
        // wins.
        if (auto *d = qobject_cast<TDateEditPlus *>(w))
            st.setValue(name, d->text());
        else if (auto *n = qobject_cast<TNumberEdit *>(w))
            st.setValue(name, n->value());
        else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // The line edit inside a date editor is left out, as the editor has already been
            // stored. Read-only fields are left out too.
            if (!qobject_cast<TDateEditPlus *>(w->parentWidget()) && !e->isReadOnly())
                st.setValue(name, e->text());
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            // Ordinary push buttons have no state to keep; check boxes and radio buttons are
            // checkable.
            if (b->isCheckable())
                st.setValue(name, b->isChecked());
        } else if (auto *c = qobject_cast<QComboBox *>(w))
            st.setValue(name, c->currentIndex());
    }
}

// Returns false, with the fields untouched, when the group holds no values. A field with no saved
// value keeps what it shows. Combo boxes come back by index, so the same saved number selects
// another entry if the list has been reordered.
bool TfrmFiltroPadrao::loadOptions()
{
    QSettings st;
    st.beginGroup(optionsGroup(this));
    if (st.childKeys().isEmpty())
        return false;
    for (QWidget *w : contentArea()->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || !st.contains(name))
            continue;
        const QVariant v = st.value(name);
        if (auto *d = qobject_cast<TDateEditPlus *>(w))
            d->setText(v.toString());
        else if (auto *n = qobject_cast<TNumberEdit *>(w))
            n->setValue(v.toDouble());
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(v.toString());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setChecked(v.toBool());
        else if (auto *c = qobject_cast<QComboBox *>(w))
            c->setCurrentIndex(v.toInt());
    }
    return true;
}

void TfrmFiltroPadrao::btfSaveOpcClick()
{
    saveOptions();
    ShowInfo(QStringLiteral("Opções gravadas."));
}

void TfrmFiltroPadrao::btfLoadOpcClick()
{
    if (!loadOptions())
        ShowInfo(QStringLiteral("Não há opções gravadas para esta tela."));
}

void TfrmFiltroPadrao::FormKeyDown(QKeyEvent *e, bool &consume)
{
    if (isPlainKey(e, Qt::Key_Return)) {
        // Enter is consumed only when Confirm can be used; otherwise the focused control still
        // gets it. Esc is consumed in either case.
        if (usable(sbtConfirma)) {
            consume = true;
            sbtConfirmaClick();
        }
    } else if (isPlainKey(e, Qt::Key_Escape)) {
        consume = true;
        if (usable(sbtCancel))
            sbtCancelClick();
    }
}

// ---------------------------------------------------------------- TfrmDadosGerRel

TfrmDadosGerRel::TfrmDadosGerRel(QWidget *parent)
    : TScreenBase(parent), baseUi(std::make_unique<Ui::TfrmDadosGerRel>())
{
    baseUi->setupUi(this);
    panMenu = baseUi->panMenu;
    sbtVisualizar = baseUi->sbtVisualizar;
    sbtExportar = baseUi->sbtExportar;
    sbtFechar = baseUi->sbtFechar;
    lblCodRel = baseUi->lblCodRel;
    decorate(sbtVisualizar, QStyle::SP_FileDialogContentsView);
    decorate(sbtExportar, QStyle::SP_DialogSaveButton);
    decorate(sbtFechar, QStyle::SP_DialogCloseButton);
    // Created before the report runner, which is bound to it below. Both are children of the
    // screen and are deleted with it.
    dtsPadrao = new DataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
    rpddPadrao = new TReportDesigner(this);
    rpddPadrao->setObjectName(QStringLiteral("rpddPadrao"));
    rpddPadrao->setDataSource(dtsPadrao);
    setupBase(baseUi->panClient);
    connectEvent(sbtVisualizar, &QToolButton::clicked, this, &TfrmDadosGerRel::Preview);
    connectEvent(sbtExportar, &QToolButton::clicked, this, &TfrmDadosGerRel::ExportPdf);
    connectEvent(sbtFechar, &QToolButton::clicked, this, &TfrmDadosGerRel::sbtFecharClick);
}

TfrmDadosGerRel::~TfrmDadosGerRel() = default;

QWidget *TfrmDadosGerRel::contentArea() const
{
    return baseUi->panClient;
}

void TfrmDadosGerRel::Preview()
{
    rpddPadrao->preview(this);
}

void TfrmDadosGerRel::ExportPdf()
{
    // The report's title becomes the suggested file name: a title of Ciclos proposes Ciclos.pdf,
    // an empty one relatorio.pdf.
    QString name = rpddPadrao->definition().title;
    if (name.isEmpty())
        name = QStringLiteral("relatorio");
    const QString path = Dialogs::instance().saveFileName(QStringLiteral("Gravar relatório em PDF"), name + QStringLiteral(".pdf"),
                                                          QStringLiteral("PDF (*.pdf)"));
    // An empty path means no file was chosen, so it ends without a message.
    if (path.isEmpty())
        return;
    // The exception ends the command, so the success message below appears only after a completed
    // export.
    if (!rpddPadrao->exportPdf(path))
        throw UserError(QStringLiteral("Não foi possível gravar o relatório em %1.").arg(path));
    ShowInfo(QStringLiteral("Relatório gravado em %1.").arg(path));
}

void TfrmDadosGerRel::FormKeyDown(QKeyEvent *e, bool &consume)
{
    if (isPlainKey(e, Qt::Key_Escape)) {
        consume = true;
        // Esc does not look at the state of the Close button here. The call is virtual, so a
        // derived screen's override decides what closing does.
        sbtFecharClick();
    }
}

} // namespace fsm
