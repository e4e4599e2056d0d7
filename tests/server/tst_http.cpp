// The server over real HTTP on loopback, the fsm-server process itself (options, start,
// clean stop), and a server killed in the middle of a save.

#include "fixture.h"

#include "server/httpserver.h"
#include "server/server.h"
#include "server/storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <csignal>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace fsm::server;

// Lets std::string travel inside a QVariant, which addColumn and QFETCH need for the columns that
// hold raw request bytes. The macro has to stand at global scope, so it comes before the unnamed
// namespace.
Q_DECLARE_METATYPE(std::string)

namespace {

// FSM_BIN_DIR wins over the directory of the test program. The fallback asks QCoreApplication for
// its path, so this must run after main() has created the application object.
QString binDir() { return qEnvironmentVariable("FSM_BIN_DIR", QCoreApplication::applicationDirPath()); }

// The in-process servers bind port 0 and report what they got, but a child process needs its port
// on the command line, before it starts. Here the zeroed sin_port lets the kernel choose a port,
// getsockname reads it back, and the socket is closed so that the child can bind the number.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Builds one call as compact JSON. Several results joined with commas inside square brackets make
// a batch. An id is always written, so a notification, which has none, must be spelled out by
// hand.
std::string rpcBody(const QString &method, const QJsonArray &params, int id = 1)
{
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", id}})
        .toJson(QJsonDocument::Compact).toStdString();
}

// Everything UpdateCache could change.
QString menuSnapshot(Db &db)
{
    // One line per row, in a fixed order, so that two snapshots can be compared as plain strings.
    // A null amount is written as <null> to keep it apart from an empty text: 002, 3, 0901000001
    // and a null give 002|3|0901000001|<null>.
    QStringList out;
    auto q = db.query(QStringLiteral("SELECT NRCARDCICLO, NRSEQCARDCICLO, CDPRATO, VRPECONSCARDCICLO FROM COMPCARDCICLO ORDER BY 1, 2"));
    while (q.next())
        out << q.text(0) + '|' + q.text(1) + '|' + q.text(2) + '|' + (q.isNull(3) ? QString("<null>") : q.text(3));
    return out.join('\n');
}

// Port 0 lets the system choose, so a test must read the real number from http->port() after
// bind(). The default limit is 32 << 20 = 33554432 bytes, 32 MiB; the suite's shared server passes
// a smaller one.
HttpOptions testOptions(qint64 bodyLimit = 32ll << 20)
{
    HttpOptions o;
    o.port = 0;
    o.threads = 4;
    o.bodyLimit = bodyLimit;
    return o;
}

// An in-process server on a free loopback port, stopped by the destructor.
struct RunningServer {
    explicit RunningServer(const QString &url, qint64 bodyLimit = 32ll << 20) : RunningServer(url, testOptions(bodyLimit)) {}
    // The setup callback runs after the Server exists and before the HTTP side is bound, so extra
    // methods are in the table before the first request can arrive.
    RunningServer(const QString &url, const HttpOptions &o, const std::function<void(Server &)> &setup = {})
        : server(url)
    {
        if (setup)
            setup(server);
        // bind() runs here, on the caller's thread, so when the constructor returns the port is
        // known and clients can connect; just the serving loop goes to the new thread. That thread
        // holds this, so the object has to stay where it was built. A failed bind aborts the whole
        // test program.
        http = std::make_unique<HttpServer>(server, o);
        if (!http->bind())
            qFatal("bind failed");
        thread = std::thread([this] { http->run(); });
    }
    // The order matters: stop() makes run() return, join() waits for that, and only then may the
    // members go, since destroying a std::thread that is still joinable ends the program. The last
    // call acts for the destroying thread, the one on which tests use storage().db().
    ~RunningServer()
    {
        http->stop();
        thread.join();
        server.storage().closeThisThread();
    }
    // Members are destroyed in reverse order, so server, on which http is built, outlives it.
    Server server;
    std::unique_ptr<HttpServer> http;
    std::thread thread;
};

// A method (Session.Espera, no session needed) that holds its worker until the test opens
// the gate: a call in progress for as long as the test needs one.
class Gate {
public:
    // The registered function keeps a pointer to this gate, so the gate must outlive the server:
    // tests declare it before their RunningServer. The final false goes with kWait, which carries
    // no token.
    void install(Server &s)
    {
        s.methods().add(kSession, QStringLiteral("Espera"), [this](CallContext &, const QJsonArray &) -> Reply {
            // The call is counted before it blocks, and wait() gives up the mutex while it sleeps,
            // so other workers can enter and the test can lock it to look at the count or open the
            // gate. Once m_open is true the wait returns immediately, so later calls pass straight
            // through.
            std::unique_lock<std::mutex> l(m_mutex);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(l, [this] { return m_open; });
            return Reply(QStringLiteral("liberada"));
        }, false);
    }
    // False when fewer than n calls came in within 10 s (the test fails instead of hanging).
    bool waitEntered(int n)
    {
        // The predicate is checked under the lock before the first sleep, so a call that came in
        // before the test started to wait is still seen.
        std::unique_lock<std::mutex> l(m_mutex);
        return m_changed.wait_for(l, std::chrono::seconds(10), [&] { return m_entered >= n; });
    }
    // May be called more than once: tests open the gate themselves and their scope guard opens it
    // again. Nothing closes it afterwards.
    void open()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    // Guards m_entered and m_open, which the server's workers and the test thread share.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_open = false;
};

// A bare client socket, to send exactly the bytes a test needs (partial headers, chunks,
// pipelined requests). Reads give up after 10 s so a server that never answers fails the test
// instead of hanging it.
class RawConnection {
public:
    // A refused connection is recorded, not reported as an error, because one test expects exactly
    // that. The timeouts are set before connect, so they cover everything sent and received on the
    // socket.
    explicit RawConnection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close it twice, perhaps after the
    // number had been given to another socket.
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // Loops because the kernel may take just part of the bytes. MSG_NOSIGNAL turns a write to a
    // closed connection into a false return instead of a SIGPIPE that would end the test program.
    // True means the kernel took the bytes, not that the server has read them.
    bool send(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    // One response: its status (0 when the connection ended or timed out first) and body.
    int readResponse(std::string *body = nullptr)
    {
        // Looks at the bytes already in m_in before it reads more, so the second of two pipelined
        // answers that arrived together is returned without touching the socket.
        for (;;) {
            const size_t end = m_in.find("\r\n\r\n");
            if (end != std::string::npos) {
                // Lower case makes the header search ignore case, and the leading line break keeps
                // it from matching the tail of another header's name. The searched text is 17
                // characters long, hence at + 17 for the start of the value. Without the header
                // the length stays 0, which suits a 100 or a 204.
                const QByteArray head = QByteArray::fromStdString(m_in.substr(0, end)).toLower();
                qsizetype length = 0;
                const qsizetype at = head.indexOf("\r\ncontent-length:");
                if (at >= 0)
                    length = head.mid(at + 17, head.indexOf('\r', at + 2) - at - 17).trimmed().toLongLong();
                // The 4 is the blank line after the headers; until the whole body is in, the loop
                // goes on reading. The status starts at offset 9 because "HTTP/1.1 " has nine
                // characters, so "HTTP/1.1 200 OK" gives 200.
                if (m_in.size() >= end + 4 + size_t(length)) {
                    const int status = QByteArray::fromStdString(m_in.substr(9, 3)).toInt();
                    if (body)
                        *body = m_in.substr(end + 4, size_t(length));
                    // Removes this answer alone; bytes of a following one stay in m_in for the
                    // next call.
                    m_in.erase(0, end + 4 + size_t(length));
                    return status;
                }
            }
            if (!fill())
                return 0;
        }
    }

    // True when the server closed the connection (nothing more but the end of the stream).
    bool closedByServer()
    {
        // Reads on until fill() fails, so the answer depends on how it failed: an orderly end of
        // the stream gives true, while a timeout or a reset connection gives false. The 10 s limit
        // applies to each read, not to the sum.
        while (fill()) {
        }
        return m_eof;
    }

    // The server has closed this connection already (no waiting: the socket reads as ended).
    bool alreadyClosed() const
    {
        // Nothing to read means the connection is still open. If there is something, it may be
        // data or the end of the stream, so one byte is peeked at and left in place for
        // readResponse(). Unread data therefore counts as open, even if the server closed right
        // after sending it.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1)
            return false;
        char c;
        return ::recv(m_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

private:
    // One recv, which may bring part of an answer or several at once; sorting that out is left to
    // readResponse(). m_eof records whether the last failure was the end of the stream, the
    // distinction closedByServer() relies on.
    bool fill()
    {
        char buf[16384];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_eof = n == 0;
            return false;
        }
        m_in.append(buf, size_t(n));
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    bool m_eof = false;
    // Bytes received but not yet handed out as a response.
    std::string m_in;
};

// An empty content type leaves that header out altogether. Extra headers are inserted as they are,
// so each must bring its own line ending, and the object name goes into the path unescaped, which
// lets a test ask for "../x". Content-Length counts bytes, not characters.
std::string rpcRequest(const std::string &body, const std::string &contentType = "application/json",
                       const std::string &extraHeaders = {}, const std::string &object = "Session")
{
    std::string r = "POST /rpc/" + object + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!contentType.empty())
        r += "Content-Type: " + contentType + "\r\n";
    return r + extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Goes to the method that Gate::install() registers, so it blocks only on a server set up with a
// gate.
const std::string kWait = rpcRequest(rpcBody("Espera", {}));

const std::string kHealth = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

} // namespace

// The first of the connections with something to read (10 s at most), or null.
RawConnection *firstAnswering(const std::vector<RawConnection *> &cs)
{
    // Keeps the same order as cs, so index i means the same connection in both, and the earlier
    // one wins when two are ready. A closed or failed connection also sets revents and counts as
    // answering. Bytes already moved into a connection's m_in are not seen, so call this before
    // reading from them.
    std::vector<pollfd> fds;
    for (RawConnection *c : cs)
        fds.push_back(pollfd{c->fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 10000) <= 0)
        return nullptr;
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents)
            return cs[i];
    return nullptr;
}

// Most tests share one database and one server, created by initTestCase(); those that need other
// limits, a gate or extra methods start their own RunningServer, often on the same database.
// Ordinary calls go through httplib and post(), while tests of framing, timing or closing use
// RawConnection to control each byte. The last tests start real executables and stop them with
// signals. Qt Test runs the slots in declaration order and calls the matching _data function
// first, so a change one test makes to the shared database is visible to the later ones.
class TstHttp : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::TestDatabase> m_tdb;
    // Declared after m_tdb so that it is destroyed first if cleanupTestCase() does not run.
    std::unique_ptr<RunningServer> m_run;

    // A fresh client, and so a fresh connection, per call; requests made through the same client
    // reuse its connection. The read timeout turns a server that never answers into a failed test.
    std::unique_ptr<httplib::Client> client()
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", m_run->http->port());
        c->set_keep_alive(true);
        c->set_read_timeout(10, 0);
        return c;
    }

    // The result tells the cases apart: null when no HTTP answer came (status is then left
    // untouched), undefined for an empty body such as a 204, an array for a batch, an object
    // otherwise. A body that is not JSON becomes an empty object, so the caller's comparisons fail
    // instead of crashing.
    QJsonValue post(httplib::Client &c, const std::string &body, const QString &token = {}, int *status = nullptr,
                    const char *object = "Pla10100.rdmCicloCard")
    {
        httplib::Headers h;
        if (!token.isEmpty())
            h.emplace("Authorization", "Bearer " + token.toStdString());
        auto r = c.Post((std::string("/rpc/") + object).c_str(), h, body, "application/json");
        if (!r) {
            qWarning() << "no HTTP answer";
            return {};
        }
        if (status) *status = r->status;
        if (r->body.empty()) return QJsonValue(QJsonValue::Undefined);
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(r->body));
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }

    // Missing keys turn into an empty string along the chain, so a failed login returns an empty
    // token, and post() then sends no Authorization header.
    QString login(httplib::Client &c)
    {
        const QJsonObject r = post(c, rpcBody("Login", {"OPA", fixture::kPassword}), {}, nullptr, "Session").toObject();
        return r.value("result").toObject().value("token").toString();
    }

private slots:
    // The limit of 1 << 20 = 1048576 bytes keeps the oversized-body tests cheap. The fixture is
    // loaded through the server's own storage, so the server has to exist first. False asks for
    // SQLite rather than PostgreSQL.
    void initTestCase()
    {
        m_tdb = std::make_unique<fixture::TestDatabase>(false);
        m_run = std::make_unique<RunningServer>(m_tdb->url(), 1 << 20);
        fixture::load(m_run->server.storage().db());
    }

    // The server goes first, so its threads have ended before their database is removed.
    void cleanupTestCase()
    {
        m_run.reset();
        m_tdb.reset();
    }

    void health()
    {
        auto c = client();
        auto r = c->Get("/health");
        QVERIFY(r);
        QCOMPARE(r->status, 200);
    }

    void secondServerOnTheSamePortIsRefused()
    {
        // Two servers sharing a port would split the requests between their databases.
        fixture::TestDatabase other(false);
        // This server has its own database and never runs; just its bind() is tried, on the port
        // the shared server already holds.
        Server s(other.url());
        HttpOptions o;
        o.port = m_run->http->port();
        o.threads = 1;
        HttpServer second(s, o);
        QVERIFY(!second.bind());
        // The message must name the port, so whoever starts a second server can see which one is
        // taken. The request that follows shows that the attempt did not disturb the first server.
        QVERIFY(second.error().contains(QString::number(o.port)));
        auto r = client()->Get("/health");
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        s.storage().closeThisThread();
    }

    void loginAndCallOnOneConnection()
    {
        auto c = client();
        const QString token = login(*c);
        QCOMPARE(token.size(), 64);
        int status = 0;
        // The id differs from rpcBody's default of 1, so the check below proves that the server
        // echoes it.
        const QJsonObject r = post(*c, rpcBody("GetNrCardCiclo", {"00010", "P0001"}, 2), token, &status).toObject();
        QCOMPARE(status, 200);
        QCOMPARE(r.value("id").toInt(), 2);
        QCOMPARE(r.value("result").toObject().value("data").toObject().value("rows").toArray().size(), 7);
        // Same keep-alive connection, server name in other case.
        const QJsonObject r2 = post(*c, rpcBody("GetServPadr", {"T", "00010"}, 3), token, &status, "PLA10100.RDMCICLOCARD").toObject();
        QCOMPARE(r2.value("result").toObject().value("data").toObject().value("rows").toArray().size(), 2);
    }

    void callWithoutToken()
    {
        auto c = client();
        int status = 0;
        // A refused call is still a successful HTTP exchange: the status is 200, the refusal is in
        // the error object, and the id comes back so the client can match it.
        const QJsonObject r = post(*c, rpcBody("GetNrCardCiclo", {"00010", "P0001"}, 4), {}, &status).toObject();
        QCOMPARE(status, 200);
        QCOMPARE(r.value("error").toObject().value("code").toInt(), -32001);
        QCOMPARE(r.value("id").toInt(), 4);
        // 64 characters is the length of a real token, so this one has the right shape but was
        // never issued; it must get the same code as no token at all.
        const QJsonObject bad = post(*c, rpcBody("GetNrCardCiclo", {"00010", "P0001"}, 5), QString(64, 'f')).toObject();
        QCOMPARE(bad.value("error").toObject().value("code").toInt(), -32001);
    }

    void malformedBody()
    {
        auto c = client();
        const QString token = login(*c);
        const QJsonObject r = post(*c, "{\"jsonrpc\": \"2.0\", \"method\": ", token).toObject();
        QCOMPARE(r.value("error").toObject().value("code").toInt(), -32700);
        // The id could not be read from the broken text, so JSON-RPC wants it present and null. A
        // missing key would be undefined, for which isNull() is false.
        QVERIFY(r.value("id").isNull());
    }

    void batchAndNotification()
    {
        auto c = client();
        const QString token = login(*c);
        // The second call passes one parameter where the method is given two elsewhere, so it
        // fails with -32602 while the first still gets its result: one bad call does not spoil the
        // batch.
        const std::string batch = "[" + rpcBody("GetNrCardCiclo", {"00010", "P0001"}, 10) + "," +
                                  rpcBody("GetServPadr", {"T"}, 11) + "]";
        const QJsonArray r = post(*c, batch, token).toArray();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].toObject().value("id").toInt(), 10);
        QVERIFY(r[0].toObject().contains("result"));
        QCOMPARE(r[1].toObject().value("error").toObject().value("code").toInt(), -32602);
        int status = 0;
        // Written by hand because a notification has no id. It gets no answer body, which post()
        // reports as undefined.
        const QJsonValue none = post(*c, "{\"jsonrpc\":\"2.0\",\"method\":\"GetServPadr\",\"params\":[\"T\",\"00010\"]}", token, &status);
        QCOMPARE(status, 204);
        QVERIFY(none.isUndefined());
    }

    void oversizedBody()
    {
        auto c = client();
        int status = 0;
        // 2 << 20 is 2097152 characters of one byte each, twice the limit. No token is sent, so
        // the 413 shows that the size is refused without a session.
        const std::string huge = rpcBody("GetServPadr", {QString(2 << 20, 'x'), "00010"});   // over the 1 MiB limit here
        const QJsonObject r = post(*c, huge, {}, &status).toObject();
        QCOMPARE(status, 413);
        QCOMPARE(r.value("error").toObject().value("code").toInt(), -32600);
        // The server still answers.
        auto c2 = client();
        auto h = c2->Get("/health");
        QVERIFY(h && h->status == 200);
    }

    // A body over the limit is refused while it is still arriving, under any framing: the
    // client has not sent the whole body (a chunked one never ends here) when it reads the 413.
    void bodyOverTheLimitRefusedBeforeItEnds_data()
    {
        QTest::addColumn<std::string>("headers");
        QTest::addColumn<std::string>("firstBytes");
        const std::string post = "POST /rpc/Pla10100.rdmCicloCard HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        // 128 << 20 is 134217728 bytes, and the headers alone must be enough for the refusal.
        QTest::newRow("content-length over the limit, no body sent")
            << post + "Content-Length: " + std::to_string(128 << 20) + "\r\n\r\n" << std::string();
        // Chunk sizes are hexadecimal: 8000000 announces 134217728 bytes, of which 4096 are sent.
        QTest::newRow("chunked, one chunk over the limit")
            << post + "Transfer-Encoding: chunked\r\n\r\n" << std::string("8000000\r\n") + std::string(4096, 'x');
        // Here no single chunk is too big. Each carries 0x10000 = 65536 bytes, so sixteen make
        // exactly 1048576, the limit itself, and the seventeenth goes past it: the server has to
        // add them up.
        std::string chunks;
        for (int i = 0; i < 20; ++i)    // 20 × 64 KiB: over the 1 MiB limit, and the final chunk never comes
            chunks += "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
        QTest::newRow("chunked, small chunks adding up over the limit")
            << post + "Transfer-Encoding: chunked\r\n\r\n" << chunks;
    }
    void bodyOverTheLimitRefusedBeforeItEnds()
    {
        QFETCH(std::string, headers);
        QFETCH(std::string, firstBytes);
        RawConnection c(m_run->http->port());
        QVERIFY(c.connected());
        QVERIFY(c.send(headers));
        c.send(firstBytes);   // the server may close before taking it all
        std::string body;
        QCOMPARE(c.readResponse(&body), 413);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("error").toObject().value("code").toInt(),
                 -32600);
        // The rest of the body was never read, so the server could not tell where a next request
        // would begin; the connection has to end after the 413.
        QVERIFY(c.closedByServer());
        auto h = client()->Get("/health");
        QVERIFY(h && h->status == 200);
    }

    // The media type is compared whole and without regard to case, and parameters after the
    // semicolon do not matter: application/jsonp merely begins like an accepted type and is
    // refused. In the last row the empty string makes rpcRequest() omit the header.
    void contentType_data()
    {
        QTest::addColumn<std::string>("contentType");
        QTest::addColumn<int>("status");
        QTest::newRow("application/json") << std::string("application/json") << 200;
        QTest::newRow("with charset") << std::string("application/json; charset=utf-8") << 200;
        QTest::newRow("json-rpc, other case") << std::string("Application/JSON-RPC;charset=UTF-8") << 200;
        QTest::newRow("text/plain") << std::string("text/plain") << 415;
        QTest::newRow("form") << std::string("application/x-www-form-urlencoded") << 415;
        QTest::newRow("json prefix only") << std::string("application/jsonp") << 415;
        QTest::newRow("none") << std::string() << 415;
    }
    void contentType()
    {
        QFETCH(std::string, contentType);
        QFETCH(int, status);
        RawConnection c(m_run->http->port());
        QVERIFY(c.send(rpcRequest(rpcBody("Login", {"OPA", fixture::kPassword}), contentType)));
        std::string body;
        QCOMPARE(c.readResponse(&body), status);
        const QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
        // A refused type also gets a JSON-RPC error object, so a client can parse either answer
        // the same way.
        if (status == 200)
            QCOMPARE(r.value("result").toObject().value("token").toString().size(), 64);
        else
            QCOMPARE(r.value("error").toObject().value("code").toInt(), -32600);
    }

    // Requests on one connection, pipelined or one after another, each answered in order;
    // "Connection: close" and HTTP/1.0 end it after their answer.
    void keepAliveReuse()
    {
        RawConnection c(m_run->http->port());
        const std::string first = rpcRequest(rpcBody("Login", {"OPA", "errada-1"}, 7));
        // Both requests leave in one send. The login has a wrong password on purpose: an RPC error
        // must not end the connection or hold up the request behind it.
        QVERIFY(c.send(first + kHealth));
        std::string body;
        QCOMPARE(c.readResponse(&body), 200);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("id").toInt(), 7);
        QCOMPARE(c.readResponse(&body), 200);
        QCOMPARE(body, std::string("ok\n"));
        QVERIFY(c.send(rpcRequest(rpcBody("Login", {"OPA", fixture::kPassword}, 8))));
        QCOMPARE(c.readResponse(&body), 200);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("id").toInt(), 8);
        QVERIFY(!c.alreadyClosed());
        QVERIFY(c.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
        QCOMPARE(c.readResponse(), 200);
        QVERIFY(c.closedByServer());

        // HTTP/1.0 closes by default, so no Connection header is needed here.
        RawConnection old(m_run->http->port());
        QVERIFY(old.send("GET /health HTTP/1.0\r\n\r\n"));
        QCOMPARE(old.readResponse(&body), 200);
        QVERIFY(old.closedByServer());
    }

    // A client that waits for "100 Continue" before it sends the body (as curl does) gets it.
    void expectContinue()
    {
        RawConnection c(m_run->http->port());
        const std::string body = rpcBody("Login", {"OPA", fixture::kPassword});
        QVERIFY(c.send("POST /rpc/Session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
        // The interim answer has no Content-Length, so readResponse() takes it as complete at its
        // blank line and leaves the final answer for the next call. The body is sent only after
        // this check, so a server that waited for it without answering would fail here.
        QCOMPARE(c.readResponse(), 100);
        QVERIFY(c.send(body));
        std::string answer;
        QCOMPARE(c.readResponse(&answer), 200);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("result").toObject()
                     .value("token").toString().size(), 64);
    }

    void wrongAddressOrMethod_data()
    {
        QTest::addColumn<std::string>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown path") << rpcRequest("{}", "application/json", {}, "../x") << 404;
        QTest::newRow("GET on /rpc") << std::string("GET /rpc/Session HTTP/1.1\r\nHost: x\r\n\r\n") << 405;
        QTest::newRow("POST on /health") << std::string("POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n") << 405;
        // Ends with a blank line so that the server has a complete header block to reject and does
        // not go on waiting for more.
        QTest::newRow("not HTTP") << std::string("HELLO\x01\x02 there\r\n\r\n") << 400;
    }
    void wrongAddressOrMethod()
    {
        QFETCH(std::string, request);
        QFETCH(int, status);
        RawConnection c(m_run->http->port());
        QVERIFY(c.send(request));
        QCOMPARE(c.readResponse(), status);
    }

    // Connections that trickle their headers or sit idle between requests cost the server a
    // socket, not a worker: with far more of them open than there are workers, a new client
    // is answered, and they are all still open.
    void newClientAnsweredWhileManyConnectionsTrickleOrIdle()
    {
        // Two workers face 300 open connections. The 300 s timeouts keep the deadlines out of the
        // picture, so a connection found closed at the end was not dropped for being slow.
        HttpOptions o = testOptions();
        o.threads = 2;
        o.keepAliveSeconds = 300;
        o.headerTimeoutSeconds = 300;
        o.readTimeoutSeconds = 300;
        RunningServer run(m_tdb->url(), o);
        const int port = run.http->port();
        std::vector<std::unique_ptr<RawConnection>> trickling, idle;
        for (int i = 0; i < 200; ++i) {
            trickling.push_back(std::make_unique<RawConnection>(port));
            QVERIFY(trickling.back()->send("POST /rpc/Session HTTP/1.1\r\nHo"));
        }
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<RawConnection>(port));
            QVERIFY(idle.back()->send(kHealth));
            QCOMPARE(idle.back()->readResponse(), 200);
        }
        for (auto &t : trickling)
            QVERIFY(t->send("st: 127"));

        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10, 0);
        auto login = c.Post("/rpc/Session", rpcBody("Login", {"OPA", fixture::kPassword}), "application/json");
        QVERIFY(login);
        QCOMPARE(login->status, 200);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(login->body)).object().value("result").toObject()
                     .value("token").toString().size(), 64);

        for (auto &t : trickling)
            QVERIFY(!t->alreadyClosed());
        for (auto &i : idle)
            QVERIFY(!i->alreadyClosed());
        // The idle ones are live keep-alive connections, and a trickler that finishes is served.
        QVERIFY(idle.front()->send(kHealth));
        QCOMPARE(idle.front()->readResponse(), 200);
        // The body is an empty batch, two bytes as announced; getting a 200 for it is enough to
        // show that the connection was still being read.
        QVERIFY(trickling.front()->send(".0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]"));
        QCOMPARE(trickling.front()->readResponse(), 200);
    }

    // A connection that sits idle after its answer, or sends its headers or body a byte at a
    // time, is dropped at its deadline (an absolute one: bytes keep coming all along).
    void slowOrIdleConnectionsAreDropped_data()
    {
        QTest::addColumn<std::string>("start");
        QTest::addColumn<bool>("trickle");
        QTest::newRow("idle after an answer") << kHealth << false;
        QTest::newRow("headers a byte at a time") << std::string("POST /rpc/Session HTTP/1.1\r\n") << true;
        // Announces 100000 bytes while the loop sends at most 100, so the body can never be
        // complete.
        QTest::newRow("body a byte at a time")
            << std::string("POST /rpc/Session HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n") << true;
    }
    void slowOrIdleConnectionsAreDropped()
    {
        QFETCH(std::string, start);
        QFETCH(bool, trickle);
        HttpOptions o = testOptions();
        // With a byte every 100 ms the connection is never silent for the 2 s read timeout, so
        // only the 1 s limits on the whole headers or the whole body can end it. The loop lasts
        // about 10 s, far beyond them.
        o.keepAliveSeconds = 1;
        o.headerTimeoutSeconds = 1;
        o.bodyTimeoutSeconds = 1;
        o.readTimeoutSeconds = 2;
        RunningServer run(m_tdb->url(), o);
        RawConnection c(run.http->port());
        QVERIFY(c.send(start));
        if (!trickle) {
            QCOMPARE(c.readResponse(), 200);
            QVERIFY(c.closedByServer());   // reads until the server closes (10 s at most)
            return;
        }
        bool dropped = false;
        for (int i = 0; i < 100 && !dropped; ++i) {   // 100 bytes, one every 100 ms
            // Both signs are needed: if the server sends an answer before closing, its unread
            // bytes make alreadyClosed() return false, and then it is a later send that fails.
            dropped = c.alreadyClosed() || !c.send(i % 2 ? "a" : "b");
            if (!dropped)
                QThread::msleep(100);
        }
        QVERIFY(dropped);
    }

    // Over the cap on open connections a new one is refused at once; once one closes, a new
    // connection is served again.
    void connectionCap()
    {
        HttpOptions o = testOptions();
        o.maxConnections = 3;
        RunningServer run(m_tdb->url(), o);
        std::vector<std::unique_ptr<RawConnection>> open;
        // Waiting for each answer makes sure the connection has been accepted and counts towards
        // the cap before the next one opens.
        for (int i = 0; i < 3; ++i) {
            open.push_back(std::make_unique<RawConnection>(run.http->port()));
            QVERIFY(open.back()->send(kHealth));
            QCOMPARE(open.back()->readResponse(), 200);
        }
        RawConnection over(run.http->port());
        over.send(kHealth);
        const int refused = over.readResponse();
        // Either form of refusal is accepted: a 503, or a close without an answer, which
        // readResponse() reports as 0.
        QVERIFY2(refused == 503 || refused == 0, qPrintable(QString::number(refused)));
        QVERIFY(over.closedByServer() || refused == 0);
        for (auto &c : open)
            QVERIFY(!c->alreadyClosed());
        open.pop_back();
        bool served = false;
        // The server notices the closed socket in its own time, so the test retries, with up to
        // 200 pauses of 20 ms, 4 s in all. Each attempt closes its connection at the end of its
        // turn and does not hold the freed place.
        for (int i = 0; i < 200 && !served; ++i) {
            RawConnection again(run.http->port());
            again.send(kHealth);
            served = again.readResponse() == 200;
            if (!served) QThread::msleep(20);
        }
        QVERIFY(served);
    }

    // With every worker busy and the queue full, a further call is answered 503 at once; the
    // running and the queued calls are answered when the worker is free.
    void callsBeyondTheQueueGet503()
    {
        // The declaration order here is deliberate. On leaving, the release guard runs first and
        // opens the gate, then the server joins its threads, and the gate goes last. A failed
        // check returns early, and without the guard the join would wait forever for the blocked
        // call.
        Gate gate;
        HttpOptions o = testOptions();
        o.threads = 1;
        o.queue = 1;
        RunningServer run(m_tdb->url(), o, [&](Server &s) { gate.install(s); });
        auto release = qScopeGuard([&] { gate.open(); });
        RawConnection running(run.http->port()), second(run.http->port()), third(run.http->port());
        QVERIFY(running.send(kWait));
        // The first call must be inside the worker before the others are sent; otherwise it could
        // still be in the queue and take the single place meant for one of them.
        QVERIFY(gate.waitEntered(1));
        QVERIFY(second.send(kWait));
        QVERIFY(third.send(kWait));
        // One of the two waits in the queue, the other is refused (whichever was read last).
        RawConnection *refused = firstAnswering({&second, &third});
        QVERIFY(refused);
        // One worker and one queue place hold two calls, so of the three exactly one is refused,
        // and the other of the pair must be the queued one.
        RawConnection *queued = refused == &second ? &third : &second;
        std::string body;
        QCOMPARE(refused->readResponse(&body), 503);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("error").toObject().value("code").toInt(),
                 -32603);
        QVERIFY(!refused->alreadyClosed());   // the connection stays usable
        gate.open();
        for (RawConnection *c : {&running, queued}) {
            QCOMPARE(c->readResponse(&body), 200);
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("result").toString(),
                     QString("liberada"));
        }
        // The gate is open by now, so this call returns at once; it shows that the 503 cost the
        // client nothing but that one call.
        QVERIFY(refused->send(kWait));
        QCOMPARE(refused->readResponse(), 200);
    }

    // stop(): no new connections, idle ones close, a call in progress is answered, then run()
    // returns (the scope's end joins it).
    void stopLetsACallInProgressFinish()
    {
        Gate gate;
        RunningServer run(m_tdb->url(), testOptions(), [&](Server &s) { gate.install(s); });
        auto release = qScopeGuard([&] { gate.open(); });
        const int port = run.http->port();
        RawConnection idle(port), busy(port);
        QVERIFY(idle.send(kHealth));
        QCOMPARE(idle.readResponse(), 200);
        QVERIFY(busy.send(kWait));
        QVERIFY(gate.waitEntered(1));
        // Returns while the gate is still shut, so it cannot wait for the call in progress. The
        // RunningServer destructor calls it again, so a second stop() has to be harmless.
        run.http->stop();
        QVERIFY(idle.closedByServer());
        RawConnection late(port);
        QVERIFY(!late.connected());
        QVERIFY(!busy.alreadyClosed());
        gate.open();
        std::string body;
        QCOMPARE(busy.readResponse(&body), 200);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("result").toString(), QString("liberada"));
        // The request asked for no close, but a stopping server ends the connection after the
        // answer instead of keeping it alive.
        QVERIFY(busy.closedByServer());
    }

    // The login throttle's address: the socket's peer, or what a trusted balancer says in
    // X-Forwarded-For (its last entry, the one it added); anyone else's header is ignored.
    void clientAddressForTheThrottle_data()
    {
        QTest::addColumn<QStringList>("trusted");
        QTest::addColumn<std::string>("forwarded");
        QTest::addColumn<QString>("address");
        QTest::newRow("trusted balancer") << QStringList{"127.0.0.1"} << std::string("198.51.100.7") << QString("198.51.100.7");
        QTest::newRow("chain, the balancer's entry") << QStringList{"127.0.0.1"} << std::string("10.9.9.9, 198.51.100.7") << QString("198.51.100.7");
        QTest::newRow("trusted, no header") << QStringList{"127.0.0.1"} << std::string() << QString("127.0.0.1");
        QTest::newRow("peer not a balancer") << QStringList{"10.1.1.1"} << std::string("198.51.100.7") << QString("127.0.0.1");
        QTest::newRow("no balancer configured") << QStringList{} << std::string("198.51.100.7") << QString("127.0.0.1");
    }
    void clientAddressForTheThrottle()
    {
        QFETCH(QStringList, trusted);
        QFETCH(std::string, forwarded);
        QFETCH(QString, address);
        // A database of its own, so the attempt stored for this operator comes from this row's
        // login and not from another test's.
        fixture::TestDatabase tdb(false);
        HttpOptions o = testOptions();
        o.trustedProxies = trusted;
        RunningServer run(tdb.url(), o);
        fixture::load(run.server.storage().db());
        RawConnection c(run.http->port());
        const std::string header = forwarded.empty() ? std::string() : "X-Forwarded-For: " + forwarded + "\r\n";
        QVERIFY(c.send(rpcRequest(rpcBody("Login", {"OPA", "errada"}), "application/json", header)));
        std::string body;
        QCOMPARE(c.readResponse(&body), 200);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("error").toObject().value("code").toInt(), -32001);
        // The failed login leaves a row with the address it was counted under, so the database
        // shows what the server decided without any access to its internals.
        Db &db = run.server.storage().db();
        QCOMPARE(db.scalar("SELECT DSENDERECO FROM LOGINTENTATIVA WHERE CDOPERADOR = 'OPA'").toString(), address);
    }

    // A client that closes its socket while its batch runs: the call running sees it, and the
    // rest of the batch is not run.
    void batchStopsWhenItsClientIsGone()
    {
        // The mutex guards the four flags, which the worker and the test thread share. The method
        // captures them by reference, so they are declared before the server and outlive its
        // threads.
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, letGo = false, finished = false, sawGone = false;
        HttpOptions o = testOptions();
        o.threads = 1;   // a later request is served only once the batch's worker is done
        RunningServer run(m_tdb->url(), o, [&](Server &s) {
            s.methods().add(kCicloCard, QStringLiteral("EsperaSaida"), [&](CallContext &, const QJsonArray &) -> Reply {
                std::unique_lock<std::mutex> l(m);
                entered = true;
                cv.notify_all();
                // Ends when the client is gone, when the test lets go, or after 1000 waits of 10
                // ms, about 10 s, so a server that never notices the loss fails the check on
                // sawGone instead of hanging. wait_for() releases the mutex, which lets the test
                // set letGo.
                for (int i = 0; i < 1000 && !letGo && !clientGone(); ++i)
                    cv.wait_for(l, std::chrono::milliseconds(10));
                sawGone = clientGone();
                finished = true;
                cv.notify_all();
                return Reply(QStringLiteral("fim"));
            }, false);
        });
        httplib::Client c("127.0.0.1", run.http->port());
        c.set_keep_alive(true);
        c.set_read_timeout(10, 0);
        const QString token = login(c);
        Db &db = run.server.storage().db();
        // Counts what the batch's second call creates. The rows are deleted first, so 0 means that
        // call did not run and 3 that it did.
        const auto days = [&db] { return db.scalar("SELECT COUNT(*) FROM CARDADIA WHERE CDCARDCICLO = '00011'").toInt(); };
        db.exec("DELETE FROM CARDADIA WHERE CDCARDCICLO = '00011'");
        const std::string batch = "[" + rpcBody("EsperaSaida", {}, 1) + "," + rpcBody("Gera_Cardapio", {"00011", "P0001", "OPA"}, 2) + "]";
        {
            RawConnection raw(run.http->port());
            QVERIFY(raw.send(rpcRequest(batch, "application/json", "Authorization: Bearer " + token.toStdString() + "\r\n",
                                        "Pla10100.rdmCicloCard")));
            std::unique_lock<std::mutex> l(m);
            // The socket may be closed only once the first call is running; closed earlier, the
            // test would not show that a call in progress sees the loss.
            QVERIFY(cv.wait_for(l, std::chrono::seconds(10), [&] { return entered; }));
        }   // the batch's client goes
        {
            std::unique_lock<std::mutex> l(m);
            // Longer than the method's own 10 s limit, so even a missed disconnect reaches the
            // clearer check on sawGone.
            QVERIFY(cv.wait_for(l, std::chrono::seconds(15), [&] { return finished; }));
            QVERIFY(sawGone);
        }
        auto h = c.Get("/health");   // served after the batch's worker is done with it
        QVERIFY(h && h->status == 200);
        QCOMPARE(days(), 0);   // its second call never ran
        // The same batch with its client there runs both calls.
        {
            // Without this the method would hold its worker for the full 10 s, as this time the
            // client stays connected.
            std::lock_guard<std::mutex> l(m);
            letGo = true;
        }
        const QJsonArray both = post(c, batch, token).toArray();
        QCOMPARE(both.size(), 2);
        QCOMPARE(both[0].toObject().value("result").toString(), QString("fim"));
        QCOMPARE(days(), 3);
        run.server.storage().closeThisThread();
    }

    // Listening beyond loopback without TLS has to be asked for explicitly. The process must exit
    // by itself with code 2 and name the --insecure option in its message.
    void serverProcessOptions()
    {
        QProcess p;
        p.start(binDir() + "/fsm-server", {"--listen", "0.0.0.0:18999", "--database", "sqlite:/nonexistent/x.sqlite"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains("--insecure"));
    }

    void serverProcessStartsWithDemoAndStopsCleanly()
    {
        // Declared before the process, so it is removed after it: if a check fails and returns
        // early, the QProcess destructor kills the child first and then the directory goes.
        QTemporaryDir dir;
        const int port = freePort();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FSM_DEMO_PASSWORD", "demo-senha-123");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(binDir() + "/fsm-server", {"--listen", QString("127.0.0.1:%1").arg(port), "--database",
                                           "sqlite:" + dir.filePath("fsm.sqlite"), "--demo", "--threads", "4"});
        QVERIFY(p.waitForStarted());
        httplib::Client c("127.0.0.1", port);
        bool up = false;
        // waitForStarted() says only that the process exists, not that it listens, so its health
        // page is polled for up to 200 pauses of 50 ms, 10 s.
        for (int i = 0; i < 200 && !up; ++i) {
            auto r = c.Get("/health");
            up = r && r->status == 200;
            if (!up) QThread::msleep(50);
        }
        QVERIFY(up);
        const QJsonObject login = QJsonDocument::fromJson(QByteArray::fromStdString(
            c.Post("/rpc/Session", rpcBody("Login", {"DIETISTA", "demo-senha-123"}), "application/json")->body)).object();
        const std::string token = login.value("result").toObject().value("token").toString().toStdString();
        QCOMPARE(token.size(), size_t(64));
        // A full call on the demo data, with the token just issued. The first element of the
        // result is the method's own outcome, so a server that merely answered HTTP would not
        // pass.
        auto r = c.Post("/rpc/Pla10100.rdmCicloCard", {{"Authorization", "Bearer " + token}},
                        rpcBody("Gera_Cardapio", {"00001", "00004", "DIETISTA"}), "application/json");
        QVERIFY(r);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toArray()[0].toString(),
                 QString("NOT_CONFCARD"));
        ::kill(pid_t(p.processId()), SIGTERM);
        // Without a handler SIGTERM would end the process as a crash in Qt's terms. A normal exit
        // with code 0 therefore proves that the server caught the signal and shut down in order.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void serverProcessOverTls()
    {
        if (QStandardPaths::findExecutable("openssl").isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        const QString cert = dir.filePath("c.pem"), key = dir.filePath("k.pem");
        // A throwaway self-signed certificate, valid for one day, with an unencrypted key so the
        // server can start without asking for a passphrase.
        QCOMPARE(QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                                               "-days", "1", "-keyout", key, "-out", cert}), 0);
        const int port = freePort();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(binDir() + "/fsm-server", {"--listen", QString("127.0.0.1:%1").arg(port), "--database",
                                           "sqlite:" + dir.filePath("fsm.sqlite"), "--tls-cert", cert, "--tls-key", key});
        QVERIFY(p.waitForStarted());
        httplib::SSLClient c("127.0.0.1", port);
        // Nothing vouches for the self-signed certificate, so the client must accept it unchecked.
        // The test is about the encrypted transport, not about identity.
        c.enable_server_certificate_verification(false);
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            auto r = c.Get("/health");
            up = r && r->status == 200;
            if (!up) QThread::msleep(50);
        }
        QVERIFY(up);
        // A call with a body, on the same connection.
        auto login = c.Post("/rpc/Session", rpcBody("Login", {"NINGUEM", "errada-123"}, 9), "application/json");
        // The operator does not exist, since this database has no demo data. An RPC error with the
        // right id is enough: it shows that a request body and its answer get through TLS.
        QVERIFY(login);
        QCOMPARE(login->status, 200);
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(login->body)).object();
        QCOMPARE(answer.value("id").toInt(), 9);
        QVERIFY(answer.value("error").toObject().contains("code"));
        // Plain HTTP gets nothing from the TLS port.
        httplib::Client plain("127.0.0.1", port);
        // The server may simply wait for a TLS handshake that never comes, so the client gives up
        // early. No answer at all and any status but 200 both pass.
        plain.set_read_timeout(2, 0);
        auto r = plain.Get("/health");
        QVERIFY(!r || r->status != 200);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }

    void killedInTheMiddleOfASave_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        // The PostgreSQL row is added only where the fixture has a server address for it;
        // otherwise SQLite alone is tested.
        if (!fixture::pgBaseUrl().isEmpty())
            QTest::newRow("postgresql") << true;
    }
    void killedInTheMiddleOfASave()
    {
        QFETCH(bool, postgres);
        fixture::TestDatabase tdb(postgres);
        QString before;
        {
            // The scope ends this server before the helper opens the same database, so the only
            // open transaction later is the helper's.
            Server s(tdb.url());
            fixture::load(s.storage().db());
            before = menuSnapshot(s.storage().db());
            s.storage().closeThisThread();
        }
        QTemporaryDir dir;
        const QString marker = dir.filePath("marker");
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(binDir() + "/fsm_server_killhelper", {tdb.url(), marker});
        QVERIFY(p.waitForStarted());
        bool reached = false;
        // Up to 400 pauses of 25 ms, 10 s, well within the 60 s the helper sleeps after writing
        // the marker. Its deletion and five insertions are then done but not committed.
        for (int i = 0; i < 400 && !reached; ++i) {
            reached = QFile::exists(marker);
            if (!reached) QThread::msleep(25);
        }
        QVERIFY2(reached, "the helper never reached the commit");
        ::kill(pid_t(p.processId()), SIGKILL);
        // SIGKILL cannot be handled, so the helper gets no chance to roll back. CrashExit also
        // rules out that it had already finished, which would have been a normal exit with code 1.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        // Opening the database again is part of the test: whatever the dead process left behind
        // must be undone by the time the snapshot is read.
        Server s(tdb.url());
        Db &db = s.storage().db();
        QCOMPARE(menuSnapshot(db), before);
        if (!postgres)
            QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QString("ok"));
        s.storage().closeThisThread();
        // The same save from a process left alone goes through: the check above saw a real change undone.
        QProcess live;
        live.setProcessChannelMode(QProcess::ForwardedChannels);
        live.start(binDir() + "/fsm_server_killhelper", {tdb.url(), "-"});
        QVERIFY(live.waitForFinished(20000));
        // The helper returns 0 when UpdateCache answered with an empty string and 3 when it
        // reported something, so this also shows that the changes themselves are valid.
        QCOMPARE(live.exitCode(), 0);
        QVERIFY(menuSnapshot(s.storage().db()) != before);
        s.storage().closeThisThread();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Applies to the servers run inside this process, not to the children. Brazilian Portuguese
    // writes a decimal comma, so code that formats numbers with the default locale would show it
    // here.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // A local declared after app, so the fixtures and servers it owns are gone before the
    // application object. qExec() returns the number of failed tests, which becomes the exit code.
    TstHttp t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_http.moc"
