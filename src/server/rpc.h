#pragma once
// JSON-RPC dispatch of the server: the method table keyed by (remote object, method),
// the context a handler runs in, parameter checks and the answer forms.
//
// Registering a method (one registration function per methods_<concern>.cpp, listed in
// methods.cpp):
//
//   void registerDishMethods(MethodTable &t)
//   {
//       t.add(kCicloCard, "GetReceitaCusto", [](CallContext &ctx, const QJsonArray &params) -> Reply {
//           Args a(params, 5);                        // exactly 5 positional params, else -32602
//           const int tipo = a.integer(0);
//           const QDate ref = a.date(1);
//           ...                                       // ctx.db(), ctx.operatorCode, ctx.locale
//           return envelopeOk(packet.finish());       // or envelopeError("…"), a QString, a QJsonArray
//       });
//   }
//
// A handler throws RpcFault for a JSON-RPC error (bad params: Args does it), and may let
// DbError or any std::exception escape: the dispatcher turns them into -32603 after rolling
// the connection's transaction back. Method errors the module shows (texts, failed
// envelopes) are answers, not faults.

#include "core/rpc.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QString>
#include <atomic>
#include <functional>
#include <limits>
#include <stdexcept>

namespace fsm::server {

class Db;
class Storage;

// Remote object names as the module writes them (matched without case).
inline const QString kCicloCard = QStringLiteral("Pla10100.rdmCicloCard");
inline const QString kCustProd = QStringLiteral("Cus00000.rdmCustProd");
inline const QString kSession = QStringLiteral("Session");

// The JSON-RPC error codes of the core (ParseError … NotAuthenticated).
namespace rpccode = fsm::rpc;

// A JSON-RPC error raised by a handler or the dispatcher.
class RpcFault : public std::runtime_error {
public:
    RpcFault(int code, const QString &message) : std::runtime_error(message.toStdString()), code(code) {}
    int code;
    QString message() const { return QString::fromUtf8(what()); }
};

// The bounds of the call a worker runs, set by the dispatcher for the call's duration: the
// client may have gone (the HTTP layer sets the flag when its socket closes) and the answer
// has a byte budget. Long reads check them between rows (PacketWriter does), password
// checks before hashing; a writing call checks only after a commit.
struct CallBounds {
    const std::atomic<bool> *clientGone = nullptr;
    qint64 answerBudget = -1;        // bytes; negative: none
};
// The call stopped because its client went away; nothing is answered.
class CallCancelled : public std::runtime_error {
public:
    CallCancelled() : std::runtime_error("o cliente desconectou; chamada interrompida") {}
};
// The answer grew past its budget.
class AnswerTooLarge : public std::runtime_error {
public:
    AnswerTooLarge() : std::runtime_error("resposta maior que o limite") {}
};
// Sets this thread's bounds for its lifetime, restoring the enclosing ones.
class CallBoundsScope {
public:
    explicit CallBoundsScope(const CallBounds &b);
    ~CallBoundsScope();
    CallBoundsScope(const CallBoundsScope &) = delete;
    CallBoundsScope &operator=(const CallBoundsScope &) = delete;
private:
    CallBounds m_saved;
};
bool clientGone();                       // this thread's call lost its client
void checkCallBounds(qint64 answerBytes);   // throws CallCancelled or AnswerTooLarge

// What a handler answers: a JSON value, or JSON bytes written by a JsonWriter/PacketWriter
// (the large answers skip the QJson trees).
class Reply {
public:
    Reply() = default;
    Reply(const QJsonValue &v) : m_value(v) {}
    Reply(const QJsonObject &o) : m_value(o) {}
    Reply(const QJsonArray &a) : m_value(a) {}
    Reply(const QString &s) : m_value(s) {}
    Reply(const char *s) : m_value(QString::fromUtf8(s)) {}
    static Reply raw(QByteArray json) { Reply r; r.m_raw = std::move(json); r.m_isRaw = true; return r; }

    bool isRaw() const { return m_isRaw; }
    const QByteArray &rawBytes() const { return m_raw; }
    QJsonValue value() const;        // parses raw bytes when needed
    QByteArray bytes() const;        // serialises a value when needed

private:
    QJsonValue m_value;
    QByteArray m_raw;
    bool m_isRaw = false;
};

// Result envelopes {"ok":true,"data":…} / {"ok":false,"error":"…"}.
Reply envelopeOk(const QByteArray &dataJson);   // data already in JSON bytes (a packet)
Reply envelopeOk(const QJsonValue &data);
Reply envelopeError(const QString &error);
QByteArray envelopeOkBytes(const QByteArray &dataJson);
QByteArray envelopeErrorBytes(const QString &error);

// The call a handler serves.
struct CallContext {
    Storage &storage;
    QString serverName;          // as the client wrote it
    QString method;
    QString operatorCode;        // the session's operator; empty for Session.Login
    QString operatorBranch;      // the operator's own branch (FiliProc)
    bool operatorRestricted = false;   // ModuFili
    QString tokenHash;           // the session's stored token hash
    QLocale locale;              // from Accept-Language; pt-BR by default
    QString clientAddress;       // the client's address (the socket's peer, or the trusted balancer's X-Forwarded-For)
    bool inBatch = false;        // the call is an element of a batch

    Db &db();                    // this thread's connection
    // "" when op is the session's operator, else the text to answer.
    QString operatorMismatch(const QString &op) const;
    // An empty cost branch means the session operator's branch.
    QString costBranch(const QString &given) const { return given.trimmed().isEmpty() ? operatorBranch : given.trimmed(); }
    // "" when the session's operator may work on the branch, else the text to answer: an
    // operator restricted to his branch (ModuFili) sees no other.
    QString branchRefused(const QString &branch) const;
};

// Positional parameters with type checks; every failure is -32602 with a Portuguese text.
class Args {
public:
    Args(const QJsonArray &params, int count);             // exactly count
    Args(const QJsonArray &params, int min, int max);      // min..max
    int size() const { return int(m_p.size()); }
    bool has(int i) const { return i < m_p.size(); }
    QString text(int i) const;             // a JSON string (null reads as empty; numbers as their text)
    // A JSON integer number (or a text holding one) within min..max, by default the range
    // of the module's 32-bit integers; a fraction or a number outside the range is refused,
    // never cut down to fit.
    int integer(int i, int min = std::numeric_limits<int>::min(), int max = std::numeric_limits<int>::max()) const;
    double real(int i) const;
    QDate date(int i) const;               // ISO date or date-time text, years 1900..2199
    QJsonObject object(int i) const;
    QJsonArray array(int i) const;
    const QJsonValue at(int i) const { return m_p.at(i); }
private:
    [[noreturn]] void fail(int i, const char *what) const;
    QJsonArray m_p;
};

using Handler = std::function<Reply(CallContext &, const QJsonArray &)>;

struct MethodEntry {
    Handler handler;
    bool needsSession = true;
};

class MethodTable {
public:
    // object: a remote object name (kCicloCard, kCustProd, kSession); method: as written.
    void add(const QString &object, const QString &method, Handler h, bool needsSession = true);
    const MethodEntry *find(const QString &object, const QString &method) const;
    QStringList names() const;
private:
    QHash<QString, MethodEntry> m_methods;   // "lower-case object\nmethod"
};

} // namespace fsm::server
