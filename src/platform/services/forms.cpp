#include "platform/services/forms.h"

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
    sub->setGeometry(QRect(area.topLeft(), QSize(area.width(), qMax(area.height() - iconStrip, area.height() / 2))));
}

void showChildWindow(QWidget *w)
{
    if (!w)
        return;
    QMdiArea *a = mdiArea();
    if (QMdiSubWindow *sub = subWindowOf(w)) {
        w->show();
        sub->show();
        if (a)
            a->setActiveSubWindow(sub);
        return;
    }
    if (a) {
        QMdiSubWindow *sub = a->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(w->windowTitle());
        sub->setWindowIcon(w->windowIcon());
        QObject::connect(w, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
        // A screen that is destroyed by itself takes its frame along.
        QObject::connect(w, &QObject::destroyed, sub, [sub] { sub->deleteLater(); });
        sub->resize(sub->sizeHint().expandedTo(w->size() + QSize(8, 30)));
        w->show();
        sub->show();
        a->setActiveSubWindow(sub);
        return;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->raise();
    w->activateWindow();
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
    return f && f->isMinimized();
}

} // namespace fsm
