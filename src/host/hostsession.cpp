/*
 * Hands the login over to sessionLogin and turns a standard exception from it into a text, so
 * callers just test for empty.
 */
#include "hostsession.h"

#include "platform/services/context.h"
#include "platform/net/transport_http.h"

#include <exception>

namespace fsm::host {

QString loginToServer(const ClientSettings &s)
{
    auto &c = fsm::context();
    c.WebURL = s.host;
    c.WebPort = s.port;
    c.KeepConnected = s.keepConnected;
    // Drops the token of an earlier session before the new attempt starts.
    c.SessionToken.clear();
    try {
        fsm::sessionLogin(s.host, s.port, s.operador, s.password);
    } catch (const std::exception &e) {
        return QStringLiteral("Não foi possível entrar no servidor %1:%2.\n%3")
            .arg(s.host).arg(s.port).arg(QString::fromUtf8(e.what()));
    }
    return {};
}

} // namespace fsm::host
