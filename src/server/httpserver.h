#pragma once
// The HTTP/1.1 endpoint of the server (cpp-httplib): POST /rpc/<ServerName> and GET /health,
// a bounded worker pool, keep-alive with idle close, TCP_NODELAY, timeouts, a body limit,
// optional TLS.

#include <QString>
#include <atomic>
#include <memory>

namespace httplib { class Server; }

namespace fsm::server {

class Server;

struct HttpOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8088;                  // 0: any free port
    int threads = 32;                 // workers; each keep-alive connection holds one while it lives
    int queue = 256;                  // accepted connections waiting for a worker; accept blocks beyond it
    qint64 bodyLimit = 32ll << 20;
    int keepAliveSeconds = 5;         // idle keep-alive connections are closed after this
    int readTimeoutSeconds = 30;
    int writeTimeoutSeconds = 30;
    QString tlsCert, tlsKey;          // both set: HTTPS
    bool insecure = false;            // allows plain HTTP on a non-loopback address
};

bool isLoopbackHost(const QString &host);
// Empty when the options may be used, else the reason (in Portuguese) to refuse them.
QString checkHttpOptions(const HttpOptions &o);

class HttpServer {
public:
    HttpServer(Server &server, HttpOptions options);
    ~HttpServer();

    bool bind();                // false when the address cannot be bound; port() then tells the port
    int port() const { return m_port; }
    void run();                 // serves until stop(); in-flight requests finish first
    void stop();                // safe from any thread
    QString error() const { return m_error; }

private:
    Server &m_server;
    HttpOptions m_opt;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = 0;
    std::atomic<bool> m_started{false};
    QString m_error;
};

} // namespace fsm::server
