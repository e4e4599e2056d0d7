#pragma once
// TfrmImprimeCiclo: the editor's print options (a week per page or the whole cycle on one,
// the percentages, the day's cost, the day's nutrients), with Visualizar and Gravar PDF.

#include <QDialog>
#include <memory>

namespace Ui { class TfrmImprimeCiclo; }

namespace pla {

class TfrmImprimeCiclo : public QDialog {
    Q_OBJECT
public:
    enum Acao { Visualizar = 1, GravarPdf = 2 };
    explicit TfrmImprimeCiclo(QWidget *parent = nullptr);
    ~TfrmImprimeCiclo() override;
    bool cicloInteiro() const;
    bool percentuais() const;
    bool custoDia() const;
    bool nutrientesDia() const;
    void setOpcoes(bool cicloInteiro, bool percentuais, bool custoDia, bool nutrientesDia);
    // what the planner chose (the dialog's result): Visualizar, GravarPdf, or 0
private:
    std::unique_ptr<Ui::TfrmImprimeCiclo> ui;
};

} // namespace pla
