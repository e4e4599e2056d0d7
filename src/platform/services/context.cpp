/*
 * Holds the process-wide context, built on first use, and sends cache refreshes to the hook or
 * else to LookupSource.
 */
#include "platform/services/context.h"

#include "platform/net/lookups.h"

namespace fsm {

Context &context()
{
    static Context c;
    return c;
}

void Context::AtualizaLocalCache(const QStringList &tables) const
{
    if (AtualizaLocalCacheHook)
        AtualizaLocalCacheHook(tables);
    else
        LookupSource::instance().refresh(tables);
}

} // namespace fsm
