#pragma once
// TDecisionCube: the pivot engine. Reads a source dataset once, builds the members of each
// dimension (its distinct labels, ascending) and the summary value of every combination of
// members, so a grid can ask any cell or total without touching the dataset again.

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace fsm {

class DataSet;

class TDecisionCube {
public:
    enum class SummaryKind { Count, Sum };

    struct Dimension {
        QString fieldName;  // source column
        QString name;       // the dimension's name ("Nº do Ciclo")
        QString caption;    // what the grid shows in its caption cell ("Dia")
        QStringList members;  // distinct labels, ascending (ordinal)
    };

    TDecisionCube() = default;

    void setDataSet(DataSet *ds) { m_dataSet = ds; }
    DataSet *dataSet() const { return m_dataSet; }

    // Structure; takes effect at the next refresh().
    void clearDimensions();
    int addDimension(const QString &fieldName, const QString &name, const QString &caption);
    void setSummary(const QString &fieldName, const QString &name, const QString &caption,
                    SummaryKind kind = SummaryKind::Count);
    QString summaryName() const { return m_summaryName; }
    QString summaryCaption() const { return m_summaryCaption; }

    // Reads every visible row of the dataset (its filter applied) and rebuilds the
    // members and values. Throws std::runtime_error when a dimension's column is missing or
    // the cube would need more memory than the limit.
    void refresh();
    bool active() const { return m_active; }
    void close();

    int dimensionCount() const { return int(m_dims.size()); }
    const Dimension &dimension(int d) const { return m_dims.at(d); }
    int findDimension(const QString &name) const;  // by name or field name; -1 when unknown
    int memberCount(int d) const { return int(m_dims.at(d).members.size()); }
    QString member(int d, int i) const { return m_dims.at(d).members.at(i); }
    int memberIndex(int d, const QString &label) const;  // -1 when not a member

    // The summary of the cell with one member index per dimension; an index of -1 sums over
    // that dimension (a total). Answers 0 for a combination without rows.
    double value(const std::vector<int> &members) const;
    // Whether any source row falls on that combination (-1 as in value()).
    bool hasData(const std::vector<int> &members) const;

    // Upper bound, in bytes, of the memory the cube may take for its cells. The module sets
    // it once at load from the machine's free memory; 0 means no limit.
    static void setMemoryLimit(qint64 bytes);
    static qint64 memoryLimit();

private:
    qsizetype cellIndex(const std::vector<int> &members) const;
    template <typename F> void forEachCell(const std::vector<int> &members, F &&f) const;

    DataSet *m_dataSet = nullptr;
    std::vector<Dimension> m_dims;
    QString m_summaryField, m_summaryName, m_summaryCaption;
    SummaryKind m_kind = SummaryKind::Count;
    bool m_active = false;
    std::vector<double> m_values;   // dense, row-major over the dimensions
    std::vector<quint32> m_counts;  // rows that fell on each cell
    std::vector<qsizetype> m_strides;
    std::vector<QHash<QString, int>> m_index;  // label -> member index, per dimension
};

} // namespace fsm
