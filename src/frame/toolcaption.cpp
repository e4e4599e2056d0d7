/*
 * Builds the texts that tell the planner which cycle, pattern and days a tool works on, filling
 * formats from the tool's own message table with trimmed codes. The tool's first caption is kept
 * on the window itself as a dynamic property, so repeated calls start from it.
 */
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
    // Saved on the first call only: taking the title again later would pile one cycle suffix on
    // another.
    if (!base.isValid()) {
        base = tool.windowTitle();
        tool.setProperty(kTituloBase, base);
    }
    const QString formato = tool.Msg(QStringLiteral("Titulo_Ciclo"));
    if (formato.isEmpty())
        return;
    // The three-argument arg fills all places in one pass, so a "%2" inside the caption stays as
    // text.
    const QString titulo = formato.arg(base.toString(), fsm::AllTrim(stCdCardCiclo), fsm::AllTrim(stCdPadCiclo));
    tool.setWindowTitle(titulo);
}

QString TextoDestino(const fsm::TScreenBase &tool, const QString &ciclo, const QString &padrao, int first, int last)
{
    // Day 7 becomes "007".
    auto dia = [](int d) { return QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')); };
    const QString c = fsm::AllTrim(ciclo), p = fsm::AllTrim(padrao);
    if (first <= 0)
        return tool.Msg(QStringLiteral("Destino_Ciclo")).arg(c, p);
    if (last < first)
        return tool.Msg(QStringLiteral("Destino_Dia")).arg(c, p, dia(first));
    return tool.Msg(QStringLiteral("Destino")).arg(c, p, dia(first), dia(last));
}

} // namespace pla
