/*
 * Adds signals to stock Qt buttons, groups and tabs by catching their events or relaying Qt's own
 * notifications. Check boxes and radio buttons route key and focus events through the shared
 * helpers, while a group, which gets no focus events for its children, watches the
 * application-wide focus change. The radio group recreates its buttons whenever items or columns
 * change, and their ids double as list positions. The tab methods first turn a page widget into
 * its index and ignore widgets that are not pages.
 */
#include "platform/widgets/controls.h"

#include "platform/widgets/controlevents.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>

namespace fsm {

TButtonFlat::TButtonFlat(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    // Clicking the button leaves the focus where it was, so the control being edited does not emit
    // exited().
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void TButtonFlat::mouseDoubleClickEvent(QMouseEvent *e)
{
    QToolButton::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

// Keys pass the handlers before Base, so a consumed Space does not press the button; focus events
// reach Base first, so its own handling is done when entered() or exited() goes out.
#define FSM_BUTTON_EVENTS(Class, Base)                                                          \
    void Class::keyPressEvent(QKeyEvent *e)                                                     \
    {                                                                                           \
        if (dispatchKeyEvents(this, e))                                                         \
            return;                                                                             \
        Base::keyPressEvent(e);                                                                 \
    }                                                                                           \
    void Class::focusInEvent(QFocusEvent *e)                                                    \
    {                                                                                           \
        Base::focusInEvent(e);                                                                  \
        emitEntered(this, e);                                                                   \
    }                                                                                           \
    void Class::focusOutEvent(QFocusEvent *e)                                                   \
    {                                                                                           \
        Base::focusOutEvent(e);                                                                 \
        emitExited(this, e);                                                                    \
    }

TCheckBox::TCheckBox(QWidget *parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::toggled, this, &TCheckBox::changed);
}
FSM_BUTTON_EVENTS(TCheckBox, QCheckBox)

TRadioButton::TRadioButton(QWidget *parent) : QRadioButton(parent)
{
    connect(this, &QRadioButton::toggled, this, &TRadioButton::changed);
}
FSM_BUTTON_EVENTS(TRadioButton, QRadioButton)

// --- groups

TGroupBox::TGroupBox(QWidget *parent) : QGroupBox(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &TGroupBox::focusChanged);
}

void TGroupBox::focusChanged(QWidget *old, QWidget *now)
{
    // Moving between two children leaves both flags true and emits nothing; isAncestorOf is false
    // for the group itself.
    const bool wasIn = old && isAncestorOf(old);
    const bool isIn = now && isAncestorOf(now);
    // Another window taking the focus for a moment (a message box) does not leave the group.
    if (wasIn && !isIn && now && now->window() == window())
        emit exited();
    else if (!wasIn && isIn && (!old || old->window() == window()))
        emit entered();
}

TRadioGroup::TRadioGroup(QWidget *parent)
    : TGroupBox(parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    // idToggled reports the button going off as well as the one coming on; passing on only the
    // latter gives a single changed() when the choice moves from item 0 to item 2.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            emit changed();
    });
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) { emit clicked(); });
}

void TRadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    rebuild();
}

void TRadioGroup::setColumns(int c)
{
    // rebuild() divides by this number, so zero and negatives become 1.
    m_columns = qMax(1, c);
    rebuild();
}

void TRadioGroup::rebuild()
{
    // Read before the buttons are deleted, since the checked state lives only in them.
    const int checked = itemIndex();
    for (QAbstractButton *b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows. Items run down each column, so
    // item 4 lands in row 1, column 1.
    const int rows = (int(m_items.size()) + m_columns - 1) / m_columns;
    for (int i = 0; i < m_items.size(); ++i) {
        auto *b = new TRadioButton(this);
        b->setText(m_items.at(i));
        b->setObjectName(objectName() + QStringLiteral("_%1").arg(i));
        m_group->addButton(b, i);
        m_layout->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    // The new buttons start unchecked, so restoring the choice emits changed(); a position beyond
    // a shortened list is dropped.
    if (checked >= 0 && checked < m_items.size())
        setItemIndex(checked);
}

int TRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

// An index without a button, such as -1, clears the choice; an index already checked emits
// nothing.
void TRadioGroup::setItemIndex(int i)
{
    if (QAbstractButton *b = m_group->button(i)) {
        b->setChecked(true);
    } else if (QAbstractButton *c = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // this one step.
        m_group->setExclusive(false);
        c->setChecked(false);
        m_group->setExclusive(true);
        // The constructor's idToggled handler ignores a button going off, so the signal is sent
        // here.
        emit changed();
    }
}

QRadioButton *TRadioGroup::button(int i) const
{
    return qobject_cast<QRadioButton *>(m_group->button(i));
}

// --- page control

TPageControl::TPageControl(QWidget *parent) : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, &TPageControl::changed);
}

void TPageControl::setActivePage(QWidget *page)
{
    const int i = indexOf(page);
    if (i >= 0)
        setCurrentIndex(i);
}

void TPageControl::setPageEnabled(QWidget *page, bool on)
{
    const int i = indexOf(page);
    if (i >= 0)
        setTabEnabled(i, on);
}

bool TPageControl::isPageEnabled(QWidget *page) const
{
    // A widget that is not a page has index -1 and counts as disabled.
    const int i = indexOf(page);
    return i >= 0 && isTabEnabled(i);
}

void TPageControl::setPageVisible(QWidget *page, bool on)
{
    const int i = indexOf(page);
    if (i >= 0)
        setTabVisible(i, on);
}

} // namespace fsm
