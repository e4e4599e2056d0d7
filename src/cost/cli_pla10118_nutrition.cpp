// The cost analysis's "Nutrientes" page: each day of the range with what a person gets
// from it, the cells outside the pattern's target marked; the dishes of the current day
// with what each gives that day; the products without values and the dishes without a
// recipe that leave days incomplete. Its report is the day table with both lists.

#include "cli_pla10118.h"
#include "ui_cli_pla10118.h"

#include "core/fielddefs.h"
#include "core/layouts.h"
#include "frame/frame.h"

#include "platform/report/report.h"
#include "platform/services/busy.h"
#include "platform/services/cycledays.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"
#include "platform/widgets/dbgrid.h"

#include <QLabel>
#include <QPainter>
#include <QSplitter>

namespace pla {

using fsm::nutrients::kCount;
using fsm::nutrients::kDefs;

namespace {

// The choice goes by position in kDefs, not by code: the first and the last entry get whole units.
// Reordering that table moves the formats with it. The fields and the limits in the heading text
// share this format, so a limit reads like the values it is compared with.
QString formatOf(int nutrient)
{
    // energy and sodium in whole units, the others to a tenth of a gram
    return nutrient == 0 || nutrient == kCount - 1 ? QStringLiteral("#,##0") : QStringLiteral("#,##0.0");
}

// One name serves the dataset field, the grid column and the report column of a nutrient, so a
// lookup by name works across the three. The cycle totals add TOT to it.
QString column(int nutrient) { return QLatin1String(kDefs[nutrient].column); }

} // namespace

// Defines the four tables of the page and locks them against changes. buscaNutrientes fills them,
// while foraDaMeta, the drawing code and the report read them back by name, so a renamed field has
// to change in those places too.
void TfrmAnaliseCusto::defineNutritionFields()
{
    // The list comes in by value and goes back with the nutrient fields appended: the caller
    // decides what stands before them and appends afterwards what follows them.
    auto values = [this](QList<fsm::FieldDef> fields) {
        for (int i = 0; i < kCount; ++i)
            fields.append(fsm::numberField(column(i)).label(Msg(QLatin1String(kDefs[i].code))).format(formatOf(i)).width(9));
        return fields;
    };
    // The cycle day is held twice: DIACICLO as a hidden number, which filtraNutriDia uses to pick
    // the dishes, and NRCARDCICLO as the short text the user sees.
    QList<fsm::FieldDef> dia = values({fsm::numberField(QStringLiteral("DIACICLO")).hidden(),
                                       fsm::textField(QStringLiteral("NRCARDCICLO"), 3).label(Msg(QStringLiteral("Nutri_Dia"))).width(6)});
    dia.append(fsm::numberField(QStringLiteral("NRPRATOS")).hidden());
    dia.append(fsm::fieldDef(QStringLiteral("IDCOMPLETO"), fsm::FieldType::FixedString, 1).label(Msg(QStringLiteral("Nutri_Completo"))).width(9));
    // DSFORA keeps the comma-separated codes that foraDaMeta tests. NMFORA holds the same list as
    // readable names, made in buscaNutrientes, so marking the cells does not depend on the wording
    // of the messages.
    dia.append(fsm::textField(QStringLiteral("DSFORA"), 100).hidden());
    dia.append(fsm::textField(QStringLiteral("NMFORA"), 200).label(Msg(QStringLiteral("Nutri_Fora"))).width(30));
    cdsNutriDia.setFields(dia);
    QList<fsm::FieldDef> ciclo = values({});
    for (int i = 0; i < kCount; ++i)
        ciclo.append(fsm::numberField(column(i) + QStringLiteral("TOT")).hidden());
    for (const char *n : {"NRDIAS", "NRDIASINCOMPLETOS", "NRDIASFORA"})
        ciclo.append(fsm::numberField(QLatin1String(n)).hidden());
    cdsNutriCiclo.setFields(ciclo);
    // NRCARDCICLO is a number here, though the day table has it as text. It is matched with
    // DIACICLO, not with the day table's field of the same name.
    QList<fsm::FieldDef> prato = {fsm::numberField(QStringLiteral("NRCARDCICLO")).hidden(),
                                  fsm::numberField(QStringLiteral("NRORDCNFCICLO")).hidden(),
                                  fsm::textField(QStringLiteral("CDTIPOPRAT"), 2).hidden(),
                                  fsm::textField(QStringLiteral("CDFILAUXPRAT"), 4).hidden(),
                                  fsm::textField(QStringLiteral("CDPRATO"), 10).hidden(),
                                  fsm::textField(QStringLiteral("NMPRATO"), 40).label(Msg(QStringLiteral("Nutri_Prato"))),
                                  fsm::numberField(QStringLiteral("VRPECONS")).label(Msg(QStringLiteral("Nutri_Perc"))).format(fsm::PercentFormat).width(8)};
    prato = values(prato);
    prato.append(fsm::fieldDef(QStringLiteral("IDCOMPLETO"), fsm::FieldType::FixedString, 1).label(Msg(QStringLiteral("Nutri_Completo"))).width(9));
    prato.append(fsm::fieldDef(QStringLiteral("IDRECEITA"), fsm::FieldType::FixedString, 1).hidden());
    cdsNutriPrato.setFields(prato);
    cdsNutriSemValor.setFields({fsm::textField(QStringLiteral("NRCARDCICLO"), 3).label(Msg(QStringLiteral("Nutri_Dia"))).width(6),
                                fsm::textField(QStringLiteral("CDFILAUXPRAT"), 4).hidden(),
                                fsm::textField(QStringLiteral("CDPRATO"), 10).hidden(),
                                fsm::textField(QStringLiteral("NMPRATO"), 40).label(Msg(QStringLiteral("Nutri_Prato"))).width(30),
                                fsm::textField(QStringLiteral("CDPRODUTO"), 10).hidden(),
                                fsm::textField(QStringLiteral("CDARVPROD"), 20).hidden(),
                                fsm::textField(QStringLiteral("NMPRODUTO"), 50).label(Msg(QStringLiteral("Nutri_Produto"))).width(30),
                                fsm::textField(QStringLiteral("SGUNIDPROD"), 10).hidden(),
                                fsm::numberField(QStringLiteral("QTDEBRUTA")).label(Msg(QStringLiteral("Nutri_Qtde"))).format(QStringLiteral("#,###,##0.00000")),
                                fsm::textField(QStringLiteral("DSFALTA"), 200).label(Msg(QStringLiteral("Nutri_Falta"))).width(30)});
    for (fsm::DataSet *ds : {&cdsNutriDia, &cdsNutriCiclo, &cdsNutriPrato, &cdsNutriSemValor}) {
        // The rows are results for the chosen range, so an attempt to insert or edit one is handed
        // to cdsNoChange.
        ds->beforeInsert = [this](fsm::DataSet &) { cdsNoChange(); };
        ds->beforeEdit = [this](fsm::DataSet &) { cdsNoChange(); };
    }
    // Moving to another day refilters the dish list. Scrolls that come while the tables are being
    // loaded are turned away in cdsNutriDiaAfterScroll, by the state of the key.
    cdsNutriDia.afterScroll = [this](fsm::DataSet &) { fsm::runEvent([this] { cdsNutriDiaAfterScroll(); }); };
}

void TfrmAnaliseCusto::setupNutritionGrids()
{
    // cdsNutriCiclo gets no data source: its totals appear in no grid, just in the summary text
    // that buscaNutrientes builds.
    dtsNutriDia = new fsm::DataSource(this, &cdsNutriDia);
    dtsNutriDia->setObjectName(QStringLiteral("dtsNutriDia"));
    dtsNutriPrato = new fsm::DataSource(this, &cdsNutriPrato);
    dtsNutriPrato->setObjectName(QStringLiteral("dtsNutriPrato"));
    dtsNutriSemValor = new fsm::DataSource(this, &cdsNutriSemValor);
    dtsNutriSemValor->setObjectName(QStringLiteral("dtsNutriSemValor"));
    QStringList valores;
    for (int i = 0; i < kCount; ++i)
        valores << column(i);
    auto grid = [](fsm::TDBGrid *g, fsm::DataSource *s, const QStringList &columns) {
        g->setDataSource(s);
        g->setColumns(columns);
        g->setReadOnly(true);
        g->setRowSelect(true);
    };
    grid(ui->dbgNutriDia, dtsNutriDia, QStringList{QStringLiteral("NRCARDCICLO")} + valores
                                           + QStringList{QStringLiteral("IDCOMPLETO"), QStringLiteral("NMFORA")});
    // The dish grid leaves some nutrients out: with seven of them it shows entries 0 to 3 and
    // entry 6. The report's dish section lists the full set.
    grid(ui->dbgNutriPrato, dtsNutriPrato,
         QStringList{QStringLiteral("NMPRATO"), QStringLiteral("VRPECONS")} + valores.mid(0, 4) + QStringList{column(kCount - 1),
                                                                                                        QStringLiteral("IDCOMPLETO")});
    grid(ui->dbgNutriSemValor, dtsNutriSemValor,
         {QStringLiteral("NRCARDCICLO"), QStringLiteral("NMPRATO"), QStringLiteral("NMPRODUTO"), QStringLiteral("QTDEBRUTA"),
          QStringLiteral("DSFALTA")});
    const QString sim = Msg(QStringLiteral("Nutri_Sim")), nao = Msg(QStringLiteral("Nutri_Nao"));
    for (fsm::TDBGrid *g : {ui->dbgNutriDia, ui->dbgNutriPrato}) {
        fsm::GridColumn &c = g->column(g->columnOf(QStringLiteral("IDCOMPLETO")));
        // The two words are captured by value because the lambda outlives this method. A value
        // other than S, an empty one included, reads as not complete.
        c.getText = [sim, nao](const fsm::Value &v, int) { return v.toString() == QLatin1String("S") ? sim : nao; };
        c.align = Qt::AlignCenter;
        g->fitColumns();
    }
    ui->dbgNutriSemValor->fitColumns();
    // a value outside the target, and a day not whole, stand out
    ui->dbgNutriDia->drawColumnCell = [this](QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) {
        const QString field = ui->dbgNutriDia->column(idx.column()).field;
        // Stays -1 for a column that holds no nutrient. The test below then skips foraDaMeta,
        // which uses the index on kDefs without checking it.
        int nutrient = -1;
        for (int i = 0; i < kCount; ++i)
            if (field == column(i))
                nutrient = i;
        const bool incompleto = field == QLatin1String("IDCOMPLETO")
                                && cdsNutriDia.valueAt(idx.row(), cdsNutriDia.fieldIndex(QStringLiteral("IDCOMPLETO"))).toString()
                                       != QLatin1String("S");
        // False tells that nothing was drawn here, true at the end that the cell has been painted
        // in full, background and text.
        if (!(nutrient >= 0 && foraDaMeta(idx.row(), nutrient)) && !incompleto)
            return false;
        const bool selected = opt.state & QStyle::State_Selected;
        // A marked cell in the selected row takes the highlight colours, so the selection stays
        // unbroken across the row; the bold type still sets it apart.
        p->fillRect(opt.rect, selected ? opt.palette.highlight() : QBrush(QColor(255, 214, 214)));
        QFont f = opt.font;
        f.setBold(true);
        p->setFont(f);
        p->setPen(selected ? opt.palette.highlightedText().color() : QColor(150, 0, 0));
        // Painting by hand passes over the column's own alignment, so it is chosen again here:
        // numbers to the right, the completeness word in the centre.
        const Qt::Alignment align = nutrient >= 0 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter;
        p->drawText(opt.rect.adjusted(3, 0, -3, 0), int(align), idx.data().toString());
        return true;
    };
    ui->splNutrientes->setStretchFactor(0, 3);
    ui->splNutrientes->setStretchFactor(1, 2);
    // the dish list carries more columns than the list beside it
    ui->dbgNutriPrato->column(ui->dbgNutriPrato->columnOf(QStringLiteral("NMPRATO"))).width = 24;
    // The first fit ran before the dish name got its width of 24, so the columns are fitted a
    // second time.
    ui->dbgNutriPrato->fitColumns();
    ui->splNutriPrato->setStretchFactor(0, 3);
    ui->splNutriPrato->setStretchFactor(1, 2);
}

// The list is split and whole codes are compared, so a code contained in a longer one does not
// match: AB is not found in "ABC,D". A position outside the table or a missing field counts as not
// marked. The nutrient must be a valid index, from 0 to kCount - 1.
bool TfrmAnaliseCusto::foraDaMeta(int pos, int nutrient) const
{
    const int f = cdsNutriDia.fieldIndex(QStringLiteral("DSFORA"));
    if (f < 0 || pos < 0 || pos >= cdsNutriDia.recordCount())
        return false;
    return cdsNutriDia.valueAt(pos, f).toString().split(QLatin1Char(',')).contains(QLatin1String(kDefs[nutrient].code));
}

// An empty list gives an empty text. When there are as many codes as nutrients, one message stands
// for the whole set; the test goes by the count alone, so it relies on no code being repeated.
// With seven nutrients, three codes give three names joined by commas, and seven give the single
// message.
QString TfrmAnaliseCusto::nomesNutrientes(const QString &codes) const
{
    const QStringList list = codes.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (list.size() == kCount)
        return Msg(QStringLiteral("TODOS_NM"));
    QStringList out;
    for (const QString &c : list)
        out << Msg(c + QStringLiteral("_NM"));
    return out.join(QStringLiteral(", "));
}

// Loads the page for the current key: the target limits first, then the days, the cycle totals,
// the gaps and the dishes, after that the heading text, and last the dish filter.
void TfrmAnaliseCusto::buscaNutrientes()
{
    const FetchKey key = currentKey();
    // With an unchanged key the tables still hold the right result, and no server call is made.
    if (key == m_keyNutri)
        return;
    fsm::BusyAvi avi(6, Msg(QStringLiteral("get_nutrientes")));
    // The key is emptied until the load is through. A fetch that throws in between then leaves no
    // key claiming that the half-replaced tables are current, and the next call loads again.
    m_keyNutri = {};
    using L = fsm::layout::GetNutriDia;
    // The same argument list goes to GetNutriDia, GetNutriCiclo, GetNutriSemValor and
    // GetNutriPratoDia, so a change to this layout touches the four calls together.
    const QVariantList args = fsm::layout::params<L>({{L::Branch, key.branch}, {L::Cycle, stCodCiclo}, {L::Pattern, stCodPadCiclo},
                                                      {L::FirstDay, key.first}, {L::LastDay, key.last}});
    using M = fsm::layout::GetMetaNutri;
    const fsm::Packet meta = fetchPacket(QStringLiteral("GetMetaNutri"), fsm::layout::params<M>({{M::Pattern, stCodPadCiclo}}));
    // Cleared first, because a nutrient without a row in the new pattern must not keep the limits
    // of the previous one.
    m_metaNutri = {};
    QString nmMeta;
    QStringList faixas;
    for (const fsm::Row &r : meta.rows) {
        const int i = fsm::nutrients::indexOf(r.value(meta.fieldIndex(QStringLiteral("CDNUTRIENTE"))).toString());
        // A code that kDefs does not know has no column on this page, so its row is passed over.
        if (i < 0)
            continue;
        const QVariant min = r.value(meta.fieldIndex(QStringLiteral("VRMINIMO"))), max = r.value(meta.fieldIndex(QStringLiteral("VRMAXIMO")));
        // A null limit leaves the optional unset, which means no bound on that side; turning it
        // into 0 would set a limit nobody entered.
        if (!min.isNull())
            m_metaNutri[i].min = min.toDouble();
        if (!max.isNull())
            m_metaNutri[i].max = max.toDouble();
        nmMeta = r.value(meta.fieldIndex(QStringLiteral("NMPERFNUTRI"))).toString();
        const QString nome = Msg(QLatin1String(kDefs[i].code));
        const QString a = m_metaNutri[i].min ? fsm::formatFloat(*m_metaNutri[i].min, formatOf(i)) : QString();
        const QString b = m_metaNutri[i].max ? fsm::formatFloat(*m_metaNutri[i].max, formatOf(i)) : QString();
        // A row with limits 50 and 70 takes the "between" message with both numbers; one with just
        // the minimum 50 takes the "minimum" message with that number.
        faixas << (m_metaNutri[i].min && m_metaNutri[i].max ? Msg(QStringLiteral("Nutri_FaixaEntre")).arg(nome, a, b)
                   : m_metaNutri[i].min                   ? Msg(QStringLiteral("Nutri_FaixaMin")).arg(nome, a)
                                                          : Msg(QStringLiteral("Nutri_FaixaMax")).arg(nome, b));
    }
    // the codes the server names, shown by their names
    fsm::Packet dias = fetchPacket(QStringLiteral("GetNutriDia"), args);
    // NMFORA is added at the end of the packet, so this index stays right. Every row must then
    // gain exactly one value, in the loop below, to keep rows and fields in step.
    const int fFora = dias.fieldIndex(QStringLiteral("DSFORA"));
    dias.addField(QStringLiteral("NMFORA"), fsm::FieldType::String, 200);
    for (fsm::Row &r : dias.rows)
        r.append(nomesNutrientes(r.value(fFora).toString()));
    cdsNutriDia.loadPacket(dias);
    loadResult(cdsNutriCiclo, QStringLiteral("GetNutriCiclo"), args);
    fsm::Packet semValor = fetchPacket(QStringLiteral("GetNutriSemValor"), args);
    const int fFalta = semValor.fieldIndex(QStringLiteral("DSFALTA"));
    // DSFALTA carries either the word RECEITA, for a dish without a recipe, or a list of nutrient
    // codes. Both are replaced in place by text for the user before the table is loaded.
    for (fsm::Row &r : semValor.rows)
        r[fFalta] = r.value(fFalta).toString() == QLatin1String("RECEITA") ? Msg(QStringLiteral("RECEITA_NM"))
                                                                           : nomesNutrientes(r.value(fFalta).toString());
    cdsNutriSemValor.loadPacket(semValor);
    loadResult(cdsNutriPrato, QStringLiteral("GetNutriPratoDia"), args);
    // Forgetting the day forces filtraNutriDia to set the filter again; the new range may start on
    // the same day number as the old one.
    m_diaNutri.clear();
    // The first line tells the target and the second, added below, the summary. The report title
    // takes the text up to the line break, so the target has to stay on one line.
    QString texto = nmMeta.isEmpty() ? Msg(QStringLiteral("Nutri_SemMeta")).arg(stCodPadCiclo)
                                     : Msg(QStringLiteral("Nutri_Meta")).arg(nmMeta, faixas.join(QStringLiteral("; ")));
    if (!cdsNutriCiclo.isEmpty())
        texto += QLatin1Char('\n') + Msg(QStringLiteral("Nutri_Resumo"))
                                         .arg(cdsNutriCiclo.displayText(column(0)), cdsNutriCiclo.asString(QStringLiteral("NRDIASFORA")),
                                              cdsNutriCiclo.asString(QStringLiteral("NRDIAS")),
                                              cdsNutriCiclo.asString(QStringLiteral("NRDIASINCOMPLETOS")));
    ui->lblMetaNutri->setText(texto);
    // Set once everything has been loaded. From here on a scroll in the day table is acted upon.
    m_keyNutri = key;
    filtraNutriDia();
}

// The dishes of the day current in the day table.
void TfrmAnaliseCusto::filtraNutriDia()
{
    // Without a current day the filter looks for day 0 instead of being left off, which would list
    // the dishes of the whole range.
    const QString dia = cdsNutriDia.active() && !cdsNutriDia.isEmpty() ? cdsNutriDia.asString(QStringLiteral("DIACICLO")) : QStringLiteral("0");
    // Both conditions count: the same day with the filter switched off would still show the dishes
    // of the other days.
    if (dia == m_diaNutri && cdsNutriPrato.filtered())
        return;
    cdsNutriPrato.setFiltered(false);
    // Day 12 gives the filter NRCARDCICLO ='12'. A quote inside the value is doubled so that it
    // cannot end the literal early.
    cdsNutriPrato.setFilter(QStringLiteral("NRCARDCICLO ='") + QString(dia).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
    cdsNutriPrato.setFiltered(true);
    m_diaNutri = dia;
    const QString nr = cdsNutriDia.active() && !cdsNutriDia.isEmpty() ? cdsNutriDia.asString(QStringLiteral("NRCARDCICLO")) : QString();
    ui->lblNutriPrato->setText(Msg(QStringLiteral("Nutri_PratosDia")).arg(nr, diaSemana(nr)));
}

void TfrmAnaliseCusto::cdsNutriDiaAfterScroll()
{
    // Scrolls are ignored before the form is ready, after it has closed, and while buscaNutrientes
    // holds the key empty, when the day and dish tables may belong to different ranges.
    if (!m_ready || isClosed() || !m_keyNutri.valid)
        return;
    filtraNutriDia();
}

// Fills the definition and hands the day table back through rows as the main body. The two
// sections get the datasets by address, so these must outlive the report.
void TfrmAnaliseCusto::montaRelatorioNutri(fsm::ReportDefinition &def, fsm::DataSource *&rows, const QString &de, const QString &ate)
{
    rows = dtsNutriDia;
    def.landscape = true;   // the day, seven values, whether whole and what is outside
    def.rowsTitle = Msg(QStringLiteral("Rel_Nutri")).arg(de, ate, ui->lblMetaNutri->text().section(QLatin1Char('\n'), 0, 0));
    auto col = [](const QString &f, int w) { return fsm::ReportColumn{f, {}, w, {}}; };
    QList<fsm::ReportColumn> dia{col(QStringLiteral("NRCARDCICLO"), 6)};
    for (int i = 0; i < kCount; ++i)
        dia << col(column(i), 10);
    dia << col(QStringLiteral("IDCOMPLETO"), 5) << col(QStringLiteral("NMFORA"), 30);
    def.columns = dia;
    const QString nr = cdsNutriDia.active() && !cdsNutriDia.isEmpty() ? cdsNutriDia.asString(QStringLiteral("NRCARDCICLO")) : QString();
    QList<fsm::ReportColumn> prato{col(QStringLiteral("NMPRATO"), 34), col(QStringLiteral("VRPECONS"), 8)};
    for (int i = 0; i < kCount; ++i)
        prato << col(column(i), 10);
    // The dish table is the one filtered by filtraNutriDia, so this section covers the day current
    // on screen, named in its title, and not the whole range. Trimming removes the blanks left at
    // the ends when there is no day.
    def.sections.append({Msg(QStringLiteral("Rel_NutriPratos")).arg(nr, diaSemana(nr)).trimmed(), &cdsNutriPrato, prato});
    def.sections.append({Msg(QStringLiteral("Rel_NutriSemValor")).arg(de, ate), &cdsNutriSemValor,
                         {col(QStringLiteral("NRCARDCICLO"), 6), col(QStringLiteral("NMPRATO"), 34), col(QStringLiteral("NMPRODUTO"), 34),
                          col(QStringLiteral("QTDEBRUTA"), 12), col(QStringLiteral("DSFALTA"), 40)}});
}

} // namespace pla
