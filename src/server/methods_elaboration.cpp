// Methods of the elaboration screen: the patterns of a cycle, the generation of the cycle
// days, and the cost-type list of the cost-product object.

#include "codes.h"
#include "core/layouts.h"
#include "cyclemenu.h"
#include "json.h"
#include "methods.h"
#include "rpc.h"
#include "storage.h"

namespace fsm::server {

namespace {

// Lists the patterns planned for one cycle, with their names, as a packet of rows. A pattern
// argument of 'T' lifts the pattern filter; another code narrows the answer to that pattern, and a
// pattern not planned for the cycle gives no rows.
Reply getServPadr(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetServPadr;
    Args a(params, L::ArgCount);
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QString cycle = codes::cycle(a.text(L::Cycle));
    Db &db = ctx.db();
    PacketWriter pw;
    pw.field("CDPADCICLO", PacketWriter::String, 5).field("NMPADCICLO", PacketWriter::String, 40);
    // The pattern is bound twice, once to compare and once to test for 'T'. The cast gives the
    // second parameter a type, since it stands against a literal and no column.
    auto q = db.query(QStringLiteral("SELECT C.CDSERVPADR, S.NMSERVPADR FROM CICLOSERVPADR C "
                                     "JOIN SERVPADR S ON S.CDSERVPADR = C.CDSERVPADR "
                                     "WHERE C.CDCARDCICLO = ? AND (C.CDSERVPADR = ? OR CAST(? AS VARCHAR(5)) = 'T') ORDER BY C.CDSERVPADR"),
                      {cycle, pattern, pattern});
    pw.rowsFrom(q.raw());
    return envelopeOk(pw.finish());
}

// Weekday (1 = Sunday) of cycle day n when day 001 falls on firstWeekday.
int weekdayOf(int firstWeekday, int n) { return (firstWeekday - 1 + n - 1) % 7 + 1; }

// Gera_Cardapio's answer: empty, a message key or an error text, in its place.
QJsonArray geraAnswer(const QString &message)
{
    return layout::answerWith<layout::Gera_Cardapio>(layout::Gera_Cardapio::Message, message);
}

// Brings the stored days in line with the cycle's length and first weekday: missing days are
// inserted, wrong weekdays corrected and surplus days removed. Running it again on an unchanged
// cycle writes nothing. Refusals come back as the answer's message, while database errors leave as
// exceptions for the registered wrapper.
Reply geraCardapio(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::Gera_Cardapio;
    Args a(params, L::ArgCount);
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QString op = a.text(L::Operator);
    constexpr auto answer = &geraAnswer;
    // The operator sent is only checked against the session; the rows are stamped with the
    // session's own code.
    if (const QString why = ctx.operatorMismatch(op); !why.isEmpty())
        return answer(why);
    Db &db = ctx.db();
    // Opened before the checks, so that they and the writes share one transaction. An early return
    // leaves without a commit.
    Transaction tx(db);
    int days = 0, firstWeekday = 1;
    {
        auto q = db.query(QStringLiteral("SELECT NRDIASCICLO, NRDIASEMINI FROM CARDCICLO WHERE CDCARDCICLO = ?"), {cycle});
        if (!q.next())
            return answer(QStringLiteral("Ciclo_NAO_CAD"));
        days = int(q.integer(0));
        firstWeekday = int(q.integer(1));
    }
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM CICLOSERVPADR WHERE CDCARDCICLO = ? AND CDSERVPADR = ?"),
                  {cycle, pattern}).toInt() == 0)
        return answer(QStringLiteral("SERV_NAO_CAD"));
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM CNFCICLO WHERE CDSERVPADR = ?"), {pattern}).toInt() == 0)
        return answer(QStringLiteral("NOT_CONFCARD"));
    // The upper limit matters because days are stored and compared as text: with three digits,
    // text order is also number order. The weekday range keeps the modulo in weekdayOf from
    // producing a value outside 1 to 7.
    if (days < 1 || days > 999 || firstWeekday < 1 || firstWeekday > 7)
        return answer(QStringLiteral("O ciclo %1 tem número de dias ou dia da semana inicial inválido.").arg(cycle));

    // Day text to stored weekday, read once so that the loop needs no query per day.
    QHash<QString, int> existing;
    {
        auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ?"),
                          {cycle, pattern});
        while (q.next())
            existing.insert(q.text(0), int(q.integer(1)));
    }
    const QVariant now = db.now();
    bool changed = false;
    for (int n = 1; n <= days; ++n) {
        const QString day = dayText(n);
        // With a first weekday of 6, day 3 gives (5 + 2) % 7 + 1 = 1, a Sunday.
        const int wd = weekdayOf(firstWeekday, n);
        auto it = existing.find(day);
        if (it == existing.end()) {
            db.exec(QStringLiteral("INSERT INTO CARDADIA (CDCARDCICLO, CDSERVPADR, NRCARDCICLO, NRDIASEMCICLO, CDOPERADOR, DTULTATU) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {cycle, pattern, day, wd, ctx.operatorCode, now});
            changed = true;
        } else if (it.value() != wd) {
            // Days whose weekday already matches keep their operator and time stamp. If the first
            // weekday moves from 1 to 2, day 007 goes from 7 to 1.
            db.exec(QStringLiteral("UPDATE CARDADIA SET NRDIASEMCICLO = ?, CDOPERADOR = ?, DTULTATU = ? "
                                   "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO = ?"),
                    {wd, ctx.operatorCode, now, cycle, pattern, day});
            changed = true;
        }
    }
    // Days past the cycle's length (it was shortened) go, unless they still hold dishes.
    const int dropped = db.exec(QStringLiteral(
        "DELETE FROM CARDADIA WHERE CDCARDCICLO = ? AND CDSERVPADR = ? AND NRCARDCICLO > ? "
        "AND NOT EXISTS (SELECT 1 FROM COMPCARDCICLO C WHERE C.CDCARDCICLO = CARDADIA.CDCARDCICLO "
        "AND C.CDSERVPADR = CARDADIA.CDSERVPADR AND C.NRCARDCICLO = CARDADIA.NRCARDCICLO)"),
        {cycle, pattern, dayText(days)});
    if (changed || dropped > 0)
        tx.commit();
    else
        tx.rollback();
    // An empty message means success, also when nothing had to change.
    return answer(QString());
}

Reply listaTipoCusto(CallContext &ctx, const QJsonArray &params)
{
    Args a(params, 0, 1);   // some clients send their connection's name; it is not needed
    PacketWriter pw;
    pw.field("NRTIPOCUSTO", PacketWriter::Integer).field("NMTIPOCUSTO", PacketWriter::String, 40);
    // NRTIPOCUSTO settles ties in NRORDEM, so the list keeps a fixed order.
    auto q = ctx.db().query(QStringLiteral("SELECT NRTIPOCUSTO, NMTIPOCUSTO FROM TIPOCUSTO ORDER BY NRORDEM, NRTIPOCUSTO"));
    pw.rowsFrom(q.raw());
    return envelopeOk(pw.finish());
}

} // namespace

void registerElaborationMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("GetServPadr"), getServPadr);
    // Two sessions can both find a day missing and insert it; the loser's unique violation becomes
    // a message to try again. Catching it out here means geraCardapio's transaction has already
    // ended by unwinding. Other database errors pass on unchanged.
    t.add(kCicloCard, QStringLiteral("Gera_Cardapio"), [](CallContext &ctx, const QJsonArray &params) -> Reply {
        try {
            return geraCardapio(ctx, params);
        } catch (const DbError &e) {
            if (!e.uniqueViolation)
                throw;
            // Another session made the same days at the same moment (PostgreSQL).
            return geraAnswer(QStringLiteral("Os dias deste ciclo estão sendo gerados por outro usuário. Tente novamente."));
        }
    });
    t.add(kCustProd, QStringLiteral("ListaTipoCusto"), listaTipoCusto);
}

} // namespace fsm::server
