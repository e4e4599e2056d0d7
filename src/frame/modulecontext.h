#pragma once
// The module's context: what the elaboration screen holds for every other screen (cycle,
// pattern and their names, cost branch, cost type, reference date, its connection, its
// branch lookup and its message table). A screen takes one when it opens; it is a view,
// not a copy: each value is read from the elaboration screen when asked, so a screen reads
// it at the moment its behaviour fixes (the editor its cost branch at creation and the
// cost type at each load, the dish dialog the date and branch at each fetch). With no
// elaboration screen open every value is empty.

#include <QDate>
#include <QString>

namespace fsm {
class DataSource;
class TADOIBQuery;
class TNetConnection;
}

namespace pla {

class ModuleContext {
public:
    bool isOpen() const;           // an elaboration screen is open

    QString cdCiclo() const;       // the cycle code, as typed and padded
    QString nmCiclo() const;
    QString cdPadrao() const;      // the service pattern code
    QString nmPadrao() const;
    QString cdFiliCust() const;    // the cost branch ("" when none)
    QString nmFiliCust() const;
    int tipoCusto() const;         // the cost-type number of the chosen entry
    QString nmTipoCusto() const;   // the chosen entry's text
    QDate dtRefer() const;         // the reference date
    QString dtReferText() const;   // the reference date as the field shows it

    // The shared connection (Pla10100.rdmCicloCard); null with no screen open.
    fsm::TNetConnection *connection() const;
    // The branch lookup (FILIAL by code, or all with P_TCDFILIAL = "T") and its data source.
    // Throws a user error when no elaboration screen is open.
    fsm::TADOIBQuery &qryFiliCust() const;
    fsm::DataSource *dtsFiliCust() const;
    // A text of the elaboration screen's message table ("" with no screen open).
    QString Msg(const QString &key) const;
};

} // namespace pla
