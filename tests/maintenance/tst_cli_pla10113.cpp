// The import screen driven as the editor opens it: the source cycle and pattern, the source
// days, the overlap with the target day and what goes to the server.

#include "maintfixture.h"
#include "realserver.h"

#include "maintenance/cli_pla10113.h"

#include "platform/widgets/edits.h"
#include "platform/widgets/search.h"

#include <QLabel>
#include <QRadioButton>

using namespace mainttest;
using pla::TfrmImpCardCiclo;

namespace {
// Asked before ImpCardCiclo goes out. serverAnswer expects it as the first of two dialogs, and
// after a No it must be the one dialog shown.
const QString kConfImp = QStringLiteral("Confirma importação do cardápio do ciclo no período informado?");

// The patterns of each cycle, as GetServPadr answers them.
QJsonValue servPadr(const FakeServer::Call &c)
{
    // The request is pattern first, then cycle. A pattern of T means no filter, which is what the
    // search button sends; leaving the pattern field sends one padded code such as 00002.
    const QString padrao = c.params.at(0).toString();
    const QString ciclo = c.params.at(1).toString();
    fsm::Packet p;
    // The rows below are positional, so their values must stay in the order in which these fields
    // are added: code, then name.
    p.addField(QStringLiteral("CDPADCICLO"), fsm::FieldType::String, 5);
    p.addField(QStringLiteral("NMPADCICLO"), fsm::FieldType::String, 40);
    QList<QVariantList> rows;
    // Both cycles use the codes 00001 and 00002 but with different names, so a name kept from the
    // previous cycle would show up in a comparison. Another cycle leaves the rows empty.
    if (ciclo == QLatin1String("00012"))
        rows << QVariantList{QStringLiteral("00001"), QStringLiteral("Almoço")}
             << QVariantList{QStringLiteral("00002"), QStringLiteral("Jantar")};
    else if (ciclo == QLatin1String("00001"))
        rows << QVariantList{QStringLiteral("00001"), QStringLiteral("Desjejum")}
             << QVariantList{QStringLiteral("00002"), QStringLiteral("Ceia")};
    // Pattern 00009 of cycle 00012 matches neither row, so the packet goes back with its two
    // fields and no rows. The screen is expected to take that as a pattern not registered.
    for (const QVariantList &r : rows)
        if (padrao == QLatin1String("T") || r.at(0).toString() == padrao)
            p.rows << r;
    return FakeServer::ok(p);
}

// 00012/00001 has 8 days, 00012/00002 6, 00001/00001 5, 00001/00002 none.
QJsonValue nrCardCiclo(const FakeServer::Call &c)
{
    const QString key = c.params.at(0).toString() + QLatin1Char('/') + c.params.at(1).toString();
    // Keyed by cycle and pattern together, since the same pattern code has 8 days in one cycle and
    // 5 in another.
    static const QHash<QString, int> days{{QStringLiteral("00012/00001"), 8}, {QStringLiteral("00012/00002"), 6},
                                          {QStringLiteral("00001/00001"), 5}};
    // A pair missing from the table counts as 0 days. That is how 00001/00002 becomes the source
    // without days that confirmRefuses needs.
    return cycleDays(days.value(key, 0));
}
}

// Each test opens the screen through open(), whose lambda drives it while it is modal; what was
// sent is compared after it has closed. Dialog answers and server answers are queued before the
// click that needs them, because the click does not return until the dialogs are done. A QCOMPARE
// that fails inside the lambda returns from the lambda alone, so the test function goes on, and
// results carried out of it start from values that would fail.
class TestImpCardCiclo : public ToolTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensEmpty();
    void leavingTheCycle_data();
    void leavingTheCycle();
    void leavingThePattern_data();
    void leavingThePattern();
    void patternSearchNeedsACycle();
    void changingTheSourceReloadsTheDays();
    void confirmRefuses_data();
    void confirmRefuses();
    void sentArguments_data();
    void sentArguments();
    void importsIntoTheEditorsCycle();
    void serverAnswer_data();
    void serverAnswer();
    void answeringNoSendsNothing();
    void realServerReplacesTheTargetDays();

private:
    // The cycle and pattern here are the destination, not the source. The defaults, 00012/00001
    // from day 5, are what the overlap cases are worked out against.
    void open(const std::function<void(TfrmImpCardCiclo &)> &drive, int targetDay = 5,
              const QString &ciclo = QStringLiteral("00012"), const QString &padrao = QStringLiteral("00001"))
    {
        runModal<TfrmImpCardCiclo>([&] { pla::CriaImpCardCiclo(ciclo, padrao, targetDay); }, drive);
    }
    // Sets the four source fields without typing in them or leaving them, so Confirm has to do its
    // own padding and look-ups. leavingTheCycle and leavingThePattern cover the other way in,
    // through typeAndLeave.
    static void fill(TfrmImpCardCiclo &f, const QString &ciclo, const QString &padrao, const QString &ini,
                     const QString &fin)
    {
        // the cycle as its field leaves it (a typed cycle is normalised on leaving the field,
        // and a change of the cycle clears the pattern): set it first
        f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(ciclo);
        // May be a short code: a pattern of "1" has to reach the server as 00001, and a first day
        // of "1" as 001.
        f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText(padrao);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"))->setText(ini);
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->setText(fin);
    }
    // Drops the two look-ups, whose number depends on how the source was filled in, so a test can
    // state that the import went out once or not at all.
    QStringList sent() const
    {
        QStringList out;
        for (const QString &m : m_server->methods())
            if (m != QLatin1String("GetServPadr") && m != QLatin1String("GetNrCardCiclo"))
                out << m;
        return out;
    }

};

void TestImpCardCiclo::initTestCase()
{
    // Runs once, before the first test. The cycle names come from here rather than from the
    // server: leavingTheCycle finds "Ciclo Escolar" with no call made.
    createDatabase();
}

void TestImpCardCiclo::init()
{
    // Just the two look-ups get a standing handler. Tests that import over the fake server queue
    // the ImpCardCiclo answer themselves.
    startTest([](FakeServer &server) {
        server.on(QStringLiteral("GetServPadr"), servPadr);
        server.on(QStringLiteral("GetNrCardCiclo"), nrCardCiclo);
    });
}

void TestImpCardCiclo::cleanup()
{
    // The global pointer must be null again once the screen has closed, otherwise the next test
    // would start with a stale form.
    QVERIFY(!pla::frmImpCardCiclo);
    QCOMPARE(fsm::test::dialogs().failures(), QStringList());
    // An answer still queued means that a question the test counted on was never asked.
    QCOMPARE(fsm::test::dialogs().pendingAnswers(), 0);
    checkReleased();
}

void TestImpCardCiclo::opensEmpty()
{
    open([&](TfrmImpCardCiclo &f) {
        // The title names the destination. The source fields checked further down start empty and
        // are not filled from it.
        QCOMPARE(f.windowTitle(), QStringLiteral("Importar Ciclo do Período — Ciclo 00012, Padrão 00001"));
        QCOMPARE(f.screenCode(), QStringLiteral("PLA10113"));
        QCOMPARE(f.stCdCicloDest, QStringLiteral("00012"));
        QCOMPARE(f.stCdPadDest, QStringLiteral("00001"));
        QCOMPARE(f.inNrCicloDest, 5);
        // where the import lands: the editor's cycle and pattern, from its day on
        QCOMPARE(f.findChild<QLabel *>(QStringLiteral("lblDestino"))->text(),
                 QStringLiteral("Destino: ciclo 00012, padrão 00001, a partir do dia 005"));
        QVERIFY(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->text().isEmpty());
        QVERIFY(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text().isEmpty());
        // The first day is preset while the last stays empty, which on Confirm stands for a single
        // day.
        QCOMPARE(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"))->text(), QStringLiteral("001"));
        QVERIFY(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->text().isEmpty());
        QVERIFY(f.findChild<QRadioButton *>(QStringLiteral("rbtAcrescentar"))->isChecked());
        // The mask has four positions although the stored codes have five characters; the field
        // pads on leaving, so 12 becomes 00012.
        QCOMPARE(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->editMask(), QStringLiteral("9999;0; "));
        QCOMPARE(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->editMask(), QStringLiteral("ccccc;0; "));
        // The days belong to a cycle and pattern pair, so nothing can be loaded until both are
        // given.
        QVERIFY(!f.cdsNrCardCiclo.active());
        // a filled source as a user sees it
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("12"));
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), QStringLiteral("1"));
        // The last destination day is the target plus the length of the range less one: 5 + 4 - 1
        // = 8.
        f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin"))->setText(QStringLiteral("004"));
        // days 001 to 004 of the source land on 005 to 008
        QCOMPARE(f.findChild<QLabel *>(QStringLiteral("lblDestino"))->text(),
                 QStringLiteral("Destino: ciclo 00012, padrão 00001, dias 005 a 008"));
        fsm::test::keepShot(f, QStringLiteral("cli_pla10113"));
    });
    // nothing is asked of the server before the user gives a source
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetServPadr"), QStringLiteral("GetNrCardCiclo")}));
}

void TestImpCardCiclo::leavingTheCycle_data()
{
    // An empty message column means that leaving the field must raise no dialog.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("padded and named") << "12" << "00012" << "Ciclo Escolar" << "";
    // The refused code stays in the field, padded to 00007, so the user can correct it; just the
    // name is blank.
    QTest::newRow("not registered") << "7" << "00007" << "" << "Ciclo não cadastrado.";
    // Leaving the field empty is accepted. The cycle becomes compulsory on Confirm, as the "no
    // cycle" row of confirmRefuses shows.
    QTest::newRow("left empty") << "" << "" << "" << "";
}

void TestImpCardCiclo::leavingTheCycle()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, name);
    QFETCH(QString, message);
    open([&](TfrmImpCardCiclo &f) {
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), typed);
        QCOMPARE(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->text(), shown);
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->text(), name);
        if (message.isEmpty()) {
            QCOMPARE(fsm::test::dialogs().count(), 0);
        } else {
            QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList({message}));
            // After the error the focus is back in the cycle field, although typeAndLeave had
            // moved it on.
            QCOMPARE(focusedName(), QStringLiteral("medCdCiclo"));
        }
    });
    // The cycle is checked without the server, for known and unknown codes alike.
    QCOMPARE(m_server->calls().size(), 0);
}

void TestImpCardCiclo::leavingThePattern_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    // "Jantar" is the name of 00002 under cycle 00012; under 00001 the same code would give
    // "Ceia".
    QTest::newRow("padded and named") << "2" << "00002" << "Jantar" << "";
    QTest::newRow("not a pattern of the cycle") << "9" << "00009" << "" << "Padrão de ciclo não cadastrado.";
}

void TestImpCardCiclo::leavingThePattern()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, name);
    QFETCH(QString, message);
    open([&](TfrmImpCardCiclo &f) {
        // The cycle has to be left first: the pattern is looked up within it, and changing it
        // later would clear the pattern.
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("12"));
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), typed);
        QCOMPARE(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text(), shown);
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text(), name);
        if (message.isEmpty()) {
            QCOMPARE(fsm::test::dialogs().count(), 0);
        } else {
            QCOMPARE(fsm::test::dialogs().texts(fsm::MsgKind::Error), QStringList({message}));
            QCOMPARE(focusedName(), QStringLiteral("medPadServ"));
        }
    });
    // Taken after the screen has closed. It must be checked for presence before its parameters are
    // read, as the look-up might not have been sent.
    const auto call = m_server->lastCall(QStringLiteral("GetServPadr"));
    QVERIFY(call);
    // The padded code is sent, not the typed one: "2" gives 00002 with cycle 00012. The unknown
    // 00009 is sent too, since the server decides whether it exists.
    QCOMPARE(call->params, QJsonArray({shown, QStringLiteral("00012")}));
}

void TestImpCardCiclo::patternSearchNeedsACycle()
{
    open([&](TfrmImpCardCiclo &f) {
        // With no cycle the click must end in the message and not open the list; no modal is
        // scripted for it.
        QTest::mouseClick(f.findChild<fsm::TBtnPesquisa *>(QStringLiteral("btpServico")), Qt::LeftButton);
        QCOMPARE(fsm::test::dialogs().texts(), QStringList({QStringLiteral("Ciclo deve ser informado.")}));
        QCOMPARE(focusedName(), QStringLiteral("medCdCiclo"));
        // with a cycle the list holds all its patterns; the pick fills code and name
        f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(QStringLiteral("00012"));
        // Scripted before the click because the list runs modally inside it. A wrong dialog or a
        // wrong number of rows is rejected, which leaves the pattern empty and makes the
        // comparison after the click fail.
        fsm::test::dialogs().modal([](QDialog &d) {
            auto *list = qobject_cast<fsm::TfrmPesquisa *>(&d);
            if (!list || list->visibleCount() != 2)
                return int(QDialog::Rejected);
            // Positions count from 0, so 1 is the second row, 00002 Jantar.
            list->setCurrentDataSetRow(1);
            list->choose();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(f.findChild<fsm::TBtnPesquisa *>(QStringLiteral("btpServico")), Qt::LeftButton);
        QCOMPARE(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text(), QStringLiteral("00002"));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text(), QStringLiteral("Jantar"));
    });
    // One call for two clicks: the first, made without a cycle, never reached the server.
    QCOMPARE(m_server->methods(), QStringList({QStringLiteral("GetServPadr")}));
    QCOMPARE(m_server->calls().at(0).params, QJsonArray({QStringLiteral("T"), QStringLiteral("00012")}));
}

void TestImpCardCiclo::changingTheSourceReloadsTheDays()
{
    open([&](TfrmImpCardCiclo &f) {
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("12"));
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), QStringLiteral("1"));
        // Tab from the pattern entered the day group: the days of 00012/00001
        QTRY_VERIFY(f.cdsNrCardCiclo.active());
        // Eight is the count for 00012/00001 in nrCardCiclo. The wait just before is needed
        // because the days may arrive after typeAndLeave has returned.
        QCOMPARE(f.cdsNrCardCiclo.recordCount(), 8);

        // A new cycle makes the pattern and the loaded days meaningless, so both must go, along
        // with the pattern's name. Days left open here would let a range be checked against the
        // wrong source.
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QStringLiteral("1"));
        QCOMPARE(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->text(), QStringLiteral("00001"));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->text(), QStringLiteral("Ciclo Primavera 28 dias"));
        QVERIFY(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->text().isEmpty());
        QVERIFY(f.findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->text().isEmpty());
        QVERIFY(!f.cdsNrCardCiclo.active());

        // The same pattern code as before, but under the new cycle. Getting 5 days instead of 8
        // shows that they were loaded again rather than reused.
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), QStringLiteral("1"));
        QTRY_VERIFY(f.cdsNrCardCiclo.active());
        QCOMPARE(f.cdsNrCardCiclo.recordCount(), 5);
    });
    // Collects the day requests in order. There must be exactly one per source pair, with the
    // cycle before the pattern, so a reload while the pattern is empty would fail here too.
    QList<QJsonArray> loads;
    for (const auto &c : m_server->callsOf(QStringLiteral("GetNrCardCiclo")))
        loads << c.params;
    QCOMPARE(loads, QList<QJsonArray>({QJsonArray({QStringLiteral("00012"), QStringLiteral("00001")}),
                                       QJsonArray({QStringLiteral("00001"), QStringLiteral("00001")})}));
}

void TestImpCardCiclo::confirmRefuses_data()
{
    // The rows follow the order in which Confirm checks. Several break more than one rule, and the
    // message expected is that of the first one checked.
    QTest::addColumn<QString>("ciclo");
    QTest::addColumn<QString>("padrao");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // The pattern is missing as well, but the cycle is reported first.
    QTest::newRow("no cycle") << "" << "" << "001" << "" << 5 << "Ciclo deve ser informado." << "medCdCiclo";
    // Set without leaving the field, so Confirm itself has to look the cycle up.
    QTest::newRow("unknown cycle") << "0044" << "" << "001" << "" << 5 << "Ciclo não cadastrado." << "medCdCiclo";
    QTest::newRow("no pattern") << "00012" << "" << "001" << "" << 5 << "Padrão de ciclo deve ser informado."
                                << "medPadServ";
    QTest::newRow("first day empty") << "00012" << "00002" << "" << "" << 5 << "Ciclo inicial deve ser informado."
                                     << "edtNrCardCicloIni";
    // 00012/00002 has 6 days, so 7 is the first number past its end.
    QTest::newRow("first day missing") << "00012" << "00002" << "7" << "" << 5 << "Ciclo inicial não existe."
                                       << "edtNrCardCicloIni";
    // With 0 days any first day would be missing, yet the message is about the source and the
    // focus goes to the pattern, where the user can mend it.
    QTest::newRow("source pattern without days") << "00001" << "00002" << "001" << "" << 5
                                                 << "O ciclo de origem não tem dias gerados para o padrão de ciclo informado."
                                                 << "medPadServ";
    // The first day exists and the last, 7, is past the 6 days, so the last day's field gets the
    // focus.
    QTest::newRow("last day missing") << "00012" << "00002" << "001" << "7" << 5 << "Ciclo final não existe."
                                      << "edtNrCardCicloFin";
    // Both days exist, so it is their order that is refused: 4 is after 2. The source is another
    // pattern than the destination, which keeps the overlap rule out of it.
    QTest::newRow("last before first") << "00012" << "00002" << "004" << "002" << 5
                                       << "Ciclo inicial deve ser menor que o ciclo final." << "edtNrCardCicloIni";
    // Source and destination are the same cycle and pattern and 3 <= 5 <= 7, so the target day
    // would be copied from inside the range.
    QTest::newRow("range holds the target day") << "00012" << "00001" << "003" << "007" << 5
                                                << "Intervalo informado não pode compreender o Nº. do Ciclo de destino."
                                                << "edtNrCardCicloIni";
    // The lower bound counts as inside: 5 <= 5 <= 8. The pattern is given as "1", so it has to be
    // padded before it is compared with 00001, or the overlap would be missed.
    QTest::newRow("range starts on the target day") << "00012" << "1" << "005" << "008" << 5
                                                    << "Intervalo informado não pode compreender o Nº. do Ciclo de destino."
                                                    << "edtNrCardCicloIni";
    // An empty last day takes the value of the first, so the range is 5 to 5 and still holds the
    // target.
    QTest::newRow("one day on the target day") << "00012" << "00001" << "5" << "" << 5
                                               << "Intervalo informado não pode compreender o Nº. do Ciclo de destino."
                                               << "edtNrCardCicloIni";
}

void TestImpCardCiclo::confirmRefuses()
{
    QFETCH(QString, ciclo);
    QFETCH(QString, padrao);
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(int, target);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    open([&](TfrmImpCardCiclo &f) {
        fill(f, ciclo, padrao, ini, fin);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // Exactly one dialog: the refusal comes before the confirmation question, which is never
        // asked.
        QCOMPARE(fsm::test::dialogs().texts(), QStringList({message}));
        QCOMPARE(focusedName(), focus);
        QVERIFY(!f.isClosed());
    }, target);
    QCOMPARE(sent(), QStringList());
}

void TestImpCardCiclo::sentArguments_data()
{
    QTest::addColumn<QString>("ciclo");
    QTest::addColumn<QString>("padrao");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<bool>("sobrepor");
    QTest::addColumn<QJsonArray>("params");

    // The order is source cycle and pattern, destination cycle and pattern, first and last day,
    // target day, mode. The days are three-character text while the target day is a number. A goes
    // with the preset rbtAcrescentar, S with rbtSobrepor. Day 6 is the nearest first day after the
    // target.
    QTest::newRow("after the target day") << "00012" << "00001" << "006" << "008" << false
        << QJsonArray{"00012", "00001", "00012", "00001", "006", "008", 5, "A"};
    // The range ends on day 4, the last one clear of target 5. It is the source range that must
    // avoid the target, not the days 5 to 8 it lands on.
    QTest::newRow("before the target day, replacing") << "00012" << "00001" << "1" << "4" << true
        << QJsonArray{"00012", "00001", "00012", "00001", "001", "004", 5, "S"};
    // The empty last day is sent as the first, 003 to 003, and never as an empty text.
    QTest::newRow("last day empty: one day") << "00012" << "00001" << "3" << "" << false
        << QJsonArray{"00012", "00001", "00012", "00001", "003", "003", 5, "A"};
    // 3 to 6 holds day 5, but of pattern 00002. The overlap rule applies when cycle and pattern
    // both match the destination.
    QTest::newRow("other pattern over the target day") << "00012" << "00002" << "003" << "006" << false
        << QJsonArray{"00012", "00002", "00012", "00001", "003", "006", 5, "A"};
    // The range takes the whole source, whose last day is 5, and holds the target day number; it
    // passes because the cycle is another one.
    QTest::newRow("other cycle over the target day, typed short") << "00001" << "1" << "1" << "5" << false
        << QJsonArray{"00001", "00001", "00012", "00001", "001", "005", 5, "A"};
}

void TestImpCardCiclo::sentArguments()
{
    QFETCH(QString, ciclo);
    QFETCH(QString, padrao);
    QFETCH(QString, ini);
    QFETCH(QString, fin);
    QFETCH(bool, sobrepor);
    QFETCH(QJsonArray, params);
    m_server->answer(QStringLiteral("ImpCardCiclo"), QStringLiteral("OK"));
    open([&](TfrmImpCardCiclo &f) {
        fill(f, ciclo, padrao, ini, fin);
        // The other rows leave the choice alone, which also checks that A is what goes out by
        // default.
        if (sobrepor)
            f.findChild<QRadioButton *>(QStringLiteral("rbtSobrepor"))->setChecked(true);
        // Queued before the click, since the question is asked and answered while the click is
        // being handled.
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
    });
    QCOMPARE(sent(), QStringList({QStringLiteral("ImpCardCiclo")}));
    QCOMPARE(m_server->lastCall(QStringLiteral("ImpCardCiclo"))->params, params);
}

// The target is the editor's cycle and pattern, whatever the elaboration screen shows now.
void TestImpCardCiclo::importsIntoTheEditorsCycle()
{
    // Reset on its own first: a plain assignment would build the new holder while the old one
    // still existed.
    m_elab.reset();   // the elaboration screen has moved on to cycle 00001 since
    m_elab = std::make_unique<ElabHolder>(QStringLiteral("00001"), QStringLiteral("00001"));
    m_server->answer(QStringLiteral("ImpCardCiclo"), QStringLiteral("OK"));
    // Copied out of the lambda because the form is gone once open() returns.
    QString title;
    open([&](TfrmImpCardCiclo &f) {
        title = f.windowTitle();
        fill(f, QStringLiteral("00012"), QStringLiteral("00001"), QStringLiteral("001"), QStringLiteral("003"));
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
    }, 5, QStringLiteral("00003"), QStringLiteral("00002"));
    QCOMPARE(title, QStringLiteral("Importar Ciclo do Período — Ciclo 00003, Padrão 00002"));
    QCOMPARE(sent(), QStringList({QStringLiteral("ImpCardCiclo")}));
    // The third and fourth values, 00003 and 00002, come from the arguments given to open(), not
    // from the 00001/00001 of the elaboration screen. The array stands in parentheses because the
    // macro would otherwise split it at its commas.
    QCOMPARE(m_server->lastCall(QStringLiteral("ImpCardCiclo"))->params,
             (QJsonArray{"00012", "00001", "00003", "00002", "001", "003", 5, "A"}));
}

void TestImpCardCiclo::serverAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("closes");

    // OK is the one answer among these rows that closes the screen, and its message is information
    // rather than an error.
    QTest::newRow("done") << "OK" << "Operação concluída com sucesso." << true;
    QTest::newRow("past the last day") << "PerOri_Maior" << "Período informado ultrapassa o último Nº. do Ciclo." << false;
    QTest::newRow("nothing compatible") << "N_Insert"
        << "Ciclo de origem informado não possui prato ou tipo de prato compatível com o ciclo de destino." << false;
    // An answer that is not one of the known codes is shown to the user word for word.
    QTest::newRow("other text") << "Ciclo de destino em uso por outro operador."
                                << "Ciclo de destino em uso por outro operador." << false;
}

void TestImpCardCiclo::serverAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    QFETCH(bool, closes);
    m_server->answer(QStringLiteral("ImpCardCiclo"), answer);
    bool closed = false;
    open([&](TfrmImpCardCiclo &f) {
        // Days 1 and 2 of another pattern than the destination's, so no local check stops the
        // import and the server's answer decides.
        fill(f, QStringLiteral("00012"), QStringLiteral("00002"), QStringLiteral("001"), QStringLiteral("002"));
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        // Read while the form still exists. After a refusal the screen must stay open, so that the
        // user can change the range and try again.
        closed = f.isClosed() && f.isConfirmed();
    });
    const auto s = fsm::test::dialogs().shown();
    // Checked before at(0) and at(1) are used, which need both entries to be there.
    QCOMPARE(s.size(), 2);
    QCOMPARE(s.at(0).text, kConfImp);
    QCOMPARE(s.at(1).text, shown);
    QCOMPARE(s.at(1).kind, closes ? fsm::MsgKind::Information : fsm::MsgKind::Error);
    QCOMPARE(closed, closes);
}

void TestImpCardCiclo::answeringNoSendsNothing()
{
    // Starts false, so a lambda that gives up early fails the check after open() instead of
    // passing unnoticed.
    bool open_ = false;
    open([&](TfrmImpCardCiclo &f) {
        fill(f, QStringLiteral("00012"), QStringLiteral("00002"), QStringLiteral("001"), QString());
        fsm::test::dialogs().answer(fsm::mrNo);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
        open_ = !f.isClosed();
        QCOMPARE(m_elab.get()->count(), QStringLiteral("netElabCiclo=0"));
    });
    QVERIFY(open_);
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({kConfImp}));
    QCOMPARE(sent(), QStringList());
}

// Over a real server with the demo data: the cycle's own days 1 and 2 replace days 4 and 5.
void TestImpCardCiclo::realServerReplacesTheTargetDays()
{
    // The holder made for the fake server goes first; a new one is made once the real server is
    // running.
    m_elab.reset();
    m_server.reset();   // connections made from here on talk HTTP
    RealServer real;
    QVERIFY2(real.ok(), qPrintable(real.error()));
    // Six days are needed: 1 and 2 as source, 4 and 5 as destination, and 6 to show that nothing
    // beyond was touched. The ordering makes the first pair the same on each run.
    const auto cycles = real.rows(QStringLiteral("SELECT D.CDCARDCICLO, D.CDSERVPADR FROM CARDADIA D "
                                                 "GROUP BY D.CDCARDCICLO, D.CDSERVPADR HAVING COUNT(*) >= 6 "
                                                 "ORDER BY D.CDCARDCICLO, D.CDSERVPADR"));
    QVERIFY(!cycles.isEmpty());
    const QString ciclo = cycles.first().at(0).toString();
    const QString padrao = cycles.first().at(1).toString();
    // Gives a day's dishes as "order:dish" texts in a fixed order, so two days can be compared as
    // plain lists. The day is bound as three-character text, like 001.
    auto dishes = [&](const char *day) {
        QStringList out;
        for (const auto &r : real.rows(QStringLiteral("SELECT NRORDCNFCICLO, CDPRATO FROM COMPCARDCICLO WHERE CDCARDCICLO = ? "
                                                      "AND CDSERVPADR = ? AND NRCARDCICLO = ? ORDER BY NRORDCNFCICLO, CDPRATO"),
                                       {ciclo, padrao, QString::fromLatin1(day)}))
            out << r.at(0).toString() + QLatin1Char(':') + r.at(1).toString();
        return out;
    };
    // Read before the import, as the later comparisons need the state the tables had then.
    const QStringList day1 = dishes("001"), day2 = dishes("002"), day6 = dishes("006");
    // With an empty source day, finding day 004 equal to it would say nothing about dishes having
    // been copied.
    QVERIFY(!day1.isEmpty());

    m_elab = std::make_unique<ElabHolder>(ciclo, padrao);
    open([&](TfrmImpCardCiclo &f) {
        // Going through a number drops the leading zeros, for example 00012 to 12, so the field
        // has to pad the code again.
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo")), QString::number(ciclo.toInt()));   // as a user types it
        typeAndLeave(f.findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ")), padrao);
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni")), QStringLiteral("1"));
        // Source and destination are the same cycle and pattern, which is allowed since 1 to 2
        // does not hold the target, 4. The two days land on 4 and 4 + 2 - 1 = 5.
        typeAndLeave(f.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloFin")), QStringLiteral("2"));
        // Replacing is chosen because days 004 and 005 must end up equal to the source days, not
        // merely contain their dishes.
        f.findChild<QRadioButton *>(QStringLiteral("rbtSobrepor"))->setChecked(true);
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::mouseClick(f.sbtConfirma, Qt::LeftButton);
    }, 4, ciclo, padrao);
    QCOMPARE(fsm::test::dialogs().texts(), QStringList({kConfImp, QStringLiteral("Operação concluída com sucesso.")}));
    QCOMPARE(dishes("004"), day1);
    QCOMPARE(dishes("005"), day2);
    // Day 006 follows directly after the two replaced days and must be as it was.
    QCOMPARE(dishes("006"), day6);
    QCOMPARE(m_elab->count(), QStringLiteral("netElabCiclo=0"));
    // Released here because the holder is a member and would outlive the local server it was
    // opened against.
    m_elab.reset();
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included after it.
FSM_TEST_MAIN(TestImpCardCiclo)
#include "tst_cli_pla10113.moc"
