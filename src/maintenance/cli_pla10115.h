#pragma once
// TfrmAtuaCard: has the server update the branches' dated menus of one future month from
// the editor's service pattern, for all branches or a chosen list. An update done with
// restrictions offers its log (cli_pla10116), which the server then discards.

#include "platform/widgets/basescreens.h"
#include "platform/widgets/datasource.h"

#include <QDate>
#include <memory>

class QKeyEvent;

namespace Ui { class TfrmAtuaCard; }

namespace fsm {
class TADOIBQuery;
class TButtonFlat;
class TDateEditPlus;
class TRadioButton;
}

namespace pla {

class TfrmAtuaCard : public fsm::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmAtuaCard(QWidget *parent = nullptr);
    ~TfrmAtuaCard() override;

    QString stCdCicloAtu;   // kept, not sent
    QString stCdPadAtu;     // the pattern whose cycle updates the menus
    // "T" all branches, "" a list still to be chosen, else the branch list sent
    QString stListaFili;
    QDate dtMesMax;
    QDate dtMesMin;

    fsm::TADOIBQuery *qryFilial = nullptr;
    fsm::TADOIBQuery *qryModuFili = nullptr;
    fsm::DataSource *dtsFilial = nullptr;
    fsm::DataSource *dtsModuFili = nullptr;

    void sbtConfirmaClick() override;
    void sbtFilialClick();

protected:
    void FormActivate() override;

private:
    void rbtTodosClick();
    void rbtListaClick();
    void rbtListaKeyDown(QKeyEvent *e, bool &consume);
    void depMesCardExit();
    QString TodasFiliais();   // the list sent for "Todas"
    // The branch codes of a list as the planner reads them: "0001, 0003".
    static QStringList CodigosFiliais(const QString &lista);
    // The branch choice in words: all branches, none yet, or the codes chosen.
    QString DescreveFiliais(const QString &lista) const;
    void MostraFiliais();     // the chosen branches beside the choice
    // The success message with what the update wrote, read from the server afterwards;
    // the plain success message when that read fails (the update itself is done).
    QString MensagemSucesso(const QString &lista, const QDate &mes);

    std::unique_ptr<Ui::TfrmAtuaCard> ui;
};

extern TfrmAtuaCard *frmAtuaCard;

// Opens the update screen for the editor's cycle and pattern and returns when it closes.
void CriaAtuaCard(const QString &stCdCicloAtu, const QString &stCdPadAtu);

} // namespace pla
