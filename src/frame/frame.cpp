#include "frame.h"

#include "elaboration/cli_pla10100.h"

#include "platform/services/busy.h"
#include "platform/services/context.h"
#include "platform/services/errors.h"
#include "platform/services/forms.h"

#include "editor/cli_pla10101.h"

#include "platform/pivot/decisioncube.h"

#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <sys/sysinfo.h>

namespace pla {

TfrmElabCiclo *frmElabCiclo = nullptr;
bool boElabCriado = false;

qint64 PivotMemoryLimit(quint64 availPhysical, quint64 availSwap)
{
    constexpr qint64 kMax = 2147483647;
    auto figure = [](quint64 v) { return v == ~quint64(0) || v > quint64(kMax) ? kMax : qint64(v); };
    const qint64 p = figure(availPhysical);
    const qint64 f = figure(availSwap / 2);
    return std::min(p + f, kMax);
}

namespace {

// Runs once when the module is loaded, however often it is referenced.
struct ModuleLoad {
    ModuleLoad()
    {
        struct sysinfo si {};
        if (sysinfo(&si) == 0)
            fsm::TDecisionCube::setMemoryLimit(PivotMemoryLimit(quint64(si.freeram) * si.mem_unit,
                                                                quint64(si.freeswap) * si.mem_unit));
        boElabCriado = false;
    }
} moduleLoad;

} // namespace

namespace {

// Closes a screen through its close hooks; false when the screen refused.
bool closeForm(QWidget *form)
{
    if (auto *screen = qobject_cast<fsm::TScreenBase *>(form))
        return screen->Close();
    return form->close();
}

// Normal state, shown, in front.
void showForm(QWidget *form)
{
    fsm::showChildWindow(form);
    fsm::showNormalWindow(form);
    fsm::showToFront(form);
}

} // namespace

void CriaElabCardCiclo()
{
    fsm::BusyCursor busy;
    const QList<QWidget *> forms = fsm::openForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        if (auto *elab = qobject_cast<TfrmElabCiclo *>(*it)) {
            boElabCriado = true;
            if (!frmElabCiclo)
                frmElabCiclo = elab;
        }
    }
    if (!boElabCriado || !frmElabCiclo) {
        frmElabCiclo = new TfrmElabCiclo();
        boElabCriado = true;
    }
    showForm(frmElabCiclo);
}

void CriaCardCiclo()
{
    fsm::BusyCursor busy;
    QPointer<TfrmCicloCard> editor = new TfrmCicloCard();
    showForm(editor);
    if (!editor)
        return;
    // the grid wants all the room the main window has
    fsm::fillMdiArea(editor);
    // the keys of the grid (Enter, the arrows, Delete, Ctrl+C/X/V) work at once; left to
    // itself the window would hand the focus to the first button of its tool bar
    if (editor)
        editor->focusGrid();
}

void AbreCardCiclo()
{
    if (!frmElabCiclo)
        return;
    const QString ciclo = frmElabCiclo->cdCiclo();
    const QString padrao = frmElabCiclo->cdPadrao();
    for (QWidget *form : fsm::openForms()) {
        auto *editor = qobject_cast<TfrmCicloCard *>(form);
        if (editor && !editor->boFechando && editor->stCdCardCiclo == ciclo && editor->stCdPadCiclo == padrao) {
            showForm(editor);
            return;
        }
    }
    fsm::showMinimizedWindow(frmElabCiclo);
    CriaCardCiclo();
}

bool FechaEditores()
{
    const QList<QWidget *> forms = fsm::openForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        QPointer<TfrmCicloCard> editor = qobject_cast<TfrmCicloCard *>(*it);
        if (!editor || editor->boFechando)
            continue;
        editor->boFechaPelaElab = true;
        if (!closeForm(editor) && editor && !editor->isClosed()) {
            // it stays open on its own now: a later close of its own restores the screen
            editor->boFechaPelaElab = false;
            return false;
        }
    }
    return true;
}

void RestauraElabCiclo()
{
    if (boElabCriado && frmElabCiclo)
        showForm(frmElabCiclo);
}

void NetBeforeConnect(fsm::TNetConnection &net)
{
    const auto &c = fsm::context();
    net.Host = c.WebURL;
    net.Port = c.WebPort;
}

void PreparaConexao(fsm::TNetConnection &net, const QString &serverName)
{
    net.ServerName = serverName;
    net.ThrowException = false;
    net.BeforeConnect = &NetBeforeConnect;
}

ServerRef::ServerRef()
{
    if (!frmElabCiclo)
        throw fsm::UserError(QStringLiteral("A tela de elaboração do ciclo não está aberta."));
    m_net = frmElabCiclo->netElabCiclo;
    // a failed connect takes no reference, so the destructor (which does not run) owes none
    frmElabCiclo->ConnectServer(m_net, true);
    m_owner = frmElabCiclo;
    m_counted = true;
}

ServerRef::ServerRef(fsm::TNetConnection &own) : m_net(&own)
{
    if (!own.Connected())
        own.setConnected(true);
}

ServerRef::~ServerRef()
{
    if (!m_counted)
        return;
    auto *elab = qobject_cast<TfrmElabCiclo *>(m_owner.data());
    if (!elab)
        return;  // the screen closed meanwhile and disconnected everything
    try {
        elab->ConnectServer(m_net, false);
    } catch (...) {
        // a failing disconnect must not hide the error that is unwinding
    }
}

QJsonValue ServerRef::call(const QString &method, const QVariantList &args)
{
    return m_net->AppServer().call(method, args);
}

fsm::RpcResult ServerRef::callRaw(const QString &method, const QVariantList &args)
{
    return m_net->AppServer().callRaw(method, args);
}

} // namespace pla

extern "C" void IniProc()
{
    // the host's call is the module's outermost event: nothing may unwind into it
    fsm::runEvent(&pla::CriaElabCardCiclo);
}
