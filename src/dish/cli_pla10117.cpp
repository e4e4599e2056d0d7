#include "cli_pla10117.h"
#include "ui_cli_pla10117.h"

#include "platform/errors.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

namespace pla {

TfrmProcPrato *frmProcPrato = nullptr;

namespace {

// Letters typed or pasted into the search text become capitals, accented ones included,
// so that "feijão" finds "FEIJÃO".
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Connects a signal to a handler that takes none of its arguments, through the guard.
template <typename Sender, typename Signal>
void liga(Sender *sender, Signal signal, TfrmProcPrato *form, void (TfrmProcPrato::*handler)())
{
    fsm::connectEvent(sender, signal, form, [form, handler](auto &&...) { (form->*handler)(); });
}

} // namespace

TfrmProcPrato::TfrmProcPrato(QWidget *parent)
    : QDialog(parent), msgPadrao(QStringLiteral(":/msg/cli_pla10117.msg")), ui(std::make_unique<Ui::TfrmProcPrato>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmProcPrato"));
    ui->medConteudo->setValidator(new UpperCaseValidator(ui->medConteudo));
    ui->sbtConfirma->setEnabled(false);
    stMsgNaoAchou = QStringLiteral("N_IDENTICO");

    liga(ui->medConteudo, &QLineEdit::textChanged, this, &TfrmProcPrato::medConteudoChange);
    for (QRadioButton *b : {ui->rbtIdentico, ui->rbtPrefixo, ui->rbtParte})
        liga(b, &QRadioButton::clicked, this, &TfrmProcPrato::rdgTipoClick);
    liga(ui->sbtConfirma, &QPushButton::clicked, this, &TfrmProcPrato::sbtConfirmaClick);
    liga(ui->sbtCancel, &QPushButton::clicked, this, &TfrmProcPrato::sbtCancelClick);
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

int TfrmProcPrato::tipo() const
{
    if (ui->rbtPrefixo->isChecked())
        return Prefixo;
    if (ui->rbtParte->isChecked())
        return Parte;
    return Identico;
}

QString TfrmProcPrato::msgNaoAchou() const
{
    switch (tipo()) {
    case Prefixo: return QStringLiteral("N_PREFIXO");
    case Parte: return QStringLiteral("N_PARTE");
    default: return QStringLiteral("N_IDENTICO");
    }
}

bool TfrmProcPrato::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        fsm::runEvent([this] { FormActivate(); });
    return QDialog::event(e);
}

void TfrmProcPrato::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // the window system may not report an activation (offscreen, a scripted modal run)
    if (!m_activated)
        fsm::runEvent([this] { FormActivate(); });
}

void TfrmProcPrato::keyPressEvent(QKeyEvent *e)
{
    const bool semModificador = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (semModificador && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        if (ui->sbtConfirma->isEnabled())
            ui->sbtConfirma->click();
        return;
    }
    if (semModificador && e->key() == Qt::Key_Escape) {
        e->accept();
        ui->sbtCancel->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmProcPrato::FormActivate()
{
    m_activated = true;
    update();
    inPosicao = 0;
    // The not-found message follows the chosen mode: coming back from a not-found message
    // box re-activates the dialog, and must not turn "Prefixo" into the "Idêntico" message.
    stMsgNaoAchou = msgNaoAchou();
}

void TfrmProcPrato::medConteudoChange()
{
    ui->sbtConfirma->setEnabled(!ui->medConteudo->text().isEmpty());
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
    if (!ui->sbtConfirma->isEnabled())
        return;
    const QString texto = ui->medConteudo->text().trimmed().toUpper();
    const int total = int(stlCelulas.size());
    const int modo = tipo();
    // after a match the search wraps around and always comes back to a matching line;
    // the bound only guards against a list changed under the dialog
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
        achou = achou && !texto.isEmpty();
        if (!achou)
            continue;
        const int col = linha.left(hash).toInt();
        const int row = linha.mid(hash + 1, pct - hash - 1).toInt();
        if (GotoCell)
            GotoCell(col, row);
        boAchou = true;
        return;
    }
    if (!boAchou)
        fsm::MensErro(msgPadrao.Msg(stMsgNaoAchou), true);
}

void TfrmProcPrato::sbtCancelClick()
{
    reject();
}

} // namespace pla
