/*
 * Keeps the list of open forms and shows, arranges and restores child windows, framed in the
 * host's MDI area or top-level. The list and the area are function-level statics holding
 * QPointers, so a destroyed widget reads as null instead of dangling. The area must be set before
 * showChildWindow for a screen to get a frame. The state helpers first resolve the frame through
 * windowFrame, which lets them treat both cases alike.
 */
#include "platform/services/forms.h"

#include "platform/widgets/basescreens.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace fsm {

namespace {

QList<QPointer<QWidget>> &registry()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

QPointer<QMdiArea> &area()
{
    static QPointer<QMdiArea> a;
    return a;
}

QMdiSubWindow *subWindowOf(QWidget *w)
{
    return w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
}

} // namespace

QList<QWidget *> openForms()
{
    QList<QWidget *> out;
    auto &list = registry();
    // Drops the entries of widgets destroyed without unregistering, which compare equal to a null
    // QPointer, so callers get no null pointers.
    list.removeAll(QPointer<QWidget>());
    for (const auto &p : list)
        out.append(p.data());
    return out;
}

void registerForm(QWidget *w)
{
    if (!w)
        return;
    auto &list = registry();
    for (const auto &p : list)
        if (p == w)
            return;
    list.append(QPointer<QWidget>(w));
}

void unregisterForm(QWidget *w)
{
    auto &list = registry();
    // Runs backwards so that a removal does not shift the entries still to be visited.
    for (int i = int(list.size()) - 1; i >= 0; --i)
        if (list.at(i).isNull() || list.at(i) == w)
            list.removeAt(i);
}

void setMdiArea(QMdiArea *a)
{
    area() = a;
}

QMdiArea *mdiArea()
{
    return area().data();
}

void fillMdiArea(QWidget *w)
{
    QMdiArea *a = mdiArea();
    QMdiSubWindow *sub = w ? subWindowOf(w) : nullptr;
    if (!a || !sub)
        return;
    const QRect area = a->viewport()->rect();
    const int iconStrip = sub->fontMetrics().height() + 14;
    // The window keeps at least half the height on a very low area: with 40 pixels and a strip of
    // 30 it gets 20, not 10.
    sub->setGeometry(QRect(area.topLeft(), QSize(area.width(), qMax(area.height() - iconStrip, area.height() / 2))));
}

void showChildWindow(QWidget *w)
{
    if (!w)
        return;
    QMdiArea *a = mdiArea();
    // A screen that already has a frame is only shown and activated; going on would repeat the
    // connections made below.
    if (QMdiSubWindow *sub = subWindowOf(w)) {
        w->show();
        sub->show();
        if (a)
            a->setActiveSubWindow(sub);
        return;
    }
    if (a) {
        // a screen takes its size before the frame is made around it
        if (auto *screen = qobject_cast<TScreenBase *>(w))
            screen->fitFirstShow();
        QMdiSubWindow *sub = a->addSubWindow(w);
        // Closing the frame deletes it together with the screen, its child, so a caller's plain
        // pointer to the screen dangles afterwards.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(w->windowTitle());
        sub->setWindowIcon(w->windowIcon());
        QObject::connect(w, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
        // A screen that is destroyed by itself takes its frame along.
        QObject::connect(w, &QObject::destroyed, sub, [sub] { sub->deleteLater(); });
        // Read before the frame is resized and shown, as the later correction compares the
        // laid-out size with this one.
        const QSize wanted = w->size();
        // The difference of the two hints estimates the border, taken as at least 8 by 30. A 600
        // by 400 screen with a difference of 6 by 28 therefore gets a frame of at least 608 by
        // 430.
        const QSize frame = (sub->sizeHint() - w->sizeHint()).expandedTo(QSize(8, 30));
        sub->resize(sub->sizeHint().expandedTo(wanted + frame));
        w->show();
        sub->show();
        // the frame's real thickness is known once it is laid out: the screen keeps its size
        if (w->size() != wanted)
            sub->resize(sub->size() + (wanted - w->size()));
        a->setActiveSubWindow(sub);
        return;
    }
    // Without an area the window is deleted when it closes, as a framed screen is.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->raise();
    w->activateWindow();
}

namespace {

// The windows to lay out, in creation order, shown in their normal state, and the part of
// the area they may use: all of it, less the strip of the minimised windows' icons.
QList<QMdiSubWindow *> windowsToLayOut(QMdiArea *a, QRect *room)
{
    QList<QMdiSubWindow *> out;
    bool minimised = false;
    for (QMdiSubWindow *sub : a->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isHidden())
            continue;
        if (sub->isMinimized()) {
            minimised = true;
            continue;
        }
        // Restored first, because the callers then set a geometry meant for the normal state.
        if (sub->isMaximized())
            sub->showNormal();
        out.append(sub);
    }
    *room = a->viewport()->rect();
    // The strip's height is measured with the first window's font, so it is reserved only when
    // there is a window to lay out.
    if (minimised && !out.isEmpty())
        room->setBottom(room->bottom() - (out.first()->fontMetrics().height() + 14));
    return out;
}

// A window's place inside the room: as large as asked but not past it, and not smaller
// than the window may be (such a window starts at the room's corner).
QRect insideRoom(const QRect &room, QRect want, const QSize &minimum)
{
    // The minimum is applied last and so wins over the room. The left and top checks follow the
    // right and bottom ones for the same reason: a window 400 wide in a room of 300 is first
    // pushed to -100, then brought back to the left edge.
    want.setSize(want.size().boundedTo(room.size()).expandedTo(minimum));
    if (want.right() > room.right())
        want.moveRight(room.right());
    if (want.bottom() > room.bottom())
        want.moveBottom(room.bottom());
    if (want.left() < room.left())
        want.moveLeft(room.left());
    if (want.top() < room.top())
        want.moveTop(room.top());
    return want;
}

} // namespace

void cascadeChildWindows()
{
    QMdiArea *a = mdiArea();
    if (!a)
        return;
    QRect room;
    const QList<QMdiSubWindow *> windows = windowsToLayOut(a, &room);
    if (windows.isEmpty())
        return;
    const int step = windows.first()->fontMetrics().height() + 10;
    const int n = int(windows.size());
    // the last window must still fit at its offset: the offsets shrink on a small area
    const int dx = qMin(step, n > 1 ? room.width() / (2 * (n - 1)) : step);
    // All offsets together take at most half the room. With a height of 400 and a step of 26, 5
    // windows keep 26, while 11 windows get 400 / 20 = 20.
    const int dy = qMin(step, n > 1 ? room.height() / (2 * (n - 1)) : step);
    // What remains after the last offset; a window no larger than this fits at every position of
    // the cascade.
    const QSize largest(room.width() - dx * (n - 1), room.height() - dy * (n - 1));
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *sub = windows.at(i);
        const QRect want(room.topLeft() + QPoint(dx * i, dy * i), sub->size().boundedTo(largest));
        sub->setGeometry(insideRoom(room, want, sub->minimumSizeHint().expandedTo(sub->minimumSize())));
        // Raised in creation order, so each window lies over the one before and the last,
        // activated below, ends on top.
        sub->raise();
    }
    a->setActiveSubWindow(windows.last());
}

void tileChildWindows()
{
    QMdiArea *a = mdiArea();
    if (!a)
        return;
    QRect room;
    const QList<QMdiSubWindow *> windows = windowsToLayOut(a, &room);
    if (windows.isEmpty())
        return;
    const int n = int(windows.size());
    int cols = 1;
    while (cols * cols < n)
        ++cols;
    // Rounded up: 5 windows give 3 columns and 2 rows, with 2 windows in the last row.
    const int rows = (n + cols - 1) / cols;
    for (int i = 0; i < n; ++i) {
        const int r = i / cols, c = i % cols;
        // the last row's windows share its width
        const int inRow = r == rows - 1 ? n - r * cols : cols;
        const int w = room.width() / inRow, h = room.height() / rows;
        // The last cell of a row or column takes the remainder of the division: a width of 1000 in
        // 3 columns gives 333, 333 and 334, leaving no gap at the edge.
        const QRect cell(room.left() + c * w, room.top() + r * h, c == inRow - 1 ? room.width() - c * w : w,
                         r == rows - 1 ? room.height() - r * h : h);
        QMdiSubWindow *sub = windows.at(i);
        sub->setGeometry(insideRoom(room, cell, sub->minimumSizeHint().expandedTo(sub->minimumSize())));
    }
}

QWidget *windowFrame(QWidget *w)
{
    if (!w)
        return nullptr;
    if (QMdiSubWindow *sub = subWindowOf(w))
        return sub;
    return w->window();
}

void showNormalWindow(QWidget *w)
{
    if (QWidget *f = windowFrame(w)) {
        f->showNormal();
        w->show();
    }
}

void showMinimizedWindow(QWidget *w)
{
    if (QWidget *f = windowFrame(w))
        f->showMinimized();
}

void showMaximizedWindow(QWidget *w)
{
    if (QWidget *f = windowFrame(w))
        f->showMaximized();
}

void showToFront(QWidget *w)
{
    QWidget *f = windowFrame(w);
    if (!f)
        return;
    // Only a minimised window is restored, since showNormal would also undo a maximised state.
    if (f->isMinimized())
        f->showNormal();
    w->show();
    f->show();
    f->raise();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(f)) {
        if (QMdiArea *a = sub->mdiArea())
            a->setActiveSubWindow(sub);
    } else {
        f->activateWindow();
    }
}

bool isWindowMinimized(QWidget *w)
{
    QWidget *f = windowFrame(w);
    // A null w has no frame and answers false.
    return f && f->isMinimized();
}

} // namespace fsm
