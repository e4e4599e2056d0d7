/*
 * Reads one cycle menu from the database into plain structs for display. readCycleMenu runs three
 * queries in turn, for the pattern's dish types, the cycle's days and the cells, and the cells
 * reuse the labels built from the types, so the types must be read first. checkCyclePattern is a
 * separate test that gives the error text; readCycleMenu does not call it and answers empty lists
 * for an unknown cycle or pattern.
 */
#include "cyclemenu.h"
#include "storage.h"

#include <QHash>

namespace fsm::server {

// The width only pads, it does not cut: 1000 stays "1000".
QString dayText(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

QString dishTypeLabel(int order, const QString &code, const QString &name)
{
    // The code is padded or cut to exactly two characters, so the name starts at the sixth
    // character while the order has three digits: order 3, code "A" and name "ARROZ" give "003A
    // ARROZ".
    return QStringLiteral("%1").arg(order, 3, 10, QLatin1Char('0')) + code.leftJustified(2, QLatin1Char(' '), true) + name;
}

QString checkCyclePattern(Db &db, const QString &cycle, const QString &pattern)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM CARDCICLO WHERE CDCARDCICLO = ?"), {cycle}).toInt() == 0)
        return QStringLiteral("Ciclo não cadastrado.");
    // The pattern is looked up in the link table, so one that exists but is not tied to this cycle
    // gets the same error.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM CICLOSERVPADR WHERE CDCARDCICLO = ? AND CDSERVPADR = ?"),
                  {cycle, pattern}).toInt() == 0)
        return QStringLiteral("Padrão de ciclo não cadastrado.");
    return {};
}

CycleMenu readCycleMenu(Db &db, const QString &cycle, const QString &pattern)
{
    CycleMenu m;
    {
        // The left join keeps a slot whose dish type has no TIPOPRAT row; its name and the end of
        // its label are then empty.
        auto q = db.query(QStringLiteral("SELECT C.NRSEQCNFCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, T.NMTIPOPRAT FROM CNFCICLO C "
                                         "LEFT JOIN TIPOPRAT T ON T.CDTIPOPRAT = C.CDTIPOPRAT "
                                         "WHERE C.CDSERVPADR = ? ORDER BY C.NRORDCNFCICLO, C.NRSEQCNFCICLO"),
                          {pattern});
        while (q.next()) {
            DishTypeSlot s;
            s.seq = int(q.integer(0));
            s.order = int(q.integer(1));
            s.code = q.text(2);
            s.name = q.text(3);
            s.label = dishTypeLabel(s.order, s.code, s.name);
            m.types.append(s);
        }
    }
    {
        auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO, CDOPERADOR, DTULTATU FROM CARDADIA "
                                         "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? ORDER BY NRCARDCICLO"),
                          {cycle, pattern});
        while (q.next())
            m.days.append(CycleDay{q.text(0), int(q.integer(1)), q.text(2), q.dateTime(3)});
    }
    {
        auto q = db.query(QStringLiteral("SELECT C.NRCARDCICLO, C.NRSEQCARDCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, "
                                         "C.CDFILAUXPRAT, C.CDPRATO, P.NMPRATO, C.VRPECONSCARDCICLO FROM COMPCARDCICLO C "
                                         "LEFT JOIN PRATO P ON P.CDFILAUXPRAT = C.CDFILAUXPRAT AND P.CDPRATO = C.CDPRATO "
                                         "WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? ORDER BY C.NRCARDCICLO, C.NRORDCNFCICLO"),
                          {cycle, pattern});
        // Only an estimate to avoid regrowing the list; a menu with several dishes per slot or
        // with empty slots still works.
        m.cells.reserve(m.days.size() * std::max<qsizetype>(1, m.types.size()));
        // Labels repeat on every day: make each once and share it.
        QHash<QString, QString> labels;
        // The key holds order and code because the label depends on both; the bar keeps order 1
        // with code "2A" apart from order 12 with code "A".
        for (const DishTypeSlot &s : m.types)
            labels.insert(QString::number(s.order) + QLatin1Char('|') + s.code, s.label);
        while (q.next()) {
            MenuCell c;
            c.day = q.text(0);
            c.seq = int(q.integer(1));
            c.order = int(q.integer(2));
            c.typeCode = q.text(3);
            const QString key = QString::number(c.order) + QLatin1Char('|') + c.typeCode;
            auto l = labels.constFind(key);
            // The extra query runs once per unknown key: the label is then stored, so the same
            // type on later days finds it in the hash.
            if (l == labels.constEnd()) {
                // A dish type no longer configured for the pattern: its name from TIPOPRAT.
                const QString name = db.scalar(QStringLiteral("SELECT NMTIPOPRAT FROM TIPOPRAT WHERE CDTIPOPRAT = ?"),
                                               {c.typeCode}).toString();
                l = labels.insert(key, dishTypeLabel(c.order, c.typeCode, name));
            }
            c.label = l.value();
            c.filAux = q.text(4);
            c.prato = q.text(5);
            c.dishName = q.text(6);
            // A null percentage leaves percent unset, so that it can be told from a recorded 0.
            if (!q.isNull(7))
                c.percent = q.real(7);
            m.cells.append(std::move(c));
        }
    }
    return m;
}

} // namespace fsm::server
