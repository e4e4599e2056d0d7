// The view chooser: its list and previews, its keys and double-click, and how the editor
// applies the chosen view.

#include "editorfixture.h"

#include "editor/cli_pla10114.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>

using namespace edtest;
using pla::TfrmVisua;

// Drives the view chooser first by itself and then through the editor that opens it. The
// stand-alone tests build a dialog, show it, act on its combo box or preview, and read the outcome
// from widget visibility or from the dialog's finished signal. The editor test registers a handler
// that plays the user while the modal chooser is open, then checks what the editor did with the
// result. Widgets are looked up by object name, so renaming one in the dialog breaks these tests
// at run time, not at build time.
class TestVisua : public QObject {
    Q_OBJECT
private slots:
    void init() { fsm::test::dialogs().reset(); }

    void startsOnTheFirstItemWithItsPreview()
    {
        TfrmVisua dlg;
        QCOMPARE(dlg.windowTitle(), QString("Visualização do Cardápio"));
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->count(), 3);
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->itemText(2), QString("Visualização 3"));
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentIndex(), 0);
        // Must come before the visibility checks: isVisible() is false for a child as long as its
        // window is hidden.
        dlg.show();
        QVERIFY(dlg.findChild<QFrame *>(QStringLiteral("panTipo1"))->isVisible());
        QVERIFY(!dlg.findChild<QFrame *>(QStringLiteral("panTipo2"))->isVisible());
        dlg.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(2);
        QVERIFY(!dlg.findChild<QFrame *>(QStringLiteral("panTipo1"))->isVisible());
        QVERIFY(dlg.findChild<QFrame *>(QStringLiteral("panTipo3"))->isVisible());
        fsm::test::keepShot(dlg, QStringLiteral("visua"));
    }

    // The enum values are cast to int because a row's data must match the declared column type.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        TfrmVisua dlg;
        dlg.show();
        dlg.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setFocus();
        // The spy has to exist before the key is sent, as it records only later signals; the count
        // of 1 also rules out a dialog that finishes twice.
        QSignalSpy finished(&dlg, &QDialog::finished);
        // the dialog sees the key before the list that has the focus
        QTest::keyClick(dlg.findChild<QComboBox *>(QStringLiteral("ComboBox1")), Qt::Key(key));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
    }

    void doubleClickOnAPreviewConfirms()
    {
        TfrmVisua dlg;
        dlg.show();
        dlg.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(1);
        QSignalSpy finished(&dlg, &QDialog::finished);
        // value(0) yields a null pointer when the frame has no label, so the next check fails
        // cleanly instead of crashing. The click goes to a label inside the frame, which shows
        // that the preview's children react too.
        auto *cell = dlg.findChild<QFrame *>(QStringLiteral("panTipo2"))->findChildren<QLabel *>().value(0);
        QVERIFY(cell);
        QTest::mouseDClick(cell, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentIndex(), 1);
    }

    void editorAppliesTheChosenView()
    {
        Fixture fx;
        pla::TfrmCicloCard &ed = fx.open();
        // Starts at -1, which no list item has, so a handler that never ran cannot pass the later
        // check for 2.
        int shownIndex = -1;
        bool previewShown = false;
        // Registered before the shortcut is sent, because the handler runs while the chooser is
        // open; its return value stands for the dialog's result.
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto &v = static_cast<TfrmVisua &>(d);
            shownIndex = v.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentIndex();
            v.show();
            previewShown = v.findChild<QFrame *>(QStringLiteral("panTipo3"))->isVisible() && pla::frmVisua == &v;
            v.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(0);
            QTest::keyClick(&v, Qt::Key_Return);
            return v.result();
        });
        // the shortcut on the grid opens the chooser and pastes nothing
        ed.stCopCdPrato = "0000000012";
        // With a dish code set as copied, a shortcut taken for the plain Ctrl+V paste could change
        // the list; this copy is what would reveal it.
        const QStringList before = ed.StlPratos;
        ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->setFocus();
        ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->GotoCell(1, 1);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ed.StlPratos, before);
        QCOMPARE(shownIndex, 2);
        QVERIFY(previewShown);
        QCOMPARE(ed.inVisual, 0);
        QCOMPARE(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->rowDimCount(), 2);
        QCOMPARE(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->colDimCount(), 0);
        QVERIFY(pla::frmVisua == nullptr);

        // Esc leaves the grid as it was
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto &v = static_cast<TfrmVisua &>(d);
            v.show();
            // Picks 1 while the applied view is 0, so a choice wrongly kept after Esc would show
            // up in inVisual.
            v.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(1);
            QTest::keyClick(&v, Qt::Key_Escape);
            return v.result();
        });
        ed.mnuChangeView->trigger();
        QCOMPARE(ed.inVisual, 0);
        QCOMPARE(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->colDimCount(), 0);
        QCOMPARE(ed.mnuChangeView->shortcut(), QKeySequence("Ctrl+Shift+V"));
    }
};

FSM_TEST_MAIN(TestVisua)
#include "tst_cli_pla10114.moc"
