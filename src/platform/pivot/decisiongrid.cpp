#include "platform/pivot/decisiongrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QHelpEvent>

#include <algorithm>
#include <cstdlib>

namespace fsm {

using Axis = TDecisionSource::Axis;

TNewDecisionGrid::TNewDecisionGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    captionColor = TSysColors::ActiveCaption();
    valueColor = TSysColors::InfoBk();
    labelColor = TSysColors::BtnFace();
    totalColor = TSysColors::Window();
    gridLineColor = TSysColors::ActiveCaption();
    currentColor = palette().color(QPalette::Highlight);
    captionFontColor = TSysColors::CaptionText();
    valueFontColor = TSysColors::MenuText();
    labelFontColor = TSysColors::WindowText();
    captionFont = font();
    captionFont.setBold(true);
    valueFont = font();
    labelFont = font();
    setFocusPolicy(Qt::StrongFocus);
    // Qt then does not clear the viewport before a paint, so paintEvent() has to fill the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);  // the resize cursor over a column's edge
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TNewDecisionGrid::setDecisionSource(TDecisionSource *source)
{
    // Cuts the old source's signals to this grid, so that its later layout changes no longer reset
    // a grid showing another source. A null source is accepted and gives an empty grid.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &TDecisionSource::layoutChanged, this, &TNewDecisionGrid::layoutChanged);
    layoutChanged();
}

void TNewDecisionGrid::setTotalCaption(const QString &t)
{
    m_totalCaption = t;
    viewport()->update();
}

// To be called after changing the public fonts, sizes or colours. It puts all columns back to the
// default widths, and through widthsChanged() it also drops the cached cell images drawn with the
// old fonts.
void TNewDecisionGrid::applySettings()
{
    resetWidths();
    updateScrollBars();
    viewport()->update();
}

// The four counts answer 0 without a source, which lets the geometry code run without null checks
// of its own.
int TNewDecisionGrid::rowDimCount() const { return m_source ? int(m_source->dimensions(Axis::Rows).size()) : 0; }
int TNewDecisionGrid::colDimCount() const { return m_source ? int(m_source->dimensions(Axis::Columns).size()) : 0; }
int TNewDecisionGrid::dataRowCount() const { return m_source ? m_source->lineCount(Axis::Rows) : 0; }
int TNewDecisionGrid::dataColCount() const { return m_source ? m_source->lineCount(Axis::Columns) : 0; }

void TNewDecisionGrid::layoutChanged()
{
    // Keep the current cell inside the (possibly new) value area.
    const int hc = headerCols(), hr = headerRows();
    // The upper bound is at least the lower one even without data, as qBound requires. With 2
    // label columns and 5 value columns, a current column of 9 comes back to 6; with no value
    // columns it rests at 2.
    m_col = qBound(hc, m_col, qMax(hc, hc + dataColCount() - 1));
    m_row = qBound(hr, m_row, qMax(hr, hr + dataRowCount() - 1));
    // The selection shrinks to the current cell, since the lines an old block covered may now mean
    // something else.
    m_anchorCol = m_col;
    m_anchorRow = m_row;
    m_topRow = qBound(0, m_topRow, qMax(0, dataRowCount() - 1));
    m_leftCol = qBound(0, m_leftCol, qMax(0, dataColCount() - 1));
    // Widths come before scroll ranges, which are computed from them, and ranges before
    // ensureVisible(), whose scroll bar values would otherwise be cut to the old limits.
    resetWidths();
    updateScrollBars();
    ensureVisible(m_col, m_row);
    viewport()->update();
}

int TNewDecisionGrid::dimensionAtLabelCol(int c) const
{
    // Label columns count back from the values, so -1 is the innermost dimension. With two row
    // dimensions, c = -2 gives position 0 and c = -1 position 1, while c = -3 gives no dimension.
    // The answer is the cube's dimension number, not the position.
    const int p = c + rowDimCount();
    if (c >= 0 || p < 0 || !m_source)
        return -1;
    return m_source->dimensions(Axis::Rows).value(p, -1);
}

int TNewDecisionGrid::dimensionAtLabelRow(int r) const
{
    // The same count upwards: row -1 holds the innermost column dimension. A row above the labels,
    // such as the caption row, gives a negative position and so -1.
    const int p = r + colDimCount();
    if (r >= 0 || p < 0 || !m_source)
        return -1;
    return m_source->dimensions(Axis::Columns).value(p, -1);
}

// The label of dimension position p on a line: the member on the first line of its span
// (or on the first visible line, when asked), the total caption on its own total line.
QString TNewDecisionGrid::labelText(Axis axis, int p, int line, bool firstVisible) const
{
    const auto &ls = m_source->lines(axis);
    if (line < 0 || line >= int(ls.size()))
        return {};
    const auto &l = ls[line];
    // On a total line, totalPos is the position being totalled. With totalPos 1, position 0 can
    // still show its member, position 1 shows the total caption, and positions from 2 on stay
    // blank.
    if (l.totalPos == p)
        return m_totalCaption;
    if (l.totalPos >= 0 && l.totalPos < p)
        return {};
    // An outer member is written once, on the line where its span starts. paintCell() passes
    // firstVisible to repeat it when that line is scrolled out of view.
    if (!firstVisible && !m_source->startsSpan(axis, line, p))
        return {};
    const int d = m_source->dimensions(axis).value(p, -1);
    const int m = p < int(l.members.size()) ? l.members[p] : -1;
    return d >= 0 && m >= 0 ? m_source->cube()->member(d, m) : QString();
}

// Gives the text of a cell in value coordinates: both non-negative is a value, a negative c a row
// label, a negative r a column label or the caption row, and both negative the corner. Positions
// outside the table give an empty string.
QString TNewDecisionGrid::Cells(int c, int r) const
{
    if (!m_source || !m_source->cube())
        return {};
    const int R = rowDimCount(), C = colDimCount();
    if (c >= 0 && r >= 0) {
        if (c >= dataColCount() || r >= dataRowCount())
            return {};
        const auto &rl = m_source->lines(Axis::Rows)[r];
        const auto &cl = m_source->lines(Axis::Columns)[c];
        if (!m_source->showsValue(rl, cl))
            return {};
        const auto members = m_source->cellMembers(rl, cl);
        // A combination without source rows stays blank, while one whose rows add up to 0 shows 0.
        if (!m_source->cube()->hasData(members))
            return {};
        return QLocale().toString(m_source->cube()->value(members));
    }
    if (c < 0 && r >= 0) {
        const int p = c + R;
        return p >= 0 ? labelText(Axis::Rows, p, r, false) : QString();
    }
    if (r < 0 && c >= 0) {
        const int p = r + C;
        if (p >= 0)
            return labelText(Axis::Columns, p, c, false);
        // Position -1 is the row just above the column labels; with two column dimensions that is
        // r = -3. Its text is given at c = 0 alone, because paintEvent() draws the row as one
        // strip.
        if (p == -1 && c == 0) {  // the caption row over the values
            if (C == 0)
                return m_source->cube()->summaryCaption();
            QStringList caps;
            for (int d : m_source->dimensions(Axis::Columns))
                caps << m_source->cube()->dimension(d).caption;
            return caps.join(QStringLiteral(" / "));
        }
        return {};
    }
    // The corner: the captions of the row dimensions just above their labels.
    if (r == -1 && c + R >= 0) {
        const int d = m_source->dimensions(Axis::Rows).value(c + R, -1);
        return d >= 0 ? m_source->cube()->dimension(d).caption : QString();
    }
    return {};
}

// Tells how a cell is to be dressed, as flags that can combine: a label on a total line is both a
// label and a total. paintCell() and displayText() choose font and colours from the result, and
// drawCell listeners receive it.
TNewDecisionGrid::DrawStates TNewDecisionGrid::cellKinds(int c, int r) const
{
    DrawStates k;
    if (!m_source)
        return k;
    const int R = rowDimCount(), C = colDimCount();
    if (c >= 0 && r >= 0) {
        if (c >= dataColCount() || r >= dataRowCount())
            return k;
        const bool total = m_source->lines(Axis::Rows)[r].totalPos >= 0
                           || m_source->lines(Axis::Columns)[c].totalPos >= 0;
        return total ? DrawStates(dsTotal) : DrawStates(dsValue);
    }
    if (c < 0 && r >= 0 && c + R >= 0) {
        k |= dsRowLabel;
        // A label counts as a total from the totalled position inwards. With two row dimensions
        // and totalPos 1, the inner label is marked and the outer one is not; with totalPos 0 both
        // are.
        if (r < dataRowCount() && m_source->lines(Axis::Rows)[r].totalPos >= 0
            && m_source->lines(Axis::Rows)[r].totalPos <= c + R)
            k |= dsTotal;
        return k;
    }
    if (r < 0 && c >= 0 && r + C >= 0) {
        k |= dsColLabel;
        if (c < dataColCount() && m_source->lines(Axis::Columns)[c].totalPos >= 0
            && m_source->lines(Axis::Columns)[c].totalPos <= r + C)
            k |= dsTotal;
        return k;
    }
    return DrawStates(dsCaption);
}

// --- geometry -----------------------------------------------------------------------

void TNewDecisionGrid::resetWidths()
{
    m_labelW.assign(size_t(qMax(0, headerCols())), labelColWidth);
    m_valueW.assign(size_t(qMax(0, dataColCount())), defaultColWidth);
    widthsChanged();
}

void TNewDecisionGrid::widthsChanged()
{
    m_valueX.resize(m_valueW.size() + 1);
    m_valueX[0] = 0;
    for (size_t i = 0; i < m_valueW.size(); ++i)
        m_valueX[i + 1] = m_valueX[i] + m_valueW[i];
}

void TNewDecisionGrid::checkCellCache()
{
    const qreal dpr = devicePixelRatioF();
    if (dpr == m_cacheDpr && m_cacheFonts[0] == valueFont && m_cacheFonts[1] == labelFont && m_cacheFonts[2] == captionFont)
        return;
    m_cellCache.clear();
    m_cacheDpr = dpr;
    m_cacheFonts[0] = valueFont;
    m_cacheFonts[1] = labelFont;
    m_cacheFonts[2] = captionFont;
}

// Takes an absolute column. Where the width lists do not reach it, the default is given, so the
// answer is usable before the first reset.
int TNewDecisionGrid::columnWidth(int absCol) const
{
    const int hc = headerCols();
    if (absCol < 0)
        return 0;
    if (absCol < hc)
        return absCol < int(m_labelW.size()) ? m_labelW[size_t(absCol)] : labelColWidth;
    const int c = absCol - hc;
    return c < int(m_valueW.size()) ? m_valueW[size_t(c)] : defaultColWidth;
}

void TNewDecisionGrid::setColumnWidth(int absCol, int width)
{
    const int hc = headerCols();
    // The minimum keeps a column from being dragged to nothing, after which its edge would be hard
    // to catch. An unchanged width returns early below, which spares a repaint for each mouse move
    // held at the minimum.
    width = qMax(kMinColWidth, width);
    if (absCol < 0)
        return;
    if (absCol < hc) {
        if (absCol >= int(m_labelW.size()) || m_labelW[size_t(absCol)] == width)
            return;
        m_labelW[size_t(absCol)] = width;
    } else {
        const int c = absCol - hc;
        if (c >= int(m_valueW.size()) || m_valueW[size_t(c)] == width)
            return;
        m_valueW[size_t(c)] = width;
    }
    widthsChanged();
    updateScrollBars();
    viewport()->update();
}

void TNewDecisionGrid::fitValueColumnsToWindow()
{
    const int n = dataColCount();
    if (n == 0)
        return;
    // Shares the room left beside labels and extra lines equally, but only widens. With 600 pixels
    // for 4 columns the share is 150: a column of 120 grows to 150 and one of 180 keeps its width,
    // so the total can still exceed the window.
    const int share = (viewport()->width() - headerWidth() - extraWidth()) / n;
    for (int &w : m_valueW)
        w = qMax(w, share);
    widthsChanged();
    updateScrollBars();
    viewport()->update();
}

void TNewDecisionGrid::fitColumnsToText()
{
    const int hc = headerCols(), nr = dataRowCount(), nc = dataColCount();
    if (nc == 0)
        return;
    const QFontMetrics vf(valueFont), lf(labelFont);
    int widest = 0;
    // Measures the text as displayed, so drawCell is emitted for each value cell, scrolled out of
    // view or not. The cost grows with rows times columns.
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c)
            widest = qMax(widest, vf.horizontalAdvance(displayText(c, r).trimmed()));
    // the labels above the values count too: a column is as wide as its heading
    for (int k = -colDimCount(); k < 0; ++k)
        for (int c = 0; c < nc; ++c)
            widest = qMax(widest, lf.horizontalAdvance(displayText(c, k).trimmed()));
    // Kept at or above the default width so that the bounds passed to qBound stay in order in a
    // narrow window.
    const int maxW = qMax(defaultColWidth, viewport()->width() - headerWidth());
    const int valueW = qBound(defaultColWidth, widest + 8, maxW);
    // The value columns share one target width, taken from the widest text plus a margin of 8
    // pixels. Columns already wider are left as they are.
    for (int &w : m_valueW)
        w = qMax(w, valueW);
    for (int j = 0; j < hc; ++j) {
        int lw = 0;
        for (int r = 0; r < nr; ++r)
            lw = qMax(lw, lf.horizontalAdvance(displayText(j - hc, r).trimmed()));
        // A label column may grow to half the viewport at most, so long labels cannot push the
        // values out of view.
        m_labelW[size_t(j)] = qMax(m_labelW[size_t(j)], qMin(lw + 8, viewport()->width() / 2));
    }
    widthsChanged();
    updateScrollBars();
    viewport()->update();
}

int TNewDecisionGrid::headerWidth() const
{
    int w = 0;
    for (int x : m_labelW)
        w += x;
    return w;
}
int TNewDecisionGrid::headerHeight() const { return headerRows() * defaultRowHeight; }

// Gives the x of a value column's left edge in the viewport. With running sums 0, 80, 180, 240,
// labels 100 wide and the view starting at column 1, column 2 lies at 100 + 180 - 80 = 200.
// Passing the column count gives the right edge of the last column.
int TNewDecisionGrid::valueX(int c) const
{
    const int from = qBound(0, m_leftCol, int(m_valueX.size()) - 1);
    const int to = qBound(0, c, int(m_valueX.size()) - 1);
    return headerWidth() + m_valueX[size_t(to)] - m_valueX[size_t(from)];
}

// Counts whole rows. The minimum of 1 lets the page keys move even when the window is too low for
// a row.
int TNewDecisionGrid::visibleDataRows() const
{
    const int h = viewport()->height() - headerHeight() - extraHeight();
    return qMax(1, h / qMax(1, defaultRowHeight));
}

// Counts the columns that fit whole from the current left one. With widths 80, 100 and 60 and 190
// pixels of room, the sums 80 and 180 fit and 240 does not, so the answer is 2.
int TNewDecisionGrid::visibleDataCols() const
{
    const int w = viewport()->width() - headerWidth() - extraWidth();
    int n = 0;
    for (int c = m_leftCol, used = 0; c < int(m_valueW.size()); ++c) {
        used += m_valueW[size_t(c)];
        if (used > w)
            break;
        ++n;
    }
    return qMax(1, n);
}

// Walks back from the right end to find how far the view has to scroll. With widths 80, 100 and 60
// in 190 pixels, 60 and 160 fit and 240 does not, so the answer is 1. A last column wider than the
// view gives that column itself, so it can still be reached.
int TNewDecisionGrid::firstLeftColShowingLast() const
{
    const int w = viewport()->width() - headerWidth() - extraWidth();
    int c = int(m_valueW.size());
    for (int used = 0; c > 0; --c) {
        used += m_valueW[size_t(c - 1)];
        if (used > w)
            break;
    }
    return qMin(c, qMax(0, int(m_valueW.size()) - 1));
}

QRect TNewDecisionGrid::cellRect(int absCol, int absRow) const
{
    const int hc = headerCols(), hr = headerRows();
    int x, y;
    if (absCol < hc) {
        x = 0;
        for (int j = 0; j < absCol && j < int(m_labelW.size()); ++j)
            x += m_labelW[size_t(j)];
    } else if (absCol - hc < m_leftCol) {
        // Value cells scrolled off to the left or the top have no rectangle. Those beyond the
        // right or bottom edge do get one, lying outside the viewport.
        return {};
    } else {
        x = valueX(absCol - hc);
    }
    if (absRow < hr)
        y = absRow * defaultRowHeight;
    else if (absRow - hr < m_topRow)
        return {};
    else
        y = headerHeight() + (absRow - hr - m_topRow) * defaultRowHeight;
    return QRect(x, y, colWidth(absCol), defaultRowHeight);
}

// Turns a viewport point into an absolute cell. The two outputs have a meaning only when the
// answer is true: on a false one they may be unset or out of range.
bool TNewDecisionGrid::cellAt(const QPoint &p, int &absCol, int &absRow) const
{
    const int hc = headerCols(), hr = headerRows();
    if (p.x() < 0 || p.y() < 0)
        return false;
    if ((extraWidth() > 0 && p.x() >= extraLeft()) || (extraHeight() > 0 && p.y() >= extraTop()))
        return false;   // on an extra line
    const int hw = headerWidth();
    if (p.x() < hw) {
        absCol = 0;
        // Label columns do not scroll, so their widths are added from the left edge. Without
        // widths x starts at the header width and the loop does not run.
        for (int x = m_labelW.empty() ? hw : m_labelW[0]; p.x() >= x && absCol + 1 < hc;)
            x += m_labelW[size_t(++absCol)];
    } else {
        // the first value column whose right edge lies beyond the point
        const int from = qBound(0, m_leftCol, int(m_valueX.size()) - 1);
        // Moves the point into the running sums. With sums 0, 80, 180, 240, labels 100 wide and
        // left column 1, x = 200 becomes 180; the first sum above it is 240 at index 3, so the
        // column is 2. A pixel on a border belongs to the column on its right. Beyond the last sum
        // the search stops at the end, and the final bounds test decides.
        const int target = m_valueX[size_t(from)] + p.x() - hw;
        const auto it = std::upper_bound(m_valueX.begin() + from + 1, m_valueX.end(), target);
        absCol = hc + int(it - m_valueX.begin()) - 1;
    }
    if (p.y() < headerHeight())
        absRow = p.y() / defaultRowHeight;
    else
        absRow = hr + m_topRow + (p.y() - headerHeight()) / defaultRowHeight;
    return absCol < colCount() && absRow < rowCount();
}

// Finds the absolute column whose right edge is within 3 pixels of the point, or -1. It answers in
// the header rows alone, so that a press among the values selects there. Where two edges are that
// close, the left one wins.
int TNewDecisionGrid::edgeAt(const QPoint &p) const
{
    if (p.y() < 0 || p.y() >= headerHeight())
        return -1;
    constexpr int grip = 3;
    const int hc = headerCols();
    int x = 0;
    for (int j = 0; j < hc; ++j) {
        x += columnWidth(j);
        if (std::abs(p.x() - x) <= grip)
            return j;
    }
    // x already stands at the end of the labels, so the walk goes on from the first visible value
    // column.
    for (int c = m_leftCol; c < dataColCount() && x <= viewport()->width() + grip; ++c) {
        x += m_valueW[size_t(c)];
        if (std::abs(p.x() - x) <= grip)
            return hc + c;
    }
    return -1;
}

// Fits the scroll ranges to the present widths, counts and viewport. Rows scroll over the count
// that does not fit, columns up to the first position that shows the last one.
void TNewDecisionGrid::updateScrollBars()
{
    const int vr = visibleDataRows(), vc = visibleDataCols();
    verticalScrollBar()->setRange(0, qMax(0, dataRowCount() - vr));
    verticalScrollBar()->setPageStep(vr);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, firstLeftColShowingLast());
    horizontalScrollBar()->setPageStep(vc);
    horizontalScrollBar()->setSingleStep(1);
    // Narrowing a range can make Qt pull the value in, so the positions are read back from the
    // bars afterwards.
    m_topRow = verticalScrollBar()->value();
    m_leftCol = horizontalScrollBar()->value();
}

void TNewDecisionGrid::ensureVisible(int absCol, int absRow)
{
    const int r = absRow - headerRows(), c = absCol - headerCols();
    const int vr = visibleDataRows(), vc = visibleDataCols();
    // Labels do not scroll, so a negative index needs no move. A row below the view is brought to
    // its bottom and no further: row 12 with 10 visible rows sets the top row to 3.
    if (r >= 0) {
        if (r < m_topRow)
            verticalScrollBar()->setValue(r);
        else if (r >= m_topRow + vr)
            verticalScrollBar()->setValue(r - vr + 1);
    }
    if (c >= 0) {
        if (c < m_leftCol)
            horizontalScrollBar()->setValue(c);
        else if (c >= m_leftCol + vc) {
            // the first column from which c is the last one that fits
            const int w = viewport()->width() - headerWidth();
            int first = c;
            for (int used = m_valueW.empty() ? 0 : m_valueW[size_t(qMin(c, int(m_valueW.size()) - 1))];
                 first > 0 && used + m_valueW[size_t(first - 1)] <= w; --first)
                used += m_valueW[size_t(first - 1)];
            horizontalScrollBar()->setValue(first);
        }
    }
    m_topRow = verticalScrollBar()->value();
    m_leftCol = horizontalScrollBar()->value();
}

// Called by the scroll area when a bar moves. The whole viewport is repainted, not shifted,
// because labels and header rows have to stay where they are.
void TNewDecisionGrid::scrollContentsBy(int, int)
{
    m_topRow = verticalScrollBar()->value();
    m_leftCol = horizontalScrollBar()->value();
    viewport()->update();
}

void TNewDecisionGrid::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The new size changes how many rows and columns fit, so the ranges are worked out again.
    updateScrollBars();
}

// Gives the text as the user sees it, by sending the cell through drawCell as painting does. The
// font and colours a listener sets are dropped. Unlike in paintCell(), the colours arrive unset
// and an outer label is not repeated on the first visible line.
QString TNewDecisionGrid::displayText(int c, int r)
{
    const DrawStates kinds = cellKinds(c, r);
    QString text = Cells(c, r);
    QFont f = (kinds & dsCaption) ? captionFont : (kinds & (dsRowLabel | dsColLabel)) ? labelFont : valueFont;
    QColor fill, fc;
    emit drawCell(c, r, text, f, fill, fc, kinds);
    return text;
}

// A cell too narrow for its text shows the whole text as a tooltip.
bool TNewDecisionGrid::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        int ac, ar;
        QString tip;
        QRect tipRect;
        if (m_source && extraTipAt(he->pos(), tip, tipRect)) {
            if (!tip.isEmpty()) {
                QToolTip::showText(he->globalPos(), tip, viewport(), tipRect);
                return true;
            }
        } else if (m_source && cellAt(he->pos(), ac, ar) && ar >= headerRows() - colDimCount()) {
            const int c = ac - headerCols(), r = ar - headerRows();
            const QString text = displayText(c, r).trimmed();
            const QRect rc = cellRect(ac, ar);
            const QFont &f = c < 0 || r < 0 ? labelFont : valueFont;
            const bool elided = !text.isEmpty() && !rc.isEmpty() && QFontMetrics(f).horizontalAdvance(text) > rc.width() - 4;
            QString note;
            bool marked = false;
            if (c >= 0 && r >= 0)
                note = valueNote(c, r);
            else if (cellKinds(c, r) & (dsRowLabel | dsColLabel))
                emit labelNote(c, r, note, marked);
            if (elided || !note.isEmpty()) {
                const QString tip = elided && !note.isEmpty() ? text + QLatin1Char('\n') + note : elided ? text : note;
                QToolTip::showText(he->globalPos(), tip, viewport(), rc);
                return true;
            }
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// --- current cell -------------------------------------------------------------------

void TNewDecisionGrid::setCurrent(int absCol, int absRow, bool extend)
{
    const int hc = headerCols(), hr = headerRows();
    if (dataColCount() == 0 || dataRowCount() == 0)
        return;
    absCol = qBound(hc, absCol, hc + dataColCount() - 1);
    absRow = qBound(hr, absRow, hr + dataRowCount() - 1);
    // Taken before the members change, so that the signals below report real changes only.
    const QRect before = selection();
    const bool moved = absCol != m_col || absRow != m_row;
    m_col = absCol;
    m_row = absRow;
    if (!extend) {
        m_anchorCol = m_col;
        m_anchorRow = m_row;
    }
    if (moved)
        ensureVisible(m_col, m_row);
    if (moved || selection() != before)
        viewport()->update();
    // Signals come last, when cell, anchor and scroll position already agree, so a listener can
    // read the grid or move the cell again. Those of the block come before those of the cell.
    if (selection() != before)
        emit selectionChanged();
    if (moved)
        emit currentChanged();
}

// The block between anchor and current cell, in value coordinates and whichever way it was drawn.
// With 2 label columns and 3 header rows, anchor (6, 5) and current (3, 8) give columns 1 to 4 and
// rows 2 to 5, both ends included.
QRect TNewDecisionGrid::selection() const
{
    const int hc = headerCols(), hr = headerRows();
    return QRect(QPoint(qMin(m_col, m_anchorCol) - hc, qMin(m_row, m_anchorRow) - hr),
                 QPoint(qMax(m_col, m_anchorCol) - hc, qMax(m_row, m_anchorRow) - hr));
}

void TNewDecisionGrid::setSelection(int c0, int r0, int c1, int r1)
{
    const int hc = headerCols(), hr = headerRows();
    if (dataColCount() == 0 || dataRowCount() == 0)
        return;
    const QRect before = selection();
    // The first corner becomes the anchor and the second the current cell, which is the one that
    // gets scrolled into view.
    m_anchorCol = qBound(hc, c0 + hc, hc + dataColCount() - 1);
    m_anchorRow = qBound(hr, r0 + hr, hr + dataRowCount() - 1);
    setCurrent(c1 + hc, r1 + hr, true);
    // setCurrent() saw the anchor already moved. If the current cell stayed put it noticed no
    // change, so the block is compared again with the one from before the anchor moved.
    if (selection() != before) {
        viewport()->update();
        emit selectionChanged();
    }
}

void TNewDecisionGrid::setDropTarget(int c, int r)
{
    // Drag moves arrive in quick succession, most of them within one cell, so an unchanged target
    // costs no repaint. The pair -1, -1 stands for no target.
    if (m_dropTarget == QPoint(c, r))
        return;
    m_dropTarget = QPoint(c, r);
    viewport()->update();
}

// The lines (or columns) of the member whose label was clicked, across the other axis.
void TNewDecisionGrid::selectLabelSpan(int c, int r)
{
    // Uses the source unchecked, so a caller has to know it is set, as mousePressEvent() does.
    const bool rowLabel = c < 0;
    const Axis axis = rowLabel ? Axis::Rows : Axis::Columns;
    const int p = rowLabel ? c + rowDimCount() : r + colDimCount();
    const int first = rowLabel ? r : c;
    const int n = m_source->lineCount(axis);
    if (p < 0 || first < 0 || first >= n)
        return;
    int from = first;
    while (from > 0 && !m_source->startsSpan(axis, from, p))
        --from;
    int to = from;
    while (to + 1 < n && !m_source->startsSpan(axis, to + 1, p))
        ++to;
    // The far corner is passed first, so it becomes the anchor and the current cell lands on the
    // start of the span. The view then goes to the beginning of the block, not its end.
    if (rowLabel)
        setSelection(dataColCount() - 1, to, 0, from);
    else
        setSelection(to, dataRowCount() - 1, from, 0);
}

void TNewDecisionGrid::GotoCell(int c, int r)
{
    setCurrent(c + headerCols(), r + headerRows());
    // setCurrent() scrolls only when the cell changes. This second call brings back a cell that
    // was already current but had been scrolled out of view.
    ensureVisible(m_col, m_row);
}

// --- painting -----------------------------------------------------------------------

void TNewDecisionGrid::paintCell(QPainter &p, const QRect &rect, int c, int r, Mark mark)
{
    // The look is settled in layers: defaults by kind, then the listener's changes, then the mark.
    // rect is where to draw, while c and r are value coordinates that say what.
    const DrawStates kinds = cellKinds(c, r);
    QString text = Cells(c, r);
    QFont f;
    QColor fill, fc;
    if (kinds & dsCaption) {
        f = captionFont; fill = captionColor; fc = captionFontColor;
    } else if (kinds & (dsRowLabel | dsColLabel)) {
        // Labels are tested before totals because a label on a total line carries both flags: it
        // keeps the label font and takes just the total colour.
        f = labelFont; fill = (kinds & dsTotal) ? totalColor : labelColor; fc = labelFontColor;
        // an outer label whose first line is scrolled away shows on the first visible line
        if (text.isEmpty() && c < 0 && r == m_topRow && r >= 0)
            text = labelText(Axis::Rows, c + rowDimCount(), r, true);
        else if (text.isEmpty() && r < 0 && c == m_leftCol && c >= 0)
            text = labelText(Axis::Columns, r + colDimCount(), c, true);
    } else if (kinds & dsTotal) {
        f = valueFont; fill = totalColor; fc = valueFontColor;
    } else {
        f = valueFont; fill = valueColor; fc = valueFontColor;
    }
    emit drawCell(c, r, text, f, fill, fc, kinds);
    // Marks are applied after the listener, so a cell with its own colour still shows that it is
    // current. A selected cell keeps three fifths of its colour: a channel of 200 under a
    // highlight of 100 becomes 160.
    if (mark == Mark::Current) {
        fill = currentColor;
        fc = palette().color(QPalette::HighlightedText);
    } else if (mark == Mark::Selected) {
        // the block: the highlight over the cell's own colour, its text still readable
        fill = QColor((fill.red() * 3 + currentColor.red() * 2) / 5, (fill.green() * 3 + currentColor.green() * 2) / 5,
                      (fill.blue() * 3 + currentColor.blue() * 2) / 5);
    } else if (mark == Mark::DropTarget) {
        fill = fill.darker(125);
    }
    drawCellText(p, rect, text, f, fill, fc);
    if ((kinds & dsValue) && !valueNote(c, r).isEmpty())
        drawMark(p, rect);
    if (kinds & (dsRowLabel | dsColLabel)) {
        QString note;
        bool marked = false;
        // The listener is asked for the mark alone here; its note text is used by the tooltip.
        emit labelNote(c, r, note, marked);
        if (marked)
            drawMark(p, rect);
    }
}

void TNewDecisionGrid::drawCellText(QPainter &p, const QRect &rect, const QString &text, const QFont &f,
                                    const QColor &fill, const QColor &fc)
{
    // Shared by the direct and the cached path, so both give the same picture.
    auto paintInto = [&](QPainter &q, const QRect &r) {
        q.fillRect(r, fill);
        if (text.isEmpty())
            return;
        q.setFont(f);
        q.setPen(fc);
        q.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
    // The cache knows fonts by role alone. A font set by a listener that matches none of the three
    // gets 0 and is drawn directly, as it could not be told apart in the key.
    const int fontId = f == valueFont ? 1 : f == labelFont ? 2 : f == captionFont ? 3 : 0;
    if (fontId == 0 || text.isEmpty()) {
        paintInto(p, rect);
        return;
    }
    QString key;
    key.reserve(text.size() + 40);
    // The key holds what affects the pixels: font role, both colours, size and text. The text goes
    // last, so a colon inside it cannot be mistaken for a separator.
    key.append(QString::number(fontId)).append(QLatin1Char(':')).append(QString::number(fill.rgba(), 16))
        .append(QLatin1Char(':')).append(QString::number(fc.rgba(), 16)).append(QLatin1Char(':'))
        .append(QString::number(rect.width())).append(QLatin1Char('x')).append(QString::number(rect.height()))
        .append(QLatin1Char(':')).append(text);
    auto it = m_cellCache.find(key);
    if (it == m_cellCache.end()) {
        // Emptying the cache at 2000 images bounds its memory without tracking which ones were
        // used last. The cells in view are simply drawn again.
        if (m_cellCache.size() >= 2000)
            m_cellCache.clear();
        const qreal dpr = devicePixelRatioF();
        // The image is made in device pixels: at a ratio of 2, a cell of 80 by 20 gets 160 by 40.
        // Setting the ratio lets the drawing go on in logical units and keeps text sharp.
        QPixmap pm(rect.size() * dpr);
        pm.setDevicePixelRatio(dpr);
        QPainter q(&pm);
        paintInto(q, QRect(QPoint(0, 0), rect.size()));
        q.end();
        it = m_cellCache.insert(key, pm);
    }
    p.drawPixmap(rect.topLeft(), *it);
}

void TNewDecisionGrid::paintEvent(QPaintEvent *e)
{
    checkCellCache();
    QPainter p(viewport());
    const QRect area = e->rect();
    p.fillRect(area, palette().color(QPalette::Base));
    if (!m_source || !m_source->cube())
        return;
    const int R = rowDimCount(), C = colDimCount();
    const int hc = headerCols(), hr = headerRows();
    const int hw = headerWidth(), hh = headerHeight();
    const int nr = dataRowCount(), nc = dataColCount();
    const int vw = viewport()->width(), vh = viewport()->height();
    const int lastRow = qMin(nr, m_topRow + (vh - hh) / defaultRowHeight + 1);
    int lastCol = m_leftCol;
    while (lastCol < nc && valueX(lastCol) < vw)
        ++lastCol;
    std::vector<int> labelX(size_t(hc) + 1, 0);
    for (int j = 0; j < hc; ++j)
        labelX[size_t(j) + 1] = labelX[size_t(j)] + columnWidth(j);
    // the values end where the extra lines begin
    const int rightEdge = extraWidth() > 0 ? extraLeft() : vw, bottomEdge = extraHeight() > 0 ? extraTop() : vh;

    // values
    const QRect sel = selection();
    p.save();
    p.setClipRect(QRect(hw, hh, rightEdge - hw, bottomEdge - hh));
    for (int r = m_topRow; r < lastRow; ++r) {
        const int y = hh + (r - m_topRow) * defaultRowHeight;
        for (int c = m_leftCol; c < lastCol; ++c) {
            const QRect rc(valueX(c), y, m_valueW[size_t(c)], defaultRowHeight);
            if (!rc.intersects(area))
                continue;
            const Mark mark = QPoint(c, r) == m_dropTarget                 ? Mark::DropTarget
                              : c + hc == m_col && r + hr == m_row       ? Mark::Current
                              : sel.contains(c, r)                      ? Mark::Selected
                                                                        : Mark::None;
            paintCell(p, rc, c, r, mark);
        }
    }
    p.restore();
    // row labels (stay in view horizontally)
    p.save();
    p.setClipRect(QRect(0, hh, hw, bottomEdge - hh));
    for (int r = m_topRow; r < lastRow; ++r) {
        const int y = hh + (r - m_topRow) * defaultRowHeight;
        for (int k = 0; k < R; ++k)
            paintCell(p, QRect(labelX[size_t(k)], y, columnWidth(k), defaultRowHeight), k - R, r, Mark::None);
    }
    p.restore();
    // column labels and the caption row (stay in view vertically)
    p.save();
    p.setClipRect(QRect(hw, 0, rightEdge - hw, hh));
    const int right = valueX(lastCol);
    for (int k = 0; k < hr; ++k) {
        const int y = k * defaultRowHeight;
        if (k == 0) {  // the caption row is one strip over every value column
            const QRect strip(hw, 0, qMax(0, right - hw), defaultRowHeight);
            QString text = Cells(0, -C - 1);
            QFont f = captionFont;
            QColor fill = captionColor, fc = captionFontColor;
            emit drawCell(0, -C - 1, text, f, fill, fc, DrawStates(dsCaption));
            p.fillRect(strip, fill);
            p.setFont(f);
            p.setPen(fc);
            p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            continue;
        }
        for (int c = m_leftCol; c < lastCol; ++c)
            paintCell(p, QRect(valueX(c), y, m_valueW[size_t(c)], defaultRowHeight), c, k - hr, Mark::None);
    }
    p.restore();
    // the corner
    for (int k = 0; k < hr; ++k)
        for (int j = 0; j < hc; ++j)
            paintCell(p, QRect(labelX[size_t(j)], k * defaultRowHeight, columnWidth(j), defaultRowHeight),
                      j - R, k - hr, Mark::None);

    // grid lines: one line after every column and row, except inside the span of an outer
    // row label (its lines run only where a new member starts)
    if (gridLineWidth > 0) {
        QPen pen(gridLineColor);
        pen.setWidth(gridLineWidth);
        p.save();
        p.setPen(pen);
        p.setClipRect(QRect(0, 0, rightEdge, bottomEdge));
        const int bottom = hh + (lastRow - m_topRow) * defaultRowHeight;
        for (int j = 1; j <= hc; ++j)
            p.drawLine(labelX[size_t(j)] - 1, 0, labelX[size_t(j)] - 1, bottom - 1);
        for (int c = m_leftCol; c < lastCol; ++c) {
            const int x = valueX(c + 1) - 1;
            p.drawLine(x, defaultRowHeight, x, bottom - 1);
        }
        for (int k = 1; k <= hr; ++k)
            p.drawLine(0, k * defaultRowHeight - 1, right - 1, k * defaultRowHeight - 1);
        for (int r = m_topRow; r < lastRow; ++r) {
            const int y = hh + (r - m_topRow + 1) * defaultRowHeight - 1;
            int x0 = 0;
            // skip the outer label columns while the next line continues their member
            for (int k = 0; k < R - 1; ++k) {
                if (r + 1 < nr && !m_source->startsSpan(Axis::Rows, r + 1, k))
                    x0 = labelX[size_t(k) + 1];
                else
                    break;
            }
            p.drawLine(x0, y, right - 1, y);
        }
        p.restore();
    }
    paintExtraLines(p, lastRow, lastCol);
}

// --- extra lines --------------------------------------------------------------------

void TNewDecisionGrid::addExtraLine(TGridExtraLine *line)
{
    // A null line or one already in the list is ignored. The grid keeps the bare pointer, and
    // removeExtraLine() does not delete it, so the line has to stay alive while it is in the list.
    if (!line || m_extra.contains(line))
        return;
    m_extra.append(line);
    updateScrollBars();
    // The extra line takes room from the values, which can push the current cell out of view.
    ensureVisible(m_col, m_row);
    viewport()->update();
}

void TNewDecisionGrid::removeExtraLine(TGridExtraLine *line)
{
    if (!m_extra.removeOne(line))
        return;
    updateScrollBars();
    viewport()->update();
}

// Gives positions in m_extra, not the lines themselves. A line whose dimension is not placed on an
// axis is left out, so it takes no room but stays registered for a later layout.
QList<int> TNewDecisionGrid::extraOn(Axis axis) const
{
    QList<int> out;
    if (!m_source)
        return out;
    for (int k = 0; k < int(m_extra.size()); ++k)
        if (m_source->positionOf(m_extra.at(k)->dimension()) >= 0 && m_source->axisOf(m_extra.at(k)->dimension()) == axis)
            out.append(k);
    return out;
}

// Lines on row dimensions are columns at the right, and lines on column dimensions are rows at the
// bottom. A result of 0 means there are none, which callers use as a test.
int TNewDecisionGrid::extraWidth() const { return int(extraOn(Axis::Rows).size()) * extraColWidth; }
int TNewDecisionGrid::extraHeight() const { return int(extraOn(Axis::Columns).size()) * defaultRowHeight; }

// Extra columns follow the last value column when there is room, and otherwise stick to the right
// edge. In a viewport of 900 with 100 for the extras, values ending at 500 put them at 500, and
// values ending at 1200 put them at 800. They do not move over the labels.
int TNewDecisionGrid::extraLeft() const
{
    const int after = valueX(dataColCount());
    return qMax(headerWidth(), qMin(after, viewport()->width() - extraWidth()));
}

// The same rule downwards: below the last row, or at the bottom edge when the rows run on past it.
int TNewDecisionGrid::extraTop() const
{
    const int after = headerHeight() + (dataRowCount() - m_topRow) * defaultRowHeight;
    return qMax(headerHeight(), qMin(after, viewport()->height() - extraHeight()));
}

int TNewDecisionGrid::extraMember(const TGridExtraLine &line, int i) const
{
    if (!m_source || !m_source->cube())
        return -1;
    const int d = line.dimension();
    const int pos = m_source->positionOf(d);
    if (pos < 0)
        return -1;
    const Axis axis = m_source->axisOf(d);
    const auto &ls = m_source->lines(axis);
    if (i < 0 || i >= int(ls.size()))
        return -1;
    const auto &l = ls[i];
    // A member gets its extra text once, on the line where its span starts. Continuing lines give
    // -1, and so do total lines at or outside this position, which stand for no single member.
    if ((l.totalPos >= 0 && l.totalPos <= pos) || !m_source->startsSpan(axis, i, pos) || pos >= int(l.members.size()))
        return -1;
    return l.members[pos];
}

QString TNewDecisionGrid::extraText(int k, int i, QString *note) const
{
    // Cleared before the checks, so an early return cannot leave the caller with an old note.
    if (note)
        note->clear();
    if (k < 0 || k >= int(m_extra.size()))
        return {};
    const TGridExtraLine &line = *m_extra.at(k);
    const int m = extraMember(line, i);
    if (m < 0)
        return {};
    try {
        const QString member = m_source->cube()->member(line.dimension(), m);
        if (note)
            *note = line.note(member);
        return line.text(member);
    } catch (...) {
        return {};   // a provider that fails shows nothing rather than stopping the paint
    }
}

QString TNewDecisionGrid::valueNote(int c, int r)
{
    QString note;
    // Without a listener the note stays empty, which means neither mark nor tooltip.
    emit cellNote(c, r, note);
    return note;
}

// A small triangle in the cell's top right corner.
void TNewDecisionGrid::drawMark(QPainter &p, const QRect &rect)
{
    // The triangle follows the row height between 5 and 8 pixels: a height of 14 gives 6, and one
    // of 20 would give 9 and is held at 8.
    const int s = qMax(5, qMin(8, rect.height() / 2 - 1));
    const QPoint tr = rect.topRight();
    const QPolygon tri({QPoint(tr.x() - s, tr.y() + 1), QPoint(tr.x(), tr.y() + 1), QPoint(tr.x(), tr.y() + 1 + s)});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD9, 0x48, 0x0F));
    p.drawPolygon(tri);
    p.restore();
}

// Finds the extra line under a point: k is its place in m_extra, and line the row or column of the
// grid. The corner where extra columns and rows cross belongs to neither, and both outputs count
// only when the answer is true.
bool TNewDecisionGrid::extraAt(const QPoint &pos, int &k, int &line) const
{
    const QList<int> cols = extraOn(Axis::Rows), rows = extraOn(Axis::Columns);
    const int hh = headerHeight(), hw = headerWidth();
    if (!cols.isEmpty() && pos.x() >= extraLeft() && pos.x() < extraLeft() + extraWidth() && pos.y() >= hh
        && (rows.isEmpty() || pos.y() < extraTop())) {
        k = cols.at((pos.x() - extraLeft()) / extraColWidth);
        line = m_topRow + (pos.y() - hh) / defaultRowHeight;
        return line < dataRowCount();
    }
    if (!rows.isEmpty() && pos.y() >= extraTop() && pos.y() < extraTop() + extraHeight() && pos.x() >= hw
        && (cols.isEmpty() || pos.x() < extraLeft())) {
        k = rows.at((pos.y() - extraTop()) / defaultRowHeight);
        // Column widths differ, so the column is found by stepping right until its edge passes the
        // point. Rows share one height and need just a division.
        for (line = m_leftCol; line < dataColCount() && valueX(line + 1) <= pos.x(); ++line) {
        }
        return line < dataColCount();
    }
    return false;
}

// An extra line's caption or value under the point: its whole text when the cell cuts it,
// with the value's note.
bool TNewDecisionGrid::extraTipAt(const QPoint &pos, QString &tip, QRect &rect) const
{
    tip.clear();
    const QList<int> cols = extraOn(Axis::Rows), rows = extraOn(Axis::Columns);
    const int hh = headerHeight(), hw = headerWidth(), rowH = defaultRowHeight;
    const auto cut = [](const QFont &f, const QString &text, const QRect &rc, bool wrap) {
        const QFontMetrics fm(f);
        if (wrap && rc.height() >= 2 * fm.lineSpacing()) {
            const QRect need = fm.boundingRect(rc.adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
            return need.height() > rc.height() || need.width() > rc.width() - 6;
        }
        return fm.horizontalAdvance(text) > rc.width() - 6;
    };
    for (int j = 0; j < int(cols.size()); ++j) {
        const QRect rc(extraLeft() + j * extraColWidth, 0, extraColWidth, hh);
        if (rc.contains(pos)) {
            const QString caption = m_extra.at(cols.at(j))->caption();
            if (cut(captionFont, caption, rc, true))
                tip = caption;
            rect = rc;
            return true;
        }
    }
    for (int j = 0; j < int(rows.size()); ++j) {
        const QRect rc(0, extraTop() + j * rowH, hw, rowH);
        if (rc.contains(pos)) {
            const QString caption = m_extra.at(rows.at(j))->caption();
            if (cut(captionFont, caption, rc, false))
                tip = caption;
            rect = rc;
            return true;
        }
    }
    int k, line;
    if (!extraAt(pos, k, line))
        return false;
    if (cols.contains(k))
        rect = QRect(extraLeft() + int(cols.indexOf(k)) * extraColWidth, hh + (line - m_topRow) * rowH, extraColWidth, rowH);
    else
        rect = QRect(valueX(line), extraTop() + int(rows.indexOf(k)) * rowH, columnWidth(headerCols() + line), rowH);
    QString note;
    const QString text = extraText(k, line, &note);
    const bool elided = !text.isEmpty() && cut(labelFont, text, rect, false);
    tip = elided && !note.isEmpty() ? text + QLatin1Char('\n') + note : elided ? text : note;
    return true;
}

void TNewDecisionGrid::paintExtraLines(QPainter &p, int lastRow, int lastCol)
{
    const QList<int> cols = extraOn(Axis::Rows), rows = extraOn(Axis::Columns);
    if (cols.isEmpty() && rows.isEmpty())
        return;
    const int hh = headerHeight(), hw = headerWidth();
    const int ex = extraLeft(), ey = extraTop();
    const int rowH = defaultRowHeight;
    // The extra columns must end where the rows end, or where the extra rows begin if that comes
    // first. valuesRight sets the same limit for the extra rows.
    const int valuesBottom = rows.isEmpty() ? hh + (lastRow - m_topRow) * rowH : qMin(ey, hh + (lastRow - m_topRow) * rowH);
    const int valuesRight = cols.isEmpty() ? valueX(lastCol) : qMin(ex, valueX(lastCol));
    QPen line(gridLineColor);
    line.setWidth(qMax(1, gridLineWidth));
    // Draws its own borders, since the grid lines are clipped to the values and labels. The pen is
    // at least 1 wide, so the borders show even when grid lines are turned off.
    auto cell = [&](const QRect &rc, const QString &text, const QString &note) {
        p.fillRect(rc, labelColor);
        p.setPen(labelFontColor);
        p.setFont(labelFont);
        p.drawText(rc.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(labelFont).elidedText(text, Qt::ElideRight, rc.width() - 6));
        if (!note.isEmpty())
            drawMark(p, rc);
        p.setPen(line);
        p.drawLine(rc.right(), rc.top(), rc.right(), rc.bottom());
        p.drawLine(rc.left(), rc.bottom(), rc.right(), rc.bottom());
    };
    auto caption = [&](const QRect &rc, const QString &text, bool wrap) {
        p.fillRect(rc, captionColor);
        p.setPen(captionFontColor);
        p.setFont(captionFont);
        // over a column it wraps into the header rows when they hold two lines; beside a row,
        // or over a single header row, it stays on its line
        if (wrap && rc.height() >= 2 * QFontMetrics(captionFont).lineSpacing())
            p.drawText(rc.adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
        else
            p.drawText(rc.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetrics(captionFont).elidedText(text, Qt::ElideRight, rc.width() - 6));
        p.setPen(line);
        p.drawRect(rc.adjusted(0, 0, -1, -1));
    };
    // columns: the caption over the header rows, a value per row line
    for (int j = 0; j < int(cols.size()); ++j) {
        const int k = cols.at(j);
        const int x = ex + j * extraColWidth;
        caption(QRect(x, 0, extraColWidth, hh), m_extra.at(k)->caption(), true);
        for (int r = m_topRow; r < lastRow; ++r) {
            const int y = hh + (r - m_topRow) * rowH;
            if (y >= valuesBottom)
                break;
            QString note;
            const QString text = extraText(k, r, &note);
            cell(QRect(x, y, extraColWidth, rowH), text, note);
        }
    }
    // rows: the caption over the label columns, a value per column line
    for (int j = 0; j < int(rows.size()); ++j) {
        const int k = rows.at(j);
        const int y = ey + j * rowH;
        caption(QRect(0, y, hw, rowH), m_extra.at(k)->caption(), false);
        for (int c = m_leftCol; c < lastCol; ++c) {
            const int x = valueX(c);
            if (x >= valuesRight)
                break;
            QString note;
            const QString text = extraText(k, c, &note);
            // The last column may be cut by the extra columns, so its cell is shortened to end
            // where they begin.
            cell(QRect(x, y, qMin(columnWidth(headerCols() + c), valuesRight - x), rowH), text, note);
        }
    }
    // Covers the crossing of extra rows and columns, where no member applies.
    if (!cols.isEmpty() && !rows.isEmpty())
        p.fillRect(QRect(ex, ey, extraWidth(), extraHeight()), palette().color(QPalette::Base));
}

// --- input --------------------------------------------------------------------------

void TNewDecisionGrid::keyPressEvent(QKeyEvent *e)
{
    bool consume = false;
    // A listener sees the key before the grid does and can take it, in which case the current cell
    // does not move.
    emit keyDown(e, consume);
    if (consume) {
        e->accept();
        return;
    }
    const int hc = headerCols(), hr = headerRows();
    int c = m_col, r = m_row;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_PageUp: r -= visibleDataRows(); break;
    case Qt::Key_PageDown: r += visibleDataRows(); break;
    case Qt::Key_Home: c = hc; if (ctrl) r = hr; break;
    case Qt::Key_End: c = hc + dataColCount() - 1; if (ctrl) r = hr + dataRowCount() - 1; break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // The new position may lie outside the table, as after Page Down near the end; setCurrent()
    // brings it back. Shift extends the block from the anchor.
    setCurrent(c, r, e->modifiers() & Qt::ShiftModifier);
    e->accept();
}

void TNewDecisionGrid::keyReleaseEvent(QKeyEvent *e)
{
    // Auto-repeat produces releases while a key is still held. Leaving them out gives listeners
    // one keyUp for the real release.
    if (!e->isAutoRepeat())
        emit keyUp(e);
    QAbstractScrollArea::keyReleaseEvent(e);
}

void TNewDecisionGrid::mousePressEvent(QMouseEvent *e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) {
        // Column edges are tested before cells, because the grip zone overlaps the header cells
        // and would otherwise select a label span.
        const int edge = edgeAt(e->position().toPoint());
        if (edge >= 0) {
            m_resizing = edge;
            m_resizeFrom = e->position().toPoint().x();
            // The width at the press is kept, so each move is measured from the start and rounding
            // or the minimum width leaves no drift.
            m_resizeStartW = columnWidth(edge);
            e->accept();
            return;
        }
    }
    int c, r;
    m_pressOnCurrent = m_selecting = false;
    if (e->button() == Qt::LeftButton && cellAt(e->position().toPoint(), c, r)) {
        const int hc = headerCols(), hr = headerRows();
        if (c >= hc && r >= hr) {
            const bool shift = e->modifiers() & Qt::ShiftModifier;
            // a press on the current cell that shows something may become a drag of it
            m_pressOnCurrent = !shift && !hasBlock() && c == m_col && r == m_row
                               && !displayText(c - hc, r - hr).trimmed().isEmpty();
            // A press starts either a possible drag or a block selection. Both flags were cleared
            // above, so a press elsewhere starts neither.
            m_selecting = !m_pressOnCurrent;
            m_pressPos = e->position().toPoint();
            setCurrent(c, r, shift);
            emit clicked();
        } else if (m_source && ((c < hc && r >= hr) || (r < hr && r >= hr - colDimCount() && c >= hc))) {
            // A label click selects the member's whole span. The conditions before it leave out
            // the corner and the caption row, which belong to no member.
            selectLabelSpan(c - hc, r - hr);
            emit clicked();
        }
    }
    e->accept();
}

void TNewDecisionGrid::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (m_resizing >= 0) {
        // A column 100 wide, grabbed at x = 300 and now at 340, becomes 140. setColumnWidth()
        // applies the minimum.
        setColumnWidth(m_resizing, m_resizeStartW + pos.x() - m_resizeFrom);
        e->accept();
        return;
    }
    if (e->buttons() == Qt::NoButton)
        viewport()->setCursor(edgeAt(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (e->buttons() & Qt::LeftButton) {
        if (m_pressOnCurrent && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the signal, so one press starts one drag even if the listener runs a
            // whole drag before it returns.
            m_pressOnCurrent = false;
            emit dragStarted(m_col - headerCols(), m_row - headerRows());
            e->accept();
            return;
        }
        int c, r;
        // Outside the value cells the block keeps its last extent, and it follows the pointer
        // again once that returns.
        if (m_selecting && cellAt(pos, c, r) && c >= headerCols() && r >= headerRows()) {
            setCurrent(c, r, true);
            e->accept();
            return;
        }
    }
    QAbstractScrollArea::mouseMoveEvent(e);
}

void TNewDecisionGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_resizing >= 0 && e->button() == Qt::LeftButton) {
        const int col = m_resizing;
        // Reset before the signal, so a listener that asks for a new layout or width finds the
        // resize finished.
        m_resizing = -1;
        emit columnResized(col);
        e->accept();
        return;
    }
    m_pressOnCurrent = m_selecting = false;
    QAbstractScrollArea::mouseReleaseEvent(e);
}

// --- drag and drop -----------------------------------------------------------------

void TNewDecisionGrid::dragEnterEvent(QDragEnterEvent *e)
{
    e->accept();  // whether a cell takes it is asked cell by cell as it moves
}

void TNewDecisionGrid::dragMoveEvent(QDragMoveEvent *e)
{
    int c, r;
    bool accept = false;
    const QPoint pos = e->position().toPoint();
    if (cellAt(pos, c, r) && c >= headerCols() && r >= headerRows()) {
        c -= headerCols();
        r -= headerRows();
        // The listener decides whether this cell takes the data. With none connected, accept stays
        // false and the drop is refused.
        emit dropQuery(c, r, e->mimeData(), accept);
    }
    if (!accept) {
        // c and r may be unset when the point is on no cell, so the target is cleared with -1 and
        // not with them.
        setDropTarget(-1, -1);
        e->ignore();
        return;
    }
    setDropTarget(c, r);
    e->setDropAction(e->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
}

void TNewDecisionGrid::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTarget(-1, -1);
}

void TNewDecisionGrid::dropEvent(QDropEvent *e)
{
    // The cell comes from the last accepted move, so a drop lands where the mark was shown. It is
    // copied before the mark is cleared.
    const QPoint target = m_dropTarget;
    setDropTarget(-1, -1);
    if (target.x() < 0) {
        e->ignore();
        return;
    }
    const bool copy = e->modifiers() & Qt::ControlModifier;
    e->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
    // Emitted after the event has its answer and the mark is gone, so the listener is free to
    // change the data or the layout.
    emit dropped(target.x(), target.y(), e->mimeData(), copy);
}

void TNewDecisionGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    int c, r;
    if (e->button() == Qt::LeftButton && cellAt(e->position().toPoint(), c, r)
        && c >= headerCols() && r >= headerRows())
        emit doubleClicked();
    e->accept();
}

} // namespace fsm
