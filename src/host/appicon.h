#pragma once
// The application's icon, drawn in code: a plate on a weekly menu grid.

#include <QIcon>

namespace fsm::host {

QIcon applicationIcon();

} // namespace fsm::host
