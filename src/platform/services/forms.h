#pragma once
// The application's open forms and the window plumbing of child windows: the host sets
// its MDI area, screens are shown as its sub-windows (or top-level when there is none),
// and the state helpers work the same for both.

#include <QList>
#include <QWidget>

class QMdiArea;

namespace fsm {

// The open forms in creation order. Base screens register themselves on creation and
// leave the list when they close or are destroyed; other windows may register too.
QList<QWidget *> openForms();
void registerForm(QWidget *w);
void unregisterForm(QWidget *w);
// The open forms of one class, in creation order: openFormsOf<pla::TfrmCicloCard>().
template <typename T>
QList<T *> openFormsOf()
{
    QList<T *> out;
    for (QWidget *w : openForms())
        if (auto *t = dynamic_cast<T *>(w))
            out.append(t);
    return out;
}

void setMdiArea(QMdiArea *area);   // the host's main window area; nullptr: none
QMdiArea *mdiArea();

// Shows a screen as a child window: a sub-window of the MDI area when there is one (the
// sub-window is destroyed with the screen), else a top-level window.
void showChildWindow(QWidget *w);
// Lays a child window over the whole MDI area, leaving a strip at the bottom for the
// icons of minimised windows; a top-level window is left as it is.
void fillMdiArea(QWidget *w);
// The window that frames w: its MDI sub-window, or w's own window.
QWidget *windowFrame(QWidget *w);

// Cascade and tile of the MDI area's windows that are not minimised, each kept inside the
// area (a cascade shrinks windows that would reach past it; the icons of minimised windows
// keep their strip at the bottom).
void cascadeChildWindows();
void tileChildWindows();

void showNormalWindow(QWidget *w);    // neither minimised nor maximised, shown
void showMinimizedWindow(QWidget *w);
void showMaximizedWindow(QWidget *w);
void showToFront(QWidget *w);         // restores a minimised window and activates it
bool isWindowMinimized(QWidget *w);

} // namespace fsm
