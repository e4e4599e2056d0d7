// The cycle-menu editor: the cell-entry list and its lookup, the load from the server,
// the three views and their cell keys, what every cell shows, and reloading.

#include "editorfixture.h"

#include "editor/stlpratos.h"
#include "editor/cli_pla10114.h"
#include "dish/cli_pla10111.h"
#include "dish/cli_pla10117.h"
#include "cost/cli_pla10118.h"
#include "dishcopy/cli_pla10120.h"
#include "maintenance/cli_pla10112.h"
#include "maintenance/cli_pla10113.h"
#include "maintenance/cli_pla10115.h"
#include "platform/widgets/edits.h"
#include "platform/services/forms.h"
#include "platform/services/errors.h"

#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QStatusBar>
#include <QToolButton>

using namespace edtest;
using pla::TfrmCicloCard;
using pla::TValorArray;
using G = fsm::TNewDecisionGrid;

// QTest keeps the values of a data table in meta-type storage, so Dish has to be known to it
// before loadedListEntries_data can declare a column of QList<Dish> and QFETCH can read it back.
// The macro belongs at global scope, outside the anonymous namespace that follows.
Q_DECLARE_METATYPE(edtest::Dish)

namespace {

// Copies ALFACE (day 001, SALADA) and pastes it onto the cell (c, r); a dish there is
// replaced when answer is Sim.
void pasteAlface(TfrmCicloCard &ed, int c, int r, int answer = fsm::mrNone)
{
    // The coordinates are those of view 2, where the column is the dish type and the row is the
    // day, so (0, 0) is ALFACE only while that view is up. The copy replaces whatever the
    // clipboard held before.
    goTo(ed, 0, 0);
    QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
    goTo(ed, c, r);
    // The answer is queued before the key goes out because the replace question is asked and
    // answered inside the keyClick below. With mrNone nothing is queued, which fits an empty
    // target cell, where a paste asks nothing.
    if (answer != fsm::mrNone)
        fsm::test::dialogs().answer(answer);
    QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
}

// Closing the editor and the tools that reload it ask this same question, so the tests of both
// compare with one text.
const QString kSaveQuestion = QStringLiteral("Deseja gravar as alterações do cardápio?");
// A refusal as the server words it. UpdateCache reports by text: an empty or very short answer
// counts as saved, and a longer one like this is shown to the planner while the edits stay
// unsaved.
const QString kRefused = QStringLiteral("Dia 002, tipo de prato 00303SOBREMESA: o prato foi alterado por outro usuário "
                                        "depois que o cardápio foi carregado. Recarregue o cardápio e refaça a alteração.");

} // namespace

// Each test opens its own editor through a Fixture with a scripted server, drives it by keys,
// clicks or direct calls, and then checks that four things agree: the cell list StlPratos, the
// change log of cdsCompCardCache, the enabled commands, and the calls the server received. The
// frequent check that openNow() is 0 proves that the connection was released on that path,
// failures included. Cell coordinates are data coordinates; in view 2, which the editor opens in,
// they read (dish type, day).
class TestCicloCard : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before each test and before each row of a data table. The dialog recorder is
    // shared by the whole program, so without the reset the texts and queued answers of one row
    // would reach the next.
    void init() { fsm::test::dialogs().reset(); }

    // --- the cell-entry list --------------------------------------------------------

    void lookup_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("parts");
        // The entries are out of order on purpose. The expected indexes are positions after
        // sorting: SALADA VERDE 0, SALADA 1, 001Sum 2 and 00200303SOBREMESA 3, since the digits of
        // a dish key sort before the S of Sum within a day.
        const QStringList list{"00100101SALADA%%0000000012%%ALFACE||12,5??0001",
                               "00100101SALADA VERDE%%0000000013%%RÚCULA||??0001",
                               "001Sum%%%%||??",
                               "00200303SOBREMESA%%0000000031%%PUDIM||80??0002"};
        QTest::newRow("found") << list << "00200303SOBREMESA" << 3
                               << QStringList{"0000000031", "PUDIM", "80", "0002"};
        // " VERDE" sorts before "%%"
        QTest::newRow("empty percentage") << list << "00100101SALADA VERDE" << 0
                                          << QStringList{"0000000013", "RÚCULA", "", "0001"};
        // A totals line is an entry like the others, so it is found, and its empty parts overwrite
        // what the caller's array held.
        QTest::newRow("totals line") << list << "001Sum" << 2 << QStringList{"", "", "", ""};
        // A miss answers -1 and leaves the caller's array as it was, so the x marks must survive.
        // A caller has to look at the index before using the parts.
        QTest::newRow("no entry") << list << "00300101SALADA" << -1 << QStringList{"x", "x", "x", "x"};
        QTest::newRow("empty list") << QStringList() << "001Sum" << -1 << QStringList{"x", "x", "x", "x"};
    }
    void lookup()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, key);
        QFETCH(int, index);
        QFETCH(QStringList, parts);
        // The lookup halves the list, so it needs the order SortStlPratos makes. On the unsorted
        // list it could miss an entry that is there.
        pla::SortStlPratos(list);
        // Filled with x so that a part written as empty can be told from a part that was not
        // written at all.
        TValorArray got{"x", "x", "x", "x"};
        QCOMPARE(pla::LocalizaStlPratos(list, key, got), index);
        QCOMPARE(QStringList(got.begin(), got.end()), parts);
    }

    // A key that is the beginning of another label of the same day may find that label's
    // entry: the search by halving answers the first equal prefix it meets.
    void lookupOfAPrefixKey()
    {
        QStringList list{"00100101SALADA VERDE%%0000000013%%RÚCULA||??0001"};
        TValorArray got;
        // The key is compared over its own length alone, so 00100101SALADA matches the entry of
        // SALADA VERDE although no entry for plain SALADA exists.
        QCOMPARE(pla::LocalizaStlPratos(list, "00100101SALADA", got), 0);
        QCOMPARE(got[1], QString("RÚCULA"));
        list.prepend("00100101SALAD%%1%%X||??0001");  // now an exact entry exists before it
        pla::SortStlPratos(list);
        // Both entries now begin with the key, and the search may meet either one first. So the
        // test asks for a hit and leaves open which entry it is.
        QVERIFY(pla::LocalizaStlPratos(list, "00100101SALAD", got) >= 0);
    }

    void ordinalOrder()
    {
        // The order goes by character code: digits, then capitals, then small letters, then
        // accented letters. That gives 9, B, S, a, b, Ç. A sort by language rules would bring a
        // and B together, and the search by halving would then look in the wrong half.
        QStringList list{"001b", "001B", "001a", "001Sum", "0019", "001Ç"};
        pla::SortStlPratos(list);
        QCOMPARE(list, QStringList({"0019", "001B", "001Sum", "001a", "001b", "001Ç"}));
    }

    // An entry against the parts of another, in the list's order, as the texts compare.
    void compareEntryWithParts_data()
    {
        // Each row differs from the reference entry in one place, and the sign is not always what
        // the length suggests. With the shorter name ALFAC the character after it is a bar, which
        // sorts after the E of ALFACE, so the shorter entry is the greater one. In the row without
        // a percentage a question mark meets the 1 of 12,5 and is again greater.
        QTest::addColumn<QString>("entry");
        QTest::newRow("the same") << "00100101SALADA%%0000000012%%ALFACE||12,5??0001";
        QTest::newRow("a shorter name") << "00100101SALADA%%0000000012%%ALFAC||12,5??0001";
        QTest::newRow("a longer branch") << "00100101SALADA%%0000000012%%ALFACE||12,5??00011";
        // This entry is a true beginning of the full text, so it compares as smaller. The
        // comparison has to notice that the entry ends while parts are still left.
        QTest::newRow("cut inside the name") << "00100101SALADA%%0000000012%%ALF";
        QTest::newRow("another percentage") << "00100101SALADA%%0000000012%%ALFACE||??0001";
        QTest::newRow("another day") << "00200101SALADA%%0000000012%%ALFACE||12,5??0001";
        QTest::newRow("a totals line") << "001Sum%%%%||??";
        QTest::newRow("empty") << "";
    }
    void compareEntryWithParts()
    {
        QFETCH(QString, entry);
        // The key comes as two parts, the day and the dish-type label, because CompareStlEntry
        // takes it that way and the caller need not join them first.
        const QString parts[] = {"001", "00101SALADA", "0000000012", "ALFACE", "12,5", "0001"};
        // The reference result: the parts are joined into a whole entry by StlEntry and the two
        // texts are compared by character code. CompareStlEntry has to reach the same verdict from
        // the separate parts.
        const int made = QStringView(entry).compare(pla::StlEntry(parts[0] + parts[1], parts[2], parts[3], parts[4], parts[5]));
        const int c = pla::CompareStlEntry(entry, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
        // Just the sign and the equality are compared, since the size of a comparison result
        // carries no meaning and may differ between the two ways.
        QCOMPARE(c < 0, made < 0);
        QCOMPARE(c == 0, made == 0);
    }

    void cellText_data()
    {
        // The text of a cell is the percentage with two decimals and a decimal comma, a percent
        // sign, two spaces and the name. So 12,5 is shown as 12,50% and 80 as 80,00%.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("percentage") << "K%%12%%ARROZ BRANCO||12,5??0001" << "12,50%  ARROZ BRANCO";
        // An entry without a percentage is shown as 100,00%. The list itself keeps the part empty,
        // so the difference between no percentage and a written 100 is not lost there.
        QTest::newRow("no percentage") << "K%%12%%ARROZ BRANCO||??0001" << "100,00%  ARROZ BRANCO";
        QTest::newRow("whole number") << "K%%12%%FEIJÃO||80??0001" << "80,00%  FEIJÃO";
        // A cell without an entry answers one space, not an empty text. Other tests compare with
        // that same space to say that a cell is empty.
        QTest::newRow("no entry") << QString() << " ";
    }
    void cellText()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        const QStringList list = entry.isEmpty() ? QStringList() : QStringList{entry};
        QCOMPARE(pla::CellText(list, "K"), text);
    }

    // --- loading --------------------------------------------------------------------

    void loadFillsEveryDataSetAndTheList()
    {
        // The default data is three days by three dish types with three dishes: ALFACE on day 001,
        // ARROZ BRANCO on day 001 without a percentage, and PUDIM on day 002. The counts below
        // follow from it.
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        const auto calls = fx.server.callsOf("GetCardapio");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].params, QJsonArray({"00001", "00001"}));
        QCOMPARE(fx.server.openNow(), 0);  // the reference was released
        QCOMPARE(ed.stCdCardCiclo, QString("00001"));
        QCOMPARE(ed.stCdPadCiclo, QString("00001"));
        QCOMPARE(ed.windowTitle(), QString("CICLO VERÃO - ALMOÇO"));
        QCOMPARE(ed.inTipoCusto, 2);
        QCOMPARE(ed.inVisual, 2);
        QCOMPARE(ed.stCdFiliCust, QString("0001"));
        QCOMPARE(ed.stNmFiliCust, QString("MATRIZ"));
        QVERIFY(!ed.RefreshCardMens);

        QCOMPARE(ed.cdsCompCardCache.recordCount(), 3);
        // Filling the cache must not count as editing. If the loaded rows entered the change log,
        // Confirm would be enabled at once and closing would ask about edits nobody made.
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QCOMPARE(ed.cdsCompCardCache.indexName(), QString("Ordena"));
        ed.cdsCompCardCache.first();
        QCOMPARE(ed.cdsCompCardCache.asString("NMPRATO"), QString("ALFACE"));  // day and order
        QCOMPARE(ed.cdsCnfCaMes.recordCount(), 3);
        QCOMPARE(ed.cdsCardaDia.recordCount(), 3);
        QVERIFY(ed.cdsCardaDia.fieldIndex("CDSERVPADR") >= 0);
        QVERIFY(ed.cdsCardaDia.fieldIndex("CDPADCICLO") >= 0);
        // Nine rows are three days times three dish types: the grid's data set has a row for an
        // empty cell too, which is what makes that cell exist and lets a dish be pasted there.
        QCOMPARE(ed.cdsDecision.recordCount(), 9);
        QCOMPARE(ed.cdsDecision.indexName(), QString("DECISIONINDEX"));
        QCOMPARE(ed.cdsCompCardTemp.recordCount(), 3);

        // The list has three dish entries and one totals line for each day, so six in all, and
        // nothing for an empty cell. The digits of a dish key sort before the S of Sum, which puts
        // a day's totals line after its dishes.
        QCOMPARE(ed.StlPratos, QStringList({
                                   "00100101SALADA%%0000000012%%ALFACE||12,5??0001",
                                   "00100202PRATO PRINCIPAL%%0000000020%%ARROZ BRANCO||??0001",
                                   "001Sum%%%%||??",
                                   "00200303SOBREMESA%%0000000031%%PUDIM||80??0002",
                                   "002Sum%%%%||??",
                                   "003Sum%%%%||??",
                               }));
        // the pivot: days on the rows, dish types on the columns, a total line after each
        QCOMPARE(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataRowCount(), 4);
        // Three dish types and the total column make four.
        QCOMPARE(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataColCount(), 4);
        // A negative column addresses the row labels. The stored label is the day followed by one
        // weekday digit, so 0012 is day 001 with digit 2, which the drawing turns into 001 - Seg.
        QCOMPARE(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->Cells(-1, 0), QString("0012"));
        // The stored column label keeps its five leading digits because the cell key is built from
        // it. The grid paints just PRATO PRINCIPAL.
        QCOMPARE(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->Cells(1, -1), QString("00202PRATO PRINCIPAL"));
        // commands after the load: the current cell (001, SALADA) holds a dish
        QVERIFY(ed.sbtAlterar->isEnabled());
        QVERIFY(!ed.sbtIncluir->isEnabled());
        QVERIFY(ed.findChild<QToolButton *>(QStringLiteral("sbtCopiaPrato"))->isEnabled());
        QVERIFY(!ed.sbtConfirmar->isEnabled());
    }

    // The list the load builds from its rows, whether the copy for the list has the working
    // copy's fields (the rows read in place) or other ones (copied field by field).
    void loadedListEntries_data()
    {
        // Percentages go into the list in their shortest form with a decimal comma: 0.25 becomes
        // 0,25, 100.0 becomes 100 and -5.5 becomes -5,5. A null one leaves the part empty, as
        // opposed to a zero.
        QTest::addColumn<QList<Dish>>("dishes");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("percentages") << QList<Dish>{{"001", kTipos[0], "0000000012", "ALFACE", "0001", 0.25},
                                                    {"001", kTipos[1], "0000000020", "ARROZ", "0001", 100.0},
                                                    {"002", kTipos[0], "0000000012", "ALFACE", "0001", 0.25},
                                                    {"002", kTipos[2], "0000000031", "PUDIM", "0002", -5.5},
                                                    {"003", kTipos[1], "0000000020", "ARROZ", "0001", QVariant()}}
                                     << QStringList{"00100101SALADA%%0000000012%%ALFACE||0,25??0001",
                                                    "00100202PRATO PRINCIPAL%%0000000020%%ARROZ||100??0001",
                                                    "00200101SALADA%%0000000012%%ALFACE||0,25??0001",
                                                    "00200303SOBREMESA%%0000000031%%PUDIM||-5,5??0002",
                                                    "00300202PRATO PRINCIPAL%%0000000020%%ARROZ||??0001"};
        // Texts are taken as they come: the blanks around a name stay, a short code is not padded,
        // an empty name leaves nothing between %% and the bars, and an empty branch lets the entry
        // end in the question marks.
        QTest::newRow("odd texts") << QList<Dish>{{"001", kTipos[0], "12", "  PURÊ DE BATATA  ", "", 12.5},
                                                  {"002", kTipos[1], "0000000020", "", "0001", 80.0}}
                                   << QStringList{"00100101SALADA%%12%%  PURÊ DE BATATA  ||12,5??",
                                                  "00200202PRATO PRINCIPAL%%0000000020%%||80??0001"};
    }
    void loadedListEntries()
    {
        QFETCH(QList<Dish>, dishes);
        QFETCH(QStringList, entries);
        // The table lists the dish entries alone. The totals line of each day is added here and
        // the whole is sorted, and QString's own less-than compares by character code, which is
        // the order the list keeps.
        QStringList expected = entries;
        for (const QString &dia : kDias)
            expected << dia.left(3) + "Sum%%%%||??";
        std::sort(expected.begin(), expected.end());
        // Both ways of filling the copy must give the same list. The extra field makes the
        // packet's layout differ from the working copy's, which leads to the field-by-field copy.
        for (const bool extraField : {false, true}) {
            Fixture fx;
            QJsonArray a = cardapioAnswer(dishes);
            if (extraField) {
                Packet menu = menuPacket(dishes);
                // The added field needs a value in each row as well, or the rows would be shorter
                // than the field list.
                menu.addField("IDEXTRA", FieldType::String, 1);
                for (Row &r : menu.rows)
                    r.append("S");
                // Element 6 of the GetCardapio answer is the packet with the dishes, so it is
                // replaced by the one with the extra field.
                a[6] = FakeServer::ok(menu);
            }
            TfrmCicloCard &ed = fx.open(a);
            QCOMPARE(ed.StlPratos, expected);
            // Once the list is built its own copy of the rows is closed again.
            QVERIFY(!ed.cdsCompCardStlPratos.active());
            QCOMPARE(ed.cdsCompCardTemp.fieldIndex("IDEXTRA") >= 0, extraField);   // the copy took its own fields
            // reloads over another list and back: the entries the lists share are taken again
            fx.server.answer("GetCardapio", cardapioAnswer());
            // The flag is what makes the activation load again; without it FormActivate would keep
            // the current data. The answer has to be in place before, since the load happens
            // inside the call.
            ed.RefreshCardMens = true;
            ed.FormActivate();
            QCOMPARE(ed.StlPratos, QStringList({"00100101SALADA%%0000000012%%ALFACE||12,5??0001",
                                                "00100202PRATO PRINCIPAL%%0000000020%%ARROZ BRANCO||??0001",
                                                "001Sum%%%%||??", "00200303SOBREMESA%%0000000031%%PUDIM||80??0002",
                                                "002Sum%%%%||??", "003Sum%%%%||??"}));
            // The first answer comes back, so the list has to lose the default dishes completely
            // and equal the expected entries a second time.
            fx.server.answer("GetCardapio", a);
            ed.RefreshCardMens = true;
            ed.FormActivate();
            QCOMPARE(ed.StlPratos, expected);
        }
    }

    void refusedDaysLeaveTheListsCopyLoaded()
    {
        // An error in element 5, the days, stops the load before the cell list is built. The
        // message appears once, and both copies of the dish rows keep their three records, whereas
        // a complete load closes cdsCompCardStlPratos.
        Fixture fx;
        QJsonArray a = cardapioAnswer();
        a[5] = FakeServer::error("Falha ao ler os dias.");
        TfrmCicloCard &ed = fx.open(a);
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{"Falha ao ler os dias."});
        QCOMPARE(ed.cdsCompCardStlPratos.recordCount(), 3);
        QCOMPARE(ed.cdsCompCardTemp.recordCount(), 3);
    }

    void failedEnvelopeStopsTheLoadButSetsTheCaption()
    {
        // An error in element 7 comes late in the load: the cache already has its three rows and
        // the caption is still set. RefreshCardMens ends up false, so the next activation does not
        // repeat the failed load, and the connection is released.
        Fixture fx;
        QJsonArray a = cardapioAnswer();
        a[7] = FakeServer::error("Falha ao ler o cardápio.");
        TfrmCicloCard &ed = fx.open(a);
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList{"Falha ao ler o cardápio."});
        QCOMPARE(ed.windowTitle(), QString("CICLO VERÃO - ALMOÇO"));
        QVERIFY(!ed.RefreshCardMens);
        QCOMPARE(ed.cdsCompCardCache.recordCount(), 3);  // loaded before the failure
        QCOMPARE(fx.server.openNow(), 0);
    }

    void serverListReplacesTheLocalOne()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // The server sends the list as one text with a line per entry. The lines are deliberately
        // out of order, so the result below shows that MontaStlPratos sorts them before the list
        // is searched.
        fx.server.answer("GetStlPratos", QJsonArray{"002Sum%%%%||??\n00100101SALADA%%9%%X||1??0001", QJsonValue()});
        ed.MontaStlPratos(false);
        // The cycle and the pattern are those of the editor, and the third parameter is the word
        // that the keys of the totals lines end with.
        QCOMPARE(fx.server.lastCall("GetStlPratos")->params, QJsonArray({"00001", "00001", "Sum"}));
        QCOMPARE(ed.StlPratos, QStringList({"00100101SALADA%%9%%X||1??0001", "002Sum%%%%||??"}));
        // An answer beginning with & is an error text, not a list. It is raised as an error, so
        // runEvent answers false, and the message is shown without the sign.
        fx.server.answer("GetStlPratos", QJsonArray{"&Ciclo inexistente.", QJsonValue()});
        QVERIFY(!fsm::runEvent([&] { ed.MontaStlPratos(false); }));
        QCOMPARE(fsm::test::dialogs().lastText(), QString("Ciclo inexistente."));
        QCOMPARE(fx.server.openNow(), 0);
    }

    void activationAloneDoesNotReload()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // Activating the window is an everyday event, such as coming back from another window.
        // With the flag down it must not cost a call to the server, so the count stays at the one
        // load.
        ed.activate();
        ed.activate();
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), 1);
        // a pending edit is lost by a reload a tool asks for
        ed.stCopCdPrato = "0000000012";
        fx.server.answer("GetCardapio", cardapioAnswer());
        ed.RefreshCardMens = true;
        ed.activate();
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), 2);
        QVERIFY(ed.stCopCdPrato.isEmpty());
        // The reload resets the clipboard as a whole: the code is emptied and the percentage
        // returns to its default of 100.
        QCOMPARE(ed.doCopPercCons, 100.0);
    }

    void secondEditorKeepsItsCycle()
    {
        Fixture fx;
        TfrmCicloCard &first = fx.open();
        // The elaboration screen is moved to another cycle, pattern and cost type before the
        // second editor opens. The first editor stays open on 00001 and must not follow the
        // screen's new cycle.
        fx.elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText("00002");
        fx.elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText("00003");
        fx.elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->setCurrentIndex(2);
        TfrmCicloCard &second = fx.open(cardapioAnswer(defaultDishes(), "00002", "00003"));
        QCOMPARE(second.stCdCardCiclo, QString("00002"));
        QCOMPARE(second.inTipoCusto, 6);
        fx.server.answer("GetCardapio", cardapioAnswer());
        first.RefreshCardMens = true;
        first.activate();
        // The first editor reloads by its own stored cycle and pattern, though the screen shows
        // 00002 and 00003 by now.
        QCOMPARE(fx.server.lastCall("GetCardapio")->params, QJsonArray({"00001", "00001"}));
        QCOMPARE(first.stCdCardCiclo, QString("00001"));
        QCOMPARE(first.inTipoCusto, 6);  // the cost type follows the elaboration screen
    }

    // --- the views and their cell keys ---------------------------------------------

    void calcIndex_data()
    {
        // The two points say where the labels of a cell are: dia is the header cell of its day and
        // tipo that of its dish type. A negative column means a label beside the rows, and a
        // negative row means a label above the columns.
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QPoint>("dia");
        QTest::addColumn<QPoint>("tipo");
        // view 2: days on the rows, dish types on the columns
        QTest::newRow("v2 first") << 2 << 0 << 0 << "00100101SALADA" << QPoint(-1, 0) << QPoint(0, -1);
        // Column 2 is SOBREMESA and row 1 is day 002, so the key is 002 followed by
        // 00303SOBREMESA. The day's label is beside row 1 and the dish type's above column 2.
        QTest::newRow("v2 inner") << 2 << 2 << 1 << "00200303SOBREMESA" << QPoint(-1, 1) << QPoint(2, -1);
        // The dish-type total belongs to one day and sums over its dish types, so its key is that
        // day followed by Sum, which is also the key of the day's totals line in the list.
        QTest::newRow("v2 dish-type total") << 2 << 3 << 2 << "003Sum" << QPoint(-1, 2) << QPoint(3, -1);
        // The day total runs over the days, so here Sum takes the place of the day in front of the
        // dish type. The list the editor builds has no entry under such a key.
        QTest::newRow("v2 day total") << 2 << 1 << 3 << "Sum00202PRATO PRINCIPAL" << QPoint(-1, 3) << QPoint(1, -1);
        // view 1: dish types on the rows, days on the columns
        QTest::newRow("v1 inner") << 1 << 1 << 2 << "00200303SOBREMESA" << QPoint(1, -1) << QPoint(-1, 2);
        // View 1 swaps the axes: the column gives the day and the row the dish type. The keys stay
        // the same as in view 2.
        QTest::newRow("v1 dish-type total") << 1 << 0 << 3 << "001Sum" << QPoint(0, -1) << QPoint(-1, 3);
        QTest::newRow("v1 day total") << 1 << 3 << 0 << "Sum00101SALADA" << QPoint(3, -1) << QPoint(-1, 0);
        // view 0: day outer, dish type inner on the rows; m = 3 + 1, block = 3 * 4 + 1
        QTest::newRow("v0 first") << 0 << 0 << 0 << "00100101SALADA" << QPoint(-2, 0) << QPoint(-1, 0);
        QTest::newRow("v0 day 1 total") << 0 << 0 << 3 << "001Sum" << QPoint(-2, 0) << QPoint(-1, 3);
        QTest::newRow("v0 day 2 second") << 0 << 0 << 5 << "00200202PRATO PRINCIPAL" << QPoint(-2, 4) << QPoint(-1, 5);
        QTest::newRow("v0 day 3 last") << 0 << 0 << 10 << "00300303SOBREMESA" << QPoint(-2, 8) << QPoint(-1, 10);
        // Row 12 comes after the three blocks of four lines. It has no day and no dish type of its
        // own, so the key is the bare word Sum.
        QTest::newRow("v0 day total") << 0 << 0 << 12 << "Sum" << QPoint(-2, 12) << QPoint(-1, 12);
    }
    void calcIndex()
    {
        QFETCH(int, view);
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(QString, key);
        QFETCH(QPoint, dia);
        QFETCH(QPoint, tipo);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        // The optional third argument receives the header positions, the day at index 0 and the
        // dish type at index 1. The call without it must give the same key.
        pla::TCellCoords at;
        QCOMPARE(ed.CalcIndex(c, r, &at), key);
        QCOMPARE(at[0], dia);
        QCOMPARE(at[1], tipo);
        QCOMPARE(ed.CalcIndex(c, r), key);
    }

    void viewSwitchKeepsTheKeys()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // Collects the keys of the cells that hold a value in the given view. The totals lack the
        // dsValue kind, so they stay out.
        auto keysOf = [&](int view) {
            ed.MudaVisual(view);
            QSet<QString> keys;
            for (int c = 0; c < ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataColCount(); ++c)
                for (int r = 0; r < ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataRowCount(); ++r)
                    if (ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->cellKinds(c, r) & G::dsValue)
                        keys.insert(ed.CalcIndex(c, r));
            return keys;
        };
        const QSet<QString> v2 = keysOf(2);
        // A set drops duplicates, so nine keys also prove that no two cells of the view share one.
        // The same set in the other views means that an entry of the list is found again however
        // the grid is turned.
        QCOMPARE(v2.size(), 9);
        QVERIFY(v2.contains("00300202PRATO PRINCIPAL"));
        QCOMPARE(keysOf(1), v2);
        QCOMPARE(keysOf(0), v2);
        QCOMPARE(keysOf(2), v2);
    }

    // Choosing another view keeps the cursor on the same day and dish type.
    void viewSwitchKeepsTheCurrentCell_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("key");
        const QString last = "00300303SOBREMESA", middle = "00200202PRATO PRINCIPAL";
        // Six ordered pairs of views, each with two cells, and the two total cells below make
        // fourteen rows.
        for (int from : {0, 1, 2})
            for (int to : {0, 1, 2})
                if (from != to) {
                    QTest::addRow("%d to %d, last", from, to) << from << to << last;
                    QTest::addRow("%d to %d, middle", from, to) << from << to << middle;
                }
        // The total of a day exists in the three views, so the cursor can stay on it as well. In
        // view 0 it is the last line of the day's block.
        QTest::newRow("2 to 0, dish-type total") << 2 << 0 << "002Sum";
        QTest::newRow("0 to 2, dish-type total") << 0 << 2 << "003Sum";
    }
    void viewSwitchKeepsTheCurrentCell()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, key);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = from;
        ed.MudaVisual(from);
        // stand on the cell of the key in the first view
        bool found = false;
        // The position of a key depends on the view, so the cell is searched by asking CalcIndex
        // instead of being written into the table. Both loops stop as soon as it is found.
        for (int r = 0; r < ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataRowCount() && !found; ++r)
            for (int c = 0; c < ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->dataColCount() && !found; ++c)
                if (ed.CalcIndex(c, r) == key) {
                    goTo(ed, c, r);
                    found = true;
                }
        QVERIFY(found);
        // The hook stands in for the planner and has to be set before the menu item is triggered,
        // because the dialog is shown and answered inside that call. The position in the combo box
        // is the number of the view.
        fsm::test::dialogs().modal([&](QDialog &d) {
            static_cast<pla::TfrmVisua &>(d).findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(to);
            return int(QDialog::Accepted);
        });
        ed.mnuChangeView->trigger();
        QCOMPARE(ed.inVisual, to);
        // The column and row may have changed with the view, so the comparison goes by key: it
        // must be the same day and dish type.
        QCOMPARE(ed.CalcIndex(ed.inActiveCol(), ed.inActiveRow()), key);
        // and the cell is in view
        const QRect rc = ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->cellRect(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->col(), ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->row());
        // A cell scrolled out of sight would be current but useless to the planner. The centre of
        // a non-empty rectangle must lie within the viewport.
        QVERIFY(!rc.isEmpty());
        QVERIFY(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->viewport()->rect().contains(rc.center()));
    }

    void cellVisibleOnlyOnCellsOfTheCycle_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<bool>("visible");
        QTest::newRow("v2 cell") << 2 << 2 << 2 << true;
        // The total of one day over its dish types counts as a cell of the cycle, because it
        // belongs to a day. The line that sums over the days does not.
        QTest::newRow("v2 dish-type total") << 2 << 3 << 0 << true;
        QTest::newRow("v2 day total") << 2 << 0 << 3 << false;
        QTest::newRow("v1 cell") << 1 << 2 << 2 << true;
        QTest::newRow("v1 day total") << 1 << 3 << 1 << false;
        // Row 11 is 2 * 4 + 3, the total line of day 003, and still counts. Row 12 is the total
        // over the days and does not.
        QTest::newRow("v0 cell") << 0 << 0 << 11 << true;
        QTest::newRow("v0 day total") << 0 << 0 << 12 << false;
    }
    void cellVisibleOnlyOnCellsOfTheCycle()
    {
        QFETCH(int, view);
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(bool, visible);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->GotoCell(c, r);
        QCOMPARE(ed.inActiveCol(), c);
        QCOMPARE(ed.inActiveRow(), r);
        QCOMPARE(ed.CellVisible(), visible);
    }

    // --- what the cells show ----------------------------------------------------------

    void drawnTexts_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<QString>("text");
        // The expected texts are what the planner sees after the editor's draw handler has changed
        // the raw value. The rows cover a cell with and without a percentage, an empty one, the
        // totals and the labels on both axes.
        QTest::newRow("dish") << 2 << 0 << 0 << "12,50%  ALFACE";
        QTest::newRow("dish without percentage") << 2 << 1 << 0 << "100,00%  ARROZ BRANCO";
        QTest::newRow("empty cell") << 2 << 0 << 2 << " ";
        QTest::newRow("dish-type total cell") << 2 << 3 << 1 << " Comensais";
        QTest::newRow("day total cell") << 2 << 1 << 3 << " Comensais";
        // The stored label 0012 is split into day 001 and weekday digit 2, which gives 001 - Seg.
        QTest::newRow("day label") << 2 << -1 << 0 << "001 - Seg";
        QTest::newRow("dish-type label") << 2 << 1 << -1 << "PRATO PRINCIPAL";
        QTest::newRow("dish-type total label") << 2 << 3 << -1 << " Comensais";
        QTest::newRow("day label in columns") << 1 << 2 << -1 << "003 - Qua";
        QTest::newRow("dish-type label in rows") << 1 << -1 << 2 << "SOBREMESA";
        // In view 0 the day's label is painted once, on the first row of its block, here row 4. On
        // row 5, inside the same day, the text is empty.
        QTest::newRow("nested day label") << 0 << -2 << 4 << "002 - Ter";
        QTest::newRow("nested day label inside its day") << 0 << -2 << 5 << "";
        QTest::newRow("view 0 value") << 0 << 0 << 6 << "80,00%  PUDIM";
    }
    void drawnTexts()
    {
        QFETCH(int, view);
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(QString, text);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        QString got;
        // The signal hands the text over by reference, and directly connected handlers run in the
        // order they were connected. So this one sees the text as the editor left it; it reads the
        // text and changes nothing.
        connect(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), &G::drawCell, this,
                [&](int cc, int rr, QString &t, QFont &, QColor &, QColor &, G::DrawStates) {
                    if (cc == c && rr == r)
                        got = t;  // the editor's hook ran first (connected first)
                });
        // repaint paints before it returns, so the text is there for the comparison. A mere update
        // would wait for the event loop.
        ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->viewport()->repaint();
        QCOMPARE(got, text);
    }

    void dayLabelWithoutWeekdayKeepsItsText()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // The last character X is no weekday digit, so the text must stay whole rather than lose a
        // character. The red font colour passed in must still be replaced by the normal window
        // text colour.
        QString text = "001X";
        QFont font;
        QColor fill, fontColor = Qt::red;
        ed.degCardapioDecisionDrawCell(-1, 0, text, font, fill, fontColor, G::dsRowLabel);
        QCOMPARE(text, QString("001X"));
        QCOMPARE(fontColor, fsm::TSysColors::WindowText());
        // Digit 1 is Sunday, so the weekday digits run from Dom onwards and the 2 of the loaded
        // day 001 is Seg.
        text = "0011";
        ed.degCardapioDecisionDrawCell(-1, 0, text, font, fill, fontColor, G::dsRowLabel);
        QCOMPARE(text, QString("001 - Dom"));
    }

    // --- the grid's keys and commands ---------------------------------------------

    void deleteKey_data()
    {
        // The asked column says whether the question appears at all. The last two give the sizes
        // afterwards: six entries and three rows at the start, five and two once a dish is
        // removed.
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("cacheRows");
        const QStringList excl{"Confirma exclusão?"};
        QTest::newRow("dish, yes") << 0 << 0 << true << QList<int>{fsm::mrYes} << excl << 5 << 2;
        QTest::newRow("dish, no") << 0 << 0 << true << QList<int>{fsm::mrNo} << excl << 6 << 3;
        // The Delete key respects the state of the button, so a disabled one means no question and
        // no change. Ctrl+X behaves differently, as the next test shows.
        QTest::newRow("dish, button disabled") << 0 << 0 << false << QList<int>{} << QStringList() << 6 << 3;
        QTest::newRow("empty cell") << 0 << 2 << true << QList<int>{} << QStringList() << 6 << 3;
        QTest::newRow("dish-type total") << 3 << 0 << true << QList<int>{} << QStringList() << 6 << 3;
        QTest::newRow("day total line") << 0 << 3 << true << QList<int>{} << QStringList() << 6 << 3;
    }
    void deleteKey()
    {
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(bool, buttonEnabled);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, asked);
        QFETCH(int, entries);
        QFETCH(int, cacheRows);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, c, r);
        // Set after the move, because the commands follow the current cell and moving the cursor
        // could set the button again.
        ed.sbtExcluir->setEnabled(buttonEnabled);
        fsm::test::dialogs().answers(answers);
        // Just the press is sent. The commands are refreshed on key release, so what is checked
        // below is the state the deletion itself left behind.
        QTest::keyPress(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Delete);
        QCOMPARE(fsm::test::dialogs().texts(), asked);
        QCOMPARE(ed.StlPratos.size(), entries);
        QCOMPARE(ed.cdsCompCardCache.recordCount(), cacheRows);
        // A removed row shows as one entry in the change log, and that is what enables Confirm and
        // Cancel. Where nothing was removed, the log is empty, the commands stay off and
        // boExclConf stays false.
        const bool removed = cacheRows == 2;
        QCOMPARE(ed.cdsCompCardCache.changeCount(), removed ? 1 : 0);
        QCOMPARE(ed.sbtConfirmar->isEnabled(), removed);
        QCOMPARE(ed.mnuCancelar->isEnabled(), removed);
        QCOMPARE(ed.boExclConf, removed);
        if (removed)
            QVERIFY(!ed.cdsCompCardCache.locate("CDPRATO", {"0000000012"}));
    }

    void cutCopiesAndAsksEvenWithTheButtonDisabled()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        // The disabled button would stop the Delete key, but cutting does not look at it.
        ed.sbtExcluir->setEnabled(false);
        fsm::test::dialogs().answer(fsm::mrNo);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{"Confirma exclusão?"});
        // The copy is taken before the question is asked, so declining the deletion leaves the
        // dish both in the cell and on the clipboard.
        QCOMPARE(ed.stCopCdPrato, QString("0000000012"));  // declined: still on the clipboard
        QCOMPARE(ed.stCopNmPrato, QString("ALFACE"));
        QCOMPARE(ed.stCopCdFilAux, QString("0001"));
        QCOMPARE(ed.doCopPercCons, 12.5);
        QCOMPARE(ed.StlPratos.size(), 6);
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(ed.StlPratos.size(), 5);
        QCOMPARE(pla::CellText(ed.StlPratos, "00100101SALADA"), QString(" "));
        // and the cut dish goes elsewhere
        goTo(ed, 0, 2);
        // Pasting works from the clipboard and not from the cell, so the dish can be put on day
        // 003 after its old cell was emptied. Cut and paste together move a dish.
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(pla::CellText(ed.StlPratos, "00300101SALADA"), QString("12,50%  ALFACE"));
    }

    void copyAndPasteOntoEmptyCells()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 1, 0);  // ARROZ BRANCO without a percentage
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        // A dish without a percentage is copied as 100, in line with how its cell is shown.
        QCOMPARE(ed.doCopPercCons, 100.0);
        goTo(ed, 0, 0);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        // Ctrl+C on an empty cell must not wipe the clipboard, or a planner who presses it by
        // mistake would lose the copied dish.
        goTo(ed, 1, 1);  // an empty cell: Ctrl+C keeps the clipboard
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(ed.stCopCdPrato, QString("0000000012"));
        // Copying alone changes no data, so Confirm is still disabled.
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(fsm::test::dialogs().texts().isEmpty());
        // The new entry takes its key from the target cell, day 002 and PRATO PRINCIPAL, and its
        // code, name, percentage and branch from the clipboard.
        QVERIFY(ed.StlPratos.contains("00200202PRATO PRINCIPAL%%0000000012%%ALFACE||12,5??0001"));
        QVERIFY(ed.sbtConfirmar->isEnabled());
        QVERIFY(ed.sbtCancelar->isEnabled());
        QVERIFY(ed.mnuConfirmar->isEnabled());
        // the cache row of the cell: its day, the dish type's sequence and order numbers
        QVERIFY(ed.cdsCompCardCache.locate("NRCARDCICLO;NRORDCNFCICLO", {"002", 2.0}));
        QCOMPARE(ed.cdsCompCardCache.asString("CDCARDCICLO"), QString("00001"));
        QCOMPARE(ed.cdsCompCardCache.asString("CDPADCICLO"), QString("00001"));
        // The sequence number 20 and the order number 2 come from the target's dish type, not from
        // the copied dish, whose own type is SALADA. With the source's numbers the row would be
        // saved to the wrong column.
        QCOMPARE(ed.cdsCompCardCache.asFloat("NRSEQCARDCICLO"), 20.0);
        QCOMPARE(ed.cdsCompCardCache.asString("CDTIPOPRAT"), QString("02"));
        QCOMPARE(ed.cdsCompCardCache.asString("NMTIPOPRAT"), QString("00202PRATO PRINCIPAL"));
        QCOMPARE(ed.cdsCompCardCache.asFloat("VRPECONSCARDCICLO"), 12.5);
        QCOMPARE(ed.cdsCompCardCache.asString("CDFILAUXPRAT"), QString("0001"));
        // a second paste elsewhere adds it again
        goTo(ed, 2, 2);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(pla::CellText(ed.StlPratos, "00300303SOBREMESA"), QString("12,50%  ALFACE"));
        // Three loaded rows and two pastes.
        QCOMPARE(ed.cdsCompCardCache.recordCount(), 5);
        QCOMPARE(ed.stCopCdPrato, QString("0000000012"));  // a paste keeps the clipboard
        // the list stays sorted, so every entry is still found
        QStringList sorted = ed.StlPratos;
        // The paste has to insert at the sorted position. An entry added at the end would be
        // missed by the search by halving, and its cell would look empty.
        pla::SortStlPratos(sorted);
        QCOMPARE(ed.StlPratos, sorted);
    }

    void pasteOntoAnOccupiedCell_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(fsm::mrNo);
        QTest::newRow("yes") << int(fsm::mrYes);
    }
    void pasteOntoAnOccupiedCell()
    {
        QFETCH(int, answer);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 2, 1);  // PUDIM
        fsm::test::dialogs().answer(answer);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        // Pasting over a dish removes it by the same route as a deletion, but with its own wording
        // of the question.
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{"Confirma substituição?"});
        // The special wording must be cleared after use, whatever the answer. If it stayed, the
        // next plain deletion would ask about a replacement, which the click further down checks.
        QVERIFY(ed.stMsgExcl.isEmpty());
        const bool yes = answer == fsm::mrYes;
        QCOMPARE(pla::CellText(ed.StlPratos, "00200303SOBREMESA"), yes ? QString("12,50%  ALFACE") : QString("80,00%  PUDIM"));
        QCOMPARE(ed.cdsCompCardCache.recordCount(), 3);
        // A replacement is logged as the deletion of the old dish and the insertion of the new
        // one, so two changes, while the number of rows stays at three.
        QCOMPARE(ed.cdsCompCardCache.changeCount(), yes ? 2 : 0);
        QCOMPARE(ed.sbtConfirmar->isEnabled(), yes);
        // the toolbar's Delete asks the delete question again afterwards
        fsm::test::dialogs().answer(fsm::mrNo);
        ed.sbtExcluir->click();
        QCOMPARE(fsm::test::dialogs().lastText(), QString("Confirma exclusão?"));
    }

    void pasteTheSameDishKeepsTheCellsName()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        // The clipboard gets another name and percentage but keeps the code of ALFACE. The codes
        // are equal, so the cell keeps its own name and takes just the percentage, giving 30,00%
        // with the old name.
        ed.stCopNmPrato = "ALFACE AMERICANA";
        ed.doCopPercCons = 30;
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(pla::CellText(ed.StlPratos, "00100101SALADA"), QString("30,00%  ALFACE"));
        QCOMPARE(ed.StlPratos.size(), 6);
    }

    void clipboardKeysTakeCtrlAlone_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        // Ctrl+Alt and Ctrl+Shift are other chords and must not act as copy, cut or paste.
        // Ctrl+Shift+V is not in the table because it has a job of its own, opening the view
        // chooser.
        const int cs = int(Qt::ControlModifier | Qt::ShiftModifier), ca = int(Qt::ControlModifier | Qt::AltModifier);
        QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << cs;
        QTest::newRow("Ctrl+Alt+C") << int(Qt::Key_C) << ca;
        QTest::newRow("Ctrl+Shift+X") << int(Qt::Key_X) << cs;
        QTest::newRow("Ctrl+Alt+X") << int(Qt::Key_X) << ca;
        QTest::newRow("Ctrl+Alt+V") << int(Qt::Key_V) << ca;
    }
    void clipboardKeysTakeCtrlAlone()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 1, 0);  // ARROZ BRANCO
        // The paste row needs something on the clipboard, or it would pass for the wrong reason.
        // In the other rows the clipboard is still empty, so a wrongly accepted copy or cut would
        // show as a filled one.
        if (key == Qt::Key_V)
            QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        const QString clip = ed.stCopCdPrato;
        goTo(ed, 2, 1);  // PUDIM: a paste or a cut would ask
        const QStringList before = ed.StlPratos;
        gridKey(ed, Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(fsm::test::dialogs().texts(), QStringList());
        QCOMPARE(ed.StlPratos, before);
        QCOMPARE(ed.stCopCdPrato, clip);
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
    }

    // Ctrl+Shift+V opens the view chooser whether the window's shortcut takes the key or the
    // grid gets it first; it never pastes.
    void ctrlShiftVOpensTheChooser_data()
    {
        // Two routes lead to the same command: the window's shortcut, and the grid's own key
        // handling when the shortcut does not catch the key first. The result must be the same,
        // with one dialog and no paste.
        QTest::addColumn<bool>("gridFirst");
        QTest::newRow("shortcut") << false;
        QTest::newRow("grid first") << true;
    }
    void ctrlShiftVOpensTheChooser()
    {
        QFETCH(bool, gridFirst);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(ed.stCopCdPrato, QString("0000000012"));
        goTo(ed, 2, 1);  // PUDIM
        const QStringList before = ed.StlPratos;
        // Stays at -1 if the chooser never opens, so the comparison with 2 below also proves that
        // it was shown.
        int shown = -1;
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto &v = static_cast<pla::TfrmVisua &>(d);
            shown = v.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->currentIndex();
            v.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(0);
            return int(QDialog::Accepted);
        });
        QWidget other;  // while another window is active the editor's shortcuts do not match
        // With another window active the shortcut cannot match, so the key given to the grid is
        // handled by the grid itself.
        if (gridFirst) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            gridKey(ed, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        } else
            QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(fsm::test::dialogs().modalsShown(), QStringList{"frmVisua"});
        QCOMPARE(fsm::test::dialogs().texts(), QStringList());  // no "Confirma substituição?"
        // The chooser opens on the view in use, here 2. The hook then picks view 0, which the
        // checks below look for.
        QCOMPARE(shown, 2);
        QCOMPARE(ed.inVisual, 0);
        // View 0 nests the dish types inside the days, so it has two dimensions on its rows.
        QCOMPARE(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->rowDimCount(), 2);
        QCOMPARE(ed.StlPratos, before);
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
    }

    void keysOnTheTotalsAreIgnored()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        // The clipboard is filled first, so that an ignored paste really is ignored and not merely
        // empty.
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        const QStringList before = ed.StlPratos;
        goTo(ed, 3, 1);  // the dish-type total column
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Delete);
        // Row 3 sums over the days and belongs to no day, so there is nowhere to put a dish. The
        // total column before it belongs to a day but to no dish type.
        goTo(ed, 1, 3);  // the day total line
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ed.StlPratos, before);
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QVERIFY(fsm::test::dialogs().texts().isEmpty());
    }

    void theCursorDoesNotEnterTheDayTotal_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("after");
        // Row 3 is the total over the days, so the cursor stays on row 2. The same rule holds for
        // column 3 in view 1 and for row 12 in view 0.
        QTest::newRow("v2 down onto Sum") << 2 << 1 << 2 << int(Qt::Key_Down) << QPoint(1, 2);
        QTest::newRow("v2 down inside") << 2 << 1 << 1 << int(Qt::Key_Down) << QPoint(1, 2);
        // The total of one day may be entered, unlike the total over the days. In view 0 that is
        // row 3, the last line of the first day's block.
        QTest::newRow("v2 right onto the dish-type total") << 2 << 2 << 1 << int(Qt::Key_Right) << QPoint(3, 1);
        QTest::newRow("v1 right onto Sum") << 1 << 2 << 1 << int(Qt::Key_Right) << QPoint(2, 1);
        QTest::newRow("v1 left inside") << 1 << 2 << 1 << int(Qt::Key_Left) << QPoint(1, 1);
        QTest::newRow("v0 down onto Sum") << 0 << 0 << 11 << int(Qt::Key_Down) << QPoint(0, 11);
        QTest::newRow("v0 down onto a day's total") << 0 << 0 << 2 << int(Qt::Key_Down) << QPoint(0, 3);
    }
    void theCursorDoesNotEnterTheDayTotal()
    {
        QFETCH(int, view);
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(int, key);
        QFETCH(QPoint, after);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.inVisual = view;
        ed.MudaVisual(view);
        goTo(ed, c, r);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key(key));
        QCOMPARE(QPoint(ed.inActiveCol(), ed.inActiveRow()), after);
    }

    void availability_data()
    {
        // The expected text has one digit for each command in the order given, with 1 for enabled.
        // An occupied cell offers change, delete and copy (10111), and an empty one offers include
        // and import (01010); on the day total line the five are off.
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<QString>("expected");  // Alterar Incluir Excluir Importacao CopiaPrato
        QTest::newRow("dish") << 0 << 0 << "10111";
        QTest::newRow("dish without percentage") << 1 << 0 << "10111";
        QTest::newRow("empty cell") << 0 << 1 << "01010";
        QTest::newRow("dish-type total") << 3 << 0 << "01000";
        QTest::newRow("day total line") << 0 << 3 << "00000";
        // A dish whose name is a single letter is treated like an empty cell, since the row
        // expects the same commands as for one.
        QTest::newRow("one-letter name") << 2 << 2 << "01010";
    }
    void availability()
    {
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(QString, expected);
        Fixture fx;
        QList<Dish> dishes = defaultDishes();
        dishes.append({"003", kTipos[2], "0000000099", "X", "0001", 50.0});
        TfrmCicloCard &ed = fx.open(cardapioAnswer(dishes));
        // the commands follow the cell on key release and on a click
        ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->GotoCell(c, r);
        ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->setFocus();
        // Releasing a key that does nothing else refreshes the commands without moving the cursor.
        // GotoCell alone is not relied on for that.
        QTest::keyRelease(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Shift);
        auto state = [&] {
            QString s;
            for (QAbstractButton *b : {(QAbstractButton *)ed.sbtAlterar, (QAbstractButton *)ed.sbtIncluir,
                                       (QAbstractButton *)ed.sbtExcluir, (QAbstractButton *)ed.findChild<QToolButton *>(QStringLiteral("spbImportacao")),
                                       (QAbstractButton *)ed.findChild<QToolButton *>(QStringLiteral("sbtCopiaPrato"))})
                s += b->isEnabled() ? '1' : '0';
            return s;
        };
        QCOMPARE(state(), expected);
        // The menu items must agree with their buttons, so each is compared with the same digit of
        // the expected text.
        QCOMPARE(ed.mnuAlterar->isEnabled(), expected[0] == '1');
        QCOMPARE(ed.mnuCopiaPrato->isEnabled(), expected[4] == '1');
        QCOMPARE(ed.mnuImpCard->isEnabled(), expected[3] == '1');
        // Deleting in a period does not depend on the current cell, so it is enabled in each row
        // of the table, even on the day total line.
        QVERIFY(ed.findChild<QToolButton *>(QStringLiteral("sbtDelCard"))->isEnabled());
        QVERIFY(ed.mnuDelCard->isEnabled());
        // a click elsewhere refreshes them
        const QRect rc = ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->cellRect(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->headerCols(), ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->headerRows());
        // cellRect counts the header cells too, so the first data cell is at headerCols,
        // headerRows. That is ALFACE, and the state must be that of a dish wherever the cursor was
        // before.
        QTest::mouseClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->viewport(), Qt::LeftButton, {}, rc.center());
        QCOMPARE(state(), QString("10111"));
    }

    // --- dish entry ---------------------------------------------------------------

    void enterOnAnEmptyCellAddsTheChosenDish()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        fx.server.answer("GetPratoCusto", FakeServer::ok(pratosPacket()));
        // A handler is used here because the dialog asks for the recipe cost of whichever dish is
        // current. The dish list itself needs just one fixed answer.
        fx.server.on("GetReceitaCusto", receitaAnswer);
        QStringList opened;
        double openedWith = -1;
        fsm::test::dialogs().modal([&](QDialog &d) {
            opened << d.objectName();
            return chooseDish(d, "0000000040", 50, &openedWith);
        });
        goTo(ed, 1, 1);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        // With no dish in the cell the dialog starts at 100 per cent.
        QCOMPARE(openedWith, 100.0);
        const auto call = fx.server.lastCall("GetPratoCusto");
        QVERIFY(call);
        QCOMPARE(call->params, QJsonArray({"3", 2, "2026-12-18", "0001"}));
        // The 50 typed in the dialog and the chosen name reach the list and the cache alike. The
        // two are written separately, so both are checked.
        QCOMPARE(pla::CellText(ed.StlPratos, "00200202PRATO PRINCIPAL"), QString("50,00%  FEIJÃO CARIOCA"));
        QVERIFY(ed.cdsCompCardCache.locate("NRCARDCICLO;NRORDCNFCICLO", {"002", 2.0}));
        QCOMPARE(ed.cdsCompCardCache.asFloat("VRPECONSCARDCICLO"), 50.0);
        QCOMPARE(ed.cdsCompCardCache.asString("CDPRATO"), QString("0000000040"));
        QVERIFY(ed.sbtConfirmar->isEnabled());
        QVERIFY(ed.sbtCancelar->isEnabled());
        QCOMPARE(fx.server.openNow(), 0);
    }

    void changingTheDishOfAnOccupiedCell_data()
    {
        QTest::addColumn<QString>("dish");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cacheName");
        QTest::newRow("same dish, new percentage") << "0000000031" << "60,00%  PUDIM" << "PUDIM";
        QTest::newRow("another dish") << "0000000012" << "60,00%  ALFACE" << "ALFACE";
    }
    void changingTheDishOfAnOccupiedCell()
    {
        QFETCH(QString, dish);
        QFETCH(QString, text);
        QFETCH(QString, cacheName);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        fx.server.answer("GetPratoCusto", FakeServer::ok(pratosPacket()));
        fx.server.on("GetReceitaCusto", receitaAnswer);
        double openedWith = -1;
        QString openedOn;
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto &dlg = static_cast<pla::TfrmDadosPrato &>(d);
            // The dialog is shown first, so openedOn is the dish its data set stands on once it is
            // open, before chooseDish moves to another.
            dlg.show();
            openedOn = dlg.cdsPrato.asString("CDPRATO");
            return chooseDish(d, dish, 60, &openedWith);
        });
        goTo(ed, 2, 1);  // PUDIM at 80 %
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_F9);
        QCOMPARE(openedOn, QString("0000000031"));
        QCOMPARE(openedWith, 80.0);
        QCOMPARE(pla::CellText(ed.StlPratos, "00200303SOBREMESA"), text);
        // The entry of the cell is replaced. A second entry under the same key would make the
        // search answer either of them.
        QCOMPARE(ed.StlPratos.size(), 6);
        QVERIFY(ed.cdsCompCardCache.locate("NRCARDCICLO;NRORDCNFCICLO", {"002", 3.0}));
        QCOMPARE(ed.cdsCompCardCache.asFloat("VRPECONSCARDCICLO"), 60.0);
        QCOMPARE(ed.cdsCompCardCache.asString("CDPRATO"), dish);
        QCOMPARE(ed.cdsCompCardCache.asString("NMPRATO"), cacheName);
        // Changing through the dialog edits the existing row, so it is one change, even for
        // another dish. A paste over a dish gives two, a deletion and an insertion.
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 1);
    }

    void dishEntryStartsTheSameWayFromEveryCommand_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Enter") << 0;
        QTest::newRow("F9") << 1;
        QTest::newRow("double-click") << 2;
        QTest::newRow("Include") << 3;
        QTest::newRow("Change") << 4;
    }
    void dishEntryStartsTheSameWayFromEveryCommand()
    {
        QFETCH(int, how);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        fx.server.answer("GetPratoCusto", FakeServer::ok(pratosPacket()));
        int shown = 0;
        fsm::test::dialogs().modal([&](QDialog &) { ++shown; return int(QDialog::Rejected); });
        goTo(ed, 1, 0);
        // On an occupied cell Include is disabled, and clicking a disabled button does nothing.
        // Both are enabled after the move so that each command can be tried on the same cell.
        ed.sbtIncluir->setEnabled(true);
        ed.sbtAlterar->setEnabled(true);
        switch (how) {
        case 0: QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return); break;
        case 1: QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_F9); break;
        case 2: QTest::mouseDClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->viewport(), Qt::LeftButton, {},
                                   ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->cellRect(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->col(), ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->row()).center()); break;
        case 3: ed.sbtIncluir->click(); break;
        case 4: ed.sbtAlterar->click(); break;
        }
        // Exactly one dialog and one dish list for each command. A key handled by both the grid
        // and the window would show here as two.
        QCOMPARE(shown, 1);
        QCOMPARE(fx.server.callsOf("GetPratoCusto").size(), 1);
        // a cancelled dialog changes nothing
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QVERIFY(!ed.sbtConfirmar->isEnabled());
    }

    void noDishEntryOnTotalsOrWithShift_data()
    {
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("mods");
        QTest::newRow("day total line") << 1 << 3 << 0;
        QTest::newRow("dish-type total") << 3 << 1 << 0;
        // The cell (1, 1) is empty and plain Enter opens the dialog there, so it is the Shift key
        // alone that stops it in this row.
        QTest::newRow("Shift+Enter") << 1 << 1 << int(Qt::ShiftModifier);
    }
    void noDishEntryOnTotalsOrWithShift()
    {
        QFETCH(int, c);
        QFETCH(int, r);
        QFETCH(int, mods);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, c, r);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::KeyboardModifiers(mods));
        QVERIFY(fx.server.callsOf("GetPratoCusto").isEmpty());
        QCOMPARE(fsm::test::dialogs().modalsShown(), QStringList());
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
    }

    void failedDishListOpensNothing()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // The list of dishes is fetched before the dialog opens. When that fails the planner sees
        // the server's text, no empty dialog follows, and the connection is released.
        fx.server.answer("GetPratoCusto", FakeServer::error("Tipo de custo inexistente."));
        goTo(ed, 1, 1);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return);
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{"Tipo de custo inexistente."});
        QCOMPARE(fsm::test::dialogs().modalsShown(), QStringList());
        QCOMPARE(fx.server.openNow(), 0);
    }

    // --- saving, undoing, closing -------------------------------------------------

    void confirmWithoutChangesCallsNothing()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // Confirm and Cancel are enabled by hand, since without changes they are off. The handler
        // finds an empty change log, sends nothing to the server and turns the commands off again.
        ed.sbtConfirmar->setEnabled(true);
        ed.sbtCancelar->setEnabled(true);
        ed.sbtConfirmarClick();
        QVERIFY(fx.server.callsOf("UpdateCache").isEmpty());
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        QVERIFY(!ed.mnuCancelar->isEnabled());
    }

    void confirmSendsTheDelta_data()
    {
        // UpdateCache answers by text. An empty answer or one of ten characters, such as
        // OK12345678, counts as saved; a longer one is a refusal that is shown to the planner.
        QTest::addColumn<bool>("occupied");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("paste on an empty cell") << false << "" << true;
        QTest::newRow("paste over a dish") << true << "" << true;
        QTest::newRow("ten characters") << false << "OK12345678" << true;
        QTest::newRow("eleven characters") << false << "Dia 002 ocupado" << false;
    }
    void confirmSendsTheDelta()
    {
        QFETCH(bool, occupied);
        QFETCH(QString, answer);
        QFETCH(bool, saved);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        if (occupied) {
            goTo(ed, 2, 1);
            fsm::test::dialogs().answer(fsm::mrYes);
        } else {
            // Day 003 SOBREMESA is empty, so no question comes and no answer is queued. The other
            // branch goes to PUDIM on day 002, which has to be replaced.
            goTo(ed, 2, 2);
        }
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        fx.server.answer("UpdateCache", answer);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::ControlModifier);
        const auto call = fx.server.lastCall("UpdateCache");
        QVERIFY(call);
        // The call carries the operator first and the change log as a packet second.
        QCOMPARE(call->params.at(0).toString(), QString("DIETISTA"));
        const fsm::Packet delta = fsm::Packet::fromJson(call->params.at(1).toObject());
        QList<fsm::Change::Op> ops;
        for (const fsm::Change &ch : delta.changes)
            ops << ch.op;
        if (occupied)
            QCOMPARE(ops, QList<fsm::Change::Op>({fsm::Change::Delete, fsm::Change::Insert}));
        else
            QCOMPARE(ops, QList<fsm::Change::Op>({fsm::Change::Insert}));
        // The insertion is the last change in both cases, because a replacement logs the deletion
        // of the old dish before it.
        const fsm::Row &ins = delta.changes.last().row;
        QCOMPARE(ins.at(delta.fieldIndex("CDPRATO")).toString(), QString("0000000012"));
        QCOMPARE(ins.at(delta.fieldIndex("NRCARDCICLO")).toString(), occupied ? QString("002") : QString("003"));
        // 30 is the sequence number of SOBREMESA, the target column, whichever day the dish lands
        // on.
        QCOMPARE(ins.at(delta.fieldIndex("NRSEQCARDCICLO")).toDouble(), 30.0);
        QCOMPARE(ins.at(delta.fieldIndex("CDCARDCICLO")).toString(), QString("00001"));
        QCOMPARE(fx.server.openNow(), 0);
        // The change log is emptied when the save went through and kept when it was refused. As
        // long as it is kept, Confirm and Cancel stay enabled and the planner can try again.
        QCOMPARE(ed.cdsCompCardCache.changeCount() == 0, saved);
        QCOMPARE(ed.sbtConfirmar->isEnabled(), !saved);
        QCOMPARE(ed.sbtCancelar->isEnabled(), !saved);
        if (!saved) {
            QCOMPARE(fsm::test::dialogs().lastText(), answer);
            // the edit is still on the grid and in the list
            QCOMPARE(pla::CellText(ed.StlPratos, "00300303SOBREMESA"), QString("12,50%  ALFACE"));
        }
    }

    void failingUpdateCallKeepsTheEdits()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 0, 2);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        // Here the call itself fails instead of answering with a refusal. The outcome for the
        // planner is the same: the text is shown, the log keeps its one change, Confirm stays
        // enabled and the connection is released.
        fx.server.failTransport("UpdateCache", "Servidor indisponível.");
        ed.sbtConfirmar->click();
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 1);
        QVERIFY(ed.sbtConfirmar->isEnabled());
        QCOMPARE(fx.server.openNow(), 0);
        QVERIFY(fsm::test::dialogs().lastText().contains("Servidor indisponível."));
    }

    void ctrlEnterSavesOnlyWhenConfirmIsEnabled()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        ed.cdsCompCardCache.first();
        // The percentage is edited directly in the cache, past the grid's commands. Posting it is
        // enough to enable Confirm, so the button follows the data set and not the command that
        // made the change.
        ed.cdsCompCardCache.edit();
        ed.cdsCompCardCache.setValue("VRPECONSCARDCICLO", 40.0);
        ed.cdsCompCardCache.post();
        QVERIFY(ed.sbtConfirmar->isEnabled());
        goTo(ed, 1, 1);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(fx.server.callsOf("UpdateCache").isEmpty());
        // There is still an unsaved change, but the shortcut goes by the state of the button. Once
        // it is off, Ctrl+Enter must send nothing.
        ed.sbtConfirmar->setEnabled(false);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(fx.server.callsOf("UpdateCache").isEmpty());
        ed.sbtConfirmar->setEnabled(true);
        fx.server.answer("UpdateCache", QJsonValue());
        // The Enter key of the number pad is another key code and brings its own modifier along.
        // Both have to be allowed for, or saving would work from the main keyboard alone. A null
        // answer counts as saved.
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(fx.server.callsOf("UpdateCache").size(), 1);
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
    }

    void cancelUndoesOnYesOnly_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(fsm::mrNo);
        QTest::newRow("yes") << int(fsm::mrYes);
    }
    void cancelUndoesOnYesOnly()
    {
        QFETCH(int, answer);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        goTo(ed, 0, 0);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 0, 2);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        const QStringList edited = ed.StlPratos;
        fsm::test::dialogs().answer(answer);
        // The server's list is shorter than the one loaded at the start. When the editor shows
        // exactly these two entries, they can have come from nowhere but this answer.
        const QString fromServer = "00100101SALADA%%0000000012%%ALFACE||12,5??0001\n001Sum%%%%||??";
        // The server is asked for the list just when the planner says Sim. With Não there is no
        // such call, so no answer is prepared.
        if (answer == fsm::mrYes)
            fx.server.answer("GetStlPratos", QJsonArray{fromServer, QJsonValue()});
        ed.sbtCancelar->click();
        QCOMPARE(fsm::test::dialogs().texts(), QStringList{"Tem certeza que deseja desfazer todas as alterações?"});
        if (answer == fsm::mrNo) {
            QCOMPARE(ed.StlPratos, edited);
            QCOMPARE(ed.cdsCompCardCache.changeCount(), 1);
            QVERIFY(ed.sbtConfirmar->isEnabled());
        } else {
            QCOMPARE(fx.server.lastCall("GetStlPratos")->params, QJsonArray({"00001", "00001", "Sum"}));
            QCOMPARE(ed.StlPratos, fromServer.split('\n'));
            QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
            // Undoing the paste takes its row out again and brings the cache back to the three
            // loaded rows. The cell list is not undone step by step but fetched anew, so both must
            // end up on the same state.
            QCOMPARE(ed.cdsCompCardCache.recordCount(), 3);
            QVERIFY(!ed.sbtConfirmar->isEnabled());
            QVERIFY(!ed.mnuCancelar->isEnabled());
        }
        QCOMPARE(fx.server.openNow(), 0);
    }

    // Closing never drops unsaved edits without a question: Sim saves and closes only when
    // the save went through, Não discards, Cancelar keeps the editor as it was.
    void closingAsksAboutUnsavedEdits_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saveAnswer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("saves");
        QTest::newRow("nothing unsaved") << false << int(fsm::mrNone) << "" << true << 0;
        QTest::newRow("Sim, saved") << true << int(fsm::mrYes) << "" << true << 1;
        // The save is tried once and refused, so the editor stays open. Closing after a refusal
        // would lose the very edits the planner asked to save.
        QTest::newRow("Sim, refused") << true << int(fsm::mrYes) << kRefused << false << 1;
        QTest::newRow("Não") << true << int(fsm::mrNo) << "" << true << 0;
        QTest::newRow("Cancelar") << true << int(fsm::mrCancel) << "" << false << 0;
    }
    void closingAsksAboutUnsavedEdits()
    {
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(QString, saveAnswer);
        QFETCH(bool, closes);
        QFETCH(int, saves);
        Fixture fx;
        // Closing the editor brings the elaboration screen back, and that screen loads its cost
        // types from the server when it is activated. The handler keeps that from ending in an
        // error message.
        fx.server.on("ListaTipoCusto", [](const FakeServer::Call &) { return FakeServer::ok(tiposCustoPacket()); });
        fx.elab->show();
        // The screen waits minimised while an editor works, so the test starts from that state and
        // can see whether closing restores it.
        fsm::showMinimizedWindow(fx.elab.get());
        TfrmCicloCard &ed = fx.open();
        if (edited)
            pasteAlface(ed, 0, 2);
        if (answer != fsm::mrNone)
            fsm::test::dialogs().answer(answer);
        if (saves)
            fx.server.answer("UpdateCache", saveAnswer);
        QCOMPARE(ed.Close(), closes);
        QStringList asked;
        if (edited)
            asked << kSaveQuestion;
        if (!saveAnswer.isEmpty())
            asked << saveAnswer;
        // The order counts: first the save question, then the server's refusal if there was one.
        // With nothing unsaved no question may appear.
        QCOMPARE(fsm::test::dialogs().texts(), asked);
        if (edited)
            QCOMPARE(fsm::test::dialogs().shown().first().buttons, int(fsm::mbYesNoCancel));
        QCOMPARE(fx.server.callsOf("UpdateCache").size(), saves);
        // No queued answer is left over, so the question was asked and used the answer meant for
        // it.
        QCOMPARE(fsm::test::dialogs().pendingAnswers(), 0);
        QCOMPARE(ed.boFechando, closes);
        QCOMPARE(ed.isClosed(), closes);
        if (closes) {
            // A closed editor empties its list and closes its cache, and the elaboration screen
            // comes back from being minimised.
            QVERIFY(ed.StlPratos.isEmpty());
            QVERIFY(!ed.cdsCompCardCache.active());
            QVERIFY(!fsm::isWindowMinimized(fx.elab.get()));
        } else {
            // the editor is as the planner left it, the edit on the grid and in the log
            QCOMPARE(ed.cdsCompCardCache.changeCount(), 1);
            QCOMPARE(pla::CellText(ed.StlPratos, "00300101SALADA"), QString("12,50%  ALFACE"));
            QVERIFY(ed.sbtConfirmar->isEnabled());
            QVERIFY(fsm::isWindowMinimized(fx.elab.get()));
        }
        QCOMPARE(fx.server.openNow(), 0);
    }

    // The elaboration screen closes its editors last opened first; where the planner keeps
    // the unsaved edits (Cancelar) the whole close stops there.
    void elaborationCloseStopsWhereThePlannerCancels_data()
    {
        QTest::addColumn<QList<int>>("answers");  // the last opened editor is asked first
        QTest::addColumn<bool>("lastCloses");
        // The last opened editor is asked first and cancels, so the first one is not asked at all:
        // one question, both editors open.
        QTest::newRow("the last opened cancels") << QList<int>{fsm::mrCancel} << false;
        // The last opened editor discards its edits and closes, and then the first one cancels.
        // What is closed stays closed, and the rest of the close stops there.
        QTest::newRow("the first opened cancels") << QList<int>{fsm::mrNo, fsm::mrCancel} << true;
    }
    void elaborationCloseStopsWhereThePlannerCancels()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, lastCloses);
        Fixture fx;
        TfrmCicloCard &first = fx.open();
        pasteAlface(first, 0, 2);
        TfrmCicloCard &last = fx.open();
        pasteAlface(last, 2, 2);
        // Set by hand so that the test can tell the two outcomes apart: a stopped close has to
        // leave the flag up, and a complete one has to take it down.
        pla::boElabCriado = true;
        fsm::test::dialogs().answers(answers);
        QVERIFY(!fx.elab->Close());
        QCOMPARE(fsm::test::dialogs().texts(), QStringList(answers.size(), kSaveQuestion));
        QVERIFY(!first.isClosed());
        QCOMPARE(last.isClosed(), lastCloses);
        // While the screen closes its editors, this mark tells them not to bring it back. It has
        // to be taken off again when the close is stopped.
        QVERIFY(!first.boFechaPelaElab);  // closed by itself later, it brings the screen back
        QCOMPARE(first.cdsCompCardCache.changeCount(), 1);
        if (!lastCloses)
            QCOMPARE(last.cdsCompCardCache.changeCount(), 1);
        // the screen stays open as it was: no error, its state kept
        QVERIFY(!fx.elab->isClosed());
        QVERIFY(pla::boElabCriado);
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList());

        // asked again, the planner lets the edits go: everything closes
        fsm::test::dialogs().reset();
        // The number of answers is the number of editors still open: one if the last opened editor
        // has already closed, otherwise two.
        fsm::test::dialogs().answers(QList<int>(lastCloses ? 1 : 2, fsm::mrNo));
        QVERIFY(fx.elab->Close());
        QVERIFY(first.isClosed());
        QVERIFY(last.isClosed());
        QVERIFY(!pla::boElabCriado);
        QCOMPARE(fx.server.callsOf("UpdateCache").size(), 0);
    }

    void findListsEveryCellColumnByColumn()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QStringList lines;
        // The dialog gets a line for each cell in the form column#row%name, with one blank for an
        // empty cell. The hook copies the lines and then goes to (2, 1), as choosing PUDIM would.
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto &dlg = static_cast<pla::TfrmProcPrato &>(d);
            lines = dlg.stlCelulas;
            dlg.GotoCell(2, 1);
            return int(QDialog::Rejected);
        });
        ed.sbtProcurar->click();
        // 4 columns less one by 4 rows less one, column by column
        QCOMPARE(lines, QStringList({"0#0%ALFACE", "0#1% ", "0#2% ", "1#0%ARROZ BRANCO", "1#1% ", "1#2% ",
                                     "2#0% ", "2#1%PUDIM", "2#2% "}));
        // The move made from inside the dialog stays, even though the dialog was closed as
        // rejected.
        QCOMPARE(QPoint(ed.inActiveCol(), ed.inActiveRow()), QPoint(2, 1));
        QVERIFY(pla::frmProcPrato == nullptr);
    }

    // --- the cycle tools -------------------------------------------------------------

    void toolsGetTheCycleAndTheEditorReloads_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("delete in a period") << 0 << "panExcluirCardCiclo" << true;
        QTest::newRow("import a cycle's menus") << 1 << "panImpCardCiclo" << true;
        QTest::newRow("import from the menu item") << 2 << "panImpCardCiclo" << true;
        QTest::newRow("update the menus") << 3 << "panAtuaCard" << false;
        // No screen name is compared for this tool, just that one dialog was shown.
        QTest::newRow("day-menu import") << 4 << "" << true;
    }
    void toolsGetTheCycleAndTheEditorReloads()
    {
        QFETCH(int, tool);
        QFETCH(QString, screen);
        QFETCH(bool, reloads);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // whatever the tool asks the server while it opens
        fx.server.onAny([](const FakeServer::Call &) { return FakeServer::ok(QJsonValue()); });
        goTo(ed, 1, 2);
        // The clipboard serves as a marker: a reload empties it, so its state at the end shows
        // whether the editor loaded again.
        ed.stCopCdPrato = "0000000012";
        QString ciclo, padrao;
        int dia = -1;
        // One hook serves the different tools and recognises the dialog by its type. It notes the
        // cycle and pattern the editor handed over and closes the dialog without doing anything.
        fsm::test::dialogs().modal([&](QDialog &d) {
            if (auto *f = qobject_cast<pla::TfrmExcluirCardCiclo *>(&d)) {
                ciclo = f->stCdCardCiclo;
                padrao = f->stCdPadCiclo;
            } else if (auto *f = qobject_cast<pla::TfrmImpCardCiclo *>(&d)) {
                ciclo = f->stCdCicloDest;
                padrao = f->stCdPadDest;
                dia = f->inNrCicloDest;
            } else if (auto *f = qobject_cast<pla::TfrmAtuaCard *>(&d)) {
                ciclo = f->stCdCicloAtu;
                padrao = f->stCdPadAtu;
            }
            return int(QDialog::Rejected);
        });
        fx.server.answer("GetCardapio", cardapioAnswer());
        switch (tool) {
        case 0: ed.findChild<QToolButton *>(QStringLiteral("sbtDelCard"))->click(); break;
        case 1: ed.findChild<QToolButton *>(QStringLiteral("spbImportacao"))->click(); break;
        case 2: ed.mnuImpCard->trigger(); break;
        case 3: ed.findChild<QToolButton *>(QStringLiteral("sbtAutomatico"))->click(); break;
        case 4: ed.ImportaodoCardpiododiaparaociclo1->trigger(); break;
        }
        if (!screen.isEmpty())
            QCOMPARE(fsm::test::dialogs().modalsShown(), QStringList{screen});
        else
            QCOMPARE(fsm::test::dialogs().modalsShown().size(), 1);
        // This dialog is not among the types the hook looks at, so ciclo and padrao stay empty and
        // the checks below do not apply. What remains to be shown is the reload.
        if (tool == 4) {  // the tool reads the cycle from the elaboration screen
            QCOMPARE(fx.server.callsOf("GetCardapio").size(), 2);
            QVERIFY(ed.stCopCdPrato.isEmpty());
            return;
        }
        QCOMPARE(ciclo, QString("00001"));
        QCOMPARE(padrao, QString("00001"));
        if (tool == 1 || tool == 2)
            QCOMPARE(dia, 3);  // the current data row plus one
        // One load belongs to opening the editor, and a second follows a tool that may have
        // changed the menu. Updating the menus brings no second one.
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), reloads ? 2 : 1);
        QCOMPARE(ed.stCopCdPrato.isEmpty(), reloads);  // a reload empties the clipboard
        QCOMPARE(fx.server.openNow(), 0);
    }

    // A tool after which the editor reloads asks about the unsaved edits first; the update
    // and the cost analysis reload nothing and ask nothing.
    void toolsAskBeforeTheirReload_data()
    {
        // The answer is what the planner says to the save question, with mrNone where none may
        // come. The opens column says whether the tool's dialog appears at all.
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saveAnswer");
        QTest::addColumn<bool>("opens");
        const QList<QPair<int, QString>> reloading{{0, "delete in a period"}, {1, "import a cycle's menus"},
                                                   {4, "day-menu import"}};
        // Three tools with five cases each give fifteen rows, and the two tools that do not reload
        // add one row each.
        for (const auto &[tool, name] : reloading) {
            const QByteArray n = name.toUtf8();
            QTest::newRow(n + ", nothing unsaved") << tool << false << int(fsm::mrNone) << "" << true;
            QTest::newRow(n + ", Sim, saved") << tool << true << int(fsm::mrYes) << "" << true;
            QTest::newRow(n + ", Sim, refused") << tool << true << int(fsm::mrYes) << kRefused << false;
            QTest::newRow(n + ", Não") << tool << true << int(fsm::mrNo) << "" << true;
            QTest::newRow(n + ", Cancelar") << tool << true << int(fsm::mrCancel) << "" << false;
        }
        QTest::newRow("update the menus") << 3 << true << int(fsm::mrNone) << "" << true;
        QTest::newRow("cost analysis") << 5 << true << int(fsm::mrNone) << "" << true;
    }
    void toolsAskBeforeTheirReload()
    {
        QFETCH(int, tool);
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(QString, saveAnswer);
        QFETCH(bool, opens);
        const bool reloads = tool != 3 && tool != 5;
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        const QStringList loaded = ed.StlPratos;
        fx.server.onAny([](const FakeServer::Call &) { return FakeServer::ok(QJsonValue()); });
        // Some tools read the days of the cycle while they open, so this method gets a proper
        // packet in place of the empty answer the others receive.
        fx.server.on("GetNrCardCiclo", [](const FakeServer::Call &) { return FakeServer::ok(daysPacket()); });
        if (edited)
            pasteAlface(ed, 0, 2);
        goTo(ed, 1, 2);
        if (answer != fsm::mrNone)
            fsm::test::dialogs().answer(answer);
        // Each answer leads to other calls: Sim saves through UpdateCache, Não undoes and takes
        // the cell list from the server, and Cancelar calls nothing. Just what the case needs is
        // prepared.
        if (answer == fsm::mrYes)
            fx.server.answer("UpdateCache", saveAnswer);
        if (answer == fsm::mrNo)  // the undo takes the cell list from the server
            fx.server.answer("GetStlPratos", QJsonArray{loaded.join('\n'), QJsonValue()});
        // Remains -1 when the tool does not open. Otherwise it is the number of unsaved changes at
        // the moment the dialog is up.
        int unsavedInTool = -1;
        QStringList callsBeforeTool;
        if (opens) {
            fsm::test::dialogs().modal([&](QDialog &) {
                unsavedInTool = ed.cdsCompCardCache.changeCount();
                // The calls made so far are noted while the dialog is open, which shows that the
                // save came before the tool and not merely at some time.
                callsBeforeTool = fx.server.methods();
                return int(QDialog::Rejected);
            });
            if (reloads)
                fx.server.answer("GetCardapio", cardapioAnswer());
        }
        switch (tool) {
        case 0: ed.findChild<QToolButton *>(QStringLiteral("sbtDelCard"))->click(); break;
        case 1: ed.findChild<QToolButton *>(QStringLiteral("spbImportacao"))->click(); break;
        case 3: ed.findChild<QToolButton *>(QStringLiteral("sbtAutomatico"))->click(); break;
        case 4: ed.findChild<QToolButton *>(QStringLiteral("sbtImportaCardapio"))->click(); break;
        case 5: ed.findChild<QToolButton *>(QStringLiteral("sbtCustoPrato"))->click(); break;
        }
        QStringList asked;
        if (answer != fsm::mrNone)
            asked << kSaveQuestion;
        if (!saveAnswer.isEmpty())
            asked << saveAnswer;
        // The cost analysis shows messages of its own here, so the whole list of texts cannot be
        // compared. It is enough that the save question is not among them.
        if (tool == 5)  // the cost analysis has its own word on the fake server's empty data
            QVERIFY(!fsm::test::dialogs().texts().contains(kSaveQuestion));
        else
            QCOMPARE(fsm::test::dialogs().texts(), asked);
        QCOMPARE(fsm::test::dialogs().pendingAnswers(), 0);
        QCOMPARE(fsm::test::dialogs().modalsShown().size(), opens ? 1 : 0);
        QCOMPARE(fx.server.callsOf("UpdateCache").size(), answer == fsm::mrYes ? 1 : 0);
        if (opens && reloads) {
            // The tool changes data on the server and the editor reloads afterwards, so no edit
            // may be pending by then. It has been either saved or discarded.
            QCOMPARE(unsavedInTool, 0);  // the tool works on the server's state
            QCOMPARE(callsBeforeTool.contains("UpdateCache"), answer == fsm::mrYes);
            QCOMPARE(fx.server.callsOf("GetCardapio").size(), 2);  // reloaded after the tool
            QCOMPARE(ed.StlPratos, loaded);
            QVERIFY(!ed.sbtConfirmar->isEnabled());
        } else {
            // nothing reloaded: the edit is still on the grid and in the change log
            QCOMPARE(fx.server.callsOf("GetCardapio").size(), 1);
            QCOMPARE(ed.cdsCompCardCache.changeCount(), edited ? 1 : 0);
            // The cell list and the cache are two copies of the same dishes, kept in step by the
            // editor. This comparison shows that the path just taken has not let them drift apart.
            QCOMPARE(dishEntries(ed), cacheEntries(ed));
            QCOMPARE(ed.sbtConfirmar->isEnabled(), edited);
        }
        QCOMPARE(fx.server.openNow(), 0);
    }

    // However a reload comes, Confirm and Cancel follow the change log it leaves.
    void commandsFollowTheChangeLogAfterAReload()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        pasteAlface(ed, 0, 2);
        QVERIFY(ed.sbtConfirmar->isEnabled());
        fx.server.answer("GetCardapio", cardapioAnswer());
        // Refresh is called directly and loads the server's state, dropping the edit without
        // putting it back. What counts is that the commands turn off with the emptied log, so that
        // Ctrl+Enter has nothing to send.
        ed.Refresh();
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        QVERIFY(!ed.sbtCancelar->isEnabled());
        QVERIFY(!ed.mnuConfirmar->isEnabled());
        QVERIFY(!ed.mnuCancelar->isEnabled());
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(fx.server.callsOf("UpdateCache").isEmpty());
    }

    // The cycle days' state handler runs once the editor is created: a day being edited
    // offers Confirm and Cancel, and they go when the edit is cancelled.
    void editingADayOffersConfirmAndCancel()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        ed.cdsCardaDia.first();
        ed.cdsCardaDia.edit();
        // Nothing has been posted yet, so the change log has no part in this. The editing state of
        // the days alone enables the commands, and cancelling the edit turns them off again.
        QVERIFY(ed.sbtConfirmar->isEnabled());
        QVERIFY(ed.mnuCancelar->isEnabled());
        ed.cdsCardaDia.cancel();
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        QVERIFY(!ed.mnuCancelar->isEnabled());
    }

    // After a save the server refused, F5 reloads and puts the planner's edits back where
    // nobody else changed the cell; where another user did, the other user's dish stays and
    // the cell is named in one message.
    void reloadPutsTheUnsavedEditsBack()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        pasteAlface(ed, 0, 2);                // day 003 SALADA: empty → ALFACE
        pasteAlface(ed, 1, 0, fsm::mrYes);   // day 001 PRATO PRINCIPAL: ARROZ BRANCO → ALFACE
        goTo(ed, 2, 1);                       // day 002 SOBREMESA: PUDIM removed
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Delete);
        fx.server.answer("UpdateCache", kRefused);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(fsm::test::dialogs().lastText(), kRefused);
        // Four changes: one insertion on the empty cell, a deletion and an insertion for the
        // replaced dish, and one deletion of PUDIM.
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 4);

        // meanwhile another user put FEIJÃO CARIOCA on day 002 SOBREMESA and a dish on a cell
        // this planner did not touch
        QList<Dish> server = defaultDishes();
        // Index 2 of the default dishes is PUDIM on day 002, the cell this planner has emptied.
        // The other user's dish there makes it a conflict.
        server[2] = {"002", kTipos[2], "0000000040", "FEIJÃO CARIOCA", "0001", 50.0};
        server.append({"003", kTipos[1], "0000000020", "ARROZ BRANCO", "0001", 90.0});
        fx.server.answer("GetCardapio", cardapioAnswer(server));
        // The refusal and the earlier questions are cleared away, so that the count below covers
        // the messages of the reload alone.
        fsm::test::dialogs().reset();
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_F5);
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), 2);
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Warning),
                 QStringList{"Outro usuário alterou estas células depois que o cardápio foi carregado. Nelas ficou a "
                             "alteração dele e a sua foi descartada:\n\nDia 002 - Ter, SOBREMESA"});
        // The conflict is reported in one warning, and putting the other edits back raises no
        // replace or delete question, though one of them lands on an occupied cell.
        QCOMPARE(fsm::test::dialogs().count(), 1);
        QCOMPARE(pla::CellText(ed.StlPratos, "00300101SALADA"), QString("12,50%  ALFACE"));
        QCOMPARE(pla::CellText(ed.StlPratos, "00100202PRATO PRINCIPAL"), QString("12,50%  ALFACE"));
        QCOMPARE(pla::CellText(ed.StlPratos, "00200303SOBREMESA"), QString("50,00%  FEIJÃO CARIOCA"));
        // The other user's dish on a cell the planner never touched simply appears. It is neither
        // overwritten nor named in the warning.
        QCOMPARE(pla::CellText(ed.StlPratos, "00300202PRATO PRINCIPAL"), QString("90,00%  ARROZ BRANCO"));
        QCOMPARE(pla::CellText(ed.StlPratos, "00100101SALADA"), QString("12,50%  ALFACE"));
        QCOMPARE(dishEntries(ed), cacheEntries(ed));
        QVERIFY(ed.sbtConfirmar->isEnabled());
        QVERIFY(ed.mnuCancelar->isEnabled());

        // Confirm now sends the two edits that were put back, and nothing on day 002
        fx.server.answer("UpdateCache", QJsonValue());
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_Return, Qt::ControlModifier);
        const fsm::Packet delta = fsm::Packet::fromJson(fx.server.lastCall("UpdateCache")->params.at(1).toObject());
        const int fDia = delta.fieldIndex("NRCARDCICLO"), fOrd = delta.fieldIndex("NRORDCNFCICLO"),
                  fCd = delta.fieldIndex("CDPRATO");
        QStringList sent;
        for (const fsm::Change &ch : delta.changes) {
            // A deletion has its values in the old row, while an insertion and a change have
            // theirs in the new one. Each change is then written as kind, day/order and dish, for
            // example 001/2 0000000012.
            const fsm::Row &r = ch.op == fsm::Change::Delete ? ch.old : ch.row;
            sent << QStringLiteral("%1 %2/%3 %4").arg(int(ch.op)).arg(r.at(fDia).toString()).arg(r.at(fOrd).toInt())
                        .arg(r.at(fCd).toString());
        }
        // Both lists are sorted because the order of the changes in the packet is not what is
        // being checked.
        sent.sort();
        // The edit on day 001 first went into the log as a deletion and an insertion. After the
        // reload it is put back as a change of the existing row, so the packet has two changes and
        // none for day 002.
        QStringList expected{QString("%1 003/1 0000000012").arg(int(fsm::Change::Insert)),
                             QString("%1 001/2 0000000012").arg(int(fsm::Change::Modify))};
        expected.sort();
        QCOMPARE(sent, expected);
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QCOMPARE(fx.server.openNow(), 0);
    }

    // An edit put back lands under the label the grid shows now, though the dish type was
    // renamed meanwhile.
    void reloadPutsTheEditUnderTheCurrentLabel()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        pasteAlface(ed, 2, 2);  // day 003 SOBREMESA
        // The dish type is renamed in the text of the whole answer, so that each packet in it
        // agrees on the new label. The five leading digits stay as they were.
        const QByteArray json = QJsonDocument(cardapioAnswer()).toJson().replace("00303SOBREMESA", "00303DOCES");
        fx.server.answer("GetCardapio", QJsonDocument::fromJson(json).array());
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_F5);
        QCOMPARE(fsm::test::dialogs().texts(), QStringList());
        // The key is built from the label now on the grid. An edit put back under the old
        // 00303SOBREMESA would be in the list but under a key that no cell asks for.
        QCOMPARE(ed.CalcIndex(2, 2), QString("00300303DOCES"));
        QCOMPARE(pla::CellText(ed.StlPratos, ed.CalcIndex(2, 2)), QString("12,50%  ALFACE"));
        QCOMPARE(dishEntries(ed), cacheEntries(ed));
        // The renaming itself does not count as another user's change to the cell, so the edit
        // survives and no message is shown.
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 1);
    }

    // With nothing unsaved, Recarregar just shows the server's state again.
    void reloadWithoutUnsavedEditsJustReloads()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QList<Dish> server = defaultDishes();
        // The last default dish, PUDIM, is gone from the server. The reload has to remove it from
        // the grid, not just add and change entries.
        server.removeLast();
        fx.server.answer("GetCardapio", cardapioAnswer(server));
        QVERIFY(ed.mnuManutencao->actions().contains(ed.mnuRecarregar));
        QCOMPARE(ed.mnuRecarregar->text(), QString("Recarregar"));
        ed.mnuRecarregar->trigger();
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), 2);
        QCOMPARE(pla::CellText(ed.StlPratos, "00200303SOBREMESA"), QString(" "));
        QCOMPARE(fsm::test::dialogs().texts(), QStringList());
        QCOMPARE(ed.cdsCompCardCache.changeCount(), 0);
        QVERIFY(!ed.sbtConfirmar->isEnabled());
    }

    // The status bar says what a save wrote, counted in cells.
    void statusSaysWhatWasSaved_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("status");
        QTest::newRow("one cell") << false << "" << "Cardápio gravado: 1 alteração.";
        // Two cells are touched, so the bar says 2, although the change log has three entries: one
        // insertion, and a deletion with an insertion for the replaced dish.
        QTest::newRow("a dish replaced and one added") << true << "" << "Cardápio gravado: 2 alterações.";
        QTest::newRow("refused") << false << kRefused << "";
    }
    void statusSaysWhatWasSaved()
    {
        QFETCH(bool, replace);
        QFETCH(QString, answer);
        QFETCH(QString, status);
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        pasteAlface(ed, 0, 2);
        if (replace)
            pasteAlface(ed, 2, 1, fsm::mrYes);
        fx.server.answer("UpdateCache", answer);
        ed.sbtConfirmar->click();
        QCOMPARE(fx.server.callsOf("UpdateCache").size(), 1);
        auto *bar = ed.findChild<QStatusBar *>("stbCicloCard");
        QVERIFY(bar);
        // Visibility is asked relative to the editor, so the check holds whether or not the
        // editor's own window is on the screen.
        QVERIFY(bar->isVisibleTo(&ed));
        QCOMPARE(bar->currentMessage(), status);
        // the next edit leaves something unsaved again: the message goes
        pasteAlface(ed, 2, 2);
        QCOMPARE(bar->currentMessage(), QString());
    }

    void copyDishSavesFirstThenOpensTheCopyTool()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        // The tool may ask for anything while it opens, so calls without an answer of their own
        // get an empty one.
        fx.server.onAny([](const FakeServer::Call &) { return FakeServer::ok(QJsonValue()); });
        // an unsaved edit: the copy tool works on the saved state
        goTo(ed, 0, 0);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_C, Qt::ControlModifier);
        goTo(ed, 0, 2);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio")), Qt::Key_V, Qt::ControlModifier);
        fx.server.answer("UpdateCache", QJsonValue(""));
        fx.server.answer("GetCardapio", cardapioAnswer());
        goTo(ed, 2, 1);  // PUDIM at 80 % on day 002
        QStringList callsBefore;
        fsm::test::dialogs().modal([&](QDialog &) {
            // Noted while the copy tool is open, so finding UpdateCache here proves that the edit
            // was saved before the tool appeared.
            callsBefore = fx.server.methods();
            return int(QDialog::Rejected);
        });
        ed.findChild<QToolButton *>(QStringLiteral("sbtCopiaPrato"))->click();
        QVERIFY(callsBefore.contains("UpdateCache"));
        // The copy tool takes its source from these variables of its own unit, so the editor has
        // to fill them from the current cell before opening it: PUDIM, branch 0002, dish type 03,
        // day 002, sequence 30 and 80 per cent.
        QCOMPARE(pla::cli_pla10120::stCdPratOrig, QString("0000000031"));
        QCOMPARE(pla::cli_pla10120::stCopCdFlAux, QString("0002"));
        QCOMPARE(pla::cli_pla10120::stCopTipPrat, QString("03"));
        QCOMPARE(pla::cli_pla10120::stNmPrat, QString("PUDIM"));
        QCOMPARE(pla::cli_pla10120::stCodCardCicl, QString("00001"));
        QCOMPARE(pla::cli_pla10120::stNrCiclo, QString("002"));
        QCOMPARE(pla::cli_pla10120::inNrSeqPrat, 30);
        QCOMPARE(pla::cli_pla10120::doPercCons, 80.0);
        // One load when the editor opened and one after the tool closed. The save in between
        // causes none of its own.
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), 2);  // reloaded afterwards
        QVERIFY(ed.stCopCdPrato.isEmpty());
        QVERIFY(!ed.sbtConfirmar->isEnabled());
        QCOMPARE(fx.server.openNow(), 0);
    }

    void costAnalysisGetsTheCacheRowsBranch()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        fx.server.onAny([](const FakeServer::Call &) { return FakeServer::ok(QJsonValue()); });
        // The last row of the cache is PUDIM with branch 0002, while the grid still stands on
        // ALFACE with branch 0001. The 0002 expected below therefore has to come from the cache's
        // current row and not from the current cell.
        ed.cdsCompCardCache.last();
        ed.findChild<QToolButton *>(QStringLiteral("sbtCustoPrato"))->click();
        QCOMPARE(pla::stCdFilAuxPrato, QString("0002"));
        QCOMPARE(pla::stCodCiclo, QString("00001"));
        // The cost branch and its name are those the editor was loaded with. They are independent
        // of the dish's own branch.
        QCOMPARE(pla::stFiliCusto, QString("0001"));
        QCOMPARE(pla::stNmFiliCusto, QString("MATRIZ"));
        QCOMPARE(fx.server.callsOf("GetCardapio").size(), 1);  // nothing to reload
    }

    // each view draws its own grid (kept as editor_view<n>.png when FSM_SHOTS asks)
    void theThreeViewsPaintDifferently()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open();
        QList<QImage> painted;
        // Each picture is compared with all the earlier ones, so two views that paint alike fail
        // whichever pair it is.
        for (int v : {2, 1, 0}) {
            ed.MudaVisual(v);
            const QImage img = ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"))->viewport()->grab().toImage();
            QVERIFY2(!painted.contains(img), qPrintable(QStringLiteral("view %1 paints as another one").arg(v + 1)));
            painted << img;
            // The views count from 0 in the code, while the names of the pictures count from 1, so
            // view 2 is kept as editor_view3.
            fsm::test::keepShot(ed, QStringLiteral("editor_view%1").arg(v + 1));
        }
    }
};

// The test class is declared in this source file, so the code that moc generates for its slots has
// to be included after the class, where its declaration is known.
FSM_TEST_MAIN(TestCicloCard)
#include "tst_cli_pla10101.moc"
