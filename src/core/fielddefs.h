/*
 * Builds field definitions by chained calls, where each setter returns a changed copy and leaves
 * its source as it was. The free functions start a chain with name, type and size, and the
 * finished builder converts to a FieldDef wherever one is expected. Setters can come in any order;
 * when one is repeated, the last call wins.
 */
#pragma once
// Field definitions of a dataset written as one expression each:
//   ds.setFields({fsm::textField("CDPRATO", 10).label("Código").width(13),
//                 fsm::numberField("CUSTOTOT").label("Custo").format("#,##0.00"),
//                 fsm::fieldDef("DTINICIO", fsm::FieldType::Date).hidden()});

#include "core/packet.h"

namespace fsm {

class FieldDefBuilder {
public:
    FieldDefBuilder(const QString &name, FieldType type, int size)
    {
        m_def.name = name;
        m_def.type = type;
        m_def.size = size;
    }
    FieldDefBuilder label(const QString &text) const { return with([&](FieldDef &d) { d.label = text; }); }
    FieldDefBuilder format(const QString &displayFormat) const
    {
        return with([&](FieldDef &d) { d.displayFormat = displayFormat; });
    }
    FieldDefBuilder mask(const QString &editMask) const { return with([&](FieldDef &d) { d.editMask = editMask; }); }
    FieldDefBuilder width(int characters) const { return with([&](FieldDef &d) { d.displayWidth = characters; }); }
    FieldDefBuilder visible(bool on) const { return with([&](FieldDef &d) { d.visible = on; }); }
    FieldDefBuilder hidden() const { return visible(false); }
    FieldDefBuilder readOnly() const { return with([](FieldDef &d) { d.readOnly = true; }); }
    FieldDefBuilder required() const { return with([](FieldDef &d) { d.required = true; }); }

    const FieldDef &def() const { return m_def; }
    // The conversion hands out a copy, so the definition outlives a temporary builder, unlike the
    // reference from def().
    operator FieldDef() const { return m_def; }  // NOLINT: a builder stands where a definition goes

private:
    template <typename Fn>
    FieldDefBuilder with(Fn &&set) const
    {
        // Only the copy is changed, so a base b can serve twice: b.width(13) and b.width(5) leave
        // b's own width alone.
        FieldDefBuilder b = *this;
        set(b.m_def);
        return b;
    }
    FieldDef m_def;
};

inline FieldDefBuilder fieldDef(const QString &name, FieldType type, int size = 0)
{
    return FieldDefBuilder(name, type, size);
}
inline FieldDefBuilder textField(const QString &name, int size)
{
    return FieldDefBuilder(name, FieldType::String, size);
}
inline FieldDefBuilder numberField(const QString &name)
{
    return FieldDefBuilder(name, FieldType::Float, 0);
}

} // namespace fsm
