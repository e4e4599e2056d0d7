#include "testmain.h"

#include "platform/context.h"

namespace fsm::test {

void prepareTestEnvironment()
{
    const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(ptBR);
    fsm::context().locale = ptBR;
    fsm::Dialogs::install(std::make_unique<ScriptedDialogs>());
}

} // namespace fsm::test
