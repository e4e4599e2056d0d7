#pragma once

#include <QJsonArray>
// TfrmImportacaoCardapio: copies the dishes of the dated menus of a branch service in a
// period of one month into consecutive days of the editor's cycle, with a dish type of the
// menu chosen for each dish type of the cycle. Opened modally from the editor, which
// reloads when it closes; the cycle and pattern are the editor's, given to the opener.

#include "frame/modulecontext.h"
#include "platform/widgets/basescreens.h"
#include "platform/widgets/datasource.h"

#include "core/dataset.h"

#include <memory>

class QLineEdit;
class QRadioButton;
class QGroupBox;

namespace Ui { class TfrmImportacaoCardapio; }

namespace fsm {
class TADOIBQuery;
class TBtnPesquisa;
class TDateEditPlus;
class TDBGrid;
class TEditPlus;
class TGroupBox;
class TNetConnection;
}

namespace pla {

class TfrmImportacaoCardapio : public fsm::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmImportacaoCardapio(QWidget *parent = nullptr);
    ~TfrmImportacaoCardapio() override;

    // the cycle and pattern the import lands in, set by CriaImportaCardapio
    QString stCdCardCiclo;
    QString stCdPadCiclo;

    // the screen's own connection to rdmCicloCard, open while the screen lives
    fsm::TNetConnection *netImportaCardapio = nullptr;
    fsm::TADOIBQuery *qryServicoOrigem = nullptr;
    fsm::DataSource *dtsServicoOrigem = nullptr;

    fsm::DataSet cdsDataCard{QStringLiteral("cdsDataCard")};          // menu dates of the source
    fsm::DataSet cdsIniCiclo{QStringLiteral("cdsIniCiclo")};          // possible first cycle days
    fsm::DataSet cdsVdFinCiclo{QStringLiteral("cdsVdFinCiclo")};      // the last cycle day found
    fsm::DataSet cdsDatas{QStringLiteral("cdsDatas")};                // menu date -> cycle day
    fsm::DataSet cdsPratoCardapio{QStringLiteral("cdsPratoCardapio")};
    fsm::DataSet cdsSubsTipoPrato{QStringLiteral("cdsSubsTipoPrato")};
    fsm::DataSet cdsAuxSubsTipoPrato{QStringLiteral("cdsAuxSubsTipoPrato")};
    fsm::DataSource *dtsIniCiclo = nullptr;
    fsm::DataSource *dtsDatas = nullptr;
    fsm::DataSource *dtsPratoCardapio = nullptr;
    fsm::DataSource *dtsSubsTipoPrato = nullptr;
    fsm::DataSource *dtsAuxSubsTipoPrato = nullptr;

    void Vd_Filial(bool required);
    void Vd_CdServico(bool required);
    void Vd_DataCard(bool required);
    void VdCicloInformado();

    void sbtConfirmaClick() override;
    // The target beside the periods: the editor's cycle, pattern and the days that receive.
    void MostraDestino();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose() override;

private:
    QJsonArray m_argsListas;  // what the lists on screen were loaded for
    void edtOrigemFilialChange();
    void edtOrigemFilialExit();
    void btpOrigemFilialBeforePesq();
    void btpOrigemFilialAfterPesq();
    void edtCdServicoOrigemChange();
    void edtCdServicoOrigemExit();
    void btpServicoOrigemBeforePesq();
    void btpServicoOrigemAfterPesq();
    void dteIniCardapioChange();
    void dteFinCardapioChange();
    void dteIniCardapioExit();
    void dteFinCardapioExit();
    void edtIniCicloChange();
    void edtIniCicloExit();
    void btpIniCicloBeforePesq();
    void btpIniCicloAfterPesq();
    void grbPerCicloExit();
    QVariantList argsListas() const;  // what GetPratos is asked for the current fields
    void Panel1Enter();
    void cdsDatasAfterScroll();
    void cdsSubsTipoPratoBeforePost();
    void dtsSubsTipoPratoStateChange();
    void dbgSelecionaTipoPratoEditButtonClick();

    // remote calls on the screen's own connection, each under the busy cursor (and the
    // busy indicator when asked); the answer is checked once both are off again
    QJsonValue chama(const QString &method, const QVariantList &args, bool indicador = false);
    void GetIniCiclo();                 // into cdsIniCiclo
    void GetVdFinCiclo();               // into cdsVdFinCiclo, for the first day in edtIniCiclo
    void CriaListas();                  // cdsDatas, cdsPratoCardapio and cdsSubsTipoPrato empty
    void MostraFinCiclo();              // the last day found into its two fields
    void ShowDiaSemana();               // the weekday texts of the two menu dates
    bool campoVazio(const QLineEdit *e) const;

    std::unique_ptr<Ui::TfrmImportacaoCardapio> ui;
    ModuleContext m_contexto;   // the branch lookup of the elaboration screen
};

extern TfrmImportacaoCardapio *frmImportacaoCardapio;

// Opens the day-menu import screen for the editor's cycle and pattern and returns when it
// closes.
void CriaImportaCardapio(const QString &stCdCardCiclo, const QString &stCdPadCiclo);

} // namespace pla
