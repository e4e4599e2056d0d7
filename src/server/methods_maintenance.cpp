// Maintenance of the cycle menu: deleting the dishes of a range of days, importing the
// days of another cycle, and updating the branches' dated menus of a month from the cycle,
// with the log of what could not be updated.

#include "codes.h"
#include "core/layouts.h"
#include "json.h"
#include "methods.h"
#include "methods_tools.h"
#include "rpc.h"
#include "storage.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>
#include <cstdio>
#include <map>
#include <vector>

namespace fsm::server {

using namespace tools;

namespace {

const QString kOk = QStringLiteral("OK");

// The common checks of a cycle and pattern a maintenance method works on; empty when fine.
QString checkCycleDays(Db &db, const QString &cycle, const QString &pattern, int *days)
{
    if (cycle.isEmpty())
        return QStringLiteral("Ciclo deve ser informado.");
    if (!findCycle(db, cycle))
        return QStringLiteral("Ciclo %1 não cadastrado.").arg(cycle);
    if (pattern.isEmpty())
        return QStringLiteral("Padrão de ciclo deve ser informado.");
    if (!patternPlanned(db, cycle, pattern))
        return QStringLiteral("Padrão de ciclo %1 não cadastrado para o ciclo %2.").arg(pattern, cycle);
    *days = lastDay(db, cycle, pattern);
    if (*days == 0)
        return QStringLiteral("Os dias do ciclo %1 ainda não foram gerados para o padrão %2.").arg(cycle, pattern);
    return {};
}

// ---- DelCardCiclo ----------------------------------------------------------------------

Reply delCardCiclo(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::DelCardCiclo;
    Args a(params, L::ArgCount);
    const QString cycle = codes::cycle(a.text(L::Cycle));
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const qint64 first = a.integer(L::FirstDay);
    const qint64 last = a.integer(L::LastDay);
    Db &db = ctx.db();
    int days = 0;
    if (QString why = checkCycleDays(db, cycle, pattern, &days); !why.isEmpty())
        return why;
    if (first < 1 || first > days)
        return QStringLiteral("Ciclo inicial não existe.");
    if (last < 1 || last > days)
        return QStringLiteral("Ciclo final não existe.");
    if (last < first)
        return QStringLiteral("Ciclo inicial deve ser menor que o ciclo final.");

    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                           "AND NRCARDCICLO >= ? AND NRCARDCICLO <= ?"),
            {cycle, pattern, dayText(int(first)), dayText(int(last))});
    CellWriter(db, cycle, pattern, ctx.operatorCode).touchDays(int(first), int(last));
    tx.commit();
    return kOk;
}

// ---- ImpCardCiclo ----------------------------------------------------------------------

Reply impCardCiclo(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::ImpCardCiclo;
    Args a(params, L::ArgCount);
    const QString srcCycle = codes::cycle(a.text(L::SourceCycle));
    const QString srcPattern = codes::pattern(a.text(L::SourcePattern));
    const QString dstCycle = codes::cycle(a.text(L::TargetCycle));
    const QString dstPattern = codes::pattern(a.text(L::TargetPattern));
    const QString firstText = a.text(L::SourceFirst).trimmed();
    const QString lastText = a.text(L::SourceLast).trimmed();
    const qint64 dstFirst = a.integer(L::TargetFirst);
    const QString mode = a.text(L::Mode).trimmed().toUpper();
    Db &db = ctx.db();

    int srcDays = -1, dstDays = 0;
    if (QString why = checkCycleDays(db, srcCycle, srcPattern, &srcDays); !why.isEmpty())
        return srcDays == 0 ? QStringLiteral("O ciclo de origem %1 não tem dias no padrão de ciclo %2: não há cardápio "
                                             "para importar.").arg(srcCycle, srcPattern)
                            : why;
    if (QString why = checkCycleDays(db, dstCycle, dstPattern, &dstDays); !why.isEmpty())
        return why;
    if (mode != QLatin1String("A") && mode != QLatin1String("S"))
        return QStringLiteral("Modo de importação inválido: use A (acrescentar) ou S (sobrepor).");
    const int first = dayNumber(firstText);
    const int last = lastText.isEmpty() ? first : dayNumber(lastText);
    if (first == 0)
        return QStringLiteral("Ciclo inicial não existe.");
    if (last == 0)
        return QStringLiteral("Ciclo final não existe.");
    if (last < first)
        return QStringLiteral("Ciclo inicial deve ser menor que o ciclo final.");
    if (dstFirst < 1 || dstFirst > dstDays)
        return QStringLiteral("Nº do ciclo de destino %1 não existe.").arg(dstFirst);
    const int count = last - first + 1;
    if (last > srcDays || dstFirst + count - 1 > dstDays)
        return QStringLiteral("PerOri_Maior");
    const int shift = int(dstFirst) - first;
    if (srcCycle == dstCycle && srcPattern == dstPattern && shift == 0)
        return QStringLiteral("Intervalo informado não pode compreender o Nº. do Ciclo de destino.");

    // The source is read whole before anything is written: with the same cycle and pattern
    // the target days may overlap the source days. Within one pattern each dish keeps its
    // column; between patterns it goes to the column of its dish type, which must be one.
    const QList<Column> srcColumns = patternColumns(db, srcPattern);
    const QList<Column> dstColumns = patternColumns(db, dstPattern);
    const bool samePattern = srcPattern == dstPattern;
    struct Landing { int day; Column column; CellDish dish; };
    std::vector<Landing> landings;
    {
        auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRSEQCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, "
                                         "VRPECONSCARDCICLO FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                         "AND NRCARDCICLO >= ? AND NRCARDCICLO <= ? "
                                         "ORDER BY NRCARDCICLO, NRORDCNFCICLO, NRSEQCARDCICLO"),
                          {srcCycle, srcPattern, dayText(first), dayText(last)});
        while (q.next()) {
            CellDish d{dayNumber(q.text(0)), int(q.integer(1)), int(q.integer(2)), q.text(3), q.text(4), q.text(5),
                       q.isNull(6) ? std::nullopt : std::optional<double>(q.real(6))};
            const Column *target = nullptr;
            if (samePattern) {
                for (const Column &c : dstColumns)
                    if (c.ord == d.ord && c.type == d.type)
                        target = &c;
            } else {
                QString why;
                target = columnOfType(dstColumns, d.type, dstPattern, &why);
                if (why.isEmpty())
                    columnOfType(srcColumns, d.type, srcPattern, &why);   // two source columns into one cell
                if (!why.isEmpty())
                    return why;
            }
            if (target)   // else the target pattern has no column of this dish type
                landings.push_back(Landing{d.day + shift, *target, d});
        }
    }

    Transaction tx(db);
    CellWriter w(db, dstCycle, dstPattern, ctx.operatorCode);
    const int dstLast = int(dstFirst) + count - 1;
    if (mode == QLatin1String("S")) {
        for (int day = int(dstFirst); day <= dstLast; ++day)
            w.clearDay(day);
    }
    int keptOccupied = 0;   // "A" leaves the cells that hold a dish alone
    for (const Landing &l : landings) {
        if (mode == QLatin1String("A") && w.occupied(l.day, l.column)) {
            ++keptOccupied;
            continue;
        }
        w.put(l.day, l.column, l.dish.filAux, l.dish.prato, l.dish.percent);
    }
    // Nothing written: the transaction rolls back and the target stays as it was.
    if (w.added() == 0 && keptOccupied > 0)
        return QStringLiteral("Todas as células dos dias de destino que receberiam pratos da origem já têm prato: "
                              "nada foi importado. Para substituir os pratos, use Sobrepor.");
    if (w.added() == 0)
        return QStringLiteral("N_Insert");
    w.touchDays(int(dstFirst), dstLast);
    tx.commit();
    return kOk;
}

// ---- SetCriaCardCiclo ------------------------------------------------------------------

// The branch list in the forms the update screen sends: "_0001_0002_" (all branches),
// "0007" (the user's own branch) or the list search's text of the chosen codes (any
// separators, quotes allowed). "T" alone means every branch.
QStringList parseBranchList(Db &db, const QString &text)
{
    QStringList out;
    if (text.trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0) {
        auto q = db.query(QStringLiteral("SELECT CDFILIAL FROM FILIAL ORDER BY CDFILIAL"));
        while (q.next())
            out << q.text(0);
        return out;
    }
    static const QRegularExpression sep(QStringLiteral("[^0-9A-Za-z]+"));
    QSet<QString> seen;
    for (const QString &part : text.split(sep, Qt::SkipEmptyParts)) {
        const QString b = codes::branch(part);
        if (!seen.contains(b)) {
            seen.insert(b);
            out << b;
        }
    }
    return out;
}

// A cycle's menu laid out as dated-menu columns. Each dish-type column of the pattern gets
// as many menu columns as its fullest cell in the cycle holds dishes (at least one), so a
// dish type keeps the same menu column on every date; with one dish per cell the menu
// column is the pattern's column number.
struct MonthLayout {
    // the codes in UTF-8 as the rows are written, each encoded once for every date
    struct Dish { int column; QByteArray type, filAux, prato; std::optional<double> percent; };
    int days = 0;
    std::vector<std::vector<Dish>> byDay;   // index day - 1

    void load(Db &db, const QString &cycle, const QString &pattern, int cycleDays)
    {
        days = cycleDays;
        byDay.assign(size_t(days), {});
        struct Raw { int day, ord; Dish d; };
        std::vector<Raw> raw;
        std::map<int, int> widths;   // column of the pattern -> menu columns it needs
        for (const Column &c : patternColumns(db, pattern))
            widths[c.ord] = 1;
        auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRORDCNFCICLO, CDTIPOPRAT, CDFILAUXPRAT, CDPRATO, VRPECONSCARDCICLO "
                                         "FROM COMPCARDCICLO WHERE CDCARDCICLO = ? AND CDSERVPADR = ? "
                                         "ORDER BY NRCARDCICLO, NRORDCNFCICLO, NRSEQCARDCICLO"),
                          {cycle, pattern});
        int curDay = -1, curOrd = -1, inCell = 0;
        while (q.next()) {
            const int day = dayNumber(q.text(0));
            if (day < 1 || day > days)
                continue;
            const int ord = int(q.integer(1));
            inCell = (day == curDay && ord == curOrd) ? inCell + 1 : 1;
            curDay = day;
            curOrd = ord;
            int &s = widths[ord];
            s = std::max(s, inCell);
            raw.push_back(Raw{day, ord, Dish{inCell, q.text(2).toUtf8(), q.text(3).toUtf8(), q.text(4).toUtf8(),
                                             q.isNull(5) ? std::nullopt : std::optional<double>(q.real(5))}});
        }
        std::map<int, int> base;
        int next = 0;
        for (const auto &[ord, n] : widths) {
            base[ord] = next;
            next += n;
        }
        for (Raw &r : raw) {
            r.d.column = base[r.ord] + r.d.column;
            byDay[size_t(r.day - 1)].push_back(std::move(r.d));
        }
    }
};

struct LogEntry {
    QString branch, service;
    QDate date;
    QString text;
};

struct ServiceRow {
    QString branch, service, cycle;
    QDate start;
};

// Stores the log rows under a new list number, in one transaction, with their maker.
QString writeLog(CallContext &ctx, Db &db, const std::vector<LogEntry> &log, const QVariant &now)
{
    Transaction tx(db);
    const QString list = QStringLiteral("%1").arg(db.nextNumber(QStringLiteral("LOGATUCICLO")), 10, 10, QLatin1Char('0'));
    BulkInsert bi(db, QStringLiteral("LOGATUCICLO"),
                  {QStringLiteral("NRLISTA"), QStringLiteral("NRSEQLOG"), QStringLiteral("CDFILIAL"), QStringLiteral("CDSERVFILI"),
                   QStringLiteral("DTCARDAPIO"), QStringLiteral("DSLOG"), QStringLiteral("CDOPERADOR"), QStringLiteral("DTULTATU")});
    int seq = 0;
    const QVariant noText(QMetaType::fromType<QString>());
    for (const LogEntry &e : log)
        bi.add({list, ++seq, e.branch, e.service.isEmpty() ? noText : QVariant(e.service),
                e.date.isValid() ? QVariant(e.date) : QVariant(QMetaType::fromType<QDate>()), e.text.left(255),
                ctx.operatorCode, now});
    bi.finish();
    tx.commit();
    return list;
}

// The hold of one monthly update on the branch services it writes, as rows of TRAVAATUCARD,
// so that a second update of the same services (in this server or another one on the
// database) is told so instead of writing the same dated menus at once. A hold expires a
// while after its last commit, for an update whose server died; release() ends it.
class UpdateHold {
public:
    static constexpr int kExpirySeconds = 600;

    explicit UpdateHold(Db &db) : m_db(db), m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

    // Empty when every service is held for this update, else the text to answer.
    QString take(const std::vector<ServiceRow> &services, const QString &op)
    {
        // Read first: a running update's hold is seen without waiting for the write lock it may hold.
        for (const ServiceRow &s : services)
            if (QString busy = heldBy(s); !busy.isEmpty())
                return busy;
        try {
            Transaction tx(m_db);
            const QVariant now = m_db.now();
            m_db.exec(QStringLiteral("DELETE FROM TRAVAATUCARD WHERE DTEXPIRA <= ?"), {now});
            const QVariant expiry = m_db.timestamp(QDateTime::currentDateTime().addSecs(kExpirySeconds));
            for (const ServiceRow &s : services)
                m_db.exec(QStringLiteral("INSERT INTO TRAVAATUCARD (CDFILIAL, CDSERVFILI, DSTRAVA, CDOPERADOR, DTINICIO, DTEXPIRA) "
                                         "VALUES (?, ?, ?, ?, ?, ?)"),
                          {s.branch, s.service, m_id, op, now, expiry});
            tx.commit();
        } catch (const DbError &e) {
            if (!e.uniqueViolation)
                throw;
            // Another update took one of them meanwhile.
            for (const ServiceRow &s : services)
                if (QString busy = heldBy(s); !busy.isEmpty())
                    return busy;
            return busyText(services.front().branch, services.front().service, {}, {});
        }
        m_held = true;
        return {};
    }

    // Inside each service's transaction: the update is alive.
    void renew()
    {
        if (m_held)
            m_db.exec(QStringLiteral("UPDATE TRAVAATUCARD SET DTEXPIRA = ? WHERE DSTRAVA = ?"),
                      {m_db.timestamp(QDateTime::currentDateTime().addSecs(kExpirySeconds)), m_id});
    }

    void release() noexcept
    {
        if (!m_held)
            return;
        m_held = false;
        try {
            m_db.rollback();
            Transaction tx(m_db);
            m_db.exec(QStringLiteral("DELETE FROM TRAVAATUCARD WHERE DSTRAVA = ?"), {m_id});
            tx.commit();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "fsm-server: SetCriaCardCiclo: a reserva %s não foi liberada (expira sozinha): %s\n",
                         qPrintable(m_id), e.what());
        }
    }

private:
    QString heldBy(const ServiceRow &s)
    {
        auto q = m_db.query(QStringLiteral("SELECT CDOPERADOR, DTINICIO FROM TRAVAATUCARD "
                                           "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTEXPIRA > ?"),
                            {s.branch, s.service, m_db.now()});
        if (!q.next())
            return {};
        return busyText(s.branch, s.service, q.text(0), q.dateTime(1));
    }

    static QString busyText(const QString &branch, const QString &service, const QString &op, const QDateTime &since)
    {
        QString who;
        if (!op.isEmpty())
            who = QStringLiteral(", iniciada por %1").arg(op);
        if (since.isValid())
            who += QStringLiteral(" às %1").arg(since.toString(QStringLiteral("HH:mm:ss")));
        return QStringLiteral("Outra atualização destes serviços está em andamento (filial %1, serviço %2%3). "
                              "Tente novamente quando ela terminar.").arg(branch, service, who);
    }

    Db &m_db;
    QString m_id;
    bool m_held = false;
};

Reply setCriaCardCiclo(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::SetCriaCardCiclo;
    Args a(params, L::ArgCount);
    const QString listText = a.text(L::Branches);
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QDate given = a.date(L::Month);
    const QString op = a.text(L::Operator);
    const QString flag = a.text(L::Replace).trimmed().toUpper();
    if (QString why = ctx.operatorMismatch(op); !why.isEmpty())
        return why;
    Db &db = ctx.db();

    if (flag != QLatin1String("S") && flag != QLatin1String("N"))
        return QStringLiteral("Indicador de substituição inválido: use S (substituir o cardápio do dia) ou N (manter).");
    if (pattern.isEmpty() || !patternExists(db, pattern))
        return QStringLiteral("Padrão de ciclo %1 não cadastrado.").arg(pattern);
    const QDate month(given.year(), given.month(), 1);
    const QDate monthEnd = month.addMonths(1).addDays(-1);
    const QDate today = QDate::currentDate();
    if (month <= QDate(today.year(), today.month(), 1))
        return QStringLiteral("Mês do cardápio para atualização deve ser maior que o mês atual.");
    const QStringList branches = parseBranchList(db, listText);
    if (branches.isEmpty())
        return QStringLiteral("Filial deve ser informada.");
    for (const QString &b : branches) {
        if (!branchExists(db, b))
            return QStringLiteral("Filial %1 não cadastrada.").arg(b);
        if (ctx.operatorRestricted && b != ctx.operatorBranch)
            return QStringLiteral("O operador %1 só pode atualizar o cardápio da filial %2.").arg(ctx.operatorCode, ctx.operatorBranch);
    }

    // The services to update, in the order of the list.
    QHash<QString, QList<ServiceRow>> servicesOf;
    {
        auto q = db.query(QStringLiteral("SELECT CDFILIAL, CDSERVFILI, CDCARDCICLO, DTINICICLO FROM FILISERVCICLO "
                                         "WHERE CDSERVPADR = ? ORDER BY CDFILIAL, CDSERVFILI"),
                          {pattern});
        while (q.next())
            servicesOf[q.text(0)].append(ServiceRow{q.text(0), q.text(1), q.text(2), q.date(3)});
    }

    std::map<QString, MonthLayout> menus;   // by cycle; every cycle the services follow, loaded once
    std::vector<LogEntry> log;
    const QVariant now = db.now();
    const QString monthText = month.toString(QStringLiteral("MM/yyyy"));
    const QStringList columns{QStringLiteral("CDFILIAL"), QStringLiteral("CDSERVFILI"), QStringLiteral("DTCARDAPIO"),
                              QStringLiteral("NRORDCNFMES"), QStringLiteral("CDTIPOPRAT"), QStringLiteral("CDFILAUXPRAT"),
                              QStringLiteral("CDPRATO"), QStringLiteral("VRPECONSCARDAPIO"), QStringLiteral("CDOPERADOR"),
                              QStringLiteral("DTULTATU")};
    std::vector<ServiceRow> written;   // services whose month is committed, in order
    const QByteArray opText = ctx.operatorCode.toUtf8(), nowText = BulkInsert::encoded(now);   // as the rows carry them

    std::vector<ServiceRow> all;
    for (const QString &b : branches)
        for (const ServiceRow &r : servicesOf.value(b))
            all.push_back(r);
    UpdateHold hold(db);
    if (!all.empty()) {
        if (QString busy = hold.take(all, ctx.operatorCode); !busy.isEmpty())
            return busy;
    }
    const auto releaseHold = qScopeGuard([&] { hold.release(); });

    // The log rows of an update that stops at service (bx, sx): the services after it were
    // not updated, the ones before were.
    auto stoppedAt = [&](qsizetype bx, qsizetype sx, const QString &branch, const QString &service) {
        for (qsizetype bj = bx; bj < branches.size(); ++bj) {
            const QList<ServiceRow> rest = servicesOf.value(branches.at(bj));
            for (qsizetype sj = bj == bx ? sx + 1 : 0; sj < rest.size(); ++sj)
                log.push_back({rest.at(sj).branch, rest.at(sj).service, {},
                               QStringLiteral("Cardápio do mês %1 não atualizado: a atualização parou na "
                                              "filial %2, serviço %3.").arg(monthText, branch, service)});
        }
        for (const ServiceRow &w : written)
            log.push_back({w.branch, w.service, {}, QStringLiteral("Cardápio do mês %1 atualizado.").arg(monthText)});
    };

    for (qsizetype bx = 0; bx < branches.size(); ++bx) {
        const QString &branch = branches.at(bx);
        const QList<ServiceRow> services = servicesOf.value(branch);
        if (services.isEmpty()) {
            log.push_back({branch, {}, {}, QStringLiteral("Filial sem serviço que siga o padrão de ciclo %1.").arg(pattern)});
            continue;
        }
        for (qsizetype sx = 0; sx < services.size(); ++sx) {
            const ServiceRow &s = services.at(sx);
            const size_t logBefore = log.size();   // this service's rows go if it fails
            try {
                auto mit = menus.find(s.cycle);
                if (mit == menus.end()) {
                    const auto c = findCycle(db, s.cycle);
                    if (!c || c->days < 1)
                        throw std::runtime_error(QStringLiteral("o ciclo %1 não está cadastrado.").arg(s.cycle).toStdString());
                    mit = menus.emplace(s.cycle, MonthLayout()).first;
                    mit->second.load(db, s.cycle, pattern, c->days);
                }
                const MonthLayout &menu = mit->second;
                Transaction tx(db);
                bool released = false;
                {
                    auto q = db.query(QStringLiteral("SELECT 1 FROM CARDAPIOLIB WHERE CDFILIAL = ? AND CDSERVFILI = ? "
                                                     "AND DTMESCARD >= ? AND DTMESCARD <= ?"),
                                      {s.branch, s.service, month, monthEnd});
                    released = q.next();
                }
                if (released) {
                    for (QDate d = month; d <= monthEnd; d = d.addDays(1))
                        log.push_back({s.branch, s.service, d,
                                       QStringLiteral("Mês %1 liberado: cardápio do dia não atualizado.").arg(monthText)});
                    continue;   // nothing written; the transaction rolls back
                }
                QSet<QDate> existing;   // with "N" a date that has a menu keeps it
                if (flag == QLatin1String("N")) {
                    auto q = db.query(QStringLiteral("SELECT DISTINCT DTCARDAPIO FROM CARDAPIO WHERE CDFILIAL = ? AND CDSERVFILI = ? "
                                                     "AND DTCARDAPIO >= ? AND DTCARDAPIO <= ?"),
                                      {s.branch, s.service, month, monthEnd});
                    while (q.next())
                        existing.insert(q.date(0));
                }
                // Which dates get the cycle's dishes, and which keep what they hold.
                std::vector<std::pair<QDate, int>> write;   // date, cycle day
                for (QDate d = month; d <= monthEnd; d = d.addDays(1)) {
                    if (d < s.start) {
                        log.push_back({s.branch, s.service, d,
                                       QStringLiteral("Data anterior ao início do ciclo no serviço (%1): cardápio do dia não atualizado.")
                                           .arg(s.start.toString(QStringLiteral("dd/MM/yyyy")))});
                        continue;
                    }
                    const qint64 off = s.start.daysTo(d) % menu.days;
                    const int day = int(off) + 1;
                    if (existing.contains(d)) {
                        log.push_back({s.branch, s.service, d, QStringLiteral("Cardápio do dia já existente: mantido.")});
                        continue;
                    }
                    if (menu.byDay[size_t(day - 1)].empty()) {
                        log.push_back({s.branch, s.service, d,
                                       QStringLiteral("Dia %1 do ciclo %2 sem pratos: cardápio do dia mantido.").arg(dayText(day), s.cycle)});
                        continue;
                    }
                    write.emplace_back(d, day);
                }
                if (flag == QLatin1String("S") && !write.empty()) {
                    const bool contiguous = write.back().first.toJulianDay() - write.front().first.toJulianDay() + 1
                                            == qint64(write.size());
                    if (contiguous) {
                        db.exec(QStringLiteral("DELETE FROM CARDAPIO WHERE CDFILIAL = ? AND CDSERVFILI = ? "
                                               "AND DTCARDAPIO >= ? AND DTCARDAPIO <= ?"),
                                {s.branch, s.service, write.front().first, write.back().first});
                    } else {
                        for (const auto &w : write)
                            db.exec(QStringLiteral("DELETE FROM CARDAPIO WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTCARDAPIO = ?"),
                                    {s.branch, s.service, w.first});
                    }
                }
                // Value by value, each repeated value encoded once: the month's rows are most of the
                // update's time.
                BulkInsert bi(db, QStringLiteral("CARDAPIO"), columns);
                const QByteArray branchText = s.branch.toUtf8(), serviceText = s.service.toUtf8();
                for (const auto &[date, day] : write) {
                    const QByteArray dateText = BulkInsert::encoded(date);
                    for (const MonthLayout::Dish &dish : menu.byDay[size_t(day - 1)]) {
                        bi.text(branchText).text(serviceText).text(dateText).integer(dish.column).text(dish.type)
                            .text(dish.filAux).text(dish.prato);
                        dish.percent ? bi.real(*dish.percent) : bi.null();
                        bi.text(opText).text(nowText).endRow();
                    }
                }
                bi.finish();
                hold.renew();
                tx.commit();
                written.push_back(s);
            } catch (const std::exception &e) {
                db.rollback();
                const QString why = QString::fromUtf8(e.what());
                if (written.empty())
                    return QStringLiteral("Erro ao atualizar o cardápio da filial %1, serviço %2: %3 Nenhum cardápio foi alterado.")
                        .arg(s.branch, s.service, why);
                // The services already written stay so: their log is kept, and it tells which
                // service failed, why, and which services were updated and which were not.
                log.resize(logBefore);
                // The reason's first line: the database's context lines would crowd the log out.
                log.push_back({s.branch, s.service, {},
                               QStringLiteral("Erro ao atualizar o cardápio do mês %1 (este serviço e os seguintes da lista "
                                              "não foram atualizados): %2").arg(monthText, why.section(QLatin1Char('\n'), 0, 0).simplified())});
                stoppedAt(bx, sx, s.branch, s.service);
                return writeLog(ctx, db, log, now);
            }
            // A client that went away stops the update at this commit; the log says how far it got.
            const bool more = sx + 1 < services.size() || bx + 1 < branches.size();
            if (more && clientGone()) {
                log.push_back({s.branch, s.service, {},
                               QStringLiteral("Atualização do mês %1 interrompida depois deste serviço: o cliente desconectou.")
                                   .arg(monthText)});
                stoppedAt(bx, sx, s.branch, s.service);
                const QString list = writeLog(ctx, db, log, now);
                std::fprintf(stderr, "fsm-server: SetCriaCardCiclo: cliente desconectou; %d serviço(s) atualizado(s) até a "
                             "filial %s, serviço %s; log %s\n", int(written.size()), qPrintable(s.branch), qPrintable(s.service),
                             qPrintable(list));
                return list;
            }
        }
    }
    if (log.empty())
        return QString();
    return writeLog(ctx, db, log, now);
}

// ---- DeletaLista -----------------------------------------------------------------------

Reply deletaLista(CallContext &ctx, const QJsonArray &params)
{
    Args a(params, layout::DeletaLista::ArgCount);
    const QString list = a.text(layout::DeletaLista::List).trimmed();
    Db &db = ctx.db();
    Transaction tx(db);
    // An operator restricted to his branch discards only the logs he made himself; one who
    // works on every branch discards any (a log without its maker's code included).
    if (ctx.operatorRestricted
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM LOGATUCICLO WHERE NRLISTA = ? "
                                    "AND (CDOPERADOR IS NULL OR CDOPERADOR <> ?)"),
                     {list, ctx.operatorCode}).toInt() > 0)
        return QStringLiteral("O log de atualização %1 foi gerado por outro operador: somente quem o gerou "
                              "ou um operador não restrito a uma filial pode excluí-lo.").arg(list);
    db.exec(QStringLiteral("DELETE FROM LOGATUCICLO WHERE NRLISTA = ?"), {list});
    tx.commit();
    return kOk;
}

// ---- GetResumoAtuCard ------------------------------------------------------------------

// What the branches' dated menus of a month hold for the services that follow a cycle with
// the pattern: the update screen reads it after a successful update to say what was written.
// Read only; the branch list takes the update's forms.
Reply getResumoAtuCard(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetResumoAtuCard;
    Args a(params, L::ArgCount);
    const QString pattern = codes::pattern(a.text(L::Pattern));
    const QDate given = a.date(L::Month);
    Db &db = ctx.db();
    const QStringList branches = parseBranchList(db, a.text(L::Branches));
    if (branches.isEmpty())
        return envelopeError(QStringLiteral("Filial deve ser informada."));
    for (const QString &b : branches)
        if (QString why = branchRefusal(ctx, b); !why.isEmpty())
            return envelopeError(why);
    const QDate month(given.year(), given.month(), 1);
    QVariantList values{pattern, month, month.addMonths(1).addDays(-1)};
    QStringList marks;
    for (const QString &b : branches) {
        values << b;
        marks << QStringLiteral("?");
    }
    auto q = db.query(QStringLiteral("SELECT COUNT(DISTINCT C.CDFILIAL), COUNT(DISTINCT C.DTCARDAPIO), COUNT(*) "
                                     "FROM CARDAPIO C JOIN FILISERVCICLO F "
                                     "ON F.CDFILIAL = C.CDFILIAL AND F.CDSERVFILI = C.CDSERVFILI "
                                     "WHERE F.CDSERVPADR = ? AND C.DTCARDAPIO >= ? AND C.DTCARDAPIO <= ? "
                                     "AND C.CDFILIAL IN (%1)").arg(marks.join(QStringLiteral(", "))),
                      values);
    QJsonObject counts{{QStringLiteral("filiais"), 0}, {QStringLiteral("datas"), 0}, {QStringLiteral("pratos"), 0}};
    if (q.next()) {
        counts[QStringLiteral("filiais")] = int(q.integer(0));
        counts[QStringLiteral("datas")] = int(q.integer(1));
        counts[QStringLiteral("pratos")] = int(q.integer(2));
    }
    return envelopeOk(counts);
}

} // namespace

void registerMaintenanceMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("DelCardCiclo"), delCardCiclo);
    t.add(kCicloCard, QStringLiteral("ImpCardCiclo"), impCardCiclo);
    t.add(kCicloCard, QStringLiteral("SetCriaCardCiclo"), setCriaCardCiclo);
    t.add(kCicloCard, QStringLiteral("DeletaLista"), deletaLista);
    t.add(kCicloCard, QStringLiteral("GetResumoAtuCard"), getResumoAtuCard);
}

} // namespace fsm::server
