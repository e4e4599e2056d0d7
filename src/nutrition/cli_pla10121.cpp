/*
 * Edits nutrition profiles held on the server: BuscaPerfis reads profiles, nutrient ranges and
 * patterns into m_perfis and m_padroes, mostraPerfil copies one of them into the controls, and
 * sbtConfirmarClick sends the controls back and reads it all again. Edits live only in the
 * controls until then, with m_alterado recording that there are some. m_mostrando is raised while
 * code fills the controls or moves the selection, so that the change signals are not taken for the
 * user's work. m_atual is an index into m_perfis, or -1 for a new profile, and loses its meaning
 * once the lists are read again.
 */
#include "cli_pla10121.h"
#include "ui_cli_pla10121.h"

#include "core/layouts.h"
#include "core/packet.h"
#include "frame/frame.h"

#include "platform/services/context.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/widgets/dbcontrols.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

namespace pla {

using fsm::nutrients::kCount;
using fsm::nutrients::kDefs;

namespace {

// The values are the column numbers of tblFaixa; ColCount gives the number of columns and has to
// stay last.
enum Col { ColNutriente, ColUnidade, ColMinimo, ColMaximo, ColCount };

// A packet's rows by field name.
QList<QVariantMap> linhas(const QJsonValue &packet)
{
    const fsm::Packet p = fsm::Packet::fromJson(packet.toObject());
    QList<QVariantMap> out;
    for (const fsm::Row &r : p.rows) {
        QVariantMap m;
        // Values pair with field names by position, and the map keys are case-sensitive, so
        // lookups must spell a name as the packet does.
        for (int i = 0; i < int(p.fields.size()); ++i)
            m.insert(p.fields.at(i).name, r.value(i));
        out << m;
    }
    return out;
}

QString texto(const std::optional<double> &v)
{
    // A missing bound gives an empty cell while a bound of 0 gives "0", so the two stay apart when
    // faixaDaLinha reads the cell back.
    return v ? fsm::context().locale.toString(*v, 'f', QLocale::FloatingPointShortest) : QString();
}

} // namespace

TfrmMetaNutri::TfrmMetaNutri(const QString &padrao, QWidget *parent)
    : fsm::TfrmPadrao(parent), ui(std::make_unique<Ui::TfrmMetaNutri>()), m_padrao(padrao.trimmed())
{
    setObjectName(QStringLiteral("frmMetaNutri"));
    ui->setupUi(contentArea());
    loadMessages(QStringLiteral("cli_pla10121"));
    setWindowTitle(Msg(QStringLiteral("Titulo")));
    setScreenCode(QStringLiteral("PLA10121"));
    setHelpContext(12300121);

    // Include, Delete, Confirm (save the profile), Cancel (drop its edits), Close.
    for (QToolButton *b : {sbtAlterar, sbtProcurar, sbtVerificar, sbtImprimir})
        b->hide();
    for (QAction *a : {mnuAlterar, mnuProcurar})
        a->setVisible(false);
    panNavigator->hide();

    ui->tblFaixa->setColumnCount(ColCount);
    ui->tblFaixa->setRowCount(kCount);
    ui->tblFaixa->setHorizontalHeaderLabels({Msg(QStringLiteral("Col_Nutriente")), Msg(QStringLiteral("Col_Unidade")),
                                             Msg(QStringLiteral("Col_Minimo")), Msg(QStringLiteral("Col_Maximo"))});
    ui->tblFaixa->verticalHeader()->hide();
    ui->tblFaixa->horizontalHeader()->setSectionResizeMode(ColNutriente, QHeaderView::Stretch);
    // Row i stands for kDefs[i] for the life of the table. mostraPerfil, faixaDaLinha and
    // sbtConfirmarClick rely on that, so the table must not be sorted or have its rows moved.
    for (int i = 0; i < kCount; ++i) {
        const QString code = QLatin1String(kDefs[i].code);
        auto *nome = new QTableWidgetItem(Msg(code));
        // Enabled without the editable flag: the name and unit cannot be typed over, whatever edit
        // triggers habilita sets.
        nome->setFlags(Qt::ItemIsEnabled);
        auto *unidade = new QTableWidgetItem(Msg(code + QStringLiteral("_UN")));
        unidade->setFlags(Qt::ItemIsEnabled);
        ui->tblFaixa->setItem(i, ColNutriente, nome);
        ui->tblFaixa->setItem(i, ColUnidade, unidade);
        // The bound cells get their items here, since mostraPerfil and faixaDaLinha use item()
        // without testing for null.
        for (int c : {ColMinimo, ColMaximo}) {
            auto *v = new QTableWidgetItem;
            v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ui->tblFaixa->setItem(i, c, v);
        }
    }
    ui->tblFaixa->resizeColumnsToContents();
    // The bound cells are still empty, so fitting to contents would only measure the headers; a
    // sample number plus 16 pixels sets the least width.
    for (int c : {ColMinimo, ColMaximo})
        ui->tblFaixa->setColumnWidth(c, std::max(ui->tblFaixa->columnWidth(c), fontMetrics().horizontalAdvance(QStringLiteral("000.000,0")) + 16));
    ui->tblFaixa->horizontalHeader()->setSectionResizeMode(ColNutriente, QHeaderView::Stretch);
    ui->tblFaixa->setMinimumHeight(ui->tblFaixa->horizontalHeader()->height()
                                   + kCount * ui->tblFaixa->verticalHeader()->defaultSectionSize() + 4);
    ui->lblRestrito->hide();

    // Connected after the table is filled, because setting its items would otherwise mark the form
    // as changed. connectEvent runs the slots inside runEvent, which is what lets a handler stop
    // by throwing.
    fsm::connectEvent(ui->lstPerfil, &QListWidget::currentRowChanged, this, &TfrmMetaNutri::lstPerfilRowChanged);
    fsm::connectEvent(ui->edtNmPerfil, &QLineEdit::textChanged, this, [this] { marcaAlterado(); });
    fsm::connectEvent(ui->tblFaixa, &QTableWidget::itemChanged, this, [this] { marcaAlterado(); });
    fsm::connectEvent(ui->lstPadrao, &QListWidget::itemChanged, this, [this] { marcaAlterado(); });
}

TfrmMetaNutri::~TfrmMetaNutri() = default;

void TfrmMetaNutri::FormCreate()
{
    TfrmPadrao::FormCreate();
    const fsm::Context &c = fsm::context();
    m_restrito = c.ModuFili;
    if (m_restrito) {
        ui->lblRestrito->setText(Msg(QStringLiteral("Restrito")).arg(c.Operador, c.FiliProc));
        ui->lblRestrito->show();
    }
    BuscaPerfis();
    // Starts on the first profile, then moves to the one followed by the pattern the screen was
    // opened for. A pattern that is unknown or follows no profile leaves the first one chosen.
    int inicial = m_perfis.isEmpty() ? -1 : 0;
    for (const Padrao &p : m_padroes)
        if (p.codigo == m_padrao && !p.perfil.isEmpty())
            for (int i = 0; i < m_perfis.size(); ++i)
                if (m_perfis[i].codigo == p.perfil)
                    inicial = i;
    // Selecting a row reaches mostraPerfil through lstPerfilRowChanged. With no profiles the list
    // is already at row -1 and would send no signal, so the empty profile is shown directly.
    if (inicial < 0)
        mostraPerfil(-1);
    else
        ui->lstPerfil->setCurrentRow(inicial);
}

void TfrmMetaNutri::BuscaPerfis()
{
    QJsonValue answer;
    {
        ServerRef ref;
        answer = ref.call(QStringLiteral("GetPerfNutri"), {});
    }
    // A failed call throws here, before the lists are cleared, so the profiles read earlier stay
    // in place.
    const QJsonArray listas = fsm::CheckResultServ(answer, true, 0).toArray();
    using L = fsm::layout::GetPerfNutri;
    m_perfis.clear();
    for (const QVariantMap &r : linhas(listas.at(L::Profiles)))
        m_perfis.append(Perfil{r.value(QStringLiteral("CDPERFNUTRI")).toString(), r.value(QStringLiteral("NMPERFNUTRI")).toString(), {}});
    for (const QVariantMap &r : linhas(listas.at(L::Ranges))) {
        // A nutrient code that is not in the table gives a negative n, and the loop then skips the
        // row for each profile.
        const int n = fsm::nutrients::indexOf(r.value(QStringLiteral("CDNUTRIENTE")).toString());
        for (Perfil &p : m_perfis) {
            if (n < 0 || p.codigo != r.value(QStringLiteral("CDPERFNUTRI")).toString())
                continue;
            // A null column leaves the bound unset, which differs from a bound of 0.
            if (!r.value(QStringLiteral("VRMINIMO")).isNull())
                p.faixas[n].min = r.value(QStringLiteral("VRMINIMO")).toDouble();
            if (!r.value(QStringLiteral("VRMAXIMO")).isNull())
                p.faixas[n].max = r.value(QStringLiteral("VRMAXIMO")).toDouble();
        }
    }
    m_padroes.clear();
    for (const QVariantMap &r : linhas(listas.at(L::Patterns)))
        m_padroes.append(Padrao{r.value(QStringLiteral("CDSERVPADR")).toString(), r.value(QStringLiteral("NMSERVPADR")).toString(),
                                r.value(QStringLiteral("CDPERFNUTRI")).toString()});
    // Clearing the list moves its current row, which lstPerfilRowChanged must not treat as a
    // choice by the user. m_atual is not updated here, so the caller has to select a row or call
    // mostraPerfil next.
    m_mostrando = true;
    const auto fim = qScopeGuard([this] { m_mostrando = false; });
    ui->lstPerfil->clear();
    for (const Perfil &p : m_perfis)
        ui->lstPerfil->addItem(QStringLiteral("%1 - %2").arg(p.codigo, p.nome));
}

void TfrmMetaNutri::mostraPerfil(int index)
{
    // Filling the controls fires the same signals as typing does; without the flag, showing a
    // profile would mark it as changed.
    m_mostrando = true;
    const auto fim = qScopeGuard([this] { m_mostrando = false; });
    m_atual = index;
    // A named object, so that the reference below has something that lives to the end of the
    // method when a new profile is shown.
    const Perfil vazio;
    const Perfil &p = index >= 0 ? m_perfis.at(index) : vazio;
    ui->edtCdPerfil->setText(index >= 0 ? p.codigo : Msg(QStringLiteral("Novo_Perfil")));
    ui->edtNmPerfil->setText(p.nome);
    for (int i = 0; i < kCount; ++i) {
        ui->tblFaixa->item(i, ColMinimo)->setText(texto(p.faixas[i].min));
        ui->tblFaixa->item(i, ColMaximo)->setText(texto(p.faixas[i].max));
    }
    ui->lstPadrao->clear();
    for (const Padrao &pd : m_padroes) {
        // With profile 2 shown, a pattern that follows 3 is listed with that code and cannot be
        // ticked, while one that follows 2 or none can. For a new profile, a pattern that follows
        // any profile belongs to another.
        const bool deOutro = !pd.perfil.isEmpty() && (index < 0 || pd.perfil != p.codigo);
        auto *item = new QListWidgetItem(deOutro ? Msg(QStringLiteral("Perfil_Outro")).arg(pd.codigo, pd.nome, pd.perfil)
                                                 : Msg(QStringLiteral("Padrao_Item")).arg(pd.codigo, pd.nome));
        item->setData(Qt::UserRole, pd.codigo);
        // a pattern follows one profile: the one of another is taken off there first
        item->setFlags(deOutro || m_restrito ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // The index test matters for a new profile: its code is empty, and so is the profile of a
        // free pattern, so comparing the codes alone would tick the free patterns.
        item->setCheckState(index >= 0 && pd.perfil == p.codigo ? Qt::Checked : Qt::Unchecked);
        ui->lstPadrao->addItem(item);
    }
    m_alterado = false;
    habilita();
}

void TfrmMetaNutri::habilita()
{
    // Depends on m_restrito and m_atual, so m_atual must be set before the call. Deleting also
    // needs a saved profile, hence the test for an index of 0 or more.
    const bool edita = !m_restrito;
    ui->edtNmPerfil->setReadOnly(!edita);
    ui->tblFaixa->setEditTriggers(edita ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    for (QToolButton *b : {sbtIncluir, sbtConfirmar, sbtCancelar})
        b->setEnabled(edita);
    sbtExcluir->setEnabled(edita && m_atual >= 0);
    mnuIncluir->setEnabled(edita);
    mnuConfirmar->setEnabled(edita);
    mnuCancelar->setEnabled(edita);
    mnuExcluir->setEnabled(edita && m_atual >= 0);
}

void TfrmMetaNutri::lstPerfilRowChanged(int row)
{
    // Leaves out moves made by the code itself and a return to the profile already shown, which
    // would reload it and lose its edits.
    if (m_mostrando || row == m_atual)
        return;
    // The list has already moved when the signal arrives, so an answer to stay has to put the old
    // row back, with the flag up so that this move does not ask again.
    if (!perguntaGravar()) {
        m_mostrando = true;
        const auto fim = qScopeGuard([this] { m_mostrando = false; });
        ui->lstPerfil->setCurrentRow(m_atual);
        return;
    }
    mostraPerfil(row);
}

bool TfrmMetaNutri::perguntaGravar()
{
    if (!m_alterado || m_restrito)
        return true;
    switch (fsm::ShowMsg(msgPadrao, QStringLiteral("save_changes"), fsm::MsgKind::Confirmation, fsm::mbYesNoCancel)) {
    case fsm::mrYes:
        sbtConfirmarClick();   // a refused save ends the running event here
        return true;
    case fsm::mrNo:
        // The edits are given up, so a further check, for instance on closing, does not ask about
        // them once more.
        m_alterado = false;
        return true;
    default:
        return false;
    }
}

fsm::nutrients::Range TfrmMetaNutri::faixaDaLinha(int row)
{
    // Both bounds start unset and a blank cell leaves its bound that way, so a row with two blank
    // cells gives a range that is not set.
    fsm::nutrients::Range r;
    const QString nome = Msg(QLatin1String(kDefs[row].code));
    for (int c : {ColMinimo, ColMaximo}) {
        const QString t = ui->tblFaixa->item(row, c)->text().trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        // Where the locale has a decimal comma, "8,5" is read here and "8.5" by the second try.
        // Zero is accepted, a negative number is not.
        double v = fsm::context().locale.toDouble(t, &ok);
        if (!ok)
            v = t.toDouble(&ok);   // "8.5" typed with a point
        if (!ok || v < 0) {
            ui->tblFaixa->setCurrentCell(row, c);
            failOnText(ui->tblFaixa, Msg(QStringLiteral("Valor_Invalido")).arg(nome, t));
        }
        (c == ColMinimo ? r.min : r.max) = v;
    }
    // Compared only when both bounds are given: 10 and 10 pass, 12 and 10 are refused, and a lone
    // minimum has nothing to clash with.
    if (r.min && r.max && *r.min > *r.max) {
        ui->tblFaixa->setCurrentCell(row, ColMinimo);
        failOnText(ui->tblFaixa, Msg(QStringLiteral("Min_Maior")).arg(nome));
    }
    return r;
}

void TfrmMetaNutri::sbtConfirmarClick()
{
    if (m_restrito)
        return;
    // The name and the nutrient rows are checked before the server is called, so a refused value
    // leaves the stored profile as it was.
    const QString nome = ui->edtNmPerfil->text().trimmed();
    if (nome.isEmpty())
        failOn(ui->edtNmPerfil, QStringLiteral("Nome_Inf"));
    QJsonArray faixas;
    for (int i = 0; i < kCount; ++i) {
        const fsm::nutrients::Range r = faixaDaLinha(i);
        // Rows without bounds are left out. A row with a minimum of 10 and no maximum goes as its
        // code, 10 and null, keeping the three positions fixed.
        if (r.isSet())
            faixas.append(QJsonArray{QLatin1String(kDefs[i].code), r.min ? QJsonValue(*r.min) : QJsonValue(),
                                     r.max ? QJsonValue(*r.max) : QJsonValue()});
    }
    QJsonArray padroes;
    // Patterns of other profiles are unticked and disabled, so they are not claimed by this save.
    for (int i = 0; i < ui->lstPadrao->count(); ++i)
        if (ui->lstPadrao->item(i)->checkState() == Qt::Checked)
            padroes.append(ui->lstPadrao->item(i)->data(Qt::UserRole).toString());
    using L = fsm::layout::SetPerfNutri;
    // An empty code stands for a new profile. The server's answer holds the code it was saved
    // under, and the profile is found again by that code because its position may have changed.
    const QString codigo = m_atual >= 0 ? m_perfis.at(m_atual).codigo : QString();
    QJsonValue answer;
    {
        ServerRef ref;
        answer = ref.call(QStringLiteral("SetPerfNutri"),
                          fsm::layout::params<L>({{L::Operator, fsm::context().Operador}, {L::Profile, codigo}, {L::Name, nome},
                                                  {L::Ranges, faixas.toVariantList()}, {L::Patterns, padroes.toVariantList()}}));
    }
    const QString gravado = fsm::CheckResultServ(answer, true, 0).toString();
    // Cleared before the reload, so if reading the lists fails the saved edits are not asked about
    // again.
    m_alterado = false;
    BuscaPerfis();
    int atual = -1;
    for (int i = 0; i < m_perfis.size(); ++i)
        if (m_perfis[i].codigo == gravado)
            atual = i;
    {
        // mostraPerfil lowers the flag when it ends, whatever the flag was before, so the
        // selection gets a block of its own and the profile is shown after it. The explicit call
        // also covers a row of -1.
        m_mostrando = true;
        const auto fim = qScopeGuard([this] { m_mostrando = false; });
        ui->lstPerfil->setCurrentRow(atual);
    }
    mostraPerfil(atual);
    fsm::ShowInfo(Msg(QStringLiteral("Gravado")).arg(gravado));
}

void TfrmMetaNutri::sbtIncluirClick()
{
    // Pending edits are settled first, because showing the empty profile overwrites the controls.
    if (m_restrito || !perguntaGravar())
        return;
    {
        m_mostrando = true;
        const auto fim = qScopeGuard([this] { m_mostrando = false; });
        ui->lstPerfil->setCurrentRow(-1);
    }
    mostraPerfil(-1);
    ui->edtNmPerfil->setFocus();
}

void TfrmMetaNutri::sbtExcluirClick()
{
    if (m_restrito || m_atual < 0)
        return;
    // A copy, not a reference: BuscaPerfis empties m_perfis, and the code is still needed for the
    // closing message.
    const Perfil p = m_perfis.at(m_atual);
    if (fsm::MessageDlg(Msg(QStringLiteral("Conf_Exclusao")).arg(p.codigo, p.nome), fsm::MsgKind::Confirmation, fsm::mbYesNo)
        != fsm::mrYes)
        return;
    using L = fsm::layout::DelPerfNutri;
    QJsonValue answer;
    {
        ServerRef ref;
        answer = ref.call(QStringLiteral("DelPerfNutri"),
                          fsm::layout::params<L>({{L::Operator, fsm::context().Operador}, {L::Profile, p.codigo}}));
    }
    fsm::CheckResultServ(answer, true, 0);
    // Edits pending on the deleted profile go with it, so there is no question about saving them.
    m_alterado = false;
    BuscaPerfis();
    // Goes to the first remaining profile, or to a new, empty one when none is left.
    const int proximo = m_perfis.isEmpty() ? -1 : 0;
    {
        m_mostrando = true;
        const auto fim = qScopeGuard([this] { m_mostrando = false; });
        ui->lstPerfil->setCurrentRow(proximo);
    }
    mostraPerfil(proximo);
    fsm::ShowInfo(Msg(QStringLiteral("Excluido")).arg(p.codigo));
}

// Drops the edits of the profile shown: it shows again as saved (a new one is left empty).
void TfrmMetaNutri::sbtCancelarClick()
{
    // Typing never touches m_perfis, so filling the controls again from the same index is enough
    // to undo it.
    mostraPerfil(m_atual);
    m_alterado = false;
}

void TfrmMetaNutri::FormCloseQuery(bool &canClose)
{
    TfrmPadrao::FormCloseQuery(canClose);
    // The question about saving comes only if the base class has not already refused the close.
    if (canClose)
        canClose = perguntaGravar();
}

void CriaMetaNutri(const QString &padrao)
{
    TfrmMetaNutri frm(padrao);
    frm.ensureCreated();
    fsm::Dialogs::instance().showModal(frm);
}

} // namespace pla
