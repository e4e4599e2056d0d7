/*
 * Reads the cost types from the server and keeps the last list, so that a position among the names
 * handed out can be turned into a number. ListaTipoCusto must run before NumeroTipoCusto, and each
 * successful call replaces the list.
 */
#include "costtypes.h"

#include "errors.h"
#include "netconnection.h"

#include <QJsonArray>
#include <QJsonObject>

namespace fsm {

namespace {

QList<TipoCusto> &lastList()
{
    static QList<TipoCusto> list;
    return list;
}

int columnOf(const QJsonArray &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).toObject().value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

QStringList ListaTipoCusto(TNetConnection &connection)
{
    const QJsonValue data = CheckResultServ(connection.AppServer().call(QStringLiteral("ListaTipoCusto")), true, 0);
    const QJsonObject packet = data.toObject();
    const QJsonArray fields = packet.value(QStringLiteral("fields")).toArray();
    const int nr = columnOf(fields, QStringLiteral("NRTIPOCUSTO"));
    const int nm = columnOf(fields, QStringLiteral("NMTIPOCUSTO"));
    // MensErro throws here, so past this point both positions are valid; on failure the previous
    // list stays.
    if (nr < 0 || nm < 0)
        MensErro(QStringLiteral("A lista de tipos de custo recebida do servidor está incompleta."), true);
    QList<TipoCusto> list;
    QStringList names;
    for (const QJsonValue &r : packet.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray row = r.toArray();
        TipoCusto t;
        t.numero = row.at(nr).toVariant().toInt();
        t.nome = row.at(nm).toString();
        list.append(t);
        names.append(t.nome);
    }
    lastList() = list;
    return names;
}

int NumeroTipoCusto(int index)
{
    // The index is a position in the names from the latest ListaTipoCusto. With three types 0 to 2
    // are valid, and -1 or 3 throws.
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
