#pragma once
// TNewDecisionGrid: the pivot grid. Draws a TDecisionSource: caption rows on top, the
// labels of the row dimensions on the left and of the column dimensions above the values,
// both staying in view while the values scroll. Only the visible cells are computed and
// painted. Addressing: value cells from (0,0); label cells at negative indices (the labels
// of the row dimension at position p in column p - R, those of the column dimension at
// position p in row p - C); absolute positions count the header rows and columns.

#include "platform/pivot/decisionsource.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>

class QKeyEvent;
class QMimeData;

namespace fsm {

// The desktop's named colours the module's screens are designed in.
struct TSysColors {
    static QColor ActiveCaption() { return QColor(0x99, 0xB4, 0xD1); }
    static QColor InactiveCaption() { return QColor(0xBF, 0xCD, 0xDB); }
    static QColor CaptionText() { return QColor(0x00, 0x00, 0x00); }
    static QColor InfoBk() { return QColor(0xFF, 0xFF, 0xE1); }
    static QColor BtnFace() { return QColor(0xF0, 0xF0, 0xF0); }
    static QColor Window() { return QColor(0xFF, 0xFF, 0xFF); }
    static QColor WindowText() { return QColor(0x00, 0x00, 0x00); }
    static QColor MenuText() { return QColor(0x00, 0x00, 0x00); }
};

// A line of values beside the pivot, one per member of a dimension (a day's cost, say): a
// column right of the values when the dimension lies on the rows, a row under them when it
// lies on the columns. It stays in view while the values scroll and holds no pivot cell:
// the cell addressing, the counts and the current cell do not change with it.
class TGridExtraLine {
public:
    virtual ~TGridExtraLine() = default;
    virtual QString caption() const = 0;
    virtual int dimension() const = 0;
    // For a member's label as the cube holds it. A non-empty note puts a mark on the cell
    // and is its tooltip. Called while painting: must not throw.
    virtual QString text(const QString &member) const = 0;
    virtual QString note(const QString &member) const { Q_UNUSED(member); return {}; }
};

class TNewDecisionGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Kinds of a cell handed to the draw hook (a cell may have several).
    enum DrawState {
        dsValue = 0x01,     // a value cell on no total line
        dsTotal = 0x02,     // a value or label cell on a total line
        dsRowLabel = 0x04,  // a label of a row dimension
        dsColLabel = 0x08,  // a label of a column dimension
        dsCaption = 0x10,   // a caption cell (dimension or summary name)
    };
    Q_DECLARE_FLAGS(DrawStates, DrawState)

    explicit TNewDecisionGrid(QWidget *parent = nullptr);

    void setDecisionSource(TDecisionSource *source);
    TDecisionSource *decisionSource() const { return m_source; }

    // --- layout in this addressing
    int rowDimCount() const;   // R
    int colDimCount() const;   // C
    int headerRows() const { return colDimCount() + 1; }  // a caption row, then C label rows
    int headerCols() const { return rowDimCount(); }
    int dataRowCount() const;  // NR: lines of the row axis, total lines included
    int dataColCount() const;  // NC
    int rowCount() const { return headerRows() + dataRowCount(); }
    int colCount() const { return headerCols() + dataColCount(); }

    // The text of any cell: a value cell's summary (blank on totals the source does not
    // show), a label cell's member label as the source holds it (on the first line of the
    // member; the total caption on a total line), a caption cell's caption.
    QString Cells(int c, int r) const;
    DrawStates cellKinds(int c, int r) const;
    // The dimension whose labels lie in label column c (< 0) / label row r (< 0), or -1.
    int dimensionAtLabelCol(int c) const;
    int dimensionAtLabelRow(int r) const;

    // --- the current cell, in absolute coordinates (header rows and columns counted)
    int col() const { return m_col; }
    int row() const { return m_row; }
    // extend: the selected block stretches from its anchor to the new current cell
    void setCurrent(int absCol, int absRow, bool extend = false);
    // Makes the value cell (c, r) current (the block shrinks to it) and scrolls it into view.
    void GotoCell(int c, int r);

    // --- the selected block: the value cells between the anchor and the current cell, one
    // cell when nothing more is selected. Shift with the moving keys and a drag of the mouse
    // stretch it; a click on a label selects the lines (or columns) of its member.
    QRect selection() const;  // in value-cell coordinates (c, r), normalised
    bool hasBlock() const { return selection().width() > 1 || selection().height() > 1; }
    // The anchor at the value cell (c0, r0), the current cell at (c1, r1).
    void setSelection(int c0, int r0, int c1, int r1);
    // The value cell a drop would land on, shown until cleared with (-1, -1).
    void setDropTarget(int c, int r);
    QPoint dropTarget() const { return m_dropTarget; }

    // --- settings
    QString totalCaption() const { return m_totalCaption; }
    void setTotalCaption(const QString &t);
    int defaultColWidth = 140;  // value columns, until a column is given its own width
    int labelColWidth = 75;     // label columns, the same
    int defaultRowHeight = 18;
    QColor captionColor, valueColor, labelColor, totalColor, gridLineColor, currentColor;
    QFont captionFont, valueFont, labelFont;
    QColor captionFontColor, valueFontColor, labelFontColor;
    int gridLineWidth = 1;
    void applySettings();  // after changing the public settings above

    // The text a cell shows: its Cells() text as the draw hook leaves it.
    QString displayText(int c, int r);

    // --- column widths: every column starts at its default width (labelColWidth, defaultColWidth)
    // and keeps its own once given one, until the layout changes; the user drags a column's
    // edge in the header rows to resize it (columnResized when the drag ends).
    int columnWidth(int absCol) const;
    void setColumnWidth(int absCol, int width);
    // Every value column as wide as the widest of width and what divides the viewport among
    // them (fitToWindow) or its widest text (fitToText, the label columns too, never narrower
    // than their defaults).
    void fitValueColumnsToWindow();
    void fitColumnsToText();
    static constexpr int kMinColWidth = 20;
    // --- extra lines (not owned; shown in the order added)
    void addExtraLine(TGridExtraLine *line);
    void removeExtraLine(TGridExtraLine *line);
    const QList<TGridExtraLine *> &extraLines() const { return m_extra; }
    int extraColWidth = 90;
    // The member an extra line shows on data line i of the axis its dimension lies on
    // (the line where the member's label starts), or -1 (another line, a total line).
    int extraMember(const TGridExtraLine &line, int i) const;
    // The text and note of extra line k on data line i, as the line gives them.
    QString extraText(int k, int i, QString *note = nullptr) const;
    // Repaints the extra lines and the marks (their values changed).
    void extraLinesChanged() { viewport()->update(); }
    // A value cell's note, asked through cellNote: non-empty, the cell carries a mark.
    QString valueNote(int c, int r);

    // The rectangle of an absolute cell in viewport coordinates (empty when hidden).
    QRect cellRect(int absCol, int absRow) const;
    // The absolute cell at a viewport point; false outside the cells.
    bool cellAt(const QPoint &p, int &absCol, int &absRow) const;
    int topRow() const { return m_topRow; }    // first data row in view
    int leftCol() const { return m_leftCol; }  // first data column in view
    int visibleDataRows() const;
    int visibleDataCols() const;

signals:
    // For every cell being drawn: the hook may replace the text, the font and the colour
    // (the fill colour; the font's colour lives in fontColor).
    void drawCell(int c, int r, QString &text, QFont &font, QColor &color, QColor &fontColor,
                  fsm::TNewDecisionGrid::DrawStates kinds);
    // Before the grid handles a key: consume = true stops it.
    void keyDown(QKeyEvent *e, bool &consume);
    void keyUp(QKeyEvent *e);
    // For every value cell being drawn or asked for its tooltip: a note marks the cell.
    void cellNote(int c, int r, QString &note);
    // For every label cell being drawn or asked for its tooltip: a note is its tooltip,
    // marked puts the mark on it.
    void labelNote(int c, int r, QString &note, bool &marked);
    void clicked();
    void doubleClicked();
    void currentChanged();
    // The user resized a column by its edge (absolute column).
    void columnResized(int absCol);
    void selectionChanged();
    // The mouse pressed on the current cell (a single cell) moved on: the user drags what
    // it holds (value cell coordinates).
    void dragStarted(int c, int r);
    // A drag over the value cell (c, r): accept = true takes it there (the cell is marked
    // as the drop target); then the drop, a copy when Ctrl is held.
    void dropQuery(int c, int r, const QMimeData *mime, bool &accept);
    void dropped(int c, int r, const QMimeData *mime, bool copy);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *e) override;

private:
    void layoutChanged();
    void updateScrollBars();
    void ensureVisible(int absCol, int absRow);
    int headerWidth() const;
    int headerHeight() const;
    int colWidth(int absCol) const { return columnWidth(absCol); }
    int valueX(int c) const;  // left edge of value column c (>= m_leftCol) in the viewport
    int firstLeftColShowingLast() const;  // the largest leftCol that still fills the viewport
    void resetWidths();
    void widthsChanged();
    // The absolute column whose right edge lies under x in the header rows, or -1.
    int edgeAt(const QPoint &p) const;
    enum class Mark { None, Selected, Current, DropTarget };
    void paintCell(QPainter &p, const QRect &rect, int c, int r, Mark mark);
    void selectLabelSpan(int c, int r);  // a click on a label cell (value coordinates < 0)
    QString labelText(TDecisionSource::Axis axis, int dim, int line, bool firstVisible) const;

    void drawCellText(QPainter &p, const QRect &rect, const QString &text, const QFont &f,
                      const QColor &fill, const QColor &fc);
    static void drawMark(QPainter &p, const QRect &rect);
    // Extra lines on each axis: columns for the row dimensions, rows for the column ones.
    QList<int> extraOn(TDecisionSource::Axis axis) const;
    int extraWidth() const;   // of the extra columns
    int extraHeight() const;  // of the extra rows
    // Where the extra columns / rows begin in the viewport.
    int extraLeft() const;
    int extraTop() const;
    void paintExtraLines(QPainter &p, int lastRow, int lastCol);
    // The extra line and data line at a viewport point, or false.
    bool extraAt(const QPoint &pos, int &k, int &line) const;
    // Over an extra line's caption or value: true, with the tooltip (empty when there is
    // nothing to tell) and the cell it belongs to.
    bool extraTipAt(const QPoint &pos, QString &tip, QRect &rect) const;

    TDecisionSource *m_source = nullptr;
    QList<TGridExtraLine *> m_extra;
    // Painted cells by look and text: drawing a text costs far more than copying its
    // pixels, and a screen of cells repeats its texts while it scrolls. Bounded, so it
    // holds a few screens. A cell's size, colours and text are in its key, so the pictures
    // stay through new widths and reloads; they go when the fonts or the pixel ratio change.
    QHash<QString, QPixmap> m_cellCache;
    QFont m_cacheFonts[3];
    qreal m_cacheDpr = 0;
    void checkCellCache();
    QString m_totalCaption = QStringLiteral("Sum");
    int m_col = 0, m_row = 0;
    int m_topRow = 0, m_leftCol = 0;
    std::vector<int> m_labelW;        // width of each label column
    std::vector<int> m_valueW;        // width of each value column
    std::vector<int> m_valueX;        // m_valueX[c]: sum of the widths of the value columns before c
    int m_anchorCol = 0, m_anchorRow = 0;   // absolute, like m_col and m_row
    QPoint m_dropTarget{-1, -1};
    bool m_pressOnCurrent = false, m_selecting = false;
    QPoint m_pressPos;
    int m_resizing = -1;              // the column being resized by its edge, or -1
    int m_resizeFrom = 0, m_resizeStartW = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TNewDecisionGrid::DrawStates)

} // namespace fsm
