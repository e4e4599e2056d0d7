#pragma once
// TfrmLogAtuCiclo: the report of the update log of one menu update (the rows the server
// stored under a list number), listed on the screen and previewed when it opens.

#include "platform/widgets/basescreens.h"

#include <memory>

namespace Ui { class TfrmLogAtuCiclo; }

namespace fsm {
class TADOIBQuery;
class TDBGrid;
class TReportDesigner;
}

namespace pla {

class TfrmLogAtuCiclo : public fsm::TfrmDadosGerRel {
    Q_OBJECT
public:
    explicit TfrmLogAtuCiclo(QWidget *parent = nullptr);
    ~TfrmLogAtuCiclo() override;

    QString stNrLista;      // the log list number given to CriaLogCardCiclo
    bool boPrimAtiv = true;

    fsm::TADOIBQuery *qryLogAtuCiclo = nullptr;   // the rows of the report, on dtsPadrao

protected:
    void FormCreate() override;
    void FormActivate() override;

private:
    // the report's query parameters: P_NRLISTA is the list number
    void rpddPadraoBeforeGetQueryParams();
    void AbreLog();

    std::unique_ptr<Ui::TfrmLogAtuCiclo> ui;
};

extern TfrmLogAtuCiclo *frmLogAtuCiclo;

// Shows the update log of the list number modally and returns when it closes.
void CriaLogCardCiclo(const QString &stNrLista);

} // namespace pla
