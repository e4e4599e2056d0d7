/*
 * Paints the application's icon with QPainter at six pixel sizes and packs them into one QIcon, so
 * Qt can pick a close size for each place instead of scaling a single picture.
 */
#include "host/appicon.h"

#include <QPainter>
#include <QPixmap>

namespace fsm::host {

namespace {

QPixmap drawIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // the menu sheet
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x7d, 0x32));
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.16, s * 0.16);
    // the grid of cycle days
    p.setPen(QPen(QColor(255, 255, 255, 110), qMax(1.0, s / 32)));
    // Lines at i = 1 to 3 cut the sheet into four cells, since 4 * 0.23 is its width of 0.92. At
    // size 32 they fall at 8.64, 16 and 23.36.
    for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(s * 0.04 + i * s * 0.23, s * 0.12), QPointF(s * 0.04 + i * s * 0.23, s * 0.88));
        p.drawLine(QPointF(s * 0.12, s * 0.04 + i * s * 0.23), QPointF(s * 0.88, s * 0.04 + i * s * 0.23));
    }
    // the plate
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.3, s * 0.3);
    p.setBrush(QColor(0xf9, 0xa8, 0x25));
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.17, s * 0.17);
    return pm;
}

} // namespace

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(drawIcon(size));
    return icon;
}

} // namespace fsm::host
