/*
 * Converts packets of fields, rows and changes to and from JSON, and coerces and orders the cell
 * values they hold. Reading runs from fromJsonBytes to fromJson, which builds the field list first
 * because RowReader converts each cell by its field's type. Cells pass through cellFromJson, then
 * valueFromJson for the less common forms, and coerce for texts that must become another type.
 * Writing takes the opposite path through rowToJson and valueToJson. Cells carry no names in the
 * JSON, so their position in the row ties them to a field. Bad structure and refused values both
 * end as std::runtime_error.
 */
#include "packet.h"

#include "valueaccess.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace fsm {

namespace {

// One table serves both directions, so fieldTypeName and fieldTypeFromName agree on the spelling.
// A type without an entry here would be written as "string" and read back as text.
struct TypeName {
    FieldType type;
    const char *name;
};
constexpr TypeName kTypeNames[] = {
    {FieldType::String, "string"},   {FieldType::FixedString, "fixedstring"},
    {FieldType::Integer, "integer"}, {FieldType::Float, "float"},
    {FieldType::Boolean, "boolean"}, {FieldType::Date, "date"},
    {FieldType::DateTime, "datetime"},
};

// Does not return, so callers carry on after a failed check without a branch of their own.
[[noreturn]] void malformed(const QString &what)
{
    throw std::runtime_error(QStringLiteral("Pacote de dados inválido: %1").arg(what).toStdString());
}

// Returns an invalid date when nothing matches and leaves the error to the caller. The ISO attempt
// sees ten characters, so "2024-03-05T10:00" gives 5 March 2024; the day-first attempt needs the
// whole text to be a date.
QDate dateFromText(const QString &s)
{
    if (s.isEmpty())
        return {};
    // "yyyy-MM-dd", also the date part of a date-time text
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
    return d;
}

// Tries the ISO forms, then a date alone, which becomes the start of its day, then the day-first
// form with a time. "05/03/2024 10:00:00" fails in dateFromText because of its time and so reaches
// the last attempt. An invalid result means that no form matched.
QDateTime dateTimeFromText(const QString &s)
{
    if (s.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = dateFromText(s);
        if (d.isValid())
            dt = d.startOfDay();
    }
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return dt;
}

// Takes English and Portuguese words and the digits 1 and 0, in either case. False is also a real
// answer, so a failure shows only in ok, which must point to a bool.
bool boolFromText(const QString &s, bool *ok)
{
    const QString t = s.trimmed().toLower();
    *ok = true;
    if (t == u"true" || t == u"t" || t == u"1" || t == u"s" || t == u"sim" || t == u"y")
        return true;
    if (t == u"false" || t == u"f" || t == u"0" || t == u"n" || t == u"não" || t == u"nao")
        return false;
    *ok = false;
    return false;
}

[[noreturn]] void badValue(const Value &v, FieldType t)
{
    throw std::runtime_error(QStringLiteral("\"%1\" não é um valor válido para um campo do tipo %2.")
                                 .arg(v.toString(), fieldTypeName(t))
                                 .toStdString());
}

// A double within qint64's range: casting a larger one (or a NaN) is undefined.
bool fitsInt64(double d)
{
    // The upper bound is strict because 2^63 is a double but one more than the largest qint64,
    // while -2^63 itself fits. A NaN fails both comparisons.
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

// The whole number a double holds, when it holds one that fits qint64.
std::optional<qint64> wholeNumber(double d)
{
    // This test has to come before the cast, which is undefined for a value out of range.
    if (!fitsInt64(d))
        return std::nullopt;
    const qint64 n = qint64(d);
    // The way back exposes a lost fraction: 3.0 becomes 3 and compares equal, 3.5 becomes 3 and
    // does not.
    return double(n) == d ? std::optional<qint64>(n) : std::nullopt;
}

// A number for an integer field: cut to its whole part, refused beyond qint64.
qint64 integerOf(double d, FieldType t)
{
    if (!fitsInt64(d))
        badValue(Value(d), t);
    // Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. The coerce function rounds a double
    // instead and would give 3 and -3.
    return qint64(d);
}

} // namespace

QString fieldTypeName(FieldType t)
{
    for (const auto &tn : kTypeNames)
        if (tn.type == t)
            return QString::fromLatin1(tn.name);
    return QStringLiteral("string");
}

// Case does not matter, and three short aliases are accepted besides the table. An unknown or
// empty name gives String rather than an error, so a JSON field without a type is read as text.
FieldType fieldTypeFromName(const QString &n)
{
    for (const auto &tn : kTypeNames)
        if (n.compare(QLatin1String(tn.name), Qt::CaseInsensitive) == 0)
            return tn.type;
    if (n.compare(u"int", Qt::CaseInsensitive) == 0)
        return FieldType::Integer;
    if (n.compare(u"double", Qt::CaseInsensitive) == 0)
        return FieldType::Float;
    if (n.compare(u"bool", Qt::CaseInsensitive) == 0)
        return FieldType::Boolean;
    return FieldType::String;
}

// Names match without regard to case. With duplicate names the first one wins, and -1 means that
// there is none.
int Packet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Appends without looking for a duplicate name. Rows already present do not grow with it;
// rowToJson writes null for the cells they lack.
void Packet::addField(const QString &name, FieldType t, int size)
{
    FieldDef f;
    f.name = name;
    f.type = t;
    f.size = size;
    fields.append(f);
}

// A null or absent value gives an empty Value whatever the field type, and lists and objects pass
// as variants without a look at it. Other forms are converted to the type or refused with an
// exception.
Value valueFromJson(const QJsonValue &v, FieldType t)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Array:
        return v.toArray().toVariantList();
    case QJsonValue::Object:
        return v.toObject().toVariantMap();
    default:
        break;
    }
    // Only a text, a number or a flag gets this far, so the last return of a numeric or boolean
    // case deals with a text.
    switch (t) {
    case FieldType::String:
    case FieldType::FixedString:
        if (v.isString())
            return v.toString();
        if (v.isDouble()) {
            const double d = v.toDouble();
            // A whole number in a text field becomes plain digits, 15 giving "15". Others get 17
            // significant digits, enough to read the same double back, so 0.1 becomes
            // "0.10000000000000001".
            if (const auto n = wholeNumber(d))
                return QString::number(*n);
            return QString::number(d, 'g', 17);
        }
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::Integer:
        if (v.isDouble())
            return integerOf(v.toDouble(), t);
        if (v.isBool())
            return qint64(v.toBool() ? 1 : 0);
        return coerce(v.toString(), t);
    case FieldType::Float:
        if (v.isDouble())
            return v.toDouble();
        if (v.isBool())
            return v.toBool() ? 1.0 : 0.0;
        return coerce(v.toString(), t);
    case FieldType::Boolean:
        if (v.isBool())
            return v.toBool();
        if (v.isDouble())
            return v.toDouble() != 0;
        return coerce(v.toString(), t);
    case FieldType::Date:
    case FieldType::DateTime:
        // Dates travel as texts only; a number or a flag is refused rather than taken as a count
        // of days or seconds.
        if (!v.isString())
            badValue(v.toVariant(), t);
        return coerce(v.toString(), t);
    }
    return {};
}

// The stored type decides first for lists and dates, then the field type for the rest. A null
// becomes JSON null, which valueFromJson turns back into an empty Value.
QJsonValue valueToJson(const Value &v, FieldType t)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QJsonArray::fromVariantList(v.toList());
    case QMetaType::QDate:
        // The field type settles the shape: a plain date in a date-time field is written with the
        // start of its day, and a date-time in a date field loses its time.
        if (t == FieldType::DateTime)
            return v.toDate().startOfDay().toString(Qt::ISODateWithMs);
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        if (t == FieldType::Date)
            return v.toDateTime().date().toString(Qt::ISODate);
        return v.toDateTime().toString(Qt::ISODateWithMs);
    default:
        break;
    }
    switch (t) {
    case FieldType::String:
    case FieldType::FixedString:
        return v.toString();
    // The conversions from here to the boolean one report no failure, so the cell should already
    // hold a value that suits its field, as coerce returns it.
    case FieldType::Integer:
        return v.toLongLong();
    case FieldType::Float:
        return v.toDouble();
    case FieldType::Boolean:
        return v.toBool();
    case FieldType::Date:
    case FieldType::DateTime:
    {
        // Reached when a date field holds something else, such as a text. The coerced value is a
        // QDate or QDateTime, so the second call ends in the switch above and the recursion is one
        // level deep. A text that is no date throws here, and a blank one becomes null.
        const Value c = coerce(v, t);
        if (c.isNull())
            return QJsonValue::Null;
        return valueToJson(c, t);
    }
    }
    return QJsonValue::fromVariant(v);
}

// Brings a value to the type its field stores. Null stays null, and blank text becomes null for
// the types other than the two text ones, where an empty text is a value of its own. What cannot
// be converted throws through badValue.
Value coerce(const Value &v, FieldType t)
{
    if (!v.isValid() || v.isNull())
        return {};
    const int id = v.typeId();
    // Lists keep their form whatever the field type, as in valueFromJson.
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList)
        return v;
    switch (t) {
    case FieldType::String:
    case FieldType::FixedString:
        if (id == QMetaType::QString)
            return v;
        // A whole double is written as plain digits: 1000000.0 gives "1000000", with no exponent.
        if (id == QMetaType::Double) {
            if (const auto n = wholeNumber(v.toDouble()))
                return QString::number(*n);
        }
        return v.toString();
    case FieldType::Integer: {
        if (id == QMetaType::LongLong)
            return v;
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            // The direct parse comes first because a double cannot hold each large integer:
            // 9007199254740993 would lose its last digit. Only when it fails is the text read as a
            // double, so "12.0" and "1e3" give 12 and 1000, while "12.5" is refused.
            qint64 n = s.toLongLong(&ok);
            if (!ok) {
                const auto whole = wholeNumber(QLocale::c().toDouble(s, &ok));
                if (ok && whole)
                    n = *whole;
                else
                    ok = false;
            }
            if (!ok)
                badValue(v, t);
            return n;
        }
        if (id == QMetaType::Double) {
            // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The range test follows the
            // rounding and also stops a NaN before the cast.
            const double d = std::round(v.toDouble());
            if (!fitsInt64(d))
                badValue(v, t);
            return qint64(d);
        }
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            badValue(v, t);
        return n;
    }
    case FieldType::Float: {
        if (id == QMetaType::Double)
            return v;
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            // The C locale goes first, so "1.5" means the same on each machine. The default locale
            // is asked only after that fails, which lets "1,5" in where the comma is the decimal
            // mark.
            double d = QLocale::c().toDouble(s, &ok);
            if (!ok)
                d = QLocale().toDouble(s, &ok);
            if (!ok)
                badValue(v, t);
            return d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            badValue(v, t);
        return d;
    }
    case FieldType::Boolean: {
        if (id == QMetaType::Bool)
            return v;
        if (id == QMetaType::QString) {
            // Blank text means no answer, which is null and not false. Without this test
            // boolFromText would refuse it.
            if (v.toString().trimmed().isEmpty())
                return {};
            bool ok = false;
            const bool b = boolFromText(v.toString(), &ok);
            if (!ok)
                badValue(v, t);
            return b;
        }
        return v.toBool();
    }
    case FieldType::Date: {
        // An invalid date can get past the null test at the top, so it is turned into null here.
        if (id == QMetaType::QDate)
            return v.toDate().isValid() ? v : Value();
        if (id == QMetaType::QDateTime)
            return v.toDateTime().date();
        if (id == QMetaType::QString) {
            if (v.toString().trimmed().isEmpty())
                return {};
            // A date-time text is accepted too and keeps just its day.
            const QDate d = dateFromText(v.toString().trimmed());
            if (!d.isValid())
                badValue(v, t);
            return d;
        }
        // No return is needed after this call, because badValue does not come back. Numbers and
        // flags end here.
        badValue(v, t);
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? v : Value();
        // A plain date becomes the first moment of that day in local time, the same reading that
        // valueToJson and compareValues use.
        if (id == QMetaType::QDate)
            return v.toDate().isValid() ? Value(v.toDate().startOfDay()) : Value();
        if (id == QMetaType::QString) {
            if (v.toString().trimmed().isEmpty())
                return {};
            const QDateTime dt = dateTimeFromText(v.toString().trimmed());
            if (!dt.isValid())
                badValue(v, t);
            return dt;
        }
        badValue(v, t);
    }
    }
    return v;
}

// Doubles the quotes inside before adding the outer ones, so the text cannot end its own literal:
// d'água becomes 'd''água'. In the other order the outer quotes would be doubled as well.
QString quotedFilterText(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// --- wire form

namespace {

// The result has exactly one value per field, as RowReader::read demands. A short row is filled
// with nulls, and cells beyond the last field are left out.
QJsonArray rowToJson(const Row &row, const QList<FieldDef> &fields)
{
    QJsonArray a;
    const qsizetype n = fields.size();
    for (qsizetype i = 0; i < n; ++i)
        a.append(i < row.size() ? valueToJson(row[i], fields[i].type) : QJsonValue(QJsonValue::Null));
    return a;
}

// The value of one cell, read in place from the row's array: the common forms (a text for a
// text field, a number for a numeric one, a flag for a boolean one, a null) go straight into
// their variant; any other form takes valueFromJson's conversions.
Value cellFromJson(QJsonValueConstRef v, FieldType t, QString &lastText)
{
    const QJsonValue::Type jt = v.type();
    switch (jt) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        if (t == FieldType::String || t == FieldType::FixedString) {
            // a column repeats its texts row after row (codes, the day, the dish type):
            // equal texts share one string
            QString s = v.toString();
            // Compares sizes first, which settles most differences cheaply. On a match the new
            // string is dropped and the variant shares the data of the earlier one, since QString
            // copies share their storage.
            if (s.size() == lastText.size() && s == lastText)
                return Value(lastText);
            // Remembers only the latest text of the column, so sharing works for runs of equal
            // texts and not for values that alternate.
            lastText = std::move(s);
            return Value(lastText);
        }
        break;
    case QJsonValue::Double:
        if (t == FieldType::Float)
            return Value(v.toDouble());
        if (t == FieldType::Integer)
            return Value(integerOf(v.toDouble(), t));
        break;
    case QJsonValue::Bool:
        if (t == FieldType::Boolean)
            return Value(v.toBool());
        break;
    default:
        break;
    }
    return valueFromJson(QJsonValue(v), t);
}

// The converter of each row of a packet, with what it remembers between rows.
struct RowReader {
    // A reference, so the list must outlive the reader and keep its fields while rows are read. It
    // supplies the field's name for error messages.
    const QList<FieldDef> &fields;
    // Copied out of the definitions at construction; a field added later would have no type or
    // text slot here.
    std::vector<FieldType> types;
    // One slot per column, so the texts of neighbouring columns do not push each other out.
    std::vector<QString> lastText;

    explicit RowReader(const QList<FieldDef> &f)
        : fields(f), lastText(size_t(f.size()))
    {
        types.reserve(size_t(f.size()));
        for (const FieldDef &fd : f)
            types.push_back(fd.type);
    }

    // Converts one JSON row, which must be a list with exactly as many values as there are fields.
    // The name passed in what serves the message when the value is no list.
    Row read(const QJsonValue &v, const char *what)
    {
        if (!v.isArray())
            malformed(QStringLiteral("\"%1\" deve ser uma lista").arg(QLatin1String(what)));
        const QJsonArray a = v.toArray();
        const qsizetype n = qsizetype(types.size());
        if (a.size() != n)
            malformed(QStringLiteral("uma linha tem %1 valores para %2 campos").arg(a.size()).arg(n));
        Row row;
        row.reserve(n);
        qsizetype i = 0;
        for (auto it = a.constBegin(), end = a.constEnd(); it != end; ++it, ++i) {
            // A conversion error knows the value and the type but not the field, so its name is
            // added here. The exception thrown from the handler leaves the loop, and the partly
            // built row is dropped.
            try {
                row.emplaceBack(cellFromJson(*it, types[size_t(i)], lastText[size_t(i)]));
            } catch (const std::runtime_error &e) {
                malformed(QStringLiteral("campo %1: %2").arg(fields[i].name, QString::fromStdString(e.what())));
            }
        }
        return row;
    }
};

} // namespace

QJsonObject Packet::toJson() const
{
    QJsonObject o;
    QJsonArray fa;
    for (const FieldDef &f : fields) {
        QJsonObject fo;
        fo.insert(QStringLiteral("name"), f.name);
        fo.insert(QStringLiteral("type"), fieldTypeName(f.type));
        fo.insert(QStringLiteral("size"), f.size);
        fa.append(fo);
    }
    o.insert(QStringLiteral("fields"), fa);
    // An empty result still carries an empty "rows" list, while a packet with changes and no rows
    // leaves the key out. Both keys appear when both lists have entries.
    if (!rows.isEmpty() || changes.isEmpty()) {
        QJsonArray ra;
        for (const Row &r : rows)
            ra.append(rowToJson(r, fields));
        o.insert(QStringLiteral("rows"), ra);
    }
    if (!changes.isEmpty()) {
        QJsonArray ca;
        for (const Change &c : changes) {
            QJsonObject co;
            // Each operation carries just the rows it needs: the new one for an insert, the old
            // one for a delete and both for a modify. The fromJson function expects the same keys.
            switch (c.op) {
            case Change::Insert:
                co.insert(QStringLiteral("op"), QStringLiteral("insert"));
                co.insert(QStringLiteral("row"), rowToJson(c.row, fields));
                break;
            case Change::Modify:
                co.insert(QStringLiteral("op"), QStringLiteral("modify"));
                co.insert(QStringLiteral("old"), rowToJson(c.old, fields));
                co.insert(QStringLiteral("row"), rowToJson(c.row, fields));
                break;
            case Change::Delete:
                co.insert(QStringLiteral("op"), QStringLiteral("delete"));
                co.insert(QStringLiteral("old"), rowToJson(c.old, fields));
                break;
            }
            ca.append(co);
        }
        o.insert(QStringLiteral("changes"), ca);
    }
    return o;
}

// Requires "fields" and treats "rows" and "changes" as optional. The first fault throws, so a
// caller gets a whole packet or none.
Packet Packet::fromJson(const QJsonObject &o)
{
    Packet p;
    const QJsonValue fv = o.value(QStringLiteral("fields"));
    if (!fv.isArray())
        malformed(QStringLiteral("falta a lista \"fields\""));
    const QJsonArray fa = fv.toArray();
    p.fields.reserve(fa.size());
    for (const QJsonValue &f : fa) {
        if (!f.isObject())
            malformed(QStringLiteral("campo sem descrição"));
        const QJsonObject fo = f.toObject();
        const QString name = fo.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            malformed(QStringLiteral("campo sem nome"));
        // A missing type is read as string and a missing size as 0; only the name is required.
        p.addField(name, fieldTypeFromName(fo.value(QStringLiteral("type")).toString()),
                   fo.value(QStringLiteral("size")).toInt());
    }
    const QJsonValue rv = o.value(QStringLiteral("rows"));
    // A null counts the same as an absent key and leaves the list empty. Any other form than a
    // list is refused.
    if (!rv.isUndefined() && !rv.isNull()) {
        if (!rv.isArray())
            malformed(QStringLiteral("\"rows\" deve ser uma lista"));
        const QJsonArray ra = rv.toArray();
        p.rows.reserve(ra.size());
        // Built only now because it copies the types and keeps a reference to the fields, which
        // must be complete.
        RowReader reader(p.fields);
        for (const QJsonValue &r : ra)
            p.rows.append(reader.read(r, "rows"));
    }
    const QJsonValue cv = o.value(QStringLiteral("changes"));
    if (!cv.isUndefined() && !cv.isNull()) {
        if (!cv.isArray())
            malformed(QStringLiteral("\"changes\" deve ser uma lista"));
        const QJsonArray ca = cv.toArray();
        p.changes.reserve(ca.size());
        // One reader serves the old and new rows of all changes. A modify reads the old row first,
        // so a text column that did not change shares one string between the two.
        RowReader reader(p.fields);
        for (const QJsonValue &c : ca) {
            // An entry that is no object gives an empty one here, so its operation is empty and
            // the last branch refuses it.
            const QJsonObject co = c.toObject();
            const QString op = co.value(QStringLiteral("op")).toString();
            Change ch;
            if (op == u"insert") {
                ch.op = Change::Insert;
                ch.row = reader.read(co.value(QStringLiteral("row")), "row");
            } else if (op == u"modify") {
                ch.op = Change::Modify;
                ch.old = reader.read(co.value(QStringLiteral("old")), "old");
                ch.row = reader.read(co.value(QStringLiteral("row")), "row");
            } else if (op == u"delete") {
                ch.op = Change::Delete;
                ch.old = reader.read(co.value(QStringLiteral("old")), "old");
            } else {
                malformed(QStringLiteral("operação \"%1\" desconhecida").arg(op));
            }
            p.changes.append(std::move(ch));
        }
    }
    return p;
}

QByteArray Packet::toJsonBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

// Syntax errors, a top level that is no object and faults in the content all surface as the same
// exception type, so a caller needs one handler.
Packet Packet::fromJsonBytes(const QByteArray &b)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(b, &err);
    if (err.error != QJsonParseError::NoError)
        malformed(err.errorString());
    if (!doc.isObject())
        malformed(QStringLiteral("o pacote deve ser um objeto"));
    return fromJson(doc.object());
}

} // namespace fsm

namespace fsm {

// Returns -1, 0 or 1. Nulls equal each other and come before other values. Equal stored types are
// compared in place; after that the field type, then the stored numeric types and at last the text
// decide.
int compareValues(const Value &a, const Value &b, FieldType t, bool caseInsensitive)
{
    const bool an = detail::isNullValue(a), bn = detail::isNullValue(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const int ta = detail::typeIdOf(a), tb = detail::typeIdOf(b);
    if (ta == tb) {
        // Reads the stored values without converting or copying them. The casts below hold only
        // because both type ids are equal and each case names that very type.
        const void *pa = a.data_ptr().storage();
        const void *pb = b.data_ptr().storage();
        switch (ta) {
        case QMetaType::QString: {
            const int c = static_cast<const QString *>(pa)->compare(*static_cast<const QString *>(pb),
                                                                  caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case QMetaType::LongLong: {
            const qint64 x = *static_cast<const qint64 *>(pa), y = *static_cast<const qint64 *>(pb);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case QMetaType::Double: {
            const double x = *static_cast<const double *>(pa), y = *static_cast<const double *>(pb);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case QMetaType::QDate: {
            const qint64 x = static_cast<const QDate *>(pa)->toJulianDay();
            const qint64 y = static_cast<const QDate *>(pb)->toJulianDay();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case QMetaType::Bool: {
            const bool x = *static_cast<const bool *>(pa), y = *static_cast<const bool *>(pb);
            return x == y ? 0 : (x ? 1 : -1);
        }
        default:
            break;
        }
    }
    // Reached with two different stored types, or with equal ones that have no case above, such as
    // two date-times.
    switch (t) {
    case FieldType::Integer:
    case FieldType::Float: {
        bool oka = false, okb = false;
        // A text in a numeric field counts by its value, so "10" comes after 9. If either side is
        // no number, the comparison falls through to the later steps.
        const double x = a.toDouble(&oka), y = b.toDouble(&okb);
        if (oka && okb)
            return x < y ? -1 : (x > y ? 1 : 0);
        break;
    }
    case FieldType::Boolean: {
        const bool x = a.toBool(), y = b.toBool();
        return x == y ? 0 : (x ? 1 : -1);
    }
    case FieldType::Date:
    case FieldType::DateTime:
        if ((ta == QMetaType::QDate || ta == QMetaType::QDateTime)
            && (tb == QMetaType::QDate || tb == QMetaType::QDateTime)) {
            // A plain date stands for the start of its day, so it equals a date-time at that
            // moment and comes before the later ones of the same day.
            const QDateTime x = ta == QMetaType::QDate ? a.toDate().startOfDay() : a.toDateTime();
            const QDateTime y = tb == QMetaType::QDate ? b.toDate().startOfDay() : b.toDateTime();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        break;
    default:
        break;
    }
    // Catches numbers of mixed storage under a field type that is not numeric. As texts, "10"
    // would come before "9.5"; as doubles 10 comes after 9.5.
    const bool numA = ta == QMetaType::LongLong || ta == QMetaType::Int || ta == QMetaType::Double;
    const bool numB = tb == QMetaType::LongLong || tb == QMetaType::Int || tb == QMetaType::Double;
    if (numA && numB) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // The last resort for pairs that share no better form. The result is cut to -1, 0 or 1, since
    // QString::compare promises only the sign.
    const int c = a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace fsm
