// The platform's services: message tables, routines and number display, the error guard,
// result envelopes, and TNetConnection over the fake server and over real HTTP.

#include "support/fakeserver.h"
#include "support/testmain.h"

#include "platform/report/csvfile.h"
#include "platform/services/context.h"
#include "platform/services/costtypes.h"
#include "platform/services/errors.h"
#include "platform/services/formatting.h"
#include "platform/services/messages.h"
#include "platform/net/netconnection.h"
#include "platform/services/routines.h"
#include "platform/net/transport_http.h"
#include "platform/net/transport_inprocess.h"
#include "core/rpc.h"
#include "support/realserver.h"
#include "support/serverprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace fsm;
using fsm::test::dialogs;
using fsm::test::FakeServer;

namespace {

// A real HTTP server on a free loopback port, run in its own thread for one test; the test
// sets what it answers and reads what it received.
class RpcHttpServer {
public:
    // One entry per POST, copied out of the httplib request, which the handler only borrows.
    // remotePort is the client's end of the socket: equal values in two entries mean that both
    // calls used one connection, different values mean a reconnect.
    struct Received {
        std::string path, authorization, acceptLanguage, body;
        int remotePort = 0;
    };
    using Answer = std::function<void(const httplib::Request &, httplib::Response &)>;

    // An empty tlsCert chooses plain HTTP, anything else a TLS server using both file paths.
    // Either way the code below works through the base class reference, so the two kinds share the
    // same handler. The constructor returns only once the server is accepting, so a test can
    // connect at once.
    explicit RpcHttpServer(int keepAliveSeconds = 5, const QString &tlsCert = {}, const QString &tlsKey = {})
        : m_owned(tlsCert.isEmpty() ? std::make_unique<httplib::Server>()
                                    : std::make_unique<httplib::SSLServer>(tlsCert.toLocal8Bit().constData(),
                                                                           tlsKey.toLocal8Bit().constData())),
          m_server(*m_owned)
    {
        m_server.set_tcp_nodelay(true);
        m_server.set_keep_alive_timeout(keepAliveSeconds);
        // The pattern takes whatever service name follows /rpc/. The handler runs on httplib's
        // worker threads while the test runs on its own, which is why m_received and m_answer are
        // touched only under m_mutex. The request is recorded before it is answered, so it shows
        // up in received() even if the client has given up waiting.
        m_server.Post(R"(/rpc/(.+))", [this](const httplib::Request &req, httplib::Response &res) {
            Answer answer;
            {
                std::lock_guard lock(m_mutex);
                m_received.push_back({req.path, req.get_header_value("Authorization"),
                                      req.get_header_value("Accept-Language"), req.body, req.remote_port});
                // The answer is copied under the lock and called after the lock is released. The
                // "timeout" row of httpFailures sleeps 1200 ms in its answer; holding the mutex
                // that long would block setAnswer() and the next request.
                answer = m_answer;
            }
            // Calling an empty std::function throws std::bad_function_call, so a server with no
            // answer set leaves the response as httplib prepared it.
            if (answer)
                answer(req, res);
        });
        // Binding happens before the thread starts, so the port the system picked is already in
        // m_port when the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The accept loop starts on the other thread, so this polls until it is up. Without the
        // wait a short test could reach stop() in the destructor before there is a running loop to
        // stop.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: stop() makes listen_after_bind() return, and only then can join() finish.
    // Destroying a thread that is still joinable would end the process, and joining here also
    // keeps the loop from using the members after they are gone.
    ~RpcHttpServer()
    {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }
    // May be called while the server is running. It affects the requests that arrive later; one
    // that has already copied the previous answer finishes with that.
    void setAnswer(Answer a)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(a);
    }
    // answers every call with a JSON-RPC result (echoing the request id)
    void answerResult(const QJsonValue &result)
    {
        // The result is captured by value because the lambda lives on in m_answer after this call
        // returns. The id must be echoed from each request: the client refuses an answer with
        // another id, as the "wrong id" row of httpFailures shows.
        setAnswer([result](const httplib::Request &req, httplib::Response &res) {
            const QJsonObject in = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            const QJsonObject out{{"jsonrpc", "2.0"}, {"id", in.value("id")}, {"result", result}};
            res.set_content(QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
    }
    // Returns a copy made under the lock, so the test can walk through it while the server goes on
    // recording. Calls made later do not appear in a copy already taken.
    std::vector<Received> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // Must stay declared before m_server: members are initialised in declaration order, and the
    // reference is bound to the object this pointer owns.
    std::unique_ptr<httplib::Server> m_owned;
    httplib::Server &m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    Answer m_answer;
    std::vector<Received> m_received;
};

// A loopback port where nobody listens: bound for a moment, never listened on, closed.
int deadPort()
{
    return fsm::test::freeLoopbackPort();
}

// Runs fn and answers the text of the exception it throws ("" when none), checking its type.
template <typename E>
QString errorOf(const std::function<void()> &fn)
{
    // There are three outcomes. An E, or a class derived from it, gives its text; another
    // std::exception gives its text behind a marker; a normal return gives an empty string. An E
    // with an empty text therefore looks the same as no exception. Something not derived from
    // std::exception, such as a thrown int, passes through unless E names it.
    try {
        fn();
    } catch (const E &e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        // The marker makes a comparison with the expected text fail while still printing what was
        // really thrown. With E = RpcError, a plain runtime_error "x" comes back as "<outro tipo>
        // x".
        return QStringLiteral("<outro tipo> ") + QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one. A slot
// named like another plus _data fills a table, and its partner then runs once per row, reading the
// columns with QFETCH. The tests share the process-wide dialogs(), context() and transport
// factory, so whatever init() does not reset has to be put back by the test that changed it.
class TestServices : public QObject {
    Q_OBJECT
private slots:
    // Resets only the dialogs, the session token and the call timeout (300000 ms, five minutes).
    // Other context fields such as WebURL, WebPort, TlsCaFile and ModuFili keep their value from
    // test to test, hence the restoring lines at the end of the tests that set them.
    void init()
    {
        dialogs().reset();
        context().SessionToken.clear();
        context().CallTimeoutMs = 300000;
    }
    // The scripted dialogs collect their failures during a test, for instance a question nobody
    // scripted. Checking the list here fails such a test even when all its own comparisons passed,
    // and prints the collected messages one per line.
    void cleanup() { QVERIFY2(dialogs().failures().isEmpty(), qPrintable(dialogs().failures().join('\n'))); }

    // --- message tables
    void messageTable()
    {
        TMessages t;
        // The sample holds the parsing rules in four lines: CRLF and LF endings both work, an
        // empty line is skipped, only the first bar separates code from text (so "registros |
        // conferidos" keeps its bar), and a line without a bar defines nothing.
        t.loadText("Ciclo_NAO_CAD|Ciclo não cadastrado.\r\n"
                   "\n"
                   "qtd|Foram %s registros | conferidos.\n"
                   "sem barra nesta linha\n");
        // Codes are looked up without regard to case: the table says Ciclo_NAO_CAD, and both the
        // upper and the lower case form find it.
        QCOMPARE(t.Msg("CICLO_NAO_CAD"), QString("Ciclo não cadastrado."));
        QCOMPARE(t.Msg("ciclo_nao_cad"), QString("Ciclo não cadastrado."));
        QCOMPARE(t.Msg("QTD"), QString("Foram %s registros | conferidos."));
        QVERIFY(t.contains("Qtd"));
        // An unknown code gives an empty text instead of an exception; contains() is how a caller
        // tells that from a known code.
        QCOMPARE(t.Msg("NAO_EXISTE"), QString());
        QVERIFY(!t.contains("NAO_EXISTE"));
        QCOMPARE(t.Msg("sem barra nesta linha"), QString());
    }
    void messageTableFromFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath("tabela.msg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("DEL_OK|Exclusão concluída.\n");
        // Closing flushes QFile's buffer. TMessages opens the file by name, so without this it
        // could read an empty table.
        f.close();
        TMessages t(f.fileName());
        QCOMPARE(t.Msg("del_ok"), QString("Exclusão concluída."));
        // Unlike an unknown code, a file that cannot be opened is an error, raised from the
        // constructor.
        QVERIFY(!errorOf<std::runtime_error>([] { TMessages("/nao/existe.msg"); }).isEmpty());
    }
    void showMsgAsksAndAnswers()
    {
        TMessages t;
        t.loadText("CONF_DEL|Confirma a exclusão?\n");
        // Scripted answers form a queue and are used in order, so the first question gets mrNo and
        // the second mrYes.
        dialogs().answer(mrNo);
        dialogs().answer(mrYes);
        QCOMPARE(ShowMsg(t, "conf_del", MsgKind::Confirmation, mbYesNo), int(mrNo));
        // The answer queued for this question is mrYes, so comparing with the bare 6 also fixes
        // the numeric value of that constant.
        QCOMPARE(ShowMsg(t, "CONF_DEL", MsgKind::Confirmation, mbYesNo), 6);
        QCOMPARE(dialogs().texts(MsgKind::Confirmation), QStringList({"Confirma a exclusão?", "Confirma a exclusão?"}));
        QCOMPARE(dialogs().shown().at(0).buttons, int(mbYesNo));
    }

    // --- routines
    void ajusta_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // The rows show the order of work: blanks around the text go first, then zeros are added
        // on the left up to n, so " 12 " with 4 becomes "0012". A text that is empty after
        // trimming stays empty instead of turning into "00000", and one longer than n is returned
        // whole, never cut.
        QTest::newRow("day") << "7" << 3 << "007";
        QTest::newRow("cycle") << "12" << 5 << "00012";
        QTest::newRow("blanks around") << " 12 " << 4 << "0012";
        QTest::newRow("empty") << "" << 5 << "";
        QTest::newRow("only blanks") << "   " << 5 << "";
        QTest::newRow("full") << "00001" << 5 << "00001";
        QTest::newRow("longer kept") << "123456" << 5 << "123456";
    }
    void ajusta()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(Ajusta(text, n), expected);
    }
    void emptyAndTrim()
    {
        QVERIFY(EmptyString(""));
        QVERIFY(EmptyString("   "));
        // A text made up only of dots and blanks counts as empty too, while a single "0" does not.
        QVERIFY(EmptyString("  .  .      "));
        QVERIFY(!EmptyString("0"));
        QVERIFY(!EmptyString(" a "));
        QCOMPARE(AllTrim("  Arroz  "), QString("Arroz"));
    }
    void diaSemana_data()
    {
        QTest::addColumn<QString>("digit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << "1" << "Domingo";
        QTest::newRow("2") << "2" << "Segunda";
        QTest::newRow("3") << "3" << "Terça";
        // Only the first character decides, so "4x" is read as 4. The digits run from 1 for Sunday
        // to 7 for Saturday; 0, 8 and an empty text give an empty name, not an error.
        QTest::newRow("4 first char") << "4x" << "Quarta";
        QTest::newRow("5") << "5" << "Quinta";
        QTest::newRow("6") << "6" << "Sexta";
        QTest::newRow("7") << "7" << "Sábado";
        QTest::newRow("0") << "0" << "";
        QTest::newRow("8") << "8" << "";
        QTest::newRow("empty") << "" << "";
    }
    void diaSemana()
    {
        QFETCH(QString, digit);
        QFETCH(QString, expected);
        QCOMPARE(DiaSemana(digit), expected);
    }
    void dates()
    {
        QCOMPARE(NomeSemana(QDate(2026, 12, 18)), QString("Sexta"));
        // Sunday is the edge worth its own check: QDate::dayOfWeek() numbers it 7, after
        // Saturday's 6, while DiaSemana starts the week with Sunday as 1.
        QCOMPARE(NomeSemana(QDate(2026, 12, 20)), QString("Domingo"));
        QCOMPARE(NomeSemana(QDate(2026, 12, 19)), QString("Sábado"));
        // A null date gives an empty name, so a caller need not test the date first.
        QCOMPARE(NomeSemana(QDate()), QString());
        QCOMPARE(PriDiaMes(QDate(2026, 12, 18)), QDate(2026, 12, 1));
        // 2024 is a leap year, so February ends on the 29th.
        QCOMPARE(UltimoDiaMes(QDate(2024, 2, 10)), QDate(2024, 2, 29));
        QCOMPARE(UltimoDiaMes(QDate(2026, 12, 18)), QDate(2026, 12, 31));
    }
    void floatMaskOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("grouped") << "1.234,56" << 1234.56 << true;
        QTest::newRow("percent") << "12,5%" << 12.5 << true;
        QTest::newRow("percent blank") << "12,50 %" << 12.5 << true;
        QTest::newRow("integer") << "100" << 100.0 << true;
        QTest::newRow("negative") << "-3,25" << -3.25 << true;
        // With several dots and no comma, the dots are all thousands separators: "1.234.567" is
        // 1234567.
        QTest::newRow("millions") << "1.234.567" << 1234567.0 << true;
        // Here the only dot is followed by a single digit and there is no comma, so it is the
        // decimal point and the value is 12.5, not 125.
        QTest::newRow("dot as decimal") << "12.5" << 12.5 << true;
        QTest::newRow("small") << "0,00001" << 0.00001 << true;
        QTest::newRow("blanks") << " 7 " << 7.0 << true;
        // Empty input is a valid zero. The two rows below also give 0 but with valid false, so a
        // caller that must tell a blank field from a bad one has to look at ok, not at the value.
        QTest::newRow("empty") << "" << 0.0 << true;
        QTest::newRow("text") << "abc" << 0.0 << false;
        QTest::newRow("two commas") << "1,2,3" << 0.0 << false;
    }
    void floatMaskOut()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QFETCH(bool, valid);
        // ok starts as the opposite of what is expected, so a FloatMaskOut that never wrote to it
        // would fail the comparison below.
        bool ok = !valid;
        QCOMPARE(FloatMaskOut(text, &ok), expected);
        QCOMPARE(ok, valid);
    }
    void formatFloat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("percent") << 12.5 << "##0.00%" << "pt_BR" << "12,50%";
        QTest::newRow("percent zero") << 0.0 << "##0.00%" << "pt_BR" << "0,00%";
        QTest::newRow("percent hundred") << 100.0 << "##0.00%" << "pt_BR" << "100,00%";
        // Grouping comes only from a comma in the mask. This mask has none, so 1500 is written
        // without a dot, whereas "#,##0.00" turns 1234.5 into "1.234,50".
        QTest::newRow("percent thousand no grouping") << 1500.0 << "##0.00%" << "pt_BR" << "1500,00%";
        QTest::newRow("money") << 1234.5 << "#,##0.00" << "pt_BR" << "1.234,50";
        QTest::newRow("millions") << 1234567.891 << "#,##0.00" << "pt_BR" << "1.234.567,89";
        // Rounding must come before grouping: 999.999 becomes 1000.00 first and only then gets its
        // separator. Grouping the original digits would leave "1000,00" without the dot.
        QTest::newRow("small grouped") << 999.999 << "#,##0.00" << "pt_BR" << "1.000,00";
        QTest::newRow("cost") << 0.123456 << "#,##0.00000" << "pt_BR" << "0,12346";
        QTest::newRow("cost big") << 12345.6 << "#,##0.00000" << "pt_BR" << "12.345,60000";
        QTest::newRow("negative") << -1234.5 << "#,##0.00" << "pt_BR" << "-1.234,50";
        // The sign is decided after rounding. -0.001 rounds to 0.00 at two decimals, and the
        // result must not be "-0,00".
        QTest::newRow("negative rounds to zero") << -0.001 << "#,##0.00" << "pt_BR" << "0,00";
        QTest::newRow("three decimals") << 2.5 << "0.000" << "pt_BR" << "2,500";
        QTest::newRow("no grouping") << 1234.56 << "0.000" << "pt_BR" << "1234,560";
        // A # after the point is an optional digit: 2.5 gives "2,5" here, while "0.000" always
        // writes three decimals and gives "2,500".
        QTest::newRow("optional decimals") << 2.5 << "0.##" << "pt_BR" << "2,5";
        QTest::newRow("integer only") << 2.6 << "0" << "pt_BR" << "3";
        QTest::newRow("half up") << 2.5 << "0" << "pt_BR" << "3";
        // Halves round away from zero, so -2.5 goes to -3 just as 2.5 goes to 3.
        QTest::newRow("negative half") << -2.5 << "0" << "pt_BR" << "-3";
        // The double nearest to 1.005 lies slightly below it, so rounding the binary value would
        // give 1,00. The expected 1,01 needs rounding based on the decimal digits as a person
        // would write them.
        QTest::newRow("decimal half") << 1.005 << "0.00" << "pt_BR" << "1,01";
        // 0.125 is exact in binary, so this is a true tie. Rounding halves to the even digit would
        // give 0,12; the rule here gives 0,13.
        QTest::newRow("exact half") << 0.125 << "0.00" << "pt_BR" << "0,13";
        QTest::newRow("carry") << 999.995 << "#,##0.00" << "pt_BR" << "1.000,00";
        QTest::newRow("tiny") << 0.000004 << "#,##0.00000" << "pt_BR" << "0,00000";
        QTest::newRow("large") << 123456789012.5 << "#,##0.00" << "pt_BR" << "123.456.789.012,50";
        // A second section, after the semicolon, is used for negative values and supplies its own
        // sign marks: -1.5 is written as "(1,50)", with no minus added.
        QTest::newRow("negative section") << -1.5 << "#,##0.00;(#,##0.00)" << "pt_BR" << "(1,50)";
        // The third section takes over when the value is zero; text in quotes is copied as it
        // stands.
        QTest::newRow("zero section") << 0.0 << "#,##0.00;-#,##0.00;\"zero\"" << "pt_BR" << "zero";
        QTest::newRow("quoted literal") << 3.0 << "0 \"dias\"" << "pt_BR" << "3 dias";
        // The comma and point in the mask stand for the roles of group and decimal separator. The
        // locale picks the characters, so the same mask gives "1.234,50" in pt_BR and "1,234.50"
        // in en_US.
        QTest::newRow("english") << 1234.5 << "#,##0.00" << "en_US" << "1,234.50";
        QTest::newRow("no format") << 2.5 << "" << "pt_BR" << "2,5";
    }
    void formatFloat()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The fsm:: prefix is needed: inside the class the plain name finds this slot first and
        // hides the free function.
        QCOMPARE(fsm::formatFloat(value, format, QLocale(locale)), expected);
    }
    void formatHelpersUseContextLocale()
    {
        // These helpers take no locale, so they depend on the one in the shared context.
        // formatNumber writes two decimals unless told otherwise: 1234.567 gives "1.234,57", and
        // with 0 decimals it rounds up to "1.235".
        QCOMPARE(formatPercent(12.5), QString("12,50%"));
        QCOMPARE(formatCost(1.5), QString("1,50000"));
        QCOMPARE(formatNumber(1234.567), QString("1.234,57"));
        QCOMPARE(formatNumber(1234.567, 0), QString("1.235"));
    }

    // --- errors and the guard
    void runEventShows_data()
    {
        QTest::addColumn<std::function<void()>>("thrower");
        QTest::addColumn<QString>("shown");  // "" = nothing shown
        // The lambda is wrapped by hand because a row value must have exactly the type its column
        // was declared with; a bare lambda has a type of its own. EAbort is the silent exception:
        // the event stops and nothing is shown.
        QTest::newRow("abort") << std::function<void()>([] { throw EAbort(); }) << "";
        QTest::newRow("runtime") << std::function<void()>([] { throw std::runtime_error("Falha ao gravar o cardápio."); })
                                 << "Falha ao gravar o cardápio.";
        QTest::newRow("user") << std::function<void()>([] { throw UserError("Dia inválido."); }) << "Dia inválido.";
        QTest::newRow("rpc") << std::function<void()>([] { throw RpcError(-32001, "Sessão expirada."); }) << "Sessão expirada.";
        // An RpcError without text still has to tell the user something, so the guard builds a
        // sentence around its code.
        QTest::newRow("rpc without text") << std::function<void()>([] { throw RpcError(-32603, ""); })
                                          << "O servidor recusou a chamada (código -32603).";
        // An int is not a std::exception, so this row reaches the guard's handling of unknown
        // types, where there is no text to show.
        QTest::newRow("unknown") << std::function<void()>([] { throw 42; }) << "Erro desconhecido.";
    }
    void runEventShows()
    {
        QFETCH(std::function<void()>, thrower);
        QFETCH(QString, shown);
        bool after = false;
        const bool completed = runEvent([&] {
            thrower();
            after = true;
        });
        // False tells the caller that the event was cut short, and it is returned for EAbort as
        // well, even though no message appears.
        QVERIFY(!completed);
        QVERIFY(!after);
        if (shown.isEmpty()) {
            QCOMPARE(dialogs().count(), 0);
        } else {
            QCOMPARE(dialogs().texts(MsgKind::Error), QStringList{shown});
            QCOMPARE(dialogs().count(), 1);
        }
    }
    void runEventCompletes()
    {
        int runs = 0;
        QVERIFY(runEvent([&] { ++runs; }));
        QCOMPARE(runs, 1);
        QCOMPARE(dialogs().count(), 0);
    }
    void mensErro()
    {
        bool after = false;
        bool cleaned = false;
        QVERIFY(!runEvent([&] {
            // The local object's destructor sets the flag, which proves that MensErro leaves by an
            // exception that unwinds the stack, so handlers can rely on RAII cleanup when they
            // call it.
            struct Cleanup { bool &flag; ~Cleanup() { flag = true; } } guard{cleaned};
            // With true, MensErro shows its message and then throws, so the line below it never
            // runs. With false, as in the second event, it shows the message and returns.
            MensErro("Ciclo não cadastrado.", true);
            after = true;
        }));
        QVERIFY(!after);
        QVERIFY(cleaned);
        QVERIFY(runEvent([&] {
            MensErro("Aviso que segue.", false);
            after = true;
        }));
        QVERIFY(after);
        // Two calls, two messages. The exception thrown after the first display is not shown a
        // second time by the guard.
        QCOMPARE(dialogs().texts(MsgKind::Error), QStringList({"Ciclo não cadastrado.", "Aviso que segue."}));
    }
    void connectEventGuardsSlots()
    {
        QObject sender;
        int calls = 0;
        // setObjectName emits the signal directly, so the handler runs inside that call. An
        // exception let out of it would travel through Qt's signal code, which does not support
        // that; connectEvent puts the guard in between.
        connectEvent(&sender, &QObject::objectNameChanged, &sender, [&](const QString &name) {
            ++calls;
            throw std::runtime_error(("Nome recusado: " + name).toStdString());
        });
        sender.setObjectName("frmTeste");  // the exception must stop in the guard
        QCOMPARE(calls, 1);
        QCOMPARE(dialogs().texts(MsgKind::Error), QStringList{"Nome recusado: frmTeste"});
    }
    void connectEventDropsTrailingArguments()
    {
        // The handler is an ordinary member function of a local class without Q_OBJECT, which
        // works because the connection takes a member pointer and not a slot name.
        struct Screen : QObject {
            int clicks = 0;
            void sbtConfirmaClick()
            {
                ++clicks;
                MensErro("Informe o ciclo.", true);
            }
        } screen;
        QPushButton sbtConfirma;
        connectEvent(&sbtConfirma, &QPushButton::clicked, &screen, &Screen::sbtConfirmaClick);
        sbtConfirma.click();  // clicked(bool) reaches a handler without arguments; EAbort stops in the guard
        QCOMPARE(screen.clicks, 1);
        QCOMPARE(dialogs().texts(MsgKind::Error), QStringList{"Informe o ciclo."});
    }
    void detailError()
    {
        // The summary and the technical detail are kept apart in a single dialog, so the user's
        // sentence is not mixed with the cause.
        ShowDetailError("Ocorreu um erro na tentativa de fechar o cardápio.", "disco cheio");
        QCOMPARE(dialogs().count(), 1);
        QVERIFY(dialogs().shown().at(0).isDetail);
        QCOMPARE(dialogs().shown().at(0).text, QString("Ocorreu um erro na tentativa de fechar o cardápio."));
        QCOMPARE(dialogs().shown().at(0).detail, QString("disco cheio"));
    }

    // --- result envelopes
    void checkResultServOk()
    {
        const QJsonObject packet{{"fields", QJsonArray{}}, {"rows", QJsonArray{}}};
        // The envelope is unwrapped: the caller gets the data part alone, and success shows
        // nothing.
        QCOMPARE(CheckResultServ(FakeServer::ok(packet), true, 0), QJsonValue(packet));
        QCOMPARE(dialogs().count(), 0);
    }
    void checkResultServFails_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server error") << FakeServer::error("Padrão sem configuração.") << "Padrão sem configuração.";
        // A failure must never reach the user as a blank box, so an empty error text is replaced
        // by a fixed sentence.
        QTest::newRow("error without text") << FakeServer::error("") << "O servidor informou uma falha sem descrição.";
        QTest::newRow("plain text") << QJsonValue("OK") << "O servidor enviou uma resposta em formato inválido.";
        // Having data is not enough: without the ok field the answer cannot be told from a
        // failure, so it is treated as malformed, just like plain text and null.
        QTest::newRow("object without ok") << QJsonValue(QJsonObject{{"data", 1}})
                                           << "O servidor enviou uma resposta em formato inválido.";
        QTest::newRow("null") << QJsonValue() << "O servidor enviou uma resposta em formato inválido.";
    }
    void checkResultServFails()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, shown);
        bool returned = false;
        // With true as second argument CheckResultServ shows the text itself and then aborts. The
        // list below must hold exactly one entry, so the guard must not repeat the message.
        QVERIFY(!runEvent([&] {
            CheckResultServ(answer, true, 0);
            returned = true;
        }));
        QVERIFY(!returned);
        QCOMPARE(dialogs().texts(MsgKind::Error), QStringList{shown});
        // without the display the text comes back as an error for the caller
        dialogs().reset();
        QCOMPARE(errorOf<UserError>([&] { CheckResultServ(answer, false, 0); }), shown);
        QCOMPARE(dialogs().count(), 0);
    }

    // --- connections over the fake server
    void callSendsArgumentsAsJson()
    {
        // The fake server has to exist before Open(), since that is where the connection takes its
        // transport. connectionOutlivesFakeServer shows that the TNetConnection object itself may
        // be older than the server.
        FakeServer server;
        server.answer("Gera_Cardapio", QJsonArray{""});
        TNetConnection net(nullptr, "netElabCiclo");
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Open();
        // One call with each kind of argument. Dates travel as ISO text, an invalid QVariant as
        // null, also inside a list, and an empty string stays a string. 1 << 40 is 1099511627776,
        // too big for 32 bits but still exact as a JSON double, which holds whole numbers up to
        // 2^53.
        const QJsonValue r = net.AppServer().call(
            "Gera_Cardapio",
            {QString("00001"), 7, qint64(1) << 40, 12.5, true, QDate(2026, 12, 18),
             QDateTime(QDate(2026, 12, 18), QTime(10, 30)), QVariant(), QVariantList{1, QString("a"), QVariant()},
             QJsonObject{{"fields", QJsonArray{}}}, QString()});
        QCOMPARE(r, QJsonValue(QJsonArray{""}));
        QCOMPARE(server.calls().size(), 1);
        const FakeServer::Call c = server.calls().first();
        QCOMPARE(c.server, QString("Pla10100.rdmCicloCard"));
        QCOMPARE(c.method, QString("Gera_Cardapio"));
        const QJsonArray expected{"00001", 7, double(qint64(1) << 40), 12.5, true, "2026-12-18", "2026-12-18T10:30:00",
                                  QJsonValue(), QJsonArray{1, "a", QJsonValue()}, QJsonObject{{"fields", QJsonArray{}}}, ""};
        QCOMPARE(c.params, expected);
    }
    void beforeConnectRunsOnEachConnect()
    {
        FakeServer server;
        server.onAny([](const FakeServer::Call &) { return QJsonValue("OK"); });
        TNetConnection net(nullptr, "netElabCiclo");
        QSignalSpy spy(&net, &TNetConnection::connectedChanged);
        int before = 0;
        // The address is read from the context at each connect and not once at creation. That is
        // why the port changed to 9200 between Close() and the second connect is the one the
        // second call uses.
        net.BeforeConnect = [&](TNetConnection &n) {
            ++before;
            n.Host = context().WebURL;
            n.Port = context().WebPort;
        };
        context().WebURL = "10.0.0.5";
        context().WebPort = 9100;
        net.Open();
        net.Open();  // already connected: nothing happens
        QVERIFY(net.Connected());
        net.AppServer().call("DelCardCiclo");
        net.Close();
        context().WebPort = 9200;
        net.setConnected(true);
        net.AppServer().call("DelCardCiclo");
        net.Close();
        // The hook runs twice: for the first Open() and for setConnected(true), which is the same
        // as opening. The repeated Open() adds nothing. The signal fires on both opens and both
        // closes, which makes four.
        QCOMPARE(before, 2);
        QCOMPARE(server.opens(), 2);
        QCOMPARE(server.closes(), 2);
        QCOMPARE(server.calls().at(0).host, QString("10.0.0.5"));
        QCOMPARE(server.calls().at(0).port, 9100);
        QCOMPARE(server.calls().at(1).port, 9200);
        QCOMPARE(spy.count(), 4);
        // init() leaves these two fields alone, so they are put back for the tests that follow.
        context().WebURL = "127.0.0.1";
        context().WebPort = 8088;
    }
    void callWhileDisconnectedIsRefused()
    {
        FakeServer server;
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        const QString text = errorOf<std::runtime_error>([&] { net.AppServer().call("GetCardapio"); });
        QVERIFY2(text.contains("não está aberta"), qPrintable(text));
        // The refusal comes from the connection itself: nothing is sent, and the connection is not
        // opened on the caller's behalf.
        QVERIFY(server.calls().isEmpty());
    }
    void failedConnectStaysDisconnected()
    {
        FakeServer server;
        TNetConnection net;
        server.failOpen("Servidor indisponível.");
        QCOMPARE(errorOf<std::runtime_error>([&] { net.Open(); }), QString("Servidor indisponível."));
        QVERIFY(!net.Connected());
        // An exception from BeforeConnect must also leave the connection closed, and it reaches
        // the caller of Open() with its own type, here UserError.
        net.BeforeConnect = [](TNetConnection &) { throw UserError("Endereço não configurado."); };
        QCOMPARE(errorOf<UserError>([&] { net.Open(); }), QString("Endereço não configurado."));
        QVERIFY(!net.Connected());
        // Neither attempt counts as an open: the first failed in the server and the second never
        // got that far.
        QCOMPARE(server.opens(), 0);
    }
    void listaTipoCusto()
    {
        FakeServer server;
        // A packet names its columns once in fields; each row is then a bare array in the same
        // order, so a cell's meaning depends on its position.
        const QJsonObject packet{
            {"fields", QJsonArray{QJsonObject{{"name", "NRTIPOCUSTO"}, {"type", "integer"}},
                                  QJsonObject{{"name", "NMTIPOCUSTO"}, {"type", "string"}, {"size", 40}}}},
            {"rows", QJsonArray{QJsonArray{1, "Custo Médio"}, QJsonArray{6, "Cotação Vigente"}, QJsonArray{48, "Menor Cotação"}}}};
        server.answer("ListaTipoCusto", FakeServer::ok(packet));
        TNetConnection net(nullptr, "netCustProd");
        net.ServerName = "Cus00000.rdmCustProd";
        net.Open();
        QCOMPARE(ListaTipoCusto(net), QStringList({"Custo Médio", "Cotação Vigente", "Menor Cotação"}));
        QCOMPARE(server.calls().at(0).server, QString("Cus00000.rdmCustProd"));
        QCOMPARE(server.calls().at(0).params, QJsonArray());
        // NumeroTipoCusto takes no connection: it looks up the list that ListaTipoCusto fetched
        // last, so that call must come first. It turns a position in the list into the type's
        // number, and the numbers have gaps: position 2 is 48, not 3.
        QCOMPARE(NumeroTipoCusto(0), 1);
        QCOMPARE(NumeroTipoCusto(1), 6);
        QCOMPARE(NumeroTipoCusto(2), 48);
        // The valid positions are 0 to 2 for this list. Outside them, including -1 for no
        // selection, a UserError is raised rather than some default number.
        QVERIFY(!errorOf<UserError>([] { NumeroTipoCusto(3); }).isEmpty());
        QVERIFY(!errorOf<UserError>([] { NumeroTipoCusto(-1); }).isEmpty());

        server.answer("ListaTipoCusto", FakeServer::error("Sem tipos de custo."));
        QVERIFY(!runEvent([&] { ListaTipoCusto(net); }));
        QCOMPARE(dialogs().texts(MsgKind::Error), QStringList{"Sem tipos de custo."});
        net.Close();
    }

    void inProcessTransport()
    {
        QStringList seen;
        // This transport hands the call to a function as values, with no request bytes in between.
        // An RpcError thrown in the function reaches the caller of call() as an RpcError.
        TNetConnection::setTransportFactory(InProcessTransport::factory(
            [&](const QString &server, const QString &method, const QJsonArray &params) -> QJsonValue {
                seen << server + "." + method;
                if (method == "GetCardapio")
                    throw RpcError(rpc::InvalidParams, "Ciclo não informado.");
                return params.at(0);
            }));
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Open();
        QCOMPARE(net.AppServer().call("GetNrCardCiclo", {QDate(2026, 1, 2)}), QJsonValue("2026-01-02"));
        QCOMPARE(errorOf<RpcError>([&] { net.AppServer().call("GetCardapio"); }), QString("Ciclo não informado."));
        net.Close();
        // The factory is static and so shared by all connections. It must be cleared before this
        // test returns, because the lambda in it refers to the local variable seen.
        TNetConnection::setTransportFactory({});
        QCOMPARE(seen, QStringList({"Pla10100.rdmCicloCard.GetNrCardCiclo", "Pla10100.rdmCicloCard.GetCardapio"}));
    }

    void inProcessWireTransport()
    {
        struct Seen { QString server, token, language; QJsonObject request; } seen;
        // Unlike the plain factory, this one passes the request as JSON-RPC bytes and expects
        // bytes back, so the encoding of the call and the reading of the answer are exercised as
        // they are over HTTP, only without a socket.
        TNetConnection::setTransportFactory(InProcessTransport::wireFactory(
            [&](const QString &server, const QByteArray &body, const QString &token, const QString &language) {
                seen = {server, token, language, QJsonDocument::fromJson(body).object()};
                const QJsonValue id = seen.request.value("id");
                if (seen.request.value("method") == "UpdateCache")
                    return RpcResponse::failure(id, rpc::NotAuthenticated, "Sessão expirada.").toJsonBytes();
                return RpcResponse::success(id, seen.request.value("params")).toJsonBytes();
            }));
        context().SessionToken = "tok-9";
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Open();
        QCOMPARE(net.AppServer().call("GetServPadr", {QString("00001"), QString("T")}), QJsonValue(QJsonArray{"00001", "T"}));
        QCOMPARE(seen.server, QString("Pla10100.rdmCicloCard"));
        QCOMPARE(seen.token, QString("tok-9"));
        QCOMPARE(seen.language, QString("pt-BR"));
        QCOMPARE(seen.request.value("jsonrpc"), QJsonValue("2.0"));
        // errorOf gives only the text; the code is wanted too, so the exception is caught by hand.
        // It was built on the server side and has come through the bytes with both parts intact.
        try {
            net.AppServer().call("UpdateCache");
            QFAIL("no error raised");
        } catch (const RpcError &e) {
            QCOMPARE(e.code, rpc::NotAuthenticated);
            QCOMPARE(QString::fromUtf8(e.what()), QString("Sessão expirada."));
        }
        net.Close();
        TNetConnection::setTransportFactory({});
    }

    // A big answer taken from its bytes raises what the usual reading raises and answers the
    // same result, for every body and HTTP status.
    void rawAnswerRaisesAsCall_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray packet = "{\"fields\":[{\"name\":\"A\",\"type\":\"string\"}],\"rows\":[[\"x\"]]}";
        // The rows carry no expected result: the slot compares two readers with each other on the
        // same bytes. Both are told to expect id 7, so a row with id 8 covers the mismatch and one
        // with 7.0 covers a number written differently but equal.
        QTest::newRow("answer") << "{\"jsonrpc\":\"2.0\",\"result\":[{\"ok\":true,\"data\":" + packet + "},1],\"id\":7}" << 200;
        QTest::newRow("answer, HTTP 500") << QByteArray("{\"jsonrpc\":\"2.0\",\"result\":[],\"id\":7}") << 500;
        QTest::newRow("error") << QByteArray("{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32602,\"message\":\" Ciclo não informado. \"},\"id\":7}") << 200;
        QTest::newRow("error without text") << QByteArray("{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32603,\"message\":\"\"},\"id\":7}") << 200;
        QTest::newRow("error, HTTP 401") << QByteArray("{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32001,\"message\":\"Sessão expirada.\"},\"id\":7}") << 401;
        QTest::newRow("error without code") << QByteArray("{\"jsonrpc\":\"2.0\",\"error\":{\"message\":\"x\"},\"id\":7}") << 200;
        QTest::newRow("another id") << QByteArray("{\"jsonrpc\":\"2.0\",\"result\":[],\"id\":8}") << 200;
        QTest::newRow("id 7.0") << QByteArray("{\"jsonrpc\":\"2.0\",\"result\":[1],\"id\":7.0}") << 200;
        QTest::newRow("result and error") << QByteArray("{\"jsonrpc\":\"2.0\",\"result\":[],\"error\":null,\"id\":7}") << 200;
        QTest::newRow("no version") << QByteArray("{\"result\":[],\"id\":7}") << 200;
        QTest::newRow("HTML page") << QByteArray("<html>502 Bad Gateway</html>") << 502;
        QTest::newRow("not JSON") << QByteArray("{\"jsonrpc\":\"2.0\",\"result\":[") << 200;
        QTest::newRow("empty") << QByteArray() << 200;
    }
    void rawAnswerRaisesAsCall()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Folds each possible outcome into one string, so a single comparison covers the result,
        // the kind of exception, its code and its text. The result is put in an array because a
        // QJsonDocument can hold only an array or an object at the top.
        auto outcome = [](const std::function<QJsonValue()> &fn) {
            try {
                return QStringLiteral("resultado ") + QString::fromUtf8(QJsonDocument(QJsonArray{fn()}).toJson(QJsonDocument::Compact));
            } catch (const RpcError &e) {
                return QStringLiteral("RpcError %1: %2").arg(e.code).arg(QString::fromUtf8(e.what()));
            } catch (const std::runtime_error &e) {
                return QStringLiteral("runtime_error: ") + QString::fromUtf8(e.what());
            }
        };
        const QString usual = outcome([&] { return readRpcAnswer(body, status, 7, "GetCardapio", "h:1"); });
        // value() is called inside the lambda, so an error counts the same whether it is raised
        // while reading the answer or only when the value is asked for.
        const QString raw = outcome([&] { return readRpcResult(body, status, 7, "GetCardapio", "h:1").value(); });
        QCOMPARE(raw, usual);
    }

    // The packets of a big answer: read from the bytes, or the server's refusal shown as
    // CheckResultServ shows it, over the wire and over a transport that answers values.
    void checkResultPacket()
    {
        // Both rows carry the same text in CDPRATO, for the buffer check further down, and the
        // second has an empty Value as its number, so an empty cell is covered too.
        const Packet menu = [] {
            Packet p;
            p.addField("CDPRATO", FieldType::String, 10);
            p.addField("VR", FieldType::Float);
            p.rows = {Row{QString("0001"), 1.5}, Row{QString("0001"), Value()}};
            return p;
        }();
        QJsonObject bad = menu.toJson();
        // One cell for two declared fields, a row that Packet::fromJson refuses.
        bad.insert("rows", QJsonArray{QJsonArray{"x"}});
        // The positions are used as indices below: 0 is a good packet, 1 a refusal by the server,
        // 2 an accepted envelope around the bad packet, 3 a text that is no envelope at all.
        const QJsonArray result{FakeServer::ok(menu), FakeServer::error("Ciclo inexistente."), FakeServer::ok(QJsonValue(bad)), "texto"};
        TNetConnection::setTransportFactory(InProcessTransport::wireFactory(
            [&](const QString &, const QByteArray &body, const QString &, const QString &) {
                return RpcResponse::success(QJsonDocument::fromJson(body).object().value("id"), result).toJsonBytes();
            }));
        for (int road = 0; road < 2; ++road) {
            std::optional<FakeServer> fake;
            // Creating the fake server replaces the transport installed above, for this round
            // only. It is declared before the connection, so the connection is destroyed first.
            if (road == 1)
                fake.emplace();   // answers values
            if (fake)
                fake->answer("GetCardapio", result);
            TNetConnection net;
            net.ServerName = "Pla10100.rdmCicloCard";
            net.Open();
            const RpcResult r = net.AppServer().callRaw("GetCardapio");
            QCOMPARE(r.value(), QJsonValue(result));
            // Only the first road has the answer's bytes to read a packet from. On the second this
            // is empty, and CheckResultPacket has to build the same packet from the values.
            QCOMPARE(r.envelopePacket(0).has_value(), road == 0);
            const Packet p = CheckResultPacket(r, 0);
            QCOMPARE(p.toJsonBytes(), menu.toJsonBytes());
            // This compares addresses, not characters: equal texts in a column must share one
            // buffer, which saves memory when a big answer repeats a code in many rows. QString
            // copies share their data, so the temporaries still point into the rows.
            QCOMPARE(p.rows[1][0].toString().constData(), p.rows[0][0].toString().constData());
            QCOMPARE(r.at(3), QJsonValue("texto"));
            dialogs().reset();
            QVERIFY(!runEvent([&] { CheckResultPacket(r, 1); }));
            QCOMPARE(dialogs().texts(MsgKind::Error), QStringList{"Ciclo inexistente."});
            dialogs().reset();
            // Index 9 lies past the four results. It is reported as a malformed answer rather than
            // read out of range.
            QVERIFY(!runEvent([&] { CheckResultPacket(r, 9); }));
            QCOMPARE(dialogs().texts(MsgKind::Error), QStringList{"O servidor enviou uma resposta em formato inválido."});
            const QString usual = errorOf<std::runtime_error>([&] { Packet::fromJson(bad); });
            QVERIFY(!usual.isEmpty());
            // A packet that cannot be read raises the error of Packet::fromJson as it is, without
            // the dialog used for a refusal, whichever road the answer took.
            QCOMPARE(errorOf<std::runtime_error>([&] { CheckResultPacket(r, 2); }), usual);
            net.Close();
        }
        dialogs().reset();
        TNetConnection::setTransportFactory({});
    }

    // --- the client side against the real application server
    void realServer()
    {
        const QString password = "senha-de-teste-1";
        // Logging in is switched off because this test does it itself, first with a wrong
        // password.
        test::RealServer real(password, {.login = false, .clientDatabase = false});
        QVERIFY2(real.ok(), qPrintable(real.error()));
        server::Server &app = real.app();

        try {
            sessionLogin("127.0.0.1", real.port(), "DIETISTA", "senha errada");
            QFAIL("a wrong password was accepted");
        } catch (const RpcError &e) {
            QCOMPARE(e.code, rpc::NotAuthenticated);
        }
        // A failed login must not leave a token behind; otherwise the calls after it would go out
        // as if there were a session.
        QVERIFY(context().SessionToken.isEmpty());
        sessionLogin("127.0.0.1", real.port(), "DIETISTA", password);
        QVERIFY(!context().SessionToken.isEmpty());
        QCOMPARE(context().Operador, QString("DIETISTA"));
        QCOMPARE(context().FiliProc, QString("0001"));

        const QStringList demoTypes{"Custo Médio", "Último Custo", "Cotação Vigente", "Cotação Média", "Menor Cotação"};
        {
            TNetConnection netCustProd(nullptr, "netCustProd");
            netCustProd.ServerName = "Cus00000.rdmCustProd";
            netCustProd.Host = context().WebURL;
            netCustProd.Port = context().WebPort;
            netCustProd.Open();
            QCOMPARE(ListaTipoCusto(netCustProd), demoTypes);
            QCOMPARE(NumeroTipoCusto(4), 48);
            netCustProd.Close();
        }
        // the same server in process, through its request-body handler
        TNetConnection::setTransportFactory(InProcessTransport::wireFactory(
            [&](const QString &s, const QByteArray &b, const QString &t, const QString &l) { return app.handleRpc(s, b, t, l); }));
        {
            // No host or port is needed here: the factory calls the server object directly. The
            // inner block destroys the connection before the factory is cleared.
            TNetConnection net;
            net.ServerName = "Cus00000.rdmCustProd";
            net.Open();
            QCOMPARE(ListaTipoCusto(net), demoTypes);
        }
        TNetConnection::setTransportFactory({});

        // Kept aside because sessionLogout() empties the token in the context. Putting it back
        // afterwards shows that the server itself has ended the session and the client has not
        // merely forgotten it.
        const QString token = context().SessionToken;
        sessionLogout();
        QVERIFY(context().SessionToken.isEmpty());
        context().SessionToken = token;  // the ended session is refused
        TNetConnection net;
        net.ServerName = "Cus00000.rdmCustProd";
        net.Port = real.port();
        net.Open();
        try {
            net.AppServer().call("ListaTipoCusto");
            QFAIL("an ended session was accepted");
        } catch (const RpcError &e) {
            QCOMPARE(e.code, rpc::NotAuthenticated);
        }
    }

    // --- the test support itself: what a screen test relies on
    void scriptedDialogsAnswersAndModals()
    {
        auto &d = dialogs();
        d.answers({mrYes, mrNo});
        QCOMPARE(MessageDlg("Primeira?", MsgKind::Confirmation, mbYesNo), int(mrYes));
        // Placed between two questions on purpose: if it consumed an answer, the second question
        // would not get mrNo.
        ShowInfo("Concluído.");  // a plain message takes no answer
        QCOMPARE(MessageDlg("Segunda?", MsgKind::Confirmation, mbYesNo), int(mrNo));
        QCOMPARE(d.pendingAnswers(), 0);
        QCOMPARE(d.texts(), QStringList({"Primeira?", "Concluído.", "Segunda?"}));
        QCOMPARE(d.texts(MsgKind::Information), QStringList{"Concluído."});

        QDialog dlg;
        dlg.setObjectName("frmDelCardCiclo");
        auto *edit = new QLineEdit(&dlg);
        edit->setObjectName("edtNrCardCicloIni");
        // The script stands in for the user: it receives the shown dialog, fills in the field it
        // finds by object name, and returns the result the dialog closes with.
        d.modal([](QDialog &shown) {
            shown.findChild<QLineEdit *>("edtNrCardCicloIni")->setText("001");
            return int(QDialog::Accepted);
        });
        // Called through Dialogs::instance(), the general entry point, which shows that the
        // scripted dialogs are the ones installed there.
        QCOMPARE(Dialogs::instance().showModal(dlg), int(QDialog::Accepted));
        QCOMPARE(edit->text(), QString("001"));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(d.modalsShown(), QStringList{"frmDelCardCiclo"});
    }
    void scriptedDialogsFailLoudly()
    {
        auto &d = dialogs();
        // QEXPECT_FAIL covers the next check that runs and not a whole line, and checks made
        // inside MessageDlg run before the outer comparison. Continue lets the test go on, so the
        // modal screen below is covered too.
        QEXPECT_FAIL("", "an unscripted question fails the test", Continue);
        QCOMPARE(MessageDlg("Confirma?", MsgKind::Confirmation, mbYesNo), int(mrNo));
        QDialog dlg;
        QEXPECT_FAIL("", "an unscripted modal screen fails the test", Continue);
        QCOMPARE(d.showModal(dlg), int(QDialog::Rejected));
        QCOMPARE(d.failures().size(), 2);
        // The two failures were provoked; left in the list, they would make cleanup() fail the
        // test.
        d.reset();
    }
    void fakeServerScripts()
    {
        FakeServer server;
        // Answers to one method wait in line and are handed out in order; the GetServPadr call
        // made between the two does not disturb that order.
        server.answer("GetNrCardCiclo", "primeira");
        server.answer("GetNrCardCiclo", "segunda");
        // A function given to on() computes its answer from each call and is not used up, so it
        // does not count in pending().
        server.on("GetServPadr", [](const FakeServer::Call &c) { return QJsonValue(c.params.at(0).toString() + "!"); });
        server.fail("DelCardCiclo", rpc::InternalError, "Falha interna.");
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Open();
        QCOMPARE(net.AppServer().call("GetNrCardCiclo"), QJsonValue("primeira"));
        QCOMPARE(net.AppServer().call("GetServPadr", {QString("00001")}), QJsonValue("00001!"));
        QCOMPARE(net.AppServer().call("GetNrCardCiclo"), QJsonValue("segunda"));
        QCOMPARE(errorOf<RpcError>([&] { net.AppServer().call("DelCardCiclo"); }), QString("Falha interna."));
        QCOMPARE(server.pending(), 0);
        QEXPECT_FAIL("", "an unscripted call fails the test", Continue);
        // Both scripted answers are spent by now, so this call raises an RpcError naming the
        // method. It is still recorded, which is why the method list below has five entries.
        QCOMPARE(errorOf<RpcError>([&] { net.AppServer().call("GetNrCardCiclo"); }),
                 QString("Método GetNrCardCiclo sem roteiro no servidor de teste."));
        QCOMPARE(server.methods(), QStringList({"GetNrCardCiclo", "GetServPadr", "GetNrCardCiclo", "DelCardCiclo", "GetNrCardCiclo"}));
        QCOMPARE(server.lastCall("GetServPadr")->params, QJsonArray{"00001"});
        net.Close();
        QCOMPARE(server.openNow(), 0);
    }
    void connectionOutlivesFakeServer()
    {
        TNetConnection net;
        {
            FakeServer server;
            net.Open();
        }
        // The call ends in an ordinary exception saying the server is gone, not in an access to
        // the destroyed object.
        QVERIFY(errorOf<std::runtime_error>([&] { net.AppServer().call("GetCardapio"); }).contains("encerrado"));
        net.Close();  // no access to the gone server
    }

    // --- connections over HTTP
    void httpAddress_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("valid");
        QTest::newRow("address") << "127.0.0.1" << 8088 << true;
        QTest::newRow("name") << "servidor.cozinha" << 8088 << true;
        QTest::newRow("https") << "https://servidor.cozinha" << 443 << true;
        QTest::newRow("http url") << "http://127.0.0.1/" << 8088 << true;
        QTest::newRow("empty") << "" << 8088 << false;
        QTest::newRow("no port") << "127.0.0.1" << 0 << false;
        QTest::newRow("port too big") << "127.0.0.1" << 70000 << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << 21 << false;
        QTest::newRow("path") << "127.0.0.1/rpc" << 8088 << false;
    }
    void httpAddress()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, valid);
        TNetConnection net;
        net.Host = host;
        net.Port = port;
        // Open() only checks the form of the address and contacts nobody, so the made-up name
        // "servidor.cozinha" opens as well.
        const QString text = errorOf<std::runtime_error>([&] { net.Open(); });
        QCOMPARE(text.isEmpty(), valid);
        QCOMPARE(net.Connected(), valid);
        if (!valid)
            QVERIFY2(text.startsWith("Endereço do servidor inválido"), qPrintable(text));
    }
    void httpCall()
    {
        RpcHttpServer http;
        http.answerResult(QJsonObject{{"ok", true}, {"data", 5}});
        context().SessionToken = "tok-123";
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Port = http.port();
        net.Open();
        QCOMPARE(net.AppServer().call("GetServPadr", {QString("00001"), QString("T")}),
                 QJsonValue(QJsonObject{{"ok", true}, {"data", 5}}));
        QCOMPARE(net.AppServer().call("GetNrCardCiclo", {QString("00001")}),
                 QJsonValue(QJsonObject{{"ok", true}, {"data", 5}}));
        net.Close();
        const auto got = http.received();
        QCOMPARE(got.size(), size_t(2));
        // The service name goes in the URL, while the method and its parameters go in the body.
        // Token and language travel as headers taken from the context.
        QCOMPARE(QString::fromStdString(got[0].path), QString("/rpc/Pla10100.rdmCicloCard"));
        QCOMPARE(QString::fromStdString(got[0].authorization), QString("Bearer tok-123"));
        QCOMPARE(QString::fromStdString(got[0].acceptLanguage), QString("pt-BR"));
        const QJsonObject req = QJsonDocument::fromJson(QByteArray::fromStdString(got[0].body)).object();
        QCOMPARE(req.value("jsonrpc").toString(), QString("2.0"));
        QCOMPARE(req.value("method").toString(), QString("GetServPadr"));
        QCOMPARE(req.value("params").toArray(), QJsonArray({"00001", "T"}));
        QVERIFY(req.contains("id"));
        // keep-alive: both calls came over the same socket
        QCOMPARE(got[1].remotePort, got[0].remotePort);
    }
    void httpReconnectsAfterIdleClose()
    {
        RpcHttpServer http(1);  // the server drops idle keep-alive sockets after a second
        http.answerResult("OK");
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Port = http.port();
        net.Open();
        QCOMPARE(net.AppServer().call("DelCardCiclo"), QJsonValue("OK"));
        // 1600 ms is well past the server's one second, so the kept socket is closed by now. The
        // second call has to notice this and connect again without the caller seeing an error.
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        QCOMPARE(net.AppServer().call("DelCardCiclo"), QJsonValue("OK"));
        const auto got = http.received();
        QCOMPARE(got.size(), size_t(2));  // each call reached the server once
        // A new client port proves the reconnect really happened, and that the second call did not
        // just find the old socket still open.
        QVERIFY(got[1].remotePort != got[0].remotePort);
    }
    void httpsVerifiesTheServer()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
        // The certificate is made afresh for each run, valid for one day and signed by itself. The
        // address goes in subjectAltName because the client connects by IP, and that is where the
        // check looks for an address.
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
        // waitForFinished() also returns false when the program cannot be started, so a machine
        // without openssl skips this test instead of failing it.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl is not available to make a test certificate");
        RpcHttpServer https(5, cert, key);
        https.answerResult("OK");
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Host = "https://127.0.0.1";
        net.Port = https.port();
        net.Open();
        // a certificate nobody vouches for is refused
        QCOMPARE(errorOf<std::runtime_error>([&] { net.AppServer().call("DelCardCiclo"); }),
                 QStringLiteral("Não foi possível estabelecer uma conexão segura com o servidor 127.0.0.1:%1 (certificado recusado).")
                     .arg(https.port()));
        // The refusal comes during the TLS handshake, before any request is sent, so neither the
        // call nor its headers reach the server.
        QVERIFY(https.received().empty());
        net.Close();
        // The certificate signed itself, so naming it as the authority file is enough for it to be
        // accepted. The connection is closed and opened again around the change.
        context().TlsCaFile = cert;
        net.Open();
        QCOMPARE(net.AppServer().call("DelCardCiclo"), QJsonValue("OK"));
        net.Close();
        // init() does not clear this field, so later connections would otherwise point to a file
        // that is deleted together with the temporary directory.
        context().TlsCaFile.clear();
    }
    void httpFailures_data()
    {
        QTest::addColumn<RpcHttpServer::Answer>("answer");
        QTest::addColumn<int>("rpcCode");  // 0: a transport failure
        QTest::addColumn<QString>("text"); // "%1" = host:port
        using Req = const httplib::Request &;
        using Res = httplib::Response &;
        QTest::newRow("rpc error") << RpcHttpServer::Answer([](Req req, Res res) {
            const QJsonObject in = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            res.set_content(QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", in.value("id")},
                            {"error", QJsonObject{{"code", -32602}, {"message", "Parâmetros inválidos."}}}})
                            .toJson().toStdString(), "application/json");
        }) << -32602 << "Parâmetros inválidos.";
        // The id is null and the status is 401, yet the code and text of the JSON-RPC error are
        // what the caller must see: a readable error in the body counts for more than the HTTP
        // status.
        QTest::newRow("not authenticated") << RpcHttpServer::Answer([](Req, Res res) {
            res.status = 401;
            res.set_content(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32001,"message":"Sessão inválida."}})",
                            "application/json");
        }) << -32001 << "Sessão inválida.";
        QTest::newRow("malformed") << RpcHttpServer::Answer([](Req, Res res) { res.set_content("<html>oops", "text/html"); })
                                   << 0 << "Resposta inválida do servidor %1 para a chamada GetCardapio.";
        QTest::newRow("no result") << RpcHttpServer::Answer([](Req, Res res) {
            res.set_content(R"({"jsonrpc":"2.0","id":1})", "application/json");
        }) << 0 << "Resposta inválida do servidor %1 para a chamada GetCardapio.";
        QTest::newRow("wrong id") << RpcHttpServer::Answer([](Req, Res res) {
            res.set_content(R"({"jsonrpc":"2.0","id":999,"result":1})", "application/json");
        }) << 0 << "Resposta inválida do servidor %1 para a chamada GetCardapio (identificador trocado).";
        // Here the body is not JSON, so the HTTP status is all there is to report. With status
        // 200, as in "malformed", the same kind of body is called an invalid answer instead.
        QTest::newRow("http 500") << RpcHttpServer::Answer([](Req, Res res) {
            res.status = 500;
            res.set_content("falhou", "text/plain");
        }) << 0 << "O servidor %1 recusou a chamada GetCardapio (HTTP 500).";
        // The answer takes 1200 ms against the 300 ms limit set in the test, a wide margin so that
        // a slow machine does not change the outcome. The limit appears in the message in seconds
        // with a decimal comma: 300 ms is "0,3".
        QTest::newRow("timeout") << RpcHttpServer::Answer([](Req, Res res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            res.set_content(R"({"jsonrpc":"2.0","id":1,"result":1})", "application/json");
        }) << 0 << "O servidor %1 não respondeu em 0,3 segundos (chamada GetCardapio).";
    }
    void httpFailures()
    {
        QFETCH(RpcHttpServer::Answer, answer);
        QFETCH(int, rpcCode);
        QFETCH(QString, text);
        RpcHttpServer http;
        http.setAnswer(answer);
        context().CallTimeoutMs = 300;
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Port = http.port();
        net.Open();
        const QString expected = text.contains("%1") ? text.arg(QStringLiteral("127.0.0.1:%1").arg(http.port())) : text;
        if (rpcCode) {
            try {
                net.AppServer().call("GetCardapio");
                QFAIL("no error raised");
            } catch (const RpcError &e) {
                QCOMPARE(e.code, rpcCode);
                QCOMPARE(QString::fromUtf8(e.what()), expected);
            }
        } else {
            QCOMPARE(errorOf<std::runtime_error>([&] { net.AppServer().call("GetCardapio"); }), expected);
        }
        // the connection stays usable: the next call goes through
        QVERIFY(net.Connected());
        // The new answer is set while a timed-out request may still be sleeping in its handler.
        // That does not get in the way, because the handler holds no lock while it answers.
        http.answerResult("OK");
        QCOMPARE(net.AppServer().call("DelCardCiclo"), QJsonValue("OK"));
        net.Close();
        QVERIFY(!net.Connected());
    }
    void httpDeadServer()
    {
        const int port = deadPort();
        TNetConnection net;
        net.ServerName = "Pla10100.rdmCicloCard";
        net.Port = port;
        // Opening succeeds although nobody listens on the port: the socket is made at the first
        // call. A failed call leaves Connected() true, so the next one simply tries again.
        net.Open();
        QCOMPARE(errorOf<std::runtime_error>([&] { net.AppServer().call("GetCardapio"); }),
                 QStringLiteral("Não foi possível conectar ao servidor 127.0.0.1:%1.").arg(port));
        QVERIFY(net.Connected());
        // the guard shows the same text at the call site
        QVERIFY(!runEvent([&] { net.AppServer().call("GetCardapio"); }));
        QCOMPARE(dialogs().texts(MsgKind::Error),
                 QStringList{QStringLiteral("Não foi possível conectar ao servidor 127.0.0.1:%1.").arg(port)});
        net.Close();
        // After Close() the text is different: the connection refuses by itself, without trying
        // the network, and the user can tell a closed connection from an unreachable server.
        QVERIFY(errorOf<std::runtime_error>([&] { net.AppServer().call("GetCardapio"); }).contains("não está aberta"));
    }
    void httpLogin()
    {
        RpcHttpServer http;
        http.answerResult(QJsonObject{{"token", "t0k"}, {"Operador", "DIETISTA"}, {"FiliProc", "0001"},
                                      {"ModuFili", true}, {"NMOPERADOR", "Maria Dietista"}});
        // An old token is planted so that the empty Authorization header checked below proves
        // something: the login must not send it, and must replace it with the new one.
        context().SessionToken = "velho";
        sessionLogin("127.0.0.1", http.port(), "DIETISTA", "segredo");
        QCOMPARE(context().SessionToken, QString("t0k"));
        QCOMPARE(context().Operador, QString("DIETISTA"));
        QCOMPARE(context().NmOperador, QString("Maria Dietista"));
        QCOMPARE(context().FiliProc, QString("0001"));
        QVERIFY(context().ModuFili);
        QCOMPARE(context().WebPort, http.port());
        const auto got = http.received();
        QCOMPARE(QString::fromStdString(got[0].path), QString("/rpc/Session"));
        QCOMPARE(QString::fromStdString(got[0].authorization), QString());  // no token sent with a login
        const QJsonObject req = QJsonDocument::fromJson(QByteArray::fromStdString(got[0].body)).object();
        QCOMPARE(req.value("method").toString(), QString("Login"));
        QCOMPARE(req.value("params").toArray(), QJsonArray({"DIETISTA", "segredo"}));
        // sessionLogin stores the port it used in the context, and the answer switched ModuFili
        // on. init() resets neither, so both are put back here.
        context().WebPort = 8088;
        context().ModuFili = false;
    }

    // --- spreadsheet files --------------------------------------------------------------

    void csvFieldsAsSpreadsheetsReadThem_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("fraction") << QVariant(12.5) << "12,5";
        // In doubles 0.1 + 0.2 is 0.30000000000000004. The file must carry "0,3" and not that
        // tail.
        QTest::newRow("float noise") << QVariant(0.1 + 0.2) << "0,3";
        QTest::newRow("whole") << QVariant(100.0) << "100";
        QTest::newRow("negative") << QVariant(-1.25) << "-1,25";
        QTest::newRow("integer") << QVariant(qint64(7)) << "7";
        QTest::newRow("date") << QVariant(QDate(2026, 12, 18)) << "18/12/2026";
        // The comma is the decimal mark, so the semicolon separates the fields, and a text
        // containing one has to be quoted. A quote inside a quoted text is doubled.
        QTest::newRow("separator") << QVariant("A;B") << "\"A;B\"";
        QTest::newRow("quote") << QVariant("PÃO \"FRANCÊS\"") << "\"PÃO \"\"FRANCÊS\"\"\"";
        QTest::newRow("edge blank") << QVariant(" ARROZ") << "\" ARROZ\"";
        // Text is never turned into a number on the way out, so the leading zeros of a code
        // survive.
        QTest::newRow("number as text stays text") << QVariant("0012") << "0012";
        QTest::newRow("null") << QVariant() << "";
    }
    void csvFieldsAsSpreadsheetsReadThem()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, field);
        // The second cell makes the separator visible. The file starts with the UTF-8 byte order
        // mark, by which spreadsheets recognise the encoding of the accents, and each row ends in
        // CRLF.
        QCOMPARE(fsm::csvBytes({{value, "x"}}), QByteArray("\xEF\xBB\xBF") + (field + ";x\r\n").toUtf8());
    }

    // A file that cannot be written says why and leaves what was there.
    void failedExportKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath("cardapio.xlsx");
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("antigo");
        f.close();
        // The write functions return the reason as text, with empty meaning success. Here the path
        // is good but the sheet name is not, since "/" is not allowed in one, so the failure must
        // come without the existing file having been touched.
        QVERIFY(!fsm::writeXlsx(old, {fsm::XlsxSheet{"Nome/Inválido", {{"A"}}, false, {}}}).isEmpty());
        QVERIFY(!fsm::writeCsv(dir.filePath("nao-existe/cardapio.csv"), {{"A"}}).isEmpty());
        QVERIFY(!fsm::writeXlsx(dir.filePath("nao-existe/cardapio.xlsx"), {fsm::XlsxSheet{"Cardápio", {{"A"}}, false, {}}}).isEmpty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("antigo"));
        f.close();
        // Hidden files are listed as well, so a temporary file left behind by a failed attempt
        // would show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cardapio.xlsx"});
        // The same path with a valid sheet name now succeeds, so it was the content and not the
        // file that stopped the first attempt.
        QCOMPARE(fsm::writeXlsx(old, {fsm::XlsxSheet{"Cardápio", {{"A", 1.5}}, false, {}}}), QString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("PK"));   // the workbook took the old file's place
    }
};

// Builds the program's main around the class. Because the class uses Q_OBJECT inside a .cpp file,
// moc's output for it has to be included here, after the class is complete; without it the link
// would fail.
FSM_TEST_MAIN(TestServices)
#include "tst_services.moc"
