// The update-log report: the rows of its list number read from the database, the preview
// on opening when there are rows, none when there are not.

#include "maintfixture.h"

#include "maintenance/cli_pla10116.h"

#include "platform/services/busy.h"
#include "platform/widgets/dbgrid.h"
#include "platform/net/query.h"
#include "platform/report/report.h"

#include <QPdfWriter>
#include <QPrintPreviewDialog>

using namespace mainttest;
using pla::TfrmLogAtuCiclo;

// Both tests follow one pattern: they queue scripts for the modal screens, call CriaLogCardCiclo,
// and check the results once it returns. The scripts run inside that call, so they copy what they
// see into locals captured by reference. The checks use only those locals, since cleanup expects
// frmLogAtuCiclo to be null again by then.
class TestLogAtuCiclo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensWithItsListAndPreviews();
    void emptyListOpensNoPreview();

private:
    QTemporaryDir m_dir;
    QString m_database;
};

void TestLogAtuCiclo::initTestCase()
{
    // Built once and shared by both tests. init only logs in against it again, so a test that
    // wrote to it would change what the next one reads.
    m_database = createLookupDatabase(m_dir.path());
}

void TestLogAtuCiclo::init()
{
    loggedInContext(m_database);
    fsm::test::dialogs().reset();
}

void TestLogAtuCiclo::cleanup()
{
    QVERIFY(!pla::frmLogAtuCiclo);
    QCOMPARE(fsm::test::dialogs().failures(), QStringList());
    // A script still waiting means that a screen the test expected never opened.
    QCOMPARE(fsm::test::dialogs().pendingModals(), 0);
    QVERIFY(!fsm::isShowAviActive());
}

void TestLogAtuCiclo::opensWithItsListAndPreviews()
{
    QStringList rows;
    QString preview;
    int pages = 0;
    QString parameter;
    QString screen;
    bool onSource = false, firstActivationDone = false;
    int gridRows = 0;
    // Scripts are taken in the order the screens open: the log first, the preview second. The
    // preview opens inside log->show() below, while this script is still running, so its own
    // script has to be queued before CriaLogCardCiclo is called.
    fsm::test::dialogs().modal([&](QDialog &d) {
        auto *log = qobject_cast<TfrmLogAtuCiclo *>(&d);
        if (!log)
            return int(QDialog::Rejected);
        log->resize(820, 300);
        log->show();   // the first activation reads the log and previews it
        // The rows are read only after show(), because the first activation is what fills the data
        // set.
        fsm::DataSet &ds = log->qryLogAtuCiclo->dataSet();
        for (int r = 0; r < ds.recordCount(); ++r)
            rows << QStringList{ds.displayTextAt(r, ds.fieldIndex(QStringLiteral("CDFILIAL"))),
                                ds.displayTextAt(r, ds.fieldIndex(QStringLiteral("NMFILIAL"))),
                                ds.displayTextAt(r, ds.fieldIndex(QStringLiteral("DTCARDAPIO")))}
                        .join(QLatin1Char(' '));
        parameter = log->qryLogAtuCiclo->ParamByName(QStringLiteral("P_NRLISTA")).AsString();
        // Compares addresses: the data source must point at this very data set, not at one with
        // equal rows.
        onSource = log->dtsPadrao->dataSet() == &ds;
        gridRows = log->findChild<fsm::TDBGrid *>(QStringLiteral("dbgLog"))->model()->rowCount();
        screen = log->screenCode() + QLatin1Char(' ') + log->windowTitle();
        firstActivationDone = !log->boPrimAtiv;
        // what the preview prints (kept when FSM_SHOTS asks)
        const QString kept = fsm::test::shotPath(QStringLiteral("cli_pla10116.pdf"));
        QPdfWriter pdf(kept.isEmpty() ? m_dir.filePath(QStringLiteral("cli_pla10116.pdf")) : kept);
        pages = log->rpddPadrao->render(pdf);
        fsm::test::keepShot(*log, QStringLiteral("cli_pla10116"));
        return int(QDialog::Rejected);
    });
    fsm::test::dialogs().modal([&](QDialog &d) {
        // Another kind of dialog is recorded as "other", so the title check fails visibly.
        preview = qobject_cast<QPrintPreviewDialog *>(&d) ? d.windowTitle() : QStringLiteral("other");
        return int(QDialog::Rejected);
    });
    pla::CriaLogCardCiclo(QStringLiteral("0000000041"));

    QCOMPARE(parameter, QStringLiteral("0000000041"));
    // the rows of that list only, in their order
    QCOMPARE(rows, QStringList({QStringLiteral("0002 Hospital Santa Luzia 01/03/2027"),
                                QStringLiteral("0001 Cozinha Central 02/03/2027")}));
    QCOMPARE(preview, QStringLiteral("Log Atualização Ciclo de Cardápio"));
    QCOMPARE(pages, 1);
    QVERIFY(onSource);
    QCOMPARE(gridRows, 2);
    QCOMPARE(screen, QStringLiteral("PLA10116 Log Atualização Ciclo de Cardápio"));
    QVERIFY(firstActivationDone);
}

void TestLogAtuCiclo::emptyListOpensNoPreview()
{
    // Starts at -1 so that a script that never ran, or met another screen, cannot pass for a count
    // of 0.
    int rows = -1;
    fsm::test::dialogs().modal([&](QDialog &d) {
        auto *log = qobject_cast<TfrmLogAtuCiclo *>(&d);
        if (!log)
            return int(QDialog::Rejected);
        log->show();
        rows = log->qryLogAtuCiclo->dataSet().recordCount();
        return int(QDialog::Rejected);
    });
    // a preview would be a modal screen without a script: cleanup reports it
    pla::CriaLogCardCiclo(QStringLiteral("0000000077"));
    QCOMPARE(rows, 0);
    QCOMPARE(fsm::test::dialogs().modalsShown().size(), 1);
}

FSM_TEST_MAIN(TestLogAtuCiclo)
#include "tst_cli_pla10116.moc"
