#include "session.h"
#include "rpc.h"
#include "storage.h"

#include <QDateTime>
#include <sodium.h>
#include <stdexcept>

namespace fsm::server {

namespace {
struct SodiumInit {
    SodiumInit()
    {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium não pôde ser iniciada");
    }
};
void ensureSodium() { static SodiumInit once; }
} // namespace

QString hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("sem memória para calcular o hash da senha");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &hash, const QString &password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

QString tokenHashOf(const QString &token)
{
    ensureSodium();
    const QByteArray t = token.toLatin1();
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(t.constData()), t.size(), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

static QString newToken()
{
    ensureSodium();
    unsigned char buf[32];
    randombytes_buf(buf, sizeof buf);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(buf), sizeof buf).toHex());
}

std::optional<LoginResult> login(Db &db, const QString &operatorCode, const QString &password)
{
    const QString op = operatorCode.trimmed().toUpper();
    QString hash, name, branch, restricted;
    {
        auto q = db.query(QStringLiteral("SELECT DSSENHAHASH, NMOPERADOR, CDFILIAL, IDMODUFILI FROM OPERADOR WHERE CDOPERADOR = ?"), {op});
        if (!q.next()) {
            // Spend the same time as a real check, so a wrong name cannot be told from a wrong password.
            static const QString dummy = hashPassword(QStringLiteral("senha-inexistente"));
            verifyPassword(dummy, password);
            return std::nullopt;
        }
        hash = q.text(0);
        name = q.text(1);
        branch = q.text(2);
        restricted = q.text(3);
    }
    if (!verifyPassword(hash, password))
        return std::nullopt;
    LoginResult r;
    r.token = newToken();
    r.info.operatorCode = op;
    r.info.operatorName = name;
    r.info.branch = branch;
    r.info.restricted = restricted == QLatin1String("S");
    r.info.tokenHash = tokenHashOf(r.token);
    const QDateTime now = QDateTime::currentDateTime();
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM SESSAO WHERE DTEXPIRA < ?"), {db.timestamp(now)});
    db.exec(QStringLiteral("INSERT INTO SESSAO (DSTOKENHASH, CDOPERADOR, DTCRIACAO, DTEXPIRA) VALUES (?, ?, ?, ?)"),
            {r.info.tokenHash, op, db.timestamp(now), db.timestamp(now.addSecs(kSessionHours * 3600))});
    tx.commit();
    return r;
}

std::optional<SessionInfo> findSession(Db &db, const QString &token)
{
    if (token.size() != 64)
        return std::nullopt;
    SessionInfo s;
    s.tokenHash = tokenHashOf(token);
    auto q = db.query(QStringLiteral("SELECT S.CDOPERADOR, O.NMOPERADOR, O.CDFILIAL, O.IDMODUFILI FROM SESSAO S "
                                     "JOIN OPERADOR O ON O.CDOPERADOR = S.CDOPERADOR "
                                     "WHERE S.DSTOKENHASH = ? AND S.DTEXPIRA > ?"),
                      {s.tokenHash, db.now()});
    if (!q.next())
        return std::nullopt;
    s.operatorCode = q.text(0);
    s.operatorName = q.text(1);
    s.branch = q.text(2);
    s.restricted = q.text(3) == QLatin1String("S");
    return s;
}

void logout(Db &db, const QString &tokenHash)
{
    db.exec(QStringLiteral("DELETE FROM SESSAO WHERE DSTOKENHASH = ?"), {tokenHash});
}

void registerSessionMethods(MethodTable &t)
{
    t.add(kSession, QStringLiteral("Login"), [](CallContext &ctx, const QJsonArray &params) -> Reply {
        Args a(params, 2);
        const QString op = a.text(0);
        const QString pw = a.text(1);
        if (op.trimmed().isEmpty() || op.size() > 12)
            throw RpcFault(rpccode::NotAuthenticated, QStringLiteral("Operador ou senha inválidos."));
        const auto r = login(ctx.db(), op, pw);
        if (!r)
            throw RpcFault(rpccode::NotAuthenticated, QStringLiteral("Operador ou senha inválidos."));
        return QJsonObject{
            {QStringLiteral("token"), r->token},
            {QStringLiteral("Operador"), r->info.operatorCode},
            {QStringLiteral("FiliProc"), r->info.branch},
            {QStringLiteral("ModuFili"), r->info.restricted},
            {QStringLiteral("NMOPERADOR"), r->info.operatorName},
        };
    }, false);
    t.add(kSession, QStringLiteral("Logout"), [](CallContext &ctx, const QJsonArray &params) -> Reply {
        Args a(params, 0);
        logout(ctx.db(), ctx.tokenHash);
        return QStringLiteral("OK");
    });
}

} // namespace fsm::server
