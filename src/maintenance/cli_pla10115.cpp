/*
 * Asks the server to rewrite one future month of dated branch menus from a service pattern. The
 * branch choice lives in stListaFili, which the radio buttons and the search change and which is
 * put into words for the label and for the confirmation question. Confirming turns "T" into actual
 * branch codes, checks the month, asks the user and makes the call. The answer then takes one of
 * three paths: empty text is success and leads to a summary, a ten-digit number is a restriction
 * log to offer and discard, and other text is an error.
 */
#include "cli_pla10115.h"
#include "ui_cli_pla10115.h"

#include "maintenance/cli_pla10116.h"

#include "core/layouts.h"
#include "core/weekdays.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "frame/toolcaption.h"

#include "platform/services/context.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/dateedit.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/net/query.h"
#include "platform/services/routines.h"
#include "platform/widgets/search.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QScopeGuard>

namespace pla {

// Refers to the form that CriaAtuaCard owns; the destructor sets it back to null.
TfrmAtuaCard *frmAtuaCard = nullptr;

namespace {

const QString kCdFilial = QStringLiteral("CDFILIAL");

// Both branch queries return the same two columns, so they share one set of field definitions.
void branchFields(fsm::TADOIBQuery &q)
{
    fsm::FieldDef code;
    code.name = kCdFilial;
    code.size = 4;
    code.label = QStringLiteral("Código");
    code.displayWidth = 6;
    code.editMask = QStringLiteral(">aaaa;0; ");
    code.required = true;
    fsm::FieldDef name;
    name.name = QStringLiteral("NMFILIAL");
    name.size = 30;
    name.label = QStringLiteral("Nome");
    q.dataSet().setFields({code, name});
}

// Replaces the "%s" markers of a message, in order.
QString withArgs(QString text, const QStringList &args)
{
    // With "%s - %s" and the arguments 01/1900 and 12/2099 the result is "01/1900 - 12/2099".
    // Surplus arguments are dropped and surplus markers stay in the text.
    for (const QString &a : args) {
        const int at = text.indexOf(QLatin1String("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, a);
    }
    return text;
}

// A list number of the update log: exactly ten digits.
bool isLogList(const QString &result)
{
    // "0000000123" is a list number; a shorter number or a sentence is not, and the caller then
    // treats it as an error message.
    if (result.size() != 10)
        return false;
    for (QChar c : result)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

TfrmAtuaCard::TfrmAtuaCard(QWidget *parent)
    : fsm::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmAtuaCard>())
{
    ui->setupUi(contentArea());
    setWindowTitle(QStringLiteral("Atualiza Cardápio"));
    loadMessages(QStringLiteral("cli_pla10115"));
    setScreenCode(QStringLiteral("PLA10115"));
    setHelpContext(12300122);

    ui->rbtTodos->setChecked(true);
    ui->sbtFilial->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->sbtFilial->setToolTip(QStringLiteral("Pesquisar"));
    // Matches the initial choice of all branches; the search opens up once the list option is
    // clicked.
    ui->sbtFilial->setEnabled(false);
    ui->depMesCard->setShowUpDown(true);
    ui->depMesCard->setShowWeekday(false);
    ui->depMesCard->setValidColor(Qt::blue);
    ui->depMesCard->setWeekdayNames(fsm::weekdayNames());
    fsm::setInfoBackground(ui->depMesCard);

    qryFilial = new fsm::TADOIBQuery(this, QStringLiteral("qryFilial"));
    qryFilial->setSQL({QStringLiteral("SELECT"), QStringLiteral("   F.CDFILIAL,"), QStringLiteral("   F.NMFILIAL"),
                       QStringLiteral("FROM"), QStringLiteral("   FILIAL F"), QStringLiteral("ORDER BY"),
                       QStringLiteral("   CDFILIAL")});
    qryFilial->SQL_ORACLE = qryFilial->SQL_MSSQL = qryFilial->SQL_IB = qryFilial->SQL;
    branchFields(*qryFilial);
    qryModuFili = new fsm::TADOIBQuery(this, QStringLiteral("qryModuFili"));
    // Used instead of qryFilial when the context's ModuFili is set: it finds just the one branch
    // whose code is passed in.
    qryModuFili->setSQL({QStringLiteral("SELECT CDFILIAL, NMFILIAL"), QStringLiteral("FROM FILIAL"),
                         QStringLiteral("WHERE CDFILIAL = :P_CDFILIAL")});
    qryModuFili->SQL_ORACLE = qryModuFili->SQL_MSSQL = qryModuFili->SQL_IB = qryModuFili->SQL;
    branchFields(*qryModuFili);
    dtsFilial = new fsm::DataSource(this, &qryFilial->dataSet());
    dtsFilial->setObjectName(QStringLiteral("dtsFilial"));
    dtsModuFili = new fsm::DataSource(this, &qryModuFili->dataSet());
    dtsModuFili->setObjectName(QStringLiteral("dtsModuFili"));

    fsm::connectEvent(ui->rbtTodos, &QAbstractButton::clicked, this, &TfrmAtuaCard::rbtTodosClick);
    fsm::connectEvent(ui->rbtLista, &QAbstractButton::clicked, this, &TfrmAtuaCard::rbtListaClick);
    fsm::connectEvent(ui->rbtLista, &fsm::TRadioButton::keyDown, this, &TfrmAtuaCard::rbtListaKeyDown);
    fsm::connectEvent(ui->sbtFilial, &QAbstractButton::clicked, this, &TfrmAtuaCard::sbtFilialClick);
    fsm::connectEvent(ui->depMesCard, &fsm::TDateEditPlus::exited, this, &TfrmAtuaCard::depMesCardExit);
}

TfrmAtuaCard::~TfrmAtuaCard()
{
    // A newer form may already have taken over the global, so it is cleared only if it still
    // refers to this one.
    if (frmAtuaCard == this)
        frmAtuaCard = nullptr;
}

void TfrmAtuaCard::FormActivate()
{
    fsm::TfrmRotiGeral::FormActivate();
    // only when the screen opens: coming back from a message or the log keeps the choice
    if (!isFirstActivation())
        return;
    stListaFili = QStringLiteral("T");
    MostraFiliais();
    // The current month is only a starting point: its first day has already begun, so the
    // confirmation refuses it until a later month is picked.
    ui->depMesCard->setDate(fsm::PriDiaMes(QDate::currentDate()));
    dtMesMax = QDate(2099, 12, 31);
    dtMesMin = QDate(1900, 1, 1);
}

void TfrmAtuaCard::rbtTodosClick()
{
    stListaFili = QStringLiteral("T");
    ui->sbtFilial->setEnabled(ui->rbtLista->isChecked());
    MostraFiliais();
}

void TfrmAtuaCard::rbtListaClick()
{
    // Starts the list from nothing, and clicking the option again drops codes already chosen. The
    // confirmation refuses an empty list.
    stListaFili.clear();
    ui->sbtFilial->setEnabled(ui->rbtLista->isChecked());
    MostraFiliais();
}

QStringList TfrmAtuaCard::CodigosFiliais(const QString &lista)
{
    // Any run of characters other than ASCII letters and digits separates codes, and empty parts
    // are skipped, so "_0001_0003_" gives 0001 and 0003.
    static const QRegularExpression sep(QStringLiteral("[^0-9A-Za-z]+"));
    return lista.split(sep, Qt::SkipEmptyParts);
}

QString TfrmAtuaCard::DescreveFiliais(const QString &lista) const
{
    if (lista == QLatin1String("T") && !fsm::context().ModuFili)
        return Msg(QStringLiteral("Todas_Filiais"));
    if (lista.isEmpty())
        return Msg(QStringLiteral("Nenhuma_Filial"));
    // "T" gets this far only with ModuFili set, where it stands for the single branch in FiliProc,
    // so that branch is named instead of "all".
    QStringList codigos = lista == QLatin1String("T") ? QStringList{fsm::context().FiliProc} : CodigosFiliais(lista);
    // a long list is named by its first codes and its count
    constexpr int kMostrados = 12;
    if (codigos.size() > kMostrados) {
        // Counted before the list is cut: 15 codes become the first 12 plus a text with the number
        // 3.
        const int total = int(codigos.size());
        codigos = codigos.mid(0, kMostrados);
        codigos << Msg(QStringLiteral("Qtd_Filiais_Mais")).arg(total - kMostrados);
    }
    return Msg(QStringLiteral("Filiais_Escolhidas")).arg(codigos.join(QStringLiteral(", ")));
}

void TfrmAtuaCard::MostraFiliais()
{
    ui->lblFiliaisEscolhidas->setText(DescreveFiliais(stListaFili));
}

void TfrmAtuaCard::rbtListaKeyDown(QKeyEvent *e, bool &consume)
{
    // F9 without modifiers opens the branch search from the keyboard while the list option has the
    // focus.
    if (e->key() == Qt::Key_F9 && e->modifiers() == Qt::NoModifier) {
        consume = true;
        sbtFilialClick();
    }
}

void TfrmAtuaCard::sbtFilialClick()
{
    // The title and a second message travel as one string, separated by '|'.
    const QString title = Msg(QStringLiteral("FILIAL")) + QLatin1Char('|') + Msg(QStringLiteral("naohaFili"));
    if (fsm::context().ModuFili) {
        // Closed and opened again on each search, so the list reflects the branches as they are
        // now.
        qryModuFili->Close();
        qryModuFili->ParamByName(QStringLiteral("P_CDFILIAL")).setValue(fsm::context().FiliProc);
        qryModuFili->Open();
        fsm::PesquisaLista(dtsModuFili, kCdFilial, title, false, stListaFili);
    } else {
        qryFilial->Close();
        qryFilial->Open();
        fsm::PesquisaLista(dtsFilial, kCdFilial, title, false, stListaFili);
    }
    // Brings the label in line with stListaFili after the search.
    MostraFiliais();
}

void TfrmAtuaCard::depMesCardExit()
{
    ui->depMesCard->CheckValidDate();
}

// With ModuFili the result is the bare code of one branch; otherwise each code is enclosed by
// underscores, as in "_0001_0002_".
QString TfrmAtuaCard::TodasFiliais()
{
    if (fsm::context().ModuFili)
        return fsm::context().FiliProc;
    qryFilial->Close();
    qryFilial->Open();
    QString list = QStringLiteral("_");
    fsm::DataSet &ds = qryFilial->dataSet();
    for (ds.first(); !ds.eof(); ds.next())
        list += ds.asString(kCdFilial) + QLatin1Char('_');
    return list;
}

void TfrmAtuaCard::sbtConfirmaClick()
{
    // The checks rely on failOn leaving the method, so the server is not reached with an empty
    // list or a bad month.
    if (stListaFili.isEmpty())
        failOn(ui->rbtLista, QStringLiteral("Fili_Inf"));
    // Worded before "T" is replaced below, so that the question can say "all branches" instead of
    // listing every code.
    const QString escolha = DescreveFiliais(stListaFili);
    if (stListaFili == QLatin1String("T"))
        stListaFili = TodasFiliais();
    if (ui->depMesCard->isEmpty())
        failOn(ui->depMesCard, QStringLiteral("MES_INF"));
    ui->depMesCard->CheckValidDate();
    const QDate mes = ui->depMesCard->date();
    // Both limits are themselves allowed, and the message shows them as month and year only.
    if (mes > dtMesMax || mes < dtMesMin)
        failOnText(ui->depMesCard, withArgs(Msg(QStringLiteral("DATA_INV")),
                                    {dtMesMin.toString(QStringLiteral("MM/yyyy")), dtMesMax.toString(QStringLiteral("MM/yyyy"))}));
    // Reduces the date to its month: 17 March becomes 1 March, which is also the value sent to the
    // server.
    const QDate primeiro = fsm::PriDiaMes(mes);
    // The month must not have begun: on 10 May the first of May is refused and the first of June
    // accepted. At midnight on 1 June, June is refused as well, since equality counts as begun.
    if (QDateTime(primeiro, QTime(0, 0)) <= QDateTime::currentDateTime())
        failOn(ui->depMesCard, QStringLiteral("Atu_Card_Mes_Maior"));

    // the question names the branches the update will write
    const QString pergunta = Msg(QStringLiteral("Card_Ciclo_Atu")) + QStringLiteral("\n\n") + escolha;
    if (fsm::MessageDlg(pergunta, fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;

    // Declared outside the block so that the server reference is released before any message
    // opens.
    QString result;
    {
        ServerRef ref;
        using L = fsm::layout::SetCriaCardCiclo;
        // Replace is fixed to "S"; the screen offers no choice for it.
        result = ref.call(QStringLiteral("SetCriaCardCiclo"),
                          fsm::layout::params<L>({{L::Branches, stListaFili}, {L::Pattern, stCdPadAtu},
                                                  {L::Month, primeiro}, {L::Operator, fsm::context().Operador},
                                                  {L::Replace, QStringLiteral("S")}}))
                     .toString();
    }
    if (result.isEmpty()) {
        fsm::MessageDlg(MensagemSucesso(stListaFili, primeiro), fsm::MsgKind::Information, fsm::mbOK);
        return;
    }
    // Past this point result has to be a list number, because the guard below sends it to
    // DeletaLista. That depends on MensErro not returning.
    if (!isLogList(result))
        fsm::MensErro(result);

    // the log rows live on the server until they are discarded here, viewed or not
    // (in the guard: a failed discard is shown and must not hide what is unwinding)
    auto deletaLista = qScopeGuard([&result] {
        fsm::runEvent([&result] {
            ServerRef ref;
            using L = fsm::layout::DeletaLista;
            ref.call(QStringLiteral("DeletaLista"), fsm::layout::params<L>({{L::List, result}}));
        });
    });
    // Whatever the user answers, the guard discards the list when the method ends; the log screen
    // is called before that, while the rows still exist.
    if (fsm::ShowMsg(msgPadrao, QStringLiteral("Card_Ciclo_Restr"), fsm::MsgKind::Confirmation, fsm::mbYesNo)
        == fsm::mrYes)
        CriaLogCardCiclo(result);
}

QString TfrmAtuaCard::MensagemSucesso(const QString &lista, const QDate &mes)
{
    QJsonObject resumo;
    // The update is already done by now, so a failure while reading the counts must not reach the
    // user as an error.
    try {
        ServerRef ref;
        using L = fsm::layout::GetResumoAtuCard;
        const QJsonValue answer = ref.call(QStringLiteral("GetResumoAtuCard"),
                                           fsm::layout::params<L>({{L::Branches, lista}, {L::Pattern, stCdPadAtu}, {L::Month, mes}}));
        // Without a true "ok" the summary stays empty, which leads to the plain message below.
        if (answer.toObject().value(QLatin1String("ok")).toBool())
            resumo = answer.toObject().value(QLatin1String("data")).toObject();
    } catch (const std::exception &) {
        // a server without the count (or a failed read) still gets the update's success
    }
    if (resumo.isEmpty())
        return Msg(QStringLiteral("OK"));
    auto qtd = [this, &resumo](const char *field, const char *one, const char *many) {
        // A missing count reads as 0. Only exactly 1 takes the singular text; 0 takes the plural.
        const int n = resumo.value(QLatin1String(field)).toInt();
        return Msg(QLatin1String(n == 1 ? one : many)).arg(QLocale().toString(n));
    };
    // The three texts go in with a single arg call, so a '%' sequence inside one of them is not
    // taken for a further marker.
    return Msg(QStringLiteral("Ok_Resumo"))
        .arg(qtd("filiais", "Qtd_Filial", "Qtd_Filiais"), qtd("datas", "Qtd_Data", "Qtd_Datas"),
             qtd("pratos", "Qtd_Prato", "Qtd_Pratos"));
}

// Creates the form, hands it the cycle and pattern, and keeps it alive until the modal call
// returns. The branch choice and the month are set by FormActivate when the screen first opens.
void CriaAtuaCard(const QString &stCdCicloAtu, const QString &stCdPadAtu)
{
    auto form = std::make_unique<TfrmAtuaCard>();
    frmAtuaCard = form.get();
    form->ensureCreated();
    // Used for the title only; the update call sends the pattern without the cycle.
    form->stCdCicloAtu = stCdCicloAtu;
    form->stCdPadAtu = stCdPadAtu;
    MostraCicloNoTitulo(*form, stCdCicloAtu, stCdPadAtu);
    fsm::Dialogs::instance().showModal(*form);
}

} // namespace pla
