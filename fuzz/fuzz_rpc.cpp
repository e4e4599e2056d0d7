// One POST body for the server's JSON-RPC handling, with a valid session on the small test
// data set, so the request and batch parser, the argument checks and the methods' own
// readers (the editor's delta among them) all see the input. The first byte picks the
// remote object.
#include "server/fixture.h"
#include "server/rpc.h"
#include "server/server.h"

#include <QCoreApplication>
#include <cstdint>
#include <memory>

namespace {
struct State {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<fixture::TestDatabase> db;
    std::unique_ptr<fsm::server::Server> server;
    QString token;
};
State *state = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_rpc";
    static char *argv[] = {name, nullptr};
    state = new State;
    state->app = std::make_unique<QCoreApplication>(argc, argv);
    state->db = std::make_unique<fixture::TestDatabase>(false);
    state->server = std::make_unique<fsm::server::Server>(state->db->url());
    fixture::load(state->server->storage().db());
    state->token = state->server->login(QStringLiteral("opa"), fixture::kPassword);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString object = (data[0] & 1) ? fsm::server::kCustProd : fsm::server::kCicloCard;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    state->server->handleRpc(object, body, state->token, QStringLiteral("pt-BR"));
    return 0;
}
