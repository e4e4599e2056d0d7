#pragma once
// TfrmVisua: the view chooser of the cycle-menu editor. A list of the grid's three views
// with a mock-up of each; Enter or a double-click takes the one shown, Esc leaves.

#include <QDialog>
#include <memory>

class QComboBox;
class QFrame;

namespace Ui { class TfrmVisua; }

namespace pla {

class TfrmVisua : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVisua(QWidget *parent = nullptr);
    ~TfrmVisua() override;

    // The view chosen in the list: 0, 1 or 2 (the editor's inVisual).
    int view() const;
    void setView(int view);


protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void ComboBox1Change();
    bool FormKeyDown(QKeyEvent *e);  // true when the key closed the dialog
    void FormDblClick();

    std::unique_ptr<Ui::TfrmVisua> ui;
    bool m_inDblClick = false;
};

// The chooser while it is open, or null.
extern TfrmVisua *frmVisua;

} // namespace pla
