// The dish-copy screen driven as the editor opens it: the day fields of both tabs, the
// weekday choice and the weekday exceptions, the checks of the copy command and what goes
// to the server through the screen's own connection.

#include "maintenance/maintfixture.h"
#include "maintenance/realserver.h"

#include "dishcopy/cli_pla10120.h"

#include "platform/services/busy.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/edits.h"
#include "platform/net/netconnection.h"
#include "platform/widgets/search.h"

#include <QLabel>
#include <QAbstractItemModel>
#include <QTableView>

using namespace mainttest;
using pla::TfrmCopiaPratoCiclo;

namespace {
// The message texts are compared character by character, accents and final period included, so a
// change of wording in the screen has to be repeated here.
const QString kIniNExist = QStringLiteral("Ciclo inicial inválido.");
const QString kFinNExist = QStringLiteral("Ciclo final inválido.");
// Belongs to leaving the last-day field empty while a first day is given. Pressing the copy button
// with the same empty field gives kFinNExist instead.
const QString kFinNInf = QStringLiteral("Ciclo final deve ser informado.");
const QString kIniMaior = QStringLiteral("Ciclo Inicial deve ser menor que ciclo final.");
const QString kDiaInform = QStringLiteral("Selecione ao menos um dia da semana.");
const QString kPercZero = QStringLiteral("Percentual de consumo deve ser maior que zero.");
const QString kCopiaReal = QStringLiteral("Cópia realizada com sucesso.");
const QString kPercCopiado = QStringLiteral("Percentual de consumo importado com sucesso.");
const QString kConfCopia = QStringLiteral("Confirma a cópia do prato para os dias do ciclo informados?");
const QString kConfPerc = QStringLiteral("Confirma o percentual de consumo do prato nos dias do ciclo informados?");

// Names of the server methods as the fake server records them. Many tests compare the complete
// list of calls, so an extra or missing request fails them even when the screen looks right.
const QString kGetDays = QStringLiteral("GetNrCardCiclo");
const QString kCopy = QStringLiteral("SetCopiaPrato");
const QString kPerc = QStringLiteral("setPercConsPrato");

// The arguments of a call as readable texts: numbers as numbers, null as "null", arrays
// with their elements, so a 1 and a 1.0 compare equal and a failure shows the whole list.
QString describe(const QJsonValue &v)
{
    // A missing element and a JSON null read the same here. The percentage array relies on this:
    // its unused first place shows as null.
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("null");
    if (v.isDouble())
        return QString::number(v.toDouble());
    // Elements are described by the same function, so an array becomes one text such as
    // [null,10,35,35,35,35,35,35] and can be compared with a single string.
    if (v.isArray()) {
        QStringList parts;
        for (const QJsonValue &e : v.toArray())
            parts << describe(e);
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Strings end up here and keep their quotes, which tells the text "2" apart from the number 2
    // in an expected list.
    return QLatin1Char('"') + v.toString() + QLatin1Char('"');
}

QStringList describe(const QJsonArray &params)
{
    QStringList out;
    for (const QJsonValue &v : params)
        out << describe(v);
    return out;
}

// A text argument as describe() shows it.
QString q(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

// The tests open the screen modally against a fake server, drive its widgets, and then check three
// records: the calls the server received, the dialogs shown and the state left in the screen. Qt
// Test runs init() and cleanup() around every test function and every data row, so rows do not
// depend on each other.
class TestCopiaPratoCiclo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnComensaisWithTheEditorsDish();
    void copiesWithinTheEditorsCycle();
    // Qt Test pairs a function with the one of the same name ending in _data and runs it once per
    // row defined there.
    void leavingADayField_data();
    void leavingADayField();
    void typedKeys();
    void searchListFillsDayAndWeekday();
    void todosEnablesTheDayBoxes();
    void copyRefuses_data();
    void copyRefuses();
    void copySends_data();
    void copySends();
    void weekdayExceptions();
    void percentageRefuses_data();
    void percentageRefuses();
    void percentagesSent_data();
    void percentagesSent();
    void answeringNoSendsNothing_data();
    void answeringNoSendsNothing();
    void serverError_data();
    void serverError();
    void twoCopiesInARow();
    void failedDayListLetsNoDayPass();
    void howTheScreenEnded_data();
    void howTheScreenEnded();
    void realServerCopiesAndSetsPercentages();

private:
    // Opens the screen on the dish 0000000012 "Arroz Branco" of day 003, sequence 2, at 50 %.
    void open(const std::function<void(TfrmCopiaPratoCiclo &)> &drive, double percent = 50)
    {
        // The first function opens the screen and the second receives it for driving. Checks on
        // the server calls come after open() has returned, when the screen is closed but still
        // exists.
        runModal<TfrmCopiaPratoCiclo>([&] {
            pla::CriaCopiaPratoCiclo(QStringLiteral("0000000012"), QStringLiteral("0001"), QStringLiteral("03"),
                                     QStringLiteral("Arroz Branco"), QStringLiteral("00012"), QStringLiteral("00002"),
                                     QStringLiteral("003"), 2, percent);
        }, drive);
    }

    // Owns the folder of the lookup database and deletes it when the test object goes, so the path
    // in m_database is valid just as long as this member.
    QTemporaryDir m_dir;
    QString m_database;
    std::unique_ptr<FakeServer> m_server;
    // Declared after the server and therefore destroyed before it, the same order init() and
    // cleanup() keep by hand.
    std::unique_ptr<ElabHolder> m_elab;
};

void TestCopiaPratoCiclo::initTestCase()
{
    // The database is built once; init() hands the same path to each test's login context.
    m_database = createLookupDatabase(m_dir.path());
}

void TestCopiaPratoCiclo::init()
{
    loggedInContext(m_database);
    // The old holder goes before the old server, and the new server exists before the new holder,
    // so at no point is there a holder without its server.
    m_elab.reset();
    m_server.reset();
    m_server = std::make_unique<FakeServer>();
    m_elab = std::make_unique<ElabHolder>();
    // The weekday list is a global that outlives the screen, and a copy for all weekdays sends it
    // unchanged. Without this line the row "one day" would send the "_3" left by the row before it
    // instead of an empty text.
    pla::cli_pla10120::stIdDiaPrato.clear();
    // Set back to zero so that the 10 checked after a copy must have been counted during that
    // copy.
    pla::cli_pla10120::intUltimoDiaCiclo = 0;
    // Drops messages and queued answers of the previous test; the counts and text lists compared
    // later start from nothing.
    fsm::test::dialogs().reset();
    // ten days, 001 a Sunday: 003 Tuesday, 007 Saturday, 008 Sunday
    m_server->on(kGetDays, [](const FakeServer::Call &) { return cycleDays(10); });
}

void TestCopiaPratoCiclo::cleanup()
{
    // The closed screen stays in memory for inspection until this call, which also has to clear
    // the global pointer.
    pla::LiberaCopiaPratoCiclo();
    QVERIFY(!pla::frmCopiaPratoCiclo);
    QCOMPARE(fsm::test::dialogs().failures(), QStringList());
    // An answer still queued means that a question the test expected was not asked.
    QCOMPARE(fsm::test::dialogs().pendingAnswers(), 0);
    QVERIFY(!fsm::isShowAviActive());
    // the own connection closed with the screen, the shared one holds no reference
    if (m_server)
        QCOMPARE(m_server->openNow(), 0);
    // The holder's count must read as empty or as zero references; anything else means the screen
    // kept the shared connection. The guard is needed because the test with the real server has
    // already given up its holder.
    if (m_elab)
        QVERIFY(m_elab->count().isEmpty() || m_elab->count() == QLatin1String("netElabCiclo=0"));
    // A failed check above returns from this function before these resets. init() repeats them, so
    // the next test still starts with fresh objects.
    m_elab.reset();
    m_server.reset();
}

void TestCopiaPratoCiclo::opensOnComensaisWithTheEditorsDish()
{
    // Has to be read while the screen is shown, since its own connection closes with it. The start
    // value -1 cannot be mistaken for a count.
    int openWhileShown = -1;
    open([&](TfrmCopiaPratoCiclo &f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("Cópia de Pratos e Comensais (Ciclo) — Ciclo 00012, Padrão 00002"));
        QCOMPARE(f.screenCode(), QStringLiteral("PLA010120"));
        QCOMPARE(pla::frmCopiaPratoCiclo, &f);
        QCOMPARE(f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->activePage(), f.findChild<QWidget *>(QStringLiteral("tshComensais")));
        // Focus arrives through the event loop, so the check is repeated for a while instead of
        // being made once.
        QTRY_COMPARE(focusedName(), QStringLiteral("edtIniCiclo"));
        QVERIFY(!f.sbtConfirma->isVisible() && !f.sbtConfirma->isEnabled());
        QVERIFY(!f.btfSaveOpc->isVisible() && !f.btfLoadOpc->isVisible());
        QVERIFY(f.sbtImportExport->isVisible());
        QCOMPARE(f.sbtImportExport->toolTip(), QStringLiteral("Copiar"));
        QVERIFY(f.sbtCancel->isVisible());
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNmPrato"))->text(), QStringLiteral("Arroz Branco"));
        QVERIFY(!f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNmPrato"))->isEnabled());
        // Both boxes start ticked: a copy made without touching anything replaces what is there
        // and covers all weekdays, which is why the seven day boxes below are disabled and empty.
        QVERIFY(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbSobreporCard"))->isChecked());
        QVERIFY(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos"))->isChecked());
        for (auto *b : {f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaDomingo")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSegunda")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTerca")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaQuarta")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaQuinta")),
                        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSexta")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSabado"))})
            QVERIFY(!b->isEnabled() && !b->isChecked());
        QCOMPARE(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaDomingo"))->text(), QStringLiteral("Domingo"));
        QCOMPARE(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSab"))->text(), QStringLiteral("Exceção (sábados)"));
        // the general percentage starts at the dish's, the weekdays follow it
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->value(), 50.0);
        // The field shows its value with a decimal comma, two decimals and a percent sign, while
        // value() gives the plain number 50.
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->text(), QStringLiteral("50,00%"));
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->palette().color(QPalette::Base), fsm::infoBackgroundColor());
        // Weekday percentages are locked until their exception box is ticked and until then carry
        // the general value, here the 50 given to open().
        for (auto *e : {f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsDom")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSeg")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))}) {
            QVERIFY(!e->isEnabled());
            QCOMPARE(e->value(), 50.0);
        }
        QCOMPARE(f.cdsCopiaPrato.recordCount(), 10);
        // "Comensais" names the dish whose percentages it sets; each page names its target
        QCOMPARE(f.findChild<QLabel *>(QStringLiteral("lblPratoComensais"))->text(), QStringLiteral("Prato: Arroz Branco"));
        // Setting the two days is enough to update the destination label; the fields need not be
        // left first.
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->setText(QStringLiteral("003"));
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtFimCiclo"))->setText(QStringLiteral("007"));
        QVERIFY2(f.findChild<QLabel *>(QStringLiteral("lblDestinoComensais"))->text().endsWith(QStringLiteral(", dias 003 a 007")),
                 qPrintable(f.findChild<QLabel *>(QStringLiteral("lblDestinoComensais"))->text()));
        QVERIFY(f.findChild<QLabel *>(QStringLiteral("lblDestinoPratos"))->text().startsWith(QStringLiteral("Destino: ciclo ")));
        // True from the opening on. Later tests use it to tell an operation that went through from
        // one that was refused or cancelled.
        QVERIFY(f.emAberto());
        QVERIFY(f.netCopiaPrato->Connected());
        QCOMPARE(f.netCopiaPrato->ServerName.toLower(), QStringLiteral("pla10100.rdmciclocard"));
        openWhileShown = m_server->openNow();
        fsm::test::keepShot(f, QStringLiteral("cli_pla10120_comensais"));
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshPratos")));
        fsm::test::keepShot(f, QStringLiteral("cli_pla10120_pratos"));
    });
    // The opening arguments are kept in globals of the screen's namespace, in the order
    // CriaCopiaPratoCiclo takes them, and can still be read after the screen has closed.
    QCOMPARE(pla::cli_pla10120::stCdPratOrig, QStringLiteral("0000000012"));
    QCOMPARE(pla::cli_pla10120::stCopCdFlAux, QStringLiteral("0001"));
    QCOMPARE(pla::cli_pla10120::stCopTipPrat, QStringLiteral("03"));
    QCOMPARE(pla::cli_pla10120::stNmPrat, QStringLiteral("Arroz Branco"));
    QCOMPARE(pla::cli_pla10120::stCodCardCicl, QStringLiteral("00012"));
    QCOMPARE(pla::cli_pla10120::stCodServPadr, QStringLiteral("00002"));
    QCOMPARE(pla::cli_pla10120::stNrCiclo, QStringLiteral("003"));
    QCOMPARE(pla::cli_pla10120::inNrSeqPrat, 2);
    QCOMPARE(pla::cli_pla10120::doPercCons, 50.0);
    // the list is the editor's cycle and pattern; the shared reference was released at once
    // and only the screen's own connection stayed open
    QCOMPARE(m_server->methods(), QStringList({kGetDays}));
    QCOMPARE(describe(m_server->calls().at(0).params), QStringList({q("00012"), q("00002")}));
    QCOMPARE(openWhileShown, 1);
    QCOMPARE(m_server->opens(), 2);
    // the screen stays readable after it closed, until the next opening
    QVERIFY(pla::frmCopiaPratoCiclo);
    QVERIFY(pla::frmCopiaPratoCiclo->emAberto());
}

// The elaboration screen may have moved on to another cycle since the editor opened: the
// days listed and both operations are for the editor's cycle and pattern.
void TestCopiaPratoCiclo::copiesWithinTheEditorsCycle()
{
    // The holder now stands on cycle 00001, pattern 00001, while the editor passes 00003 and
    // 00002. Had the screen taken its cycle from the holder, the loop at the end would find 00001.
    m_elab.reset();
    m_elab = std::make_unique<ElabHolder>(QStringLiteral("00001"), QStringLiteral("00001"));
    m_server->on(kCopy, [](const FakeServer::Call &) { return FakeServer::ok(QJsonValue(3)); });
    m_server->on(kPerc, [](const FakeServer::Call &) { return FakeServer::ok(QJsonValue(3)); });
    QString title;
    runModal<TfrmCopiaPratoCiclo>([&] {
        pla::CriaCopiaPratoCiclo(QStringLiteral("0000000012"), QStringLiteral("0001"), QStringLiteral("03"),
                                 QStringLiteral("Arroz Branco"), QStringLiteral("00003"), QStringLiteral("00002"),
                                 QStringLiteral("003"), 2, 50);
    }, [&](TfrmCopiaPratoCiclo &f) {
        title = f.windowTitle();
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshPratos")));
        // The answer must be queued before the click, because the question appears and is answered
        // while click() is still running.
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtImportExport->click();
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshComensais")));
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtImportExport->click();
    });
    QCOMPARE(title, QStringLiteral("Cópia de Pratos e Comensais (Ciclo) — Ciclo 00003, Padrão 00002"));
    // One day list is read at the opening and another before each of the two commands, which makes
    // three day lists around one copy and one percentage call.
    QCOMPARE(m_server->methods(), QStringList({kGetDays, kGetDays, kCopy, kGetDays, kPerc}));
    for (const FakeServer::Call &c : m_server->calls()) {
        // The copy sends the dish and its 0001 first, so there the cycle is at index 2 and the
        // pattern at 3; in the other calls they are at 0 and 1.
        const int cycle = c.method == kCopy ? 2 : 0;   // setPercConsPrato and the days take it first
        QCOMPARE(c.params.at(cycle).toString(), QStringLiteral("00003"));
        QCOMPARE(c.params.at(cycle + 1).toString(), QStringLiteral("00002"));
    }
    QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList());
}

void TestCopiaPratoCiclo::leavingADayField_data()
{
    // Each row names the tab, the field to leave, what is typed, and the four effects expected:
    // padded text, weekday, message and whether the focus comes back.
    QTest::addColumn<bool>("pratos");
    QTest::addColumn<bool>("last");
    QTest::addColumn<QString>("firstText");   // first-day field when the last one is left
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("weekday");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusBack");

    // Both tabs have their own pair of day fields and must behave alike, so the same eight cases
    // run on each. The prefix keeps the row names distinct.
    for (bool pratos : {true, false}) {
        const QByteArray tab = pratos ? "pratos: " : "comensais: ";
        // The day is padded to three digits and then looked up. Day 001 is a Sunday, so 003 gives
        // Ter.
        QTest::newRow(tab + "first padded") << pratos << false << "" << "3" << "003" << "Ter" << "" << false;
        // The cycle has ten days, so 011 is not found. The padded text stays in the field for
        // correction and the focus returns to it.
        QTest::newRow(tab + "first past the cycle") << pratos << false << "" << "11" << "011" << "" << kIniNExist << true;
        QTest::newRow(tab + "first zero") << pratos << false << "" << "0" << "000" << "" << kIniNExist << true;
        QTest::newRow(tab + "first empty") << pratos << false << "" << "" << "" << "" << "" << false;
        // With no first day given the last one is not checked on leaving: 099 passes without a
        // message although the cycle ends at 010, and the weekday stays empty.
        QTest::newRow(tab + "last without first") << pratos << true << "" << "99" << "099" << "" << "" << false;
        // The one refusal here that lets the focus move on: the message appears, but the user is
        // not held in the empty field.
        QTest::newRow(tab + "last empty") << pratos << true << "003" << "" << "" << "" << kFinNInf << false;
        QTest::newRow(tab + "last past the cycle") << pratos << true << "003" << "20" << "020" << "" << kFinNExist << true;
        QTest::newRow(tab + "last padded") << pratos << true << "003" << "7" << "007" << "Sáb" << "" << false;
    }
    // Just the Comensais fields take letters while typing; the other tab drops them. The padding
    // treats the letter like a digit, giving 00a, which matches no day.
    QTest::newRow("comensais: a letter is typed and refused") << false << false << "" << "a" << "00a" << "" << kIniNExist << true;
}

void TestCopiaPratoCiclo::leavingADayField()
{
    QFETCH(bool, pratos);
    QFETCH(bool, last);
    QFETCH(QString, firstText);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, weekday);
    QFETCH(QString, message);
    QFETCH(bool, focusBack);
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(pratos ? f.findChild<QWidget *>(QStringLiteral("tshPratos")) : f.findChild<QWidget *>(QStringLiteral("tshComensais")));
        fsm::TEditPlus *first = pratos ? f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial")) : f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"));
        fsm::TEditPlus *edit = last ? (pratos ? f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloFinal")) : f.findChild<fsm::TEditPlus *>(QStringLiteral("edtFimCiclo"))) : first;
        fsm::TEditPlus *weekdayField = last ? (pratos ? f.findChild<fsm::TEditPlus *>(QStringLiteral("edtDiaCicloFinal")) : f.findChild<fsm::TEditPlus *>(QStringLiteral("edtDiaFimCiclo")))
                                            : (pratos ? f.findChild<fsm::TEditPlus *>(QStringLiteral("edtDiaCicloInicial")) : f.findChild<fsm::TEditPlus *>(QStringLiteral("edtDiaIniCiclo")));
        if (last)
            first->setText(firstText);
        // The field starts with a day and a made-up weekday. The weekday is written second, so
        // that no reaction to the day's text can remove it before the typing does.
        edit->setText(QStringLiteral("002"));
        weekdayField->setText(QStringLiteral("old"));
        focusOn(edit);
        // With the old text selected the first key replaces it; otherwise the typed digits would
        // join the 002 already there.
        edit->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, typed);
        // typing clears the weekday of the day that was there
        QCOMPARE(weekdayField->text(), QString());
        // Tab moves the focus away, and leaving the field is what triggers the padding, the
        // weekday and the messages checked below.
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(weekdayField->text(), weekday);
        if (message.isEmpty())
            QCOMPARE(fsm::test::dialogs().count(), 0);
        else
            QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList({message}));
        QCOMPARE(edit->hasFocus(), focusBack);
    });
    // Days are looked up in the list loaded at the opening, so leaving a field must cause no
    // further request.
    QCOMPARE(m_server->methods(), QStringList({kGetDays}));
}

void TestCopiaPratoCiclo::typedKeys()
{
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshPratos")));
        focusOn(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial")));
        // The letter and the dash are dropped and the fourth digit finds no room: 1, 2 and 3
        // remain.
        QTest::keyClicks(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial")), QStringLiteral("1a2-34"));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial"))->text(), QStringLiteral("123"));   // letters dropped, three at most
        QTest::keyClick(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial")), Qt::Key_Backspace);
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial"))->text(), QStringLiteral("12"));
        // The field still holds 12, a day the ten-day cycle does not have. Emptied, it can be left
        // without a message, which the dialog count of zero below depends on.
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial"))->clear();
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshComensais")));
        focusOn(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")));
        // The same letter that the other tab drops is accepted here, and no message appears as
        // long as the field is not left.
        QTest::keyClicks(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), QStringLiteral("a"));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->text(), QStringLiteral("a"));
        QCOMPARE(fsm::test::dialogs().count(), 0);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->clear();
    });
}

void TestCopiaPratoCiclo::searchListFillsDayAndWeekday()
{
    QStringList weekdays;
    open([&](TfrmCopiaPratoCiclo &f) {
        // The handler is registered before the click, since the list opens modally inside it. Any
        // other dialog is rejected, and the checks after the click then fail.
        fsm::test::dialogs().modal([&](QDialog &d) {
            auto *list = qobject_cast<fsm::TfrmPesquisa *>(&d);
            if (!list)
                return int(QDialog::Rejected);
            auto *model = list->grdPesquisa->model();
            for (int r = 0; r < 3; ++r)
                weekdays << model->index(r, 1).data().toString();
            // Rows count from zero, so row 4 is day 005. With 001 a Sunday that is a Thursday,
            // shown as Qui in the field although the list spells the weekdays out.
            list->setCurrentDataSetRow(4);
            list->choose();
            return int(QDialog::Accepted);
        });
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtDiaFimCiclo"))->setText(QStringLiteral("old"));
        QTest::mouseClick(f.findChild<fsm::TBtnPesquisa *>(QStringLiteral("btpPesqFimCiclo")), Qt::LeftButton);
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtFimCiclo"))->text(), QStringLiteral("005"));
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtDiaFimCiclo"))->text(), QStringLiteral("Qui"));
        // Choosing for the last day must leave the first-day field alone.
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->text(), QString());
    });
    QCOMPARE(weekdays, QStringList({QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça")}));
}

void TestCopiaPratoCiclo::todosEnablesTheDayBoxes()
{
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshPratos")));
        const QList<fsm::TCheckBox *> boxes{f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaDomingo")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSegunda")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTerca")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaQuarta")),
                                            f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaQuinta")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSexta")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSabado"))};
        // on the box itself: the check box spans the group's width
        const QPoint box(8, f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos"))->height() / 2);
        QTest::mouseClick(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos")), Qt::LeftButton, {}, box);
        QVERIFY(!f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos"))->isChecked());
        for (auto *b : boxes)
            QVERIFY(b->isEnabled() && !b->isChecked());
        QTest::mouseClick(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaQuarta")), Qt::LeftButton);
        QVERIFY(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaQuarta"))->isChecked());
        QTest::mouseClick(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos")), Qt::LeftButton, {}, box);
        for (auto *b : boxes)
            QVERIFY(!b->isEnabled() && !b->isChecked());
    });
}

void TestCopiaPratoCiclo::copyRefuses_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<bool>("todos");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // Both faults are present, a first day beyond the ten-day cycle and a first day after the
    // last. The missing day is reported, so existence is checked before order.
    QTest::newRow("first after last") << "012" << "010" << true << kIniNExist << "edtCicloInicial";
    QTest::newRow("first greater than last") << "009" << "004" << true << kIniMaior << "edtCicloInicial";
    QTest::newRow("first missing") << "11" << "002" << true << kIniNExist << "edtCicloInicial";
    // An empty first day is accepted when the last is empty too, meaning the whole cycle. With a
    // last day given it counts as invalid.
    QTest::newRow("first empty, last given") << "" << "005" << true << kIniNExist << "edtCicloInicial";
    QTest::newRow("last empty") << "002" << "" << true << kFinNExist << "edtCicloFinal";
    QTest::newRow("last missing") << "002" << "015" << true << kFinNExist << "edtCicloFinal";
    QTest::newRow("no weekday chosen") << "" << "" << false << kDiaInform << "";
    // The last day is set as 3 without padding, and 007 is still found to be greater. The missing
    // weekday choice is not reported, as the range is checked first.
    QTest::newRow("range before weekdays") << "007" << "3" << false << kIniMaior << "edtCicloInicial";
}

void TestCopiaPratoCiclo::copyRefuses()
{
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(bool, todos);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshPratos")));
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial"))->setText(ini);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloFinal"))->setText(fin);
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos"))->setChecked(todos);
        // Focus is parked on a control that is never the expected one, so finding it in a day
        // field shows that the refusal moved it.
        focusOn(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbSobreporCard")));
        f.sbtImportExport->click();
        // The list holds the refusal alone, which also proves that the confirmation question was
        // not reached.
        QCOMPARE(fsm::test::dialogs().texts(), QStringList({message}));
        if (!focus.isEmpty())
            QCOMPARE(focusedName(), focus);
        QVERIFY(f.isVisible());
        QVERIFY(f.emAberto());
    });
    QCOMPARE(m_server->methods(), QStringList({kGetDays}));
}

void TestCopiaPratoCiclo::copySends_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<bool>("sobrepor");
    QTest::addColumn<QList<int>>("weekdays");   // empty: "Todos"
    QTest::addColumn<QStringList>("sent");      // arguments 6 to 11

    // The six values are the replace flag, the dish's sequence in the cell, first day, last day,
    // the flag for all weekdays and the weekday list. Empty day fields turn into 1 and 10, the
    // limits of the cycle.
    QTest::newRow("whole cycle, all weekdays, replacing") << "" << "" << true << QList<int>()
        << QStringList({q("S"), "2", "1", "10", q("S"), q("")});
    QTest::newRow("002 to 009, Tuesday only, adding") << "2" << "009" << false << QList<int>({3})
        << QStringList({q("N"), "2", "2", "9", q("N"), q("_3")});
    QTest::newRow("one day") << "004" << "004" << true << QList<int>()
        << QStringList({q("S"), "2", "4", "4", q("S"), q("")});
    // The boxes are ticked Saturday first, yet the list reads _1_7: it follows the order of the
    // week, not of the clicks.
    QTest::newRow("Sunday and Saturday") << "001" << "010" << true << QList<int>({7, 1})
        << QStringList({q("S"), "2", "1", "10", q("N"), q("_1_7")});
    QTest::newRow("Monday and Wednesday") << "" << "" << true << QList<int>({4, 2})
        << QStringList({q("S"), "2", "1", "10", q("N"), q("_2_4")});
    QTest::newRow("all seven chosen") << "" << "" << false << QList<int>({2, 3, 4, 5, 6, 7, 1})
        << QStringList({q("N"), "2", "1", "10", q("N"), q("_1_2_3_4_5_6_7")});
}

void TestCopiaPratoCiclo::copySends()
{
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(bool, sobrepor);
    QFETCH(QList<int>, weekdays);
    QFETCH(QStringList, sent);
    QString countAtCall;
    bool busyAtCall = false;
    // These two values exist just during the call, so the server's handler notes them and they are
    // compared once the screen has closed.
    m_server->on(kCopy, [&](const FakeServer::Call &) {
        countAtCall = m_elab->count();
        busyAtCall = fsm::isShowAviActive();
        return FakeServer::ok(QJsonValue(3));
    });
    bool emAberto = true, visible = false;
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshPratos")));
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial"))->setText(ini);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloFinal"))->setText(fin);
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbSobreporCard"))->setChecked(sobrepor);
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos"))->setChecked(weekdays.isEmpty());
        const QList<fsm::TCheckBox *> boxes{f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaDomingo")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSegunda")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTerca")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaQuarta")),
                                            f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaQuinta")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSexta")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSabado"))};
        // Weekdays are numbered from 1 for Sunday while the list of boxes starts at 0, hence the
        // minus one.
        for (int wd : weekdays)
            boxes.at(wd - 1)->setChecked(true);
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtImportExport->click();
        emAberto = f.emAberto();
        visible = f.isVisible();
    });
    // the days are counted again just before the copy, which goes through the own connection
    QCOMPARE(m_server->methods(), QStringList({kGetDays, kGetDays, kCopy}));
    // Five values that are the same for every row, then the six from the row, then the dish's
    // percentage: twelve arguments in all. That percentage is the 50 given by open().
    QStringList expected{q("0000000012"), q("0001"), q("00012"), q("00002"), q("03")};
    expected << sent << QStringLiteral("50");
    QCOMPARE(describe(m_server->calls().at(2).params), expected);
    // Zero references during the copy show that the screen did not hold the shared connection
    // while its own one was working.
    QCOMPARE(countAtCall, QStringLiteral("netElabCiclo=0"));
    QVERIFY(busyAtCall);
    QCOMPARE(pla::cli_pla10120::intUltimoDiaCiclo, 10);
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({kConfCopia, kCopiaReal}));
    // The busy indicator has to be gone before the success message opens, otherwise it would stand
    // over a dialog that waits for the user.
    QVERIFY2(!fsm::test::dialogs().shown().at(1).busy, "the success was shown under the busy indicator");
    QCOMPARE(fsm::test::dialogs().shown().at(0).buttons, int(fsm::mbYesNo));
    QCOMPARE(fsm::test::dialogs().shown().at(1).kind, fsm::MsgKind::Information);
    // A successful copy turns emAberto() false but does not close the screen, which stays ready
    // for another operation.
    QVERIFY(!emAberto);
    QVERIFY(visible);
}

void TestCopiaPratoCiclo::weekdayExceptions()
{
    open([&](TfrmCopiaPratoCiclo &f) {
        // Typing starts in a focused field with its old value selected, so 40 replaces the 50 and
        // Tab really leaves the field.
        focusOn(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons")));
        f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->selectAll();
        QTest::keyClicks(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons")), QStringLiteral("40"));
        QTest::keyClick(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons")), Qt::Key_Tab);   // leaving it brings every weekday along
        for (auto *e : {f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSeg")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsDom"))})
            QCOMPARE(e->value(), 40.0);

        QTest::mouseClick(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSab")), Qt::LeftButton);
        QVERIFY(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))->isEnabled());
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))->value(), 40.0);   // an enabled edit keeps its value
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
        // Saturday gets a value of its own and the general one changes afterwards, so the checks
        // below can tell a weekday that follows from one that does not.
        f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))->setValue(20);
        f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->setValue(45);
        QTest::keyClick(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons")), Qt::Key_Tab);
        // The focus is put on the general field and then moved to another control, so that the
        // field is left after its value was set to 45.
        f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->setFocus();
        focusOn(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSeg")));
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))->value(), 20.0);   // the exception keeps its own value
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSeg"))->value(), 45.0);

        QTest::mouseClick(f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSab")), Qt::LeftButton);
        // Unticking the box locks the field and discards the 20: Saturday follows the general 45
        // again and takes the grey background of a locked field.
        QVERIFY(!f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))->isEnabled());
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))->value(), 45.0);   // back to the general value
        QCOMPARE(f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))->palette().color(QPalette::Base), QPalette().color(QPalette::Button));
    });
    QCOMPARE(fsm::test::dialogs().count(), 0);
}

void TestCopiaPratoCiclo::percentageRefuses_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<double>("general");
    QTest::addColumn<int>("exception");   // weekday with an exception, 0 none
    QTest::addColumn<double>("own");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("general zero") << "" << "" << 0.0 << 0 << 0.0 << kPercZero << "nedPercentCons";
    // A valid exception for Monday does not make up for a general value of -5, since the other six
    // weekdays would use it.
    QTest::newRow("general negative, exception fine") << "" << "" << -5.0 << 2 << 30.0 << kPercZero << "nedPercentCons";
    // The general value is fine, so the refusal comes from the exception and the focus goes to
    // that weekday's own field.
    QTest::newRow("Wednesday exception zero") << "" << "" << 30.0 << 4 << 0.0 << kPercZero << "nedPercentConsQua";
    QTest::newRow("Sunday exception zero") << "001" << "002" << 30.0 << 1 << 0.0 << kPercZero << "nedPercentConsDom";
    QTest::newRow("first greater than last") << "005" << "004" << 30.0 << 0 << 0.0 << kIniMaior << "edtIniCiclo";
    QTest::newRow("last empty") << "005" << "" << 30.0 << 0 << 0.0 << kFinNExist << "edtFimCiclo";
    // Both the range and the general percentage are wrong here. The message about the first day
    // wins, which fixes the order of the two checks.
    QTest::newRow("range checked before percentages") << "abc" << "004" << 0.0 << 0 << 0.0 << kIniNExist << "edtIniCiclo";
}

void TestCopiaPratoCiclo::percentageRefuses()
{
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(double, general);
    QFETCH(int, exception);
    QFETCH(double, own);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->setText(ini);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtFimCiclo"))->setText(fin);
        f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->setValue(general);
        const QList<fsm::TCheckBox *> exc{f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcDom")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSeg")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcTer")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcQua")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcQui")),
                                          f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSex")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSab"))};
        const QList<fsm::TNumberEdit *> edits{f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsDom")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSeg")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsTer")),
                                              f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsQua")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsQui")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSex")),
                                              f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))};
        // Zero means that the row has no exception. Otherwise the box is ticked before the value
        // is set, because without the tick the weekday would follow the general percentage.
        if (exception) {
            exc.at(exception - 1)->setChecked(true);
            edits.at(exception - 1)->setValue(own);
        }
        f.sbtImportExport->click();
        QCOMPARE(fsm::test::dialogs().texts(), QStringList({message}));
        QCOMPARE(focusedName(), focus);
        QCOMPARE(f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->activePage(), f.findChild<QWidget *>(QStringLiteral("tshComensais")));
        QVERIFY(f.emAberto());
    });
    // The opening's day list is the one request: a refused command must not even count the days
    // again.
    QCOMPARE(m_server->methods(), QStringList({kGetDays}));
}

void TestCopiaPratoCiclo::percentagesSent_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<double>("general");
    QTest::addColumn<QList<int>>("exceptions");
    QTest::addColumn<QList<double>>("own");
    QTest::addColumn<QString>("array");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    // The array is indexed by weekday number, so place 0 is unused and null, place 1 is Sunday
    // with its own 10, and places 2 to 7 carry the general 35.
    QTest::newRow("general 35, Sunday 10, whole cycle") << "" << "" << 35.0 << QList<int>({1}) << QList<double>({10})
        << "[null,10,35,35,35,35,35,35]" << 1 << 10;
    QTest::newRow("no exceptions, range") << "2" << "8" << 62.5 << QList<int>() << QList<double>()
        << "[null,62.5,62.5,62.5,62.5,62.5,62.5,62.5]" << 2 << 8;
    // Monday is place 2 and Saturday place 7. The 120 shows that a percentage above 100 is sent as
    // it is; the refusals tested here concern zero and negative values.
    QTest::newRow("Monday and Saturday, one day") << "006" << "006" << 80.0 << QList<int>({2, 7}) << QList<double>({15, 120})
        << "[null,80,15,80,80,80,80,120]" << 6 << 6;
}

void TestCopiaPratoCiclo::percentagesSent()
{
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(double, general);
    QFETCH(QList<int>, exceptions);
    QFETCH(QList<double>, own);
    QFETCH(QString, array);
    QFETCH(int, first);
    QFETCH(int, last);
    QString countAtCall;
    bool busyAtCall = false;
    m_server->on(kPerc, [&](const FakeServer::Call &) {
        countAtCall = m_elab->count();
        busyAtCall = fsm::isShowAviActive();
        return FakeServer::ok(QJsonValue(4));
    });
    bool emAberto = true;
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->setText(ini);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtFimCiclo"))->setText(fin);
        const QList<fsm::TCheckBox *> exc{f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcDom")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSeg")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcTer")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcQua")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcQui")),
                                          f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSex")), f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcSab"))};
        const QList<fsm::TNumberEdit *> edits{f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsDom")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSeg")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsTer")),
                                              f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsQua")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsQui")), f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSex")),
                                              f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsSab"))};
        // The two lists run in parallel: own.at(i) is the percentage for weekday exceptions.at(i),
        // so they must have the same length.
        for (int i = 0; i < exceptions.size(); ++i) {
            exc.at(exceptions.at(i) - 1)->setChecked(true);
            edits.at(exceptions.at(i) - 1)->setValue(own.at(i));
        }
        // typed but not left: the command brings the weekdays without exception along itself
        f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->setValue(general);
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtImportExport->click();
        emAberto = f.emAberto();
    });
    QCOMPARE(m_server->methods(), QStringList({kGetDays, kGetDays, kPerc}));
    // Twelve arguments, with 00002 and 03 each appearing twice, before and after the dish. Next
    // come the day 003 the dish was opened on, the range, and the sequence 2.
    const QStringList expected{q("00012"), q("00002"), q("03"), array, q("0000000012"), q("0001"), q("00002"),
                               q("03"), q("003"), QString::number(first), QString::number(last), "2"};
    QCOMPARE(describe(m_server->calls().at(2).params), expected);
    QCOMPARE(countAtCall, QStringLiteral("netElabCiclo=0"));
    QVERIFY(busyAtCall);
    // The wording differs from the copy's, so these texts also prove that the open tab decides
    // which operation the shared button runs.
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({kConfPerc, kPercCopiado}));
    QVERIFY(!emAberto);
}

void TestCopiaPratoCiclo::answeringNoSendsNothing_data()
{
    QTest::addColumn<bool>("pratos");
    QTest::newRow("copy") << true;
    QTest::newRow("percentage") << false;
}

void TestCopiaPratoCiclo::answeringNoSendsNothing()
{
    QFETCH(bool, pratos);
    bool emAberto = false;
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(pratos ? f.findChild<QWidget *>(QStringLiteral("tshPratos")) : f.findChild<QWidget *>(QStringLiteral("tshComensais")));
        // Answering no ends the command before the days are counted again, which is why the call
        // list still has a single entry.
        fsm::test::dialogs().answer(fsm::mrNo);
        f.sbtImportExport->click();
        emAberto = f.emAberto();
        QVERIFY(f.isVisible());
    });
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({pratos ? kConfCopia : kConfPerc}));
    QCOMPARE(fsm::test::dialogs().shown().at(0).kind, fsm::MsgKind::Confirmation);
    QCOMPARE(m_server->methods(), QStringList({kGetDays}));
    QVERIFY(emAberto);
}

void TestCopiaPratoCiclo::serverError_data()
{
    QTest::addColumn<bool>("pratos");
    // Distinguishes two ways to fail: the method answers with an error of its own, or the call
    // itself fails. The user must see the server's text in both.
    QTest::addColumn<bool>("rpcError");
    QTest::newRow("copy refused") << true << false;
    QTest::newRow("percentage refused") << false << false;
    QTest::newRow("copy call fails") << true << true;
}

void TestCopiaPratoCiclo::serverError()
{
    QFETCH(bool, pratos);
    QFETCH(bool, rpcError);
    const QString method = pratos ? kCopy : kPerc;
    const QString text = QStringLiteral("Tipo de prato 03 não configurado no padrão de ciclo 00002.");
    if (rpcError)
        m_server->fail(method, -32603, text);
    else
        m_server->answer(method, FakeServer::error(text));
    // Both start with the value that would fail the test, so a drive function that does not get
    // that far cannot pass by accident.
    bool emAberto = false, busyAfter = true;
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(pratos ? f.findChild<QWidget *>(QStringLiteral("tshPratos")) : f.findChild<QWidget *>(QStringLiteral("tshComensais")));
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtImportExport->click();
        emAberto = f.emAberto();
        busyAfter = fsm::isShowAviActive();
        QVERIFY(f.isVisible());
    });
    // The command got past the question and the new day count before the server refused it, so the
    // error comes from the operation itself.
    QCOMPARE(m_server->methods(), QStringList({kGetDays, kGetDays, method}));
    const auto shown = fsm::test::dialogs().shown();
    // Exactly the question and the error: a success message after a refusal would make it three.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(1).kind, fsm::MsgKind::Error);
    QVERIFY2(shown.at(1).text.contains(text), qPrintable(shown.at(1).text));
    QVERIFY2(!shown.at(1).busy, "the refusal was shown under the busy indicator");
    // A refused operation leaves emAberto() true, so whoever opened the screen does not take it
    // for a copy that was done.
    QVERIFY(emAberto);
    QVERIFY(!busyAfter);
}

void TestCopiaPratoCiclo::twoCopiesInARow()
{
    m_server->on(kCopy, [](const FakeServer::Call &) { return FakeServer::ok(QJsonValue(1)); });
    int days = 10;
    // The handler reads days by reference, so changing the variable between the two clicks changes
    // what the server reports to the second one.
    m_server->on(kGetDays, [&](const FakeServer::Call &) { return cycleDays(days); });
    bool visible = false;
    open([&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshPratos")));
        // One answer per copy, used up in order; a third question would find none queued.
        fsm::test::dialogs().answers({fsm::mrYes, fsm::mrYes});
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos"))->setChecked(false);
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSegunda"))->setChecked(true);
        f.sbtImportExport->click();
        days = 14;   // the cycle grew meanwhile: the second copy covers it whole
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos"))->setChecked(true);   // all weekdays: the last list goes along unchanged
        f.sbtImportExport->click();
        visible = f.isVisible() && !f.isClosed();
    });
    QCOMPARE(m_server->methods(), QStringList({kGetDays, kGetDays, kCopy, kGetDays, kCopy}));
    // Index 8 is the last day. It is 10 and then 14 with the day fields empty both times, so the
    // end of the cycle comes from the count made before each copy and not from the opening.
    QCOMPARE(m_server->calls().at(2).params.at(8).toInt(), 10);
    QCOMPARE(m_server->calls().at(4).params.at(8).toInt(), 14);
    QCOMPARE(m_server->calls().at(2).params.at(9).toString(), QStringLiteral("N"));
    QCOMPARE(m_server->calls().at(2).params.at(10).toString(), QStringLiteral("_2"));
    // The second copy is for all weekdays, so its flag is S although _2 from the first copy still
    // goes along in the next argument.
    QCOMPARE(m_server->calls().at(4).params.at(9).toString(), QStringLiteral("S"));
    QCOMPARE(m_server->calls().at(4).params.at(10).toString(), QStringLiteral("_2"));
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({kConfCopia, kCopiaReal, kConfCopia, kCopiaReal}));
    QVERIFY(visible);
}

void TestCopiaPratoCiclo::failedDayListLetsNoDayPass()
{
    // Replaces the ten-day answer of init() before the screen opens, so that the very first
    // request fails.
    m_server->answer(kGetDays, FakeServer::error(QStringLiteral("Ciclo 00012 não cadastrado.")));
    open([&](TfrmCopiaPratoCiclo &f) {
        // The error of the failed list has already been shown when the drive function starts, and
        // the screen opens in spite of it.
        QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList({QStringLiteral("Ciclo 00012 não cadastrado.")}));
        QVERIFY(!f.cdsCopiaPrato.active());
        // The shared reference must be given back on the failure path too, not just after a good
        // answer.
        QCOMPARE(m_elab->count(), QStringLiteral("netElabCiclo=0"));
        // Day 1 would be valid in a ten-day cycle. Without a list nothing is found, so every day
        // typed is refused rather than let through unchecked.
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), QStringLiteral("1"));
        QCOMPARE(fsm::test::dialogs().lastText(), kIniNExist);
        QVERIFY(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->hasFocus());
        // The refused day is removed before the screen closes; an empty first day can be left
        // without another message.
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo"))->clear();
    });
    QCOMPARE(m_server->methods(), QStringList({kGetDays}));
}

void TestCopiaPratoCiclo::howTheScreenEnded_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("emAberto");
    // Cancel and Esc turn emAberto() false, just as a successful operation does, while closing the
    // window leaves it true.
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("Esc") << "esc" << false;
    QTest::newRow("window closed") << "close" << true;
}

void TestCopiaPratoCiclo::howTheScreenEnded()
{
    QFETCH(QString, how);
    QFETCH(bool, emAberto);
    bool connectedWhileOpen = false;
    open([&](TfrmCopiaPratoCiclo &f) {
        // Taken before the screen is ended, so the test shows a connection that was open and then
        // closed, not one that had never been made.
        connectedWhileOpen = f.netCopiaPrato->Connected();
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(f.sbtCancel, Qt::LeftButton);
        else if (how == QLatin1String("esc"))
            QTest::keyClick(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtIniCiclo")), Qt::Key_Escape);
        else
            f.close();
        QVERIFY(f.isClosed());
    });
    QVERIFY(connectedWhileOpen);
    QVERIFY(pla::frmCopiaPratoCiclo);
    QCOMPARE(pla::frmCopiaPratoCiclo->emAberto(), emAberto);
    // The screen object is still there after closing, but its connection must already be shut in
    // all three cases.
    QVERIFY(!pla::frmCopiaPratoCiclo->netCopiaPrato->Connected());
    QCOMPARE(m_server->openNow(), 0);
}

// Over a real server with the demo data: the dish lands on the weekends of the range only,
// then its percentage is set per weekday on every day that holds it.
void TestCopiaPratoCiclo::realServerCopiesAndSetsPercentages()
{
    // The holder goes before the fake server, as in cleanup(). With m_server null, cleanup() then
    // skips its count of open connections.
    m_elab.reset();
    m_server.reset();   // connections made from here on talk HTTP
    RealServer real;
    QVERIFY2(real.ok(), qPrintable(real.error()));
    // The copy below runs up to day 14, so a cycle with at least 14 days is needed. The ordering
    // makes the choice the same on every run with the same data.
    const auto cycles = real.rows(QStringLiteral("SELECT CDCARDCICLO, CDSERVPADR FROM CARDADIA GROUP BY CDCARDCICLO, "
                                                 "CDSERVPADR HAVING COUNT(*) >= 14 ORDER BY CDCARDCICLO, CDSERVPADR"));
    QVERIFY(!cycles.isEmpty());
    const QString ciclo = cycles.first().at(0).toString();
    const QString padrao = cycles.first().at(1).toString();
    // Dishes of day 001 in sequence order; the first becomes the dish to copy. Day 001 lies
    // outside the range 2 to 14, so the source is not one of the targets.
    const auto source = real.rows(QStringLiteral("SELECT C.CDPRATO, C.CDFILAUXPRAT, C.CDTIPOPRAT, P.NMPRATO, C.NRSEQCARDCICLO "
                                                 "FROM COMPCARDCICLO C JOIN PRATO P ON P.CDFILAUXPRAT = C.CDFILAUXPRAT "
                                                 "AND P.CDPRATO = C.CDPRATO WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? "
                                                 "AND C.NRCARDCICLO = '001' ORDER BY C.NRSEQCARDCICLO"),
                                  {ciclo, padrao});
    QVERIFY(!source.isEmpty());
    const QString prato = source.first().at(0).toString();
    const QString filAux = source.first().at(1).toString();
    const QString tipo = source.first().at(2).toString();
    const int seq = source.first().at(4).toInt();
    // the days that hold the dish in a cell of its type, each with its weekday and percentage
    auto holding = [&] {
        // Keyed by day number as text. Should a day hold the dish in two cells of this type, the
        // later row replaces the earlier one.
        QMap<QString, QPair<int, double>> out;
        const auto r = real.rows(QStringLiteral("SELECT C.NRCARDCICLO, D.NRDIASEMCICLO, C.VRPECONSCARDCICLO FROM COMPCARDCICLO C "
                                                "JOIN CARDADIA D ON D.CDCARDCICLO = C.CDCARDCICLO AND D.CDSERVPADR = C.CDSERVPADR "
                                                "AND D.NRCARDCICLO = C.NRCARDCICLO WHERE C.CDCARDCICLO = ? AND C.CDSERVPADR = ? "
                                                "AND C.CDTIPOPRAT = ? AND C.CDFILAUXPRAT = ? AND C.CDPRATO = ?"),
                                 {ciclo, padrao, tipo, filAux, prato});
        for (const auto &row : r)
            out.insert(row.at(0).toString(), {row.at(1).toInt(), row.at(2).toDouble()});
        return out;
    };
    // Must be read before the screen changes anything: the checks at the end compare against the
    // days that held the dish beforehand.
    const auto before = holding();
    const auto weekdays = real.rows(QStringLiteral("SELECT NRCARDCICLO, NRDIASEMCICLO FROM CARDADIA WHERE CDCARDCICLO = ? "
                                                   "AND CDSERVPADR = ? ORDER BY NRCARDCICLO"), {ciclo, padrao});

    m_elab = std::make_unique<ElabHolder>(ciclo, padrao);
    bool copied = false;
    runModal<TfrmCopiaPratoCiclo>([&] {
        // The opening percentage of 100 differs from the 30 and 70 set later, so a day that the
        // second operation missed would stand out.
        pla::CriaCopiaPratoCiclo(prato, filAux, tipo, source.first().at(3).toString(), ciclo, padrao,
                                 QStringLiteral("001"), seq, 100);
    }, [&](TfrmCopiaPratoCiclo &f) {
        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshPratos")));
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloInicial")), QStringLiteral("2"));
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtCicloFinal")), QStringLiteral("14"));
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaTodos"))->setChecked(false);
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaSabado"))->setChecked(true);
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbDiaDomingo"))->setChecked(true);
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtImportExport->click();
        // Noted between the two operations, so it speaks for the copy alone.
        copied = !f.emAberto();

        f.findChild<fsm::TPageControl *>(QStringLiteral("pgcCopiaPrato"))->setActivePage(f.findChild<QWidget *>(QStringLiteral("tshComensais")));
        // The day fields of this tab stay empty, so the percentages go to the whole cycle and not
        // just to days 2 to 14.
        f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentCons"))->setValue(30);
        f.findChild<fsm::TCheckBox *>(QStringLiteral("chbExcDom"))->setChecked(true);
        f.findChild<fsm::TNumberEdit *>(QStringLiteral("nedPercentConsDom"))->setValue(70);
        fsm::test::dialogs().answer(fsm::mrYes);
        f.sbtImportExport->click();
        f.close();
    });
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({kConfCopia, kCopiaReal, kConfPerc, kPercCopiado}));
    QVERIFY(copied);

    const auto after = holding();
    int added = 0, sundays = 0;
    for (const auto &row : weekdays) {
        const QString day = row.at(0).toString();
        const int n = day.toInt();
        // Weekday 7 is Saturday and 1 is Sunday, the two boxes ticked above. Day 1 is left out
        // even when it is a Sunday, because the range starts at 2.
        const bool weekendInRange = n >= 2 && n <= 14 && (row.at(1).toInt() == 7 || row.at(1).toInt() == 1);
        // Checks both directions: a weekend day in the range must hold the dish now, a day that
        // held it before must still do so, and any other day must not have gained it.
        QCOMPARE(after.contains(day), before.contains(day) || weekendInRange);
        added += after.contains(day) && !before.contains(day);
        sundays += after.contains(day) && after.value(day).first == 1;
        // Covers days that held the dish before the copy as well, since the percentages were set
        // over the whole cycle: 70 on Sundays and 30 on the other days.
        if (after.contains(day))
            QCOMPARE(after.value(day).second, after.value(day).first == 1 ? 70.0 : 30.0);
    }
    // the data exercised both: new weekend days, and Sundays with their own percentage
    QVERIFY(added > 0);
    QVERIFY(sundays > 0);
    // At least one day other than a Sunday holds the dish, so the general 30 was compared too and
    // not just the 70.
    QVERIFY(after.size() > sundays);
    QCOMPARE(m_elab->count(), QStringLiteral("netElabCiclo=0"));
    QVERIFY(!pla::frmCopiaPratoCiclo->netCopiaPrato->Connected());
    // The screen and the holder are released here, while the real server still exists; it goes out
    // of scope at the end of this function, before cleanup() runs.
    pla::LiberaCopiaPratoCiclo();
    m_elab.reset();
}

FSM_TEST_MAIN(TestCopiaPratoCiclo)
#include "tst_cli_pla10120.moc"
