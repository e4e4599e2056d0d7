#pragma once
// TfrmImpCardCiclo: imports, on the server, the menus of a range of days of any cycle and
// pattern into the editor's cycle, from the editor's current day on, adding to or replacing
// what the target days hold. Opened modally from the editor, which reloads when it closes.

#include "frame/modulecontext.h"
#include "platform/widgets/basescreens.h"
#include "platform/widgets/datasource.h"

#include "core/dataset.h"

#include <memory>

class QLineEdit;
class QRadioButton;

namespace Ui { class TfrmImpCardCiclo; }

namespace fsm {
class TADOIBQuery;
class TBtnPesquisa;
class TEditPlus;
class TGroupBox;
class TMaskEdit;
}

namespace pla {

class TfrmImpCardCiclo : public fsm::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmImpCardCiclo(QWidget *parent = nullptr);
    ~TfrmImpCardCiclo() override;

    // set by CriaImpCardCiclo: the target (the editor's cycle, pattern and current day)
    QString stCdCicloDest;
    QString stCdPadDest;
    int inNrCicloDest = 0;

    fsm::DataSet cdsNrCardCiclo{QStringLiteral("cdsNrCardCiclo")};  // days of the source
    fsm::DataSet cdsServPadr{QStringLiteral("cdsServPadr")};        // patterns of the source cycle
    fsm::TADOIBQuery *qryCiclo = nullptr;
    fsm::DataSource *dtsNrCardCiclo = nullptr;
    fsm::DataSource *dtsServPadr = nullptr;
    fsm::DataSource *dtsCiclo = nullptr;


    void Vd_Ciclo(bool required);
    void Vd_CdServPadr(bool required);

    void sbtConfirmaClick() override;
    // The target beside the fields: the editor's cycle, pattern and the days that receive.
    void MostraDestino();

private:
    void medCdCicloChange();
    void medCdCicloExit();
    void medPadServChange();
    void medPadServExit();
    void btpCicloBeforePesq();
    void btpCicloAfterPesq();
    void btpServicoBeforePesq();
    void btpServicoAfterPesq();
    void grbCicloEnter();
    void edtNrCardCicloIniExit();
    void edtNrCardCicloFinExit();
    void btpNrCicloIniAfterPesq();
    void btpNrCicloFinAfterPesq();

    void GetServPadr(const QString &padrao);   // into cdsServPadr, one reference around it
    void CarregaDias();                        // the source's days, unless already loaded

    std::unique_ptr<Ui::TfrmImpCardCiclo> ui;
    ModuleContext m_contexto;   // the elaboration screen's wording of the cycle and pattern checks
};

extern TfrmImpCardCiclo *frmImpCardCiclo;

// Opens the import screen for the editor's cycle, pattern and current cycle day (grid row
// + 1) and returns when it closes.
void CriaImpCardCiclo(const QString &stCdCicloDest, const QString &stCdPadDest, int inNrCicloDest);

} // namespace pla
