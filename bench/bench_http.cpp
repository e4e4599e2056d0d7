// fsm-server's HTTP layer under connections that hold sockets without sending requests:
// 1,000 connections trickling their headers (a byte every second, opened again when the
// server drops them at the header deadline) and 1,000 idle keep-alive connections (opened
// again when the server closes them after the keep-alive time), against a server with its
// default options on the demo data set over loopback:
//   a new client's login (a new connection each time), without and with that load (p99);
//   a small call's round trip with 1, 16 and 64 concurrent clients, without and with the load
//   (req/s, p99).

#include "server/demodata.h"
#include "server/httpserver.h"
#include "server/server.h"
#include "server/storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace fsm::server;

namespace {

const char *const kPassword = "senha-do-benchmark";
constexpr int kTrickling = 1000, kIdle = 1000;

std::string request(const QString &method, const QJsonArray &params)
{
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 1}})
        .toJson(QJsonDocument::Compact).toStdString();
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The connections that hold sockets, kept at their number by one thread.
class HeldConnections {
public:
    explicit HeldConnections(int port) : m_port(port), m_thread([this] { run(); }) {}
    ~HeldConnections()
    {
        m_stop = true;
        m_thread.join();
        for (const Held &h : m_held)
            ::close(h.fd);
    }
    int reopened() const { return m_reopened; }

private:
    struct Held {
        int fd = -1;
        bool idle = false;
        int sent = 0;
    };

    static constexpr std::string_view kHeaders = "POST /rpc/Session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                                 "X-Trickle: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";

    void open(Held &h)
    {
        if (h.fd >= 0)
            ::close(h.fd);
        h.fd = connectTo(m_port);
        h.sent = 0;
        if (h.fd < 0)
            return;
        if (h.idle) {
            // One request answered, then nothing: a keep-alive connection between calls.
            static const std::string health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ::send(h.fd, health.data(), health.size(), MSG_NOSIGNAL);
            char buf[512];
            ::recv(h.fd, buf, sizeof buf, 0);
        } else {
            trickle(h);
        }
    }

    void trickle(Held &h)
    {
        if (h.sent < int(kHeaders.size()) && ::send(h.fd, kHeaders.data() + h.sent, 1, MSG_NOSIGNAL) == 1)
            ++h.sent;
    }

    void run()
    {
        m_held.resize(kTrickling + kIdle);
        for (int i = 0; i < kTrickling + kIdle; ++i) {
            m_held[size_t(i)].idle = i >= kTrickling;
            open(m_held[size_t(i)]);
        }
        std::vector<pollfd> fds(m_held.size());
        auto lastByte = std::chrono::steady_clock::now();
        while (!m_stop) {
            for (size_t i = 0; i < m_held.size(); ++i)
                fds[i] = pollfd{m_held[i].fd, POLLIN, 0};
            ::poll(fds.data(), fds.size(), 100);
            // Readable means closed by the server (it sends these nothing else): open again.
            for (size_t i = 0; i < m_held.size(); ++i)
                if (m_held[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    open(m_held[i]);
                    ++m_reopened;
                }
            if (std::chrono::steady_clock::now() - lastByte >= std::chrono::seconds(1)) {
                lastByte = std::chrono::steady_clock::now();
                for (Held &h : m_held)
                    if (!h.idle && h.fd >= 0)
                        trickle(h);
            }
        }
    }

    int m_port;
    std::vector<Held> m_held;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reopened{0};
    std::thread m_thread;
};

struct Bench {
    Bench()
    {
        server = std::make_unique<Server>(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("demo.sqlite")));
        DemoOptions o;
        o.password = QString::fromLatin1(kPassword);
        o.today = QDate(2026, 12, 18);
        loadDemoData(server->storage().db(), o);
        HttpOptions h;   // the server's defaults
        h.port = 0;
        http = std::make_unique<HttpServer>(*server, h);
        if (!http->bind())
            std::abort();
        thread = std::thread([this] { http->run(); });
        token = server->login(QStringLiteral("DIETISTA"), QString::fromLatin1(kPassword)).toStdString();
    }
    ~Bench()
    {
        load.reset();
        http->stop();
        thread.join();
        server->storage().closeThisThread();
    }
    void loaded(bool on)
    {
        if (on && !load) {
            load = std::make_unique<HeldConnections>(http->port());
            std::this_thread::sleep_for(std::chrono::seconds(3));   // all of them open
        } else if (!on) {
            load.reset();
        }
    }
    std::unique_ptr<httplib::Client> client() const
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", http->port());
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
        c->set_read_timeout(60, 0);
        return c;
    }

    QTemporaryDir dir;
    std::unique_ptr<Server> server;
    std::unique_ptr<HttpServer> http;
    std::thread thread;
    std::string token;
    std::unique_ptr<HeldConnections> load;
};

std::unique_ptr<Bench> g_bench;

Bench &bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

double percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

// A new client: a connection of its own and a login (the password check is most of it).
void BM_NewClientLogin(benchmark::State &state)
{
    Bench &b = bench();
    b.loaded(state.range(0) != 0);
    const std::string body = request(QStringLiteral("Login"), {"DIETISTA", kPassword});
    std::vector<double> lat;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto c = b.client();
        auto r = c->Post("/rpc/Session", body, "application/json");
        if (!r || r->status != 200 || r->body.find("\"token\"") == std::string::npos) {
            state.SkipWithError("login failed");
            break;
        }
        lat.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["p99_ms"] = percentile(lat, 99);
    state.counters["median_ms"] = percentile(lat, 50);
    if (b.load)
        state.counters["held_reopened"] = b.load->reopened();
}
BENCHMARK(BM_NewClientLogin)->ArgName("held")->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallCall(benchmark::State &state)
{
    Bench &b = bench();
    if (state.thread_index() == 0)
        b.loaded(state.range(0) != 0);
    auto c = b.client();
    const std::string body = request(QStringLiteral("GetServPadr"), {"00001", "00001"});
    const httplib::Headers auth{{"Authorization", "Bearer " + b.token}};
    std::vector<double> lat;
    lat.reserve(100000);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto r = c->Post("/rpc/Pla10100.rdmCicloCard", auth, body, "application/json");
        if (!r || r->status != 200) {
            state.SkipWithError("call failed");
            break;
        }
        lat.push_back(double(t.nsecsElapsed()) / 1e3);
    }
    state.counters["p99_us"] = benchmark::Counter(percentile(lat, 99), benchmark::Counter::kAvgThreads);
    state.counters["req_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallCall)->ArgName("held")->Arg(0)->Arg(1)->Threads(1)->Threads(16)->Threads(64)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    // Two thousand held connections on each side of loopback, in one process.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 8192) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.reset();
    return 0;
}
