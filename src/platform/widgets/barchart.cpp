/*
 * Paints a bar chart and turns clicks and keys into a current bar. The layout is worked out afresh
 * by frame for a given rectangle, font and device, and painting, barRect and barAt all start from
 * it, so drawing and hit testing agree. User input goes through choose, which sets the current bar
 * before it emits barClicked, so a slot already sees the new index. The input handlers emit inside
 * runEvent, which keeps a slot's exception out of Qt's event loop.
 */
#include "platform/widgets/barchart.h"

#include "platform/services/errors.h"
#include "platform/services/formatting.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

namespace fsm {

namespace {

const QColor kBar(0x4F, 0x81, 0xBD);
const QColor kCurrent(0x1F, 0x3F, 0x6B);
const QColor kAverage(0xC0, 0x39, 0x2B);
const QColor kGrid(0xDD, 0xDD, 0xDD);
const QColor kText(0x30, 0x30, 0x30);

// A round step for about four intervals up to top: 1, 2, 2.5 or 5 times a power of ten.
double niceStep(double top)
{
    // top must be above zero, as log10 has no finite result otherwise; frame calls this only for a
    // positive maximum.
    const double raw = top / 4.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / mag;
    // For a top of 9, raw is 2.25 and mag is 1, so m becomes 2.5 and the axis runs from 0 to 10.
    const double m = n <= 1 ? 1 : n <= 2 ? 2 : n <= 2.5 ? 2.5 : n <= 5 ? 5 : 10;
    return m * mag;
}

} // namespace

// The layout for one rectangle, in that rectangle's units. It is built for each use and not kept,
// so a resize or new bars cannot leave it stale.
struct TBarChart::Frame {
    QFont font;
    qreal line = 0;        // text line height
    QRectF title, plot, labels;
    double top = 1, step = 1;   // value at the plot's top edge, axis step
    qreal slot = 0;        // width of one bar's column
    bool rotated = false;  // labels written upwards, one text per bar
    int every = 1;         // a label on every n-th bar
};

TBarChart::TBarChart(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Tells Qt not to erase the background first. This relies on paint filling the whole rectangle
    // with white; without that fill old pixels would stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TBarChart::setBars(const QList<ChartBar> &bars)
{
    m_bars = bars;
    // The current bar is kept by position, not by label, and dropped only when the new list is too
    // short. No signal is emitted.
    if (m_current >= m_bars.size())
        m_current = -1;
    update();
}

double TBarChart::average() const
{
    if (m_bars.isEmpty())
        return 0;
    double sum = 0;
    for (const ChartBar &b : m_bars)
        sum += b.value;
    return sum / m_bars.size();
}

void TBarChart::setCurrent(int index)
{
    // Any index outside the list becomes -1, so m_current is either -1 or a valid position and the
    // painting code can use it without another check.
    const int i = index >= 0 && index < m_bars.size() ? index : -1;
    if (i == m_current)
        return;
    m_current = i;
    update();
}

void TBarChart::setTitle(const QString &t)
{
    m_title = t;
    update();
}

void TBarChart::setAverageLabel(const QString &t)
{
    m_averageLabel = t;
    update();
}

void TBarChart::setEmptyText(const QString &t)
{
    m_emptyText = t;
    update();
}

void TBarChart::setSaveText(const QString &itemText)
{
    m_saveItem = itemText;
}

void TBarChart::setValueFormat(const QString &displayFormat)
{
    m_format = displayFormat;
    update();
}

QString TBarChart::valueText(double v) const
{
    return m_format.isEmpty() ? formatNumber(v, 2) : formatFloat(v, m_format);
}

// Settles the value scale first, because the axis texts decide the left margin, then the title and
// the labels; the plot gets the height that remains. Text is measured on the target device, since
// the same point size covers a different number of units on a screen and on a page.
TBarChart::Frame TBarChart::frame(const QRectF &r, const QFont &font, const QPaintDevice *device) const
{
    Frame f;
    f.font = font;
    const QFontMetricsF fm(font, device);
    f.line = fm.height();
    const qreal pad = f.line * 0.4;

    double max = 0;
    for (const ChartBar &b : m_bars)
        max = std::max(max, b.value);
    // With no positive value the axis runs from 0 to 1, which avoids the logarithm of zero and a
    // later division by a zero top.
    if (max <= 0) {
        f.step = 0.25;
        f.top = 1;
    } else {
        f.step = niceStep(max);
        // The tiny subtraction stops a quotient that rounding pushed just above a whole number
        // from adding an empty interval: a maximum of 8 with step 2 gives a top of 8, not 10. If
        // it ever leaves the top below the maximum, one step is added.
        f.top = std::ceil(max / f.step - 1e-9) * f.step;
        if (f.top < max)
            f.top += f.step;
    }

    qreal axisW = 0;
    // The extra half step keeps the last tick when repeated addition drifts slightly above top.
    // paint walks the axis with the same loop, so the width measured here covers each text it
    // draws.
    for (double v = 0; v <= f.top + f.step / 2; v += f.step)
        axisW = std::max(axisW, fm.horizontalAdvance(valueText(v)));

    qreal y = r.top() + pad;
    if (!m_title.isEmpty()) {
        f.title = QRectF(r.left() + pad, y, r.width() - 2 * pad, f.line * 1.2);
        y += f.title.height() + pad;
    }
    y += f.line / 2;   // the top tick's text
    const qreal left = r.left() + pad + axisW + pad;
    const qreal right = r.right() - pad;
    const int n = int(m_bars.size());
    f.slot = n > 0 ? (right - left) / n : 0;

    qreal labelW = 0, captionW = 0, joinedW = 0;
    for (const ChartBar &b : m_bars) {
        labelW = std::max(labelW, fm.horizontalAdvance(b.label));
        captionW = std::max(captionW, fm.horizontalAdvance(b.caption));
        joinedW = std::max(joinedW, fm.horizontalAdvance(b.label + QLatin1Char(' ') + b.caption));
    }
    qreal labelsH = 2 * f.line + pad;
    // One label or caption too wide for its column turns them all. The strip's height then becomes
    // the length of the longest joined text.
    if (n > 0 && std::max(labelW, captionW) + pad / 2 > f.slot) {
        f.rotated = true;
        labelsH = joinedW + pad;
        f.every = std::max(1, int(std::ceil(f.line * 1.1 / std::max<qreal>(f.slot, 0.01))));
    }
    const qreal bottom = r.bottom() - pad - labelsH;
    // At least one text line high, so a very low widget still has a plot of positive height.
    f.plot = QRectF(left, y, right - left, std::max<qreal>(bottom - y, f.line));
    f.labels = QRectF(left, f.plot.bottom() + pad / 2, right - left, labelsH);
    return f;
}

// The widget's font in points, so that a page or an image of any resolution gets the
// same proportions as the screen.
QFont TBarChart::chartFont() const
{
    QFont f = font();
    // A font sized in pixels reports a point size of -1, so 9 points are used instead.
    if (f.pointSizeF() <= 0)
        f.setPointSizeF(9);
    return f;
}

QRectF TBarChart::barRect(int index, const QRectF &r) const
{
    if (index < 0 || index >= m_bars.size())
        return {};
    const Frame f = frame(r, chartFont(), this);
    // The width and position must match those in paint, or the focus outline would no longer
    // surround the drawn bar.
    const qreal w = std::max<qreal>(1, f.slot * 0.7);
    const qreal x = f.plot.left() + index * f.slot + (f.slot - w) / 2;
    // A negative value gives a bar of zero height on the base line.
    const double v = std::max(0.0, m_bars.at(index).value);
    const qreal h = f.plot.height() * v / f.top;
    return QRectF(x, f.plot.bottom() - h, w, h);
}

int TBarChart::barAt(const QPointF &pos) const
{
    if (m_bars.isEmpty())
        return -1;
    const Frame f = frame(QRectF(rect()), chartFont(), this);
    // The area reaches down through the labels, so a click on a label picks its bar. The right
    // edge is excluded because it would give an index one past the last bar.
    if (pos.x() < f.plot.left() || pos.x() >= f.plot.right() || pos.y() < f.plot.top() || pos.y() > f.labels.bottom())
        return -1;
    const int i = int((pos.x() - f.plot.left()) / f.slot);
    return i >= 0 && i < m_bars.size() ? i : -1;
}

void TBarChart::paint(QPainter &p, const QRectF &r, bool markCurrent) const
{
    const int current = markCurrent ? m_current : -1;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(r, Qt::white);
    const QFont font = chartFont();
    p.setFont(font);
    const Frame f = frame(r, font, p.device());
    const qreal pad = f.line * 0.4;

    if (!m_title.isEmpty()) {
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(kText);
        p.drawText(f.title, Qt::AlignLeft | Qt::AlignVCenter, m_title);
        p.setFont(font);
    }
    // The painter is restored on this early way out too, so the caller gets it back with its own
    // pen, font and hints.
    if (m_bars.isEmpty()) {
        p.setPen(kText);
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        p.restore();
        return;
    }

    // value axis and grid
    const qreal unit = f.plot.height() / f.top;
    for (double v = 0; v <= f.top + f.step / 2; v += f.step) {
        const qreal y = f.plot.bottom() - v * unit;
        p.setPen(QPen(kGrid, 0));
        p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
        p.setPen(kText);
        p.drawText(QRectF(r.left(), y - f.line / 2, f.plot.left() - r.left() - pad, f.line),
                   Qt::AlignRight | Qt::AlignVCenter, valueText(v));
    }

    // bars, their values where there is room, their labels
    const QFontMetricsF fm(font, p.device());
    const qreal w = std::max<qreal>(1, f.slot * 0.7);
    for (int i = 0; i < m_bars.size(); ++i) {
        const ChartBar &b = m_bars.at(i);
        const qreal x = f.plot.left() + i * f.slot + (f.slot - w) / 2;
        const qreal h = std::max(0.0, b.value) * unit;
        const QRectF bar(x, f.plot.bottom() - h, w, h);
        p.fillRect(bar, i == current ? kCurrent : kBar);
        const qreal cx = f.plot.left() + (i + 0.5) * f.slot;
        p.setPen(i == current ? kCurrent : kText);
        QFont labelFont = font;
        labelFont.setBold(i == current);
        p.setFont(labelFont);
        // Upright labels use two lines and leave room for the value above the bar. Turned labels
        // show no value and are thinned, but the current bar's label is drawn even when its turn
        // is skipped.
        if (!f.rotated) {
            const QString value = valueText(b.value);
            if (fm.horizontalAdvance(value) + pad / 2 <= f.slot)
                p.drawText(QRectF(cx - f.slot / 2, bar.top() - f.line, f.slot, f.line), Qt::AlignHCenter | Qt::AlignBottom, value);
            p.drawText(QRectF(cx - f.slot / 2, f.labels.top(), f.slot, f.line), Qt::AlignHCenter | Qt::AlignTop, b.label);
            p.drawText(QRectF(cx - f.slot / 2, f.labels.top() + f.line, f.slot, f.line), Qt::AlignHCenter | Qt::AlignTop, b.caption);
        } else if (i % f.every == 0 || i == current) {
            p.save();
            p.translate(cx, f.labels.top());
            // After this turn x runs up the page from the top of the label strip. The text box
            // spans -height to 0 and is right-aligned, so each text ends just below the base line.
            p.rotate(-90);
            const QString text = b.label + QLatin1Char(' ') + b.caption;
            p.drawText(QRectF(-f.labels.height(), -f.line / 2, f.labels.height(), f.line), Qt::AlignRight | Qt::AlignVCenter, text);
            p.restore();
        }
        p.setFont(font);
    }
    // Drawn after the bars, which would otherwise cover half of it.
    p.setPen(QPen(kText, 0));
    p.drawLine(QPointF(f.plot.left(), f.plot.bottom()), QPointF(f.plot.right(), f.plot.bottom()));

    // the average
    const double avg = average();
    const qreal ay = f.plot.bottom() - avg * unit;
    QPen dash(kAverage, std::max<qreal>(1, f.line / 8));
    dash.setStyle(Qt::DashLine);
    p.setPen(dash);
    p.drawLine(QPointF(f.plot.left(), ay), QPointF(f.plot.right(), ay));
    const QString label = m_averageLabel.isEmpty() ? valueText(avg) : m_averageLabel.arg(valueText(avg));
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    const QFontMetricsF bm(bold, p.device());
    const qreal labelW = bm.horizontalAdvance(label);
    p.setPen(kAverage);
    if (!f.title.isEmpty()) {
        // a legend on the title's line, clear of the bars: a piece of the line and its value
        const qreal sample = f.line * 1.6;
        const QRectF text(f.title.right() - labelW, f.title.top(), labelW, f.title.height());
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, label);
        p.setPen(dash);
        const qreal ly = text.center().y();
        p.drawLine(QPointF(text.left() - pad - sample, ly), QPointF(text.left() - pad, ly));
    } else {
        const QRectF box(f.plot.right() - labelW - pad * 2, ay - f.line - pad / 2, labelW + pad * 2, f.line);
        // The nearly opaque white keeps the label readable where it lies over bars.
        p.fillRect(box, QColor(255, 255, 255, 220));
        p.drawText(box, Qt::AlignCenter, label);
    }
    p.restore();
}

QImage TBarChart::image(const QSize &size, qreal scale) const
{
    // size is in logical units: 600 x 300 with scale 2 makes 1200 x 600 pixels. The pixel ratio is
    // set before the painter starts, so paint still works in 600 x 300.
    QImage img(size * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::white);
    QPainter p(&img);
    paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

bool TBarChart::savePng(const QString &path, const QSize &size) const
{
    return image(size).save(path, "PNG");
}

void TBarChart::choose(int index)
{
    if (index < 0 || index >= m_bars.size())
        return;
    // setCurrent returns early for the bar already current, but the signal still follows, so a
    // second click on the same bar is reported again.
    setCurrent(index);
    emit barClicked(index);
}

void TBarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()));
    // The focus outline is drawn here and not in paint, so it stays out of images and report
    // pages.
    if (hasFocus() && m_current >= 0) {
        QRectF bar = barRect(m_current, QRectF(rect()));
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(bar.adjusted(-2, -2, 2, 2));
    }
}

void TBarChart::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        const int i = barAt(e->position());
        if (i >= 0)
            runEvent([&] { choose(i); });
    }
    QWidget::mousePressEvent(e);
}

void TBarChart::keyPressEvent(QKeyEvent *e)
{
    if (m_bars.isEmpty() || e->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    const int last = int(m_bars.size()) - 1;
    int to = -1;
    switch (e->key()) {
    // With no current bar, both Left and Right start at the first one. At either end the index is
    // clamped and equals the current one, so no signal is sent.
    case Qt::Key_Left: to = m_current < 0 ? 0 : std::max(0, m_current - 1); break;
    case Qt::Key_Right: to = m_current < 0 ? 0 : std::min(last, m_current + 1); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = last; break;
    default: QWidget::keyPressEvent(e); return;
    }
    if (to != m_current)
        runEvent([&] { choose(to); });
}

void TBarChart::contextMenuEvent(QContextMenuEvent *e)
{
    if (m_saveItem.isEmpty() || m_bars.isEmpty())
        return;
    QMenu menu(this);
    QAction *save = menu.addAction(m_saveItem);
    // exec waits until the menu closes and gives null when it is dismissed, which does not equal
    // the item.
    if (menu.exec(e->globalPos()) == save)
        runEvent([&] { emit saveRequested(); });
}

bool TBarChart::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *h = static_cast<QHelpEvent *>(e);
        const int i = barAt(h->pos());
        if (i >= 0) {
            const ChartBar &b = m_bars.at(i);
            QToolTip::showText(h->globalPos(), QStringLiteral("%1 %2: %3").arg(b.label, b.caption, valueText(b.value)), this);
        } else {
            // Between bars the tip of the previous bar is taken away, so it does not linger over
            // an empty spot.
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QWidget::event(e);
}

} // namespace fsm
