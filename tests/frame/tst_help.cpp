// The module's user guide: every screen's help context has its page, every image and link a
// page names is shipped, F1 opens the page of the screen in front and Ajuda keeps its state.

#include "support/testmain.h"

#include "cost/cli_pla10118.h"
#include "dayimport/cli_pla10119.h"
#include "dish/cli_pla10111.h"
#include "dish/cli_pla10117.h"
#include "dishcopy/cli_pla10120.h"
#include "editor/cli_pla10101.h"
#include "editor/cli_pla10114.h"
#include "elaboration/cli_pla10100.h"
#include "maintenance/cli_pla10112.h"
#include "maintenance/cli_pla10113.h"
#include "maintenance/cli_pla10115.h"
#include "maintenance/cli_pla10116.h"
#include "nutrition/cli_pla10121.h"

#include "platform/services/forms.h"
#include "platform/services/help.h"
#include "platform/widgets/basescreens.h"
#include "platform/widgets/edits.h"

#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolButton>

namespace {

// The module's screens, each made as its opener makes it (without showing it).
using Maker = std::function<QWidget *()>;

// The help context and screen code of a screen, as the help reads them.
int contextOf(QWidget *w, QString *code)
{
    return fsm::HelpContextOf(w, code);
}

QString resourceOf(const QUrl &page)
{
    return QLatin1Char(':') + page.path();
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void everyScreenHasItsPage_data();
    void everyScreenHasItsPage();
    void everyImageAndLinkOfAPageIsShipped();
    void f1OpensThePageOfTheScreenInFront();
    void ajudaKeepsItsStateAndOpensThePage();
};

void TestHelp::everyScreenHasItsPage_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<int>("context");
    QTest::newRow("elaboration") << Maker([] { return new pla::TfrmElabCiclo; }) << 12300100;
    QTest::newRow("editor") << Maker([] { return new pla::TfrmCicloCard; }) << 12300101;
    QTest::newRow("view chooser") << Maker([] { return new pla::TfrmVisua; }) << 12300114;
    QTest::newRow("dish dialog") << Maker([] { return new pla::TfrmDadosPrato; }) << 12300115;
    QTest::newRow("dish search") << Maker([] { return new pla::TfrmProcPrato; }) << 12300117;
    QTest::newRow("delete") << Maker([] { return new pla::TfrmExcluirCardCiclo; }) << 12300103;
    QTest::newRow("cycle import") << Maker([] { return new pla::TfrmImpCardCiclo; }) << 12300103;
    QTest::newRow("cost analysis") << Maker([] { return new pla::TfrmAnaliseCusto; }) << 12300118;
    QTest::newRow("day import") << Maker([] { return new pla::TfrmImportacaoCardapio; }) << 12300119;
    QTest::newRow("dish copy") << Maker([] { return new pla::TfrmCopiaPratoCiclo; }) << 12300120;
    QTest::newRow("nutrition targets") << Maker([] { return new pla::TfrmMetaNutri(QStringLiteral("00001")); }) << 12300121;
    QTest::newRow("update") << Maker([] { return new pla::TfrmAtuaCard; }) << 12300122;
    QTest::newRow("update log") << Maker([] { return new pla::TfrmLogAtuCiclo; }) << 12300123;
}

void TestHelp::everyScreenHasItsPage()
{
    QFETCH(Maker, make);
    QFETCH(int, context);
    std::unique_ptr<QWidget> screen(make());
    QString code;
    QCOMPARE(contextOf(screen.get(), &code), context);
    const QUrl page = fsm::HelpPage(context);
    QVERIFY2(!page.isEmpty(), qPrintable(QStringLiteral("no page for %1").arg(context)));
    QFile f(resourceOf(page));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(resourceOf(page)));
    const QString html = QString::fromUtf8(f.readAll());
    QVERIFY(html.contains(QStringLiteral("<title>")));
    // a page that holds several screens has each under an anchor of its screen code
    int sharing = 0;
    for (const auto &c : fsm::HelpContexts())
        sharing += c.first == context ? 1 : 0;
    QCOMPARE(sharing, 1);
    if (context == 12300103)
        QVERIFY2(html.contains(QStringLiteral("name=\"%1\"").arg(code)), qPrintable(code));
}

void TestHelp::everyImageAndLinkOfAPageIsShipped()
{
    QList<QUrl> pages{fsm::HelpIndex()};
    for (const auto &c : fsm::HelpContexts())
        pages << c.second;
    QVERIFY(pages.size() > 10);
    static const QRegularExpression ref(QStringLiteral("(src|href)=\"([^\"#]+)"));
    int images = 0;
    for (const QUrl &page : std::as_const(pages)) {
        QFile f(resourceOf(page));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(resourceOf(page)));
        const QString html = QString::fromUtf8(f.readAll());
        const QString folder = resourceOf(page).section(QLatin1Char('/'), 0, -2);
        for (auto it = ref.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            const QString target = folder + QLatin1Char('/') + m.captured(2);
            QVERIFY2(QFile::exists(target), qPrintable(QStringLiteral("%1 names %2").arg(page.toString(), m.captured(2))));
            images += m.captured(1) == QLatin1String("src") ? 1 : 0;
        }
    }
    // a screenshot per page of a screen
    QVERIFY(images >= int(fsm::HelpContexts().size()));
}

void TestHelp::f1OpensThePageOfTheScreenInFront()
{
    // a screen of its own: its page, at its part of a shared page
    pla::TfrmImpCardCiclo tool;
    tool.show();
    QVERIFY(QTest::qWaitForWindowActive(&tool));
    auto *field = tool.findChild<fsm::TEditPlus *>(QStringLiteral("edtNrCardCicloIni"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    QVERIFY(fsm::helpBrowser());
    QUrl expected = fsm::HelpPage(12300103);
    expected.setFragment(QStringLiteral("PLA10113"));
    QCOMPARE(fsm::helpBrowser()->source(), expected);
    QVERIFY(fsm::helpBrowser()->window()->isVisible());
    QVERIFY(!fsm::helpBrowser()->documentTitle().isEmpty());
    tool.hide();

    // the main window: the page of its active child window, the guide's first page without one
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(900, 600);
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    fsm::setMdiArea(area);
    auto unset = qScopeGuard([] { fsm::setMdiArea(nullptr); });
    QTest::keyClick(&main, Qt::Key_F1);
    QCOMPARE(fsm::helpBrowser()->source(), fsm::HelpIndex());
    auto *search = new pla::TfrmProcPrato;
    fsm::showChildWindow(search);
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F1);
    QCOMPARE(fsm::helpBrowser()->source().adjusted(QUrl::RemoveFragment), fsm::HelpPage(12300117));
    delete search;
}

void TestHelp::ajudaKeepsItsStateAndOpensThePage()
{
    pla::TfrmAnaliseCusto cost;
    // the cost analysis keeps its Ajuda button hidden and disabled, as its form has it
    QVERIFY(cost.sbtAjuda->isHidden());
    QVERIFY(!cost.sbtAjuda->isEnabled());
    cost.sbtAjudaClick();
    QCOMPARE(fsm::helpBrowser()->source().adjusted(QUrl::RemoveFragment), fsm::HelpPage(12300118));
}

FSM_TEST_MAIN(TestHelp)
#include "tst_help.moc"
