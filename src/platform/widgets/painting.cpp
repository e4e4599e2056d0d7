#include "platform/widgets/painting.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace fsm {

void paintPending(QWidget *w)
{
    // the window's pending paint is one update request posted to it; sent now, it paints
    // the regions marked since the last paint
    if (w)
        QCoreApplication::sendPostedEvents(w->window(), QEvent::UpdateRequest);
}

} // namespace fsm
