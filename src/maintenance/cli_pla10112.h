#pragma once
// TfrmExcluirCardCiclo: deletes, on the server, the menus of the editor's cycle for a range
// of cycle days. Opened modally from the editor, which reloads when it closes.

#include "platform/widgets/basescreens.h"
#include "platform/widgets/datasource.h"

#include "core/dataset.h"

#include <memory>

namespace Ui { class TfrmExcluirCardCiclo; }

namespace fsm {
class TBtnPesquisa;
class TEditPlus;
class TGroupBox;
}

namespace pla {

class TfrmExcluirCardCiclo : public fsm::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmExcluirCardCiclo(QWidget *parent = nullptr);
    ~TfrmExcluirCardCiclo() override;

    // set by CriaDelCardCiclo, read by the confirmation
    QString stCdCardCiclo;
    QString stCdPadCiclo;

    fsm::DataSet cdsNrCardCiclo{QStringLiteral("cdsNrCardCiclo")};
    fsm::DataSource *dtsNrCardCiclo = nullptr;


    void sbtConfirmaClick() override;

protected:
    void FormCreate() override;

private:
    void edtNrCardCicloIniExit();
    void edtNrCardCicloFinExit();
    void btpNrCicloIniAfterPesq();
    void btpNrCicloFinAfterPesq();
    std::unique_ptr<Ui::TfrmExcluirCardCiclo> ui;
};

extern TfrmExcluirCardCiclo *frmExcluirCardCiclo;

// Opens the delete screen for the editor's cycle and pattern and returns when it closes.
void CriaDelCardCiclo(const QString &stCdCardCiclo, const QString &stCdPadCiclo);

} // namespace pla
