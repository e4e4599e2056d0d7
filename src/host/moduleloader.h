#pragma once
// Loads a module library of the host (libpla10100.so) from beside the executable and
// enters it through its exported IniProc.

#include <QLibrary>
#include <QString>

namespace fsm::host {

class ModuleLoader {
public:
    explicit ModuleLoader(QString fileName);
    // Loads the library and resolves IniProc once. Answers an empty text, or why not.
    QString load();
    // Loads if needed and calls IniProc inside the event guard. Answers an empty text or why not.
    QString enter();
    bool isLoaded() const { return m_iniProc != nullptr; }
    QString fileName() const { return m_library.fileName(); }

    static QString besideExecutable(const QString &name);

private:
    QLibrary m_library;
    void (*m_iniProc)() = nullptr;
};

} // namespace fsm::host
