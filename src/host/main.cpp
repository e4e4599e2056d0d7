// fsm-client: logs the user in and hosts the modules' screens in its main window.

#include "host/appicon.h"
#include "host/clientsettings.h"
#include "host/hostsession.h"
#include "host/logindialog.h"
#include "host/mainwindow.h"

#include "platform/services/context.h"
#include "platform/services/dialogs.h"
#include "platform/net/transport_http.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace fsm::host;

// Exit codes: 0 after the help text, 2 for bad options, 1 when the user gives up the login, else
// the event loop's result.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fsm-client"));
    QApplication::setOrganizationName(QStringLiteral("fsm"));
    // what the screens keep (sizes, options) goes to the client's settings file, beside the login's
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Needs the QApplication above, because a QPixmap can't be painted before the GUI application
    // object exists.
    QApplication::setWindowIcon(applicationIcon());
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // the file, print and message dialogs of the toolkit speak the user's language too
    fsm::installQtTranslations();

    std::unique_ptr<QSettings> settingsFile(openUserSettings());
    ClientSettings settings;
    settings.load(*settingsFile);
    QString help;
    // Comes after load so the options win over the file.
    const QString cliError = applyCommandLine(settings, QApplication::arguments(), &help);
    if (!help.isEmpty()) {
        std::fprintf(stdout, "%s\n", qPrintable(help));
        return 0;
    }
    if (!cliError.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(cliError));
        return 2;
    }

    bool loggedIn = false;
    if (settings.demo) {
        QString error = applyDemoEnvironment(settings);
        if (error.isEmpty())
            error = loginToServer(settings);
        if (error.isEmpty())
            loggedIn = true;
        else
            fsm::MessageDlg(error, fsm::MsgKind::Error);
    }
    if (!loggedIn) {
        // Also reached when the demo login failed; the dialog then starts with whatever the demo
        // environment had already filled in.
        LoginDialog dlg(settings, &loginToServer);
        if (settings.demo)
            dlg.showError(QStringLiteral("A entrada automática da demonstração falhou."));
        if (dlg.exec() != QDialog::Accepted)
            return 1;
        settings = dlg.settings();
        // A demo run saves nothing here. A normal login saves the values that worked, those given
        // on the command line among them.
        if (!settings.demo)
            settings.save(*settingsFile);
    }
    // The login is done, so this copy of the password is no longer needed.
    settings.password.clear();

    MainWindow w;
    w.updateStatus();
    w.showMaximized();
    // The zero timer fires once app.exec() is running, so the module opens after the main window
    // is shown and events are being handled.
    if (settings.demo)
        QTimer::singleShot(0, &w, [&w] { w.openPla10100(); });
    const int rc = app.exec();
    fsm::sessionLogout();
    return rc;
}
