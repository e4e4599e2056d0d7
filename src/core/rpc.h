#pragma once
// JSON-RPC 2.0 message shapes shared by the client's transports and the server's dispatcher.
//   request  {"jsonrpc":"2.0","method":"GetCardapio","params":[...],"id":7}
//   response {"jsonrpc":"2.0","result":...,"id":7}
//            {"jsonrpc":"2.0","error":{"code":-32602,"message":"...","data":...},"id":7}

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace fsm {

namespace rpc {
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int InternalError = -32603;
constexpr int NotAuthenticated = -32001;
} // namespace rpc

// Thrown when a message is not a JSON-RPC 2.0 request or response (Portuguese text).
class RpcFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RpcRequest {
    QString method;
    QJsonArray params;
    QJsonValue id;  // null for a notification

    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    // Throws RpcFormatError; `code` tells the dispatcher which error to answer
    // (ParseError for bad JSON, InvalidRequest for a wrong shape).
    static RpcRequest fromJsonBytes(const QByteArray &b, int *code = nullptr);
    static RpcRequest fromJson(const QJsonObject &o);
};

struct RpcResponse {
    QJsonValue id;
    bool isError = false;
    QJsonValue result;
    int code = 0;
    QString message;
    QJsonValue data;

    static RpcResponse success(const QJsonValue &id, const QJsonValue &result);
    static RpcResponse failure(const QJsonValue &id, int code, const QString &message,
                               const QJsonValue &data = QJsonValue());
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    // Throws RpcFormatError for anything that is not a response.
    static RpcResponse fromJson(const QJsonObject &o);
    static RpcResponse fromJsonBytes(const QByteArray &b);
};

// One positional argument on the wire: texts, numbers, booleans, dates and date-times as
// ISO texts, lists as arrays, JSON values as they are, a null QVariant as null.
QJsonValue rpcArgument(const QVariant &v);
QJsonArray rpcArguments(const QVariantList &args);

} // namespace fsm
