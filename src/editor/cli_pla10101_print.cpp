// The editor's print and export: the cycle menu as the grid holds it (unsaved edits
// included) on A4 landscape pages, a week per page or the whole cycle fitted on one,
// optionally with the percentages, the day's cost per person and the day's kcal; and as a spreadsheet,
// XLSX (the grid, the per-dish list, the dish codes on a hidden sheet) or CSV (the
// per-dish list).

#include "editor/cli_pla10101_print.h"
#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"
#include "ui_cli_pla10101_print.h"

#include "platform/services/busy.h"
#include "platform/services/context.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"
#include "platform/services/routines.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>

namespace pla {

// ---- the options dialog -------------------------------------------------------------

TfrmImprimeCiclo::TfrmImprimeCiclo(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmImprimeCiclo>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmImprimeCiclo"));
    // Each button ends the dialog with its own result: 1 to preview, 2 for the PDF, 0 to cancel.
    // Escape also gives 0, QDialog's rejected result, so the caller handles it as a cancel.
    fsm::connectEvent(ui->btnVisualizar, &QPushButton::clicked, this, [this] { done(Visualizar); });
    fsm::connectEvent(ui->btnPdf, &QPushButton::clicked, this, [this] { done(GravarPdf); });
    fsm::connectEvent(ui->btnCancelar, &QPushButton::clicked, this, [this] { done(0); });
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TfrmImprimeCiclo::~TfrmImprimeCiclo() = default;

// These getters read the widgets directly, so they still answer after the dialog has closed, as
// long as the object exists; mnuImprimirClick() relies on that.
bool TfrmImprimeCiclo::cicloInteiro() const { return ui->rbtCicloInteiro->isChecked(); }
bool TfrmImprimeCiclo::percentuais() const { return ui->chbPercentuais->isChecked(); }
bool TfrmImprimeCiclo::custoDia() const { return ui->chbCustoDia->isChecked(); }
bool TfrmImprimeCiclo::nutrientesDia() const { return ui->chbNutrientesDia->isChecked(); }

// Checks the wanted radio button instead of unchecking the other, since an exclusive group does
// not let its checked button be cleared.
void TfrmImprimeCiclo::setOpcoes(bool cicloInteiro, bool percentuais, bool custoDia, bool nutrientesDia)
{
    (cicloInteiro ? ui->rbtCicloInteiro : ui->rbtSemana)->setChecked(true);
    ui->chbPercentuais->setChecked(percentuais);
    ui->chbCustoDia->setChecked(custoDia);
    ui->chbNutrientesDia->setChecked(nutrientesDia);
}

// ---- the editor's part --------------------------------------------------------------

namespace {

// A file to write, asked through the dialogs service; the filter's extension is added when
// the name has none. Empty when the planner gave up.
QString askFile(QWidget *parent, const QString &title, const QString &name, const QStringList &filters)
{
    QFileDialog dlg(parent, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + name);
    dlg.setObjectName(QStringLiteral("dlgArquivo"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Keeps the dialog a Qt widget instead of the system's own window, so that it can be run by
    // the dialogs service.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilters(filters);
    if (fsm::Dialogs::instance().showModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    QString path = dlg.selectedFiles().first();
    // With the filter "CSV (*.csv)" the star is at 5 and the parenthesis at 10, so mid(6, 4) gives
    // ".csv". The text up to the parenthesis is taken whole, so a filter must list a single
    // pattern. A name that has a suffix is kept, whatever the filter.
    if (QFileInfo(path).suffix().isEmpty()) {
        const QString filter = dlg.selectedNameFilter();
        const qsizetype star = filter.indexOf(QStringLiteral("*."));
        if (star >= 0)
            path += filter.mid(star + 1, filter.indexOf(QLatin1Char(')'), star) - star - 1);
    }
    return path;
}

// The print options the operator chose last, kept in the client settings per operator.
QString printSettingsKey(const QString &option)
{
    return QStringLiteral("opcoes/%1/PLA10101/Imprimir/%2").arg(fsm::context().Operador, option);
}

} // namespace

void TfrmCicloCard::setupPrint()
{
    // The form is the parent of both actions and deletes them with itself.
    mnuImprimir = new QAction(Msg(QStringLiteral("mnuImprimir")), this);
    mnuImprimir->setObjectName(QStringLiteral("mnuImprimir"));
    mnuImprimir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addMenuItem(mnuImprimir);
    mnuExportar = new QAction(Msg(QStringLiteral("mnuExportar")), this);
    mnuExportar->setObjectName(QStringLiteral("mnuExportar"));
    addMenuItem(mnuExportar);
    for (QToolButton *b : {ui->sbtImprimir, ui->sbtExportar})
        addToMenuPanel(b);
    // Menu item and tool button share one handler, so both ways in pass the same checks.
    fsm::connectEvent(mnuImprimir, &QAction::triggered, this, &TfrmCicloCard::mnuImprimirClick);
    fsm::connectEvent(mnuExportar, &QAction::triggered, this, &TfrmCicloCard::mnuExportarClick);
    fsm::connectEvent(ui->sbtImprimir, &QToolButton::clicked, this, &TfrmCicloCard::mnuImprimirClick);
    fsm::connectEvent(ui->sbtExportar, &QToolButton::clicked, this, &TfrmCicloCard::mnuExportarClick);
}

namespace {

// The days and dish types of the grid, in its order, as the pivot holds their labels.
struct Axes {
    // The first three characters are the day, the fourth its weekday digit.
    QStringList days;    // "0012"
    // The name starts at position 5. A cell's key is the day's three characters plus this whole
    // label: "001" and "00101SALADA" give "00100101SALADA".
    QStringList types;   // "00101SALADA"
};

// Dimension 0 of the pivot holds the days and dimension 1 the dish types; swapping them would
// transpose both the report and the sheets.
Axes axesOf(const fsm::TDecisionCube &cube)
{
    Axes a;
    for (int i = 0; i < cube.memberCount(0); ++i)
        a.days << cube.member(0, i);
    for (int i = 0; i < cube.memberCount(1); ++i)
        a.types << cube.member(1, i);
    return a;
}

QString dayHeading(const QString &label)
{
    // "0012" becomes "001 - " and the first three letters of the name for weekday 2. A label
    // without a weekday, or a weekday without a name, leaves just "001".
    const QString dia = label.size() >= 4 ? fsm::DiaSemana(label.mid(3, 1)) : QString();
    return dia.isEmpty() ? label.left(3) : label.left(3) + QStringLiteral(" - ") + dia.left(3);
}

} // namespace

// The cost branch as the server takes it: the operator's own when none was given.
QString TfrmCicloCard::filialDeCusto() const
{
    // The result is heading text, "code - name" or the code alone, so it must not be passed on as
    // a branch code.
    const QString code = fsm::AllTrim(stCdFiliCust).isEmpty() ? fsm::context().FiliProc : fsm::AllTrim(stCdFiliCust);
    const QString name = fsm::AllTrim(stNmFiliCust);
    return name.isEmpty() ? code : code + QStringLiteral(" - ") + name;
}

// Builds the complete report in memory, for preview and PDF alike. Dishes come from the grid's
// cells; costs and nutrients may have to be fetched first.
fsm::TTableReport TfrmCicloCard::RelatorioCiclo(const OpcoesImpressao &o)
{
    const Axes ax = axesOf(decCardapio);
    if (o.custoDia)
        garanteCustos();
    // The short circuit avoids a fetch when the option is off; when the fetch yields nothing, the
    // row is left out.
    const bool nutrientes = o.nutrientesDia && garanteNutrientes();
    fsm::TTableReport rep;
    rep.code = QStringLiteral("PLA10101");
    rep.title = Msg(QStringLiteral("RelTitulo"));
    // The arguments go in through one arg() call, so a "%1" inside a cycle or pattern name is
    // printed as it stands and not replaced.
    rep.headerLines << Msg(QStringLiteral("RelCiclo")).arg(stCdCardCiclo, fsm::AllTrim(stNmCardCiclo), stCdPadCiclo,
                                                          fsm::AllTrim(stNmPadCiclo))
                    << Msg(QStringLiteral("RelBaseCusto")).arg(filialDeCusto(), fsm::AllTrim(m_contexto.nmTipoCusto()),
                                                              m_contexto.dtReferText());
    rep.landscape = true;
    fsm::TableSheet all;
    all.fit = true;
    // Weeks are slices of seven days from the first one on the grid, not calendar weeks. Ten days
    // give positions 0 to 6 and then 7 to 9, so the last block may be shorter.
    for (int first = 0, week = 1; first < int(ax.days.size()); first += 7, ++week) {
        const int last = qMin(int(ax.days.size()), first + 7) - 1;
        fsm::TableBlock b;
        b.columnSlots = 8;   // the headings' column and seven days
        // The week number fills the lowest marker, and the second arg() call fills the next two
        // with the first and last day.
        b.title = Msg(QStringLiteral("RelSemana")).arg(week).arg(ax.days.at(first).left(3), ax.days.at(last).left(3));
        b.columns << Msg(QStringLiteral("ColTipoPrato"));
        for (int d = first; d <= last; ++d)
            b.columns << dayHeading(ax.days.at(d));
        for (const QString &type : ax.types) {
            QStringList row{type.mid(5)};
            for (int d = first; d <= last; ++d) {
                TValorArray parts;
                const QString key = ax.days.at(d).left(3) + type;
                // A cell is empty when the key is not found or when its entry has no dish code. A
                // blank is still added, or later dishes would move under the wrong day.
                if (LocalizaPrato(key, parts) < 0 || parts[0].isEmpty())
                    row << QString();
                else
                    row << (o.percentuais ? CellText(StlPratos, key).trimmed() : parts[1]);
            }
            b.rows << row;
        }
        // garanteCustos() may end without costs, so loaded() is tested again before the row is
        // added.
        if (o.custoDia && m_custos.loaded()) {
            QStringList row{Msg(QStringLiteral("CustoDia"))};
            for (int d = first; d <= last; ++d)
                row << fsm::formatCost(m_custos.day(ax.days.at(d).left(3)));
            // The index is taken before the row is appended: after five dish types it is 5, the
            // cost row's own position.
            b.boldRows << int(b.rows.size());
            b.rows << row;
        }
        if (nutrientes) {
            // the kcal as the grid's line "Nutrientes do Dia" shows them
            QStringList row{Msg(QStringLiteral("NutrientesDia"))};
            // Only the text is printed; the note that explains a star or an incomplete day stays
            // on the grid.
            for (int d = first; d <= last; ++d)
                row << nutrientesDoDia(ax.days.at(d).left(3)).text;
            b.boldRows << int(b.rows.size());
            b.rows << row;
        }
        // The whole cycle gathers its blocks on one fitted sheet, added after the loop; otherwise
        // each week becomes a sheet of its own.
        if (o.cicloInteiro)
            all.blocks << b;
        else
            rep.sheets << fsm::TableSheet{{b}, false};
    }
    if (o.cicloInteiro)
        rep.sheets << all;
    return rep;
}

// One heading row, then a row per filled cell, by day and then dish type. It does not load the
// costs itself, so the caller must do that first if they are wanted.
fsm::TableRows TfrmCicloCard::PratosDoCiclo()
{
    const Axes ax = axesOf(decCardapio);
    fsm::TableRows rows;
    rows << QVariantList{Msg(QStringLiteral("ColDia")), Msg(QStringLiteral("ColTipoPrato")), Msg(QStringLiteral("ColCodigo")),
                         Msg(QStringLiteral("ColPrato")), Msg(QStringLiteral("ColPercentual")), Msg(QStringLiteral("ColCusto"))};
    for (const QString &day : ax.days)
        for (const QString &type : ax.types) {
            TValorArray parts;
            if (LocalizaPrato(day.left(3) + type, parts) < 0 || parts[0].isEmpty())
                continue;
            // Costs are looked up by two parts of the cell, not by dish code alone. An unknown
            // cost leaves the cell blank, which a reader can tell from zero.
            const DishCostInfo *cost = m_custos.loaded() ? m_custos.dish(parts[3], parts[0]) : nullptr;
            rows << QVariantList{day.left(3), type.mid(5), parts[0], parts[1], PercentValue(parts[2]),
                                 cost ? QVariant(cost->perPerson) : QVariant()};
        }
    return rows;
}

QList<fsm::XlsxSheet> TfrmCicloCard::PlanilhaCiclo()
{
    const Axes ax = axesOf(decCardapio);
    // Read once, so the heading and the rows agree on whether there is a cost column.
    const bool costs = m_custos.loaded();
    fsm::TableRows grid, codes;
    QVariantList head{Msg(QStringLiteral("ColDia"))};
    for (const QString &type : ax.types)
        head << type.mid(5);
    // The codes sheet takes its copy of the headings before the cost column is added; moving this
    // line down would give it a heading without values.
    codes << head;
    if (costs)
        head << Msg(QStringLiteral("CustoDia"));
    grid << head;
    for (const QString &day : ax.days) {
        QVariantList names{dayHeading(day)}, cds{dayHeading(day)};
        for (const QString &type : ax.types) {
            TValorArray parts;
            const bool dish = LocalizaPrato(day.left(3) + type, parts) >= 0 && !parts[0].isEmpty();
            // Names and codes are filled in step, blanks included, so a dish and its code stand at
            // the same row and column of their two sheets.
            names << (dish ? parts[1] : QString());
            cds << (dish ? parts[0] : QString());
        }
        // The cost goes in as a value, unlike the printed report, which formats it as text.
        if (costs)
            names << m_custos.day(day.left(3));
        grid << names;
        codes << cds;
    }
    // Three dish types give 12, 28, 28, 28; the cost column gets no width here.
    QList<double> widths{12};
    for (int i = 0; i < int(ax.types.size()); ++i)
        widths << 28;
    fsm::XlsxSheet sGrid{Msg(QStringLiteral("PlanCardapio")), grid, false, widths};
    // The six widths match the six columns of PratosDoCiclo() and must change with them.
    fsm::XlsxSheet sPratos{Msg(QStringLiteral("PlanPratos")), PratosDoCiclo(), false, {6, 22, 14, 40, 11, 16}};
    fsm::XlsxSheet sCodigos{Msg(QStringLiteral("PlanCodigos")), codes, true, {}};
    return {sGrid, sPratos, sCodigos};
}

// Returns the writer's error text, empty when the file was written; the caller shows it.
QString TfrmCicloCard::ExportaCiclo(const QString &path)
{
    garanteCustos();
    // The suffix alone decides, in upper or lower case; a path with another suffix, or with none,
    // is written as XLSX.
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return fsm::writeCsv(path, PratosDoCiclo());
    return fsm::writeXlsx(path, PlanilhaCiclo());
}

void TfrmCicloCard::mnuImprimirClick()
{
    // With true, MensErro() ends the running event, so no return follows it here or after a failed
    // export.
    if (decCardapio.memberCount(0) == 0)
        fsm::MensErro(Msg(QStringLiteral("SemDias")), true);
    TfrmImprimeCiclo dlg(this);
    QSettings settings;
    // the day's cost follows the grid's cost line until the operator has chosen for the print
    dlg.setOpcoes(settings.value(printSettingsKey(QStringLiteral("CicloInteiro")), false).toBool(),
                  settings.value(printSettingsKey(QStringLiteral("Percentuais")), false).toBool(),
                  settings.value(printSettingsKey(QStringLiteral("CustoDia")), costLineOn()).toBool(),
                  settings.value(printSettingsKey(QStringLiteral("NutrientesDia")), false).toBool());
    const int choice = fsm::Dialogs::instance().showModal(dlg);
    // Leaving here, before the settings are written, keeps the earlier choices after a cancel.
    if (choice != TfrmImprimeCiclo::Visualizar && choice != TfrmImprimeCiclo::GravarPdf)
        return;
    const OpcoesImpressao o{dlg.cicloInteiro(), dlg.percentuais(), dlg.custoDia(), dlg.nutrientesDia()};
    // Stored before the file is asked for, so the options are kept even when the file dialog is
    // cancelled.
    settings.setValue(printSettingsKey(QStringLiteral("CicloInteiro")), o.cicloInteiro);
    settings.setValue(printSettingsKey(QStringLiteral("Percentuais")), o.percentuais);
    settings.setValue(printSettingsKey(QStringLiteral("CustoDia")), o.custoDia);
    settings.setValue(printSettingsKey(QStringLiteral("NutrientesDia")), o.nutrientesDia);
    QString path;
    if (choice == TfrmImprimeCiclo::GravarPdf) {
        path = askFile(this, Msg(QStringLiteral("PdfTitulo")),
                       QStringLiteral("cardapio_ciclo_%1_padrao_%2.pdf").arg(stCdCardCiclo, stCdPadCiclo),
                       {Msg(QStringLiteral("PdfFiltro"))});
        if (path.isEmpty())
            return;
    }
    fsm::TTableReport rep;
    {
        fsm::BusyCursor busy;
        rep = RelatorioCiclo(o);
    }
    // A PDF without a path has already returned, so an empty path here means the preview was
    // chosen.
    if (path.isEmpty()) {
        rep.preview(this);
        return;
    }
    // The busy cursor's block ends before any message is shown, so the operator answers with the
    // normal cursor.
    QString why;
    {
        fsm::BusyCursor busy;
        why = rep.exportPdf(path);
    }
    if (!why.isEmpty())
        fsm::MensErro(why, true);
    fsm::ShowInfo(Msg(QStringLiteral("PdfFeito")).arg(QDir::toNativeSeparators(path)));
}

void TfrmCicloCard::mnuExportarClick()
{
    if (decCardapio.memberCount(0) == 0)
        fsm::MensErro(Msg(QStringLiteral("SemDias")), true);
    // The suggested name has no extension, so askFile() adds the one of the filter chosen, and
    // that in turn selects the format in ExportaCiclo().
    const QString path = askFile(this, Msg(QStringLiteral("ExportarTitulo")),
                                 QStringLiteral("cardapio_ciclo_%1_padrao_%2").arg(stCdCardCiclo, stCdPadCiclo),
                                 {Msg(QStringLiteral("ExportarFiltroXlsx")), Msg(QStringLiteral("ExportarFiltroCsv"))});
    if (path.isEmpty())
        return;
    QString why;
    {
        fsm::BusyCursor busy;
        why = ExportaCiclo(path);
    }
    if (!why.isEmpty())
        fsm::MensErro(why, true);
    fsm::ShowInfo(Msg(QStringLiteral("ExportarFeito")).arg(QDir::toNativeSeparators(path)));
}

} // namespace pla
