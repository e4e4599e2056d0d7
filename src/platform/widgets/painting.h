#pragma once
// Painting on the GUI thread before and after a long piece of work that blocks the event loop.

class QWidget;

namespace fsm {

// Paints now what waits to be painted in the widget's window (a window just shown, a part a
// closed dialog uncovered, widgets that changed), and nothing that is already on screen.
void paintPending(QWidget *w);

} // namespace fsm
