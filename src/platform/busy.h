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
class BusyAvi {
public:
    explicit BusyAvi(int kind = 0, const QString &text = {}) { ActiveShowAvi(kind, text); }
    ~BusyAvi() { DeactiveShowAvi(); }
    BusyAvi(const BusyAvi &) = delete;
    BusyAvi &operator=(const BusyAvi &) = delete;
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
