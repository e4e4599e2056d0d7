/*
 * Cuts the pivot's day label to its first three characters and asks the provider, once for each
 * text() or note() call.
 */
#include "editor/dayline.h"

namespace pla {

TDayLine::TDayLine(const QString &caption, Provider provider) : m_caption(caption), m_provider(std::move(provider)) {}

TDayLine::Value TDayLine::value(const QString &member) const
{
    // Calling an empty std::function would throw, so a line without a provider shows empty
    // strings.
    if (!m_provider || member.size() < 3)
        return {};
    return m_provider(member.left(3));
}

QString TDayLine::text(const QString &member) const { return value(member).text; }
QString TDayLine::note(const QString &member) const { return value(member).note; }

} // namespace pla
