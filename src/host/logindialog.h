#pragma once
// The login dialog: operator and password, server address and port. It stays open,
// showing why, until a login succeeds or the user gives up.

#include "clientsettings.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui { class LoginDialog; }

namespace fsm::host {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // login answers an empty text on success, else the reason in Portuguese.
    using LoginFn = std::function<QString(const ClientSettings &)>;
    LoginDialog(const ClientSettings &initial, LoginFn login, QWidget *parent = nullptr);
    ~LoginDialog() override;

    ClientSettings settings() const;
    void showError(const QString &text);

protected:
    void accept() override;

private:
    std::unique_ptr<Ui::LoginDialog> ui;
    ClientSettings m_settings;
    LoginFn m_login;
};

} // namespace fsm::host
