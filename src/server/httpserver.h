#pragma once
// The HTTP/1.1 endpoint of the server: POST /rpc/<ServerName> and GET /health. Event-driven
// (Boost.Beast over Asio): connections are read and written asynchronously by the thread that
// calls run(), so an open connection, idle or slow, costs a socket and a few KB; whole parsed
// requests go to a bounded pool of workers, which run the calls and hand the answers back to
// their connections. Deadlines per request, the body limit under any framing, a cap on open
// connections and on calls waiting for a worker, keep-alive with idle close, TCP_NODELAY,
// optional TLS 1.2+.

#include <QString>
#include <QStringList>
#include <memory>

namespace fsm::server {

class RpcHandler;

struct HttpOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8088;                  // 0: any free port
    int threads = 32;                 // workers running the calls
    int queue = 256;                  // calls waiting for a worker; beyond it 503
    int maxConnections = 4096;        // open connections; beyond it new ones get 503 and are closed
    qint64 bodyLimit = 32ll << 20;    // any framing, chunked too; beyond it 413
    int keepAliveSeconds = 5;         // idle keep-alive connections are closed after this
    int headerTimeoutSeconds = 5;     // the request line and headers, from the request's first byte
    int bodyTimeoutSeconds = 10;      // the body, from the end of the headers
    int readTimeoutSeconds = 30;      // the whole request, from its first byte
    int writeTimeoutSeconds = 30;     // the answer
    QString tlsCert, tlsKey;          // both set: HTTPS
    bool insecure = false;            // allows plain HTTP on a non-loopback address
    QStringList trustedProxies;       // balancers' addresses: only their X-Forwarded-For names the client
};

bool isLoopbackHost(const QString &host);
// Empty when the options may be used, else the reason (in Portuguese) to refuse them.
QString checkHttpOptions(const HttpOptions &o);

class HttpServer {
public:
    HttpServer(RpcHandler &server, HttpOptions options);   // the application server (server.h)
    ~HttpServer();

    bool bind();                // false when the address cannot be bound; port() then tells the port
    int port() const { return m_port; }
    void run();                 // serves until stop(); in-flight calls finish first
    void stop();                // safe from any thread, also before run()
    QString error() const { return m_error; }

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    int m_port = 0;
    QString m_error;
};

} // namespace fsm::server
