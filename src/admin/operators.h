#pragma once
// Operators and their sessions, as the administrator keeps them: an operator with a
// password hashed as the server's login checks it, restricted to his branch or not, and
// the sessions the servers hold (SESSAO), listed and ended. Each function answers an empty
// text on success, or what went wrong in words for the administrator.

#include <QDateTime>
#include <QList>
#include <QString>

namespace fsm::server {
class Db;
}

namespace fsm::admin {

constexpr int kMinPasswordLength = 8;

// Why a password cannot be used ("" when it can).
QString passwordProblem(const QString &password);

struct NewOperator {
    QString code, name, branch;
    bool restricted = false;
};
QString createOperator(server::Db &db, const NewOperator &op, const QString &password);
// Sets a new password and ends the operator's sessions (a password is reset when it leaked).
QString setPassword(server::Db &db, const QString &code, const QString &password, int *sessionsEnded = nullptr);
// Restricts the operator to a branch (which becomes his branch), or lets him see every branch again.
QString restrictOperator(server::Db &db, const QString &code, const QString &branch);
QString unrestrictOperator(server::Db &db, const QString &code);

struct OperatorRow {
    QString code, name, branch;
    bool restricted = false;
    int sessions = 0; // open sessions
};
QList<OperatorRow> listOperators(server::Db &db);

struct SessionRow {
    QString id; // the first characters of the token's hash: enough to name it
    QString operatorCode;
    QDateTime created, expires;
};
constexpr int kSessionIdLength = 12;
QList<SessionRow> listSessions(server::Db &db, const QString &operatorCode = {});
// Ends the session whose id starts with idPrefix (at least 8 characters, naming one session).
QString endSession(server::Db &db, const QString &idPrefix);
// Ends every open session of an operator; *ended says how many.
QString endOperatorSessions(server::Db &db, const QString &operatorCode, int *ended);

} // namespace fsm::admin
