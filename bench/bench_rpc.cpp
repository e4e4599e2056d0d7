// Remote calls over loopback HTTP: one call on a kept-alive connection, a call that connects
// and disconnects around itself (as a reference of the shared count does between user
// actions), and a call answering a 10,000-row packet.

#include "platform/net/netconnection.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace {

// Stands in for the application server inside the benchmark process: it answers each POST under
// /rpc/ from a thread of its own with canned results, so the timings hold HTTP and JSON work but
// no database or session work.
class LoopbackServer {
public:
    LoopbackServer()
    {
        QJsonArray rows;
        // Row 12, for example, is "0000000012", "Arroz com feijão 12", 6 (12 % 7 + 1) and 24.5;
        // the values follow the order of the fields declared below.
        for (int i = 0; i < 10000; ++i)
            rows.append(QJsonArray{QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')), QStringLiteral("Arroz com feijão %1").arg(i),
                                   i % 7 + 1, 12.5 + i % 100});
        const QJsonObject packet{{"fields", QJsonArray{QJsonObject{{"name", "CDPRATO"}, {"type", "string"}, {"size", 10}},
                                                       QJsonObject{{"name", "NMPRATO"}, {"type", "string"}, {"size", 60}},
                                                       QJsonObject{{"name", "NRDIASEMCICLO"}, {"type", "integer"}},
                                                       QJsonObject{{"name", "VRPECONSCARDCICLO"}, {"type", "float"}}}},
                                 {"rows", rows}};
        // Serialized once, before the listening thread starts; the handlers only read it
        // afterwards, so it needs no lock.
        m_big = QJsonDocument(QJsonObject{{"ok", true}, {"data", packet}}).toJson(QJsonDocument::Compact);
        m_server.set_tcp_nodelay(true);
        m_server.Post(R"(/rpc/(.+))", [this](const httplib::Request &req, httplib::Response &res) {
            const QJsonObject in = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            // The id goes back as JSON text, whatever its type. A QJsonDocument takes only an
            // array or object at the top, hence the wrapping: 7 becomes [7], and cutting the first
            // and last characters leaves 7.
            const QByteArray id = QJsonDocument(QJsonArray{in.value("id")}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            // The result is spliced in as text, which spares parsing and serializing the 10,000
            // rows again on each call.
            const QByteArray result = in.value("method").toString() == QLatin1String("GetCardapio") ? m_big : QByteArray("\"OK\"");
            const QByteArray out = "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":" + result + "}";
            res.set_content(out.constData(), size_t(out.size()), "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Returns only once the server is listening, so the destructor's stop() can't come before
        // there is a loop to end, which would leave join() waiting.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer()
    {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    QByteArray m_big;
};

LoopbackServer &server()
{
    // Built on first use and shared by the benchmarks, which ask for its port before their timed
    // loops, so the start-up isn't measured.
    static LoopbackServer s;
    return s;
}

void BM_CallKeptAlive(benchmark::State &state)
{
    fsm::TNetConnection net;
    net.ServerName = "Pla10100.rdmCicloCard";
    net.Port = server().port();
    net.Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(net.AppServer().call("DelCardCiclo", {QString("00001"), QString("001")}));
    net.Close();
}
BENCHMARK(BM_CallKeptAlive)->Unit(benchmark::kMicrosecond);

void BM_CallConnectingEachTime(benchmark::State &state)
{
    fsm::TNetConnection net;
    net.ServerName = "Pla10100.rdmCicloCard";
    net.Port = server().port();
    for (auto _ : state) {
        // Open and Close are inside the timed loop here; the difference from BM_CallKeptAlive is
        // the cost of connecting and releasing.
        net.Open();
        benchmark::DoNotOptimize(net.AppServer().call("DelCardCiclo", {QString("00001"), QString("001")}));
        net.Close();
    }
}
BENCHMARK(BM_CallConnectingEachTime)->Unit(benchmark::kMicrosecond);

void BM_CallWith10000Rows(benchmark::State &state)
{
    fsm::TNetConnection net;
    net.ServerName = "Pla10100.rdmCicloCard";
    net.Port = server().port();
    net.Open();
    // This method name is what makes the handler answer the big packet.
    for (auto _ : state)
        benchmark::DoNotOptimize(net.AppServer().call("GetCardapio", {QString("00001"), QString("00001")}));
    net.Close();
}
BENCHMARK(BM_CallWith10000Rows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
