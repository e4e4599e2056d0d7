#pragma once
// The dish search: finds, in the editor's grid, the next cell whose dish name matches a
// text and moves the grid's current cell there; each Confirm goes on after the last match
// and wraps around the grid.

#include "platform/widgets/basescreens.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace Ui { class TfrmProcPrato; }

namespace pla {

class TfrmProcPrato : public fsm::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmProcPrato(QWidget *parent = nullptr);
    ~TfrmProcPrato() override;

    // What the search needs of the grid it searches, filled by the editor before the
    // dialog is shown: one line per data cell, column by column (AddCelula), and the way
    // to move the grid's current cell (the editor binds degCardapio's GotoCell).
    QStringList stlCelulas;
    std::function<void(int dataCol, int dataRow)> GotoCell;
    // "col#row%name"; a cell without a dish is written with a single blank as its name.
    static QString Celula(int dataCol, int dataRow, const QString &nmPrato);
    void AddCelula(int dataCol, int dataRow, const QString &nmPrato) { stlCelulas << Celula(dataCol, dataRow, nmPrato); }

    enum Tipo { Identico = 0, Prefixo = 1, Parte = 2 };

    void FormActivate() override;
    void medConteudoChange();
    void rdgTipoClick();
    void sbtConfirmaClick() override;
    void sbtCancelClick() override;

private:
    QString msgNaoAchou() const;

    std::unique_ptr<Ui::TfrmProcPrato> ui;
    int inPosicao = 0;
    bool boAchou = false;
    QString stMsgNaoAchou;
};

extern TfrmProcPrato *frmProcPrato;  // the open search dialog, or null

} // namespace pla
