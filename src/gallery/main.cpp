// The platform's gallery: each base screen and control filled with sample data.
//   fsm-gallery              the samples as windows of an MDI area
//   fsm-gallery --shots DIR  a PNG of each sample in DIR (and the sample report as PDF)

#include "platform/widgets/basescreens.h"
#include "platform/services/busy.h"
#include "platform/services/context.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/dateedit.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/services/dialogs.h"
#include "platform/widgets/edits.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"
#include "platform/widgets/pictures.h"
#include "platform/report/report.h"
#include "platform/services/routines.h"
#include "platform/widgets/search.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QTimer>
#include <functional>
#include <memory>

using namespace fsm;

namespace {

// Sample data the screens show.
struct Samples {
    // The sets are declared before the data sources that point at them. Members are destroyed in
    // reverse order, so no source outlives its set.
    DataSet filiais{QStringLiteral("cdsFilial")};
    DataSet dias{QStringLiteral("cdsNrCardCiclo")};
    DataSet pratos{QStringLiteral("cdsPrato")};
    DataSource dtsFilial{nullptr, &filiais};
    DataSource dtsDias{nullptr, &dias};
    DataSource dtsPrato{nullptr, &pratos};

    // Each set is built in the same order: fields declared, rows appended with their values in
    // field order, the packet loaded, and only then labels, widths and formats put on the fields
    // of the loaded set. A new field needs a matching value in every row.
    Samples()
    {
        Packet f;
        f.addField(QStringLiteral("CDFILIAL"), FieldType::String, 4);
        f.addField(QStringLiteral("NMFILIAL"), FieldType::String, 30);
        const QStringList nomes = {QStringLiteral("Matriz - Cozinha Central"), QStringLiteral("Hospital Santa Clara"),
                                   QStringLiteral("Escola Municipal Norte"), QStringLiteral("Indústria Metalúrgica Sul"),
                                   QStringLiteral("Restaurante Universitário")};
        // Codes are the row number padded to the four characters of CDFILIAL, "0001" to "0005".
        // The routine and maintenance samples use "0002", so the second name is the one that
        // belongs to them.
        for (int i = 0; i < nomes.size(); ++i)
            f.rows.append(Row{QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')), nomes.at(i)});
        filiais.loadPacket(f);
        filiais.fieldDef(QStringLiteral("CDFILIAL")).label = QStringLiteral("Código");
        filiais.fieldDef(QStringLiteral("NMFILIAL")).label = QStringLiteral("Nome");

        Packet d;
        d.addField(QStringLiteral("NRCARDCICLO"), FieldType::String, 3);
        d.addField(QStringLiteral("NRDIASEMCICLO"), FieldType::Float);
        // Two whole weeks: the day number runs from "001" to "014" while i % 7 + 1 gives the
        // weekday, 1 to 7 and then again. For i = 7 the row is "008" with weekday 1.
        for (int i = 0; i < 14; ++i)
            d.rows.append(Row{QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')), double(i % 7 + 1)});
        dias.loadPacket(d);
        dias.fieldDef(QStringLiteral("NRCARDCICLO")).label = QStringLiteral("Nº do Ciclo");
        dias.fieldDef(QStringLiteral("NRDIASEMCICLO")).label = QStringLiteral("Dia");
        dias.fieldDef(QStringLiteral("NRDIASEMCICLO")).displayWidth = 10;
        // The weekday is stored as a number and turned into text only for display. Its values are
        // 1 to 7, so the first character of the number's text is the whole value; a null shows as
        // an empty text instead of being passed to DiaSemana.
        dias.setGetText(QStringLiteral("NRDIASEMCICLO"), [](const Value &v) {
            return v.isNull() ? QString() : DiaSemana(v.toString().left(1));
        });

        Packet p;
        p.addField(QStringLiteral("CDPRATO"), FieldType::String, 10);
        p.addField(QStringLiteral("NMPRATO"), FieldType::String, 40);
        p.addField(QStringLiteral("CUSTOTOT"), FieldType::Float);
        p.addField(QStringLiteral("DTULTATURECE"), FieldType::Date);
        const QStringList pr = {QStringLiteral("Arroz branco"), QStringLiteral("Feijão carioca"),
                                QStringLiteral("Frango assado com ervas"), QStringLiteral("Salada de folhas"),
                                QStringLiteral("Purê de batata"), QStringLiteral("Pudim de leite"),
                                QStringLiteral("Peixe grelhado"), QStringLiteral("Legumes no vapor")};
        // The fixed eight characters and two padded digits fill the ten of CDPRATO: the third dish
        // (i = 2) has code "0101000003", cost 0.35 + 2 * 0.4217 = 1.1934 and date 5 November 2026.
        // The two-digit suffix holds for up to 99 dishes.
        for (int i = 0; i < pr.size(); ++i)
            p.rows.append(Row{QStringLiteral("01010000%1").arg(i + 1, 2, 10, QLatin1Char('0')), pr.at(i),
                              0.35 + i * 0.4217, QDate(2026, 11, 3 + i)});
        pratos.loadPacket(p);
        pratos.fieldDef(QStringLiteral("CDPRATO")).label = QStringLiteral("Código");
        pratos.fieldDef(QStringLiteral("CDPRATO")).displayWidth = 13;
        pratos.fieldDef(QStringLiteral("NMPRATO")).label = QStringLiteral("Nome");
        pratos.fieldDef(QStringLiteral("CUSTOTOT")).label = QStringLiteral("Custo com base na Receita Padrão");
        pratos.fieldDef(QStringLiteral("CUSTOTOT")).displayFormat = QStringLiteral("#,##0.000");
        pratos.fieldDef(QStringLiteral("DTULTATURECE")).label = QStringLiteral("Atualizado em");
        DBPictObj(pratos, QStringLiteral("CDPRATO"), PictKind::Prato);
    }
};

QLabel *label(const QString &t, QWidget *parent)
{
    return new QLabel(t, parent);
}

// The routine screen as the elaboration screen uses it.
class SampleRotiGeral : public TfrmRotiGeral {
public:
    // Controls are created in reading order and placed in the grids only at the end. Qt's default
    // tab order follows creation, so moving a control to another cell leaves the tab order alone,
    // while moving its creation changes it. Everything is parented to the content area or to the
    // group box, which delete it with the screen.
    explicit SampleRotiGeral(Samples &s)
    {
        contentArea()->setWindowTitle(QStringLiteral("Elaboração do Ciclo"));
        setScreenCode(QStringLiteral("PLA10100"));
        auto *grid = new QGridLayout(contentArea());
        auto *medCdCiclo = new TMaskEdit(contentArea());
        medCdCiclo->setObjectName(QStringLiteral("medCdCiclo"));
        medCdCiclo->setEditMask(QStringLiteral("9999;0; "));
        medCdCiclo->setText(QStringLiteral("00012"));
        medCdCiclo->setMaximumWidth(70);
        setInfoBackground(medCdCiclo);
        auto *btpCiclo = new TBtnPesquisa(contentArea());
        btpCiclo->setObjectName(QStringLiteral("btpCiclo"));
        auto *edtNmCiclo = new TEditPlus(contentArea());
        edtNmCiclo->setReadOnly(true);
        edtNmCiclo->setText(QStringLiteral("Ciclo Verão 2027"));
        auto *medPadServ = new TMaskEdit(contentArea());
        medPadServ->setEditMask(QStringLiteral("ccccc;0; "));
        medPadServ->setText(QStringLiteral("ALM01"));
        medPadServ->setMaximumWidth(70);
        setInfoBackground(medPadServ);
        auto *btpServico = new TBtnPesquisa(contentArea());
        auto *edtNmServico = new TEditPlus(contentArea());
        edtNmServico->setReadOnly(true);
        edtNmServico->setText(QStringLiteral("Almoço padrão"));
        auto *grb = new TGroupBox(contentArea());
        grb->setTitle(QStringLiteral("Calcular o Custo com base na"));
        auto *g2 = new QGridLayout(grb);
        auto *medCdFiliCust = new TMaskEdit(grb);
        medCdFiliCust->setEditMask(QStringLiteral(">aaaa;0; "));
        medCdFiliCust->setText(QStringLiteral("0002"));
        medCdFiliCust->setMaximumWidth(70);
        auto *btnPesqFiliCust = new TBtnPesquisa(grb);
        // The only search button of this sample with data behind it; the cycle and pattern buttons
        // are there for their looks.
        btnPesqFiliCust->setDataSource(&s.dtsFilial);
        auto *edtNmFiliCust = new TEditPlus(grb);
        edtNmFiliCust->setReadOnly(true);
        // The name is read from the branch set, but the code beside it is typed by hand: both have
        // to point at the second branch, "0002".
        edtNmFiliCust->setText(s.filiais.valueAt(1, 1).toString());
        auto *depRefer = new TDateEditPlus(grb);
        depRefer->setDate(QDate(2026, 12, 18));
        setInfoBackground(depRefer);
        auto *cbbTipoCust = new QComboBox(grb);
        cbbTipoCust->addItems({QStringLiteral("Custo Médio"), QStringLiteral("Última Compra"), QStringLiteral("Custo Padrão")});
        setInfoBackground(cbbTipoCust);
        g2->addWidget(label(QStringLiteral("Filial"), grb), 0, 0);
        g2->addWidget(medCdFiliCust, 0, 1);
        g2->addWidget(btnPesqFiliCust, 0, 2);
        g2->addWidget(edtNmFiliCust, 0, 3);
        g2->addWidget(label(QStringLiteral("Data de Referência"), grb), 1, 0);
        // Spans columns 1 to 3, so the date and the cost type end where the branch's code, button
        // and name end together.
        g2->addWidget(depRefer, 1, 1, 1, 3);
        g2->addWidget(label(QStringLiteral("Tipo de Custo"), grb), 2, 0);
        g2->addWidget(cbbTipoCust, 2, 1, 1, 3);
        grid->addWidget(label(QStringLiteral("Ciclo"), contentArea()), 0, 0);
        grid->addWidget(medCdCiclo, 0, 1);
        grid->addWidget(btpCiclo, 0, 2);
        grid->addWidget(edtNmCiclo, 0, 3);
        grid->addWidget(label(QStringLiteral("Padrão de Ciclo"), contentArea()), 1, 0);
        grid->addWidget(medPadServ, 1, 1);
        grid->addWidget(btpServico, 1, 2);
        grid->addWidget(edtNmServico, 1, 3);
        grid->addWidget(grb, 2, 0, 1, 4);
        // Column 3 holds the names, so it takes the extra width when the window grows while the
        // code fields stay within their maximum of 70.
        grid->setColumnStretch(3, 1);
        resize(560, 300);
    }
};

// The maintenance screen with pages and the navigator bar.
class SamplePadrao : public TfrmPadrao {
public:
    // Shows a screen whose pages are built outside it and then handed over, with the grid and the
    // base's own data source both on the set of days, so the navigator and the grid work on one
    // current record.
    explicit SamplePadrao(Samples &s)
    {
        contentArea()->setWindowTitle(QStringLiteral("Análise de Custo do Ciclo"));
        setScreenCode(QStringLiteral("PLA10118"));
        auto *head = new QFormLayout(contentArea());
        auto *edtCdFilial = new TMaskEdit(contentArea());
        edtCdFilial->setText(QStringLiteral("0002"));
        auto *dte = new TDateEditPlus(contentArea());
        dte->setDate(QDate(2026, 12, 1));
        dte->setEnabled(false);
        head->addRow(QStringLiteral("Filial para Custo"), edtCdFilial);
        head->addRow(QStringLiteral("Data de Referência"), dte);
        // A temporary holder without a parent: it exists only to carry the pages and their
        // captions to adoptPages.
        auto *tabs = new QTabWidget;
        auto *grid = new TDBGrid;
        grid->setDataSource(&s.dtsDias);
        grid->setReadOnly(true);
        tabs->addTab(grid, QStringLiteral("Análise de Custo"));
        tabs->addTab(new QWidget, QStringLiteral("Matéria Prima"));
        tabs->addTab(new QWidget, QStringLiteral("Produtos Custo Zero"));
        tabs->addTab(new QWidget, QStringLiteral("Cotação Desatualizada"));
        adoptPages(tabs);
        // Has to follow adoptPages. A QTabWidget deletes the pages it still holds, so deleting it
        // earlier would take the grid with it.
        delete tabs;
        // The index now counts in pgcPadrao, where the pages are after the handover. Adding a page
        // before this one shifts the number.
        pgcPadrao->setTabEnabled(3, false);
        dtsPadrao->setDataSet(&s.dias);
        dbtNome->setDataField(QStringLiteral("NRCARDCICLO"));
        dbnPadrao->setHints({QStringLiteral("Primeiro dia"), QStringLiteral("Dia anterior"),
                             QStringLiteral("Próximo dia"), QStringLiteral("Último dia")});
        // Record 3 of 14 has days on both sides, so all four moves of the navigator have somewhere
        // to go. The record belongs to the shared set: opening this sample also moves any other
        // screen that shows the days.
        s.dias.setRecNo(3);
        resize(640, 440);
    }
};

// The editor's base with a grid.
class SamplePadraoSimples : public TfrmPadraoSimples {
public:
    // Puts the grid and the base's data source on the same set of dishes, so a move made through
    // either one concerns the same record.
    explicit SamplePadraoSimples(Samples &s)
    {
        contentArea()->setWindowTitle(QStringLiteral("Cardápio do Ciclo - 00012 / ALM01"));
        setScreenCode(QStringLiteral("PLA10101"));
        auto *lay = new QVBoxLayout(contentArea());
        auto *grid = new TDBGrid(contentArea());
        grid->setObjectName(QStringLiteral("dbgPrato"));
        grid->setDataSource(&s.dtsPrato);
        grid->setRowSelect(true);
        grid->setReadOnly(true);
        // Done after setDataSource, because this code declares no columns and relies on those that
        // come with the data set.
        grid->column(2).titleAlign = Qt::AlignRight;
        lay->addWidget(grid);
        // Created with the screen as parent and then handed to the menu panel, so it has an owner
        // from the start.
        auto *extra = new TButtonFlat(this);
        extra->setText(QStringLiteral("Analisar Custos"));
        extra->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
        addToMenuPanel(extra);
        sbtConfirmar->setEnabled(false);
        sbtCancelar->setEnabled(false);
        dtsPadrao->setDataSet(&s.pratos);
        // Moves the current record of the shared dish set, which the dish name in the controls
        // panel also follows.
        s.pratos.setRecNo(2);
        resize(720, 360);
    }
};

// The filter screen with the other controls.
class SampleFiltro : public TfrmFiltroPadrao {
public:
    // The samples are not used, since every value here is typed in; the parameter keeps the
    // constructor like those of the other samples.
    explicit SampleFiltro(Samples &)
    {
        contentArea()->setWindowTitle(QStringLiteral("Cópia de Pratos e Comensais (Ciclo)"));
        setScreenCode(QStringLiteral("PLA010120"));
        auto *lay = new QVBoxLayout(contentArea());
        auto *pgc = new TPageControl(contentArea());
        auto *tshPratos = new QWidget;
        auto *tshComensais = new QWidget;
        // Tab positions follow the addTab calls, not the order in which the pages were created:
        // Comensais is 0, Pratos 1 and Exceções 2, the one disabled below.
        pgc->addTab(tshComensais, QStringLiteral("Comensais"));
        pgc->addTab(tshPratos, QStringLiteral("Pratos"));
        pgc->addTab(new QWidget, QStringLiteral("Exceções"));
        pgc->setTabEnabled(2, false);
        auto *form = new QGridLayout(tshComensais);
        auto *grb = new TGroupBox(tshComensais);
        grb->setTitle(QStringLiteral("Período do Ciclo"));
        auto *g = new QGridLayout(grb);
        auto *ini = new TEditPlus(grb);
        ini->setMaxLength(3);
        ini->setDigitsOnly(true);
        // The period 001 to 014 covers the sample days, and the weekday labels beside it agree
        // with them: day 1 has weekday 1 (Dom), day 14 has 13 % 7 + 1 = 7 (Sáb). The labels are
        // fixed texts and do not follow what is typed.
        ini->setText(QStringLiteral("001"));
        setInfoBackground(ini);
        auto *fin = new TEditPlus(grb);
        fin->setMaxLength(3);
        fin->setText(QStringLiteral("014"));
        setInfoBackground(fin);
        g->addWidget(label(QStringLiteral("de"), grb), 0, 0);
        g->addWidget(ini, 0, 1);
        g->addWidget(new TBtnPesquisa(grb), 0, 2);
        g->addWidget(label(QStringLiteral("Dom"), grb), 0, 3);
        g->addWidget(label(QStringLiteral("até"), grb), 0, 4);
        g->addWidget(fin, 0, 5);
        g->addWidget(new TBtnPesquisa(grb), 0, 6);
        g->addWidget(label(QStringLiteral("Sáb"), grb), 0, 7);
        auto *ned = new TNumberEdit(tshComensais);
        ned->setDisplayFormat(QStringLiteral("##0.00%"));
        ned->setValue(85.5);
        auto *mes = new TDateEditPlus(tshComensais);
        mes->setShowUpDown(true);
        mes->setShowWeekday(false);
        mes->setValidColor(Qt::blue);
        mes->setDate(PriDiaMes(QDate(2027, 1, 15)));
        auto *rdg = new TRadioGroup(tshComensais);
        rdg->setTitle(QStringLiteral("Operação"));
        rdg->setItems({QStringLiteral("Acrescentar"), QStringLiteral("Sobrepor")});
        rdg->setColumns(2);
        // Set after the items, since there is no entry to select before they exist.
        rdg->setItemIndex(0);
        auto *chb = new TCheckBox(tshComensais);
        chb->setText(QStringLiteral("Percentual diferente por dia da semana"));
        chb->setChecked(true);
        form->addWidget(grb, 0, 0, 1, 2);
        form->addWidget(label(QStringLiteral("Percentual de Consumo"), tshComensais), 1, 0);
        form->addWidget(ned, 1, 1);
        form->addWidget(label(QStringLiteral("Cardápio de"), tshComensais), 2, 0);
        form->addWidget(mes, 2, 1);
        form->addWidget(rdg, 3, 0, 1, 2);
        form->addWidget(chb, 4, 0, 1, 2);
        // Row 5 is empty and takes all the spare height, which keeps the rows above it together at
        // the top.
        form->setRowStretch(5, 1);
        lay->addWidget(pgc);
        auto *copiar = new TButtonFlat(this);
        copiar->setText(QStringLiteral("Copiar"));
        copiar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
        addToButtonPanel(copiar);
        // The copy button stands in for the base screen's confirm button, which is hidden so that
        // the panel does not offer both.
        sbtConfirma->hide();
        resize(560, 340);
    }
};

// Returned by value to two users, the report screen and the shots, so each can change its
// definition without touching the other's. Columns are tied to the data by field name, so a field
// renamed in Samples must be renamed here too. Only the cost column brings its own title, much
// shorter than the label of its field.
ReportDefinition sampleReport()
{
    ReportDefinition r;
    r.code = QStringLiteral("PLA10x");
    r.title = QStringLiteral("Log Atualização Ciclo de Cardápio");
    r.subtitle = QStringLiteral("Pratos do ciclo 00012 - Almoço padrão");
    r.columns = {{QStringLiteral("CDPRATO"), {}, 14, {}}, {QStringLiteral("NMPRATO"), {}, 0, {}},
                 {QStringLiteral("CUSTOTOT"), QStringLiteral("Custo"), 12, {}},
                 {QStringLiteral("DTULTATURECE"), {}, 12, {}}};
    return r;
}

class SampleRelatorio : public TfrmDadosGerRel {
public:
    // Data and layout arrive separately: the data source gives the dishes and the definition says
    // which of their fields are printed.
    explicit SampleRelatorio(Samples &s)
    {
        contentArea()->setWindowTitle(QStringLiteral("Log Atualização Ciclo de Cardápio"));
        setScreenCode(QStringLiteral("PLA10116"));
        lblCodRel->setText(QStringLiteral("PLA10x"));
        auto *form = new QFormLayout(contentArea());
        form->addRow(QStringLiteral("Lista"), new TEditPlus(contentArea()));
        dtsPadrao->setDataSet(&s.pratos);
        rpddPadrao->setDefinition(sampleReport());
        resize(460, 160);
    }
};

// A control panel of everything else.
QWidget *controlsPanel(Samples &s)
{
    // Has no parent, so the caller takes it over: the shots keep it in a list of owned widgets,
    // and the menu hands it to showChildWindow.
    auto *w = new QWidget;
    w->setWindowTitle(QStringLiteral("Controles"));
    auto *form = new QFormLayout(w);
    auto *m1 = new TMaskEdit(w);
    m1->setEditMask(QStringLiteral("9999;0; "));
    m1->setText(QStringLiteral("12"));
    auto *m2 = new TMaskEdit(w);
    // The picture is given before the text, so the code is entered under it, here with its dots
    // already written.
    DBPictObj(m2, PictKind::Prato);
    m2->setText(QStringLiteral("01.01.000003"));
    auto *e = new TEditPlus(w);
    e->setUpperCase(true);
    e->setText(QStringLiteral("ARROZ"));
    auto *n = new TNumberEdit(w);
    n->setDecimals(5);
    n->setValue(1234.56789);
    n->setReadOnly(true);
    auto *d = new TDateEditPlus(w);
    d->setDate(QDate(2026, 12, 20));
    auto *bad = new TDateEditPlus(w);
    // Entered as text because a QDate cannot hold 31 February; this is how the field's look for an
    // invalid date is reached.
    bad->setText(QStringLiteral("31/02/2026"));
    auto *nav = new TDBNavigator(w);
    auto *dbt = new TDBText(w);
    // The navigator and the text share one source, so stepping through the dishes changes the name
    // shown next to the buttons.
    nav->setDataSource(&s.dtsPrato);
    dbt->setDataSource(&s.dtsPrato);
    dbt->setDataField(QStringLiteral("NMPRATO"));
    auto *navRow = new QHBoxLayout;
    navRow->addWidget(nav);
    navRow->addWidget(dbt, 1);
    form->addRow(QStringLiteral("Máscara 9999"), m1);
    form->addRow(QStringLiteral("Código do prato"), m2);
    form->addRow(QStringLiteral("Texto em maiúsculas"), e);
    form->addRow(QStringLiteral("Número (5 decimais)"), n);
    form->addRow(QStringLiteral("Data"), d);
    form->addRow(QStringLiteral("Data inválida"), bad);
    form->addRow(QStringLiteral("Navegador"), navRow);
    w->resize(460, 260);
    return w;
}

// The search dialog's script for the shots: shows it, grabs it, closes it.
class ShotDialogs : public Dialogs {
public:
    // Stands in for the real dialogs so that the shots run without anyone at the keyboard: no
    // method here waits for input. The callback gets each modal dialog while it is visible and
    // decides what to prepare and which file to write.
    explicit ShotDialogs(std::function<void(QDialog &)> shot) : m_shot(std::move(shot)) {}
    // Every message is answered at once with OK, whatever its kind.
    int message(MsgKind, const QString &, int) override { return mrOk; }
    void detailError(const QString &, const QString &) override {}
    // An empty name, as when the user gives up choosing a file.
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    // Runs no event loop of its own. The dialog is shown, pending events are handled once so that
    // it is laid out and painted, the callback takes its picture, and it is hidden again. Rejected
    // tells the code that opened it that nothing was chosen.
    int showModal(QDialog &d) override
    {
        d.show();
        QApplication::processEvents();
        m_shot(d);
        d.hide();
        return QDialog::Rejected;
    }
private:
    std::function<void(QDialog &)> m_shot;
};

// The widget is shown and pending events are handled before grab(), so the image has the final
// layout. It stays visible and still belongs to the caller.
void save(QWidget *w, const QString &dir, const QString &name)
{
    w->show();
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    printf("%s\n", qPrintable(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Takes the pictures in stages: the base screens, the search dialogs through the replaced Dialogs,
// the wait window, an MDI area, and the report. All samples share the same data sets, so the
// record one of them selects is still current in the pictures that follow.
int shots(Samples &s, const QString &dir)
{
    // Creates missing parent folders too, and accepts a folder that already exists.
    QDir().mkpath(dir);
    // Owns the sample screens until the function returns. The samples belong to main, so they
    // outlive every screen that points at them.
    std::vector<std::unique_ptr<QWidget>> keep;
    auto add = [&](QWidget *w, const QString &name) {
        keep.emplace_back(w);
        save(w, dir, name);
    };
    add(new SampleRotiGeral(s), QStringLiteral("01-tfrmrotigeral"));
    add(new SamplePadrao(s), QStringLiteral("02-tfrmpadrao"));
    add(new SamplePadraoSimples(s), QStringLiteral("03-tfrmpadraosimples"));
    add(new SampleFiltro(s), QStringLiteral("04-tfrmfiltropadrao"));
    add(new SampleRelatorio(s), QStringLiteral("05-tfrmdadosgerrel"));
    // The dish name in this picture is that of the record chosen by the sample in 03, so changing
    // the order of these calls can change the image.
    add(controlsPanel(s), QStringLiteral("06-controles"));

    // The callback captures dir by reference, which holds only because the replacement is removed
    // again before this function returns.
    Dialogs::install(std::make_unique<ShotDialogs>([&](QDialog &d) {
        auto *p = qobject_cast<TfrmPesquisa *>(&d);
        // A search dialog with multiple selection gets two entries ticked and goes to 08; one
        // without it gets a filter text and goes to 07. Any other dialog is shown and hidden with
        // no picture.
        if (p && p->isMultiSelect()) {
            p->setChecked(1, true);
            p->setChecked(3, true);
            d.grab().save(QDir(dir).filePath(QStringLiteral("08-pesquisalista.png")));
        } else if (p) {
            p->setFilterText(QStringLiteral("es"));
            d.grab().save(QDir(dir).filePath(QStringLiteral("07-pesquisa.png")));
        }
    }));
    Pesquisar(&s.dtsFilial, QStringLiteral("Filial"));
    QString lista;
    // The chosen list is not used: the call is made for the dialog it opens, which the replacement
    // answers with Rejected.
    PesquisaLista(&s.dtsDias, QStringLiteral("NRCARDCICLO"), QStringLiteral("Nº do Ciclo"), false, lista);
    // Drops the replacement together with its references to this function's variables.
    Dialogs::install(nullptr);

    ActiveShowAvi(6, QStringLiteral("Carregando receitas..."));
    // The call above returns no window, so the wait window is looked up by object name among the
    // top-level widgets. This has to happen before DeactiveShowAvi.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmShowAvi"))
            w->grab().save(QDir(dir).filePath(QStringLiteral("09-aguarde.png")));
    DeactiveShowAvi();

    // Child windows of a host's MDI area, one of them minimised.
    {
        // Lives on the stack of this block: at its end the host deletes the area and the child
        // windows in it, which is why these screens are not added to keep.
        QMainWindow host;
        host.setWindowTitle(QStringLiteral("fsm-client"));
        auto *area = new QMdiArea(&host);
        host.setCentralWidget(area);
        host.resize(1000, 640);
        host.show();
        // Set before the first showChildWindow, so that the screens open inside this area.
        setMdiArea(area);
        auto *elab = new SampleRotiGeral(s);
        showChildWindow(elab);
        showChildWindow(new SamplePadraoSimples(s));
        // Minimised only after the second screen is open, the state in which the module leaves its
        // elaboration screen behind a new editor.
        showMinimizedWindow(elab);
        QApplication::processEvents();
        host.grab().save(QDir(dir).filePath(QStringLiteral("11-mdi.png")));
        // Taken back while the area still exists. Otherwise the platform would be left with a
        // pointer to an area deleted at the end of the block.
        setMdiArea(nullptr);
    }

    // One designer makes both outputs, so the image and the PDF come from the same definition and
    // the same dishes. Both are set before any page is asked for.
    TReportDesigner rpt;
    rpt.setDefinition(sampleReport());
    rpt.setDataSource(&s.dtsPrato);
    rpt.pageImage(0, 110).save(QDir(dir).filePath(QStringLiteral("10-relatorio.png")));
    rpt.exportPdf(QDir(dir).filePath(QStringLiteral("10-relatorio.pdf")));
    return 0;
}

} // namespace

// Sets up the application, reads the command line and then goes one of two ways: shots() and out,
// or a main window whose menu opens the samples. The samples are created once and shared by both
// ways.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fsm-gallery"));
    // Set before any widget exists, because a locale taken as default at construction would not
    // pick up a later change. Numbers and dates that use it follow Brazilian forms.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Galeria das telas-base e controles da plataforma"));
    parser.addHelpOption();
    QCommandLineOption shotsOpt(QStringLiteral("shots"), QStringLiteral("Grava uma imagem PNG de cada amostra na pasta."),
                                QStringLiteral("pasta"));
    parser.addOption(shotsOpt);
    // Ends the program itself on the help option or on an unknown one, so nothing below runs in
    // those cases.
    parser.process(app);
    context().Operador = QStringLiteral("GALERIA");
    // Declared before the main window, so it is destroyed after it: the screens inside the window
    // hold pointers into these sets until the end.
    Samples s;
    if (parser.isSet(shotsOpt))
        return shots(s, parser.value(shotsOpt));
    // Reached only without the shots option, which has already returned with the folder the user
    // chose; here the folder is fsm-gallery under the system's temporary one.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nothing can be seen offscreen: the shots are what there is to look at.
        const QString dir = QDir::temp().filePath(QStringLiteral("fsm-gallery"));
        fprintf(stderr, "Sem tela (offscreen): imagens gravadas em %s\n", qPrintable(dir));
        return shots(s, dir);
    }

    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Galeria da plataforma"));
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    // From here on showChildWindow has an area to open the samples in, both from the menu and at
    // the start.
    setMdiArea(area);
    QMenu *menu = main.menuBar()->addMenu(QStringLiteral("&Amostras"));
    // Each click builds a new screen, so the same sample can be open several times over the same
    // data. The function is copied into the connection because the parameter is gone when open
    // returns, while the samples it refers to live until main ends.
    auto open = [&](const QString &text, std::function<QWidget *()> make) {
        QObject::connect(menu->addAction(text), &QAction::triggered, &main, [make] { showChildWindow(make()); });
    };
    open(QStringLiteral("Tela de rotina (TfrmRotiGeral)"), [&] { return new SampleRotiGeral(s); });
    open(QStringLiteral("Tela padrão (TfrmPadrao)"), [&] { return new SamplePadrao(s); });
    open(QStringLiteral("Tela padrão simples (TfrmPadraoSimples)"), [&] { return new SamplePadraoSimples(s); });
    open(QStringLiteral("Tela de filtro (TfrmFiltroPadrao)"), [&] { return new SampleFiltro(s); });
    open(QStringLiteral("Tela de relatório (TfrmDadosGerRel)"), [&] { return new SampleRelatorio(s); });
    open(QStringLiteral("Controles"), [&] { return controlsPanel(s); });
    // Here the Dialogs are not replaced, so the search waits for the user. What is chosen is not
    // used.
    QObject::connect(menu->addAction(QStringLiteral("Pesquisa")), &QAction::triggered, &main,
                     [&] { runEvent([&] { Pesquisar(&s.dtsFilial, QStringLiteral("Filial")); }); });
    main.resize(1000, 700);
    main.show();
    // Runs once the event loop has started, when the window already has its size and is shown, so
    // the first two samples open in an area that is ready.
    QTimer::singleShot(0, [&] {
        showChildWindow(new SampleRotiGeral(s));
        showChildWindow(new SamplePadraoSimples(s));
    });
    // Blocks until the application quits, which keeps alive the local variables that the menu's
    // functions hold by reference.
    return app.exec();
}
