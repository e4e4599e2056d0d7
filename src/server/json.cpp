/*
 * Produces JSON text by appending to one byte buffer, and reads pieces of JSON back. Each value
 * written first passes through the writer's separator step, which adds a comma unless the value
 * opens a container or follows a key, so values must be written in output order. The packet writer
 * sits on top: fields are declared first, the first row or the finish writes the header, and then
 * rows stream into its own buffer or into a larger answer. The raw scanners cut elements and
 * members out of the source bytes without converting them, and rely on those bytes being valid
 * JSON.
 */
#include "json.h"
#include "rpc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <charconv>
#include <cmath>

namespace fsm::server {

// The key is copied unescaped, so it must hold no quote, backslash or control character. Setting
// m_afterKey makes the next value skip its comma.
void JsonWriter::key(const char *k)
{
    sep();
    m_out.append('"');
    m_out.append(k);
    m_out.append("\":", 2);
    m_afterKey = true;
}

void JsonWriter::key(const QString &k)
{
    // string() adds the separator itself; another sep() here would put a second comma before every
    // key but the first.
    string(k);
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::integer(qint64 v)
{
    sep();
    // The longest qint64, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, r.ptr - buf);
}

void JsonWriter::number(double v)
{
    sep();
    if (!std::isfinite(v)) { m_out.append("null", 4); return; }
    // Whole values are written as plain digits: 100000 gives 100000, where the shortest double
    // form would be 1e+05. The 1e15 limit keeps the cast well inside qint64 and exact.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, qint64(v));
        m_out.append(buf, r.ptr - buf);
        return;
    }
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    m_out.append(buf, r.ptr - buf);
}

// Copies unescaped runs in one append instead of byte by byte. For a"b the loop stops at i = 1,
// appends a, then \", and sets start to 2; the append after the loop adds b. UTF-8 bytes from 0x80
// up pass through unchanged, which needs the unsigned cast: as negative chars they would count as
// control characters.
static void appendEscaped(QByteArray &out, const char *s, qsizetype n)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s + start, i - start);
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        default: {
            const char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(e, 6);
        }
        }
        start = i + 1;
    }
    out.append(s + start, n - start);
    out.append('"');
}

void JsonWriter::string(const QString &s)
{
    sep();
    // Most texts here are short ASCII codes and names; convert without a heap copy when we can.
    const qsizetype n = s.size();
    if (n <= 128) {
        char buf[128 * 3];
        qsizetype len = 0;
        bool ascii = true;
        const QChar *p = s.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const ushort u = p[i].unicode();
            if (u >= 0x80) { ascii = false; break; }
            buf[len++] = char(u);
        }
        if (ascii) { appendEscaped(m_out, buf, len); return; }
    }
    const QByteArray u = s.toUtf8();
    appendEscaped(m_out, u.constData(), u.size());
}

void JsonWriter::string(const char *utf8, qsizetype len)
{
    sep();
    appendEscaped(m_out, utf8, len);
}

void JsonWriter::date(const QDate &d)
{
    // An invalid date still writes one value, so a key or a column position is never left without
    // its value.
    if (!d.isValid()) { null(); return; }
    string(d.toString(Qt::ISODate));
}

void JsonWriter::dateTime(const QDateTime &dt)
{
    if (!dt.isValid()) { null(); return; }
    string(dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
}

// Undefined is written as null so that a key already out keeps a value. Numbers pass through
// double, so integers beyond 2^53 may lose digits here; raw() is the way to keep a number's text.
void JsonWriter::value(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: null(); break;
    case QJsonValue::Bool: boolean(v.toBool()); break;
    case QJsonValue::Double: number(v.toDouble()); break;
    case QJsonValue::String: string(v.toString()); break;
    case QJsonValue::Array: {
        beginArray();
        for (const QJsonValue &e : v.toArray())
            value(e);
        endArray();
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        beginObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            key(it.key());
            value(it.value());
        }
        endObject();
        break;
    }
    }
}

QByteArray toJsonBytes(const QJsonValue &v)
{
    JsonWriter w;
    w.value(v);
    return w.take();
}

QByteArray jsonText(const QString &s)
{
    JsonWriter w(s.size() + 2);
    w.string(s);
    return w.take();
}

QJsonValue parseJsonValue(const QByteArray &bytes)
{
    // QJsonDocument only takes objects and arrays at the top; wrap scalars.
    QJsonParseError err;
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    // The size check that follows rejects what the brackets would let in: "1,2" parses as two
    // elements and empty input as none, and both give undefined.
    wrapped.append('[').append(bytes).append(']');
    const QJsonDocument d = QJsonDocument::fromJson(wrapped, &err);
    if (err.error != QJsonParseError::NoError || !d.isArray() || d.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return d.array().at(0);
}

static const char *typeName(PacketWriter::Type t)
{
    switch (t) {
    case PacketWriter::String: return "string";
    case PacketWriter::FixedString: return "fixedstring";
    case PacketWriter::Integer: return "integer";
    case PacketWriter::Float: return "float";
    case PacketWriter::Boolean: return "boolean";
    case PacketWriter::Date: return "date";
    case PacketWriter::DateTime: return "datetime";
    }
    return "string";
}

// ---- raw texts ---------------------------------------------------------------------------

namespace {

qsizetype skipSpace(const QByteArray &b, qsizetype i)
{
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r'))
        ++i;
    return i;
}

// The end (one past) of the value that starts at i.
qsizetype valueEnd(const QByteArray &b, qsizetype i)
{
    if (i >= b.size())
        return i;
    // Depth counts braces and brackets together without matching their kinds. In [1,2],3 the inner
    // comma is passed at depth 1 and the scan ends just after the ] that returns depth to 0.
    int depth = 0;
    bool inString = false;
    for (; i < b.size(); ++i) {
        const char c = b[i];
        if (inString) {
            // Steps over the escaped character, so \" does not close the string.
            if (c == '\\') ++i;
            else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '{': case '[': ++depth; break;
        case '}': case ']':
            if (depth == 0) return i;       // the end of an enclosing container
            if (--depth == 0) return i + 1;
            break;
        case ',': case ' ': case '\t': case '\n': case '\r':
            if (depth == 0) return i;
            break;
        default: break;
        }
    }
    return i;
}

} // namespace

// For [1, "a,b"] the result is 1 and "a,b" with its quotes, since the comma inside the string does
// not split it. Anything but an array gives an empty list.
QList<QByteArray> rawArrayElements(const QByteArray &b)
{
    QList<QByteArray> out;
    qsizetype i = skipSpace(b, 0);
    if (i >= b.size() || b[i] != '[')
        return out;
    i = skipSpace(b, i + 1);
    while (i < b.size() && b[i] != ']') {
        const qsizetype end = valueEnd(b, i);
        out.append(b.mid(i, end - i));
        i = skipSpace(b, end);
        if (i < b.size() && b[i] == ',')
            i = skipSpace(b, i + 1);
        else
            break;
    }
    return out;
}

// The loop does not stop at a match, which is what lets a repeated key's last value win. The
// result keeps its JSON form, so a string comes with its quotes and escapes.
QByteArray rawMember(const QByteArray &b, const QString &key)
{
    QByteArray found;
    qsizetype i = skipSpace(b, 0);
    if (i >= b.size() || b[i] != '{')
        return found;
    i = skipSpace(b, i + 1);
    while (i < b.size() && b[i] == '"') {
        const qsizetype keyEnd = valueEnd(b, i);
        const QByteArray rawKey = b.mid(i, keyEnd - i);
        // Escapes in a key are rare: only then decode it.
        const QString name = rawKey.contains('\\')
            ? QJsonDocument::fromJson("[" + rawKey + "]").array().at(0).toString()
            : QString::fromUtf8(rawKey.mid(1, rawKey.size() - 2));
        i = skipSpace(b, keyEnd);
        if (i >= b.size() || b[i] != ':')
            break;
        i = skipSpace(b, i + 1);
        const qsizetype end = valueEnd(b, i);
        if (name == key)
            found = b.mid(i, end - i);
        i = skipSpace(b, end);
        if (i < b.size() && b[i] == ',')
            i = skipSpace(b, i + 1);
        else
            break;
    }
    return found;
}

// All fields must be declared before the first row: the header is written once from m_fields,
// while m_types drives the conversions in variant().
PacketWriter &PacketWriter::field(const char *name, Type t, int size)
{
    JsonWriter w;
    w.beginObject();
    w.key("name"); w.string(QString::fromUtf8(name));
    w.key("type"); w.string(QString::fromLatin1(typeName(t)));
    w.key("size"); w.integer(size);
    w.endObject();
    if (!m_fields.isEmpty())
        m_fields.append(',');
    m_fields.append(w.bytes());
    m_types.append(t);
    return *this;
}

// Runs from both beginRow() and finish(), so a packet without rows still carries its fields and an
// empty rows array; the flag keeps the header from being written twice.
void PacketWriter::startRows()
{
    if (m_rowsStarted)
        return;
    m_rowsStarted = true;
    m_w.beginObject();
    m_w.key("fields");
    m_w.raw(QByteArray("[") + m_fields + "]");
    m_w.key("rows");
    m_w.beginArray();
}

void PacketWriter::beginRow()
{
    // Must come before the size check and the row's bracket, as it opens the rows array. The check
    // runs ahead of rows 0, 256, 512 and so on, and leaves out bytes that were in a shared writer
    // before the packet.
    startRows();
    // A call whose client is gone stops here, and so does one whose answer outgrew its budget.
    if ((m_rows & 255) == 0)
        checkCallBounds(m_w.bytes().size() - m_base);
    m_w.beginArray();
    ++m_rows;
}

QDate toDate(const QVariant &v)
{
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString s = v.toString();
    // Only the first ten characters count: "2024-03-05 10:20:00" gives 2024-03-05. Other text
    // gives an invalid date, which is written as null.
    return QDate::fromString(s.left(10), Qt::ISODate);
}

QDateTime toDateTime(const QVariant &v)
{
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate) return v.toDate().startOfDay();
    const QString s = v.toString();
    // Tries the most detailed form first; if no time can be read, the first ten characters alone
    // give the start of that day.
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid()) dt = d.startOfDay();
    }
    return dt;
}

// The index picks the declared type, not the type the database returned. Null stays null for every
// type, and a Boolean is true only for the texts S, 1 and true.
void PacketWriter::variant(int i, const QVariant &v)
{
    if (v.isNull()) { m_w.null(); return; }
    switch (m_types.at(i)) {
    case String:
    case FixedString: m_w.string(v.toString()); break;
    case Integer: m_w.integer(v.toLongLong()); break;
    case Float: m_w.number(v.toDouble()); break;
    case Boolean: {
        const QString s = v.toString();
        m_w.boolean(s == QLatin1String("S") || s == QLatin1String("1") || s == QLatin1String("true"));
        break;
    }
    case Date: m_w.date(toDate(v)); break;
    case DateTime: m_w.dateTime(toDateTime(v)); break;
    }
}

void PacketWriter::rowsFrom(QSqlQuery &q)
{
    // Columns are matched by position only, and those beyond the declared fields are ignored.
    const int n = fieldCount();
    while (q.next()) {
        beginRow();
        for (int i = 0; i < n; ++i)
            variant(i, q.value(i));
        endRow();
    }
}

// Call it once, after the last endRow(): every call appends the closing brackets.
QByteArray PacketWriter::finish()
{
    startRows();
    m_w.endArray();
    m_w.endObject();
    // When m_w refers to another writer, the bytes belong to that answer and must stay there;
    // taking them would empty it.
    if (&m_w != &m_own)
        return {};
    return m_w.take();
}

} // namespace fsm::server
