#pragma once
// The module's frame: the entry point, the openers of the elaboration screen and of the
// editor, and the reference that every remote call takes on the shared connection.

#include "platform/netconnection.h"

namespace pla {

class TfrmElabCiclo;

extern TfrmElabCiclo *frmElabCiclo;  // the open elaboration screen, or null
extern bool boElabCriado;

void CriaElabCardCiclo();
void CriaCardCiclo();

// Takes a reference on the elaboration screen's shared connection (ConnectServer with
// open = true) and releases it on every path when it goes out of scope:
//   { ServerRef ref; auto r = ref.call("GetCardapio", {…}); }
class ServerRef {
public:
    ServerRef();   // on frmElabCiclo->netElabCiclo
    explicit ServerRef(fsm::TNetConnection &own);  // a screen's own connection, outside the count
    ~ServerRef();
    ServerRef(const ServerRef &) = delete;
    ServerRef &operator=(const ServerRef &) = delete;
    fsm::TNetConnection &net() { return *m_net; }
    QJsonValue call(const QString &method, const QVariantList &args = {});
private:
    fsm::TNetConnection *m_net = nullptr;
    bool m_counted = false;
};

} // namespace pla

extern "C" void IniProc();
