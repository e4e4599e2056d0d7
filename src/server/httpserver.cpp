/*
 * Runs an HTTP/1.1 front end, with optional TLS, for an RpcHandler. One I/O thread, the caller of
 * run(), accepts sockets and drives each connection as a chain of asynchronous steps on its own
 * strand: wait, read the header, read the body, call, answer, then wait again or close. The call
 * itself runs in a Workers thread, which posts the Answer back to the strand, so connection
 * members are changed only there. Pending handlers and queued jobs hold the shared pointers that
 * keep a connection alive. bind() has to succeed before run(), and stop() makes run() finish once
 * the open calls are answered.
 */
#include "httpserver.h"
#include "json.h"
#include "rpc.h"
#include "server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

namespace fsm::server {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Passed to each request's parser; a longer header block ends in the 431 answer of readFailed().
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(2);   // reading what a refused client still sends, then close

// The workers run the calls. A call waits in the queue while every worker is busy; beyond
// `maxWaiting` waiting calls post() refuses it and the connection answers 503.
// The worker that went idle last takes the next call: under a light load the same few
// workers, with their database connections and caches still warm, run the calls, instead of
// the call going round all of them (a database connection long idle answers more slowly).
class Workers {
public:
    // Zero or negative arguments become 1, so there is at least one thread and one waiting place.
    // No thread exists until start().
    Workers(int threads, int maxWaiting) : m_threads(std::max(1, threads)), m_max(std::size_t(std::max(1, maxWaiting))) {}
    ~Workers() { join(); }

    void start()
    {
        for (int i = 0; i < m_threads; ++i)
            m_running.emplace_back([this] { work(); });
    }

    // False means the job was not taken and will not run: the queue is full or join() has begun.
    // With 2 threads and maxWaiting 1, two jobs run, a third waits and a fourth is refused.
    bool post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        if (m_shutdown || m_jobs.size() >= m_max)
            return false;
        m_jobs.push_back(std::move(job));
        // The worker leaves the idle list here, under the lock, and not when it wakes. A second
        // post() arriving before it runs therefore wakes a different worker.
        if (!m_idle.empty()) {
            Idle *w = m_idle.back();
            m_idle.pop_back();
            w->woken = true;
            w->ready.notify_one();
        }
        return true;
    }

    // Runs what is queued, then joins the workers.
    void join()
    {
        {
            // A second call does no harm: m_running is empty by then, so the explicit join() in
            // run() and the one in the destructor can both happen.
            std::lock_guard<std::mutex> l(m_mutex);
            m_shutdown = true;
            for (Idle *w : m_idle)
                w->ready.notify_one();
        }
        for (auto &t : m_running)
            t.join();
        m_running.clear();
    }

private:
    // A worker waiting for a call, woken on its own.
    struct Idle {
        // Lives on the stack of work(). Its pointer may be in m_idle only while that worker waits;
        // whoever ends the wait must see that it is removed.
        std::condition_variable ready;
        // Set by post() under the mutex. It tells a real wake-up from a spurious one, and from
        // shutdown, where the entry is still in m_idle.
        bool woken = false;
    };

    void work()
    {
        Idle me;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> l(m_mutex);
                // The outer loop is needed even after a wake-up: a worker that has just finished
                // another job may have taken the new one first, and this worker then goes back to
                // the idle list.
                while (m_jobs.empty() && !m_shutdown) {
                    me.woken = false;
                    m_idle.push_back(&me);
                    me.ready.wait(l, [&] { return me.woken || m_shutdown; });
                    // Woken by shutdown alone, so nobody has popped the entry; leaving it would
                    // keep a pointer to a stack object that is about to go.
                    if (!me.woken)
                        m_idle.erase(std::find(m_idle.begin(), m_idle.end(), &me));
                }
                // Reached with an empty queue only at shutdown. Jobs still queued are taken first,
                // which is how join() lets them finish.
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            try {
                // Runs without the mutex, so other workers and post() go on. An exception leaving
                // a thread function would end the process, hence the handlers around it.
                job();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "fsm-server: http: %s\n", e.what());
            } catch (...) {
            }
        }
    }

    int m_threads;
    std::size_t m_max;
    std::vector<std::thread> m_running;
    std::deque<std::function<void()>> m_jobs;
    std::vector<Idle *> m_idle;   // the most recently idle last
    std::mutex m_mutex;
    bool m_shutdown = false;
};

// JSON-RPC error object for requests refused before the RpcHandler sees them, or whose call threw.
// The id is null because the request's own id is not read here.
std::string rpcError(int code, const QString &message)
{
    JsonWriter w;
    w.beginObject();
    w.key("jsonrpc"); w.string(QStringLiteral("2.0"));
    w.key("error");
    w.beginObject();
    w.key("code"); w.integer(code);
    w.key("message"); w.string(message);
    w.endObject();
    w.key("id"); w.null();
    w.endObject();
    return w.take().toStdString();
}

// Strips spaces and tabs only. The result points into the caller's text and is valid only as long
// as that text is.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// application/json or application/json-rpc, with any parameters (charset).
bool isJsonContentType(std::string_view v)
{
    // "application/json; charset=utf-8" has its semicolon at 16, leaving "application/json";
    // without a semicolon find() gives npos and the whole value is kept.
    const std::string_view type = trimmed(v.substr(0, v.find(';')));
    return beast::iequals(type, "application/json") || beast::iequals(type, "application/json-rpc");
}

QString bearerToken(std::string_view auth)
{
    static constexpr std::string_view prefix = "Bearer ";
    // The scheme matches in any letter case: "bearer abc" gives "abc". Another scheme, or nothing
    // after the space, gives an empty string.
    if (auth.size() > prefix.size() && beast::iequals(auth.substr(0, prefix.size()), prefix))
        return QString::fromLatin1(auth.data() + prefix.size(), qsizetype(auth.size() - prefix.size())).trimmed();
    return {};
}

// "/rpc/<ServerName>" (a query string is ignored): the server name, else empty.
std::string_view rpcServerName(std::string_view target)
{
    // "/rpc/Plan?x=1" is cut to "/rpc/Plan" and yields "Plan".
    target = target.substr(0, target.find('?'));
    static constexpr std::string_view prefix = "/rpc/";
    if (target.size() <= prefix.size() || target.substr(0, prefix.size()) != prefix)
        return {};
    const std::string_view name = target.substr(prefix.size());
    // One character outside this set rejects the whole name, so "/rpc/a/b" and percent-encoded
    // names come out empty and are answered with 404. Nothing is decoded.
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'))
            return {};
    return name;
}

struct Answer {
    http::status status = http::status::ok;
    std::string contentType;
    std::string body;
    bool close = false;         // the connection closes after it (the request's body was not read)
};

Answer jsonAnswer(http::status status, std::string body, bool close = false)
{
    return Answer{status, "application/json", std::move(body), close};
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct HttpServer::Impl {
    Impl(RpcHandler &s, HttpOptions o) : server(s), opt(std::move(o)), workers(opt.threads, opt.queue) {}

    struct Connection;

    // Declared in the order that lets the I/O context, going last, drop handlers that still
    // hold connections; the workers' jobs hold the context and go first.
    RpcHandler &server;
    HttpOptions opt;
    // The mutex and the set stand before ioc so that they outlive it: dropping a handler that ioc
    // still holds can run ~Connection, which uses both.
    std::mutex connectionsMutex;
    std::unordered_set<Connection *> connections;
    // Empty means plain HTTP; onAccept() picks the connection type by it. The TLS streams refer to
    // this context, so it too must outlive ioc.
    std::optional<ssl::context> tls;
    // The hint of 1 says that a single thread runs the context; workers and stop() only post to
    // it.
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    net::steady_timer acceptRetry{ioc};
    Workers workers;
    bool shuttingDown = false;      // I/O thread only

    void accept();
    void onAccept(beast::error_code ec, tcp::socket socket);
    void shutdown();
    std::size_t openConnections()
    {
        std::lock_guard<std::mutex> l(connectionsMutex);
        return connections.size();
    }
};

// One open connection: read a request (its headers, then its body, each against a deadline),
// hand it to a worker, write the answer, then wait for the next request or close.
struct HttpServer::Impl::Connection : std::enable_shared_from_this<Connection> {
    // The set holds plain pointers and owns nothing. An entry lasts exactly as long as its object,
    // so connections that are still closing count towards maxConnections.
    explicit Connection(Impl &impl) : d(impl)
    {
        std::lock_guard<std::mutex> l(d.connectionsMutex);
        d.connections.insert(this);
    }
    // Can run in a worker, when a job's reference happens to be the last one; the mutex is needed
    // for that reason.
    virtual ~Connection()
    {
        std::lock_guard<std::mutex> l(d.connectionsMutex);
        d.connections.erase(this);
    }
    virtual void start() = 0;
    // From any thread: idle or half-read connections close now; a call in progress is answered first.
    virtual void close() = 0;

    Impl &d;
};

namespace {

// Says which step a connection is in. close() uses it to decide whether the socket may be cut, and
// watchForClose() to see whether its call is still running.
enum class Phase { Handshake, Idle, Reading, Calling, Writing, Closing };

template<class Stream>
class StreamConnection final : public HttpServer::Impl::Connection {
public:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    template<class... Args>
    StreamConnection(HttpServer::Impl &impl, Args &&...args)
        : HttpServer::Impl::Connection(impl), m_stream(std::forward<Args>(args)...)
    {
    }

    void start() override
    {
        net::dispatch(m_stream.get_executor(), [self = self()] { self->begin(); });
    }

    // Posted to the strand because the phase and m_stopping belong to it. In the later phases only
    // the flag is set: answer() then refuses keep-alive, and waitForRequest() finishes if an
    // answer was already being written.
    void close() override
    {
        net::post(m_stream.get_executor(), [self = self()] {
            self->m_stopping = true;
            if (self->m_phase == Phase::Handshake || self->m_phase == Phase::Idle || self->m_phase == Phase::Reading)
                self->lowest().close();
        });
    }

private:
    // Needs an owning shared_ptr, so it cannot be used in the constructor; that is why start() is
    // a separate step.
    std::shared_ptr<StreamConnection> self() { return std::static_pointer_cast<StreamConnection>(shared_from_this()); }
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }
    // An absolute time, so that it can be compared with m_requestDeadline.
    static auto after(int seconds) { return Clock::now() + std::chrono::seconds(seconds); }

    void begin()
    {
        if constexpr (kTls) {
            m_phase = Phase::Handshake;
            // The handshake falls under the header timeout, so a client that connects and stays
            // silent does not hold its place for the whole keep-alive time.
            lowest().expires_after(std::chrono::seconds(d.opt.headerTimeoutSeconds));
            m_stream.async_handshake(ssl::stream_base::server, [self = self()](beast::error_code ec) {
                if (ec)
                    return self->lowest().close();
                self->waitForRequest();
            });
        } else {
            waitForRequest();
        }
    }

    // Idle until the next request's first byte (keep-alive), closed after keepAliveSeconds.
    void waitForRequest()
    {
        if (m_stopping)
            return finish();
        m_phase = Phase::Idle;
        // A parser reads one message only, so each request gets a new one, with its limits set
        // before the first byte is parsed.
        m_parser.emplace();
        m_parser->body_limit(std::uint64_t(d.opt.bodyLimit));
        m_parser->header_limit(std::uint32_t(kHeaderLimit));
        // The last read may have brought the start of a pipelined request. Waiting on the socket
        // here would wait for bytes that have already arrived.
        if (m_buffer.size() > 0)
            return readHeader();
        // The buffer is empty at this point; the memory a large body made it take is given back
        // while the connection idles.
        m_buffer.shrink_to_fit();
        lowest().expires_after(std::chrono::seconds(d.opt.keepAliveSeconds));
        m_stream.async_read_some(m_buffer.prepare(1024), [self = self()](beast::error_code ec, std::size_t n) {
            if (ec)
                return self->lowest().close();
            self->m_buffer.commit(n);
            self->readHeader();
        });
    }

    void readHeader()
    {
        m_phase = Phase::Reading;
        // Defaults for a request that fails before its header is understood: it is answered as
        // HTTP/1.1 and the connection then closes.
        m_version = 11;
        m_keepAlive = false;
        // Counts from the request's first bytes and caps both header and body. With, say, 10 s for
        // headers, 60 s for a body and 30 s in all, a body begun after 8 s must be complete at 30
        // s, not at 68 s.
        m_requestDeadline = after(d.opt.readTimeoutSeconds);
        lowest().expires_at(std::min(after(d.opt.headerTimeoutSeconds), m_requestDeadline));
        http::async_read_header(m_stream, m_buffer, *m_parser, [self = self()](beast::error_code ec, std::size_t) {
            self->onHeader(ec);
        });
    }

    void onHeader(beast::error_code ec)
    {
        // req, target and path look into the parser, which call() and answer() destroy. Each
        // branch below therefore returns right after calling one of them.
        const auto &req = m_parser->get();
        // Done before the error check so that an error answer also uses the client's version where
        // it was read; any other value leaves 11.
        if (req.version() == 10 || req.version() == 11)
            m_version = req.version();
        if (ec)
            return readFailed(ec);
        m_keepAlive = req.keep_alive();
        // Used as the close flag of the refusals below: an unread body would otherwise be taken
        // for the next request. A POST to an unknown path with 5 body bytes gets 404 and a close;
        // without a body the connection may stay open.
        const bool bodyPending = !m_parser->is_done();
        const std::string_view target = req.target();
        const std::string_view path = target.substr(0, target.find('?'));
        if (path == "/health") {
            if (req.method() != http::verb::get)
                return answer(notAllowed(bodyPending));
            if (bodyPending)
                return answer(jsonAnswer(http::status::bad_request,
                                         rpcError(rpccode::InvalidRequest, QStringLiteral("GET /health não leva corpo.")), true));
            return call();
        }
        // The address is checked first, then the method, then the content type, so a GET on an
        // unknown path is answered 404, not 405.
        if (rpcServerName(target).empty())
            return answer(jsonAnswer(http::status::not_found,
                                     rpcError(rpccode::MethodNotFound, QStringLiteral("Endereço não encontrado (use POST /rpc/<servidor>).")),
                                     bodyPending));
        if (req.method() != http::verb::post)
            return answer(notAllowed(bodyPending));
        if (!isJsonContentType(req[http::field::content_type]))
            return answer(jsonAnswer(http::status::unsupported_media_type,
                                     rpcError(rpccode::InvalidRequest,
                                              QStringLiteral("Tipo de conteúdo não aceito: use application/json.")),
                                     bodyPending));
        // A POST without a body is still passed on; judging empty input is left to handleRpc().
        if (!bodyPending)
            return call();
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            // The client waits for this before it sends the body.
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            // Refused requests have been answered above, so a client that waits for permission
            // sends its body only for a request that will be read.
            lowest().expires_at(std::min(after(d.opt.headerTimeoutSeconds), m_requestDeadline));
            return net::async_write(m_stream, net::buffer(kContinue.data(), kContinue.size()),
                                    [self = self()](beast::error_code ec, std::size_t) {
                                        if (ec)
                                            return self->lowest().close();
                                        self->readBody();
                                    });
        }
        readBody();
    }

    void readBody()
    {
        // Carries on with the same parser and buffer, which may already hold the beginning of the
        // body.
        lowest().expires_at(std::min(after(d.opt.bodyTimeoutSeconds), m_requestDeadline));
        http::async_read(m_stream, m_buffer, *m_parser, [self = self()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->readFailed(ec);
            self->call();
        });
    }

    // The request could not be read whole: answer what the client can act on, else just close.
    void readFailed(beast::error_code ec)
    {
        // The two limit errors belong to the same category as syntax errors, so they must be
        // tested before isMalformed() or they would be answered 400.
        if (ec == http::error::body_limit)
            return answer(jsonAnswer(http::status::payload_too_large,
                                     rpcError(rpccode::InvalidRequest, QStringLiteral("Requisição maior que o limite de %1 MiB.")
                                                                           .arg(d.opt.bodyLimit >> 20)),
                                     true));
        if (ec == http::error::header_limit)
            return answer(jsonAnswer(http::status::request_header_fields_too_large,
                                     rpcError(rpccode::InvalidRequest, QStringLiteral("Cabeçalhos da requisição grandes demais.")), true));
        if (isMalformed(ec))
            return answer(jsonAnswer(http::status::bad_request,
                                     rpcError(rpccode::InvalidRequest, QStringLiteral("Requisição HTTP inválida.")), true));
        lowest().close();   // timeout, or the client went away
    }

    static bool isMalformed(beast::error_code ec)
    {
        // bad_target serves only to get the category of Beast's HTTP errors. The four codes
        // excluded below mean that data ended or is incomplete, not that it is wrong; those
        // connections are closed without an answer.
        static const auto &parseErrors = http::make_error_code(http::error::bad_target).category();
        return ec.category() == parseErrors && ec != http::error::end_of_stream && ec != http::error::partial_message
               && ec != http::error::need_more && ec != http::error::short_read;
    }

    static Answer notAllowed(bool bodyPending)
    {
        return jsonAnswer(http::status::method_not_allowed,
                          rpcError(rpccode::InvalidRequest, QStringLiteral("Método HTTP não aceito neste endereço.")), bodyPending);
    }

    // The whole request goes to a worker; the answer comes back to this connection's strand.
    void call()
    {
        m_phase = Phase::Calling;
        // The stream sets no time limit while the worker runs; answer() sets the next one.
        lowest().expires_never();
        // Shared, so that copies of the job, which std::function may make, refer to one request
        // body.
        auto req = std::make_shared<http::request<http::string_body>>(m_parser->release());
        m_parser.reset();
        RpcHandler &server = d.server;
        // Two owners: the watcher sets the flag and the job reads it. The origin carries only a
        // raw pointer, so the job captures gone as well to keep it valid.
        auto gone = std::make_shared<std::atomic<bool>>(false);
        watchForClose(gone);
        // The captures are evaluated here on the strand, so the socket is asked for its address
        // before the worker starts. The work guard keeps ioc.run() from returning while the call
        // is out and no handler is pending.
        const bool accepted = d.workers.post([self = self(), ex = m_stream.get_executor(), req, &server, gone,
                                              origin = RequestOrigin{clientAddress(*req), gone.get(), callKeyOf(*req)},
                                              guard = net::make_work_guard(d.ioc)] {
            Answer a;
            try {
                a = handle(server, *req, origin);
            } catch (const std::exception &e) {
                // The exception's text goes to stderr only; the client gets a general message.
                std::fprintf(stderr, "fsm-server: http: %s\n", e.what());
                a = jsonAnswer(http::status::internal_server_error,
                               rpcError(rpccode::InternalError, QStringLiteral("Erro interno do servidor.")));
            }
            // Back to the strand, since answer() changes connection members. This reference to
            // self keeps the connection alive until then.
            net::post(ex, [self, a = std::move(a)]() mutable { self->answer(std::move(a)); });
        });
        // The job was dropped, so the 503 is given from here. The body has been read in full, so
        // the connection can be kept for a retry.
        if (!accepted)
            answer(jsonAnswer(http::status::service_unavailable,
                              rpcError(rpccode::InternalError, QStringLiteral("Servidor ocupado. Tente novamente em instantes."))));
    }

    // While a worker runs the call: the client closing its socket sets the flag the call checks.
    // Bytes of a pipelined request end the watch (the socket is then not read until the answer).
    void watchForClose(const std::shared_ptr<std::atomic<bool>> &gone)
    {
        lowest().socket().async_wait(tcp::socket::wait_read, [self = self(), gone](beast::error_code ec) {
            // The answer may have been started before this handler runs; the flag then no longer
            // matters.
            if (ec || self->m_phase != Phase::Calling)
                return;
            char c;
            // Peeking leaves the byte in place for the next request's read, and MSG_DONTWAIT keeps
            // the I/O thread from blocking. A result of 0 means the client has closed its sending
            // side; a positive one means more data.
            const ssize_t n = ::recv(self->lowest().socket().native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                gone->store(true);
        });
    }

    static QString callKeyOf(const http::request<http::string_body> &req)
    {
        // A missing header gives an empty key; a longer one is cut to its first 256 characters.
        const std::string_view key = trimmed(req["Idempotency-Key"]);
        return QString::fromLatin1(key.data(), qsizetype(std::min<std::size_t>(key.size(), 256)));
    }

    // The socket's peer; behind a trusted balancer, the address it names last in X-Forwarded-For.
    QString clientAddress(const http::request<http::string_body> &req)
    {
        beast::error_code ec;
        const auto peer = lowest().socket().remote_endpoint(ec);
        // The client may have disconnected already; the address is then empty and the call still
        // goes on.
        if (ec)
            return {};
        auto address = peer.address();
        // An IPv4 client on an IPv6 socket appears with a "::ffff:" prefix. Turning it back into
        // plain IPv4 lets it match an IPv4 entry in trustedProxies.
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
        const QString peerText = QString::fromStdString(address.to_string());
        const std::string_view forwarded = req["X-Forwarded-For"];
        // From a peer that is not listed the header is ignored, because a client can write
        // anything into it.
        if (forwarded.empty() || !d.opt.trustedProxies.contains(peerText))
            return peerText;
        // "a, b" gives "b", the entry added by the nearest proxy. "a," leaves nothing after the
        // comma and falls back to the peer; a long value is cut to 64 characters.
        const std::size_t comma = forwarded.rfind(',');
        const std::string_view last = trimmed(comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1));
        return last.empty() ? peerText : QString::fromLatin1(last.data(), qsizetype(last.size())).left(64);
    }

    // In a worker.
    static Answer handle(RpcHandler &server, const http::request<http::string_body> &req, const RequestOrigin &origin)
    {
        // Only /health gets this far with GET, as onHeader() refuses it for the RPC addresses.
        if (req.method() == http::verb::get) {
            if (server.healthy())
                return Answer{http::status::ok, "text/plain", "ok\n"};
            return Answer{http::status::service_unavailable, "text/plain", "database unavailable\n"};
        }
        const std::string_view name = rpcServerName(req.target());
        const std::string &body = req.body();
        // fromRawData does not copy the body, so req has to live until handleRpc() returns; the
        // job's shared pointer sees to that.
        const QByteArray out = server.handleRpc(QString::fromLatin1(name.data(), qsizetype(name.size())),
                                                QByteArray::fromRawData(body.data(), qsizetype(body.size())),
                                                bearerToken(req[http::field::authorization]),
                                                QString::fromLatin1(req[http::field::accept_language].data(),
                                                                    qsizetype(req[http::field::accept_language].size())),
                                                origin);
        // An empty result means there is nothing to send back, so the answer is 204 without a
        // content type.
        if (out.isEmpty())
            return Answer{http::status::no_content, {}, {}};
        return jsonAnswer(http::status::ok, out.toStdString());
    }

    void answer(Answer a)
    {
        m_phase = Phase::Writing;
        // All three must agree: the answer allows it, the server is not stopping and the client
        // asked for it.
        const bool keepAlive = !a.close && !m_stopping && m_keepAlive;
        m_parser.reset();
        // Kept in a member because async_write refers to it until its handler runs.
        m_response.emplace(a.status, m_version);
        if (!a.contentType.empty())
            m_response->set(http::field::content_type, a.contentType);
        if (a.status == http::status::service_unavailable)
            m_response->set(http::field::retry_after, "1");
        m_response->body() = std::move(a.body);
        m_response->keep_alive(keepAlive);
        if (keepAlive)
            m_response->set("Keep-Alive", "timeout=" + std::to_string(d.opt.keepAliveSeconds));
        // Must follow the setting of the body, from whose size it works out Content-Length.
        m_response->prepare_payload();
        lowest().expires_after(std::chrono::seconds(d.opt.writeTimeoutSeconds));
        http::async_write(m_stream, *m_response, [self = self()](beast::error_code ec, std::size_t) {
            // Read before the reset on the next line destroys the response.
            const bool keep = self->m_response->keep_alive();
            self->m_response.reset();
            if (ec)
                return self->lowest().close();
            if (!keep)
                return self->finish();
            self->waitForRequest();
        });
    }

    // Closes after the answer: TLS says goodbye; plain TCP sends its FIN and reads what the
    // client still sends for a moment, so an answer given before the body was read (413, 415)
    // reaches the client instead of being lost to a reset.
    void finish()
    {
        m_phase = Phase::Closing;
        m_parser.reset();
        // Set once and not renewed in linger(), so a client that keeps sending is still cut off
        // after two seconds in total.
        lowest().expires_after(kLingerTime);
        if constexpr (kTls) {
            m_stream.async_shutdown([self = self()](beast::error_code) { self->lowest().close(); });
        } else {
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            linger();
        }
    }

    void linger()
    {
        // What arrives now is thrown away, so the buffer does not grow. The loop ends with the
        // client's own close or the deadline, both of which arrive as an error.
        m_buffer.consume(m_buffer.size());
        m_stream.async_read_some(m_buffer.prepare(4096), [self = self()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->lowest().close();
            self->linger();
        });
    }

    Stream m_stream;
    // Lives across requests: bytes read beyond one request are the start of the next.
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::string_body>> m_response;
    Clock::time_point m_requestDeadline;
    Phase m_phase = Phase::Idle;
    bool m_stopping = false;
    bool m_keepAlive = false;
    unsigned m_version = 11;
};

} // namespace

void HttpServer::Impl::accept()
{
    // One accept is pending at a time. Each socket gets a strand of its own, which keeps the
    // handlers of one connection from overlapping.
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        onAccept(ec, std::move(socket));
    });
}

void HttpServer::Impl::onAccept(beast::error_code ec, tcp::socket socket)
{
    // Closing the acceptor completes the pending accept with an error. Trying again here would
    // give ioc new work and run() would not return.
    if (shuttingDown || !acceptor.is_open())
        return;
    if (ec) {
        // Out of descriptors (or a transient error): try again shortly instead of spinning.
        acceptRetry.expires_after(std::chrono::milliseconds(100));
        // shutdown() cancels this timer; the handler then gets an error and accepts nothing more.
        acceptRetry.async_wait([this](beast::error_code e) {
            if (!e)
                accept();
        });
        return;
    }
    beast::error_code ignored;
    // Sends small answers at once instead of holding them back to fill a packet.
    socket.set_option(tcp::no_delay(true), ignored);
    if (openConnections() >= std::size_t(opt.maxConnections)) {
        // Over the cap: a short answer when the socket takes it at once, then close.
        if (!tls) {
            // Skipped under TLS, where plain text before a handshake means nothing to the client.
            // Content-Length must match the text: 8 + 1 + 14 letters and space plus the newline
            // make 24.
            static constexpr std::string_view kBusy =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nRetry-After: 1\r\n"
                "Connection: close\r\nContent-Length: 24\r\n\r\nservidor sobrecarregado\n";
            // This runs on the I/O thread, so a write that cannot be taken immediately must fail
            // rather than block the other connections.
            socket.non_blocking(true, ignored);
            socket.write_some(net::buffer(kBusy.data(), kBusy.size()), ignored);
        }
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    } else if (tls) {
        std::make_shared<StreamConnection<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket), *tls)->start();
    } else {
        std::make_shared<StreamConnection<beast::tcp_stream>>(*this, std::move(socket))->start();
    }
    accept();
}

// In the I/O thread: no new connections; idle and half-read ones close, calls in progress are
// answered and their connections then close. run() returns when the last one is gone.
void HttpServer::Impl::shutdown()
{
    // stop() may be called several times, and the destructor calls it again; only the first has an
    // effect.
    if (shuttingDown)
        return;
    shuttingDown = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    // Declared outside the locked block on purpose. Releasing a last reference runs ~Connection,
    // which takes the same mutex and would deadlock if it were still held. Connections already
    // being destroyed fail lock() and are skipped.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> l(connectionsMutex);
        for (Connection *c : connections)
            if (auto p = c->weak_from_this().lock())
                open.push_back(std::move(p));
    }
    for (auto &c : open)
        c->close();
}

// ---------------------------------------------------------------------------------------------

bool isLoopbackHost(const QString &host)
{
    // No name is looked up: only "localhost" and literal addresses can be local. Another name
    // gives false even if it resolves to this machine.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString h = host;
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    const QByteArray b = h.toLatin1();
    in_addr a4;
    // The whole 127 block counts: the top byte is compared, so 0x7F000001 >> 24 is 127.
    if (inet_pton(AF_INET, b.constData(), &a4) == 1)
        return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6;
    if (inet_pton(AF_INET6, b.constData(), &a6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&a6);
    return false;
}

QString checkHttpOptions(const HttpOptions &o)
{
    // True when exactly one of the two is given. After this check the certificate alone shows
    // whether TLS is on.
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty())
        return QStringLiteral("--tls-cert e --tls-key devem ser informados juntos.");
    if (!isLoopbackHost(o.host) && o.tlsCert.isEmpty() && !o.insecure)
        return QStringLiteral("Recusado: o endereço %1 não é local e não há TLS (--tls-cert/--tls-key). "
                              "Use --insecure para aceitar HTTP sem criptografia.").arg(o.host);
    if (o.threads < 1 || o.threads > 1024)
        return QStringLiteral("--threads deve estar entre 1 e 1024.");
    if (o.queue < 1 || o.queue > 1000000)
        return QStringLiteral("--queue deve estar entre 1 e 1000000.");
    if (o.maxConnections < 1 || o.maxConnections > 1000000)
        return QStringLiteral("--max-connections deve estar entre 1 e 1000000.");
    // An empty string means the options are accepted; otherwise the text is the message for the
    // first rule broken.
    return {};
}

HttpServer::HttpServer(RpcHandler &server, HttpOptions options) : d(std::make_unique<Impl>(server, std::move(options))) {}

// stop() only posts and does not wait, so run() must have returned before the object is destroyed.
HttpServer::~HttpServer() { stop(); }

bool HttpServer::bind()
{
    const HttpOptions &o = d->opt;
    if (!o.tlsCert.isEmpty()) {
        beast::error_code ec;
        d->tls.emplace(ssl::context::tls_server);
        // With these versions switched off, TLS 1.2 is the lowest left.
        d->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
                            | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        d->tls->use_certificate_chain_file(o.tlsCert.toStdString(), ec);
        if (!ec)
            d->tls->use_private_key_file(o.tlsKey.toStdString(), ssl::context::pem, ec);
        // Each file can load and the pair still not belong together, hence the extra check. On
        // failure the context is removed, so tls is never left half set up.
        if (ec || SSL_CTX_check_private_key(d->tls->native_handle()) != 1) {
            d->tls.reset();
            m_error = QStringLiteral("certificado ou chave TLS inválidos (%1, %2)").arg(o.tlsCert, o.tlsKey);
            return false;
        }
    }
    // Port 0 asks the system for a free port, so the message does not name it.
    const QString failed = o.port == 0 ? QStringLiteral("não foi possível abrir uma porta em %1").arg(o.host)
                                       : QStringLiteral("não foi possível abrir %1:%2").arg(o.host).arg(o.port);
    beast::error_code ec;
    tcp::resolver resolver(d->ioc);
    // Passive resolution gives addresses to listen on, and numeric_service takes the port as a
    // number without a lookup.
    const auto endpoints = resolver.resolve(o.host.toStdString(), std::to_string(o.port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec) {
        m_error = failed;
        return false;
    }
    // The addresses are tried in order and the first that can listen wins; the rest are not
    // opened. If a name gives two addresses and the first fails to bind, the second is used.
    for (const auto &e : endpoints) {
        beast::error_code bindEc;
        tcp::acceptor &a = d->acceptor;
        a.open(e.endpoint().protocol(), bindEc);
        // Address reuse lets a restart bind while old connections linger, but not a second
        // server on a port already listening (SO_REUSEPORT would let two servers on different
        // databases share the port and split the requests between them).
        if (!bindEc)
            a.set_option(net::socket_base::reuse_address(true), bindEc);
        if (!bindEc)
            a.bind(e.endpoint(), bindEc);
        if (!bindEc)
            a.listen(net::socket_base::max_listen_connections, bindEc);
        if (!bindEc) {
            // Read back from the socket, since with port 0 the real number is known only now.
            m_port = a.local_endpoint().port();
            return true;
        }
        beast::error_code ignored;
        // An open acceptor cannot be opened again, so it is closed before the next address is
        // tried.
        a.close(ignored);
    }
    m_error = failed;
    return false;
}

void HttpServer::run()
{
    // Without a successful bind() there is nothing to serve, and no worker is started.
    if (!d->acceptor.is_open())
        return;
    d->workers.start();
    d->accept();
    // An exception from a handler leaves ioc.run() but does not stop the context, so calling it
    // again goes on with the remaining handlers. A normal return means no work is left.
    for (;;) {
        try {
            d->ioc.run();
            break;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "fsm-server: http: %s\n", e.what());
        }
    }
    d->workers.join();
}

void HttpServer::stop()
{
    // Callable from another thread, as the shutdown itself happens on the I/O thread. It returns
    // at once; the end is seen when run() returns.
    net::post(d->ioc, [impl = d.get()] { impl->shutdown(); });
}

} // namespace fsm::server
