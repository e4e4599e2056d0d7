#pragma once
// The real server of the tools' tests: the shared one (support/realserver.h) with the demo
// operator logged in and the client's lookups going to it.

#include "support/realserver.h"

namespace mainttest {

class RealServer : public fsm::test::RealServer {
public:
    RealServer() : fsm::test::RealServer(QStringLiteral("senha-de-teste-manutencao")) {}
};

} // namespace mainttest
