/*
 * Gathers the server address and the login in one ClientSettings, each source writing over the one
 * before it: the settings file, then the command line, then in demo mode the environment. The two
 * later sources read addresses through parseServerAddress and report trouble as a text, empty
 * meaning success. save writes the result back for the next start.
 */
#include "clientsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>

namespace fsm::host {

// The present value of each field is passed as the default, so a key absent from the file leaves
// the field as it was.
void ClientSettings::load(QSettings &s)
{
    host = s.value(QStringLiteral("server/host"), host).toString();
    port = s.value(QStringLiteral("server/port"), port).toInt();
    operador = s.value(QStringLiteral("login/operator"), operador).toString();
    keepConnected = s.value(QStringLiteral("server/keepConnected"), keepConnected).toBool();
}

void ClientSettings::save(QSettings &s) const
{
    s.setValue(QStringLiteral("server/host"), host);
    s.setValue(QStringLiteral("server/port"), port);
    s.setValue(QStringLiteral("login/operator"), operador);
    s.remove(QStringLiteral("database"));   // kept by clients that still read a database
    s.setValue(QStringLiteral("server/keepConnected"), keepConnected);
    s.sync();
}

bool parseServerAddress(const QString &text, QString *host, int *port)
{
    const QString t = text.trimmed();
    const int colon = t.lastIndexOf(QLatin1Char(':'));
    // Refuses a missing colon (-1), an empty host (0) and an empty port: ":8088" and "server:"
    // both fail here.
    if (colon <= 0 || colon == t.size() - 1)
        return false;
    bool ok = false;
    const int p = t.mid(colon + 1).toInt(&ok);
    if (!ok || p <= 0 || p > 65535)
        return false;
    QString h = t.left(colon);
    // An IPv6 address comes in brackets to keep its colons apart from the port's: "[::1]:8088"
    // splits at the last colon and gives ::1 and 8088.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    *host = h;
    *port = p;
    return true;
}

QString applyCommandLine(ClientSettings &s, const QStringList &arguments, QString *help)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Cliente do sistema de gestão de alimentação"));
    p.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"),
        QStringLiteral("Endereço do servidor de aplicação (máquina:porta)."), QStringLiteral("máquina:porta"));
    const QCommandLineOption op(QStringLiteral("operator"), QStringLiteral("Operador."), QStringLiteral("operador"));
    const QCommandLineOption keep(QStringLiteral("keep-connected"), QStringLiteral("Mantém a conexão com o servidor aberta."));
    const QCommandLineOption demo(QStringLiteral("demo"),
        QStringLiteral("Demonstração: entra sem a tela de login (FSM_SERVER, FSM_OPERATOR, FSM_DEMO_PASSWORD) e abre o módulo."));
    p.addOptions({server, op, keep, demo});
    // parse, unlike process, neither prints nor exits, so main decides on the output and the exit
    // code.
    if (!p.parse(arguments))
        return p.errorText();
    if (p.isSet(QStringLiteral("help"))) {
        if (help)
            *help = p.helpText();
        return {};
    }
    if (p.isSet(server) && !parseServerAddress(p.value(server), &s.host, &s.port))
        return QStringLiteral("Endereço do servidor inválido: \"%1\" (use máquina:porta).").arg(p.value(server));
    if (p.isSet(op))
        s.operador = p.value(op).trimmed().toUpper();
    // The option can only turn this on; without it the stored value stands.
    if (p.isSet(keep))
        s.keepConnected = true;
    s.demo = p.isSet(demo);
    return {};
}

QString applyDemoEnvironment(ClientSettings &s)
{
    const QString server = qEnvironmentVariable("FSM_SERVER");
    if (!server.isEmpty() && !parseServerAddress(server, &s.host, &s.port))
        return QStringLiteral("FSM_SERVER inválido: \"%1\" (use máquina:porta).").arg(server);
    s.operador = qEnvironmentVariable("FSM_OPERATOR", QStringLiteral("DIETISTA")).trimmed().toUpper();
    s.password = qEnvironmentVariable("FSM_DEMO_PASSWORD");
    if (s.password.isEmpty())
        return QStringLiteral("FSM_DEMO_PASSWORD não foi informada para a demonstração.");
    return {};
}

// The caller owns the returned object.
QSettings *openUserSettings()
{
    return new QSettings(QSettings::IniFormat, QSettings::UserScope,
                         QStringLiteral("fsm"), QStringLiteral("fsm-client"));
}

} // namespace fsm::host
