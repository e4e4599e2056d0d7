#pragma once
// Operators' passwords (Argon2id through libsodium) and sessions: random tokens that the
// client keeps, stored only as their hash in SESSAO with an expiry, so several server
// processes on one database share them.

#include <QString>
#include <optional>

namespace fsm::server {

class Db;
class MethodTable;

QString hashPassword(const QString &password);          // crypto_pwhash_str (Argon2id)
bool verifyPassword(const QString &hash, const QString &password);
quint64 passwordChecksMade();                           // verifyPassword calls of this process

// Wrong passwords per (operator, client address): the first few are free, then each one
// more makes the next check wait, doubling up to a cap. Rows of LOGINTENTATIVA.
struct LoginThrottle {
    int freeFailures = 3;
    int firstDelaySeconds = 2;
    int maxDelaySeconds = 300;
};
// Seconds the pair must still wait before a password is checked; 0 when it may try.
int loginWait(Db &db, const QString &operatorCode, const QString &address);
void recordLoginFailure(Db &db, const QString &operatorCode, const QString &address, const LoginThrottle &t = {});
void clearLoginFailures(Db &db, const QString &operatorCode, const QString &address);

struct SessionInfo {
    QString operatorCode;
    QString operatorName;
    QString branch;            // the operator's own branch
    bool restricted = false;   // the operator works on that branch only
    QString tokenHash;
};

struct LoginResult {
    QString token;
    SessionInfo info;
};

constexpr int kSessionHours = 12;

// nullopt when the operator is unknown or the password does not match.
std::optional<LoginResult> login(Db &db, const QString &operatorCode, const QString &password);
// nullopt for a missing, unknown or expired token.
std::optional<SessionInfo> findSession(Db &db, const QString &token);
void logout(Db &db, const QString &tokenHash);
QString tokenHashOf(const QString &token);

// Session.Login and Session.Logout.
void registerSessionMethods(MethodTable &t);

} // namespace fsm::server
