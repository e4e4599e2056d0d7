#include "rpc.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>

namespace fsm {

namespace {

const QString kVersion = QStringLiteral("2.0");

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
    if (o.value(QStringLiteral("jsonrpc")).toString() != kVersion)
        throw RpcFormatError("Requisição sem \"jsonrpc\":\"2.0\".");
    const QJsonValue m = o.value(QStringLiteral("method"));
    if (!m.isString() || m.toString().isEmpty())
        throw RpcFormatError("Requisição sem o nome do método.");
    const QJsonValue p = o.value(QStringLiteral("params"));
    if (!p.isUndefined() && !p.isNull() && !p.isArray())
        throw RpcFormatError("Os parâmetros da requisição devem ser uma lista.");
    const QJsonValue id = o.value(QStringLiteral("id"));
    if (!id.isUndefined() && !id.isNull() && !id.isString() && !id.isDouble())
        throw RpcFormatError("Identificador de requisição inválido.");
    RpcRequest r;
    r.method = m.toString();
    r.params = p.toArray();
    r.id = id.isUndefined() ? QJsonValue() : id;
    return r;
}

RpcRequest RpcRequest::fromJsonBytes(const QByteArray &b, int *code)
{
    const QJsonObject o = parseObject(b, code);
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
        if (!data.isUndefined() && !data.isNull())
            e.insert(QStringLiteral("data"), data);
        o.insert(QStringLiteral("error"), e);
    } else {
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
    r.code = eo.value(QStringLiteral("code")).toInt();
    r.message = eo.value(QStringLiteral("message")).toString();
    r.data = eo.value(QStringLiteral("data"));
    return r;
}

RpcResponse RpcResponse::fromJsonBytes(const QByteArray &b)
{
    return fromJson(parseObject(b, nullptr));
}

QJsonValue rpcArgument(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant &e : v.toList())
            a.append(rpcArgument(e));
        return a;
    }
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(v.toStringList());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return v.toString();
    default:
        break;
    }
    if (v.typeId() == qMetaTypeId<QJsonValue>())
        return v.value<QJsonValue>();
    if (v.typeId() == qMetaTypeId<QJsonObject>())
        return v.value<QJsonObject>();
    if (v.typeId() == qMetaTypeId<QJsonArray>())
        return v.value<QJsonArray>();
    return QJsonValue::fromVariant(v);
}

QJsonArray rpcArguments(const QVariantList &args)
{
    QJsonArray a;
    for (const QVariant &v : args)
        a.append(rpcArgument(v));
    return a;
}

} // namespace fsm
