#pragma once
// Filter expressions of the client dataset: parsed once into a tree of nodes bound to
// field positions, then evaluated per row.
//   CDTIPOPRAT = '01' AND (NMPRATO LIKE 'ARROZ%' OR NOT VRPECONS >= 10.5)
// Operators = <> != < > <= >= LIKE (% any run, _ one character), IN (...), IS [NOT] NULL,
// AND OR NOT, parentheses; texts in single quotes with '' for a quote; numbers; TRUE/FALSE.
// A date field compared with a quoted text reads the text in the locale's short form
// (dd/MM/yyyy in pt-BR) or as an ISO date.

#include "packet.h"
#include "valueaccess.h"

#include <QLocale>
#include <memory>
#include <string>
#include <vector>

namespace fsm {

namespace detail {
// Whether `n` code units at `a` equal those at `b`: a case-sensitive match of texts. In line
// for the per-row loops; an empty run compares nothing, so an empty text's missing
// characters are never read.
inline bool sameUnits(const QChar *a, const QChar *b, qsizetype n)
{
    return std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t *>(a),
                                               reinterpret_cast<const char16_t *>(b), size_t(n)) == 0;
}
} // namespace detail

class FilterExpr {
public:
    // Throws DataSetError naming the expression when the text does not parse or names an
    // unknown field.
    static std::unique_ptr<FilterExpr> parse(const QString &text, const QList<FieldDef> &fields,
                                             const QLocale &locale, bool caseInsensitive);
    ~FilterExpr();

    bool matches(const Row &row) const
    {
        // the filter a search box makes, one case-sensitive LIKE 'text%' on a text field, in line
        if (m_prefixField >= 0 && m_prefixField < row.size())
            if (const QString *s = detail::textOf(row[m_prefixField])) {
                const qsizetype n = m_prefix.size();
                return (s->size() >= n && detail::sameUnits(s->constData(), m_prefix.constData(), n)) != m_prefixNegate;
            }
        return matchesTree(row);
    }
    // Ask the processor for the value the evaluation reads first in this row, and for its
    // text once the value is in, so that a loop over many rows asks a few rows ahead (the
    // value further ahead than the text) and does not wait on each row's memory in turn.
    void prefetchValue(const Row &row) const
    {
        if (m_firstField >= 0 && m_firstField < row.size())
            __builtin_prefetch(row.constData() + m_firstField);
    }
    void prefetchText(const Row &row) const
    {
        if (m_firstField >= 0 && m_firstField < row.size())
            if (const QString *s = detail::textOf(row[m_firstField]))
                __builtin_prefetch(s->constData());
    }
    QString text() const { return m_text; }

    struct Node;

private:
    FilterExpr() = default;
    bool eval(int node, const Row &row) const;

    QString m_text;
    bool m_ci = false;
    std::vector<Node> m_nodes;
    int m_root = -1;
    int m_firstField = -1;   // the field the evaluation reads first (-1: none)
    int m_prefixField = -1;  // the whole filter is `field [NOT] LIKE 'm_prefix%'`, case-sensitive
    QString m_prefix;
    bool m_prefixNegate = false;
    bool matchesTree(const Row &row) const;
    friend class FilterParser;
};

// A LIKE pattern compiled once: % any run of characters, _ exactly one.
class LikePattern {
public:
    LikePattern() = default;
    LikePattern(const QString &pattern, bool caseInsensitive);
    bool matches(QStringView s) const;
    // The text before the '%' of a case-sensitive 'text%' pattern; null otherwise.
    QString caseSensitivePrefix() const { return m_kind == Prefix && m_cs == Qt::CaseSensitive ? m_pattern : QString(); }

private:
    enum Kind { Exact, Prefix, Suffix, Contains, General };
    Kind m_kind = Exact;
    QString m_pattern;  // whole pattern (General) or its literal part
    Qt::CaseSensitivity m_cs = Qt::CaseSensitive;
};

} // namespace fsm
