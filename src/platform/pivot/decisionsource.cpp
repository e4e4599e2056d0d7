/*
 * Holds which dimension indices lie on the rows and which on the columns, and expands each list
 * into the lines of that axis by walking the members depth first. setCube and moveDimension change
 * the lists and end in refresh, which places new dimensions, rebuilds both sets of lines and emits
 * layoutChanged. The total settings only emit the signal, because they decide whether a total
 * shows its value and not whether its line exists. value goes the other way: two line indices
 * become one member index per dimension, -1 where the dimension is summed, and the cube is asked
 * for that cell.
 */
#include "platform/pivot/decisionsource.h"

namespace fsm {

TDecisionSource::TDecisionSource(QObject *parent) : QObject(parent) {}

void TDecisionSource::setCube(TDecisionCube *cube)
{
    m_cube = cube;
    m_rows.clear();
    m_cols.clear();
    refresh();
}

// A dimension not yet laid out goes to the rows (the first) or the columns (the others).
void TDecisionSource::ensureLaidOut()
{
    if (!m_cube)
        return;
    for (int d = 0; d < m_cube->dimensionCount(); ++d)
        if (!m_rows.contains(d) && !m_cols.contains(d))
            (m_rows.isEmpty() ? m_rows : m_cols).append(d);
    // Indices kept from a cube with more dimensions would make buildLines and cellMembers address
    // dimensions this cube lacks.
    m_rows.removeIf([&](int d) { return d >= m_cube->dimensionCount(); });
    m_cols.removeIf([&](int d) { return d >= m_cube->dimensionCount(); });
}

void TDecisionSource::moveDimension(int d, Axis axis, int pos)
{
    if (!m_cube || d < 0 || d >= m_cube->dimensionCount())
        return;
    ensureLaidOut();
    m_rows.removeAll(d);
    m_cols.removeAll(d);
    QList<int> &to = axis == Axis::Rows ? m_rows : m_cols;
    // The position counts the list after d was taken out: with rows {0, 1, 2}, moving 0 to
    // position 2 gives {1, 2, 0}. A larger position appends.
    to.insert(qBound(0, pos, int(to.size())), d);
    refresh();
}

TDecisionSource::Axis TDecisionSource::axisOf(int d) const
{
    // A dimension not laid out also answers Rows; positionOf tells the two cases apart by
    // returning -1.
    return m_cols.contains(d) ? Axis::Columns : Axis::Rows;
}

int TDecisionSource::positionOf(int d) const
{
    int p = int(m_rows.indexOf(d));
    return p >= 0 ? p : int(m_cols.indexOf(d));
}

void TDecisionSource::setGrandTotals(bool on)
{
    if (m_grandTotals == on)
        return;
    m_grandTotals = on;
    emit layoutChanged();
}

void TDecisionSource::setSubtotals(int d, bool on)
{
    if (on == !m_noSubtotals.contains(d))
        return;
    if (on)
        m_noSubtotals.removeAll(d);
    else
        m_noSubtotals.append(d);
    emit layoutChanged();
}

bool TDecisionSource::subtotals(int d) const { return !m_noSubtotals.contains(d); }

bool TDecisionSource::showsValue(const Line &row, const Line &col) const
{
    auto axisShows = [&](const Line &l, const QList<int> &dims) {
        if (l.totalPos < 0)
            return true;
        if (l.totalPos == 0 && !m_grandTotals)
            return false;
        // The outermost total comes through here too, so it needs both the grand totals and the
        // subtotals of its dimension switched on.
        return subtotals(dims.value(l.totalPos, -1));
    };
    return axisShows(row, m_rows) && axisShows(col, m_cols);
}

std::vector<TDecisionSource::Line> TDecisionSource::buildLines(const QList<int> &dims) const
{
    std::vector<Line> out;
    const int k = int(dims.size());
    if (k == 0) {
        out.push_back({{}, -1});  // the single line of an axis without dimensions
        return out;
    }
    // With 2 outer and 3 inner members, each outer member gives 3 lines and a total, and the grand
    // total closes the axis: 2 * 4 + 1 = 9 lines.
    Line cur;
    cur.members.assign(k, -1);
    // Depth-first: the members of position p, each with the lines of the inner positions,
    // then the total line of position p.
    auto walk = [&](auto &&self, int p) -> void {
        const int n = m_cube->memberCount(dims[p]);
        for (int i = 0; i < n; ++i) {
            cur.members[p] = i;
            if (p + 1 < k) {
                self(self, p + 1);
            } else {
                cur.totalPos = -1;
                out.push_back(cur);
            }
        }
        // The inner positions still hold the last members visited. Clearing from p on leaves {0,
        // -1} for the total inside outer member 0.
        for (int q = p; q < k; ++q)
            cur.members[q] = -1;
        cur.totalPos = p;
        out.push_back(cur);
    };
    walk(walk, 0);
    return out;
}

void TDecisionSource::refresh()
{
    ensureLaidOut();
    m_rowLines.clear();
    m_colLines.clear();
    if (m_cube && m_cube->active()) {
        m_rowLines = buildLines(m_rows);
        m_colLines = buildLines(m_cols);
    }
    emit layoutChanged();
}

bool TDecisionSource::startsSpan(Axis axis, int i, int p) const
{
    const auto &ls = lines(axis);
    if (i < 0 || i >= int(ls.size()))
        return false;
    if (i == 0)
        return true;
    const Line &a = ls[i], &b = ls[i - 1];
    // Outer positions count as well, so a label starts again when an outer member changes although
    // the index at p stays the same.
    for (int q = 0; q <= p && q < int(a.members.size()); ++q)
        if (a.members[q] != b.members[q])
            return true;
    // A total line of p itself after a total line of an inner position is a new span.
    return a.totalPos >= 0 && a.totalPos <= p && a.totalPos != b.totalPos;
}

std::vector<int> TDecisionSource::cellMembers(const Line &row, const Line &col) const
{
    // A dimension on neither axis keeps -1, like one on a total line.
    std::vector<int> m(m_cube ? m_cube->dimensionCount() : 0, -1);
    for (int p = 0; p < int(m_rows.size()) && p < int(row.members.size()); ++p)
        m[m_rows[p]] = row.members[p];
    for (int p = 0; p < int(m_cols.size()) && p < int(col.members.size()); ++p)
        m[m_cols[p]] = col.members[p];
    return m;
}

double TDecisionSource::value(int col, int row) const
{
    if (!m_cube || row < 0 || col < 0 || row >= int(m_rowLines.size()) || col >= int(m_colLines.size()))
        return 0;
    return m_cube->value(cellMembers(m_rowLines[row], m_colLines[col]));
}

} // namespace fsm
