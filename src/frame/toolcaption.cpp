#include "toolcaption.h"

#include "platform/widgets/basescreens.h"
#include "platform/services/routines.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QVariant>
#include <algorithm>

namespace pla {

namespace {
const char *const kTituloBase = "fsmTituloBase";   // the tool's own caption, kept for a second call
}

void MostraCicloNoTitulo(fsm::TScreenBase &tool, const QString &stCdCardCiclo, const QString &stCdPadCiclo)
{
    QVariant base = tool.property(kTituloBase);
    if (!base.isValid()) {
        base = tool.windowTitle();
        tool.setProperty(kTituloBase, base);
    }
    const QString formato = tool.Msg(QStringLiteral("Titulo_Ciclo"));
    if (formato.isEmpty())
        return;
    const QString titulo = formato.arg(base.toString(), fsm::AllTrim(stCdCardCiclo), fsm::AllTrim(stCdPadCiclo));
    tool.setWindowTitle(titulo);
    // A small tool is as wide as its caption, which a window manager would cut short
    // otherwise. The title bar's font is its own, usually bold and a little larger than
    // the application's: a fifth more room for the text, and about seven text heights for
    // the icon and the three buttons beside it.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    int largura = fm.horizontalAdvance(titulo) * 6 / 5 + 7 * fm.height();
    if (const QScreen *screen = tool.screen() ? tool.screen() : QGuiApplication::primaryScreen())
        largura = std::min(largura, screen->availableGeometry().width());
    if (tool.minimumWidth() < largura)
        tool.setMinimumWidth(largura);
}

} // namespace pla
