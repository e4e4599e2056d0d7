#pragma once
// TfrmCopiaPratoCiclo: works on the dish of the editor's current cell. Tab "Pratos" copies
// it to a range of cycle days (all weekdays or chosen ones, adding or replacing); tab
// "Comensais" sets its consumption percentage on a range of days, with a general value and
// per-weekday exceptions. Opened modally from the editor through CriaCopiaPratoCiclo.

#include "platform/widgets/basescreens.h"
#include "platform/widgets/datasource.h"

#include "core/dataset.h"

#include <QString>
#include <QVariantList>
#include <array>
#include <memory>

namespace Ui { class TfrmCopiaPratoCiclo; }

class QToolButton;

namespace fsm {
class TBtnPesquisa;
class TCheckBox;
class TEditPlus;
class TGroupBox;
class TNetConnection;
class TNumberEdit;
class TPageControl;
}

namespace pla {

class TfrmCopiaPratoCiclo : public fsm::TfrmFiltroPadrao {
    Q_OBJECT
public:
    explicit TfrmCopiaPratoCiclo(QWidget *parent = nullptr);
    ~TfrmCopiaPratoCiclo() override;

    // the screen's own connection to the cycle object, connected while the screen lives
    fsm::TNetConnection *netCopiaPrato = nullptr;
    fsm::DataSet cdsCopiaPrato{QStringLiteral("cdsCopiaPrato")};
    fsm::DataSource *dtsCopiaPrato = nullptr;
    QToolButton *sbtImportExport = nullptr;   // "Copiar": runs the current tab's operation

    // false once an operation of either tab succeeded or the user cancelled; the editor
    // reads it after the screen has closed
    bool emAberto() const { return boEmAberto; }

    // the checks the copy command runs (each shows its message and aborts)
    void Vd_Periodo(bool required);
    void BuscaDiaCiclo();
    void VerifExcecoes();
    // The target of each page beside its period: the editor's cycle, pattern and days.
    void MostraDestino();
    void Vd_PercentCons();

    void sbtImportExportClick();
    void sbtCancelClick() override;

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose() override;

private:
    // weekday number 1 (Sunday) … 7 (Saturday) → its widgets
    fsm::TCheckBox *dayBox(int weekday) const { return m_dayBoxes[weekday - 1]; }
    fsm::TCheckBox *excBox(int weekday) const { return m_excBoxes[weekday - 1]; }
    fsm::TNumberEdit *percentEdit(int weekday) const { return m_percentEdits[weekday - 1]; }

    void edtCicloInicialExit();
    void edtCicloFinalExit();
    void edtIniCicloExit();
    void edtFimCicloExit();
    void btpDiaCicloInicialAfterPesq();
    void btpCicloFinalAfterPesq();
    void btpPesqIniCicloAfterPesq();
    void btpPesqFimCicloAfterPesq();
    void chbDiaTodosClick();
    void chbExcClick(int weekday);
    void nedPercentConsExit();

    // the rules both tabs' day fields share
    void firstDayExit(fsm::TEditPlus *first, fsm::TEditPlus *firstDay);
    void lastDayExit(fsm::TEditPlus *first, fsm::TEditPlus *last, fsm::TEditPlus *lastDay);
    void dayChosen(fsm::TEditPlus *field, fsm::TEditPlus *dayField);
    void checkRange(fsm::TEditPlus *first, fsm::TEditPlus *last);
    QString weekdayShort() const;   // of the day list's current row

    void copyDish();
    void setConsumption();
    void loadDays();   // GetNrCardCiclo on the shared connection into cdsCopiaPrato
    void dayRange(fsm::TEditPlus *first, fsm::TEditPlus *last, int &from, int &to) const;

    std::unique_ptr<Ui::TfrmCopiaPratoCiclo> ui;
    std::array<fsm::TCheckBox *, 7> m_dayBoxes{};
    std::array<fsm::TCheckBox *, 7> m_excBoxes{};
    std::array<fsm::TNumberEdit *, 7> m_percentEdits{};
    bool boEmAberto = true;
};

// The unit's state, qualified by the unit as other units keep variables of the same names
// (the cost analysis has its own intUltimoDiaCiclo). The first nine are written by
// CriaCopiaPratoCiclo before it creates the screen and keep their values until the next call.
namespace cli_pla10120 {
extern QString stCdPratOrig;     // dish code (CDPRATO)
extern QString stCopCdFlAux;     // the dish's branch code (CDFILAUXPRAT)
extern QString stCopTipPrat;     // dish type of the editor's current column
extern QString stNmPrat;         // dish name, shown on the screen
extern QString stCodCardCicl;    // cycle open in the editor
extern QString stCodServPadr;    // its service pattern
extern QString stNrCiclo;        // cycle day the dish is taken from ("003")
extern int inNrSeqPrat;          // the dish's sequence number within its cell
extern double doPercCons;        // the dish's consumption percentage
extern QString stIdDiaPrato;     // chosen weekdays of "Pratos" ("_2_4"), built by BuscaDiaCiclo
extern int intUltimoDiaCiclo;    // days of the cycle, counted before each operation
} // namespace cli_pla10120

// The screen of the last CriaCopiaPratoCiclo; it stays alive after closing (the editor
// reads emAberto()) until the next call or LiberaCopiaPratoCiclo.
extern TfrmCopiaPratoCiclo *frmCopiaPratoCiclo;

// Stores the arguments in the unit's state, creates a new screen, shows it modally and
// returns when it closes.
void CriaCopiaPratoCiclo(const QString &cdPrato, const QString &cdFilAux, const QString &cdTipoPrat,
                         const QString &nmPrato, const QString &cdCardCiclo, const QString &cdServPadr,
                         const QString &nrCiclo, int nrSeqPrat, double percCons);

// Destroys the screen kept by the last CriaCopiaPratoCiclo (frmCopiaPratoCiclo becomes null).
void LiberaCopiaPratoCiclo();

} // namespace pla
