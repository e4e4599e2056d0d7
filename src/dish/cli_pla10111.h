#pragma once
// The dish data dialog: the user picks the dish of one cell of the cycle menu from the
// list with costs, looks at its standard and local recipe, sets the consumption percentage
// and confirms; the answer is written into variables of the caller.

#include "frame/modulecontext.h"
#include "core/dataset.h"
#include "platform/widgets/basescreens.h"

#include <QPixmap>
#include <QString>
#include <array>
#include <memory>

class QTimer;

namespace Ui { class TfrmDadosPrato; }

namespace pla {

// The four parts of a cell entry as the editor splits it: [0] dish code, [1] dish name,
// [2] percentage text, [3] dish branch code; all empty for an empty cell.
using DishCellEntry = std::array<QString, 4>;

class TfrmDadosPrato : public fsm::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmDadosPrato(QWidget *parent = nullptr);
    ~TfrmDadosPrato() override;

    fsm::DataSet cdsPrato{QStringLiteral("cdsPrato")};
    fsm::DataSet cdsReceita{QStringLiteral("cdsReceita")};
    fsm::DataSet cdsReceFili{QStringLiteral("cdsReceFili")};
    fsm::DataSource *dtsPrato = nullptr;
    fsm::DataSource *dtsReceita = nullptr;
    fsm::DataSource *dtsReceFili = nullptr;
    QTimer *tmrPesquisa = nullptr;
    QPixmap imgCustZero;

    // Takes the cell's current entry before the dialog is shown.
    void setCellEntry(const DishCellEntry &entry);

    // handlers
    void FormActivate() override;
    void edtNmPratoChange();
    void tmrPesquisaTimer();
    void edtNmPratoKeyDown(QKeyEvent *e, bool &consume);
    void sbtLimpaClick();
    void pgcPadraoChange();
    void pgcReceitaChange();
    void dbnPadraoClick();
    void cdsPratoAfterScroll();
    void sbtConfirmaClick() override;
    void sbtCancelClick() override;
    void FormClose() override;
    void FormKeyDown(QKeyEvent *e, bool &consume) override;

    int inTicks = 0;
    QString stCdPratoIni;
    QString stCdFilAuxIni;

private:
    void defineFields();
    void GaranteReceita();          // the active recipe tab shows the current dish's recipe
    void CarregaReceita(bool local);
    void AtualizaCusto();
    fsm::DataSet &receitaAtiva();
    bool receitaLocalAtiva() const;

    std::unique_ptr<Ui::TfrmDadosPrato> ui;
    ModuleContext m_contexto;   // the reference date and cost branch, read at each fetch
};

// Unit state: the open dialog, whether its first activation is still pending, and where
// the confirmed answer goes (valid only while the caller waits for the modal dialog).
extern TfrmDadosPrato *frmDadosPrato;
extern bool boPrimVez;
extern QString *PstCdPrato;
extern QString *PstNmPrato;
extern QString *PstCdFilaux;
extern bool *PboConfirma;
extern double *PdoPercentCons;

// Opens the dialog over a copy of the dish list and returns when it has closed. The
// caller sets refConfirma to false first; code, name, branch code and percentage are
// written only when the dialog is confirmed.
void CriaDadosPrato(const fsm::DataSet &pratos, const DishCellEntry &cellEntry, QString &refCdPrato,
                    QString &refNmPrato, QString &refCdFilAux, bool &refConfirma, double &refPercentCons);

} // namespace pla
