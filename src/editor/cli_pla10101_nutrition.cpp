// The editor's day-nutrients line ("Nutrientes do Dia"): every dish's nutrients and the
// pattern's target come from the server at each load, the day sums are worked out here
// from the cells as they stand, unsaved edits included. A day outside its target shows a
// star before its kcal and, as an incomplete day, a marked cell whose note says why.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"

#include "core/layouts.h"
#include "frame/frame.h"
#include "platform/services/context.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"

#include <QMenu>
#include <QSettings>

namespace pla {

using fsm::nutrients::kCount;
using fsm::nutrients::kDefs;

namespace {
// The operator is part of the key, so operators who share a client keep separate choices. The key
// is built anew at each read and write.
QString settingsKey()
{
    return QStringLiteral("opcoes/%1/PLA10101/NutrientesDoDia").arg(fsm::context().Operador);
}
} // namespace

// Creates the line and its menu item, but does not put the line on the grid; CarregaNutrientes()
// does that once there are values to show.
void TfrmCicloCard::setupNutritionLine()
{
    // The form owns the line, while the grid is handed the bare pointer; the callback captures
    // this. The line must therefore outlive its stay on the grid.
    m_linhaNutri = std::make_unique<TDayLine>(Msg(QStringLiteral("NutrientesDia")),
                                              [this](const QString &day) { return nutrientesDoDia(day); });
    mnuNutrientesDia = popCardapio->addAction(Msg(QStringLiteral("NutrientesDia")));
    mnuNutrientesDia->setObjectName(QStringLiteral("mnuNutrientesDia"));
    mnuNutrientesDia->setCheckable(true);
    // setChecked() does not emit triggered, so restoring the saved choice neither writes the
    // setting again nor starts a load.
    mnuNutrientesDia->setChecked(QSettings().value(settingsKey(), false).toBool());
    fsm::connectEvent(mnuNutrientesDia, &QAction::triggered, this, &TfrmCicloCard::mnuNutrientesDiaClick);
}

// A menu item not yet created counts as off.
bool TfrmCicloCard::nutritionLineOn() const { return mnuNutrientesDia && mnuNutrientesDia->isChecked(); }

void TfrmCicloCard::mnuNutrientesDiaClick()
{
    // Qt has already switched the check mark when triggered arrives, so nutritionLineOn() gives
    // the new state here.
    QSettings().setValue(settingsKey(), nutritionLineOn());
    if (nutritionLineOn()) {
        CarregaNutrientes();
        return;
    }
    // The line leaves the grid before its values are cleared, and the grid is told last.
    ui->degCardapio->removeExtraLine(m_linhaNutri.get());
    m_nutrientes.clear();
    ui->degCardapio->extraLinesChanged();
}

void TfrmCicloCard::CarregaNutrientes()
{
    // Cleared before the test, so that a line switched off or an editor without a cycle keeps
    // nothing from the previous load.
    m_nutrientes.clear();
    if (!nutritionLineOn() || stCdCardCiclo.isEmpty()) {
        ui->degCardapio->removeExtraLine(m_linhaNutri.get());
        return;
    }
    // Fetched before the line is added: if the fetch ends in an exception, this call adds no line.
    buscaNutrientes();
    ui->degCardapio->addExtraLine(m_linhaNutri.get());
    m_nutrientes.follow(StlPratos);
    ui->degCardapio->extraLinesChanged();
}

bool TfrmCicloCard::garanteNutrientes()
{
    if (stCdCardCiclo.isEmpty())
        return false;
    // With the line on, values already loaded are used again. With it off nothing keeps them
    // current, so two prints in a row fetch twice.
    if (!nutritionLineOn() || !m_nutrientes.loaded())
        buscaNutrientes();
    m_nutrientes.follow(StlPratos);
    return m_nutrientes.loaded();
}

void TfrmCicloCard::buscaNutrientes()
{
    using P = fsm::layout::GetNutriPrato;
    using M = fsm::layout::GetMetaNutri;
    QJsonValue pratos, meta;
    {
        // The inner block releases the server reference before the answers are checked and
        // unpacked.
        ServerRef ref;
        pratos = ref.call(QStringLiteral("GetNutriPrato"),
                          fsm::layout::params<P>({{P::Branch, stCdFiliCust}, {P::Dish, QString()}, {P::DishBranch, QString()}}));
        meta = ref.call(QStringLiteral("GetMetaNutri"), fsm::layout::params<M>({{M::Pattern, stCdPadCiclo}}));
    }
    // Both answers are unpacked before load(), so the dishes and the target are replaced together.
    const fsm::Packet dishes = fsm::Packet::fromJson(fsm::CheckResultServ(pratos, true, 0).toObject());
    const fsm::Packet target = fsm::Packet::fromJson(fsm::CheckResultServ(meta, true, 0).toObject());
    m_nutrientes.load(dishes, target);
}

DayNutrientSum TfrmCicloCard::NutrientesDia(const QString &nrCardCiclo)
{
    m_nutrientes.follow(StlPratos);
    return m_nutrientes.day(nrCardCiclo);
}

// The numbers returned are nutrient positions: the same index serves kDefs, ranges() and the day's
// values.
QList<int> TfrmCicloCard::ForaDaMeta(const QString &nrCardCiclo)
{
    m_nutrientes.follow(StlPratos);
    return m_nutrientes.outside(nrCardCiclo);
}

// Called while painting: no exception leaves it (the texts come from the message table).
TDayLine::Value TfrmCicloCard::nutrientesDoDia(const QString &day)
{
    if (!m_nutrientes.loaded())
        return {};
    m_nutrientes.follow(StlPratos);
    const DayNutrientSum d = m_nutrientes.day(day);
    const QList<int> fora = m_nutrientes.outside(day);
    // Position 0 is the kcal, shown without decimals.
    const QString kcal = fsm::formatNumber(d.values[0], 0);
    TDayLine::Value v{Msg(fora.isEmpty() ? QStringLiteral("NutriTexto") : QStringLiteral("NutriForaTexto")).arg(kcal), QString()};
    QStringList notes;
    if (!fora.isEmpty()) {
        QStringList items;
        for (int i : fora) {
            const QString code = QLatin1String(kDefs[i].code);
            const fsm::nutrients::Range &r = m_nutrientes.ranges()[i];
            // The first and last nutrients are written without decimals, those between with one.
            // The unit's message key is the nutrient's code followed by _UN.
            const QString valor = fsm::formatNumber(d.values[i], i == 0 || i == kCount - 1 ? 0 : 1) + QLatin1Char(' ')
                                  + Msg(code + QStringLiteral("_UN"));
            const QString min = r.min ? fsm::formatNumber(*r.min, 1) : QString(), max = r.max ? fsm::formatNumber(*r.max, 1) : QString();
            // The sentence follows the limits that exist: both, the lower alone, or else the
            // upper.
            items << (r.min && r.max ? Msg(QStringLiteral("NutriFaixaEntre")).arg(Msg(code), valor, min, max)
                      : r.min        ? Msg(QStringLiteral("NutriFaixaMin")).arg(Msg(code), valor, min)
                                     : Msg(QStringLiteral("NutriFaixaMax")).arg(Msg(code), valor, max));
        }
        notes << Msg(QStringLiteral("NutriFora")).arg(m_nutrientes.targetName(), items.join(QStringLiteral(";\n")));
    }
    // Independent of the target: a day inside its range still gets a note when dishes lack data,
    // and a day with both problems gets both notes.
    if (!d.incomplete.isEmpty())
        notes << Msg(QStringLiteral("NutriIncompleto")).arg(d.incomplete.join(QStringLiteral(", ")));
    v.note = notes.join(QLatin1Char('\n'));
    return v;
}

} // namespace pla
