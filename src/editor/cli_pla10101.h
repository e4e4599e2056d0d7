#pragma once
// TfrmCicloCard: the cycle-menu editor. Shows the cycle's menu as a pivot of cycle days
// against dish types, keeps every edit in a local cache and a cell-entry list, and sends
// the cache's changes to the server in one go when the user confirms.

#include "editor/daycosts.h"
#include "editor/daynutrients.h"
#include "editor/dayline.h"
#include "editor/stlpratos.h"
#include "frame/modulecontext.h"

#include "core/dataset.h"
#include "core/wirereader.h"
#include "platform/report/csvfile.h"
#include "platform/report/tablereport.h"
#include "platform/widgets/basescreens.h"
#include "platform/pivot/decisioncube.h"
#include "platform/pivot/decisiongrid.h"
#include "platform/pivot/decisionsource.h"

#include <QDateTime>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <QStringList>
#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class QKeyEvent;
class QMimeData;

namespace Ui { class TfrmCicloCard; }

namespace pla {

// The grid addresses of a cell's two label cells: [0] the cycle day's, [1] the dish type's.
using TCellCoords = std::array<QPoint, 2>;

class TfrmCicloCard : public fsm::TfrmPadraoSimples {
    Q_OBJECT
    Q_PROPERTY(bool RefreshCardMens MEMBER RefreshCardMens)
public:
    explicit TfrmCicloCard(QWidget *parent = nullptr);
    ~TfrmCicloCard() override;

    // --- the open cycle (read by the frame's editor walk and the tools)
    QString stCdCardCiclo, stCdPadCiclo;
    QString stNmCardCiclo, stNmPadCiclo;
    QString stCdFiliCust, stNmFiliCust;
    int inTipoCusto = 0;
    int inVisual = 2;
    bool RefreshCardMens = true;  // the next activation reloads the editor
    bool boFechando = false;
    bool boFechaPelaElab = false;

    // --- the dish clipboard and the delete command's question
    QString stCopCdPrato, stCopNmPrato, stCopCdFilAux;
    double doCopPercCons = 100;
    QString stMsgExcl;
    bool boExclConf = false;

    // --- data
    QStringList StlPratos;
    fsm::DataSet cdsCompCardCache{QStringLiteral("cdsCompCardCache")};
    fsm::DataSet cdsCompCardStlPratos{QStringLiteral("cdsCompCardStlPratos")};
    fsm::DataSet cdsCompCardTemp{QStringLiteral("cdsCompCardTemp")};
    fsm::DataSet cdsCardadiaStlPratos{QStringLiteral("cdsCardadiaStlPratos")};
    fsm::DataSet cdsCardaDia{QStringLiteral("cdsCardaDia")};
    fsm::DataSet cdsCnfCaMes{QStringLiteral("cdsCnfCaMes")};
    fsm::DataSet cdsDecision{QStringLiteral("cdsDecision")};
    fsm::DataSet cdsPrato{QStringLiteral("cdsPrato")};
    fsm::DataSource *dtsCompCardCache = nullptr;
    fsm::DataSource *dtsCardadia = nullptr;

    // --- the pivot
    fsm::TDecisionCube decCardapio;
    fsm::TDecisionSource *desCardapio = nullptr;

    // --- the menu items of the editor's own commands (their buttons come with the form;
    // the base gives Include, Change, Delete, Find, Confirm and Cancel)
    // ImportaodoCardpiododiaparaociclo1 is the day-menu import's item, under the name the
    // module has always given it (its caption with the accents dropped)
    QAction *mnuDelCard = nullptr, *mnuImpCard = nullptr, *mnuCopiaPrato = nullptr,
            *mnuAnaliseCusto = nullptr, *ImportaodoCardpiododiaparaociclo1 = nullptr;
    QAction *mnuMetaNutri = nullptr;   // "Metas Nutricionais": the target profiles (cli_pla10121)
    QMenu *popCardapio = nullptr;
    QAction *mnuChangeView = nullptr;
    // the column widths: fit the value columns to the window or to their longest text, or go
    // back to the starting widths; the widths the planner sets are kept per view and operator
    QAction *mnuAjustaJanela = nullptr, *mnuAjustaNomes = nullptr, *mnuLargurasIniciais = nullptr;
    QAction *mnuRecarregar = nullptr;  // "Recarregar" (F5)

    // --- loading
    void FormCreate() override;
    void FormActivate() override;
    void MontaStlPratos(bool local);
    // The list text built from the local datasets: R[0] the entries joined by line breaks,
    // or "&" and the failure's message.
    QStringList GetStlPratosCli();
    // The entry of a cell key (index or -1) and its parts.
    int LocalizaPrato(const QString &key, TValorArray &parts) const;
    QString TotalCaption() const;

    // The keys of the grid (Enter, the arrows, Delete, Ctrl+C/X/V) work at once.
    void focusGrid();

    // --- layout and cells
    void MudaVisual(int view);
    QString CalcIndex(int c, int r, TCellCoords *coords = nullptr) const;
    int inActiveCol() const;
    int inActiveRow() const;
    bool CellVisible() const;

    // --- cell primitives and permissions
    void InsereCardapio(const QString &cdPrato, const QString &nmPrato, double percCons,
                        const TCellCoords &cell, const QString &cellKey, const QString &cdFilAux);
    int GetSeqPrat(double order);
    bool incluirPrato() const { return true; }
    bool alterarPrato() const { return true; }
    bool excluirPrato() const { return true; }
    bool importarCardDia() const { return true; }
    bool excluirCardPeriodo() const { return true; }

    // --- handlers
    void degCardapioDecisionDrawCell(int c, int r, QString &text, QFont &font, QColor &color,
                                     QColor &fontColor, fsm::TNewDecisionGrid::DrawStates kinds);
    void degCardapioKeyDown(QKeyEvent *e, bool &consume);
    void degCardapioKeyUp(int key = 0, Qt::KeyboardModifiers shift = {});
    void degCardapioClick();
    void degCardapioDblClick();
    void dtsCardadiaStateChange();
    void dtsCompCardCacheStateChange();
    void cdsCompCardCacheNewRecord();
    void cdsCompCardCacheAfterDelete();
    void sbtExcluirClick() override;
    void sbtIncluirClick() override;
    void sbtAlterarClick() override;
    void sbtProcurarClick() override;
    void mnuChangeViewClick();
    void mnuAjustaJanelaClick();
    void mnuAjustaNomesClick();
    void mnuLargurasIniciaisClick();
    // The widths of the current view's columns, to and from the client settings.
    void GravaLarguras();
    void AplicaLarguras();
    void CriaDadosPrato_Ciclo();

    // --- blocks of cells: the grid's selected rectangle, in any view
    // The clipboard carries a block as the editor's own data (the dishes with their codes) and
    // as tab-separated dish names; text from elsewhere pastes back by dish code (or a name
    // that names one dish), also as lines of the cycle's per-dish list (day, dish type, dish
    // code, name, percentage, cost).
    static const QString kMimeBloco;
    void CopiaBloco(bool cut);   // Ctrl+C / Ctrl+X on a block
    void ExcluiBloco();          // Delete on a block
    void ColaBloco();            // Ctrl+V from the clipboard, anchored at the current cell

    // --- drag and drop: a dish dragged to another cell moves there, with Ctrl it is copied;
    // a drop onto a filled cell asks before replacing it
    static const QString kMimeArrasto;
    void degCardapioStartDrag(int c, int r);
    void degCardapioDropQuery(int c, int r, const QMimeData *mime, bool &accept);
    void degCardapioDropped(int c, int r, const QMimeData *mime, bool copy);
    // The dish of cell (c0, r0) to cell (c1, r1), moved or copied (what a drop does).
    void ArrastaPrato(int c0, int r0, int c1, int r1, bool copia);

    // --- who changed a day: the day label's tooltip names the operator and the time of the
    // day's last change on the server; a day changed there since the previous load (and not
    // by this editor's own saves) carries a mark after the reload
    void degCardapioLabelNote(int c, int r, QString &note, bool &marked);
    QSet<QString> diasAlteradosNoServidor() const { return m_diasMudados; }

    // --- undo and redo, step by step back to the last save or load
    QToolButton *sbtDesfazer = nullptr, *sbtRefazer = nullptr;
    QAction *mnuDesfazer = nullptr, *mnuRefazer = nullptr;
    void sbtDesfazerClick();
    void sbtRefazerClick();
    // The steps that can be undone and redone, last first: their names as the buttons show them.
    QStringList undoSteps() const;
    QStringList redoSteps() const;

    // --- reloading with the unsaved edits kept
    // Reloads from the server and puts the unsaved edits back on every cell nobody else
    // changed meanwhile; the cells where another user's change won are listed in one message.
    void mnuRecarregarClick();
    // Re-applies the changes of a delta taken before a reload, through the same path as the
    // user's edits; answers the names of the cells left as the server has them.
    QStringList ReaplicaAlteracoes(const fsm::Packet &pendentes);

    // --- the cycle tools
    void Refresh();
    void sbtDelCardClick();
    void spbImportacaoClick();
    void sbtAutomaticoClick();
    void sbtCopiaPratoClick();
    void sbtCustoPratoClick();
    void sbtImportaCardapioClick();
    void mnuMetaNutriClick();

    // --- the day-cost line and the cost marks (cli_pla10101_costs.cpp)
    QAction *mnuCustoDia = nullptr;   // "Custo do Dia" in the pop-up menu; the choice is kept per operator
    TDayLine *linhaCustoDia() const { return m_linhaCusto.get(); }
    const DayCosts &custos() const { return m_custos; }
    void mnuCustoDiaClick();
    // The cycle's dish costs in one call (at every load while the line is on).
    void CarregaCustos();
    // The day's cost per person as the grid now holds it, and the cycle's average day.
    double CustoDia(const QString &nrCardCiclo);
    double CustoMedioDia();

    // --- the day-nutrients line (cli_pla10101_nutrition.cpp)
    QAction *mnuNutrientesDia = nullptr;   // "Nutrientes do Dia" in the pop-up menu; kept per operator
    TDayLine *linhaNutrientesDia() const { return m_linhaNutri.get(); }
    void mnuNutrientesDiaClick();
    // Every dish's nutrients and the pattern's target in two calls (at every load while the line is on).
    void CarregaNutrientes();
    // The day as the grid now holds it: its values per person and its dishes not whole, and
    // the nutrients outside the pattern's target.
    DayNutrientSum NutrientesDia(const QString &nrCardCiclo);
    QList<int> ForaDaMeta(const QString &nrCardCiclo);
    // --- printing and export (cli_pla10101_print.cpp); what the grid holds, unsaved edits included
    QAction *mnuImprimir = nullptr;   // "Imprimir" (Ctrl+P)
    QAction *mnuExportar = nullptr;   // "Exportar"
    struct OpcoesImpressao {
        bool cicloInteiro = false;    // else a week per page
        bool percentuais = false;
        bool custoDia = false;
        bool nutrientesDia = false;
    };
    void mnuImprimirClick();
    void mnuExportarClick();
    fsm::TTableReport RelatorioCiclo(const OpcoesImpressao &o);
    // One row per dish: day, dish type, dish code, name, percentage, cost; headings first.
    fsm::TableRows PratosDoCiclo();
    // The grid (a row per day, a column per dish type, the names), the per-dish list and
    // the hidden sheet of the dish codes, cell for cell under the grid's names.
    QList<fsm::XlsxSheet> PlanilhaCiclo();
    // By the file's extension (.xlsx or .csv); empty on success, else why not.
    QString ExportaCiclo(const QString &path);

    // --- saving
    QString UpdCacheOnSrv();
    void sbtConfirmarClick() override;
    void sbtCancelarClick() override;
    void FormKeyDown(QKeyEvent *e, bool &consume) override;
    void FormCloseQuery(bool &canClose) override;
    void FormClose() override;

private:
    void defineDataSets();
    void connectHandlers();
    void connectTools();
    void detachStateHandlers();
    // MontaStlPratos with the cycle-menu rows of rows (the load reads the working copy's)
    void montaStlPratos(bool local, const fsm::DataSet &rows);
    // before: the list it replaces, whose entries are taken again where they stand unchanged
    bool buildStlPratos(QStringList &list, QString &failure, const fsm::DataSet &rows, const QStringList &before = {});
    void setSaveCommands(bool enabled);
    // Resolves a data cell: its key, label coordinates, entry index and parts.
    struct Cell {
        QString key;
        TCellCoords coords;
        int index = -1;
        TValorArray parts;
        QString day;   // text of the day label cell
        QString type;  // text of the dish-type label cell
    };
    Cell resolve(int c, int r) const;
    Cell resolveCurrent() const { return resolve(inActiveCol(), inActiveRow()); }
    bool locateCacheRow(const Cell &cell);
    bool locateCacheRow(const QString &day, int order);
    // The cell primitives every edit goes through: the entry of StlPratos and the cache row
    // (and with it the change log) change together. day: the three-digit cycle day, type:
    // the whole dish-type label.
    void putDish(const QString &day, const QString &type, const QString &cdPrato, const QString &nmPrato,
                 double percCons, const QString &cdFilAux);
    void removeDish(const QString &day, const QString &type);
    void changeDish(const QString &day, const QString &type, const QString &cdPrato, const QString &nmPrato,
                    double percCons, const QString &cdFilAux, bool keepName);
    // Before unsaved edits would be lost: asks whether to save them. Sim saves (a refused
    // save ends the running event), Não discards them when discard is set; false on Cancelar.
    bool askToSave(bool discard);
    void undoChanges();  // back to the last saved state, the cell list from the server
    // "Dia 001 - Seg, FEIJÃO": a cell as the grid shows it.
    QString cellName(const QString &day, const QString &type) const;
    void loadEnvelope(fsm::DataSet &ds, const fsm::RpcResult &answer, int i);

    // What a block operation does to one cell: the dish it gets, or none (emptied).
    struct Placement {
        QString day, type;  // the three-digit cycle day, the whole dish-type label
        bool fill = false;
        QString cdPrato, nmPrato, cdFilAux;
        double percCons = 100;
    };
    // A cell of the cycle: not on a total line, inside the grid's values.
    bool isCycleCell(int c, int r, Cell *out = nullptr) const;
    // One question for the whole block (when it replaces or removes dishes), then every
    // placement in one undo step; says how many cells were left out.
    void applyPlacements(const QList<Placement> &list, const QString &stepName, const QString &questionKey, int skipped);
    void removeBlock(const QString &stepKey);
    void putOnClipboard(const QRect &block);
    bool pasteOwnBlock(const QByteArray &data);
    void pasteText(const QString &text);
    void loadDishList();  // cdsPrato from GetPratoCusto
    void clearOwnClipboard();  // at a reload: the block copied from this module goes

    // One change of the planner as undo and redo see it: the entries of the cell list it
    // took out and put in, and the cache's change log before and after it.
    struct EditStep {
        QString name;
        QStringList removed, added;
        fsm::Packet logBefore, logAfter;
        int view = 2, col = 0, row = 0;  // where the cursor stood
    };
    // Opens a step while alive: every change the planner's command makes until it ends is one
    // step (a command run inside another joins the outer one's step).
    class StepScope {
    public:
        StepScope(TfrmCicloCard &ed, const QString &name);
        ~StepScope();
        StepScope(const StepScope &) = delete;
        StepScope &operator=(const StepScope &) = delete;
        void rename(const QString &name);
    private:
        TfrmCicloCard &m_ed;
        bool m_outer;
    };
    friend class StepScope;
    void connectUndo();
    void clearHistory();   // a load, a save or Cancelar: nothing left to undo
    void closeStep();
    void applyStep(const EditStep &step, bool undo);
    void restoreChangeLog(const fsm::Packet &log);
    void refreshUndoCommands();
    QString cellNameOf(const Cell &cell) const;
    std::vector<EditStep> m_undo, m_redo;
    int m_stepDepth = 0;
    EditStep m_open;
    QStringList m_openList;  // the cell list when the open step began
    void setupCostLine();
    void setupPrint();
    void buscaCustosCiclo();
    bool garanteCustos();   // the dish costs for a print or an export, fetched if not yet
    QString filialDeCusto() const;
    bool costLineOn() const;
    void followCosts();
    void buscaCustosFaltantes();
    TDayLine::Value custoDoDia(const QString &day);
    void degCardapioCellNote(int c, int r, QString &note);
    void setupNutritionLine();
    bool nutritionLineOn() const;
    // the dishes' nutrients for a print, fetched now unless the line keeps them current
    bool garanteNutrientes();
    void buscaNutrientes();
    TDayLine::Value nutrientesDoDia(const QString &day);

    struct Alteracao {
        QString operador;
        QDateTime quando;
        bool operator==(const Alteracao &o) const { return operador == o.operador && quando == o.quando; }
    };
    void readDayStamps();  // at each load, from the days' packet
    QHash<QString, Alteracao> m_alteracoes;  // by cycle day
    QSet<QString> m_diasMudados;             // changed on the server since the previous load
    QSet<QString> m_diasGravados;            // saved by this editor since the last load
    bool m_stampsRead = false;

    std::unique_ptr<Ui::TfrmCicloCard> ui;
    DayCosts m_custos;
    std::unique_ptr<TDayLine> m_linhaCusto;
    DayNutrients m_nutrientes;
    std::unique_ptr<TDayLine> m_linhaNutri;
    QLabel *lblCustoMedio = nullptr;
    QStringList m_diasCiclo;   // the cycle's days, for the average
    bool m_buscaPendente = false;
    ModuleContext m_contexto;   // the elaboration screen: cost branch at creation, cost type at each load
    bool m_created = false;
    bool m_loading = false;
    QList<QMetaObject::Connection> m_stateHandlers;
};

} // namespace pla
