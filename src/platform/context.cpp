/*
 * Gives callers one shared Context, built on the first call.
 */
#include "context.h"

namespace fsm {

Context &context()
{
    static Context c;
    return c;
}

} // namespace fsm
