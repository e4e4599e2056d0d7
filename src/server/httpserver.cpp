#include "httpserver.h"
#include "json.h"
#include "rpc.h"
#include "server.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace fsm::server {

namespace {

// Workers with a bounded queue: when every worker is busy and the queue is full, the
// accepting thread waits, and new connections wait in the kernel's listen backlog.
class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(int threads, int maxQueue) : m_max(size_t(std::max(1, maxQueue)))
    {
        for (int i = 0; i < std::max(1, threads); ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~BoundedPool() override = default;

    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_room.wait(l, [&] { return m_jobs.size() < m_max || m_shutdown; });
        m_jobs.push_back(std::move(fn));
        m_ready.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_shutdown = true;
        }
        m_ready.notify_all();
        m_room.notify_all();
        for (auto &t : m_threads)
            t.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> l(m_mutex);
                m_ready.wait(l, [&] { return !m_jobs.empty() || m_shutdown; });
                if (m_jobs.empty())
                    return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_room.notify_one();
            }
            try {
                fn();
            } catch (...) {
                // the connection is lost; the worker lives on
            }
        }
    }

    size_t m_max;
    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    bool m_shutdown = false;
};

QString bearerToken(const httplib::Request &req)
{
    const std::string auth = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    if (auth.size() > prefix.size() && auth.compare(0, prefix.size(), prefix) == 0)
        return QString::fromLatin1(auth.data() + prefix.size(), int(auth.size() - prefix.size())).trimmed();
    return {};
}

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

} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QString h = host;
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    const QByteArray b = h.toLatin1();
    in_addr a4;
    if (inet_pton(AF_INET, b.constData(), &a4) == 1)
        return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6;
    if (inet_pton(AF_INET6, b.constData(), &a6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&a6);
    return false;
}

QString checkHttpOptions(const HttpOptions &o)
{
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty())
        return QStringLiteral("--tls-cert e --tls-key devem ser informados juntos.");
    if (!isLoopbackHost(o.host) && o.tlsCert.isEmpty() && !o.insecure)
        return QStringLiteral("Recusado: o endereço %1 não é local e não há TLS (--tls-cert/--tls-key). "
                              "Use --insecure para aceitar HTTP sem criptografia.").arg(o.host);
    if (o.threads < 1 || o.threads > 1024)
        return QStringLiteral("--threads deve estar entre 1 e 1024.");
    return {};
}

HttpServer::HttpServer(Server &server, HttpOptions options) : m_server(server), m_opt(std::move(options))
{
    if (!m_opt.tlsCert.isEmpty())
        m_http = std::make_unique<httplib::SSLServer>(m_opt.tlsCert.toLocal8Bit().constData(),
                                                      m_opt.tlsKey.toLocal8Bit().constData());
    else
        m_http = std::make_unique<httplib::Server>();
    auto &h = *m_http;
    const int threads = m_opt.threads, queue = m_opt.queue;
    h.new_task_queue = [threads, queue] { return new BoundedPool(threads, queue); };
    h.set_tcp_nodelay(true);
    h.set_keep_alive_max_count(100000);
    h.set_keep_alive_timeout(m_opt.keepAliveSeconds);
    h.set_read_timeout(m_opt.readTimeoutSeconds, 0);
    h.set_write_timeout(m_opt.writeTimeoutSeconds, 0);
    h.set_payload_max_length(size_t(m_opt.bodyLimit));

    h.Get("/health", [this](const httplib::Request &, httplib::Response &res) {
        if (m_server.healthy()) {
            res.set_content("ok\n", "text/plain");
        } else {
            res.status = 503;
            res.set_content("database unavailable\n", "text/plain");
        }
    });
    h.Post(R"(/rpc/([A-Za-z0-9_.]+))", [this](const httplib::Request &req, httplib::Response &res) {
        const QString serverName = QString::fromStdString(req.matches[1]);
        const QByteArray body = QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size()));
        const QByteArray out = m_server.handleRpc(serverName, body, bearerToken(req),
                                                  QString::fromStdString(req.get_header_value("Accept-Language")));
        if (out.isEmpty()) {
            res.status = 204;
            return;
        }
        res.set_content(out.constData(), size_t(out.size()), "application/json");
    });
    h.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content(rpcError(rpccode::InternalError, QStringLiteral("Erro interno do servidor.")), "application/json");
    });
    h.set_error_handler([limit = m_opt.bodyLimit](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return;
        if (res.status == 413)
            res.set_content(rpcError(rpccode::InvalidRequest,
                                     QStringLiteral("Requisição maior que o limite de %1 MiB.").arg(limit >> 20)),
                            "application/json");
        else if (res.status == 404)
            res.set_content(rpcError(rpccode::MethodNotFound, QStringLiteral("Endereço não encontrado (use POST /rpc/<servidor>).")),
                            "application/json");
    });
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::bind()
{
    if (!m_http->is_valid()) {
        m_error = QStringLiteral("certificado ou chave TLS inválidos (%1, %2)").arg(m_opt.tlsCert, m_opt.tlsKey);
        return false;
    }
    // Address reuse lets a restart bind while old connections linger, but not a second server
    // on a port already listening (the library's default, SO_REUSEPORT, would let two servers
    // on different databases share the port and split the requests between them).
    m_http->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void *>(&yes), sizeof(yes));
    });
    const std::string host = m_opt.host.toStdString();
    if (m_opt.port == 0) {
        m_port = m_http->bind_to_any_port(host);
        if (m_port <= 0) {
            m_error = QStringLiteral("não foi possível abrir uma porta em %1").arg(m_opt.host);
            return false;
        }
        return true;
    }
    if (!m_http->bind_to_port(host, m_opt.port)) {
        m_error = QStringLiteral("não foi possível abrir %1:%2").arg(m_opt.host).arg(m_opt.port);
        return false;
    }
    m_port = m_opt.port;
    return true;
}

void HttpServer::run()
{
    m_started = true;
    m_http->listen_after_bind();
}

void HttpServer::stop()
{
    if (!m_http)
        return;
    // stop() only acts on a running listener: wait for run() to have started it.
    for (int i = 0; i < 500 && !m_http->is_running() && m_started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m_http->stop();
}

} // namespace fsm::server
