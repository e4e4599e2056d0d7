#pragma once
// Busy feedback during long synchronous work: the "please wait" indicator (a small
// frameless window with a text and a running bar, plus the busy cursor) and the busy cursor
// alone.

#include <QString>

namespace fsm {

// Shows the indicator with the text (kind chooses the default text when text is empty:
// 0 "Aguarde...", 6 "Carregando..."). Calling it again while it is shown only changes the
// text; DeactiveShowAvi hides it, and calling it when nothing is shown does nothing.
void ActiveShowAvi(int kind = 0, const QString &text = {});
void DeactiveShowAvi();
bool isShowAviActive();
QString showAviText();

// The indicator for a scope: on in the constructor, off in the destructor (every path).
// Scopes nest: an inner one gives the outer one's text back instead of hiding it.
class BusyAvi {
public:
    explicit BusyAvi(int kind = 0, const QString &text = {})
        : m_outer(isShowAviActive()), m_outerText(m_outer ? showAviText() : QString())
    {
        ActiveShowAvi(kind, text);
    }
    ~BusyAvi()
    {
        if (m_outer)
            ActiveShowAvi(0, m_outerText);
        else
            DeactiveShowAvi();
    }
    BusyAvi(const BusyAvi &) = delete;
    BusyAvi &operator=(const BusyAvi &) = delete;

private:
    bool m_outer;
    QString m_outerText;
};

// The busy (hourglass) cursor for a scope; scopes nest.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

void SetBusyCursor();      // the hourglass until RestoreCursor
void RestoreCursor();

} // namespace fsm
