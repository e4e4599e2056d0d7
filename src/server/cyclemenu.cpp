#include "cyclemenu.h"
#include "methods_tools.h"
#include "storage.h"

#include <algorithm>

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

QList<DishTypeSlot> readDishTypes(Db &db, const QString &pattern)
{
    QList<DishTypeSlot> types;
    for (const tools::Column &c : tools::patternColumns(db, pattern))
        types.append(DishTypeSlot{c.seq, c.ord, c.type, c.typeName, dishTypeLabel(c.ord, c.type, c.typeName)});
    return types;
}

QList<CycleDay> readCycleDays(Db &db, const QString &cycle, const QString &pattern)
{
    QList<CycleDay> days;
    auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO, CDOPERADOR, DTULTATU FROM CARDADIA "
                                     "WHERE CDCARDCICLO = ? AND CDSERVPADR = ? ORDER BY NRCARDCICLO"),
                      {cycle, pattern});
    while (q.next())
        days.append(CycleDay{q.text(0), int(q.integer(1)), q.text(2), q.dateTime(3)});
    return days;
}

namespace {

// The menu's rows by day and column. With the dish names apart, the seventh column is the
// row's rowid instead (the same rows in the same order: the join adds a name per row and
// changes neither the scan nor the sort).
const QString kCellsWithNames = QStringLiteral(
    "SELECT C.NRCARDCICLO, C.NRSEQCARDCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, "
    "C.CDFILAUXPRAT, C.CDPRATO, P.NMPRATO, C.VRPECONSCARDCICLO FROM COMPCARDCICLO C "
    "LEFT JOIN PRATO P ON P.CDFILAUXPRAT = C.CDFILAUXPRAT AND P.CDPRATO = C.CDPRATO "
    "WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? ORDER BY C.NRCARDCICLO, C.NRORDCNFCICLO");
const QString kCellsWithoutNames = QStringLiteral(
    "SELECT C.NRCARDCICLO, C.NRSEQCARDCICLO, C.NRORDCNFCICLO, C.CDTIPOPRAT, "
    "C.CDFILAUXPRAT, C.CDPRATO, C.rowid, C.VRPECONSCARDCICLO FROM COMPCARDCICLO C "
    "WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? ORDER BY C.NRCARDCICLO, C.NRORDCNFCICLO");

// Reading every dish costs less than a lookup per menu row when the dishes are not many
// more than the rows (about a quarter of a lookup each). PostgreSQL joins by hash itself.
bool dishNamesApart(Db &db, qsizetype cells)
{
    if (db.isPostgres())
        return false;
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM PRATO")).toLongLong() <= cells;
}

// A dish's two codes as one key (the first one's length ahead of it).
void dishKey(std::string &key, QByteArrayView filAux, QByteArrayView prato)
{
    const quint32 n = quint32(filAux.size());
    key.assign(reinterpret_cast<const char *>(&n), sizeof n);
    key.append(filAux.data(), size_t(filAux.size()));
    key.append(prato.data(), size_t(prato.size()));
}

} // namespace

CycleMenuCells::CycleMenuCells(Db &db, const QString &cycle, const QString &pattern, const QList<DishTypeSlot> &types,
                               qsizetype dayCount)
    : m_db(db),
      m_namesApart(dishNamesApart(db, dayCount * std::max<qsizetype>(1, types.size()))),
      m_rows(db, m_namesApart ? kCellsWithoutNames : kCellsWithNames, {cycle, pattern})
{
    m_labels.reserve(types.size());
    m_keys.reserve(size_t(types.size()));
    for (const DishTypeSlot &s : types) {
        m_labels.append(s.label);
        m_keys.push_back(Key{s.order, s.code.toUtf8()});
    }
    if (!m_namesApart)
        return;
    Rows dishes(db, QStringLiteral("SELECT CDFILAUXPRAT, CDPRATO, NMPRATO FROM PRATO"));
    while (dishes.next()) {
        // The join compares texts byte for byte; a code of another kind never equals a text.
        if (!dishes.isText(0) || !dishes.isText(1))
            continue;
        dishKey(m_nameKey, dishes.utf8(0), dishes.utf8(1));
        m_names.emplace(m_nameKey, dishes.utf8(2).toByteArray());
    }
}

QByteArrayView CycleMenuCells::dishName()
{
    if (!m_namesApart)
        return m_rows.utf8(DishName);
    if (m_rows.isText(FilAux) && m_rows.isText(Prato)) {
        dishKey(m_nameKey, m_rows.utf8(FilAux), m_rows.utf8(Prato));
        const auto it = m_names.find(m_nameKey);
        return it == m_names.end() ? QByteArrayView() : QByteArrayView(it->second);
    }
    // Codes that are not texts: the database compares them, as in the join.
    m_probed = m_db.scalar(QStringLiteral("SELECT P.NMPRATO FROM COMPCARDCICLO C LEFT JOIN PRATO P "
                                          "ON P.CDFILAUXPRAT = C.CDFILAUXPRAT AND P.CDPRATO = C.CDPRATO WHERE C.rowid = ?"),
                           {m_rows.integer(DishName)}).toString().toUtf8();
    return QByteArrayView(m_probed);
}

QString CycleMenuCells::dishNameText()
{
    return m_namesApart ? QString::fromUtf8(dishName()) : m_rows.text(DishName);
}

int CycleMenuCells::dayNumber()
{
    const QByteArrayView d = m_rows.utf8(Day);
    if (d.size() == 3 && d[0] >= '0' && d[0] <= '9' && d[1] >= '0' && d[1] <= '9' && d[2] >= '0' && d[2] <= '9')
        return (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
    return m_rows.text(Day).toInt();
}

int CycleMenuCells::labelIndex()
{
    const int ord = order();
    const QByteArrayView code = m_rows.utf8(TypeCode);
    // Rows come by day and column, so the next row's type is mostly the one after the last.
    const size_t n = m_keys.size();
    for (size_t k = 0, j = m_hint; k < n; ++k, ++j) {
        if (j >= n)
            j = 0;
        if (m_keys[j].order == ord && QByteArrayView(m_keys[j].code) == code) {
            m_hint = j + 1;
            return int(j);
        }
    }
    // A dish type no longer configured for the pattern: its name from TIPOPRAT.
    const QString typeCode = m_rows.text(TypeCode);
    const QString name = m_db.scalar(QStringLiteral("SELECT NMTIPOPRAT FROM TIPOPRAT WHERE CDTIPOPRAT = ?"), {typeCode}).toString();
    m_labels.append(dishTypeLabel(ord, typeCode, name));
    m_keys.push_back(Key{ord, typeCode.toUtf8()});
    return int(m_labels.size() - 1);
}

CycleMenu readCycleMenu(Db &db, const QString &cycle, const QString &pattern)
{
    CycleMenu m;
    m.types = readDishTypes(db, pattern);
    m.days = readCycleDays(db, cycle, pattern);
    CycleMenuCells cells(db, cycle, pattern, m.types, m.days.size());
    using C = CycleMenuCells;
    m.cells.reserve(m.days.size() * std::max<qsizetype>(1, m.types.size()));
    while (cells.next()) {
        Rows &r = cells.row();
        MenuCell c;
        c.day = r.text(C::Day);
        c.seq = cells.seq();
        c.order = cells.order();
        c.typeCode = r.text(C::TypeCode);
        c.label = cells.labels().at(cells.labelIndex());
        c.filAux = r.text(C::FilAux);
        c.prato = r.text(C::Prato);
        c.dishName = cells.dishNameText();
        if (!r.isNull(C::Percent))
            c.percent = r.real(C::Percent);
        m.cells.append(std::move(c));
    }
    return m;
}

} // namespace fsm::server
