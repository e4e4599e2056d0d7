#pragma once
// Context values of the logged-in user, set by the host at login and read by the module.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>

namespace fsm {

struct Context {
    QString Operador;        // operator code; empty: none registered
    QString NmOperador;
    QString FiliProc;        // the user's branch
    bool ModuFili = false;   // the module works on the user's branch only
    QString WebURL = QStringLiteral("127.0.0.1");  // host, or "https://host" for a TLS server
    int WebPort = 8088;
    bool KeepConnected = false;
    QString SessionToken;
    int ConnectTimeoutMs = 5000;   // remote calls: time to reach the server
    int CallTimeoutMs = 300000;    // remote calls: time to wait for an answer (long server work)
    QString TlsCaFile;             // https servers: CA bundle to trust; empty = the system's
    QLocale locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
    QString DishCodePicture = QStringLiteral("99.99.999999");     // DBPict of dish codes
    QString ProductCodePicture = QStringLiteral("99.99.99.999999"); // DBPict of product codes
    // Refreshes the local copy of the named tables from the server (only the rows changed
    // since the last refresh); a hook, when set, does it instead.
    std::function<void(const QStringList &)> AtualizaLocalCacheHook;
    void AtualizaLocalCache(const QStringList &tables) const;
};

Context &context();  // the one context object of the process (lives in fsmplatform)

} // namespace fsm
