#pragma once
// TBarChart: a small bar chart painted with QPainter. One bar per value, its label (a day
// number) and caption (a weekday) under it, the average of the values as a dashed line, a
// value axis with round steps. A click on a bar (or Left/Right/Home/End with the focus)
// makes it the current bar and emits barClicked; the current bar is drawn darker. The same
// painting goes to the screen, to a report page (paint) and to a PNG (image, savePng).
//
//   chart->setBars({{"001", "Seg", 2.25}, {"002", "Ter", 1.44}});
//   connect(chart, &TBarChart::barClicked, this, [](int i) { … });
//   chart->paint(painter, QRectF(0, 0, 180, 80));   // any device, in its own units

#include <QList>
#include <QString>
#include <QWidget>

namespace fsm {

struct ChartBar {
    QString label;     // under the bar
    QString caption;   // under the label (the weekday)
    double value = 0;
};

class TBarChart : public QWidget {
    Q_OBJECT
public:
    explicit TBarChart(QWidget *parent = nullptr);

    void setBars(const QList<ChartBar> &bars);
    const QList<ChartBar> &bars() const { return m_bars; }
    // The mean of the values (0 without bars): where the average line is drawn.
    double average() const;

    int current() const { return m_current; }
    void setCurrent(int index);   // -1: none; does not emit barClicked

    // Texts the screen gives: the chart's title, the average line's label ("%1" is the
    // value), the text shown without bars, and the context menu's item that asks the
    // screen to save the chart (saveRequested; no menu without it or without bars).
    void setTitle(const QString &t);
    void setAverageLabel(const QString &t);
    void setEmptyText(const QString &t);
    void setSaveText(const QString &itemText);
    // How values are written on the axis, the average label and the tooltips (the
    // locale's number with two decimals unless given).
    void setValueFormat(const QString &displayFormat);
    QString valueText(double v) const;

    // Paints the whole chart into r of any device (widget, report page, image); a printed
    // page may leave the current bar unmarked.
    void paint(QPainter &p, const QRectF &r, bool markCurrent = true) const;
    // The bar's rectangle when the chart is painted into r (hit tests, tests).
    QRectF barRect(int index, const QRectF &r) const;
    // The bar under the point of the widget, -1 if none (a click beside a thin bar still
    // takes the bar of its column).
    int barAt(const QPointF &pos) const;

    QImage image(const QSize &size, qreal scale = 1) const;
    bool savePng(const QString &path, const QSize &size = QSize(1200, 600)) const;

    QSize sizeHint() const override { return QSize(420, 260); }
    QSize minimumSizeHint() const override { return QSize(200, 140); }

signals:
    void barClicked(int index);
    void saveRequested();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool event(QEvent *e) override;

private:
    struct Frame;   // where the plot, axis and labels sit for one rectangle
    Frame frame(const QRectF &r, const QFont &font, const QPaintDevice *device) const;
    void choose(int index);
    QFont chartFont() const;

    QList<ChartBar> m_bars;
    int m_current = -1;
    QString m_title, m_averageLabel, m_emptyText, m_saveItem, m_format;
};

} // namespace fsm
