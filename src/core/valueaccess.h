#pragma once
// Inline reads of a value's type and content for the per-row loops (filters, sorting,
// Locate): they skip QVariant's out-of-line type queries. A null value is a QVariant with
// no type; the dataset and packet code keep it so.

#include <QString>
#include <QVariant>

namespace fsm::detail {

inline int typeIdOf(const QVariant &v)
{
    const auto *i = v.data_ptr().typeInterface();
    if (!i)
        return QMetaType::UnknownType;
    const int id = i->typeId.loadRelaxed();
    return id ? id : v.typeId();
}

inline bool isNullValue(const QVariant &v)
{
    const auto &p = v.data_ptr();
    return p.is_null || p.packedType == 0;
}

// The text held, or nullptr when the value is not a text.
inline const QString *textOf(const QVariant &v)
{
    const auto &p = v.data_ptr();
    if (p.is_null || typeIdOf(v) != QMetaType::QString)
        return nullptr;
    return static_cast<const QString *>(p.storage());
}

} // namespace fsm::detail
