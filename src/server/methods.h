#pragma once
// The remote objects' methods, one registration function per methods_<concern>.cpp.
// To add a file: declare its function here and call it from registerAllMethods (methods.cpp).

namespace fsm::server {

class MethodTable;

void registerSessionMethods(MethodTable &t);       // session.cpp: Session.Login, Session.Logout
void registerElaborationMethods(MethodTable &t);   // methods_elaboration.cpp: GetServPadr, Gera_Cardapio, ListaTipoCusto
void registerEditorMethods(MethodTable &t);        // methods_editor.cpp: GetCardapio, GetStlPratos, UpdateCache, GetNrCardCiclo
void registerDishMethods(MethodTable &t);          // methods_dish.cpp: GetPratoCusto, GetReceitaCusto, GetReceFiliCusto
void registerMaintenanceMethods(MethodTable &t);   // methods_maintenance.cpp: DelCardCiclo, ImpCardCiclo, SetCriaCardCiclo, DeletaLista
void registerCostMethods(MethodTable &t);          // methods_cost.cpp: GetAnaliseCusto, GetCustoCiclo, GetMateriaPrato, GetMateriaProdutoPrato, GetCustoZero, GetCotacaoDesatualizada
void registerDayImportMethods(MethodTable &t);     // methods_dayimport.cpp: getCardapioData, GetIniCiclo, GetVdFinCiclo, GetPratos, SetCopiaCardapio
void registerDishCopyMethods(MethodTable &t);      // methods_dishcopy.cpp: SetCopiaPrato, setPercConsPrato
void registerNutritionMethods(MethodTable &t);     // methods_nutrition.cpp: GetNutriDia, GetNutriCiclo, GetNutriPratoDia, GetNutriPrato, GetNutriSemValor, GetMetaNutri, GetPerfNutri, SetPerfNutri, DelPerfNutri
void registerLookupMethods(MethodTable &t);        // methods_lookup.cpp: Lookup, LookupCache (the screens' lookups and the local copy)

void registerAllMethods(MethodTable &t);

} // namespace fsm::server
