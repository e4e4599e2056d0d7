#pragma once
// The caption of a cycle tool names the cycle and pattern the tool works on (those of the
// editor that opened it), so the planner sees where a change will land.

#include <QString>

namespace fsm { class TScreenBase; }

namespace pla {

// Puts the cycle and pattern after the tool's own caption, in the form of the key
// Titulo_Ciclo of the tool's message table ("%1 — Ciclo %2, Padrão %3"); the base screen
// opens as wide as the caption. Called again, it replaces the cycle and pattern shown before.
void MostraCicloNoTitulo(fsm::TScreenBase &tool, const QString &stCdCardCiclo, const QString &stCdPadCiclo);

// Where a tool's change lands, in the words of the keys Destino ("Destino: ciclo %1, padrão
// %2, dias %3 a %4") and Destino_Dia ("… a partir do dia %3", while the last day is not
// known: last < first) of the tool's message table; first <= 0 names the cycle and pattern only
// (Destino_Ciclo).
QString TextoDestino(const fsm::TScreenBase &tool, const QString &ciclo, const QString &padrao, int first, int last);

} // namespace pla
