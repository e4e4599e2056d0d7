// The dataset's filter language: any text either parses into an expression that evaluates
// on rows of every kind of value (nulls too), or is refused with DataSetError.
#include "core/dataset.h"
#include "core/filter.h"

#include <QDate>
#include <QLocale>
#include <cstdint>

namespace {
// The order matters: the rows in the fuzz target below hold their values by position in this list.
QList<fsm::FieldDef> fields()
{
    fsm::Packet p;
    p.addField(QStringLiteral("CDTIPOPRAT"), fsm::FieldType::FixedString, 2);
    p.addField(QStringLiteral("NMPRATO"), fsm::FieldType::String, 60);
    p.addField(QStringLiteral("NRCARDCICLO"), fsm::FieldType::Integer);
    p.addField(QStringLiteral("VRPECONS"), fsm::FieldType::Float);
    p.addField(QStringLiteral("IDATIVO"), fsm::FieldType::Boolean);
    p.addField(QStringLiteral("DTCARD"), fsm::FieldType::Date);
    p.addField(QStringLiteral("DTULTATU"), fsm::FieldType::DateTime);
    return p.fields;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the definitions, locale and rows are built on the first input and reused by later
    // ones.
    static const QList<fsm::FieldDef> defs = fields();
    static const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    static const QList<fsm::Row> rows = {
        {QStringLiteral("01"), QStringLiteral("ARROZ BRANCO"), qint64(1), 100.0, true, QDate(2026, 12, 18),
         QDateTime(QDate(2026, 12, 18), QTime(10, 30))},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("'"), QString(), qint64(-7), -0.5, false, QDate(1900, 1, 1), QDateTime()},
    };
    if (size == 0)
        return 0;
    // The first byte is kept for the option below. Invalid UTF-8 becomes replacement characters,
    // so any bytes yield a text, and a single byte yields an empty one.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Only DataSetError counts as a refusal, from parsing or from matching; another exception type
    // escapes and the fuzzer reports it.
    try {
        // The low bit of the first byte switches the last argument, so inputs reach both settings.
        const auto expr = fsm::FilterExpr::parse(text, defs, ptBR, data[0] & 1);
        for (const fsm::Row &r : rows)
            expr->matches(r);
    } catch (const fsm::DataSetError &) {
    }
    return 0;
}
