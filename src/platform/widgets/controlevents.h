#pragma once
// The event plumbing every control of the platform shares: the key-down / key-press order
// (a key-down handler may consume a key, a key-press handler may drop a typed character)
// and which focus losses count as leaving the control.

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>
#include <functional>

namespace fsm {

// Runs the key-down handlers, then, for a key that types a character (Backspace, Enter and
// Esc included), the key-press handlers. Answers true when a handler consumed or dropped
// the key: the control must then not process it.
bool dispatchControlKey(QKeyEvent *e, const std::function<void(QKeyEvent *, bool &)> &keyDown,
                        const std::function<void(QKeyEvent *, bool &)> &keyPress);

// True when losing the focus for this reason means the user left the control for another
// one of the same screen (not a pop-up or another window taking the focus for a moment).
inline bool isExitReason(Qt::FocusReason r)
{
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}

// From a control's focus-in: notes that the control really has the focus; answers whether
// to emit entered().
inline bool focusEntered(QWidget *w, QFocusEvent *e)
{
    w->setProperty("fsmHasFocus", true);
    return isExitReason(e->reason());
}

// From its focus-out: answers whether to emit exited(). A control that loses a focus it
// never received (the exit handler of the control before it sent the focus back) has not
// been left.
inline bool focusLeft(QWidget *w, QFocusEvent *e)
{
    const bool had = w->property("fsmHasFocus").toBool();
    w->setProperty("fsmHasFocus", false);
    return had && isExitReason(e->reason());
}

// The same, for a control with the signals keyDown and keyPressed.
template <typename Control>
bool dispatchKeyEvents(Control *c, QKeyEvent *e)
{
    return dispatchControlKey(
        e, [c](QKeyEvent *k, bool &consume) { emit c->keyDown(k, consume); },
        [c](QKeyEvent *k, bool &drop) { emit c->keyPressed(k, drop); });
}

// From a control's focus-in and focus-out: emits entered() or exited() when they count.
// focusOwner is the widget that really takes the focus (the control itself, or its inner
// edit for a composite one).
template <typename Control>
void emitEntered(Control *c, QFocusEvent *e, QWidget *focusOwner = nullptr)
{
    if (focusEntered(focusOwner ? focusOwner : c, e))
        emit c->entered();
}

template <typename Control>
void emitExited(Control *c, QFocusEvent *e, QWidget *focusOwner = nullptr)
{
    if (focusLeft(focusOwner ? focusOwner : c, e))
        emit c->exited();
}

} // namespace fsm

// The signals every control gives, as the module's handlers expect them:
//   changed()                         the text or value changed (also when set by code)
//   exited()                          the focus left the control for another control
//   entered()                         the focus came into the control (or into the group)
//   keyDown(QKeyEvent *, bool &consume)  before the control sees a key; consume = true stops it
//   keyPressed(QKeyEvent *, bool &drop)  a typed character; drop = true discards it
//   clicked(), doubleClicked()
// The focus and key ones are declared once here and put into each control's signals
// section (moc expands the macro); the overrides emit them through dispatchKeyEvents,
// emitEntered and emitExited.
#define FSM_FOCUS_KEY_SIGNALS                                                                    \
    void exited();                                                                               \
    void entered();                                                                              \
    void keyDown(QKeyEvent *e, bool &consume);                                                   \
    void keyPressed(QKeyEvent *e, bool &drop);
