/*
 * Compiles a filter text into a tree of conditions over the dataset's fields and tests rows
 * against that tree. FilterExpr::parse splits the text into tokens and hands them to a recursive
 * descent parser, which appends nodes to the expression; matchesTree later walks them from m_root
 * for one row. Field names become positions, constants take the type of the field they meet and
 * LIKE patterns are classified during the parse, so testing a row repeats none of it. The result
 * therefore fits only the field order, locale and case option it was parsed with. A text that does
 * not parse throws DataSetError and yields no expression.
 */
#include "filter.h"

#include "dataset.h"
#include "valueaccess.h"

#include <QDate>
#include <QDateTime>

namespace fsm {

// --- LIKE

LikePattern::LikePattern(const QString &pattern, bool caseInsensitive)
    : m_cs(caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive)
{
    // Sorts the pattern into the cheapest test that can decide it: 'ab' is Exact, 'ab%' Prefix,
    // '%ab' Suffix, '%ab%' Contains. An underscore, or a % anywhere else as in 'a%b', needs the
    // General matcher, which keeps the pattern whole.
    const bool hasUnderscore = pattern.contains(QLatin1Char('_'));
    const qsizetype pct = pattern.count(QLatin1Char('%'));
    const bool lead = pattern.startsWith(QLatin1Char('%'));
    // The size test keeps a lone '%' from counting at both ends. It ends up as a Suffix with empty
    // text, which every string ends with.
    const bool trail = pattern.size() > 1 && pattern.endsWith(QLatin1Char('%'));
    if (hasUnderscore) {
        m_kind = General;
        m_pattern = pattern;
    } else if (pct == 0) {
        m_kind = Exact;
        m_pattern = pattern;
    } else if (pct == 1 && trail) {
        m_kind = Prefix;
        m_pattern = pattern.chopped(1);
    } else if (pct == 1 && lead) {
        m_kind = Suffix;
        m_pattern = pattern.mid(1);
    } else if (pct == 2 && lead && trail) {
        m_kind = Contains;
        m_pattern = pattern.mid(1, pattern.size() - 2);
    } else {
        m_kind = General;
        m_pattern = pattern;
    }
}

static inline bool sameChar(QChar a, QChar b, Qt::CaseSensitivity cs)
{
    return a == b || (cs == Qt::CaseInsensitive && a.toCaseFolded() == b.toCaseFolded());
}

// The first four kinds are decided by one comparison; only General reaches the loop below. In the
// case-sensitive branches the length test has to stand before same(), which is told to compare pn
// characters and must not run past a shorter text.
bool LikePattern::matches(QStringView s) const
{
    const auto same = [this](const QChar *at, qsizetype n) { return detail::sameUnits(at, m_pattern.constData(), n); };
    const qsizetype pn = m_pattern.size();
    switch (m_kind) {
    case Exact:
        if (m_cs == Qt::CaseSensitive)
            return s.size() == pn && same(s.data(), pn);
        return s.compare(m_pattern, m_cs) == 0;
    case Prefix:
        if (m_cs == Qt::CaseSensitive)
            return s.size() >= pn && same(s.data(), pn);
        return s.startsWith(m_pattern, m_cs);
    case Suffix:
        if (m_cs == Qt::CaseSensitive)
            return s.size() >= pn && same(s.data() + s.size() - pn, pn);
        return s.endsWith(m_pattern, m_cs);
    case Contains:
        return s.contains(m_pattern, m_cs);
    case General:
        break;
    }
    // Greedy matcher with one backtrack point (the last %), linear in practice.
    const QStringView p(m_pattern);
    // starP is the last % seen and starS the text position where its match currently ends. For
    // 'a%bc' on "abxbc", the % first covers nothing, 'b' matches and 'c' fails on 'x'; the % then
    // grows by one character at a time until "bc" matches at the end.
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        // The % test comes before the character test so that a % occurring in the text is not
        // taken as a literal match for the wildcard.
        if (pi < p.size() && p[pi] == QLatin1Char('%')) {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && (p[pi] == QLatin1Char('_') || sameChar(p[pi], s[si], m_cs))) {
            ++pi;
            ++si;
        } else if (starP >= 0) {
            // Retries from just after the last %, letting it cover one more character. Earlier %
            // signs need no retry, since the last one can absorb whatever they could.
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // The text is used up, so only % signs, which may match nothing, can be left over: 'a_%'
    // matches "ab", while 'a_c' does not.
    while (pi < p.size() && p[pi] == QLatin1Char('%'))
        ++pi;
    return pi == p.size();
}

// --- tree

struct FilterExpr::Node {
    // One condition or connective of the tree. Which members count depends on kind: And and Or use
    // a and b, Not only a, IsNull and Truth only l, Like l and like, In l and list, Compare both
    // operands.
    enum Kind { And, Or, Not, Compare, Like, In, IsNull, Truth, Const };
    enum Op { Eq, Ne, Lt, Gt, Le, Ge };
    struct Operand {
        int field = -1;  // -1: constant
        Value value;
    };
    Kind kind = Const;
    Op op = Eq;
    // Positions in m_nodes rather than pointers, so they stay valid when the vector grows.
    int a = -1, b = -1;  // children (And, Or, Not)
    bool negate = false; // NOT LIKE, NOT IN, IS NOT NULL
    // The type under which Compare and In compare their values; constants are converted to it
    // during the parse.
    FieldType type = FieldType::String;
    Operand l, r;
    LikePattern like;
    QList<Value> list;   // IN
};

// Defined below Node because destroying the node vector needs the complete type.
FilterExpr::~FilterExpr() = default;

namespace {

// A piece of the source text. For strings, text holds the content without quotes; pos is the
// 0-based offset, or a negative number for a bracketed name.
struct Token {
    enum Kind { End, Ident, String, Number, Op, LParen, RParen, Comma };
    Kind kind = End;
    QString text;
    int pos = 0;
};

} // namespace

// Recursive descent parser for a single run. From loosest to tightest the levels are OR, AND, NOT,
// predicate; each parse method consumes its tokens and returns the index of the node it built. It
// keeps references to the expression, fields and locale, which must outlive it, and reads the text
// from e.m_text, which must be set before run().
class FilterParser {
public:
    FilterParser(FilterExpr &e, const QList<FieldDef> &fields, const QLocale &locale)
        : m_e(e), m_fields(fields), m_locale(locale), m_src(e.m_text)
    {
    }

    void run()
    {
        tokenize();
        // The End token is present even for a blank text, so a single token means there is no
        // expression.
        if (m_tokens.size() == 1)
            fail(QStringLiteral("expressão vazia"));
        m_e.m_root = parseOr();
        // parseOr stops at the first token it cannot use. Without this test "A = 1 B" would be
        // accepted and the B silently ignored.
        if (cur().kind != Token::End)
            fail(QStringLiteral("\"%1\" inesperado na posição %2").arg(cur().text).arg(cur().pos + 1));
    }

private:
    using Node = FilterExpr::Node;

    // Being noreturn, it lets callers end a branch with fail() where a value would otherwise have
    // to be returned.
    [[noreturn]] void fail(const QString &why) const
    {
        throw DataSetError(QStringLiteral("Filtro inválido \"%1\": %2.").arg(m_src, why).toStdString());
    }

    // The list is closed with an End token, and the parser never steps past it, so cur() needs no
    // range check.
    void tokenize()
    {
        const QString &s = m_src;
        int i = 0;
        const int n = int(s.size());
        while (i < n) {
            const QChar c = s[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            if (c == QLatin1Char('\'')) {
                ++i;
                bool closed = false;
                while (i < n) {
                    if (s[i] == QLatin1Char('\'')) {
                        // A doubled quote stands for one quote inside the text: 'd''água' gives
                        // d'água.
                        if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                            t.text += QLatin1Char('\'');
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    t.text += s[i++];
                }
                if (!closed)
                    fail(QStringLiteral("texto sem aspas de fechamento na posição %1").arg(t.pos + 1));
                t.kind = Token::String;
            } else if (c.isDigit() || ((c == QLatin1Char('.') || c == QLatin1Char('-')) && i + 1 < n && s[i + 1].isDigit())) {
                if (c == QLatin1Char('-'))
                    t.text += s[i++];
                // Takes digits and dots without judging them: "1.2.3" becomes one token and is
                // rejected when parseOperand converts it.
                while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                    t.text += s[i++];
                t.kind = Token::Number;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_') || s[i] == QLatin1Char('.')))
                    t.text += s[i++];
                t.kind = Token::Ident;
            } else if (c == QLatin1Char('[')) {
                // Brackets allow names with spaces or names equal to a keyword, such as [OR].
                const int close = int(s.indexOf(QLatin1Char(']'), i));
                if (close < 0)
                    fail(QStringLiteral("\"[\" sem \"]\" na posição %1").arg(i + 1));
                t.text = s.mid(i + 1, close - i - 1).trimmed();
                t.kind = Token::Ident;
                // The offset is stored as -1 - i so that it is negative even at the start of the
                // text: offset 0 gives -1, offset 4 gives -5. isKeyword relies on that sign.
                t.pos = -1 - i;  // a bracketed name is never a keyword
                i = close + 1;
            } else if (c == QLatin1Char('(')) {
                t.kind = Token::LParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char(')')) {
                t.kind = Token::RParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char(',')) {
                t.kind = Token::Comma;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')) {
                t.kind = Token::Op;
                t.text = c;
                ++i;
                // Joins the two-character operators <=, >=, <> and !=. "==" is joined as well, and
                // parsePredicate then refuses it as an unknown operator.
                if (i < n && (s[i] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i] == QLatin1Char('>')))) {
                    t.text += s[i];
                    ++i;
                }
                if (t.text == u"!")
                    fail(QStringLiteral("\"!\" inesperado na posição %1").arg(t.pos + 1));
            } else {
                fail(QStringLiteral("caractere \"%1\" inesperado na posição %2").arg(c).arg(i + 1));
            }
            m_tokens.push_back(std::move(t));
        }
        Token end;
        end.pos = n;
        end.text = QStringLiteral("fim");
        m_tokens.push_back(end);
    }

    const Token &cur() const { return m_tokens[m_pos]; }
    bool isKeyword(const Token &t, const char *kw) const
    {
        return t.kind == Token::Ident && t.pos >= 0 && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    // Moves on only when the keyword matches, so callers can try one keyword after another on the
    // same token.
    bool acceptKeyword(const char *kw)
    {
        if (isKeyword(cur(), kw)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expect(Token::Kind k, const char *what)
    {
        if (cur().kind != k) {
            if (cur().kind == Token::End)
                fail(QStringLiteral("esperado \"%1\" no fim").arg(QLatin1String(what)));
            fail(QStringLiteral("esperado \"%1\" na posição %2").arg(QLatin1String(what)).arg(std::abs(cur().pos) + 1));
        }
        ++m_pos;
    }

    int add(Node n)
    {
        m_e.m_nodes.push_back(std::move(n));
        return int(m_e.m_nodes.size()) - 1;
    }

    // Builds a left-leaning chain, and because each side is a whole AND chain, "A OR B AND C"
    // groups as A OR (B AND C).
    int parseOr()
    {
        int left = parseAnd();
        while (acceptKeyword("OR")) {
            Node n;
            n.kind = Node::Or;
            n.a = left;
            n.b = parseAnd();
            left = add(std::move(n));
        }
        return left;
    }

    int parseAnd()
    {
        int left = parseNot();
        while (acceptKeyword("AND")) {
            Node n;
            n.kind = Node::And;
            n.a = left;
            n.b = parseNot();
            left = add(std::move(n));
        }
        return left;
    }

    // Parentheses and NOT nest by recursion: a bound keeps a hostile text off the stack's end.
    static constexpr int kMaxNesting = 64;
    // Counts one level for as long as the guard lives, on every way out of the scope. 64 open
    // levels pass and the 65th fails. A throwing constructor skips the destructor and leaves the
    // count raised, which does not matter because the failure ends the whole parse.
    struct Nesting {
        FilterParser &p;
        explicit Nesting(FilterParser &parser) : p(parser)
        {
            if (++p.m_depth > kMaxNesting)
                p.fail(QStringLiteral("mais de %1 níveis de parênteses ou NOT").arg(kMaxNesting));
        }
        ~Nesting() { --p.m_depth; }
    };

    // NOT binds tighter than AND but covers a whole predicate: "NOT A = 1 AND B = 2" means (NOT (A
    // = 1)) AND (B = 2). The recursion accepts repeated NOTs.
    int parseNot()
    {
        if (acceptKeyword("NOT")) {
            const Nesting nest(*this);
            Node n;
            n.kind = Node::Not;
            n.a = parseNot();
            return add(std::move(n));
        }
        return parsePredicate();
    }

    // Words that cannot name a field unless bracketed. NULL, TRUE and FALSE are absent because
    // parseOperand handles them before asking.
    bool isReserved(const Token &t) const
    {
        for (const char *kw : {"AND", "OR", "NOT", "LIKE", "IN", "IS"})
            if (isKeyword(t, kw))
                return true;
        return false;
    }

    // Returns either a field position or a constant with field -1; NULL is the constant whose
    // value stays null.
    Node::Operand parseOperand()
    {
        const Token t = cur();
        Node::Operand o;
        switch (t.kind) {
        case Token::String:
            ++m_pos;
            o.value = t.text;
            return o;
        case Token::Number: {
            ++m_pos;
            bool ok = false;
            // A dot makes the number a double, otherwise it is a 64-bit integer. An integer
            // outside that range clears ok and is reported as invalid.
            if (t.text.contains(QLatin1Char('.'))) {
                o.value = t.text.toDouble(&ok);
            } else {
                o.value = t.text.toLongLong(&ok);
            }
            if (!ok)
                fail(QStringLiteral("número inválido \"%1\"").arg(t.text));
            return o;
        }
        case Token::Ident: {
            if (isKeyword(t, "NULL")) {
                ++m_pos;
                return o;
            }
            if (isKeyword(t, "TRUE") || isKeyword(t, "FALSE")) {
                ++m_pos;
                o.value = isKeyword(t, "TRUE");
                return o;
            }
            // Leaves the switch for the shared error below, so "A = AND" reports the keyword as
            // unexpected instead of as an unknown field.
            if (isReserved(t))
                break;
            ++m_pos;
            o.field = fieldIndex(t.text);
            if (o.field < 0)
                fail(QStringLiteral("campo \"%1\" desconhecido").arg(t.text));
            return o;
        }
        default:
            break;
        }
        if (t.kind == Token::End)
            fail(QStringLiteral("fim inesperado"));
        fail(QStringLiteral("\"%1\" inesperado na posição %2").arg(t.text).arg(std::abs(t.pos) + 1));
    }

    // The position found here is stored in the node and later used directly to index the row.
    int fieldIndex(const QString &name) const
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // Turns a constant into the representation of the field it is compared with.
    Value bindConstant(const Value &v, FieldType t) const
    {
        // Null passes unconverted so that parsePredicate can still recognise "= NULL".
        if (v.isNull())
            return v;
        if ((t == FieldType::Date || t == FieldType::DateTime) && v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            // Tries the locale's short format, then day/month/year, then ISO. The ISO attempt
            // reads the first ten characters, so '2024-03-15 10:00' still gives a date for a Date
            // field.
            QDate d = m_locale.toDate(s, m_locale.dateFormat(QLocale::ShortFormat));
            if (!d.isValid())
                d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid())
                d = QDate::fromString(s.left(10), Qt::ISODate);
            // Forms with a time are tried first. A text with only a date becomes the start of that
            // day, so on a DateTime field '15/03/2024' stands for one moment and not for the whole
            // day.
            if (t == FieldType::DateTime) {
                QDateTime dt = m_locale.toDateTime(s, m_locale.dateTimeFormat(QLocale::ShortFormat));
                if (!dt.isValid())
                    dt = QDateTime::fromString(s, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
                if (!dt.isValid())
                    dt = QDateTime::fromString(s, QStringLiteral("dd/MM/yyyy HH:mm"));
                if (!dt.isValid())
                    dt = QDateTime::fromString(s, Qt::ISODate);
                if (dt.isValid())
                    return dt;
                if (d.isValid())
                    return d.startOfDay();
            } else if (d.isValid()) {
                return d;
            }
            fail(QStringLiteral("data inválida \"%1\"").arg(s));
        }
        // Any conversion error is rethrown as a filter error, so callers of parse see one
        // exception type that names the expression.
        try {
            return coerce(v, t);
        } catch (const std::exception &) {
            fail(QStringLiteral("valor \"%1\" não combina com o campo").arg(v.toString()));
        }
    }

    int parsePredicate()
    {
        // Parentheses add no node: the index of the inner expression is returned and the grouping
        // lives in the tree's shape.
        if (cur().kind == Token::LParen) {
            const Nesting nest(*this);
            ++m_pos;
            const int inner = parseOr();
            expect(Token::RParen, ")");
            return inner;
        }
        Node n;
        n.l = parseOperand();
        // This NOT stands after the operand, as in "A NOT LIKE 'x%'", and sets negate on the node
        // instead of adding a Not node. It is valid only before LIKE or IN; anything else is
        // refused below.
        const bool negate = acceptKeyword("NOT");
        if (acceptKeyword("LIKE")) {
            n.kind = Node::Like;
            n.negate = negate;
            n.r = parseOperand();
            // The pattern must be a text constant because it is classified once, here; a field, a
            // number or NULL is refused.
            if (n.r.field >= 0 || n.r.value.typeId() != QMetaType::QString)
                fail(QStringLiteral("LIKE pede um texto entre aspas"));
            n.like = LikePattern(n.r.value.toString(), m_e.m_ci);
            return add(std::move(n));
        }
        if (acceptKeyword("IN")) {
            n.kind = Node::In;
            n.negate = negate;
            n.type = n.l.field >= 0 ? m_fields[n.l.field].type : FieldType::String;
            expect(Token::LParen, "(");
            // Reads at least one value, so "IN ()" fails in parseOperand. The comma expression in
            // the condition consumes the comma and then continues the loop.
            do {
                Node::Operand o = parseOperand();
                if (o.field >= 0)
                    fail(QStringLiteral("IN pede valores constantes"));
                n.list.append(bindConstant(o.value, n.type));
            } while (cur().kind == Token::Comma && (++m_pos, true));
            expect(Token::RParen, ")");
            return add(std::move(n));
        }
        if (negate)
            fail(QStringLiteral("NOT fora de lugar antes de \"%1\"").arg(cur().text));
        if (acceptKeyword("IS")) {
            n.kind = Node::IsNull;
            n.negate = acceptKeyword("NOT");
            if (!acceptKeyword("NULL"))
                fail(QStringLiteral("esperado NULL depois de IS"));
            return add(std::move(n));
        }
        if (cur().kind == Token::Op) {
            const QString op = cur().text;
            ++m_pos;
            n.kind = Node::Compare;
            if (op == u"=")
                n.op = Node::Eq;
            else if (op == u"<>" || op == u"!=")
                n.op = Node::Ne;
            else if (op == u"<")
                n.op = Node::Lt;
            else if (op == u">")
                n.op = Node::Gt;
            else if (op == u"<=")
                n.op = Node::Le;
            else if (op == u">=")
                n.op = Node::Ge;
            else
                fail(QStringLiteral("operador \"%1\" desconhecido").arg(op));
            n.r = parseOperand();
            // A field decides the type, the left one first. Between two constants the left one
            // decides: a number compares as Float, anything else as String.
            if (n.l.field >= 0)
                n.type = m_fields[n.l.field].type;
            else if (n.r.field >= 0)
                n.type = m_fields[n.r.field].type;
            else {
                const int id = n.l.value.typeId();
                n.type = (id == QMetaType::LongLong || id == QMetaType::Double) ? FieldType::Float : FieldType::String;
            }
            // Runs after the type is known, since it is what lets A < '15/03/2024' compare as
            // dates on a Date field.
            if (n.l.field < 0)
                n.l.value = bindConstant(n.l.value, n.type);
            if (n.r.field < 0)
                n.r.value = bindConstant(n.r.value, n.type);
            // "= NULL" and "<> NULL" mean IS NULL and IS NOT NULL
            if ((n.op == Node::Eq || n.op == Node::Ne) && (n.l.field < 0 && n.l.value.isNull())) {
                // Turns "NULL = A" into "A = NULL", because IsNull looks only at the left operand.
                // Swapping is valid as = and <> are symmetric; the ordering operators are left
                // alone.
                std::swap(n.l, n.r);
            }
            // "A <> NULL" becomes IsNull with negate set. "A < NULL" stays a Compare and matches
            // no row.
            if ((n.op == Node::Eq || n.op == Node::Ne) && n.r.field < 0 && n.r.value.isNull()) {
                n.kind = Node::IsNull;
                n.negate = n.op == Node::Ne;
            }
            return add(std::move(n));
        }
        // a lone operand: a boolean field or constant
        n.kind = Node::Truth;
        return add(std::move(n));
    }

    FilterExpr &m_e;
    const QList<FieldDef> &m_fields;
    const QLocale &m_locale;
    // Refers to the expression's own copy of the text.
    const QString &m_src;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

// Parses first, then records facts about the finished tree: the field its first condition reads
// and, for a simple LIKE, its prefix.
std::unique_ptr<FilterExpr> FilterExpr::parse(const QString &text, const QList<FieldDef> &fields,
                                              const QLocale &locale, bool caseInsensitive)
{
    std::unique_ptr<FilterExpr> e(new FilterExpr);
    e->m_text = text;
    e->m_ci = caseInsensitive;
    FilterParser p(*e, fields, locale);
    p.run();
    // Follows the left children down to the first condition, the one eval tests first. "A = 1 AND
    // B = 2" records A; "1 = A" has a constant on the left, so the right operand's field is taken,
    // which is -1 if that is a constant too.
    for (int i = e->m_root; i >= 0;) {
        const Node &n = e->m_nodes[size_t(i)];
        if (n.kind == Node::And || n.kind == Node::Or || n.kind == Node::Not) {
            i = n.a;
            continue;
        }
        e->m_firstField = n.kind == Node::Const ? -1 : n.l.field >= 0 ? n.l.field : n.r.field;
        break;
    }
    if (e->m_root >= 0) {
        const Node &n = e->m_nodes[size_t(e->m_root)];
        // Only a filter that is a single LIKE on a field qualifies. "A NOT LIKE 'x%'" can, with
        // the negation kept in m_prefixNegate; "NOT A LIKE 'x%'" cannot, since its root is a Not
        // node.
        const QString prefix = n.kind == Node::Like && n.l.field >= 0 ? n.like.caseSensitivePrefix() : QString();
        if (!prefix.isNull()) {
            e->m_prefixField = n.l.field;
            e->m_prefix = prefix;
            e->m_prefixNegate = n.negate;
        }
    }
    return e;
}

// An expression without a root accepts every row.
bool FilterExpr::matchesTree(const Row &row) const
{
    return m_root < 0 || eval(m_root, row);
}

// Returns a reference to avoid copying the value, which is why the null is static. A row with
// fewer values than the field position reads as null.
static inline const Value &operandValue(const FilterExpr::Node::Operand &o, const Row &row)
{
    static const Value null;
    if (o.field < 0)
        return o.value;
    return o.field < row.size() ? row[o.field] : null;
}

// Recurses through child indexes; And and Or skip the right side once the left side decides.
bool FilterExpr::eval(int idx, const Row &row) const
{
    const Node &n = m_nodes[size_t(idx)];
    switch (n.kind) {
    case Node::And:
        return eval(n.a, row) && eval(n.b, row);
    case Node::Or:
        return eval(n.a, row) || eval(n.b, row);
    case Node::Not:
        // Plain inversion, so a null can pass here: for a null A, "NOT A LIKE 'x%'" is true while
        // "A NOT LIKE 'x%'" is false.
        return !eval(n.a, row);
    case Node::Compare: {
        const Value &l = operandValue(n.l, row);
        const Value &r = operandValue(n.r, row);
        if (detail::isNullValue(l) || detail::isNullValue(r)) {
            // a null compares unequal to any value and neither below nor above it
            return n.op == Node::Ne && detail::isNullValue(l) != detail::isNullValue(r);
        }
        const int c = compareValues(l, r, n.type, m_ci);
        switch (n.op) {
        case Node::Eq: return c == 0;
        case Node::Ne: return c != 0;
        case Node::Lt: return c < 0;
        case Node::Gt: return c > 0;
        case Node::Le: return c <= 0;
        case Node::Ge: return c >= 0;
        }
        return false;
    }
    case Node::Like: {
        const Value &l = operandValue(n.l, row);
        bool m;
        // Text is matched in place; other types are first turned into text. Null returns before
        // negate is applied, so it satisfies neither LIKE nor NOT LIKE.
        if (const QString *s = detail::textOf(l))
            m = n.like.matches(*s);
        else if (detail::isNullValue(l))
            return false;
        else
            m = n.like.matches(l.toString());
        return m != n.negate;
    }
    case Node::In: {
        const Value &l = operandValue(n.l, row);
        // Null satisfies neither IN nor NOT IN.
        if (l.isNull())
            return false;
        bool found = false;
        // Null entries in the list are passed over: "A NOT IN (1, NULL)" matches every non-null A
        // other than 1.
        for (const Value &v : n.list)
            if (!v.isNull() && compareValues(l, v, n.type, m_ci) == 0) {
                found = true;
                break;
            }
        return found != n.negate;
    }
    case Node::IsNull:
        return operandValue(n.l, row).isNull() != n.negate;
    case Node::Truth: {
        const Value &l = operandValue(n.l, row);
        // Null counts as false, so a bare field name selects only rows where it holds a true
        // value.
        return !l.isNull() && l.toBool();
    }
    case Node::Const:
        return true;
    }
    return false;
}

} // namespace fsm
