/*
 * Checks operators' passwords, issues session tokens and slows down repeated wrong passwords. The
 * Login method asks the throttle first, then checks the password, and afterwards either counts the
 * failure or clears the count. A successful login stores a hash of the token in SESSAO, and
 * findSession later hashes the token it is given to find that row again. Sessions and failure
 * counts live in database tables; this process keeps only the count of password checks and a dummy
 * hash in memory.
 */
#include "session.h"
#include "rpc.h"
#include "storage.h"
#include "json.h"

#include <QDateTime>
#include <atomic>
#include <cmath>
#include <sodium.h>
#include <stdexcept>

namespace fsm::server {

namespace {
struct SodiumInit {
    SodiumInit()
    {
        // sodium_init answers 1 when the library was already initialised, so only a negative value
        // is a failure.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium não pôde ser iniciada");
    }
};
// The static is built once even when several threads arrive together; if its constructor throws,
// the next call tries again.
void ensureSodium() { static SodiumInit once; }
std::atomic<quint64> g_passwordChecks{0};
} // namespace

quint64 passwordChecksMade() { return g_passwordChecks.load(); }

// The salt is random, so hashing one password twice gives two different strings and hashes cannot
// be compared for equality. The string carries its own salt and cost settings.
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
    // Counted before the length test, so a call with an unusable stored hash counts too.
    ++g_passwordChecks;
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    // libsodium expects a zero-terminated string that fits in crypto_pwhash_STRBYTES with its
    // terminator; a longer text cannot be one of its hashes.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

// Unlike a password hash this one has no salt: the same token must give the same 64 hex digits,
// because the session row is looked up by equality. It hashes the token's text, not the bytes the
// hex stands for.
QString tokenHashOf(const QString &token)
{
    ensureSodium();
    const QByteArray t = token.toLatin1();
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(t.constData()), t.size(), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

// 32 random bytes become 64 hex digits; findSession refuses other lengths, so the two must change
// together.
static QString newToken()
{
    ensureSodium();
    unsigned char buf[32];
    randombytes_buf(buf, sizeof buf);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(buf), sizeof buf).toHex());
}

std::optional<LoginResult> login(Db &db, const QString &operatorCode, const QString &password)
{
    // The code is matched trimmed and in capitals, so " ana " finds the operator ANA.
    const QString op = operatorCode.trimmed().toUpper();
    QString hash, name, branch, restricted;
    {
        // The inner scope gives the statement back before the slow password check and the
        // transaction that follow.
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
    // The clean-up runs with each successful login. Expired rows may linger until then, which is
    // harmless because findSession tests the expiry itself.
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM SESSAO WHERE DTEXPIRA < ?"), {db.timestamp(now)});
    // a call is sent again within seconds of its first attempt; a day is plenty
    db.exec(QStringLiteral("DELETE FROM CHAMADA WHERE DTCHAMADA < ?"), {db.timestamp(now.addDays(-1))});
    // The expiry is fixed here, 12 * 3600 = 43200 s ahead, and findSession does not extend it.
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
    // The operator's data is read afresh through the join, so a changed name or branch shows at
    // the next lookup, and a session whose operator row is gone is not found.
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

// The address column of the throttle: calls made in process (no socket) share one key.
static QString addressKey(const QString &address)
{
    // Reading, counting and clearing all use this key; a different cut in one of them would miss
    // the others' rows.
    return address.isEmpty() ? QStringLiteral("-") : address.left(64);
}

int loginWait(Db &db, const QString &operatorCode, const QString &address)
{
    const QDateTime until = toDateTime(db.scalar(QStringLiteral("SELECT DTLIBERA FROM LOGINTENTATIVA WHERE CDOPERADOR = ? AND DSENDERECO = ?"),
                                                 {operatorCode, addressKey(address)}));
    if (!until.isValid())
        return 0;
    const qint64 ms = QDateTime::currentDateTime().msecsTo(until);
    // Rounded up, so a wait is not reported as over too early: 1 ms left gives 1 s, 1500 ms gives
    // 2 s.
    return ms > 0 ? int((ms + 999) / 1000) : 0;
}

void recordLoginFailure(Db &db, const QString &operatorCode, const QString &address, const LoginThrottle &t)
{
    const QString addr = addressKey(address);
    const QDateTime now = QDateTime::currentDateTime();
    Transaction tx(db);
    // Counted in one statement, so two servers counting failures of the same pair at once
    // both count (the row stays locked to the second until the first commits).
    db.exec(
        QStringLiteral("INSERT INTO LOGINTENTATIVA (CDOPERADOR, DSENDERECO, NRFALHAS, DTULTFALHA) VALUES (?, ?, 1, ?) "
                       "ON CONFLICT (CDOPERADOR, DSENDERECO) DO UPDATE SET NRFALHAS = LOGINTENTATIVA.NRFALHAS + 1, "
                       "DTULTFALHA = EXCLUDED.DTULTFALHA"),
        {operatorCode, addr, db.timestamp(now)});
    // Read inside the same transaction, while the row is still locked, so the number includes this
    // failure and no later one.
    const int failures =
        db.scalar(QStringLiteral("SELECT NRFALHAS FROM LOGINTENTATIVA WHERE CDOPERADOR = ? AND DSENDERECO = ?"),
                  {operatorCode, addr})
            .toInt();
    QVariant until(db.timestamp(QDateTime()));
    if (failures >= t.freeFailures) {
        // With the defaults, failure 3 gives step 0 and 2 s, failure 4 gives 4 s, failure 10 gives
        // 2 << 7 = 256 s, and failure 11 would give 512 s but is capped at 300. The limit of 20
        // steps keeps the shift in range however high the count climbs.
        const int steps = std::min(failures - t.freeFailures, 20);
        const qint64 delay = std::min<qint64>(qint64(t.firstDelaySeconds) << steps, t.maxDelaySeconds);
        until = db.timestamp(now.addSecs(delay));
    }
    db.exec(QStringLiteral("UPDATE LOGINTENTATIVA SET DTLIBERA = ? WHERE CDOPERADOR = ? AND DSENDERECO = ?"),
            {until, operatorCode, addr});
    tx.commit();
}

void clearLoginFailures(Db &db, const QString &operatorCode, const QString &address)
{
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM LOGINTENTATIVA WHERE CDOPERADOR = ? AND DSENDERECO = ?"), {operatorCode, addressKey(address)});
    tx.commit();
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
        // One password check per request: a batch of logins would be a batch of guesses.
        if (ctx.inBatch)
            throw RpcFault(rpccode::InvalidRequest, QStringLiteral("Login não é aceito dentro de um lote de requisições: envie-o sozinho."));
        // Answers with the same text as a wrong password, and costs neither a password check nor a
        // counted failure.
        if (op.trimmed().isEmpty() || op.size() > 12)
            throw RpcFault(rpccode::NotAuthenticated, QStringLiteral("Operador ou senha inválidos."));
        Db &db = ctx.db();
        // Must match the form login() gives the code, since the throttle functions use it as they
        // get it.
        const QString key = op.trimmed().toUpper();
        // An attempt refused here is not recorded, so trying again during the wait does not
        // lengthen it.
        if (const int wait = loginWait(db, key, ctx.clientAddress); wait > 0)
            throw RpcFault(rpccode::NotAuthenticated,
                           QStringLiteral("Muitas tentativas de entrada com senha errada para o operador %1; tente novamente em %2 s.")
                               .arg(key).arg(wait));
        // Hashing is slow on purpose; it is not worth starting when nobody is left to read the
        // answer.
        if (clientGone())
            throw CallCancelled();
        const auto r = login(db, op, pw);
        if (!r) {
            // Unknown operators are counted like known ones, so the throttle does not show which
            // codes exist.
            recordLoginFailure(db, key, ctx.clientAddress);
            throw RpcFault(rpccode::NotAuthenticated, QStringLiteral("Operador ou senha inválidos."));
        }
        clearLoginFailures(db, key, ctx.clientAddress);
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
        // Ends only the session of this call; the operator's other sessions stay.
        logout(ctx.db(), ctx.tokenHash);
        return QStringLiteral("OK");
    });
}

} // namespace fsm::server
