/*
 * Keeps the OPERADOR rows and the SESSAO rows that belong to them. Input is first brought to one
 * form and checked, then a Transaction covers the lookups and writes, and a refusal returns before
 * commit with nothing written. The listing functions read without a Transaction and count or show
 * just the sessions whose DTEXPIRA is still ahead of db.now(). A listed session id is the start of
 * a token hash, which endSession takes back as a prefix.
 */
#include "operators.h"

#include "server/codes.h"
#include "server/json.h"
#include "server/session.h"
#include "server/storage.h"

#include <QRegularExpression>

namespace fsm::admin {

using server::Db;
using server::Transaction;

namespace {

// The one form in which a code is stored and looked up: " op1 " and "OP1" name the same row. A
// lookup that skipped it would miss operators typed in small letters.
QString operatorKey(const QString &code)
{
    return code.trimmed().toUpper();
}

bool operatorExists(Db &db, const QString &code)
{
    return !db.scalar(QStringLiteral("SELECT 1 FROM OPERADOR WHERE CDOPERADOR = ?"), {code}).isNull();
}

bool branchExists(Db &db, const QString &branch)
{
    return !db.scalar(QStringLiteral("SELECT 1 FROM FILIAL WHERE CDFILIAL = ?"), {branch}).isNull();
}

QString noBranch(const QString &branch)
{
    return QStringLiteral("A filial %1 não existe; importe as filiais antes (fsm-admin import).").arg(branch);
}

QString noOperator(const QString &code)
{
    return QStringLiteral("O operador %1 não existe.").arg(code);
}

} // namespace

// Checks run from cheapest to dearest and the first failure is the answer. Length counts UTF-16
// units, so a character outside the basic plane counts as two.
QString passwordProblem(const QString &password)
{
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("A senha deve ter ao menos %1 caracteres.").arg(kMinPasswordLength);
    if (password.trimmed() != password)
        return QStringLiteral("A senha não pode começar nem terminar com espaço.");
    // Tabs and line breaks at the ends already failed the trim test; this catches those inside the
    // text.
    for (QChar c : password)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("A senha não pode ter caracteres de controle.");
    return {};
}

// Checks that need no database come first, then the branch and the duplicate code are looked up in
// the same transaction as the INSERT.
QString createOperator(Db &db, const NewOperator &op, const QString &password)
{
    const QString code = operatorKey(op.code);
    // the login takes up to 12 characters and compares in capitals
    static const QRegularExpression valid(QStringLiteral("^[A-Z0-9_.-]{1,12}$"));
    // "op.1" becomes "OP.1" and passes; "OP 1" fails on the inner space. The message quotes at
    // most 20 characters of what was typed.
    if (!valid.match(code).hasMatch())
        return QStringLiteral("Código de operador inválido \"%1\": de 1 a 12 letras, algarismos, '.', '_' ou '-'.")
            .arg(op.code.left(20));
    const QString name = op.name.trimmed();
    if (name.isEmpty() || name.size() > 40)
        return QStringLiteral("O nome do operador deve ter de 1 a 40 caracteres.");
    // restrictOperator passes its branch through the same function, so both look in FILIAL with
    // the same form of the code.
    const QString branch = server::codes::branch(op.branch);
    if (const QString why = passwordProblem(password); !why.isEmpty())
        return why;
    // Hashed before the transaction opens, so the transaction spans database calls alone.
    const QString hash = server::hashPassword(password);
    Transaction tx(db);
    if (!branchExists(db, branch))
        return noBranch(branch);
    if (operatorExists(db, code))
        return QStringLiteral("O operador %1 já existe (para trocar a senha: fsm-admin operator password %1).")
            .arg(code);
    db.exec(
        QStringLiteral(
            "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDFILIAL, IDMODUFILI, DSSENHAHASH) VALUES (?, ?, ?, ?, ?)"),
        {code, name, branch, op.restricted ? QStringLiteral("S") : QStringLiteral("N"), hash});
    tx.commit();
    return {};
}

// The new hash, the end of the sessions and the cleared tries are committed together: the old
// password's sessions cannot outlive it by a half-done change.
QString setPassword(Db &db, const QString &codeText, const QString &password, int *sessionsEnded)
{
    const QString code = operatorKey(codeText);
    if (const QString why = passwordProblem(password); !why.isEmpty())
        return why;
    const QString hash = server::hashPassword(password);
    Transaction tx(db);
    // The count of updated rows doubles as the existence test; 0 means that no operator has this
    // code.
    if (db.exec(QStringLiteral("UPDATE OPERADOR SET DSSENHAHASH = ? WHERE CDOPERADOR = ?"), {hash, code}) == 0)
        return noOperator(code);
    // No condition on DTEXPIRA, so the count also takes in expired rows still in the table.
    const int ended = db.exec(QStringLiteral("DELETE FROM SESSAO WHERE CDOPERADOR = ?"), {code});
    // a new password clears the wrong tries counted against the old one
    db.exec(QStringLiteral("DELETE FROM LOGINTENTATIVA WHERE CDOPERADOR = ?"), {code});
    tx.commit();
    // Written after the commit, so the caller's variable keeps its value when the change is
    // refused.
    if (sessionsEnded)
        *sessionsEnded = ended;
    return {};
}

// One UPDATE sets the branch and the flag, so an operator is not left restricted to his former
// branch.
QString restrictOperator(Db &db, const QString &codeText, const QString &branchText)
{
    const QString code = operatorKey(codeText);
    const QString branch = server::codes::branch(branchText);
    Transaction tx(db);
    if (!branchExists(db, branch))
        return noBranch(branch);
    if (db.exec(QStringLiteral("UPDATE OPERADOR SET CDFILIAL = ?, IDMODUFILI = 'S' WHERE CDOPERADOR = ?"),
                {branch, code})
        == 0)
        return noOperator(code);
    tx.commit();
    return {};
}

// CDFILIAL is left alone: the operator keeps his branch and loses just the restriction.
QString unrestrictOperator(Db &db, const QString &codeText)
{
    const QString code = operatorKey(codeText);
    Transaction tx(db);
    if (db.exec(QStringLiteral("UPDATE OPERADOR SET IDMODUFILI = 'N' WHERE CDOPERADOR = ?"), {code}) == 0)
        return noOperator(code);
    tx.commit();
    return {};
}

QList<OperatorRow> listOperators(Db &db)
{
    QList<OperatorRow> out;
    // The subquery gives 0 for an operator without open sessions; a plain join would drop him from
    // the list.
    auto q =
        db.query(QStringLiteral("SELECT O.CDOPERADOR, O.NMOPERADOR, O.CDFILIAL, O.IDMODUFILI, "
                                "(SELECT COUNT(*) FROM SESSAO S WHERE S.CDOPERADOR = O.CDOPERADOR AND S.DTEXPIRA > ?) "
                                "FROM OPERADOR O ORDER BY O.CDOPERADOR"),
                 {db.now()});
    while (q.next())
        out << OperatorRow{q.text(0), q.text(1), q.text(2), q.text(3) == QLatin1String("S"), int(q.integer(4))};
    return out;
}

QList<SessionRow> listSessions(Db &db, const QString &operatorCode)
{
    QList<SessionRow> out;
    const QString op = operatorKey(operatorCode);
    // An empty code, or one of blanks alone, lists the sessions of all operators; an unknown code
    // gives an empty list, not an error.
    auto q = op.isEmpty()
                 ? db.query(QStringLiteral(
                                "SELECT DSTOKENHASH, CDOPERADOR, DTCRIACAO, DTEXPIRA FROM SESSAO WHERE DTEXPIRA > ? "
                                "ORDER BY DTCRIACAO, CDOPERADOR"),
                            {db.now()})
                 : db.query(QStringLiteral(
                                "SELECT DSTOKENHASH, CDOPERADOR, DTCRIACAO, DTEXPIRA FROM SESSAO WHERE DTEXPIRA > ? "
                                "AND CDOPERADOR = ? ORDER BY DTCRIACAO, CDOPERADOR"),
                            {db.now(), op});
    while (q.next())
        out << SessionRow{q.text(0).left(kSessionIdLength), q.text(1), q.dateTime(2), q.dateTime(3)};
    return out;
}

// Refuses a prefix that names no session or several, and deletes nothing then.
QString endSession(Db &db, const QString &idPrefix)
{
    const QString id = idPrefix.trimmed().toLower();
    // The 12 characters shown by listSessions pass, and so does a whole hash of 64.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{8,64}$"));
    if (!hex.match(id).hasMatch())
        return QStringLiteral("Sessão inválida \"%1\": use o código da lista de sessões (ao menos 8 caracteres).")
            .arg(idPrefix.left(70));
    Transaction tx(db);
    QStringList hashes;
    {
        // Compares as many leading characters as were given: for "3fa94c01" the first 8 of
        // DSTOKENHASH. The block ends the query before the DELETE runs.
        auto q = db.query(QStringLiteral("SELECT DSTOKENHASH FROM SESSAO WHERE SUBSTR(DSTOKENHASH, 1, ?) = ?"),
                          {int(id.size()), id});
        while (q.next())
            hashes << q.text(0);
    }
    if (hashes.isEmpty())
        return QStringLiteral("Nenhuma sessão com o código %1.").arg(id);
    if (hashes.size() > 1)
        return QStringLiteral("O código %1 é de %2 sessões; dê mais caracteres.").arg(id).arg(hashes.size());
    // Deletes by the full hash just read, not by the prefix, so exactly the session found is
    // meant.
    db.exec(QStringLiteral("DELETE FROM SESSAO WHERE DSTOKENHASH = ?"), {hashes.first()});
    tx.commit();
    return {};
}

QString endOperatorSessions(Db &db, const QString &operatorCode, int *ended)
{
    const QString code = operatorKey(operatorCode);
    Transaction tx(db);
    // An operator without sessions is a success with a count of 0, so an unknown code has to be
    // told apart by its own lookup.
    if (!operatorExists(db, code))
        return noOperator(code);
    *ended = db.exec(QStringLiteral("DELETE FROM SESSAO WHERE CDOPERADOR = ?"), {code});
    tx.commit();
    return {};
}

} // namespace fsm::admin
