#pragma once
// The data packet: named, typed, sized fields and rows of values, the form in which
// datasets travel between client and server, and its JSON wire form.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

namespace fsm {

// A value is a QVariant: QString (text), qint64 (integer), double, bool, QDate, QDateTime,
// QVariantList (arrays); a null QVariant is the null value.
using Value = QVariant;

enum class FieldType { String, FixedString, Integer, Float, Boolean, Date, DateTime };

QString fieldTypeName(FieldType t);            // "string", "fixedstring", ...
FieldType fieldTypeFromName(const QString &n); // unknown names read as String

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;             // characters for text fields, 0 otherwise
    // client-side presentation, not on the wire
    QString label;
    QString displayFormat;    // "##0.00%", "#,##0.00000", "dd/MM/yyyy"
    QString editMask;
    bool visible = true;
    bool readOnly = false;
    bool required = false;
    int displayWidth = 0;     // characters; 0 = from size
};

using Row = QVariantList;

struct Change {
    enum Op { Insert, Modify, Delete };
    Op op = Insert;
    Row old;  // original values (Modify, Delete)
    Row row;  // new values (Insert, Modify)
};

struct Packet {
    QList<FieldDef> fields;
    QList<Row> rows;
    QList<Change> changes;  // only in a delta

    int fieldIndex(const QString &name) const;  // case-insensitive; -1 when absent
    bool isDelta() const { return !changes.isEmpty(); }
    void addField(const QString &name, FieldType t, int size = 0);

    // Wire form: {"fields":[{"name","type","size"}], "rows":[[...]]} and, for a delta,
    // "changes":[{"op":"insert","row":[..]}, {"op":"modify","old":[..],"row":[..]}, {"op":"delete","old":[..]}]
    QJsonObject toJson() const;
    static Packet fromJson(const QJsonObject &o);   // throws std::runtime_error on a malformed packet
    QByteArray toJsonBytes() const;
    static Packet fromJsonBytes(const QByteArray &b);
};

// Converts a JSON wire value into the typed value of a field (dates from ISO texts).
Value valueFromJson(const QJsonValue &v, FieldType t);
QJsonValue valueToJson(const Value &v, FieldType t);
// Converts an arbitrary value to the representation a field of that type holds.
Value coerce(const Value &v, FieldType t);

// Orders two values of a field of that type: -1, 0 or 1; a null value sorts first.
// Texts compare by their characters (optionally ignoring case), numbers numerically.
int compareValues(const Value &a, const Value &b, FieldType t, bool caseInsensitive = false);

// Writes a text value into a filter expression: quotes doubled, wrapped in quotes.
QString quotedFilterText(const QString &text);

} // namespace fsm
