/*
 * Shows one mock-up panel for the entry picked in a combo box and closes as accepted or rejected.
 * Keys and double-clicks arrive by two ways, the event filter on the child widgets and the
 * dialog's own handlers, and both end in FormKeyDown() or FormDblClick(). The choice is held in
 * the combo box alone, which view() and setView() read and set.
 */
#include "editor/cli_pla10114.h"
#include "ui_cli_pla10114.h"

#include "platform/services/errors.h"

#include <QKeyEvent>
#include <QPushButton>

namespace pla {

TfrmVisua *frmVisua = nullptr;

TfrmVisua::TfrmVisua(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmVisua>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmVisua"));
    setProperty("helpContext", 12300114);
    setProperty("screenCode", QStringLiteral("PLA10114"));
    fsm::connectEvent(ui->ComboBox1, &QComboBox::currentIndexChanged, this, [this](int) { ComboBox1Change(); });
    fsm::connectEvent(ui->btbVisua, &QDialogButtonBox::accepted, this, &QDialog::accept);
    fsm::connectEvent(ui->btbVisua, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // the dialog sees keys and double-clicks before its controls
    const auto children = findChildren<QWidget *>();
    // Only widgets that exist by now get the filter, so it has to follow setupUi().
    for (QWidget *w : children)
        w->installEventFilter(this);
    ui->ComboBox1->setCurrentIndex(0);
    // Setting index 0 emits no signal when it is already current, so the panels are set here by a
    // direct call.
    ComboBox1Change();
}

TfrmVisua::~TfrmVisua() = default;

void TfrmVisua::ComboBox1Change()
{
    // With no entry current the index is -1 and all three panels are hidden.
    const int i = ui->ComboBox1->currentIndex();
    ui->panTipo1->setVisible(i == 0);
    ui->panTipo2->setVisible(i == 1);
    ui->panTipo3->setVisible(i == 2);
}

int TfrmVisua::view() const
{
    return ui->ComboBox1->currentIndex();
}

void TfrmVisua::setView(int view)
{
    ui->ComboBox1->setCurrentIndex(view);
}

bool TfrmVisua::FormKeyDown(QKeyEvent *e)
{
    const int k = e->key();
    // The flag is set only while FormDblClick() runs accept(); a key arriving then accepts too,
    // even Esc.
    if (k == Qt::Key_Return || k == Qt::Key_Enter || m_inDblClick) {
        accept();
        return true;
    }
    if (k == Qt::Key_Escape) {
        reject();
        return true;
    }
    return false;
}

void TfrmVisua::FormDblClick()
{
    m_inDblClick = true;
    accept();
    m_inDblClick = false;
}

bool TfrmVisua::eventFilter(QObject *watched, QEvent *e)
{
    bool consumed = false;
    if (e->type() == QEvent::KeyPress) {
        fsm::runEvent([&] { consumed = FormKeyDown(static_cast<QKeyEvent *>(e)); });
        // A consumed key never reaches the child, so Enter accepts even when a button has the
        // focus.
        if (consumed)
            return true;
    } else if (e->type() == QEvent::MouseButtonDblClick && watched != ui->ComboBox1
               && !ui->ComboBox1->isAncestorOf(qobject_cast<QWidget *>(watched))) {
        fsm::runEvent([&] { FormDblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmVisua::keyPressEvent(QKeyEvent *e)
{
    bool consumed = false;
    fsm::runEvent([&] { consumed = FormKeyDown(e); });
    if (!consumed)
        QDialog::keyPressEvent(e);
}

void TfrmVisua::mouseDoubleClickEvent(QMouseEvent *)
{
    fsm::runEvent([&] { FormDblClick(); });
}

} // namespace pla
