#pragma once
// TfrmAnaliseCusto: what the cycle open in the editor costs, per cycle day (a table and a
// bar chart) and for a range of days, per dish and per product, which products have no
// cost, which dishes no recipe, and which products an out-of-date supplier quotation.
// Read-only; Imprimir previews, prints or saves as PDF the current page's tables (with the
// chart on the day page). Opened modally from the editor by CriaAnaliseCusto.

#include "frame/modulecontext.h"
#include "platform/widgets/basescreens.h"
#include "platform/widgets/datasource.h"

#include "core/dataset.h"
#include "core/nutrients.h"
#include "core/packet.h"

#include <QDate>
#include <QString>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;

namespace Ui { class TfrmAnaliseCusto; }

namespace fsm {
class TBarChart;
class TBtnPesquisa;
class TDateEditPlus;
class TDBGrid;
class TDBNavigator;
class TDBText;
class TEditPlus;
class TGroupBox;
class TMaskEdit;
class TNetConnection;
class TReportDesigner;
struct ReportDefinition;
}

namespace pla {

class TfrmAnaliseCusto : public fsm::TfrmPadrao {
    Q_OBJECT
public:
    explicit TfrmAnaliseCusto(QWidget *parent = nullptr);
    ~TfrmAnaliseCusto() override;

    // the screen's own connection to rdmCicloCard, open for the screen's lifetime
    fsm::TNetConnection *netAnaliseCusto = nullptr;

    fsm::DataSet cdsPeriodoCiclo{QStringLiteral("cdsPeriodoCiclo")};
    fsm::DataSet cdsAnaliseCusto{QStringLiteral("cdsAnaliseCusto")};
    fsm::DataSet cdsCustoCiclo{QStringLiteral("cdsCustoCiclo")};
    fsm::DataSet cdsMateriaPrato{QStringLiteral("cdsMateriaPrato")};
    fsm::DataSet cdsMateriaProduto{QStringLiteral("cdsMateriaProduto")};
    fsm::DataSet cdsCustoZero{QStringLiteral("cdsCustoZero")};
    fsm::DataSet cdsPratoSemReceita{QStringLiteral("cdsPratoSemReceita")};
    fsm::DataSet cdsCotacaoDesatualizada{QStringLiteral("cdsCotacaoDesatualizada")};
    fsm::DataSource *dtsPeriodoCiclo = nullptr;
    fsm::DataSource *dtsCustoCiclo = nullptr;
    fsm::DataSource *dtsMateriaPrato = nullptr;
    fsm::DataSource *dtsMateriaProduto = nullptr;
    fsm::DataSource *dtsCustoZero = nullptr;
    fsm::DataSource *dtsPratoSemReceita = nullptr;
    fsm::DataSource *dtsCotacaoDesatualizada = nullptr;
    // the "Nutrientes" page: the days against the pattern's target, the dishes of the
    // current day, what lacks values
    fsm::DataSet cdsNutriDia{QStringLiteral("cdsNutriDia")};
    fsm::DataSet cdsNutriCiclo{QStringLiteral("cdsNutriCiclo")};
    fsm::DataSet cdsNutriPrato{QStringLiteral("cdsNutriPrato")};
    fsm::DataSet cdsNutriSemValor{QStringLiteral("cdsNutriSemValor")};
    fsm::DataSource *dtsNutriDia = nullptr;
    fsm::DataSource *dtsNutriPrato = nullptr;
    fsm::DataSource *dtsNutriSemValor = nullptr;
    // The pattern's target and whether a day of cdsNutriDia (its position) is outside it
    // for a nutrient (its index in fsm::nutrients::kDefs): the marks of the day grid.
    const fsm::nutrients::Ranges &metaNutri() const { return m_metaNutri; }
    bool foraDaMeta(int pos, int nutrient) const;
    // dtsPadrao (the base's) shows cdsAnaliseCusto

    // The cycle range: the first day must come with the last and not after it; a typed day
    // must be a day of the cycle. The argument is not used.
    void Vd_Ciclo(bool required);
    // Fetches what the current page shows, unless it already shows the data of the
    // current range.
    void BuscaDadosAba();

    // The range the fetches send: day 1 to the cycle's last day while the first field is
    // empty, else the two fields as numbers.
    int diaInicial() const;
    int diaFinal() const;
    // False when the creation could not load the cycle's days (nothing to analyse).
    bool isReady() const { return m_ready; }

    // The report of the current page: its tables as shown, the chart on the day page.
    fsm::TReportDesigner &MontaRelatorio();
    bool GravaPdf(const QString &path);       // false when the file could not be written
    bool GravaGrafico(const QString &path);   // the chart as a PNG; false likewise
    fsm::TBarChart *grfCustoDia() const;

protected:
    void FormCreate() override;
    void FormClose() override;
    void FormKeyDown(QKeyEvent *e, bool &consume) override;
    void sbtImprimirClick() override;

private:
    void edtCdIniCicloChange();
    void edtCdFinCicloChange();
    void edtCdIniCicloExit();
    void edtCdFinCicloExit();
    void btpCicloIniAfterPesq();
    void btpFinCicloAfterPesq();
    void grbCicloExit();
    void panDadosCustoExit();
    void pgcPadraoChange();
    void cdsAnaliseCustoAfterScroll();
    void cdsMateriaPratoAfterScroll();
    void cdsNoChange();
    void grfCustoDiaBarClick(int index);
    void mnuGravaPdfClick();
    void mnuGravaGraficoClick();
    void preencheGrafico();
    void atualizaImprimir();
    QString diaSemana(const QString &dia) const;   // "Seg" for a day of the cycle
    fsm::Packet fetchPacket(const QString &method, const QVariantList &args);
    // the "Nutrientes" page (cli_pla10118_nutrition.cpp)
    void defineNutritionFields();
    void setupNutritionGrids();
    void buscaNutrientes();
    void filtraNutriDia();
    void cdsNutriDiaAfterScroll();
    QString nomesNutrientes(const QString &codes) const;   // "ENERGIA,SODIO" -> "Energia, Sódio"
    void montaRelatorioNutri(fsm::ReportDefinition &def, fsm::DataSource *&rows, const QString &de, const QString &ate);

    void defineFields();
    void setupGrids();
    void checkDay(fsm::TEditPlus *field, QLineEdit *weekday);
    void showDay(QLineEdit *weekday);
    void loadResult(fsm::DataSet &ds, const QString &method, const QVariantList &args);
    QDate referencia() const;
    void buscaAnalise();
    void buscaCustoZero();
    void buscaCotacao();
    void buscaMateriaPrato();
    void filtraDia();
    void buscaProdutos();
    void headerFocusChanged(QWidget *old, QWidget *now);

    // What a page's data were fetched for; a page shown again for the same range keeps
    // them.
    struct FetchKey {
        QString branch;
        int first = 0, last = 0;
        bool valid = false;
        bool operator==(const FetchKey &o) const
        {
            return valid && o.valid && branch == o.branch && first == o.first && last == o.last;
        }
    };
    FetchKey currentKey() const;

    std::unique_ptr<Ui::TfrmAnaliseCusto> ui;
    fsm::TReportDesigner *rpdAnalise = nullptr;
    QAction *mnuVisualizar = nullptr, *mnuGravaPdf = nullptr, *mnuGravaGrafico = nullptr;
    ModuleContext m_contexto;   // the cost branch, reference date and cost type, read at creation
    FetchKey m_keyAnalise, m_keyCustoZero, m_keyCotacao, m_keyMateria, m_keyNutri;
    fsm::nutrients::Ranges m_metaNutri{};
    QString m_diaNutri;           // the day the nutrients' dish list is narrowed to
    QString m_diaFiltrado;        // the day the dish list is narrowed to ("" none yet)
    QString m_pratoProdutos;      // the dish whose products the product list holds
    bool m_produtosValid = false;
    bool m_ready = false;
    int m_loadingAnalise = 0;     // loading the day list: the dish page is brought up after
    int m_loadingPratos = 0;      // loading or filtering the dish list: one product fetch after
};

// The unit's state: the opener's arguments and what the screen's creation works out. The
// fetches read them; they keep their values until the next opening.
extern QString stCdFilAuxPrato;   // dish-tree branch of the editor's current dish row
extern QString stCodCiclo;        // the editor's cycle
extern QString stCodPadCiclo;     // its service pattern
extern QString stFiliCusto;       // the cost branch chosen on the elaboration screen
extern QString stNmFiliCusto;     // its name
extern int intTipoCusto;          // cost-type number of the elaboration screen's choice
extern int intUltimoDiaCiclo;     // number of days of the cycle, the default last day
extern TfrmAnaliseCusto *frmAnaliseCusto;

// Opens the cost analysis of the editor's cycle and returns when it closes.
void CriaAnaliseCusto(const QString &cdFilAuxPrato, const QString &cdCiclo, const QString &cdPadCiclo,
                      const QString &cdFiliCusto, const QString &nmFiliCusto);

} // namespace pla
