#pragma once
// The cost-type list of the cost-product server object: the names for a combo box, and the
// number of the type at a list position.

#include <QList>
#include <QString>
#include <QStringList>

namespace fsm {

class TNetConnection;

struct TipoCusto {
    int numero = 0;
    QString nome;
};

// Calls ListaTipoCusto on the connection (Cus00000.rdmCustProd, connected by the caller) and
// answers the names in list order; the list is kept for NumeroTipoCusto. A server error is
// shown (CheckResultServ) and ends the event.
QStringList ListaTipoCusto(TNetConnection &connection);
// The cost-type number at that position of the last list; throws UserError when there is none.
int NumeroTipoCusto(int index);
// The last list, whole.
QList<TipoCusto> tiposCusto();

} // namespace fsm
