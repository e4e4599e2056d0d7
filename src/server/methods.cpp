/*
 * Fills the method table by handing it to each group's registration function in turn; a group not
 * called here adds nothing.
 */
#include "methods.h"
#include "rpc.h"

namespace fsm::server {

void registerAllMethods(MethodTable &t)
{
    registerSessionMethods(t);
    registerElaborationMethods(t);
    registerEditorMethods(t);
    registerDishMethods(t);
    registerMaintenanceMethods(t);
    registerCostMethods(t);
    registerDayImportMethods(t);
    registerDishCopyMethods(t);
    registerNutritionMethods(t);
    registerLookupMethods(t);
}

} // namespace fsm::server
