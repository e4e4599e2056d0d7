/*
 * Fetches the cost types from the server and keeps the latest list in a static, so a combo box
 * position can later be turned into a cost-type number. Names and kept list are filled in the same
 * loop, so a position means the same type in both.
 */
#include "platform/services/costtypes.h"

#include "core/packet.h"
#include "platform/services/errors.h"
#include "platform/net/netconnection.h"

#include <QJsonObject>

namespace fsm {

namespace {

QList<TipoCusto> &lastList()
{
    static QList<TipoCusto> list;
    return list;
}

} // namespace

QStringList ListaTipoCusto(TNetConnection &connection)
{
    const QJsonValue data = CheckResultServ(connection.AppServer().call(QStringLiteral("ListaTipoCusto")), true, 0);
    Packet packet;
    try {
        packet = Packet::fromJson(data.toObject());
    } catch (const std::exception &) {
        MensErro(QStringLiteral("A lista de tipos de custo recebida do servidor está em formato inválido."), true);
    }
    const int nr = packet.fieldIndex(QStringLiteral("NRTIPOCUSTO"));
    const int nm = packet.fieldIndex(QStringLiteral("NMTIPOCUSTO"));
    if (nr < 0 || nm < 0)
        MensErro(QStringLiteral("A lista de tipos de custo recebida do servidor está incompleta."), true);
    QList<TipoCusto> list;
    QStringList names;
    for (const Row &row : packet.rows) {
        TipoCusto t;
        t.numero = row.value(nr).toInt();
        t.nome = row.value(nm).toString();
        list.append(t);
        names.append(t.nome);
    }
    // Replaces the previous list whole; a combo box filled from an earlier call must be refilled,
    // as its positions refer to the old list.
    lastList() = list;
    return names;
}

int NumeroTipoCusto(int index)
{
    // A combo box with nothing selected gives -1, which is refused like a position past the end.
    const QList<TipoCusto> &list = lastList();
    if (index < 0 || index >= list.size())
        throw UserError(QStringLiteral("Tipo de custo não informado."));
    return list.at(index).numero;
}

QList<TipoCusto> tiposCusto()
{
    return lastList();
}

} // namespace fsm
