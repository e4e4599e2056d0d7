/*
 * Supplies what a method handler works with: replies held as a JSON value or as finished bytes,
 * limits on the running call, checks on the session's operator, typed reading of positional
 * parameters, and the table that handlers are looked up in. A handler reads its input through
 * Args, which throws RpcFault on a bad count or type, and returns a Reply that is converted
 * between its two forms only when asked. The limits belong to the thread and apply while a
 * CallBoundsScope is alive.
 */
#include "rpc.h"
#include "json.h"
#include "storage.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace fsm::server {

QJsonValue Reply::value() const
{
    if (!m_isRaw)
        return m_value;
    return parseJsonValue(m_raw);
}

QByteArray Reply::bytes() const
{
    if (m_isRaw)
        return m_raw;
    return toJsonBytes(m_value);
}

QByteArray envelopeOkBytes(const QByteArray &dataJson)
{
    // The data goes in unchecked, so it must be one complete JSON value; empty bytes would give a
    // broken object. The wrapper takes 19 bytes, so the 24 reserved leave no need to grow the
    // buffer.
    QByteArray b;
    b.reserve(dataJson.size() + 24);
    b.append("{\"ok\":true,\"data\":").append(dataJson).append('}');
    return b;
}

QByteArray envelopeErrorBytes(const QString &error)
{
    JsonWriter w;
    w.beginObject();
    w.key("ok"); w.boolean(false);
    w.key("error"); w.string(error);
    w.endObject();
    return w.take();
}

Reply envelopeOk(const QByteArray &dataJson) { return Reply::raw(envelopeOkBytes(dataJson)); }

Reply envelopeOk(const QJsonValue &data)
{
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
}

Reply envelopeError(const QString &error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

namespace {
thread_local CallBounds t_bounds;
} // namespace

// Keeping the previous bounds lets scopes nest. Only the pointer to the clientGone flag is copied,
// so the flag must outlive the scope.
CallBoundsScope::CallBoundsScope(const CallBounds &b) : m_saved(t_bounds) { t_bounds = b; }
CallBoundsScope::~CallBoundsScope() { t_bounds = m_saved; }

bool clientGone() { return t_bounds.clientGone && t_bounds.clientGone->load(std::memory_order_relaxed); }

// A budget of 100 lets 100 bytes pass and throws at 101. A lost client is tested first.
void checkCallBounds(qint64 answerBytes)
{
    if (clientGone())
        throw CallCancelled();
    if (t_bounds.answerBudget >= 0 && answerBytes > t_bounds.answerBudget)
        throw AnswerTooLarge();
}

Db &CallContext::db() { return storage.db(); }

QString CallContext::operatorMismatch(const QString &op) const
{
    if (op.trimmed().compare(operatorCode, Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("O operador informado (%1) não é o operador da sessão (%2).").arg(op.trimmed(), operatorCode);
}

// Unlike the operator check, this comparison is case-sensitive. An empty branch is not read as the
// operator's own here; costBranch() does that beforehand.
QString CallContext::branchRefused(const QString &branch) const
{
    if (!operatorRestricted || branch.trimmed() == operatorBranch)
        return {};
    return QStringLiteral("O operador %1 trabalha somente na filial %2.").arg(operatorCode, operatorBranch);
}

// ---- Args ----------------------------------------------------------------------------

Args::Args(const QJsonArray &params, int count) : Args(params, count, count) {}

Args::Args(const QJsonArray &params, int min, int max) : m_p(params)
{
    if (params.size() < min || params.size() > max) {
        const QString want = min == max ? QString::number(min) : QStringLiteral("%1 a %2").arg(min).arg(max);
        throw RpcFault(rpccode::InvalidParams,
                       QStringLiteral("Número de parâmetros inválido: esperado %1, recebido %2.").arg(want).arg(params.size()));
    }
}

void Args::fail(int i, const char *what) const
{
    throw RpcFault(rpccode::InvalidParams,
                   QStringLiteral("Parâmetro %1 inválido: esperado %2.").arg(i + 1).arg(QString::fromUtf8(what)));
}

// A missing parameter reads as empty, like null. Whole numbers below 1e15 come out without
// decimals or exponent (12.0 gives "12"), others with up to 15 significant digits; booleans, lists
// and objects are refused.
QString Args::text(int i) const
{
    const QJsonValue v = m_p.at(i);
    if (v.isString()) return v.toString();
    if (v.isNull() || v.isUndefined()) return {};
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    fail(i, "texto");
}

// The value is held in 64 bits until the range test, so 2147483648 is refused by the default range
// instead of wrapping in the final cast. The 9e15 limit stays under 2^53, up to which a double
// holds each integer exactly.
int Args::integer(int i, int min, int max) const
{
    const QJsonValue v = m_p.at(i);
    std::optional<qint64> n;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9e15)
            n = qint64(d);
    } else if (v.isString()) {
        bool ok = false;
        const qint64 t = v.toString().trimmed().toLongLong(&ok);
        if (ok) n = t;
    }
    if (!n)
        fail(i, "número inteiro");
    if (*n < min || *n > max)
        throw RpcFault(rpccode::InvalidParams, QStringLiteral("Parâmetro %1 inválido: esperado um número inteiro entre %2 e %3.")
                                                   .arg(i + 1).arg(min).arg(max));
    return int(*n);
}

double Args::real(int i) const
{
    const QJsonValue v = m_p.at(i);
    if (v.isDouble()) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    fail(i, "número");
}

QDate Args::date(int i) const
{
    const QJsonValue v = m_p.at(i);
    if (!v.isString()) fail(i, "data (aaaa-mm-dd)");
    const QString s = v.toString().trimmed();
    QDate d;
    // Ten characters are read as a plain date. A longer text needs a T right after the date, and
    // its time is dropped without converting zones, so 2024-03-05T23:30:00Z stays 5 March. Other
    // forms leave d invalid and fail below.
    if (s.size() == 10)
        d = QDate::fromString(s, Qt::ISODate);
    else if (s.size() > 10 && s.at(10) == QLatin1Char('T'))
        d = QDateTime::fromString(s, Qt::ISODateWithMs).date();
    if (!d.isValid() || d.year() < 1900 || d.year() > 2199) fail(i, "data válida entre 1900 e 2199");
    return d;
}

QJsonObject Args::object(int i) const
{
    const QJsonValue v = m_p.at(i);
    if (!v.isObject()) fail(i, "objeto");
    return v.toObject();
}

QJsonArray Args::array(int i) const
{
    const QJsonValue v = m_p.at(i);
    if (!v.isArray()) fail(i, "lista");
    return v.toArray();
}

// ---- MethodTable ---------------------------------------------------------------------

static QString methodKey(const QString &object, const QString &method)
{
    return object.toLower() + QLatin1Char('\n') + method;
}

// Adding the same pair again replaces the earlier entry. Only the object name is folded to lower
// case; the method must match exactly.
void MethodTable::add(const QString &object, const QString &method, Handler h, bool needsSession)
{
    m_methods.insert(methodKey(object, method), MethodEntry{std::move(h), needsSession});
}

const MethodEntry *MethodTable::find(const QString &object, const QString &method) const
{
    auto it = m_methods.constFind(methodKey(object, method));
    return it == m_methods.constEnd() ? nullptr : &it.value();
}

QStringList MethodTable::names() const
{
    QStringList out;
    // The names are rebuilt from the keys, so the object part comes out in lower case, as in
    // "session.Login".
    for (auto it = m_methods.begin(); it != m_methods.end(); ++it)
        out << QString(it.key()).replace(QLatin1Char('\n'), QLatin1Char('.'));
    out.sort();
    return out;
}

} // namespace fsm::server
