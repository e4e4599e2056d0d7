/*
 * Loads a module library late, on the first load or enter, and answers loading failures as a
 * Portuguese text. enter goes through load first, so m_iniProc is set before runEvent gets to call
 * it.
 */
#include "moduleloader.h"

#include "platform/services/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace fsm::host {

ModuleLoader::ModuleLoader(QString fileName)
{
    m_library.setFileName(fileName);
}

QString ModuleLoader::besideExecutable(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString ModuleLoader::load()
{
    // The pointer doubles as the loaded flag; after a failure it stays null, so the next call
    // tries again.
    if (m_iniProc)
        return {};
    const QString file = m_library.fileName();
    if (!QFileInfo::exists(file))
        return QStringLiteral("O módulo \"%1\" não foi encontrado.").arg(file);
    if (!m_library.load())
        return QStringLiteral("Não foi possível carregar o módulo \"%1\": %2").arg(file, m_library.errorString());
    // resolve looks for the plain name, so the module has to export IniProc with C linkage, taking
    // no arguments and returning nothing.
    m_iniProc = reinterpret_cast<void (*)()>(m_library.resolve("IniProc"));
    if (!m_iniProc)
        return QStringLiteral("O módulo \"%1\" não exporta o ponto de entrada IniProc.").arg(file);
    return {};
}

QString ModuleLoader::enter()
{
    const QString error = load();
    if (!error.isEmpty())
        return error;
    fsm::runEvent([this] { m_iniProc(); });
    return {};
}

} // namespace fsm::host
