#pragma once
// The module's frame: the entry point, the openers of the elaboration screen and of the
// editor, and the reference that every remote call takes on the shared connection.

#include "platform/net/netconnection.h"

#include <QPointer>

namespace pla {

class TfrmElabCiclo;

extern TfrmElabCiclo *frmElabCiclo;  // the open elaboration screen, or null
extern bool boElabCriado;

void CriaElabCardCiclo();
// The pivot engine's memory limit set when the module loads: min(P + F, 2147483647) with
// P the available physical memory and F half the available swap, each taken as
// 2147483647 when it exceeds that or reads as all bits set.
qint64 PivotMemoryLimit(quint64 availPhysical, quint64 availSwap);
void CriaCardCiclo();

// Confirm's last step: brings forward the editor already open on the elaboration
// screen's cycle and pattern, or minimises the elaboration screen and opens a new one.
void AbreCardCiclo();

// The elaboration screen's close: every editor not already closing is marked as closed by
// the elaboration screen and closed, from the last opened to the first. False when one of
// them stayed open (the planner kept its unsaved edits, or their save failed): the editors
// before it are left open too.
bool FechaEditores();

// The end of an editor's own close: unless the elaboration screen is closing it, the
// elaboration screen comes back in its normal state.
void RestauraElabCiclo();

// The before-connect handler of every connection of the module: host and port from the
// context values WebURL and WebPort, read anew at each connect.
void NetBeforeConnect(fsm::TNetConnection &net);
// Gives a connection component of a screen its server name, the before-connect handler
// and no exceptions of its own. Every screen's connection goes through here.
void PreparaConexao(fsm::TNetConnection &net, const QString &serverName);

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
    // A big answer: its packets read straight from the answer's bytes (fsm::CheckResultPacket).
    fsm::RpcResult callRaw(const QString &method, const QVariantList &args = {});
private:
    fsm::TNetConnection *m_net = nullptr;
    bool m_counted = false;
    QPointer<QObject> m_owner;  // the elaboration screen that holds the count
};

} // namespace pla

extern "C" void IniProc();
