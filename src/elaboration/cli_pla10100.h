#pragma once
// TfrmElabCiclo: the cycle elaboration screen, the module's first screen. The user picks
// cycle, service pattern and the basis for costs; Confirm has the server generate the
// cycle menu and opens its editor. While open it is the module's context holder: other
// screens read its fields and use its connection, its queries and its message table.

#include "platform/widgets/basescreens.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/edits.h"
#include "platform/net/netconnection.h"
#include "platform/net/query.h"
#include "platform/widgets/search.h"
#include "platform/widgets/datasource.h"

#include "core/dataset.h"

#include <QComboBox>
#include <QToolButton>
#include <QLineEdit>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace Ui { class TfrmElabCiclo; }

namespace pla {

class TfrmElabCiclo : public fsm::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmElabCiclo(QWidget *parent = nullptr);
    ~TfrmElabCiclo() override;

    fsm::TNetConnection *netElabCiclo = nullptr;  // Pla10100.rdmCicloCard, shared through ConnectServer
    fsm::TNetConnection *netCustProd = nullptr;   // Cus00000.rdmCustProd, only for the cost types
    fsm::TADOIBQuery *qryCiclo = nullptr;
    fsm::TADOIBQuery *qryFiliCust = nullptr;
    fsm::DataSet cdsServPadr{QStringLiteral("cdsServPadr")};
    fsm::DataSource *dtsCiclo = nullptr;
    fsm::DataSource *dtsServPadr = nullptr;
    fsm::DataSource *dtsFiliCust = nullptr;
    QToolButton *sbtMetaNutri = nullptr;   // "Metas Nutricionais": the nutrition target profiles

    // the shared connection count: one line "name=count" per connection
    QStringList stlConexoes;
    bool boPrimAtiv = true;
    QVariantList vrGeracao;   // the last answer of Gera_Cardapio

    // the cost-type number of the chosen entry of cbbTipoCust
    int TipoCusto() const;
    // the fields' current values, which the module's context hands to the other screens
    QString cdCiclo() const;
    QString nmCiclo() const;
    QString cdPadrao() const;
    QString nmPadrao() const;
    QString cdFiliCust() const;
    QString nmFiliCust() const;
    QString nmTipoCusto() const;
    QDate dtRefer() const;
    QString dtReferText() const;
    // takes (open) or releases one reference on a connection; the first connects, the last disconnects
    void ConnectServer(fsm::TNetConnection *net, bool open);

    void Vd_Ciclo(bool required);
    void Vd_CdServPadr(bool required);
    void Vd_FiliCust();

    void sbtConfirmaClick() override;
    void sbtMetaNutriClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose() override;

private:
    void medCdCicloChange();
    void medCdCicloExit();
    void medPadServChange();
    void medPadServExit();
    void medCdFiliCustChange();
    void medCdFiliCustExit();
    void medCdFiliCustKeyPress(QKeyEvent *e, bool &drop);
    void depReferExit();
    void btpCicloBeforeSearch();
    void btpCicloAfterSearch();
    void btpServicoBeforeSearch();
    void btpServicoAfterSearch();
    void btnPesqFiliCustBeforeSearch();
    void btnPesqFiliCustAfterSearch();
    void GetServPadr(const QString &padrao);
    void openCiclo(const QVariant &code);
    void openFiliCust(const QVariant &code);

    std::unique_ptr<Ui::TfrmElabCiclo> ui;
};

} // namespace pla
