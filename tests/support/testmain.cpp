#include "testmain.h"

#include "platform/services/context.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

namespace fsm::test {

bool shotsWanted()
{
    return !qEnvironmentVariableIsEmpty("FSM_SHOTS");
}

QString shotPath(const QString &fileName)
{
    if (!shotsWanted())
        return {};
    const QString dir = QStringLiteral(FSM_SHOTS_DIR "/") + QCoreApplication::applicationName();
    if (!QDir().mkpath(dir))
        QTest::qFail(qPrintable(QStringLiteral("cannot make %1").arg(dir)), __FILE__, __LINE__);
    return dir + QLatin1Char('/') + fileName;
}

void keepShot(QWidget &w, const QString &name)
{
    const QString path = shotPath(name + QStringLiteral(".png"));
    if (!path.isEmpty() && !w.grab().save(path))
        QTest::qFail(qPrintable(QStringLiteral("cannot save %1").arg(path)), __FILE__, __LINE__);
}

void prepareTestEnvironment()
{
    // What screens keep in the client settings (sizes, options) stays in a folder of the run,
    // so one run's sizes do not open the next run's screens.
    static QTemporaryDir settingsDir;
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settingsDir.path());
    const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(ptBR);
    fsm::context().locale = ptBR;
    fsm::Dialogs::install(std::make_unique<ScriptedDialogs>());
}

} // namespace fsm::test
