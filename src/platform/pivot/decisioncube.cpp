/*
 * Builds a dense table of sums or counts from a dataset and answers cell and total queries from
 * it. refresh() numbers the distinct labels of each dimension, lays the cells out in one flat
 * array through strides, and adds each row to its cell. value() and hasData() then walk the
 * matching cells with forEachCell(), without going back to the dataset. Dimensions and summary
 * have to be set before refresh(); until it succeeds the cube is inactive and queries answer 0 or
 * false.
 */
#include "platform/pivot/decisioncube.h"

#include "core/dataset.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace fsm {

namespace {
// Shared by all cubes in the process, and atomic so that it can be set and read from different
// threads. Negative limits are stored as 0, meaning no limit.
std::atomic<qint64> g_memoryLimit{0};
}

void TDecisionCube::setMemoryLimit(qint64 bytes) { g_memoryLimit = bytes < 0 ? 0 : bytes; }
qint64 TDecisionCube::memoryLimit() { return g_memoryLimit; }

void TDecisionCube::clearDimensions()
{
    // Strides and label indexes are sized by the dimensions, so the computed data goes before the
    // list it depends on.
    close();
    m_dims.clear();
}

int TDecisionCube::addDimension(const QString &fieldName, const QString &name, const QString &caption)
{
    m_dims.push_back({fieldName, name, caption, {}});
    return int(m_dims.size()) - 1;
}

void TDecisionCube::setSummary(const QString &fieldName, const QString &name, const QString &caption,
                               SummaryKind kind)
{
    m_summaryField = fieldName;
    m_summaryName = name;
    m_summaryCaption = caption;
    m_kind = kind;
}

void TDecisionCube::close()
{
    m_active = false;
    m_values.clear();
    m_counts.clear();
    m_strides.clear();
    m_index.clear();
    for (auto &d : m_dims)
        d.members.clear();
}

int TDecisionCube::findDimension(const QString &name) const
{
    // The first match in the order of addition wins, whether it matched by name or by field name.
    for (int d = 0; d < dimensionCount(); ++d)
        if (m_dims[d].name.compare(name, Qt::CaseInsensitive) == 0
            || m_dims[d].fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return -1;
}

int TDecisionCube::memberIndex(int d, const QString &label) const
{
    if (d < 0 || d >= int(m_index.size()))
        return -1;
    return m_index[d].value(label, -1);
}

void TDecisionCube::refresh()
{
    // Old results go first, so a refresh that throws leaves an inactive cube and not the figures
    // of the previous run.
    close();
    if (!m_dataSet || !m_dataSet->active())
        throw std::runtime_error("O cubo de decisão não tem dados abertos.");
    const int nd = dimensionCount();
    std::vector<int> cols(nd);
    for (int d = 0; d < nd; ++d) {
        cols[d] = m_dataSet->fieldIndex(m_dims[d].fieldName);
        if (cols[d] < 0)
            throw std::runtime_error(QStringLiteral("Campo %1 inexistente na origem do cubo.")
                                         .arg(m_dims[d].fieldName).toStdString());
    }
    // Without a summary field the column is -1, and cellOf() then yields a null value: Count still
    // counts each row, while Sum adds nothing.
    const int sumCol = m_summaryField.isEmpty() ? -1 : m_dataSet->fieldIndex(m_summaryField);
    if (!m_summaryField.isEmpty() && sumCol < 0)
        throw std::runtime_error(QStringLiteral("Campo %1 inexistente na origem do cubo.")
                                     .arg(m_summaryField).toStdString());

    // Read the labels once, in place; members are the distinct ones, ascending. Each row
    // keeps the member it falls in, numbered first as met, then by the sorted order.
    static const Value none;
    auto cellOf = [](const Row &row, int f) -> const Value & {
        return f >= 0 && f < row.size() ? row[f] : none;
    };
    const int rows = m_dataSet->recordCount();
    std::vector<std::vector<int>> memberOf(nd, std::vector<int>(size_t(rows)));
    m_index.assign(nd, {});
    for (int d = 0; d < nd; ++d) {
        QHash<QString, int> met;
        QStringList &members = m_dims[d].members;
        std::vector<int> &of = memberOf[size_t(d)];
        for (int r = 0; r < rows; ++r) {
            QString l = cellOf(m_dataSet->rowAt(r), cols[d]).toString();
            auto it = met.constFind(l);
            if (it == met.constEnd()) {
                // The list's size before the append is the new member's number. The label is
                // copied into the hash first, because the append moves it away.
                it = met.insert(l, int(members.size()));
                members.append(std::move(l));
            }
            of[size_t(r)] = it.value();
        }
        std::vector<int> order(size_t(members.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // Sorts numbers, not labels, so that rows can be renumbered without another look at their
        // text. Labels b, a, b are met as b=0, a=1 and the rows hold 0, 1, 0. The order becomes 1,
        // 0, so rank[1]=0 and rank[0]=1, and the rows end as 1, 0, 1 against the sorted members a,
        // b.
        std::sort(order.begin(), order.end(), [&members](int a, int b) { return members[a] < members[b]; });
        QStringList sorted;
        sorted.reserve(members.size());
        std::vector<int> rank(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            sorted.append(members[order[i]]);
            rank[size_t(order[i])] = int(i);
        }
        members = std::move(sorted);
        for (int &m : of)
            m = rank[size_t(m)];
        m_index[d].reserve(members.size());
        for (int i = 0; i < members.size(); ++i)
            m_index[d].insert(members[i], i);
    }

    m_strides.assign(nd, 1);
    qsizetype cells = 1;
    // The last dimension varies fastest. Sizes 2, 3 and 4 give strides 12, 4 and 1 and 24 cells. A
    // dimension without members counts as 1, so an empty dataset still gives a table of at least
    // one cell.
    for (int d = nd - 1; d >= 0; --d) {
        m_strides[d] = cells;
        cells *= std::max<qsizetype>(1, m_dims[d].members.size());
    }
    const qint64 limit = memoryLimit();
    // A cell costs 12 bytes, 8 for the sum and 4 for the row count, so 24 cells need 288. The test
    // comes before the arrays are allocated.
    const qint64 need = qint64(cells) * qint64(sizeof(double) + sizeof(quint32));
    if (limit > 0 && need > limit)
        throw std::runtime_error(QStringLiteral("O cubo de decisão precisa de %1 bytes, acima do limite de memória de %2 bytes.")
                                     .arg(need).arg(limit).toStdString());
    m_values.assign(cells, 0.0);
    m_counts.assign(cells, 0);

    std::vector<int> at(nd);
    for (int r = 0; r < rows; ++r) {
        for (int d = 0; d < nd; ++d)
            at[d] = memberOf[size_t(d)][size_t(r)];
        const qsizetype i = cellIndex(at);
        const Value &v = cellOf(m_dataSet->rowAt(r), sumCol);
        if (m_kind == SummaryKind::Count) {
            // With a summary field, Count leaves out rows where that field is null; without one it
            // counts them all.
            if (sumCol < 0 || !v.isNull())
                m_values[i] += 1.0;
        } else if (!v.isNull()) {
            m_values[i] += v.toDouble();
        }
        // Counted even when the value was null, so hasData() can tell a cell whose rows add up to
        // 0 from a cell without rows.
        ++m_counts[i];
    }
    m_active = true;
}

// Does no range check: each index must be a valid member. With strides 12, 4 and 1, members {1, 2,
// 3} give 12 + 8 + 3 = 23.
qsizetype TDecisionCube::cellIndex(const std::vector<int> &members) const
{
    qsizetype i = 0;
    for (size_t d = 0; d < members.size() && d < m_strides.size(); ++d)
        i += qsizetype(members[d]) * m_strides[d];
    return i;
}

// Calls f with the flat index of each cell that matches. A negative entry leaves its dimension
// free, so all its members are visited. An inactive cube or a vector of the wrong length visits
// nothing.
template <typename F>
void TDecisionCube::forEachCell(const std::vector<int> &members, F &&f) const
{
    const int nd = dimensionCount();
    if (!m_active || int(members.size()) != nd)
        return;
    // An index past the end, or a free dimension without members, has no cells to visit. Letting
    // either through would make cellIndex() point at a wrong cell.
    for (int d = 0; d < nd; ++d)
        if (members[d] >= memberCount(d) || (members[d] < 0 && memberCount(d) == 0))
            return;
    // Walk every combination of the summed-over dimensions.
    std::vector<int> at(members);
    std::vector<int> free;
    for (int d = 0; d < nd; ++d)
        if (members[d] < 0) {
            free.push_back(d);
            at[d] = 0;
        }
    // Works like an odometer: the last free dimension advances, and on overflow it returns to 0
    // and carries to the one before. With sizes 2 and 3 and both free, the visits run 00, 01, 02,
    // 10, 11, 12. With nothing free, k starts at -1 and the loop ends after one cell.
    for (;;) {
        f(cellIndex(at));
        int k = int(free.size()) - 1;
        while (k >= 0 && ++at[free[k]] >= memberCount(free[k])) {
            at[free[k]] = 0;
            --k;
        }
        if (k < 0)
            break;
    }
}

double TDecisionCube::value(const std::vector<int> &members) const
{
    double sum = 0;
    forEachCell(members, [&](qsizetype i) { sum += m_values[i]; });
    return sum;
}

bool TDecisionCube::hasData(const std::vector<int> &members) const
{
    bool any = false;
    forEachCell(members, [&](qsizetype i) { any = any || m_counts[i] > 0; });
    return any;
}

} // namespace fsm
