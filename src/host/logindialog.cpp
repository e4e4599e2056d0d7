/*
 * Collects the login fields and runs the login while the dialog is still open, through the LoginFn
 * given by the caller. The Ok button leads to accept, which closes the dialog only when operator
 * and server are filled in and the login answers an empty text. After that the caller reads
 * settings() for the values that worked.
 */
#include "logindialog.h"
#include "ui_logindialog.h"

#include <QGuiApplication>
#include <QPushButton>

namespace fsm::host {

LoginDialog::LoginDialog(const ClientSettings &initial, LoginFn login, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::LoginDialog>()), m_settings(initial), m_login(std::move(login))
{
    ui->setupUi(this);
    ui->edtOperador->setText(initial.operador);
    ui->edtSenha->setText(initial.password);
    ui->edtServidor->setText(initial.host);
    ui->spnPorta->setValue(initial.port);
    ui->lblErro->hide();
    ui->bbxBotoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Entrar"));
    ui->bbxBotoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    connect(ui->bbxBotoes, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(ui->bbxBotoes, &QDialogButtonBox::rejected, this, &LoginDialog::reject);
    if (initial.operador.isEmpty())
        ui->edtOperador->setFocus();
    else
        ui->edtSenha->setFocus();
}

LoginDialog::~LoginDialog() = default;

ClientSettings LoginDialog::settings() const
{
    // Starting from the stored copy carries over keepConnected and demo, which are not read from
    // the dialog's widgets.
    ClientSettings s = m_settings;
    s.operador = ui->edtOperador->text().trimmed().toUpper();
    s.password = ui->edtSenha->text();
    s.host = ui->edtServidor->text().trimmed();
    s.port = ui->spnPorta->value();
    return s;
}

void LoginDialog::showError(const QString &text)
{
    ui->lblErro->setText(text);
    ui->lblErro->setVisible(!text.isEmpty());
}

void LoginDialog::accept()
{
    const ClientSettings s = settings();
    if (s.operador.isEmpty()) {
        showError(QStringLiteral("Operador deve ser informado."));
        ui->edtOperador->setFocus();
        return;
    }
    if (s.host.isEmpty()) {
        showError(QStringLiteral("Endereço do servidor deve ser informado."));
        ui->edtServidor->setFocus();
        return;
    }
    // The login runs on the user interface thread, hence the wait cursor. A LoginFn must report
    // failure as text, since an exception would skip the restore.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Without a LoginFn the field checks alone decide.
    const QString error = m_login ? m_login(s) : QString();
    QGuiApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        showError(error);
        ui->edtSenha->selectAll();
        ui->edtSenha->setFocus();
        return;
    }
    m_settings = s;
    QDialog::accept();
}

} // namespace fsm::host
