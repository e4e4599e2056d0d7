// The dish search: the three modes, the wrap-around after a first match, the not-found
// messages, driven through the dialog's own widgets.

#include "dish/cli_pla10117.h"
#include "support/testmain.h"

#include "platform/widgets/controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QSignalSpy>

using fsm::test::dialogs;
using fsm::test::typeText;
using pla::TfrmProcPrato;



// Hits and not-found messages go, in the order they happen, into one list of strings, so a test
// compares a whole run at once: "0,2", "1,0", "0,2" means two different hits and then the first
// one again.
class TestProcPrato : public QObject {
    Q_OBJECT
    struct Fixture {
        TfrmProcPrato dlg;
        QStringList caminho;  // "c,r" for each GotoCell, "!text" for each message
        QLineEdit *conteudo = nullptr;
        QToolButton *confirma = nullptr;
        // linhas is the number of rows in a column and must not be zero. With 3 rows, name 2 lands
        // in column 0, row 2, and name 3 in column 1, row 0.
        explicit Fixture(const QStringList &nomesPorColuna, int linhas)
        {
            // names given column by column, as the editor writes them
            for (int i = 0; i < nomesPorColuna.size(); ++i)
                dlg.AddCelula(i / linhas, i % linhas, nomesPorColuna.at(i));
            // The callback writes through the captured pointer, so the fixture must stay where it
            // was built as long as its dialog can search.
            dlg.GotoCell = [this](int c, int r) { caminho << QStringLiteral("%1,%2").arg(c).arg(r); };
            conteudo = dlg.findChild<QLineEdit *>(QStringLiteral("medConteudo"));
            confirma = dlg.sbtConfirma;
            dlg.show();
        }
        void modo(int i) { dlg.findChild<fsm::TRadioGroup *>(QStringLiteral("rdgTipo"))->button(i)->click(); }
        void procura()
        {
            // The dialog record keeps growing during a test. The count taken before the click
            // marks where this search's messages begin, so earlier ones are not copied into
            // caminho a second time.
            const int antes = dialogs().count();
            QTest::mouseClick(confirma, Qt::LeftButton);
            for (int i = antes; i < dialogs().count(); ++i)
                caminho << QLatin1Char('!') + dialogs().shown().at(i).text;
        }
    };

private slots:
    void init() { dialogs().reset(); }

    void lineFormat()
    {
        QCOMPARE(TfrmProcPrato::Celula(3, 12, QStringLiteral("ARROZ")), QStringLiteral("3#12%ARROZ"));
        // An empty name is written as a single blank after the percent sign, not as nothing.
        QCOMPARE(TfrmProcPrato::Celula(0, 1, QString()), QStringLiteral("0#1% "));
    }

    void search_data()
    {
        QTest::addColumn<QStringList>("celulas");  // 2 columns x 3 rows, column by column
        QTest::addColumn<int>("modo");  // 0 Idêntico, 1 Prefixo, 2 Parte
        QTest::addColumn<QString>("texto");         // typed into medConteudo
        QTest::addColumn<int>("vezes");
        QTest::addColumn<QStringList>("esperado");

        const QStringList arroz{"", "FEIJÃO CARIOCA", "ARROZ", "ARROZ", "", "SALADA"};
        const QStringList misto{"ARROZ", "FEIJÃO COM ARROZ", "", "", "", ""};
        const QString nIdent = "!Texto idêntico não encontrado.";
        // ARROZ stands at (0,2) and (1,0). The third search finds nothing further down, passes the
        // end and comes round to (0,2).
        QTest::newRow("parte wraps around") << arroz << 2 << "RRO" << 3 << QStringList{"0,2", "1,0", "0,2"};
        QTest::newRow("identico with trailing blank") << arroz << 0 << "ARROZ " << 1 << QStringList{"0,2"};
        // ARR starts ARROZ but is not the whole name. Searching again after a miss gives the same
        // message again.
        QTest::newRow("identico of a prefix") << arroz << 0 << "ARR" << 2 << QStringList{nIdent, nIdent};
        // FEIJÃO COM ARROZ at (0,1) holds ARR in the middle, so the second search passes it and
        // returns to (0,0), the one cell that starts with it.
        QTest::newRow("prefixo skips the middle") << misto << 1 << "ARR" << 2 << QStringList{"0,0", "0,0"};
        QTest::newRow("parte finds both") << misto << 2 << "ARR" << 3 << QStringList{"0,0", "0,1", "0,0"};
        // Both filled cells end in ROZ and neither starts with it, so the prefix mode reports a
        // miss.
        QTest::newRow("prefixo not found") << misto << 1 << "ROZ" << 1
                                           << QStringList{"!Texto não encontrado como prefixo do campo."};
        QTest::newRow("parte not found") << misto << 2 << "BATATA" << 1
                                         << QStringList{"!Texto não encontrado como parte do campo."};
        QTest::newRow("typed in lower case") << misto << 0 << "arroz" << 1 << QStringList{"0,0"};
        QTest::newRow("accented lower case") << misto << 1 << "feijão" << 1 << QStringList{"0,1"};
        // FEIJÃO CARIOCA has a blank inside and Celula writes empty names as a blank, yet a search
        // for a lone blank must end in the not-found message.
        QTest::newRow("a blank text matches nothing") << arroz << 2 << " " << 1 << QStringList{"!Texto não encontrado como parte do campo."};
    }
    void search()
    {
        QFETCH(QStringList, celulas);
        QFETCH(int, modo);
        QFETCH(QString, texto);
        QFETCH(int, vezes);
        QFETCH(QStringList, esperado);
        Fixture f(celulas, 3);
        f.modo(modo);
        typeText(f.conteudo, texto);
        for (int i = 0; i < vezes; ++i)
            f.procura();
        QCOMPARE(f.caminho, esperado);
    }

    void modeChangeRestartsTheSearch()
    {
        Fixture f({"", "FEIJÃO CARIOCA", "ARROZ", "ARROZ", "", "SALADA"}, 3);
        f.modo(2);
        typeText(f.conteudo, "RRO");
        fsm::test::keepShot(f.dlg, QStringLiteral("cli_pla10117"));
        f.procura();
        f.procura();
        f.modo(1);
        // RRO lies inside ARROZ and starts no cell, so this search adds a message instead of a
        // position.
        f.procura();
        f.modo(2);
        f.procura();  // from the first line again, not after (1,0)
        QCOMPARE(f.caminho, (QStringList{"0,2", "1,0", "!Texto não encontrado como prefixo do campo.", "0,2"}));
    }

    void reactivationKeepsTheModesMessage()
    {
        // the not-found message box takes the activation away; coming back must not turn
        // the message of "Prefixo" into that of "Idêntico"
        Fixture f({"ARROZ", "", "", "", "", ""}, 3);
        f.modo(1);
        typeText(f.conteudo, "XYZ");
        f.procura();
        f.dlg.activate();
        f.procura();
        const QString n = "!Texto não encontrado como prefixo do campo.";
        QCOMPARE(f.caminho, (QStringList{n, n}));
    }

    void textChangeRestartsTheSearch()
    {
        Fixture f({"ARROZ", "FEIJÃO", "ARROZ", "", "", ""}, 3);
        typeText(f.conteudo, "ARROZ");
        f.procura();
        f.procura();
        // Backspace and Z bring the field back to ARROZ, so the third search looks for the same
        // word after two edits.
        QTest::keyClick(f.conteudo, Qt::Key_Backspace);
        typeText(f.conteudo, "Z");
        f.procura();
        QCOMPARE(f.caminho, (QStringList{"0,0", "0,2", "0,0"}));
    }

    void confirmNeedsAText()
    {
        Fixture f({"ARROZ", "", "", "", "", ""}, 3);
        QVERIFY(!f.confirma->isEnabled());
        // Return on the empty field must neither jump to a cell nor show a message; the last two
        // checks of this test cover both.
        QTest::keyClick(f.conteudo, Qt::Key_Return);
        typeText(f.conteudo, "A");
        QVERIFY(f.confirma->isEnabled());
        QTest::keyClick(f.conteudo, Qt::Key_Backspace);
        QVERIFY(!f.confirma->isEnabled());
        QVERIFY(f.caminho.isEmpty());
        QCOMPARE(dialogs().count(), 0);
    }

    void enterFindsEscCloses()
    {
        Fixture f({"", "ARROZ", "", "", "", ""}, 3);
        typeText(f.conteudo, "ARROZ");
        QTest::keyClick(f.conteudo, Qt::Key_Return);
        QCOMPARE(f.caminho, QStringList{"0,1"});
        // A hit leaves the dialog open for the next search, while Esc closes it with the rejected
        // result.
        QVERIFY(f.dlg.isVisible());
        QTest::keyClick(f.conteudo, Qt::Key_Escape);
        QVERIFY(!f.dlg.isVisible());
        QCOMPARE(f.dlg.result(), int(QDialog::Rejected));
    }
};

FSM_TEST_MAIN(TestProcPrato)
#include "tst_cli_pla10117.moc"
