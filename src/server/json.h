#pragma once
// A streaming JSON writer for the server's answers. Large packets (a whole cycle menu)
// are written straight into bytes instead of going through QJsonObject trees.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace fsm::server {

class JsonWriter {
public:
    explicit JsonWriter(qsizetype reserve = 256) { m_out.reserve(reserve); }

    void beginObject() { sep(); m_out.append('{'); m_first = true; }
    void endObject() { m_out.append('}'); m_first = false; }
    void beginArray() { sep(); m_out.append('['); m_first = true; }
    void endArray() { m_out.append(']'); m_first = false; }
    void key(const char *k);            // plain ASCII key
    void key(const QString &k);

    void null() { sep(); m_out.append("null", 4); }
    void boolean(bool b) { sep(); b ? m_out.append("true", 4) : m_out.append("false", 5); }
    void integer(qint64 v);
    void number(double v);              // shortest round-trip form; NaN/inf as null
    void string(const QString &s);
    void string(const char *utf8, qsizetype len);
    void date(const QDate &d);          // ISO text or null
    void dateTime(const QDateTime &dt); // ISO text without milliseconds, or null
    void raw(const QByteArray &json) { sep(); m_out.append(json); }
    void value(const QJsonValue &v);    // any JSON value, recursively

    QByteArray take() { return std::move(m_out); }
    const QByteArray &bytes() const { return m_out; }

private:
    void sep()
    {
        if (m_afterKey) { m_afterKey = false; return; }
        if (!m_first) m_out.append(',');
        m_first = false;
    }
    QByteArray m_out;
    bool m_first = true;
    bool m_afterKey = false;
};

QByteArray toJsonBytes(const QJsonValue &v);
QByteArray jsonText(const QString &s);   // the JSON string of a text, quoted and escaped

// Raw texts of valid JSON bytes, as they stand: the elements of an array, and the value of
// one member of an object (empty when it has none; the last one when repeated). A request's
// id is echoed from its text, so 12345678901234567890 keeps its digits instead of becoming a
// rounded double.
QList<QByteArray> rawArrayElements(const QByteArray &array);
QByteArray rawMember(const QByteArray &object, const QString &key);
QJsonValue parseJsonValue(const QByteArray &bytes);  // any value; undefined on a parse error

// Writes a data packet {"fields":[…],"rows":[[…]…]} column by column from typed values.
// Field types are the wire names of the core packet ("string", "fixedstring", "integer",
// "float", "boolean", "date", "datetime").
class PacketWriter {
public:
    enum Type { String, FixedString, Integer, Float, Boolean, Date, DateTime };
    PacketWriter() = default;
    // Writes the packet into a larger answer, as that writer's next value (finish() then
    // answers nothing): a large packet is not copied once more into its answer.
    explicit PacketWriter(JsonWriter &into) : m_own(0), m_w(into), m_base(into.bytes().size()) {}
    PacketWriter(PacketWriter &&o) noexcept
        : m_fields(std::move(o.m_fields)), m_types(std::move(o.m_types)), m_own(std::move(o.m_own)),
          m_w(&o.m_w == &o.m_own ? m_own : o.m_w), m_base(o.m_base), m_rowsStarted(o.m_rowsStarted), m_rows(o.m_rows) {}
    PacketWriter &operator=(const PacketWriter &) = delete;
    PacketWriter &field(const char *name, Type t, int size = 0);
    int fieldCount() const { return int(m_types.size()); }

    // Rows: beginRow, one value call per field in order, endRow.
    void beginRow();
    void endRow() { m_w.endArray(); }
    void text(const QString &s) { m_w.string(s); }
    void textUtf8(QByteArrayView utf8) { m_w.string(utf8.data(), utf8.size()); }
    // A value already in its JSON form (a text written once for many rows, see jsonText).
    void json(const QByteArray &encoded) { m_w.raw(encoded); }
    void nullValue() { m_w.null(); }
    void integer(qint64 v) { m_w.integer(v); }
    void number(double v) { m_w.number(v); }
    void date(const QDate &d) { m_w.date(d); }
    void dateTime(const QDateTime &d) { m_w.dateTime(d); }
    // A value read from the database, converted to the field's type (SQLite gives dates as text).
    void variant(int fieldIndex, const QVariant &v);
    // Appends every remaining row of a query whose columns match the fields in order.
    void rowsFrom(QSqlQuery &q);

    QByteArray finish();      // the packet's JSON bytes (empty when written into another writer)
    qint64 rowCount() const { return m_rows; }

private:
    void startRows();
    QByteArray m_fields;
    QList<Type> m_types;
    JsonWriter m_own{4096};
    JsonWriter &m_w = m_own;
    qsizetype m_base = 0;     // where the packet starts in m_w
    bool m_rowsStarted = false;
    qint64 m_rows = 0;
};

// Dates read from either database: QDate/QDateTime (PostgreSQL) or ISO text (SQLite).
QDate toDate(const QVariant &v);
QDateTime toDateTime(const QVariant &v);

} // namespace fsm::server
