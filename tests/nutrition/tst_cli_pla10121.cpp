// The nutrition targets screen against a real server with the demo data: the demo's lunch
// profile shown for its pattern, a range changed and saved, a new profile for another
// pattern, bad input refused with nothing written, unsaved edits asked about, a profile
// deleted, and an operator restricted to a branch who only reads.

#include "support/testmain.h"
#include "maintenance/maintfixture.h"
#include "maintenance/realserver.h"

#include "nutrition/cli_pla10121.h"

#include "platform/net/transport_http.h"
#include "platform/services/context.h"
#include "platform/widgets/edits.h"

#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using pla::TfrmMetaNutri;

namespace {

const QString kPassword = QStringLiteral("senha-de-teste-manutencao");   // mainttest::RealServer's

// Used directly as row numbers of tblFaixa, so the order must be the one in which the screen lists
// the nutrients. In that table column 0 is the name, 1 the unit, 2 the minimum and 3 the maximum.
enum Row { Energia, Proteina, Carboidrato, Gordura, GordSat, Fibra, Sodio };

// These helpers find the widgets by object name, so the names here must stay equal to those the
// form sets.
QTableWidget *faixas(TfrmMetaNutri &f) { return f.findChild<QTableWidget *>(QStringLiteral("tblFaixa")); }
QListWidget *perfis(TfrmMetaNutri &f) { return f.findChild<QListWidget *>(QStringLiteral("lstPerfil")); }
QListWidget *padroes(TfrmMetaNutri &f) { return f.findChild<QListWidget *>(QStringLiteral("lstPadrao")); }
fsm::TEditPlus *nome(TfrmMetaNutri &f) { return f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNmPerfil")); }

// Finds a pattern by the code kept in the item's user data, not by its visible text or position.
// Returns null when no item carries the code.
QListWidgetItem *padrao(TfrmMetaNutri &f, const QString &codigo)
{
    for (int i = 0; i < padroes(f)->count(); ++i)
        if (padroes(f)->item(i)->data(Qt::UserRole).toString() == codigo)
            return padroes(f)->item(i);
    return nullptr;
}

// Types a cell's text as the planner does: the editor opened on it, the text, Enter.
void digita(TfrmMetaNutri &f, int row, int col, const QString &text)
{
    QTableWidget *t = faixas(f);
    t->setCurrentCell(row, col);   // the table edits a cell as it becomes current
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // When the cell is already the current one, setCurrentCell changes nothing and opens no
    // editor, so it is opened explicitly.
    if (!editor) {
        t->editItem(t->item(row, col));
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    }
    // A failure here returns from this helper only; the calling test goes on with its next line.
    QVERIFY2(editor, "no cell editor");
    // With the old text selected, typing replaces it: "750" over "800" gives "750", not a mix of
    // both.
    editor->selectAll();
    fsm::test::typeText(editor, text);
    // Row 0 moves to row 1 and any other row moves to row 0, so the target always differs from the
    // cell just edited and the current cell really changes.
    t->setCurrentCell(row == 0 ? 1 : 0, 0);   // leaving the cell commits it
}

} // namespace

// Each test drives the real screen through open() and then, where it matters, queries the server's
// database to see what was written. The server and the ElabHolder are created anew for every test,
// because some tests save or delete the demo profile that the others expect to find intact.
// Questions the screen asks are answered from a queue, so an answer must be queued before the
// click that raises the question.
class TestMetaNutri : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheProfileOfThePattern();
    void changedRangeIsSaved();
    void newProfileForAnotherPattern();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void unsavedEditsAreAskedAbout();
    void deleteProfile();
    void restrictedOperatorOnlyReads();

private:
    void open(const QString &pattern, const std::function<void(TfrmMetaNutri &)> &drive);
    std::unique_ptr<mainttest::RealServer> m_real;
    std::unique_ptr<mainttest::ElabHolder> m_elab;
};

void TestMetaNutri::init()
{
    m_real = std::make_unique<mainttest::RealServer>();
    QVERIFY2(m_real->ok(), qPrintable(m_real->error()));
    m_elab = std::make_unique<mainttest::ElabHolder>(QStringLiteral("00001"), QStringLiteral("00001"));
}

void TestMetaNutri::cleanup()
{
    // Released in the reverse of the order in init, so the server is still there while the holder
    // goes away.
    m_elab.reset();
    m_real.reset();
}

void TestMetaNutri::open(const QString &pattern, const std::function<void(TfrmMetaNutri &)> &drive)
{
    // The first function opens the screen and drive then works on it while it is modal. The call
    // returns after the screen has closed, which is why the tests query the database after open().
    mainttest::runModal<TfrmMetaNutri>([&] { pla::CriaMetaNutri(pattern); }, drive);
}

void TestMetaNutri::showsTheProfileOfThePattern()
{
    // Only the difference counts: dialogs recorded before the screen opened do not matter, but a
    // question on closing would raise the number.
    const int shown = fsm::test::dialogs().count();
    open(QStringLiteral("00001"), [&](TfrmMetaNutri &f) {
        fsm::test::keepShot(f, QStringLiteral("metas_1_almoco"));
        QCOMPARE(f.windowTitle(), QStringLiteral("Metas Nutricionais"));
        QCOMPARE(perfis(f)->count(), 1);
        QCOMPARE(perfis(f)->currentRow(), 0);
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCdPerfil"))->text(), QStringLiteral("00001"));
        QCOMPARE(nome(f)->text(), QStringLiteral("ALMOÇO - REFEIÇÃO PRINCIPAL"));
        QCOMPARE(faixas(f)->item(Energia, 0)->text(), QStringLiteral("Energia"));
        QCOMPARE(faixas(f)->item(Energia, 1)->text(), QStringLiteral("kcal"));
        QCOMPARE(faixas(f)->item(Energia, 2)->text(), QStringLiteral("600"));
        QCOMPARE(faixas(f)->item(Energia, 3)->text(), QStringLiteral("800"));
        QCOMPARE(faixas(f)->item(GordSat, 2)->text(), QString());   // no lower bound
        QCOMPARE(faixas(f)->item(Sodio, 1)->text(), QStringLiteral("mg"));
        QCOMPARE(padrao(f, QStringLiteral("00001"))->checkState(), Qt::Checked);
        QCOMPARE(padrao(f, QStringLiteral("00002"))->checkState(), Qt::Unchecked);
        // Pattern 00002 follows no profile yet, so it can be ticked here. A pattern held by
        // another profile is disabled, as newProfileForAnotherPattern checks.
        QVERIFY(padrao(f, QStringLiteral("00002"))->flags() & Qt::ItemIsEnabled);
        QVERIFY(!f.findChild<QLabel *>(QStringLiteral("lblRestrito"))->isVisible());
        f.sbtFechar->click();   // nothing changed: no question
    });
    QCOMPARE(fsm::test::dialogs().count(), shown);
}

void TestMetaNutri::changedRangeIsSaved()
{
    open(QStringLiteral("00001"), [&](TfrmMetaNutri &f) {
        digita(f, Energia, 3, QStringLiteral("750"));
        // Numbers are typed and shown with a decimal comma, and the database must receive 10.5 for
        // "10,5".
        digita(f, Fibra, 3, QStringLiteral("10,5"));
        QVERIFY(f.alterado());
        f.sbtConfirmar->click();
        QCOMPARE(fsm::test::dialogs().lastText(), QStringLiteral("Perfil 00001 gravado."));
        QVERIFY(!f.alterado());
        QCOMPARE(faixas(f)->item(Fibra, 3)->text(), QStringLiteral("10,5"));
        f.sbtFechar->click();
    });
    QCOMPARE(m_real->value(QStringLiteral("SELECT VRMAXIMO FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00001' AND CDNUTRIENTE = 'ENERGIA'"))
                 .toDouble(), 750.0);
    QCOMPARE(m_real->value(QStringLiteral("SELECT VRMAXIMO FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00001' AND CDNUTRIENTE = 'FIBRA'"))
                 .toDouble(), 10.5);
    // Only the maximum was edited, so the minimum of the same range must come through the save
    // unchanged.
    QCOMPARE(m_real->value(QStringLiteral("SELECT VRMINIMO FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00001' AND CDNUTRIENTE = 'ENERGIA'"))
                 .toDouble(), 600.0);
    // The profile's pattern was not touched either, and saving must not lose the link.
    QCOMPARE(m_real->value(QStringLiteral("SELECT CDPERFNUTRI FROM PERFNUTRIPADR WHERE CDSERVPADR = '00001'")).toString(),
             QStringLiteral("00001"));
}

void TestMetaNutri::newProfileForAnotherPattern()
{
    open(QStringLiteral("00002"), [&](TfrmMetaNutri &f) {
        QCOMPARE(perfis(f)->currentRow(), 0);   // the pattern follows none: the first profile
        f.sbtIncluir->click();
        // No row is current while the new profile is unsaved; it joins the list only when
        // confirmed.
        QCOMPARE(perfis(f)->currentRow(), -1);
        QCOMPARE(nome(f)->text(), QString());
        QCOMPARE(faixas(f)->item(Energia, 2)->text(), QString());
        // the lunch pattern follows the other profile: it is taken off there first
        QVERIFY(!(padrao(f, QStringLiteral("00001"))->flags() & Qt::ItemIsEnabled));
        QVERIFY(padrao(f, QStringLiteral("00001"))->text().contains(QStringLiteral("00001")));
        nome(f)->setFocus();
        fsm::test::typeText(nome(f), QStringLiteral("JANTAR LEVE"));
        digita(f, Energia, 2, QStringLiteral("500"));
        digita(f, Energia, 3, QStringLiteral("700,5"));
        padrao(f, QStringLiteral("00002"))->setCheckState(Qt::Checked);
        fsm::test::keepShot(f, QStringLiteral("metas_2_novo"));
        f.sbtConfirmar->click();
        // The code is not typed by the user: with 00001 present, the new profile receives 00002.
        QCOMPARE(fsm::test::dialogs().lastText(), QStringLiteral("Perfil 00002 gravado."));
        QCOMPARE(perfis(f)->count(), 2);
        QCOMPARE(perfis(f)->currentRow(), 1);
        f.sbtFechar->click();
    });
    QCOMPARE(m_real->value(QStringLiteral("SELECT NMPERFNUTRI FROM PERFNUTRI WHERE CDPERFNUTRI = '00002'")).toString(),
             QStringLiteral("JANTAR LEVE"));
    QCOMPARE(m_real->value(QStringLiteral("SELECT VRMAXIMO FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00002' AND CDNUTRIENTE = 'ENERGIA'"))
                 .toDouble(), 700.5);
    // Only Energia was given limits. The six nutrients left blank must not be stored as empty
    // ranges, so the count is 1 and not 7.
    QCOMPARE(m_real->value(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00002'")).toInt(), 1);
    QCOMPARE(m_real->value(QStringLiteral("SELECT CDPERFNUTRI FROM PERFNUTRIPADR WHERE CDSERVPADR = '00002'")).toString(),
             QStringLiteral("00002"));
}

void TestMetaNutri::badInputIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a number") << "ALMOÇO" << "seiscentos" << "800" << "Energia: \"seiscentos\" não é um número válido.";
    QTest::newRow("negative") << "ALMOÇO" << "-5" << "800" << "Energia: \"-5\" não é um número válido.";
    QTest::newRow("minimum above maximum") << "ALMOÇO" << "900" << "800" << "Energia: o mínimo é maior que o máximo.";
    // 600 and 800 are the limits the demo profile already has, so the missing name is the only
    // thing wrong in this row.
    QTest::newRow("no name") << "" << "600" << "800" << "Nome do perfil deve ser informado.";
}

void TestMetaNutri::badInputIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, message);
    // A snapshot of the whole table, not just of the edited range, so a partial write to any
    // nutrient shows up. The ORDER BY makes the two results comparable row by row.
    const auto before = m_real->rows(QStringLiteral("SELECT CDPERFNUTRI, CDNUTRIENTE, VRMINIMO, VRMAXIMO FROM PERFNUTRIFAIXA ORDER BY 1, 2"));
    open(QStringLiteral("00001"), [&](TfrmMetaNutri &f) {
        nome(f)->setFocus();
        nome(f)->selectAll();
        // The name is deleted by a key press of its own because the "no name" row types nothing
        // afterwards, and empty typing would leave the old name in place.
        QTest::keyClick(nome(f), Qt::Key_Delete);
        fsm::test::typeText(nome(f), name);
        digita(f, Energia, 2, min);
        digita(f, Energia, 3, max);
        f.sbtConfirmar->click();
        QCOMPARE(fsm::test::dialogs().lastText(), message);
        QVERIFY(f.alterado());   // still there to be put right
        // Queued ahead of the click, since the question is asked and answered while click() is
        // still running.
        fsm::test::dialogs().answer(fsm::mrNo);
        f.sbtFechar->click();    // unsaved: asked, dropped
    });
    QCOMPARE(m_real->rows(QStringLiteral("SELECT CDPERFNUTRI, CDNUTRIENTE, VRMINIMO, VRMAXIMO FROM PERFNUTRIFAIXA ORDER BY 1, 2")), before);
}

void TestMetaNutri::unsavedEditsAreAskedAbout()
{
    open(QStringLiteral("00001"), [&](TfrmMetaNutri &f) {
        digita(f, Sodio, 3, QStringLiteral("900"));
        fsm::test::dialogs().answer(fsm::mrCancel);
        f.sbtFechar->click();
        QVERIFY(!f.isClosed());   // Cancelar: stays, the edit kept
        QCOMPARE(faixas(f)->item(Sodio, 3)->text(), QStringLiteral("900"));
        f.sbtCancelar->click();   // drops the edit
        // 960 is the stored maximum: the cancel button goes back to the saved values.
        QCOMPARE(faixas(f)->item(Sodio, 3)->text(), QStringLiteral("960"));
        // The edit has to be made again, because the cancel button dropped it. Without a pending
        // change, closing would ask nothing and the Yes queued below would go unused.
        digita(f, Sodio, 3, QStringLiteral("900"));
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtFechar->click();     // Sim: saved, then closed
        QVERIFY(f.isClosed());
    });
    QCOMPARE(m_real->value(QStringLiteral("SELECT VRMAXIMO FROM PERFNUTRIFAIXA WHERE CDPERFNUTRI = '00001' AND CDNUTRIENTE = 'SODIO'"))
                 .toDouble(), 900.0);
}

void TestMetaNutri::deleteProfile()
{
    open(QStringLiteral("00001"), [&](TfrmMetaNutri &f) {
        // The refusal comes first, so that the same screen shows the profile surviving a No before
        // the Yes removes it.
        fsm::test::dialogs().answer(fsm::mrNo);
        f.sbtExcluir->click();
        QCOMPARE(perfis(f)->count(), 1);
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtExcluir->click();
        QCOMPARE(fsm::test::dialogs().lastText(), QStringLiteral("Perfil 00001 excluído."));
        QCOMPARE(perfis(f)->count(), 0);
        // With the last profile gone there is nothing left to delete, so the button must be
        // disabled.
        QVERIFY(!f.sbtExcluir->isEnabled());
        f.sbtFechar->click();
    });
    // Searches all recorded texts, because the latest one is already the message that the profile
    // was deleted.
    QVERIFY(fsm::test::dialogs().texts().contains(QStringLiteral("Confirma a exclusão do perfil 00001 - ALMOÇO - REFEIÇÃO PRINCIPAL?")));
    QCOMPARE(m_real->value(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRI")).toInt(), 0);
    // The pattern links must go together with the profile; a link left behind would still tie
    // pattern 00001 to a deleted code.
    QCOMPARE(m_real->value(QStringLiteral("SELECT COUNT(*) FROM PERFNUTRIPADR")).toInt(), 0);
}

void TestMetaNutri::restrictedOperatorOnlyReads()
{
    // Replaces the login made during init with that of the restricted operator, on the same server
    // port. It must come before open(), as the screen is to be opened under this operator.
    fsm::sessionLogin(QStringLiteral("127.0.0.1"), fsm::context().WebPort, QStringLiteral("NUTRI0002"), kPassword);
    // Checks the precondition first: if the login did not restrict the operator to a branch, the
    // test stops here and not at a misleading widget check.
    QVERIFY(fsm::context().ModuFili);
    open(QStringLiteral("00001"), [&](TfrmMetaNutri &f) {
        fsm::test::keepShot(f, QStringLiteral("metas_3_restrito"));
        QVERIFY(f.findChild<QLabel *>(QStringLiteral("lblRestrito"))->isVisible());
        QCOMPARE(f.findChild<QLabel *>(QStringLiteral("lblRestrito"))->text(),
                 QStringLiteral("O operador NUTRI0002 trabalha só com a filial 0002: consulta os perfis, não os altera."));
        QCOMPARE(faixas(f)->item(Energia, 2)->text(), QStringLiteral("600"));
        QVERIFY(!f.sbtConfirmar->isEnabled());
        QVERIFY(!f.sbtIncluir->isEnabled());
        QVERIFY(!f.sbtExcluir->isEnabled());
        QVERIFY(nome(f)->isReadOnly());
        QCOMPARE(faixas(f)->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Pattern 00002 is free and could be ticked in showsTheProfileOfThePattern, so here it is
        // the operator's restriction that disables it.
        QVERIFY(!(padrao(f, QStringLiteral("00002"))->flags() & Qt::ItemIsEnabled));
        f.sbtFechar->click();
    });
}

FSM_TEST_MAIN(TestMetaNutri)
#include "tst_cli_pla10121.moc"
