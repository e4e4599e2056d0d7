// The editor's print and export over the fake server, on a nine-day cycle: each printed
// week page holds the names of its week's dishes (the PDF's text read back with pdftotext),
// the whole cycle fits one page, the options add the percentages, the day's cost and the
// day's kcal, and are offered again at the next print; the
// CSV and the XLSX (its sheets' XML read back) hold the cells the grid shows.

#include "editorfixture.h"

#include "editor/cli_pla10101_print.h"
#include "core/nutrients.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace edtest;
using pla::TfrmCicloCard;

namespace {

// Nine days make one full week of seven and a second one of two, so the week layout needs two
// pages and the second is only partly filled. Code counts days from 0, the data and the printout
// from 001.
constexpr int kDays = 9;

// Every cell filled: "D05T2" style names, so that each names its own day and dish type;
// day 001's SALADA also holds a name with the CSV's separator and quotes.
QString dishName(int d, int t)
{
    // This name reaches the CSV and XLSX checks only: the PDF checks search for the second and
    // third dish types, whose names are plain text.
    if (d == 0 && t == 0)
        return QStringLiteral("ALFACE; \"TOMATE\"");
    // Both numbers count from one: d = 4, t = 1 gives "PRATOD05T2". The fixed width keeps one name
    // from being part of another, which the contains() checks on the PDF text rely on.
    return QStringLiteral("PRATOD%1T%2").arg(d + 1, 2, 10, QChar('0')).arg(t + 1);
}
// d = 2, t = 1 gives 1000 + 20 + 1, padded to "0000001021". The codes stay unique as long as t is
// below 10, and the cost and nutrient answers must use the same ones to meet their dishes.
QString dishCode(int d, int t) { return QStringLiteral("%1").arg(1000 + d * 10 + t, 10, 10, QChar('0')); }

// Builds the answers for opening the editor, an array in which position counts: four nulls, then
// the configuration, the days, the dishes and the pivot. The last three share the three-digit day
// key and must agree on it.
QJsonArray nineDays()
{
    // Rows are filled by position, so the order of the addField calls must match the order of the
    // values in each Row below.
    Packet days;
    days.addField("CDCARDCICLO", FieldType::String, 5);
    days.addField("CDPADCICLO", FieldType::String, 5);
    days.addField("CDSERVPADR", FieldType::String, 5);
    days.addField("NRCARDCICLO", FieldType::String, 3);
    days.addField("CDOPERADOR", FieldType::String, 12);
    days.addField("NRDIASEMCICLO", FieldType::Float);
    Packet pivot;
    pivot.addField("NRCICLO", FieldType::String, 4);
    pivot.addField("NMTIPOPRAT", FieldType::String, 46);
    pivot.addField("VALORES", FieldType::Float);
    QList<Dish> dishes;
    for (int d = 0; d < kDays; ++d) {
        const QString dia = QStringLiteral("%1").arg(d + 1, 3, 10, QChar('0'));
        // The last value is the weekday, 1 to 7, starting again with the second week: day 008 has
        // d = 7, and 7 % 7 + 1 is 1, shown as "Dom".
        days.rows.append(Row{"00001", "00001", "00001", dia, "DIETISTA", double(d % 7 + 1)});
        for (int t = 0; t < 3; ++t) {
            // Only the middle dish type carries a percentage. The others leave it null, which the
            // exports are expected to show as 100.
            dishes.append(Dish{dia, kTipos[t], dishCode(d, t), dishName(d, t), "0001", t == 1 ? QVariant(12.5) : QVariant()});
            // The pivot's day key has the weekday digit appended: day 009 is the second day of its
            // week and becomes "0092", which just fills the field's four characters.
            pivot.rows.append(Row{dia + QString::number(d % 7 + 1), kTipos[t], 1.0});
        }
    }
    return QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), FakeServer::ok(cnfPacket()),
                      FakeServer::ok(days), FakeServer::ok(menuPacket(dishes)), FakeServer::ok(pivot)};
}

// Each dish costs its day number in reais (day 001: 1,00), no recipe is missing.
QJsonValue costsAnswer()
{
    Packet p;
    p.addField("CDFILAUXPRAT", FieldType::String, 4);
    p.addField("CDPRATO", FieldType::String, 10);
    p.addField("CUSTO", FieldType::Float);
    p.addField("IDRECEITA", FieldType::FixedString, 1);
    p.addField("PRODSEMCUSTO", FieldType::String);
    // The cost depends on the day alone, so with the percentages a day sums to (d + 1) x (1 +
    // 0.125 + 1), the figure the cost checks expect.
    for (int d = 0; d < kDays; ++d)
        for (int t = 0; t < 3; ++t)
            p.rows.append(Row{"0001", dishCode(d, t), double(d + 1), "S", ""});
    return FakeServer::ok(p);
}

// Every dish's nutrients, whole: the day's first dish 800 + its day's index kcal, the second
// 400 kcal (at 12,5 %: 50), the third 200; day 001 so sums 1.050 kcal, day 009 1.058.
QJsonValue nutrientsAnswer()
{
    Packet p;
    p.addField("CDFILAUXPRAT", FieldType::String, 4);
    p.addField("CDPRATO", FieldType::String, 10);
    // The columns come from the program's own table, so a nutrient added there also enters this
    // packet. The first entry must stay the energy, since the row below puts the kcal there.
    for (const auto &def : fsm::nutrients::kDefs)
        p.addField(def.column, FieldType::Float);
    p.addField("IDCOMPLETO", FieldType::FixedString, 1);
    for (int d = 0; d < kDays; ++d)
        for (int t = 0; t < 3; ++t) {
            // For day 009 this gives 808, 400 and 200; with the second dish at 12,5 % the day sums
            // to 808 + 50 + 200 = 1.058 kcal.
            Row r{"0001", dishCode(d, t), t == 0 ? 800.0 + d : t == 1 ? 400.0 : 200.0};
            // Starts at 1 because the kcal value already fills the first nutrient column; the rest
            // get a filler the tests don't look at.
            for (int i = 1; i < fsm::nutrients::kCount; ++i)
                r.append(1.0);
            // The completeness flag is the last column, so it can only be appended after all the
            // nutrients.
            r.append("S");
            p.rows.append(r);
        }
    return FakeServer::ok(p);
}

// A pattern without a target.
QJsonValue noTargetAnswer()
{
    // The answer succeeds but holds columns and no rows, which is how "no target" differs from a
    // failed call.
    Packet p;
    p.addField("CDNUTRIENTE", FieldType::String, 20);
    p.addField("VRMINIMO", FieldType::Float);
    p.addField("VRMAXIMO", FieldType::Float);
    p.addField("NMPERFNUTRI", FieldType::String, 40);
    return FakeServer::ok(p);
}

// Reads one page back as text; pages count from one. On failure the error message is returned as
// if it were the page's text, so a check that looks for a name fails and prints the reason.
QString pdfText(const QString &path, int page)
{
    QProcess p;
    // The same number as first and last page limits the output to that page, -layout keeps the
    // table's columns side by side, and "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {"-layout", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
    // the PDF names ligatures ("ﬁ") by their own characters
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Takes the page count from pdfinfo's output. Without a "Pages:" line, as when the program can't
// be started, the result is -1, which matches no expected count.
int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(20000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Returns one member of the archive as raw bytes, through unzip's -p. If unzip can't be started
// the bytes are empty, and sheetCells() then ends with an empty map.
QByteArray unzipped(const QString &zip, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {"-p", zip, member});
    p.waitForFinished(20000);
    return p.readAllStandardOutput();
}

// The cells of one sheet of an XLSX: "B3" -> its text or number, shared strings resolved.
QMap<QString, QString> sheetCells(const QString &zip, int sheet)
{
    // Text cells hold only an index into this list, so it has to be read in full, and in file
    // order, before the sheet itself.
    QStringList shared;
    QXmlStreamReader ss(unzipped(zip, "xl/sharedStrings.xml"));
    QString current;
    while (!ss.atEnd()) {
        ss.readNext();
        // One shared string may be split into several text runs, so the pieces are joined between
        // the start and the end of its "si" element.
        if (ss.isStartElement() && ss.name() == QLatin1String("si"))
            current.clear();
        else if (ss.isStartElement() && ss.name() == QLatin1String("t"))
            current += ss.readElementText();
        else if (ss.isEndElement() && ss.name() == QLatin1String("si"))
            shared << current;
    }
    QMap<QString, QString> cells;
    QXmlStreamReader x(unzipped(zip, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
    // The reference and type are attributes of the cell element, while the value comes in a child
    // element read later, so both are carried over between turns of the loop.
    QString ref, type;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value("r").toString();
            type = x.attributes().value("t").toString();
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            // With type "s" the value is an index: "4" means the fifth shared string. Any other
            // value is kept as written, so numbers stay text until a test converts them.
            cells.insert(ref, type == QLatin1String("s") ? shared.value(v.toInt()) : v);
        }
    }
    return cells;
}

// Row and column count from zero: cellRef(2, 1) is "B3". The column is a single letter, so it must
// stay within 0 to 25.
QString cellRef(int row, int col) { return QString(QChar('A' + col)) + QString::number(row + 1); }

// A CSV line split at its separators, quoted fields undone.
QStringList csvFields(const QString &line)
{
    // Walks the line once, with one flag for being inside quotes, where a semicolon is plain text.
    // So "ALFACE; ""TOMATE""" in its outer quotes comes back as one field, ALFACE; "TOMATE".
    QStringList out;
    QString f;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (quoted) {
            // A doubled quote stands for one literal quote. This must be tested before the closing
            // quote, and the extra step skips the second character of the pair, which would
            // otherwise end the field.
            if (ch == '"' && i + 1 < line.size() && line.at(i + 1) == '"') {
                f += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                f += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ';') {
            out << f;
            f.clear();
        } else {
            f += ch;
        }
    }
    // The last field has no separator after it, so it is added here; an empty line thus gives one
    // empty field, not none.
    out << f;
    return out;
}

} // namespace

// Each test opens an editor of its own over a fixture of its own. What they share is the dialogs
// service, the saved settings and the program's context, which is why init() and cleanup() run
// around every test.
class TestEditorPrint : public QObject {
    Q_OBJECT
private slots:
    // Dialog handlers and recorded messages live in one shared service; left over from an earlier
    // test, they would answer or be counted in the next.
    void init() { fsm::test::dialogs().reset(); }
    // The print options are saved under this group. Without the removal, a choice made in one test
    // could be offered in another, and the check for the defaults at first use would depend on the
    // order of the tests.
    void cleanup() { QSettings().remove(QStringLiteral("opcoes")); }

    void weekPagesHoldTheirWeeksDishes()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open(nineDays());
        QTemporaryDir dir;
        const QString path = dir.filePath("semana.pdf");
        // exportPdf() hands back an error text, so an empty string means success, and a failure
        // shows its message in the test output.
        QCOMPARE(ed.RelatorioCiclo({}).exportPdf(path), QString());
        QCOMPARE(pdfPages(path), 2);
        for (int page = 1; page <= 2; ++page) {
            const QString text = pdfText(path, page);
            QVERIFY2(text.contains("Cardápio do Ciclo") && text.contains("Ciclo 00001 - CICLO VERÃO")
                         && text.contains("Padrão 00001 - ALMOÇO") && text.contains("Base de custo: filial 0001 - MATRIZ")
                         && text.contains("Impresso em") && text.contains(QStringLiteral("Página %1 de 2").arg(page)),
                     qPrintable(text));
            // Starts at the second dish type, leaving out the SALADA column with its special name.
            for (int d = 0; d < kDays; ++d)
                for (int t = 1; t < 3; ++t) {
                    // Comparing for equality checks both directions: day 008 has to be on page 2
                    // and also has to be missing from page 1.
                    const bool onThisPage = (d < 7) == (page == 1);
                    QVERIFY2(text.contains(dishName(d, t)) == onThisPage,
                             qPrintable(QStringLiteral("page %1, %2").arg(page).arg(dishName(d, t))));
                }
            QVERIFY(!text.contains("12,50%"));   // no percentages unless asked for
        }
        QVERIFY(pdfText(path, 1).contains("001 - Dom"));
        // The heading names only days that exist: the second week ends at 009, not at 014.
        QVERIFY(pdfText(path, 2).contains("Semana 2: dias 008 a 009"));
        fsm::test::keepShot(ed, "editor_print_source");
        // Images are written only when screenshots are asked for. pageImage() counts pages from
        // zero, unlike pdfText().
        if (fsm::test::shotsWanted())
            ed.RelatorioCiclo({}).pageImage(0, 110).save(fsm::test::shotPath("editor_print_week1.png"));
    }

    void wholeCycleFitsOnePageWithPercentagesAndDayCosts()
    {
        Fixture fx;
        fx.server.answer("GetCustoPratoCiclo", costsAnswer());
        TfrmCicloCard &ed = fx.open(nineDays());
        QTemporaryDir dir;
        const QString path = dir.filePath("ciclo.pdf");
        TfrmCicloCard::OpcoesImpressao o;
        o.cicloInteiro = true;
        o.percentuais = true;
        o.custoDia = true;
        QCOMPARE(ed.RelatorioCiclo(o).exportPdf(path), QString());
        QCOMPARE(pdfPages(path), 1);
        const QString text = pdfText(path, 1);
        for (int d = 0; d < kDays; ++d)
            QVERIFY2(text.contains(dishName(d, 2)), qPrintable(dishName(d, 2)));
        QVERIFY(text.contains("12,50%"));
        QVERIFY(text.contains("Custo do Dia"));
        // day 002: 2,00 at 100 % + 2,00 at 12,5 % + 2,00 at 100 %
        QVERIFY2(text.contains("4,25000"), qPrintable(text));
        QCOMPARE(fx.server.callsOf("GetCustoPratoCiclo").size(), 1);   // fetched for the print, the line being off
        // Printing the cost must not switch on the line in the grid on screen, so the grid still
        // has no extra lines afterwards.
        QVERIFY(ed.findChild<fsm::TNewDecisionGrid *>("degCardapio")->extraLines().isEmpty());
        if (fsm::test::shotsWanted()) {
            ed.RelatorioCiclo(o).pageImage(0, 110).save(fsm::test::shotPath("editor_print_cycle.png"));
            // QFile::copy() doesn't overwrite an existing file, so the copy of an earlier run has
            // to go first.
            QFile::remove(fsm::test::shotPath("editor_print_cycle.pdf"));
            QFile::copy(path, fsm::test::shotPath("editor_print_cycle.pdf"));   // for pdftoppm
        }
    }

    // The day's nutrients, asked for, add a row of each day's kcal to the week pages, the
    // grid's nutrient line being off; not asked for, no row and nothing fetched.
    void weekPagesHoldTheDaysKcal()
    {
        Fixture fx;
        fx.server.answer("GetNutriPrato", nutrientsAnswer());
        fx.server.answer("GetMetaNutri", noTargetAnswer());
        TfrmCicloCard &ed = fx.open(nineDays());
        QTemporaryDir dir;
        const QString without = dir.filePath("sem.pdf"), with = dir.filePath("com.pdf");
        QCOMPARE(ed.RelatorioCiclo({}).exportPdf(without), QString());
        QVERIFY(!pdfText(without, 1).contains("Nutrientes do Dia"));
        // Counted before the second print, which does fetch the nutrients and would add to the
        // same record of calls.
        QCOMPARE(fx.server.callsOf("GetNutriPrato").size(), 0);
        TfrmCicloCard::OpcoesImpressao o;
        o.nutrientesDia = true;
        QCOMPARE(ed.RelatorioCiclo(o).exportPdf(with), QString());
        QCOMPARE(pdfPages(with), 2);
        const QString week1 = pdfText(with, 1), week2 = pdfText(with, 2);
        QVERIFY2(week1.contains("Nutrientes do Dia") && week2.contains("Nutrientes do Dia"), qPrintable(week1));
        for (int d = 0; d < kDays; ++d) {
            // The padding keeps the thousands group at three digits: day 001 gives "1.050 kcal",
            // day 009 "1.058 kcal".
            const QString kcal = QStringLiteral("1.%1 kcal").arg(50 + d, 3, 10, QChar('0'));
            QVERIFY2((d < 7 ? week1 : week2).contains(kcal), qPrintable(kcal + "\n" + week1 + week2));
        }
        QVERIFY(ed.findChild<fsm::TNewDecisionGrid *>("degCardapio")->extraLines().isEmpty());
    }

    // Imprimir (Ctrl+P): the options, then the preview, both through the dialogs service.
    void printCommandShowsOptionsThenPreview()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open(nineDays());
        QCOMPARE(ed.mnuImprimir->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        auto &dialogs = fsm::test::dialogs();
        // Handlers are queued in the order the dialogs will open, and before the command is
        // triggered, because the dialogs run inside trigger(). The value a handler returns stands
        // for the dialog's result.
        dialogs.modal([](QDialog &d) {
            d.findChild<QCheckBox *>("chbPercentuais")->setChecked(true);
            return int(pla::TfrmImprimeCiclo::Visualizar);
        });
        int pages = 0;
        dialogs.modal([&](QDialog &d) {
            // The cast relies on the second dialog being the preview; a changed order of dialogs
            // would break it.
            auto &dlg = static_cast<QPrintPreviewDialog &>(d);
            dlg.show();
            QPrinter *printer = dlg.printer();
            // Runs the event loop for a moment so that the shown dialog can paint before its
            // picture is taken.
            QTest::qWait(50);
            // Not a page count: 1 only says that this handler ran and that the preview had a
            // printer.
            pages = printer ? 1 : 0;
            fsm::test::keepShot(dlg, "editor_print_preview");
            return int(QDialog::Accepted);
        });
        ed.mnuImprimir->trigger();
        // No handler left over proves that both dialogs did open.
        QCOMPARE(dialogs.pendingModals(), 0);
        QCOMPARE(pages, 1);
        QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    }

    // The options chosen are offered again at the next print, per operator; a cancelled
    // dialog keeps nothing.
    void printOptionsAreRememberedPerOperator()
    {
        Fixture fx;
        TfrmCicloCard &ed = fx.open(nineDays());
        auto &dialogs = fsm::test::dialogs();
        // Gathers four flags for each options dialog opened, so the five calls of choose() below
        // leave twenty values, compared in one go at the end.
        QList<bool> offered;
        auto offer = [&](QDialog &d) {
            offered << d.findChild<QRadioButton *>("rbtCicloInteiro")->isChecked()
                    << d.findChild<QCheckBox *>("chbPercentuais")->isChecked()
                    << d.findChild<QCheckBox *>("chbCustoDia")->isChecked()
                    << d.findChild<QCheckBox *>("chbNutrientesDia")->isChecked();
        };
        // Plays one print: notes what the dialog offers, then sets the given options and closes it
        // with the given result. The noting has to come first, or it would record the test's own
        // choice.
        auto choose = [&](bool inteiro, bool perc, bool custo, bool nutri, int result) {
            dialogs.modal([=, &offer](QDialog &d) {
                offer(d);
                (inteiro ? d.findChild<QRadioButton *>("rbtCicloInteiro") : d.findChild<QRadioButton *>("rbtSemana"))
                    ->setChecked(true);
                d.findChild<QCheckBox *>("chbPercentuais")->setChecked(perc);
                d.findChild<QCheckBox *>("chbCustoDia")->setChecked(custo);
                d.findChild<QCheckBox *>("chbNutrientesDia")->setChecked(nutri);
                return result;
            });
            // Only a confirmed dialog goes on to the preview and needs a second handler; after a
            // cancel it would stay pending. The preview itself is rejected, which shows that the
            // options are kept without printing.
            if (result == pla::TfrmImprimeCiclo::Visualizar)
                dialogs.modal([](QDialog &) { return int(QDialog::Rejected); });
            ed.mnuImprimir->trigger();
            QCOMPARE(dialogs.pendingModals(), 0);
        };
        // The first choice includes the day's cost and nutrients, so the server needs answers for
        // them.
        fx.server.answer("GetCustoPratoCiclo", costsAnswer());
        fx.server.answer("GetNutriPrato", nutrientsAnswer());
        fx.server.answer("GetMetaNutri", noTargetAnswer());
        choose(true, true, true, true, pla::TfrmImprimeCiclo::Visualizar);
        choose(false, false, false, false, 0);   // cancelled: not kept
        choose(false, true, false, false, pla::TfrmImprimeCiclo::Visualizar);
        choose(false, false, false, false, 0);
        // The operator changes while the editor stays open, so the saved options must be looked up
        // for the current operator at each print.
        fsm::context().Operador = QStringLiteral("OUTRO");
        choose(false, false, false, false, 0);
        // The context outlives this test, so it is set back to keep later tests from running as
        // the other operator.
        fsm::context().Operador = QStringLiteral("DIETISTA");
        QCOMPARE(offered, QList<bool>({false, false, false, false,   // first use: the defaults
                                       true, true, true, true,       // what was chosen
                                       true, true, true, true,       // the cancel kept nothing
                                       false, true, false, false,
                                       false, false, false, false}));   // another operator has his own
        QCOMPARE(dialogs.texts(fsm::MsgKind::Error), QStringList());
    }

    void csvHoldsTheGridsDishes()
    {
        Fixture fx;
        fx.server.answer("GetCustoPratoCiclo", costsAnswer());
        TfrmCicloCard &ed = fx.open(nineDays());
        // an unsaved edit goes out too: day 003's SOBREMESA deleted
        ed.findChild<fsm::TNewDecisionGrid *>("degCardapio")->GotoCell(2, 2);
        ed.degCardapioKeyUp(0, {});
        // The answer is queued before the key press, because the question whether to delete is
        // asked while the key is being handled.
        fsm::test::dialogs().answer(fsm::mrYes);
        QTest::keyClick(ed.findChild<fsm::TNewDecisionGrid *>("degCardapio"), Qt::Key_Delete);
        QTemporaryDir dir;
        const QString path = dir.filePath("ciclo.csv");
        QCOMPARE(ed.ExportaCiclo(path), QString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The file opens with the UTF-8 byte order mark; its three bytes are cut off below so that
        // they don't stick to the first column's title.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
        // The last line also ends with a line break, so splitting leaves one empty piece at the
        // end; taking it checks this and keeps it out of the count.
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(csvFields(lines.takeFirst()),
                 (QStringList{"Dia", "Tipo de Prato", "Código do Prato", "Prato", "Percentual", "Custo por Pessoa"}));
        // Nine days of three dishes are 27, less the deleted one: 26 lines after the titles.
        QCOMPARE(lines.size(), kDays * 3 - 1);
        QStringList seen;
        for (const QString &line : lines) {
            const QStringList f = csvFields(line);
            QCOMPARE(f.size(), 6);
            const int d = f[0].toInt() - 1;
            int type = -1;
            // The type names in the test data start with five characters that the CSV leaves out,
            // so they are compared from the sixth on.
            for (int i = 0; i < 3; ++i)
                if (kTipos[i].mid(5) == f[1])
                    type = i;
            QVERIFY2(type >= 0, qPrintable(line));
            QCOMPARE(f[2], dishCode(d, type));
            QCOMPARE(f[3], dishName(d, type));
            QCOMPARE(pla::CellText(ed.StlPratos, f[0] + kTipos[type]).section("  ", 1), f[3]);   // what the grid's cell shows
            // A dish without a percentage is exported as 100, and the decimal sign is a comma.
            QCOMPARE(f[4], type == 1 ? QString("12,5") : QString("100"));
            // The cost is that of the whole portion, not reduced by the percentage: day 004's
            // second dish shows 4, not 0,5.
            QCOMPARE(f[5], QString::number(d + 1));
            seen << f[0] + kTipos[type];
        }
        // Together with the count of lines, this shows that the missing dish is the deleted one
        // and not some other.
        QVERIFY(!seen.contains("003" + kTipos[2]));
    }

    void xlsxHoldsTheGridTheDishesAndTheCodes()
    {
        Fixture fx;
        fx.server.answer("GetCustoPratoCiclo", costsAnswer());
        TfrmCicloCard &ed = fx.open(nineDays());
        QTemporaryDir dir;
        const QString path = dir.filePath("ciclo.xlsx");
        QCOMPARE(ed.ExportaCiclo(path), QString());
        const QString workbook = QString::fromUtf8(unzipped(path, "xl/workbook.xml"));
        QVERIFY2(workbook.contains("name=\"Cardápio\"") && workbook.contains("name=\"Pratos\""), qPrintable(workbook));
        // The pattern can't run past the end of the element, so the hidden state has to belong to
        // the "Códigos" sheet itself.
        QVERIFY2(QRegularExpression("name=\"Códigos\"[^>]*state=\"hidden\"").match(workbook).hasMatch(), qPrintable(workbook));

        // Sheets are read by number: the grid is 1, the dishes 2 and the codes 3. The codes lie in
        // the same cells as the names, so one reference serves both.
        const QMap<QString, QString> grid = sheetCells(path, 1), codes = sheetCells(path, 3), pratos = sheetCells(path, 2);
        QCOMPARE(grid.value("A1"), QString("Dia"));
        QCOMPARE(grid.value("B1"), QString("SALADA"));
        QCOMPARE(grid.value("E1"), QString("Custo do Dia"));
        for (int d = 0; d < kDays; ++d) {
            const QStringList weekdays{"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"};
            // Row 0 holds the titles, so day d is at row d + 1: day 008 is in A9 and reads "008 -
            // Dom".
            QCOMPARE(grid.value(cellRef(d + 1, 0)), QStringLiteral("%1 - %2").arg(d + 1, 3, 10, QChar('0')).arg(weekdays[d % 7]));
            for (int t = 0; t < 3; ++t) {
                QCOMPARE(grid.value(cellRef(d + 1, t + 1)), dishName(d, t));
                QCOMPARE(codes.value(cellRef(d + 1, t + 1)), dishCode(d, t));
            }
            // the day's cost: (d+1) x (100 % + 12,5 % + 100 %)
            QCOMPARE(grid.value(cellRef(d + 1, 4)).toDouble(), (d + 1) * 2.125);
        }
        // the per-dish sheet holds the CSV's rows
        const fsm::TableRows rows = ed.PratosDoCiclo();
        // The 27 dishes and the row of titles, 28 in all; nothing has been deleted here.
        QCOMPARE(rows.size(), kDays * 3 + 1);
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < 6; ++c) {
                const QVariant v = rows[r][c];
                const QString got = pratos.value(cellRef(r, c));
                // Numbers are compared as numbers, since the sheet may write the same value with
                // other digits than toString() does.
                if (v.typeId() == QMetaType::Double)
                    QCOMPARE(got.toDouble(), v.toDouble());
                else
                    QCOMPARE(got, v.toString());
            }
    }

    // Exportar asks for the file through the dialogs service and says where it went.
    void exportCommandWritesTheChosenFile()
    {
        Fixture fx;
        fx.server.answer("GetCustoPratoCiclo", costsAnswer());
        TfrmCicloCard &ed = fx.open(nineDays());
        QTemporaryDir dir;
        const QString path = dir.filePath("escolhido.csv");
        auto &dialogs = fsm::test::dialogs();
        // Plays the user: picks the path in the file dialog and accepts it. The .csv ending is
        // part of the chosen name.
        dialogs.modal([&](QDialog &d) {
            auto &fd = static_cast<QFileDialog &>(d);
            fd.selectFile(path);
            return int(QDialog::Accepted);
        });
        ed.mnuExportar->trigger();
        // The export runs inside trigger(), so the file must be there as soon as it returns. Only
        // its existence is checked; the contents are the CSV test's matter.
        QVERIFY(QFile::exists(path));
        QCOMPARE(dialogs.texts(fsm::MsgKind::Information), QStringList{"Cardápio exportado em " + QDir::toNativeSeparators(path) + "."});
    }
};

FSM_TEST_MAIN(TestEditorPrint)
#include "tst_editor_print.moc"
