#pragma once
// TADOIBQuery: a read-only lookup with one SQL text per dialect and named parameters
// (":P_CDFILIAL"; a name may appear several times, a null value is allowed). Open fills an
// owned DataSet. The rows come from the lookup source (lookups.h): the local copy of the
// reference tables, which runs the SQL text, or the application server, which is sent the
// query's name (its objectName) and the bound values and runs its own statement of that
// name under the user's session. No SQL text ever leaves the client.
//
//   qryCiclo.SQL = "SELECT CDCARDCICLO, NMCARDCICLO FROM CARDCICLO "
//                  "WHERE ((CDCARDCICLO = :P_CDCARDCICLO) OR (:P_TCDCARDCICLO = 'T'))";
//   qryCiclo.Close();
//   qryCiclo.ParamByName("P_CDCARDCICLO").Clear();
//   qryCiclo.ParamByName("P_TCDCARDCICLO").setValue("T");
//   qryCiclo.Open();
//   while (!qryCiclo.dataSet().eof()) { … qryCiclo.FieldByName("NMCARDCICLO").AsString() …; qryCiclo.dataSet().next(); }

#include "core/dataset.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace fsm {

class TParam {
public:
    explicit TParam(QString name = {}) : m_name(std::move(name)) {}
    QString name() const { return m_name; }
    void setValue(const QVariant &v) { m_value = v; }
    void Clear() { m_value = QVariant(); }
    QVariant value() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }
    QString AsString() const { return m_value.toString(); }
    void setAsString(const QString &s) { m_value = s; }
private:
    QString m_name;
    QVariant m_value;
};

// One field of the current row, as the module reads it (FieldByName("X").AsString()).
class TFieldRef {
public:
    TFieldRef(const DataSet &ds, QString name) : m_ds(ds), m_name(std::move(name)) {}
    QVariant value() const { return m_ds.value(m_name); }
    QString AsString() const { return m_ds.asString(m_name); }
    qint64 AsInteger() const { return m_ds.asInteger(m_name); }
    double AsFloat() const { return m_ds.asFloat(m_name); }
    QDate AsDate() const { return m_ds.asDate(m_name); }
    bool IsNull() const { return m_ds.isNull(m_name); }
    QString DisplayText() const { return m_ds.displayText(m_name); }
private:
    const DataSet &m_ds;
    QString m_name;
};

class TADOIBQuery : public QObject {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject *parent = nullptr, const QString &name = {});
    ~TADOIBQuery() override;

    // The SQL texts, kept as the screens set them; the local copy (SQLite) runs SQL.
    QString SQL, SQL_ORACLE, SQL_MSSQL, SQL_IB;
    // The remote object that knows the query's statement.
    static inline const QString kDefaultServerName = QStringLiteral("Pla10100.rdmCicloCard");
    QString ServerName = kDefaultServerName;
    void setSQL(const QStringList &lines) { SQL = lines.join(QLatin1Char('\n')); }

    TParam &ParamByName(const QString &name);   // case-insensitive; created when absent
    bool ExistParam(const QString &name) const; // the name appears in the SQL text
    QStringList paramNames() const;             // in order of first appearance

    void Open();          // throws UserError with the server's or the copy's message on failure
    void Close();
    bool Active() const { return m_dataSet->active(); }
    bool IsEmpty() const { return m_dataSet->isEmpty(); }
    DataSet &dataSet() { return *m_dataSet; }
    const DataSet &dataSet() const { return *m_dataSet; }
    TFieldRef FieldByName(const QString &name) const;

    // The bound values of the parameters the SQL text names, by upper-case name.
    QVariantMap boundValues() const;
    // Rewrites ":NAME" markers (outside quotes, not PostgreSQL's "::" casts) into "?" and
    // answers the names in their order; the basis of the positional binding.
    static QString positionalSql(const QString &sql, QStringList *names);

    // Lets go of the local copy's files (the next lookup opens them again).
    static void closeConnection();

private:
    QList<TParam> m_params;
    std::unique_ptr<DataSet> m_dataSet;
};

} // namespace fsm
