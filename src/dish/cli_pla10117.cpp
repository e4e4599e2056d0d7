#include "cli_pla10117.h"
#include "ui_cli_pla10117.h"

#include "platform/widgets/controls.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"

namespace pla {

TfrmProcPrato *frmProcPrato = nullptr;

namespace {

// Connects a signal to a handler that takes none of its arguments, through the guard.
template <typename Sender, typename Signal>
void liga(Sender *sender, Signal signal, TfrmProcPrato *form, void (TfrmProcPrato::*handler)())
{
    fsm::connectEvent(sender, signal, form, [form, handler](auto &&...) { (form->*handler)(); });
}

} // namespace

TfrmProcPrato::TfrmProcPrato(QWidget *parent)
    : fsm::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmProcPrato>())
{
    ui->setupUi(contentArea());
    setObjectName(QStringLiteral("frmProcPrato"));
    loadMessages(QStringLiteral("cli_pla10117"));
    setScreenCode(QStringLiteral("PLA10117"));
    setHelpContext(12300117);
    sbtConfirma->setText(QStringLiteral("Procurar"));
    sbtConfirma->setToolTip(QStringLiteral("Procurar o próximo"));
    sbtCancel->setText(QStringLiteral("Fechar"));
    ui->rdgTipo->setItemIndex(Identico);  // the items come with the texts, after the form's properties
    sbtConfirma->setEnabled(false);
    stMsgNaoAchou = QStringLiteral("N_IDENTICO");

    liga(ui->medConteudo, &QLineEdit::textChanged, this, &TfrmProcPrato::medConteudoChange);
    liga(ui->rdgTipo, &fsm::TRadioGroup::clicked, this, &TfrmProcPrato::rdgTipoClick);
    frmProcPrato = this;
}

TfrmProcPrato::~TfrmProcPrato()
{
    if (frmProcPrato == this)
        frmProcPrato = nullptr;
}

QString TfrmProcPrato::Celula(int dataCol, int dataRow, const QString &nmPrato)
{
    return QString::number(dataCol) + QLatin1Char('#') + QString::number(dataRow) + QLatin1Char('%')
        + (nmPrato.isEmpty() ? QStringLiteral(" ") : nmPrato);
}

QString TfrmProcPrato::msgNaoAchou() const
{
    switch (ui->rdgTipo->itemIndex()) {
    case Prefixo: return QStringLiteral("N_PREFIXO");
    case Parte: return QStringLiteral("N_PARTE");
    default: return QStringLiteral("N_IDENTICO");
    }
}

void TfrmProcPrato::FormActivate()
{
    fsm::TfrmRotiGeral::FormActivate();
    update();
    inPosicao = 0;
    // The not-found message follows the chosen mode: coming back from a not-found message
    // box activates the dialog again, and must not turn "Prefixo" into the "Idêntico" text.
    stMsgNaoAchou = msgNaoAchou();
}

void TfrmProcPrato::medConteudoChange()
{
    sbtConfirma->setEnabled(!ui->medConteudo->text().isEmpty());
    inPosicao = 0;
    boAchou = false;
}

void TfrmProcPrato::rdgTipoClick()
{
    inPosicao = 0;
    boAchou = false;
    stMsgNaoAchou = msgNaoAchou();
}

void TfrmProcPrato::sbtConfirmaClick()
{
    if (!sbtConfirma->isEnabled())
        return;
    const QString texto = ui->medConteudo->text().trimmed().toUpper();
    const int total = int(stlCelulas.size());
    const int modo = ui->rdgTipo->itemIndex();
    // After a match the search wraps around and always comes back to a matching line;
    // the bound only guards against a list changed under the dialog.
    int passos = 0;
    while (inPosicao < total && passos++ <= total) {
        const QString &linha = stlCelulas.at(inPosicao);
        const int hash = int(linha.indexOf(QLatin1Char('#')));
        const int pct = int(linha.indexOf(QLatin1Char('%'), hash + 1));
        inPosicao++;
        if (boAchou && inPosicao >= total)
            inPosicao = 0;
        if (hash < 0 || pct < 0)
            continue;
        const QString nome = linha.mid(pct + 1).toUpper();
        if (nome.trimmed().isEmpty())
            continue;
        bool achou = false;
        switch (modo) {
        case Identico: achou = nome == texto; break;
        case Prefixo: achou = nome.startsWith(texto); break;
        case Parte: achou = nome.contains(texto); break;
        }
        // a blank text is part of no name
        if (!achou || texto.isEmpty())
            continue;
        const int col = linha.left(hash).toInt();
        const int row = linha.mid(hash + 1, pct - hash - 1).toInt();
        if (GotoCell)
            GotoCell(col, row);
        boAchou = true;
        return;
    }
    if (!boAchou)
        fsm::MensErro(Msg(stMsgNaoAchou), true);
}

void TfrmProcPrato::sbtCancelClick()
{
    setResult(QDialog::Rejected);
    fsm::TfrmRotiGeral::sbtCancelClick();
}

} // namespace pla
