/*
 * Reads packets and JSON-RPC answers from their bytes in one forward pass, putting the cells into
 * typed rows without first building JSON values for the whole text. The reading helpers move one
 * shared Cursor past what they take and throw Odd at anything they do not take; the entry
 * functions catch it and either give the bytes to QJsonDocument or return no value. An RpcResult
 * keeps the answer's bytes with offsets into them, so an element becomes a QJsonValue when it is
 * asked for, while the packet of an envelope {"ok":true,"data":{...}} is ready from the first
 * pass. A packet's rows need its fields' types, so rows written before the fields are passed over
 * and read last.
 */
#include "wirereader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1String>
#include <QVarLengthArray>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace fsm {

namespace {

// Raised inside the reader for anything it leaves to the JSON-value road: never leaves it.
struct Odd {};

// Nesting kept well under the JSON parser's own limit, so that what this reader takes that
// parser takes too.
constexpr int kMaxDepth = 200;
// A longer number may round differently from the JSON parser's conversion: read that road.
constexpr ptrdiff_t kMaxNumberText = 64;

// A borrowed view of the text, with end one past the last byte. It owns nothing, so the bytes must
// outlive it. Copying it marks a place to come back to, as readElement does before it tries a
// packet.
struct Cursor {
    const char *p;
    const char *end;
};

// Exactly the four blanks JSON allows between tokens; std::isspace would also take vertical tabs
// and form feeds, which the JSON grammar refuses.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// May leave the cursor at the end, so a caller goes on with peek or expect, or compares p with
// end.
inline void ws(Cursor &c)
{
    while (c.p < c.end && isSpace(*c.p))
        ++c.p;
}

// The next byte without moving; a text that stops short ends here as Odd instead of being read
// past its end.
inline char peek(const Cursor &c)
{
    if (c.p >= c.end)
        throw Odd{};
    return *c.p;
}

inline void expect(Cursor &c, char ch)
{
    if (c.p >= c.end || *c.p != ch)
        throw Odd{};
    ++c.p;
}

// n must be the length of word. What follows the word is not looked at here: in "truex" the caller
// finds the x where it wants a comma or a closing bracket, and throws.
inline void literal(Cursor &c, const char *word, ptrdiff_t n)
{
    if (c.end - c.p < n || std::memcmp(c.p, word, size_t(n)) != 0)
        throw Odd{};
    c.p += n;
}

inline int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    throw Odd{};
}

// One UTF-8 sequence from its lead byte (>= 0x80) into its code point; an invalid one (and
// a byte-order mark, which the JSON parser drops at a text's start) is left to the JSON road.
inline char32_t utf8(Cursor &c)
{
    const auto *u = reinterpret_cast<const unsigned char *>(c.p);
    const auto *e = reinterpret_cast<const unsigned char *>(c.end);
    const unsigned char b = u[0];
    // Continuation byte i, checked against the end of the text and its allowed range, reduced to
    // its six payload bits. The range can be narrowed for the second byte, where some lead bytes
    // allow less.
    auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        if (u + i >= e || u[i] < lo || u[i] > hi)
            throw Odd{};
        return char32_t(u[i] & 0x3F);
    };
    char32_t cp;
    // Leads 0xC0 and 0xC1 are left out because they could only spell ASCII in two bytes. For "é",
    // 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF) {
        cp = (char32_t(b & 0x1F) << 6) | cont(1);
        c.p += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one above
        // 0x9F would encode a surrogate; both are invalid UTF-8.
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        cp = (char32_t(b & 0x0F) << 12) | (cont(1, lo, hi) << 6) | cont(2);
        if (cp == 0xFEFF)
            throw Odd{};
        c.p += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above 0x8F
        // would pass U+10FFFF, the last code point.
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        cp = (char32_t(b & 0x07) << 18) | (cont(1, lo, hi) << 12) | (cont(2) << 6) | cont(3);
        c.p += 4;
    } else {
        throw Odd{};
    }
    return cp;
}

// The UTF-16 unit of the escape the cursor is on (its backslash); an escape the reader does
// not take is left to the JSON road.
inline char16_t escapedUnit(Cursor &c)
{
    if (c.end - c.p < 2)
        throw Odd{};
    const char e = c.p[1];
    c.p += 2;
    switch (e) {
    case '"': return u'"';
    case '\\': return u'\\';
    case '/': return u'/';
    case 'b': return u'\b';
    case 'f': return u'\f';
    case 'n': return u'\n';
    case 'r': return u'\r';
    case 't': return u'\t';
    case 'u': {
        if (c.end - c.p < 4)
            throw Odd{};
        // each escape is one UTF-16 unit as written, a lone surrogate too, as the JSON
        // parser keeps it
        const int v = (hexValue(c.p[0]) << 12) | (hexValue(c.p[1]) << 8) | (hexValue(c.p[2]) << 4) | hexValue(c.p[3]);
        c.p += 4;
        return char16_t(v);
    }
    default:
        throw Odd{};
    }
}

// The text of a string, the cursor on its opening quote.
QString readString(Cursor &c)
{
    ++c.p;
    const char *start = c.p;
    // A first scan over plain ASCII. When it ends on the closing quote, the text is made straight
    // from the bytes, since ASCII bytes are the same in Latin-1.
    while (c.p < c.end) {
        const unsigned char ch = static_cast<unsigned char>(*c.p);
        if (ch == '"' || ch == '\\' || ch >= 0x80)
            break;
        ++c.p;
    }
    if (c.p < c.end && *c.p == '"') {
        const QString s = QString::fromLatin1(start, c.p - start);
        ++c.p;
        return s;
    }
    // The text holds an escape or a non-ASCII byte, or has no closing quote. The bytes already
    // scanned are known to be ASCII, so each widens to one unit, and the loop goes on from where
    // the scan stopped: for "café" it copies "caf" and then decodes the é.
    QVarLengthArray<char16_t, 256> out;
    for (const char *q = start; q < c.p; ++q)
        out.append(char16_t(static_cast<unsigned char>(*q)));
    for (;;) {
        if (c.p >= c.end)
            throw Odd{};
        const unsigned char ch = static_cast<unsigned char>(*c.p);
        if (ch == '"') {
            ++c.p;
            break;
        }
        if (ch == '\\') {
            out.append(escapedUnit(c));
        } else if (ch >= 0x80) {
            const char32_t cp = utf8(c);
            // QString holds UTF-16, so a code point from 0x10000 up takes two units: U+1F600
            // becomes 0xD83D 0xDE00.
            if (cp >= 0x10000) {
                out.append(QChar::highSurrogate(cp));
                out.append(QChar::lowSurrogate(cp));
            } else {
                out.append(char16_t(cp));
            }
        } else {
            out.append(char16_t(ch));
            ++c.p;
        }
    }
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size());
}

// Passes over a string, checking it as readString does.
void skipString(Cursor &c)
{
    ++c.p;
    for (;;) {
        while (c.p < c.end) {
            const unsigned char ch = static_cast<unsigned char>(*c.p);
            if (ch == '"' || ch == '\\' || ch >= 0x80)
                break;
            ++c.p;
        }
        if (c.p >= c.end)
            throw Odd{};
        const unsigned char ch = static_cast<unsigned char>(*c.p);
        if (ch == '"') {
            ++c.p;
            return;
        }
        if (ch == '\\') {
            // The unit is dropped, but the call is needed: it steps over the whole escape, so that
            // the quote in \" does not end the string, and it refuses escapes readString would
            // refuse.
            escapedUnit(c);
        } else {
            utf8(c);
        }
    }
}

// A number as the JSON value the parser makes of it gives it back by toDouble(): an integer
// that fits qint64 as that integer, anything else by its decimal conversion, a whole value
// kept as an integer (so -0 reads 0).
double readNumber(Cursor &c, bool *integerText = nullptr)
{
    const char *start = c.p;
    if (c.p < c.end && *c.p == '-')
        ++c.p;
    if (c.p >= c.end)
        throw Odd{};
    // A leading 0 stands alone, as JSON demands. For "012" the cursor stops at the 1, and the
    // caller throws because that is no delimiter.
    if (*c.p == '0') {
        ++c.p;
    } else if (*c.p >= '1' && *c.p <= '9') {
        while (c.p < c.end && *c.p >= '0' && *c.p <= '9')
            ++c.p;
    } else {
        throw Odd{};
    }
    bool whole = true;
    // Tells a written zero from a number too small for a double. Digits of the exponent do not
    // count: 0e5 is truly zero, while 1e-400 has a nonzero digit and must not pass as 0.
    bool nonZero = false;
    for (const char *q = start; q < c.p; ++q)
        nonZero = nonZero || (*q >= '1' && *q <= '9');
    if (c.p < c.end && *c.p == '.') {
        whole = false;
        ++c.p;
        const char *digits = c.p;
        while (c.p < c.end && *c.p >= '0' && *c.p <= '9') {
            nonZero = nonZero || *c.p != '0';
            ++c.p;
        }
        if (c.p == digits)
            throw Odd{};
    }
    if (c.p < c.end && (*c.p == 'e' || *c.p == 'E')) {
        whole = false;
        ++c.p;
        if (c.p < c.end && (*c.p == '+' || *c.p == '-'))
            ++c.p;
        const char *digits = c.p;
        while (c.p < c.end && *c.p >= '0' && *c.p <= '9')
            ++c.p;
        if (c.p == digits)
            throw Odd{};
    }
    // True when the text has neither a decimal point nor an exponent, so 7 sets it and 7.0 or 7e0
    // does not. The response id depends on this difference.
    if (integerText)
        *integerText = whole;
    // An integer too large for qint64, such as 9223372036854775808, fails this conversion and goes
    // on to the decimal one below.
    if (whole) {
        qint64 n = 0;
        const auto r = std::from_chars(start, c.p, n);
        if (r.ec == std::errc() && r.ptr == c.p)
            return double(n);
    }
    if (c.p - start > kMaxNumberText)
        throw Odd{};
    double d = 0;
    const auto r = std::from_chars(start, c.p, d);
    if (r.ec != std::errc() || r.ptr != c.p || !std::isfinite(d))
        throw Odd{};
    if (d != 0 && std::fabs(d) < DBL_MIN)
        throw Odd{};   // subnormal: left to the parser's own conversion
    if (d == 0) {
        if (nonZero)
            throw Odd{};   // underflow, which the parser refuses
        // The test above also holds for -0.0, so this assignment drops the sign.
        d = 0;
    }
    return d;
}

// Declared ahead because arrays and objects call it for their members and it calls them for nested
// values.
void skipValue(Cursor &c, int depth);

// The cursor must be on the '['. The depth counts this array too, and the limit bounds the
// recursion, so deeply nested input ends as Odd instead of exhausting the stack.
void skipArray(Cursor &c, int depth)
{
    if (depth > kMaxDepth)
        throw Odd{};
    ++c.p;
    ws(c);
    if (peek(c) == ']') {
        ++c.p;
        return;
    }
    for (;;) {
        skipValue(c, depth);
        ws(c);
        const char ch = peek(c);
        ++c.p;
        if (ch == ']')
            return;
        if (ch != ',')
            throw Odd{};
        // After a comma another value must follow: for "[1,]" skipValue meets the ']' and
        // readNumber throws.
        ws(c);
    }
}

// Works as skipArray does, with the cursor on the '{'. Names are checked as strings but not
// compared, so a repeated name passes here.
void skipObject(Cursor &c, int depth)
{
    if (depth > kMaxDepth)
        throw Odd{};
    ++c.p;
    ws(c);
    if (peek(c) == '}') {
        ++c.p;
        return;
    }
    for (;;) {
        if (peek(c) != '"')
            throw Odd{};
        skipString(c);
        ws(c);
        expect(c, ':');
        ws(c);
        skipValue(c, depth);
        ws(c);
        const char ch = peek(c);
        ++c.p;
        if (ch == '}')
            return;
        if (ch != ',')
            throw Odd{};
        ws(c);
    }
}

// Moves past one value and checks its grammar on the way, which is what lets parsedSpan take the
// span later. The cursor must already be past any blanks; a byte that starts no other value goes
// to readNumber, which throws unless it begins a number.
void skipValue(Cursor &c, int depth)
{
    switch (peek(c)) {
    case '"': skipString(c); return;
    case '{': skipObject(c, depth + 1); return;
    case '[': skipArray(c, depth + 1); return;
    case 't': literal(c, "true", 4); return;
    case 'f': literal(c, "false", 5); return;
    case 'n': literal(c, "null", 4); return;
    default: readNumber(c); return;
    }
}

// The JSON value of a span the reader checked: the parser reads it as it reads it in place.
QJsonValue parsedSpan(const char *begin, const char *end)
{
    if (begin < end && (*begin == '[' || *begin == '{')) {
        // The bytes are lent to the parser without a copy, which is enough because they are needed
        // just while it parses.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(begin, end - begin));
        if (doc.isArray())
            return doc.array();
        if (doc.isObject())
            return doc.object();
        throw Odd{};
    }
    // A text, number or literal is wrapped into a one-element array, since QJsonDocument reads
    // arrays and objects: 12 becomes [12], and its element 0 is the value. The two reserved bytes
    // are the brackets.
    QByteArray wrapped;
    wrapped.reserve(end - begin + 2);
    wrapped.append('[').append(begin, end - begin).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped);
    if (!doc.isArray() || doc.array().size() != 1)
        throw Odd{};
    return doc.array().at(0);
}

// A conversion of the JSON-value road (valueFromJson); its refusal is left to that road,
// which raises it with the field's name.
template <typename F>
Value converted(F &&f)
{
    // Odd does not derive from std::runtime_error, so the two kinds of failure cannot be mixed up
    // here.
    try {
        return f();
    } catch (const std::runtime_error &) {
        throw Odd{};
    }
}

// One cell into its field's value, as Packet::fromJson reads it: the common forms straight
// into their variant, the rest through valueFromJson.
Value readCell(Cursor &c, FieldType t, QString &lastText)
{
    switch (*c.p) {
    case 'n':
        literal(c, "null", 4);
        return {};
    case '"': {
        if (t == FieldType::String || t == FieldType::FixedString) {
            // a column repeats its texts row after row: equal texts share one string
            const char *start = c.p + 1;
            const char *q = start;
            while (q < c.end) {
                const unsigned char ch = static_cast<unsigned char>(*q);
                if (ch == '"' || ch == '\\' || ch >= 0x80)
                    break;
                ++q;
            }
            if (q < c.end && *q == '"') {
                c.p = q + 1;
                // The lengths are compared first, so a differing text is often told apart without
                // looking at its characters. On a match the variant shares the stored QString
                // instead of allocating another.
                const qsizetype n = q - start;
                if (n == lastText.size() && QLatin1String(start, n) == lastText)
                    return Value(lastText);
                lastText = QString::fromLatin1(start, n);
                return Value(lastText);
            }
            QString s = readString(c);
            if (s.size() == lastText.size() && s == lastText)
                return Value(lastText);
            lastText = std::move(s);
            return Value(lastText);
        }
        const QString s = readString(c);
        return converted([&] { return valueFromJson(QJsonValue(s), t); });
    }
    case 't':
    case 'f': {
        const bool b = *c.p == 't';
        if (b)
            literal(c, "true", 4);
        else
            literal(c, "false", 5);
        if (t == FieldType::Boolean)
            return Value(b);
        return converted([&] { return valueFromJson(QJsonValue(b), t); });
    }
    case '[':
    case '{': {
        const char *begin = c.p;
        // Checks the nested value and finds its end; the parser then reads just that span.
        skipValue(c, 0);
        const QJsonValue v = parsedSpan(begin, c.p);
        return converted([&] { return valueFromJson(v, t); });
    }
    default: {
        const double d = readNumber(c);
        if (t == FieldType::Float)
            return Value(d);
        if (t == FieldType::Integer) {
            // The lower bound -2^63 fits qint64 but 2^63 does not, hence >= and <. The test must
            // come before the cast, because converting a double outside the range is undefined
            // behaviour. A fraction is cut toward zero: 2.7 gives 2.
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
                throw Odd{};
            return Value(qint64(d));
        }
        return converted([&] { return valueFromJson(QJsonValue(d), t); });
    }
    }
}

// The rows array into the packet's rows, the cursor on its '['.
void readRows(Cursor &c, Packet &p)
{
    const qsizetype n = p.fields.size();
    std::vector<FieldType> types;
    types.reserve(size_t(n));
    for (const FieldDef &f : p.fields)
        types.push_back(f.type);
    // One remembered text for each column, kept across the rows.
    std::vector<QString> lastText(static_cast<size_t>(n));
    ++c.p;
    ws(c);
    if (peek(c) == ']') {
        ++c.p;
        return;
    }
    for (;;) {
        expect(c, '[');
        ws(c);
        // Starts as n null values, which the loop below overwrites one by one.
        Row row(n);
        QVariant *cell = row.data();   // the row's own storage: no copy-on-write check per cell
        for (qsizetype i = 0; i < n; ++i) {
            if (i > 0) {
                // A row with too few cells fails here: with two fields, "[1]" shows a ']' where
                // the comma is due.
                expect(c, ',');
                ws(c);
            }
            peek(c);
            cell[i] = readCell(c, types[size_t(i)], lastText[size_t(i)]);
            ws(c);
        }
        expect(c, ']');   // a row of another length is the JSON road's error
        p.rows.append(std::move(row));
        ws(c);
        const char ch = peek(c);
        ++c.p;
        if (ch == ']')
            return;
        if (ch != ',')
            throw Odd{};
        ws(c);
    }
}

// A member's name, compared with the few names the reader looks for.
QString readKey(Cursor &c)
{
    if (peek(c) != '"')
        throw Odd{};
    QString k = readString(c);
    ws(c);
    expect(c, ':');
    ws(c);
    return k;
}

// A packet object, the cursor on its '{'.
Packet readPacket(Cursor &c)
{
    Packet p;
    bool haveFields = false, haveRows = false, haveChanges = false;
    const char *rowsBegin = nullptr, *rowsEnd = nullptr;
    ++c.p;
    ws(c);
    if (peek(c) == '}')
        throw Odd{};
    for (;;) {
        const QString key = readKey(c);
        if (key == QLatin1String("fields")) {
            // A repeated "fields", "rows" or "changes" is refused, so this reader never has to
            // choose which of the two counts.
            if (haveFields || peek(c) != '[')
                throw Odd{};
            haveFields = true;
            const char *begin = c.p;
            skipValue(c, 1);
            // a few field descriptions: read as Packet::fromJson reads them
            QJsonObject o;
            // The checked span is put into a small object of its own, so that Packet::fromJson
            // alone decides how field names, types and sizes are read.
            o.insert(QStringLiteral("fields"), parsedSpan(begin, c.p));
            try {
                p.fields = Packet::fromJson(o).fields;
            } catch (const std::runtime_error &) {
                throw Odd{};
            }
        } else if (key == QLatin1String("rows")) {
            if (haveRows)
                throw Odd{};
            haveRows = true;
            if (peek(c) == 'n') {
                literal(c, "null", 4);
            } else if (peek(c) != '[') {
                throw Odd{};
            } else if (haveFields) {
                readRows(c, p);
            } else {
                // The types are not known yet: remember where the rows lie, and still check them
                // so that the cursor can go on to the members after them.
                rowsBegin = c.p;
                skipValue(c, 1);
                rowsEnd = c.p;
            }
        } else if (key == QLatin1String("changes")) {
            // a delta's change log is read the JSON road
            if (haveChanges)
                throw Odd{};
            haveChanges = true;
            // A null change log is the same as none; anything else, an empty array too, throws.
            literal(c, "null", 4);
        } else {
            skipValue(c, 1);
        }
        ws(c);
        const char ch = peek(c);
        ++c.p;
        if (ch == '}')
            break;
        if (ch != ',')
            throw Odd{};
        ws(c);
    }
    if (!haveFields)
        throw Odd{};
    // The second pass has its own cursor, bounded by the span, so the main one stays after the
    // closing brace.
    if (rowsBegin) {
        Cursor rows{rowsBegin, rowsEnd};
        readRows(rows, p);
    }
    return p;
}

// An element of a result array, the cursor on it; a result envelope's packet read on the way.
RpcResult::Element readElement(Cursor &c, const char *base)
{
    RpcResult::Element e;
    // Places are kept as offsets from base, not as pointers, so they hold for the QByteArray the
    // result stores.
    e.begin = c.p - base;
    if (*c.p != '{') {
        skipValue(c, 2);
        e.end = c.p - base;
        return e;
    }
    ++c.p;
    ws(c);
    // odd marks a repeated "ok" or "data". The element's span stays usable through at(), but no
    // ready packet is offered for it.
    bool odd = false, okTrue = false, haveOk = false, haveData = false;
    std::optional<Packet> packet;
    if (peek(c) == '}') {
        ++c.p;
    } else {
        for (;;) {
            const QString key = readKey(c);
            if (key == QLatin1String("ok")) {
                odd = odd || haveOk;
                haveOk = true;
                if (peek(c) == 't') {
                    literal(c, "true", 4);
                    okTrue = true;
                } else {
                    skipValue(c, 3);
                }
            } else if (key == QLatin1String("data")) {
                odd = odd || haveData;
                haveData = true;
                if (peek(c) == '{') {
                    // Data that is no packet for this reader does not spoil the answer: the cursor
                    // goes back and the value is passed over as plain JSON. If that throws too,
                    // the text is not taken at all.
                    const Cursor at = c;
                    try {
                        packet = readPacket(c);
                    } catch (const Odd &) {
                        packet.reset();
                        c = at;
                        skipValue(c, 3);
                    }
                } else {
                    skipValue(c, 3);
                }
            } else {
                skipValue(c, 3);
            }
            ws(c);
            const char ch = peek(c);
            ++c.p;
            if (ch == '}')
                break;
            if (ch != ',')
                throw Odd{};
            ws(c);
        }
    }
    e.end = c.p - base;
    // Tested after the whole object is read, because "ok" and "data" may come in either order.
    if (!odd && okTrue && packet)
        e.packet = std::move(packet);
    return e;
}

// A result value, the cursor on it: an array's elements with their spans.
void readResult(Cursor &c, const char *base, bool &isArray, std::vector<RpcResult::Element> &elements)
{
    if (*c.p != '[') {
        isArray = false;
        skipValue(c, 1);
        return;
    }
    isArray = true;
    ++c.p;
    ws(c);
    if (peek(c) == ']') {
        ++c.p;
        return;
    }
    for (;;) {
        elements.push_back(readElement(c, base));
        ws(c);
        const char ch = peek(c);
        ++c.p;
        if (ch == ']')
            return;
        if (ch != ',')
            throw Odd{};
        ws(c);
    }
}

} // namespace

namespace detail {

// Returns nothing when the text is not an object, when something follows the object, or when any
// part of it threw Odd. It does not try the JSON road itself, so a caller can tell which road read
// the packet.
std::optional<Packet> packetFromJsonBytesItself(QByteArrayView bytes)
{
    try {
        Cursor c{bytes.data(), bytes.data() + bytes.size()};
        ws(c);
        if (peek(c) == '{') {
            Packet p = readPacket(c);
            ws(c);
            if (c.p == c.end)
                return p;
        }
    } catch (const Odd &) {
    }
    return std::nullopt;
}

} // namespace detail

// The second road reads the same bytes from the start, so a packet refused above is still read if
// Packet::fromJson takes it, and errors are raised there.
Packet packetFromJsonBytes(QByteArrayView bytes)
{
    if (std::optional<Packet> p = detail::packetFromJsonBytesItself(bytes))
        return std::move(*p);
    return Packet::fromJson(QJsonDocument::fromJson(bytes.toByteArray()).object());
}

// Takes a successful answer to the request with this id. Anything else gives no value: an "error"
// member, a repeated or absent "jsonrpc", "id" or "result", another version or id, or text after
// the object. The members may come in any order, so the checks are joined at the end.
std::optional<RpcResult> RpcResult::fromResponseBytes(const QByteArray &body, qint64 id)
{
    RpcResult r;
    try {
        const char *base = body.constData();
        Cursor c{base, base + body.size()};
        ws(c);
        expect(c, '{');
        ws(c);
        bool haveVersion = false, haveId = false, haveResult = false, versionOk = false, idOk = false;
        if (peek(c) == '}')
            return std::nullopt;
        for (;;) {
            const QString key = readKey(c);
            if (key == QLatin1String("jsonrpc")) {
                if (haveVersion)
                    return std::nullopt;
                haveVersion = true;
                if (peek(c) != '"')
                    return std::nullopt;
                versionOk = readString(c) == QLatin1String("2.0");
            } else if (key == QLatin1String("id")) {
                if (haveId)
                    return std::nullopt;
                haveId = true;
                const char *begin = c.p;
                bool integerText = false;
                if (peek(c) == '-' || (*c.p >= '0' && *c.p <= '9')) {
                    // Moves the cursor and tells whether the text is an integer. The returned
                    // double is not used, since above 2^53 neighbouring integers can share one
                    // double; the text is converted again below so that ids compare exactly.
                    readNumber(c, &integerText);
                    qint64 n = 0;
                    const auto x = std::from_chars(begin, c.p, n);
                    idOk = integerText && x.ec == std::errc() && x.ptr == c.p && n == id;
                } else {
                    skipValue(c, 1);
                }
            } else if (key == QLatin1String("result")) {
                if (haveResult)
                    return std::nullopt;
                haveResult = true;
                r.m_begin = c.p - base;
                readResult(c, base, r.m_isArray, r.m_elements);
                r.m_end = c.p - base;
            } else if (key == QLatin1String("error")) {
                return std::nullopt;
            } else {
                skipValue(c, 1);
            }
            ws(c);
            const char ch = peek(c);
            ++c.p;
            if (ch == '}')
                break;
            if (ch != ',')
                throw Odd{};
            ws(c);
        }
        ws(c);
        if (c.p != c.end || !versionOk || !idOk || !haveResult)
            return std::nullopt;
    } catch (const Odd &) {
        return std::nullopt;
    }
    // Set last, once everything is accepted. Bytes that are not empty are the sign, tested by the
    // accessors, that the offsets and elements are in use.
    r.m_bytes = body;
    return r;
}

// Takes a result value alone, without the response around it. What the reader does not take is
// parsed whole and kept as a QJsonValue with m_bytes empty; text that is neither an array nor an
// object gives a null value.
RpcResult RpcResult::fromResultBytes(const QByteArray &bytes)
{
    RpcResult r;
    try {
        const char *base = bytes.constData();
        Cursor c{base, base + bytes.size()};
        ws(c);
        const char first = peek(c);
        if (first == '[' || first == '{') {
            r.m_begin = c.p - base;
            readResult(c, base, r.m_isArray, r.m_elements);
            r.m_end = c.p - base;
            ws(c);
            if (c.p == c.end) {
                r.m_bytes = bytes;
                return r;
            }
        }
    } catch (const Odd &) {
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return RpcResult(doc.isArray() ? QJsonValue(doc.array()) : doc.isObject() ? QJsonValue(doc.object()) : QJsonValue());
}

QJsonValue RpcResult::spanValue(qsizetype begin, qsizetype end) const
{
    try {
        return parsedSpan(m_bytes.constData() + begin, m_bytes.constData() + end);
    } catch (const Odd &) {
        return {};   // not reached: the span was checked when the answer was read
    }
}

// Parses the span anew at each call when the bytes are kept, so a caller that needs the value
// repeatedly does better to hold on to it.
QJsonValue RpcResult::value() const
{
    if (m_bytes.isEmpty())
        return m_value;
    return spanValue(m_begin, m_end);
}

// Zero for a result that is not an array, on both roads: toArray() gives an empty array for other
// values.
qsizetype RpcResult::size() const
{
    if (m_bytes.isEmpty())
        return m_value.toArray().size();
    return m_isArray ? qsizetype(m_elements.size()) : 0;
}

// An index out of range gives Undefined, as QJsonArray::at does on the other road, so both forms
// of result answer alike.
QJsonValue RpcResult::at(qsizetype i) const
{
    if (m_bytes.isEmpty())
        return m_value.toArray().at(i);
    if (!m_isArray || i < 0 || i >= qsizetype(m_elements.size()))
        return QJsonValue(QJsonValue::Undefined);
    const Element &e = m_elements[size_t(i)];
    return spanValue(e.begin, e.end);
}

// No value means that no packet was read ahead, not that the element is absent: it may be an
// envelope with "ok" false, or the result may be held as a QJsonValue. The element can still be
// read with at(). The packet is returned as a copy whose lists share their data until one is
// changed.
std::optional<Packet> RpcResult::envelopePacket(qsizetype i) const
{
    if (m_bytes.isEmpty() || i < 0 || i >= qsizetype(m_elements.size()))
        return std::nullopt;
    return m_elements[size_t(i)].packet;
}

} // namespace fsm
