#pragma once
// The codes a method receives, normalised alike by every method: the numeric codes are
// left-padded with zeros to their width when they are all digits ("2" -> "0002"); pattern
// and service codes take any characters and are only trimmed. An empty text stays empty,
// and a text longer than its width is kept whole (it then matches nothing).

#include <QString>

namespace fsm::server::codes {

namespace detail {
inline QString padded(const QString &text, int width)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() >= width)
        return t;
    for (QChar c : t)
        if (!c.isDigit())
            return t;
    return t.rightJustified(width, QLatin1Char('0'));
}
} // namespace detail

inline QString branch(const QString &text) { return detail::padded(text, 4); }     // CDFILIAL, CDFILAUXPRAT
inline QString cycle(const QString &text) { return detail::padded(text, 5); }      // CDCARDCICLO
inline QString cycleDay(const QString &text) { return detail::padded(text, 3); }   // NRCARDCICLO
inline QString dish(const QString &text) { return detail::padded(text, 10); }      // CDPRATO
inline QString pattern(const QString &text) { return text.trimmed(); }             // CDSERVPADR, CDPADCICLO
inline QString service(const QString &text) { return text.trimmed(); }             // CDSERVFILI

} // namespace fsm::server::codes
