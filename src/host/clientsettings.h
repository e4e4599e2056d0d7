#pragma once
// What the host needs to reach the server: its address and the login, read from the settings
// file under the user's configuration folder, overridden by the command line, and in demo
// mode by the demo environment. The password is never stored. A client reads no database:
// every lookup goes through the server.

#include <QString>
#include <QStringList>

class QSettings;

namespace fsm::host {

struct ClientSettings {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8088;
    QString operador;
    QString password;        // only in memory: demo environment or the login dialog
    bool keepConnected = false;
    bool demo = false;

    void load(QSettings &s);
    void save(QSettings &s) const;  // everything but the password
};

// "host:port" into its parts; false when the text is not of that form.
bool parseServerAddress(const QString &text, QString *host, int *port);

// Applies the command line over the loaded settings. Answers an empty text, or the
// Portuguese description of what is wrong with the options.
// With --help, *help receives the usage text and the settings stay as they are.
QString applyCommandLine(ClientSettings &s, const QStringList &arguments, QString *help = nullptr);

// In demo mode: FSM_SERVER (host:port), FSM_OPERATOR (default DIETISTA),
// FSM_DEMO_PASSWORD. Answers an empty text or what is missing.
QString applyDemoEnvironment(ClientSettings &s);

// The settings file of the user (…/.config/fsm/fsm-client.conf).
QSettings *openUserSettings();

} // namespace fsm::host
