/*
 * Turns JSON-RPC 2.0 requests and responses into JSON and back, and converts QVariant call
 * arguments into JSON values. Outgoing messages are built by toJson and written as compact bytes.
 * Incoming bytes pass parseObject, which accepts nothing but a JSON object, and then the fromJson
 * of the message type, which checks the shape before it fills a struct. A message that fails a
 * check leaves as an RpcFormatError, so the caller never receives a half-filled one.
 */
#include "rpc.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace fsm {

namespace {

const QString kVersion = QStringLiteral("2.0");

// Writes *code only when it is about to throw: ParseError for text that is not JSON,
// InvalidRequest for valid JSON such as [1,2] that is not an object. A null code is allowed.
QJsonObject parseObject(const QByteArray &b, int *code)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(b, &err);
    if (err.error != QJsonParseError::NoError) {
        if (code)
            *code = rpc::ParseError;
        throw RpcFormatError(QStringLiteral("Mensagem JSON inválida: %1.").arg(err.errorString()).toStdString());
    }
    if (!doc.isObject()) {
        if (code)
            *code = rpc::InvalidRequest;
        throw RpcFormatError("A mensagem JSON-RPC deve ser um objeto.");
    }
    return doc.object();
}

} // namespace

QJsonObject RpcRequest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("jsonrpc"), kVersion);
    o.insert(QStringLiteral("method"), method);
    o.insert(QStringLiteral("params"), params);
    o.insert(QStringLiteral("id"), id);
    return o;
}

QByteArray RpcRequest::toJsonBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

RpcRequest RpcRequest::fromJson(const QJsonObject &o)
{
    // toString gives an empty text for a missing key and for a number, so "jsonrpc":2.0 without
    // the quotes is refused as well.
    if (o.value(QStringLiteral("jsonrpc")).toString() != kVersion)
        throw RpcFormatError("Requisição sem \"jsonrpc\":\"2.0\".");
    const QJsonValue m = o.value(QStringLiteral("method"));
    if (!m.isString() || m.toString().isEmpty())
        throw RpcFormatError("Requisição sem o nome do método.");
    const QJsonValue p = o.value(QStringLiteral("params"));
    // Absent or null params are accepted and become an empty array through toArray below; an
    // object with named parameters is refused.
    if (!p.isUndefined() && !p.isNull() && !p.isArray())
        throw RpcFormatError("Os parâmetros da requisição devem ser uma lista.");
    const QJsonValue id = o.value(QStringLiteral("id"));
    if (!id.isUndefined() && !id.isNull() && !id.isString() && !id.isDouble())
        throw RpcFormatError("Identificador de requisição inválido.");
    RpcRequest r;
    r.method = m.toString();
    r.params = p.toArray();
    // An absent id is stored as null, so after parsing, a request without an id and one with
    // "id":null look the same.
    r.id = id.isUndefined() ? QJsonValue() : id;
    return r;
}

RpcRequest RpcRequest::fromJsonBytes(const QByteArray &b, int *code)
{
    const QJsonObject o = parseObject(b, code);
    // fromJson knows nothing of code, so the answer for a wrong shape is set before the call and
    // stays there if it throws. It returns to 0 only once the request has passed each check.
    if (code)
        *code = rpc::InvalidRequest;
    RpcRequest r = fromJson(o);
    if (code)
        *code = 0;
    return r;
}

RpcResponse RpcResponse::success(const QJsonValue &id, const QJsonValue &result)
{
    RpcResponse r;
    r.id = id;
    r.result = result;
    return r;
}

RpcResponse RpcResponse::failure(const QJsonValue &id, int code, const QString &message, const QJsonValue &data)
{
    RpcResponse r;
    r.id = id;
    r.isError = true;
    r.code = code;
    r.message = message;
    r.data = data;
    return r;
}

QJsonObject RpcResponse::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("jsonrpc"), kVersion);
    if (isError) {
        QJsonObject e;
        e.insert(QStringLiteral("code"), code);
        e.insert(QStringLiteral("message"), message);
        // The error's data member is optional: null or undefined data is left out rather than
        // written as null.
        if (!data.isUndefined() && !data.isNull())
            e.insert(QStringLiteral("data"), data);
        o.insert(QStringLiteral("error"), e);
    } else {
        // Inserting an undefined value into a QJsonObject removes the key, and fromJson refuses a
        // response with neither result nor error. An undefined result is therefore written as
        // null.
        o.insert(QStringLiteral("result"), result.isUndefined() ? QJsonValue() : result);
    }
    o.insert(QStringLiteral("id"), id.isUndefined() ? QJsonValue() : id);
    return o;
}

QByteArray RpcResponse::toJsonBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

RpcResponse RpcResponse::fromJson(const QJsonObject &o)
{
    if (o.value(QStringLiteral("jsonrpc")).toString() != kVersion)
        throw RpcFormatError("Resposta do servidor sem \"jsonrpc\":\"2.0\".");
    RpcResponse r;
    r.id = o.value(QStringLiteral("id"));
    const bool hasResult = o.contains(QStringLiteral("result"));
    const QJsonValue e = o.value(QStringLiteral("error"));
    // Refuses a response with both members or with neither. The result is tested by its key, so
    // "result":null without an error is a valid success.
    if (hasResult == !e.isUndefined())
        throw RpcFormatError("Resposta do servidor deve ter \"result\" ou \"error\".");
    if (hasResult) {
        r.result = o.value(QStringLiteral("result"));
        return r;
    }
    if (!e.isObject())
        throw RpcFormatError("Erro da resposta do servidor em formato inválido.");
    const QJsonObject eo = e.toObject();
    if (!eo.value(QStringLiteral("code")).isDouble())
        throw RpcFormatError("Erro da resposta do servidor sem código.");
    r.isError = true;
    // toInt gives 0 for a number that is not whole, so a code of 1.5 reads as 0. A missing message
    // reads as an empty text.
    r.code = eo.value(QStringLiteral("code")).toInt();
    r.message = eo.value(QStringLiteral("message")).toString();
    r.data = eo.value(QStringLiteral("data"));
    return r;
}

RpcResponse RpcResponse::fromJsonBytes(const QByteArray &b)
{
    // No code is asked for, because both kinds of parse failure reach the caller as the same
    // exception type.
    return fromJson(parseObject(b, nullptr));
}

QJsonValue rpcArgument(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::QChar: return QString(v.toChar());
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        // A QVariant can hold an invalid date without being null itself, so the check above misses
        // it. It goes out as null instead of an empty text; date-times and times follow the same
        // rule.
        return d.isValid() ? QJsonValue(d.toString(QStringLiteral("yyyy-MM-dd"))) : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray a;
        // Each element goes through rpcArgument again, so nested lists and maps work, and one
        // unsupported element makes the whole call throw.
        for (const QVariant &e : v.toList())
            a.append(rpcArgument(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), rpcArgument(it.value()));
        return o;
    }
    case QMetaType::QJsonValue: return v.toJsonValue();
    case QMetaType::QJsonObject: return v.toJsonObject();
    case QMetaType::QJsonArray: return v.toJsonArray();
    case QMetaType::QJsonDocument: {
        const QJsonDocument d = v.toJsonDocument();
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
    default:
        break;
    }
    // A type without a case of its own still travels as text if Qt can convert it; what remains is
    // refused with the type's name.
    if (v.canConvert<QString>())
        return v.toString();
    throw std::invalid_argument(QStringLiteral("Argumento de chamada remota de tipo não suportado (%1).")
                                    .arg(QString::fromLatin1(v.typeName())).toStdString());
}

// Keeps the order of args, which matters because the parameters are positional; a null argument
// holds its place as null.
QJsonArray rpcArguments(const QVariantList &args)
{
    QJsonArray a;
    for (const QVariant &v : args)
        a.append(rpcArgument(v));
    return a;
}

} // namespace fsm
