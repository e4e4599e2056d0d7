#include "methods.h"
#include "rpc.h"

namespace fsm::server {

void registerAllMethods(MethodTable &t)
{
    registerSessionMethods(t);
    registerElaborationMethods(t);
    registerEditorMethods(t);
    registerDishMethods(t);
}

} // namespace fsm::server
