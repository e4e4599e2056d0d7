/*
 * Sets a panel's items out in rows that wrap to the available width, with expanding spacers
 * pushing what follows them to the right. heightForWidth and setGeometry both run arrange, the
 * first only to measure and the second to move the items, so the height reported and the rows
 * placed follow the same breaking rules. The list m_items owns its items until takeAt hands one to
 * the caller, and each change to it calls invalidate so that cached sizes are dropped.
 */
#include "platform/widgets/flowlayout.h"

#include <QWidget>
#include <algorithm>

namespace fsm {

TFlowLayout::TFlowLayout(QWidget *parent) : QLayout(parent) {}

TFlowLayout::~TFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

TFlowLayout *TFlowLayout::replace(QWidget *panel)
{
    QLayout *old = panel->layout();
    auto *flow = new TFlowLayout;
    if (old) {
        flow->setContentsMargins(old->contentsMargins());
        flow->setSpacing(old->spacing());
        while (QLayoutItem *item = old->takeAt(0))
            flow->addItem(item);
        // Must come before setLayout, which refuses a widget that already has a layout.
        delete old;   // the panel has no layout now; the widgets stay its children
    }
    panel->setLayout(flow);
    return flow;
}

void TFlowLayout::insertWidget(int index, QWidget *w)
{
    addChildWidget(w);
    // The clamp turns a position outside the list into its nearest end: after an indexOf that
    // found nothing, -1 + 1 = 0 puts the widget first.
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), new QWidgetItem(w));
    invalidate();
}

void TFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *TFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int TFlowLayout::gap() const
{
    const int s = spacing();
    return s >= 0 ? s : 2;
}

static bool isSpring(QLayoutItem *item)
{
    // A fixed spacer fails the second test and is placed like a button, at its own width.
    return item->spacerItem() && (item->expandingDirections() & Qt::Horizontal);
}

int TFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::sizeHint() const
{
    int w = 0, h = 0, n = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        w += s.width() + (n++ ? gap() : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

QSize TFlowLayout::minimumSize() const
{
    QSize s(0, 0);
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty() && !isSpring(item))
            s = s.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TFlowLayout::arrange(const QRect &rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int width = std::max(1, area.width());
    struct Placed {
        QLayoutItem *item;   // null: the room before a row that wrapped after a spring
        int width;
        bool spring;
    };
    QList<Placed> row;
    int y = area.y();
    // lays out one row: springs share what the items leave, items are centred in the row's height
    const auto flush = [&] {
        if (row.isEmpty())
            return;
        int used = 0, springs = 0, height = 0;
        for (const Placed &p : row) {
            used += p.width;
            springs += p.spring ? 1 : 0;
            if (p.item)
                height = std::max(height, p.item->sizeHint().height());
        }
        used += gap() * int(row.size() - 1);
        const int spare = std::max(0, width - used);
        int x = area.x(), shared = 0;
        for (const Placed &p : row) {
            int w = p.width;
            // The pixels left over by the division go one each to the first springs: 11 spare over
            // 2 springs gives 6 and 5, so the row ends exactly at the edge.
            if (p.spring)
                w += spare / springs + (shared++ < spare % springs ? 1 : 0);
            if (place && p.item) {
                const int h = p.spring ? height : std::min(height, p.item->sizeHint().height());
                p.item->setGeometry(QRect(x, y + (height - h) / 2, std::min(w, width), h));
            }
            x += w + gap();
        }
        y += height + gap();
        row.clear();
    };
    int x = 0;
    bool afterSpring = false;   // the items from here on keep to the right
    for (QLayoutItem *item : m_items) {
        // Spacers report themselves empty, so they are let through by name; a hidden widget is
        // skipped and costs no gap.
        if (item->isEmpty() && !item->spacerItem())
            continue;
        const bool spring = isSpring(item);
        const int w = spring ? 0 : item->sizeHint().width();
        // A row's first item is not tested, so one wider than the area still gets placed, cut to
        // the width in flush.
        if (!row.isEmpty() && x + gap() + w > width) {
            // the next row keeps to the right too when the row broke after a spring: the
            // springs just before the item that wraps go with it, or a room of its own
            QList<Placed> carried;
            while (!row.isEmpty() && row.last().spring)
                carried.prepend(row.takeLast());
            // With width 100, gap 2 and items 40, spring, 40, 30, the last needs 84 + 2 + 30 = 116
            // and wraps; the room added here takes the 68 spare pixels and the item sits at 70,
            // flush right.
            if (carried.isEmpty() && afterSpring && w + gap() <= width)
                carried.append({nullptr, 0, true});
            flush();
            row = carried;
            x = carried.isEmpty() ? 0 : gap() * int(carried.size() - 1);
        }
        x = row.isEmpty() ? w : x + gap() + w;
        row.append({item, w, spring});
        afterSpring = afterSpring || spring;
    }
    flush();
    const QMargins m = contentsMargins();
    // Each flush adds a gap below its row, so the last one is taken off: two rows of 24 with gap 2
    // give 50.
    const int used = y > area.y() ? y - area.y() - gap() : 0;
    return used + m.top() + m.bottom();
}

} // namespace fsm
