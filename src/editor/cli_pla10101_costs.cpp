// The editor's day-cost line ("Custo do Dia") and the marks on dishes whose cost is not
// whole: the cycle's dish costs come from the server in one call at each load, the day
// sums are worked out here from the cells as they stand, unsaved edits included.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"

#include "core/layouts.h"
#include "frame/frame.h"
#include "platform/services/context.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

namespace pla {

namespace {
// The operator is part of the key, so operators who share one settings store each keep their own
// choice for the line.
QString settingsKey()
{
    return QStringLiteral("opcoes/%1/PLA10101/CustoDoDia").arg(fsm::context().Operador);
}
} // namespace

void TfrmCicloCard::setupCostLine()
{
    // The grid is handed only a raw pointer to this line, which the form owns and which calls back
    // into it for each day's value. Nothing shows yet: CarregaCustos adds the line to the grid.
    m_linhaCusto = std::make_unique<TDayLine>(Msg(QStringLiteral("CustoDia")),
                                              [this](const QString &day) { return custoDoDia(day); });
    mnuCustoDia = popCardapio->addAction(Msg(QStringLiteral("CustoDia")));
    mnuCustoDia->setObjectName(QStringLiteral("mnuCustoDia"));
    mnuCustoDia->setCheckable(true);
    // setChecked does not emit triggered, so restoring the saved choice starts no server call
    // here.
    mnuCustoDia->setChecked(QSettings().value(settingsKey(), false).toBool());
    lblCustoMedio = new QLabel(this);
    lblCustoMedio->setObjectName(QStringLiteral("lblCustoMedio"));
    lblCustoMedio->hide();
    ui->stbCicloCard->addPermanentWidget(lblCustoMedio);
    fsm::connectEvent(mnuCustoDia, &QAction::triggered, this, &TfrmCicloCard::mnuCustoDiaClick);
    fsm::connectEvent(ui->degCardapio, &fsm::TNewDecisionGrid::cellNote, this, &TfrmCicloCard::degCardapioCellNote);
}

bool TfrmCicloCard::costLineOn() const { return mnuCustoDia && mnuCustoDia->isChecked(); }

void TfrmCicloCard::mnuCustoDiaClick()
{
    // A checkable action has already toggled when triggered arrives, so costLineOn() gives the new
    // state.
    QSettings().setValue(settingsKey(), costLineOn());
    if (costLineOn()) {
        CarregaCustos();
        return;
    }
    ui->degCardapio->removeExtraLine(m_linhaCusto.get());
    m_custos.clear();
    lblCustoMedio->hide();
    ui->degCardapio->extraLinesChanged();
}

// Starts again from nothing: drops the old costs, reads the cycle's days, then fetches and shows
// the line if it is on and the cycle has a code. The days are read before that test because
// CustoMedioDia averages over them with the line off too.
void TfrmCicloCard::CarregaCustos()
{
    m_custos.clear();
    m_buscaPendente = false;
    m_diasCiclo.clear();
    const int fDia = cdsCardaDia.fieldIndex(QStringLiteral("NRCARDCICLO"));
    for (int pos = 0; fDia >= 0 && pos < cdsCardaDia.recordCount(); ++pos)
        m_diasCiclo << cdsCardaDia.valueAt(pos, fDia).toString();
    if (!costLineOn() || stCdCardCiclo.isEmpty()) {
        ui->degCardapio->removeExtraLine(m_linhaCusto.get());
        lblCustoMedio->hide();
        return;
    }
    // Taken off before the server call: should the call leave by an exception, neither the line
    // nor the average stays on screen without costs behind it.
    ui->degCardapio->removeExtraLine(m_linhaCusto.get());
    lblCustoMedio->hide();
    buscaCustosCiclo();
    ui->degCardapio->addExtraLine(m_linhaCusto.get());
    followCosts();
    ui->degCardapio->extraLinesChanged();
}

// Asks by cycle and pattern with an empty dish list; buscaCustosFaltantes makes the same call the
// other way round, with dishes and an empty cycle and pattern.
void TfrmCicloCard::buscaCustosCiclo()
{
    using L = fsm::layout::GetCustoPratoCiclo;
    QJsonValue answer;
    {
        // The inner block ends the life of the server reference before the answer is checked and
        // merged.
        ServerRef ref;
        answer = ref.call(QStringLiteral("GetCustoPratoCiclo"),
                          fsm::layout::params<L>({{L::Branch, stCdFiliCust}, {L::Cycle, stCdCardCiclo}, {L::Pattern, stCdPadCiclo},
                                                  {L::Reference, m_contexto.dtRefer()}, {L::CostType, inTipoCusto},
                                                  {L::Dishes, QVariantList()}}));
    }
    m_custos.merge(fsm::Packet::fromJson(fsm::CheckResultServ(answer, true, 0).toObject()));
}

// For callers that need the costs whether or not the line is on: loads them if needed and fetches
// missing dishes at once instead of through the timer. Returns false when there is no cycle code
// to ask for.
bool TfrmCicloCard::garanteCustos()
{
    if (!m_custos.loaded()) {
        if (stCdCardCiclo.isEmpty())
            return false;
        buscaCustosCiclo();
    }
    // The first pass takes in the cells as they stand, before the missing dishes are asked for;
    // the second works over the costs just merged.
    m_custos.follow(StlPratos);
    buscaCustosFaltantes();   // the dishes entered since the load
    m_custos.follow(StlPratos);
    return m_custos.loaded();
}

// Works the sums out again when the cells changed; fetches the dishes just entered.
void TfrmCicloCard::followCosts()
{
    // The order of the tests matters: follow runs with the line off too, so CustoDia and
    // CustoMedioDia still get current sums, and only the label and the delayed fetch are skipped.
    if (!m_custos.loaded() || !m_custos.follow(StlPratos) || !costLineOn())
        return;
    lblCustoMedio->setText(Msg(QStringLiteral("CustoMedio")).arg(fsm::formatCost(m_custos.average(m_diasCiclo))));
    lblCustoMedio->show();
    // One paint can come here once per day; the flag lets only one timer be queued until
    // buscaCustosFaltantes clears it.
    if (m_custos.hasMissing() && !m_buscaPendente) {
        m_buscaPendente = true;
        // not while painting: the grid asks for the sums from its paint event
        QTimer::singleShot(0, this, [this] { fsm::runEvent([this] { buscaCustosFaltantes(); }); });
    }
}

void TfrmCicloCard::buscaCustosFaltantes()
{
    // Cleared before anything can return or fail, so dishes entered later can queue another fetch.
    m_buscaPendente = false;
    const QList<std::pair<QString, QString>> missing = m_custos.takeMissing();
    if (missing.isEmpty() || !m_custos.loaded())
        return;
    QVariantList dishes;
    // The QVariant around the pair keeps it as one nested element; appending the bare list would
    // splice its two strings into dishes.
    for (const auto &[filAux, prato] : missing)
        dishes.append(QVariant(QVariantList{filAux, prato}));
    using L = fsm::layout::GetCustoPratoCiclo;
    QJsonValue answer;
    {
        ServerRef ref;
        answer = ref.call(QStringLiteral("GetCustoPratoCiclo"),
                          fsm::layout::params<L>({{L::Branch, stCdFiliCust}, {L::Cycle, QString()}, {L::Pattern, QString()},
                                                  {L::Reference, m_contexto.dtRefer()}, {L::CostType, inTipoCusto},
                                                  {L::Dishes, dishes}}));
    }
    m_custos.merge(fsm::Packet::fromJson(fsm::CheckResultServ(answer, true, 0).toObject()));
    followCosts();
    ui->degCardapio->extraLinesChanged();
}

// Brings the sums up to date but loads no costs by itself; garanteCustos does that.
double TfrmCicloCard::CustoDia(const QString &nrCardCiclo)
{
    followCosts();
    return m_custos.day(nrCardCiclo);
}

double TfrmCicloCard::CustoMedioDia()
{
    followCosts();
    return m_custos.average(m_diasCiclo);
}

TDayLine::Value TfrmCicloCard::custoDoDia(const QString &day)
{
    // Without costs the day gets an empty value, not a zero that would read as a real sum.
    if (!m_custos.loaded())
        return {};
    followCosts();
    TDayLine::Value v{fsm::formatCost(m_custos.day(day)), QString()};
    const QStringList incomplete = m_custos.incomplete(day);
    if (!incomplete.isEmpty())
        v.note = Msg(QStringLiteral("DiaIncompleto")).arg(incomplete.join(QStringLiteral(", ")));
    return v;
}

void TfrmCicloCard::degCardapioCellNote(int c, int r, QString &note)
{
    if (!m_custos.loaded() || !costLineOn())
        return;
    TValorArray parts;
    // An empty cell leaves the note as it came in.
    if (LocalizaPrato(CalcIndex(c, r), parts) < 0 || parts[0].isEmpty())
        return;
    const DishCostInfo *d = m_custos.dish(parts[3], parts[0]);
    if (!d)
        return;
    // A missing recipe wins over uncosted items, so a dish gets one note at most.
    if (!d->hasRecipe)
        note = Msg(QStringLiteral("SemReceita"));
    else if (!d->uncosted.isEmpty())
        note = Msg(QStringLiteral("SemCusto")).arg(m_contexto.dtReferText(), d->uncosted.join(QStringLiteral(", ")));
}

} // namespace pla
