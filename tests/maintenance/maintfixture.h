#pragma once
// What the maintenance tool tests share: a small lookup database, the context of a logged-in
// operator, an elaboration screen holding the module's context (cycle 00012, pattern 00001)
// and its shared connection, the recording server, cycle-day packets, and running a tool's
// modal screen under a script.

#include "support/fakeserver.h"
#include "support/lookupdb.h"
#include "support/testmain.h"

#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"

#include "core/packet.h"
#include "platform/services/context.h"
#include "platform/net/query.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace mainttest {

using fsm::test::FakeServer;

// Cycles 00001 and 00012; branches 0001, 0002, 0003 and 0007; the update log table.
inline QString createLookupDatabase(const QString &folder)
{
    return fsm::test::createLookupDatabase(folder, {
        "CREATE TABLE CARDCICLO (CDCARDCICLO CHAR(5) PRIMARY KEY, NMCARDCICLO VARCHAR(40))",
        "INSERT INTO CARDCICLO VALUES ('00001', 'Ciclo Primavera 28 dias')",
        "INSERT INTO CARDCICLO VALUES ('00012', 'Ciclo Escolar')",
        "CREATE TABLE FILIAL (CDFILIAL CHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30))",
        "INSERT INTO FILIAL VALUES ('0003', 'Restaurante Industrial')",
        "INSERT INTO FILIAL VALUES ('0001', 'Cozinha Central')",
        "INSERT INTO FILIAL VALUES ('0002', 'Hospital Santa Luzia')",
        "CREATE TABLE LOGATUCICLO (NRLISTA VARCHAR(10) NOT NULL, NRSEQLOG INTEGER NOT NULL, CDFILIAL VARCHAR(4), "
        " CDSERVFILI VARCHAR(5), DTCARDAPIO DATE, DSLOG VARCHAR(255) NOT NULL, CDOPERADOR VARCHAR(12), "
        " DTULTATU TIMESTAMP, PRIMARY KEY (NRLISTA, NRSEQLOG))",
        "INSERT INTO LOGATUCICLO VALUES ('0000000041', 1, '0002', '00003', '2027-03-01', "
        " 'Serviço sem ciclo vigente na data.', 'DIETISTA', '2027-01-10 10:00:00')",
        "INSERT INTO LOGATUCICLO VALUES ('0000000041', 2, '0001', '00001', '2027-03-02', "
        " 'Cardápio do dia já liberado; mantido.', 'DIETISTA', '2027-01-10 10:00:00')",
        "INSERT INTO LOGATUCICLO VALUES ('0000000099', 1, '0003', '00001', '2027-03-05', "
        " 'Outra lista.', 'DIETISTA', '2027-01-10 10:00:00')",
    });
}

inline void loggedInContext(const QString &databaseUrl)
{
    fsm::test::loggedInContext(databaseUrl);
}

// A GetNrCardCiclo answer: days "001" … n, the first on the given weekday (1 = Sunday).
inline QJsonValue cycleDays(int n, int firstWeekday = 1)
{
    fsm::Packet p;
    p.addField(QStringLiteral("NRCARDCICLO"), fsm::FieldType::String, 3);
    p.addField(QStringLiteral("NRDIASEMCICLO"), fsm::FieldType::Float);
    for (int d = 1; d <= n; ++d)
        p.rows.append({QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')), double((firstWeekday - 1 + d - 1) % 7 + 1)});
    return FakeServer::ok(p);
}

using fsm::test::countLine;

// The elaboration screen as the tools read it: never shown, its fields filled.
class ElabHolder {
public:
    ElabHolder(const QString &ciclo = QStringLiteral("00012"), const QString &padrao = QStringLiteral("00001"))
        : m_elab(std::make_unique<pla::TfrmElabCiclo>())
    {
        pla::frmElabCiclo = m_elab.get();
        pla::boElabCriado = true;
        m_elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText(ciclo);
        m_elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText(padrao);
        m_elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->setText(QStringLiteral("Ciclo Escolar"));
        m_elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->setText(QStringLiteral("Almoço"));
    }
    ~ElabHolder()
    {
        m_elab.reset();
        pla::frmElabCiclo = nullptr;
        pla::boElabCriado = false;
    }
    pla::TfrmElabCiclo *operator->() const { return m_elab.get(); }
    pla::TfrmElabCiclo *get() const { return m_elab.get(); }
    // the shared count of netElabCiclo: "" before any reference, else "netElabCiclo=<n>"
    QString count() const { return countLine(m_elab->stlConexoes, QStringLiteral("netElabCiclo")); }
private:
    std::unique_ptr<pla::TfrmElabCiclo> m_elab;
};

// The base of the tool tests: the lookup database (made once, in initTestCase) and, for
// each test, the logged-in context, a new recording server and a new elaboration screen.
class ToolTest : public QObject {
protected:
    void createDatabase() { m_database = createLookupDatabase(m_dir.path()); }

    // From init(): script gives the server its answers before the elaboration screen is made.
    void startTest(const std::function<void(FakeServer &)> &script = {})
    {
        loggedInContext(m_database);
        m_elab.reset();    // a failed test's cleanup may have stopped early
        m_server.reset();
        m_server = std::make_unique<FakeServer>();
        if (script)
            script(*m_server);
        m_elab = std::make_unique<ElabHolder>();
        fsm::test::dialogs().reset();
    }

    // From cleanup(): every reference taken was released, nothing is left connected.
    void checkReleased()
    {
        if (m_server)
            QCOMPARE(m_server->openNow(), 0);
        if (m_elab)
            QVERIFY(m_elab->count().isEmpty() || m_elab->count() == QLatin1String("netElabCiclo=0"));
    }

    QTemporaryDir m_dir;
    QString m_database;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<ElabHolder> m_elab;
};

// Runs an opener whose modal screen the test drives: the script gets the screen shown and
// active, and the screen's own result (the mark it closed with) is the modal's answer.
template <typename Screen>
void runModal(const std::function<void()> &opener, const std::function<void(Screen &)> &drive)
{
    bool driven = false;
    fsm::test::dialogs().modal([&](QDialog &d) {
        auto *screen = qobject_cast<Screen *>(&d);
        if (!screen) {
            qWarning("unexpected modal screen %s", d.metaObject()->className());
            return int(QDialog::Rejected);
        }
        screen->show();
        if (!QTest::qWaitForWindowActive(screen))
            qWarning("the modal screen did not become active");
        driven = true;
        drive(*screen);
        return screen->isConfirmed() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    opener();
    QVERIFY2(driven, "the opener showed no modal screen");
}

inline void focusOn(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w->hasFocus());
}

// Focus, type, leave with Tab (which runs the field's exit handling).
inline void typeAndLeave(QWidget *w, const QString &text)
{
    focusOn(w);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Tab);
}

inline QString focusedName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

} // namespace mainttest
