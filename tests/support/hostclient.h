#pragma once
// The host's login settings for the demo operator on a server started by ServerProcess
// (tests that use it link fsmhost).

#include "support/serverprocess.h"

#include "host/clientsettings.h"

namespace fsm::test {

inline fsm::host::ClientSettings demoClientSettings(const ServerProcess &server)
{
    fsm::host::ClientSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.operador = QStringLiteral("DIETISTA");
    s.password = server.password();
    return s;
}

} // namespace fsm::test
