/*
 * Compares two packets by descending from packet to row to value, each level calling the one below
 * and putting its own position in front of the text that comes back. An empty string means "same"
 * at each level, so every mismatch has to yield a non-empty text. The search stops at the first
 * mismatch, taking fields before rows and rows before changes. Nothing is stored between calls.
 */
#pragma once
// Strict sameness of two packets, for the checks that hold the byte reader to the JSON-value
// road: the same variant types, texts alike down to a null text, doubles bit for bit (so
// -0 and 0 differ), lists and maps element by element. Answers the first difference, or an
// empty text when there is none.

#include "core/packet.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstring>

namespace fsm::test {

// Recurses into lists and maps, so the answer reads as a path: two lists whose element 2 is a map
// differing under key a, 1 against 2, give "[2] {a} number 1 / 2".
inline QString valueDifference(const QVariant &a, const QVariant &b)
{
    // Must come first: the switch looks only at a's type and converts both sides by it, so an int
    // 1 and a double 1 would otherwise pass as equal.
    if (a.isValid() != b.isValid() || a.typeId() != b.typeId())
        return QStringLiteral("type %1 / %2").arg(QString::fromLatin1(a.typeName()), QString::fromLatin1(b.typeName()));
    if (!a.isValid())
        return {};
    switch (a.typeId()) {
    case QMetaType::QString: {
        const QString x = a.toString(), y = b.toString();
        // QString's == holds a null and an empty text equal, hence the separate isNull test.
        if (x.isNull() != y.isNull() || x != y)
            return QStringLiteral("text \"%1\"%2 / \"%3\"%4")
                .arg(x, x.isNull() ? QStringLiteral(" (null)") : QString(), y,
                     y.isNull() ? QStringLiteral(" (null)") : QString());
        return {};
    }
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // Comparing bytes also lets a NaN match a NaN of the same bits, which == would refuse.
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return QStringLiteral("number %1 / %2").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
        return {};
    }
    case QMetaType::QDateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        // QDateTime's == compares the instant alone: 12:00 UTC equals 09:00 at -03:00. Spec and
        // offset are therefore checked too.
        if (x.isValid() != y.isValid() || x.timeSpec() != y.timeSpec() || x.offsetFromUtc() != y.offsetFromUtc()
            || x.toString(Qt::ISODateWithMs) != y.toString(Qt::ISODateWithMs))
            return QStringLiteral("date-time %1 / %2").arg(x.toString(Qt::ISODateWithMs), y.toString(Qt::ISODateWithMs));
        return {};
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return QStringLiteral("list of %1 / %2").arg(x.size()).arg(y.size());
        // The index is filled in before d, so a "%1" inside a differing text is not taken for a
        // placeholder.
        for (qsizetype i = 0; i < x.size(); ++i)
            if (const QString d = valueDifference(x[i], y[i]); !d.isEmpty())
                return QStringLiteral("[%1] %2").arg(i).arg(d);
        return {};
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // keys() comes sorted, so insertion order does not matter, and once the keys match,
        // y.value() below always finds its entry.
        if (x.keys() != y.keys())
            return QStringLiteral("map keys");
        for (auto it = x.begin(); it != x.end(); ++it)
            if (const QString d = valueDifference(it.value(), y.value(it.key())); !d.isEmpty())
                return QStringLiteral("{%1} %2").arg(it.key(), d);
        return {};
    }
    default:
        return a == b ? QString() : QStringLiteral("value %1 / %2").arg(a.toString(), b.toString());
    }
}

inline QString rowDifference(const Row &a, const Row &b)
{
    // Equal sizes keep b[i] in range in the loop.
    if (a.size() != b.size())
        return QStringLiteral("row of %1 / %2 values").arg(a.size()).arg(b.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        if (const QString d = valueDifference(a[i], b[i]); !d.isEmpty())
            return QStringLiteral("cell %1: %2").arg(i).arg(d);
    return {};
}

inline QString packetDifference(const Packet &a, const Packet &b)
{
    if (a.fields.size() != b.fields.size())
        return QStringLiteral("%1 / %2 fields").arg(a.fields.size()).arg(b.fields.size());
    for (qsizetype i = 0; i < a.fields.size(); ++i) {
        // A field mismatch reports just the index, not which attribute differs.
        const FieldDef &x = a.fields[i], &y = b.fields[i];
        if (x.name != y.name || x.type != y.type || x.size != y.size || x.label != y.label
            || x.displayFormat != y.displayFormat || x.editMask != y.editMask || x.visible != y.visible
            || x.readOnly != y.readOnly || x.required != y.required || x.displayWidth != y.displayWidth)
            return QStringLiteral("field %1").arg(i);
    }
    if (a.rows.size() != b.rows.size())
        return QStringLiteral("%1 / %2 rows").arg(a.rows.size()).arg(b.rows.size());
    for (qsizetype r = 0; r < a.rows.size(); ++r)
        if (const QString d = rowDifference(a.rows[r], b.rows[r]); !d.isEmpty())
            return QStringLiteral("row %1, %2").arg(r).arg(d);
    if (a.changes.size() != b.changes.size())
        return QStringLiteral("%1 / %2 changes").arg(a.changes.size()).arg(b.changes.size());
    for (qsizetype c = 0; c < a.changes.size(); ++c) {
        const Change &x = a.changes[c], &y = b.changes[c];
        if (x.op != y.op)
            return QStringLiteral("change %1: operation").arg(c);
        if (const QString d = rowDifference(x.old, y.old); !d.isEmpty())
            return QStringLiteral("change %1, old: %2").arg(c).arg(d);
        if (const QString d = rowDifference(x.row, y.row); !d.isEmpty())
            return QStringLiteral("change %1, row: %2").arg(c).arg(d);
    }
    return {};
}

} // namespace fsm::test
