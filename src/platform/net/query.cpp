/*
 * Parameters are matched by name with the markers found in the SQL text, and opening the query
 * passes the resulting values to the current lookup source and loads the returned packet into the
 * query's own data set. The name list and the bound values both rest on the scan that writes the
 * positional text, so they agree on what counts as a marker.
 */
#include "platform/net/query.h"

#include "platform/services/errors.h"
#include "platform/net/lookups.h"

namespace fsm {

TADOIBQuery::TADOIBQuery(QObject *parent, const QString &name)
    : QObject(parent), m_dataSet(std::make_unique<DataSet>(name))
{
    setObjectName(name);
}

TADOIBQuery::~TADOIBQuery() = default;

// The reference points into m_params and may dangle once another new name is appended. Names are
// stored in upper case, which boundValues() relies on for its exact comparison.
TParam &TADOIBQuery::ParamByName(const QString &name)
{
    for (TParam &p : m_params)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    m_params.append(TParam(name.toUpper()));
    return m_params.last();
}

QString TADOIBQuery::positionalSql(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // A doubled quote needs no case of its own: in 'it''s :X' the first closes the literal and
        // the second opens it again, so :X stays text.
        if (!quote.isNull()) {
            out.append(c);
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out.append(c);
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            // A line comment runs to the end of the line.
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            const int stop = end < 0 ? int(sql.size()) : end;
            out.append(sql.mid(i, stop - i));
            // The loop's ++i then lands on stop, so the newline itself is copied by the next turn.
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const int stop = end < 0 ? int(sql.size()) : end + 2;
            out.append(sql.mid(i, stop - i));
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char(':')) {
            if (i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(':')) {
                out.append(QStringLiteral("::"));
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            // A marker needs a name after the colon and no letter or digit before it: "= :p_a"
            // gives "= ?" and the name P_A, while "12:30" is copied as it stands.
            if (j > i + 1 && !(i > 0 && (sql.at(i - 1).isLetterOrNumber()))) {
                if (names)
                    names->append(sql.mid(i + 1, j - i - 1).toUpper());
                out.append(QLatin1Char('?'));
                i = j - 1;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QStringList TADOIBQuery::paramNames() const
{
    QStringList names;
    positionalSql(SQL, &names);
    names.removeDuplicates();
    return names;
}

bool TADOIBQuery::ExistParam(const QString &name) const
{
    return paramNames().contains(name.toUpper());
}

QVariantMap TADOIBQuery::boundValues() const
{
    QVariantMap values;
    for (const QString &name : paramNames()) {
        for (const TParam &p : m_params)
            if (p.name() == name)
                values.insert(name, p.value());
        // A parameter named in the SQL but never set is sent as null. One that was set but is not
        // in the SQL is left out.
        if (!values.contains(name))
            values.insert(name, QVariant());
    }
    return values;
}

TFieldRef TADOIBQuery::FieldByName(const QString &name) const
{
    // Checked here so that a wrong name fails with the query's name in the text. The returned
    // reference must not outlive this query's data set.
    if (m_dataSet->fieldIndex(name) < 0)
        throw UserError(QStringLiteral("Campo %1 não encontrado na consulta %2.").arg(name, objectName()));
    return TFieldRef(*m_dataSet, name);
}

void TADOIBQuery::Close()
{
    m_dataSet->close();
}

void TADOIBQuery::Open()
{
    // If the fetch throws, loadPacket() is not reached and the data set keeps what it had.
    m_dataSet->loadPacket(LookupSource::instance().fetch(*this, boundValues()));
}

void TADOIBQuery::closeConnection()
{
    LookupSource::instance().release();
}

} // namespace fsm
