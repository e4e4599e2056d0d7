#pragma once
// Logging the host in: the server address goes into the context values, then Session.Login
// fills the user's values.

#include "clientsettings.h"

namespace fsm::host {

// Answers an empty text on success, else the reason in Portuguese.
QString loginToServer(const ClientSettings &s);

} // namespace fsm::host
