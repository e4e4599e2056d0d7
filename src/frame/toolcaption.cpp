#include "toolcaption.h"

#include "platform/widgets/basescreens.h"
#include "platform/services/routines.h"

#include <QVariant>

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
}

} // namespace pla
