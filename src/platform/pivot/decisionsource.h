#pragma once
// TDecisionSource: the layout of a pivot. Says which dimensions of a cube lie on the rows
// and which on the columns (outermost first), which totals carry values, and enumerates the
// lines of each axis: the members of every dimension, each followed by a total line.

#include "platform/pivot/decisioncube.h"

#include <QObject>
#include <QList>
#include <vector>

namespace fsm {

class TDecisionSource : public QObject {
    Q_OBJECT
public:
    enum class Axis { Rows, Columns };

    // One line of an axis: the member index of each dimension of the axis (outermost
    // first), or, on a total line, -1 from the position of the dimension it totals on.
    struct Line {
        std::vector<int> members;
        int totalPos = -1;  // position whose total this line is; -1 for a line of members
    };

    explicit TDecisionSource(QObject *parent = nullptr);

    void setCube(TDecisionCube *cube);
    TDecisionCube *cube() const { return m_cube; }

    // Takes dimension d from wherever it lies and inserts it at position pos of the axis.
    void moveDimension(int d, Axis axis, int pos = 0);
    const QList<int> &dimensions(Axis axis) const { return axis == Axis::Rows ? m_rows : m_cols; }
    Axis axisOf(int d) const;
    int positionOf(int d) const;  // on its axis; -1 when the dimension is not laid out

    // Whether total cells carry the summed values: the outermost total of an axis
    // (grand totals) and the totals of each dimension (subtotals). The total lines are part
    // of the layout either way, so cell addresses do not move with these settings.
    void setGrandTotals(bool on);
    bool grandTotals() const { return m_grandTotals; }
    void setSubtotals(int d, bool on);
    bool subtotals(int d) const;
    // Whether a cell lying on these two lines shows a value in a total.
    bool showsValue(const Line &row, const Line &col) const;

    // Rebuilds the lines from the cube and tells the grids (layoutChanged).
    void refresh();
    const std::vector<Line> &lines(Axis axis) const { return axis == Axis::Rows ? m_rowLines : m_colLines; }
    int lineCount(Axis axis) const { return int(lines(axis).size()); }
    // True when line i is the first line of its member at position p (where its label goes).
    bool startsSpan(Axis axis, int i, int p) const;

    // The members of the cell where a row line and a column line cross, per dimension.
    std::vector<int> cellMembers(const Line &row, const Line &col) const;
    double value(int col, int row) const;

signals:
    void layoutChanged();

private:
    void ensureLaidOut();
    std::vector<Line> buildLines(const QList<int> &dims) const;

    TDecisionCube *m_cube = nullptr;
    QList<int> m_rows, m_cols;
    bool m_grandTotals = true;
    QList<int> m_noSubtotals;
    std::vector<Line> m_rowLines, m_colLines;
};

} // namespace fsm
