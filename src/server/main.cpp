// fsm-server: the application server of the menu-cycle planning module.

#include "server/demodata.h"
#include "server/httpserver.h"
#include "server/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

using namespace fsm::server;

static int fail(const QString &msg)
{
    std::fprintf(stderr, "fsm-server: %s\n", msg.toLocal8Bit().constData());
    return 2;
}

// An IP address in the form the HTTP layer writes a peer's (empty when it is none).
static QString normalAddress(const QString &text)
{
    const QByteArray b = text.trimmed().toLatin1();
    char out[INET6_ADDRSTRLEN];
    in_addr a4;
    if (inet_pton(AF_INET, b.constData(), &a4) == 1 && inet_ntop(AF_INET, &a4, out, sizeof out))
        return QString::fromLatin1(out);
    in6_addr a6;
    if (inet_pton(AF_INET6, b.constData(), &a6) == 1 && inet_ntop(AF_INET6, &a6, out, sizeof out))
        return QString::fromLatin1(out);
    return {};
}

int main(int argc, char *argv[])
{
    // SIGTERM/SIGINT are taken by one thread with sigwait, so no handler runs inside a worker.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fsm-server"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Servidor de aplicação do planejamento de cardápios do ciclo."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("listen"), QStringLiteral("Endereço e porta (padrão 127.0.0.1:8088)."), QStringLiteral("host:porta"), QStringLiteral("127.0.0.1:8088")},
        {QStringLiteral("database"), QStringLiteral("sqlite:<arquivo> ou postgresql://usuario@host:porta/banco."), QStringLiteral("url"), QStringLiteral("sqlite:fsm.sqlite")},
        {QStringLiteral("demo"), QStringLiteral("Carrega os dados de demonstração num banco vazio (senha em FSM_DEMO_PASSWORD).")},
        {QStringLiteral("demo-size"), QStringLiteral("demo ou large (carga para benchmarks)."), QStringLiteral("tamanho"), QStringLiteral("demo")},
        {QStringLiteral("threads"), QStringLiteral("Número de threads que executam as chamadas (padrão 32)."), QStringLiteral("n"), QStringLiteral("32")},
        {QStringLiteral("queue"), QStringLiteral("Chamadas aguardando uma thread livre; além disso, 503 (padrão 256)."), QStringLiteral("n"), QStringLiteral("256")},
        {QStringLiteral("max-connections"), QStringLiteral("Conexões abertas ao mesmo tempo; além disso, 503 (padrão 4096)."), QStringLiteral("n"), QStringLiteral("4096")},
        {QStringLiteral("max-body"), QStringLiteral("Tamanho máximo de uma requisição, em MiB (padrão 32)."), QStringLiteral("MiB"), QStringLiteral("32")},
        {QStringLiteral("max-batch"), QStringLiteral("Chamadas num lote; além disso, o lote é recusado (padrão 50)."), QStringLiteral("n"), QStringLiteral("50")},
        {QStringLiteral("max-answer"), QStringLiteral("Tamanho máximo da resposta de uma requisição, em MiB (padrão 64)."), QStringLiteral("MiB"), QStringLiteral("64")},
        {QStringLiteral("trusted-proxy"), QStringLiteral("Endereço de um balanceador cujo X-Forwarded-For indica o cliente (pode repetir)."), QStringLiteral("endereço")},
        {QStringLiteral("keep-alive"), QStringLiteral("Segundos até fechar uma conexão ociosa (padrão 5)."), QStringLiteral("s"), QStringLiteral("5")},
        {QStringLiteral("tls-cert"), QStringLiteral("Certificado TLS (PEM)."), QStringLiteral("arquivo")},
        {QStringLiteral("tls-key"), QStringLiteral("Chave privada TLS (PEM)."), QStringLiteral("arquivo")},
        {QStringLiteral("insecure"), QStringLiteral("Aceita HTTP sem TLS num endereço que não é local.")},
    });
    p.process(app);

    HttpOptions http;
    const QString listen = p.value(QStringLiteral("listen"));
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    http.host = colon > 0 ? listen.left(colon) : listen;
    http.port = colon > 0 ? listen.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || http.port < 0 || http.port > 65535)
        return fail(QStringLiteral("--listen deve ser host:porta (por exemplo 127.0.0.1:8088)."));
    if (http.host.startsWith(QLatin1Char('[')) && http.host.endsWith(QLatin1Char(']')))
        http.host = http.host.mid(1, http.host.size() - 2);
    http.threads = p.value(QStringLiteral("threads")).toInt();
    http.queue = p.value(QStringLiteral("queue")).toInt();
    http.maxConnections = p.value(QStringLiteral("max-connections")).toInt();
    const int maxBody = p.value(QStringLiteral("max-body")).toInt();
    if (maxBody < 1 || maxBody > 1024)
        return fail(QStringLiteral("--max-body deve estar entre 1 e 1024 (MiB)."));
    http.bodyLimit = qint64(maxBody) << 20;
    http.keepAliveSeconds = p.value(QStringLiteral("keep-alive")).toInt();
    if (http.keepAliveSeconds < 1 || http.keepAliveSeconds > 300)
        return fail(QStringLiteral("--keep-alive deve estar entre 1 e 300 segundos."));
    RpcLimits limits;
    bool numberOk = false;
    limits.maxBatch = p.value(QStringLiteral("max-batch")).toInt(&numberOk);
    if (!numberOk || limits.maxBatch < 1 || limits.maxBatch > 100000)
        return fail(QStringLiteral("--max-batch deve estar entre 1 e 100000."));
    const int maxAnswer = p.value(QStringLiteral("max-answer")).toInt(&numberOk);
    if (!numberOk || maxAnswer < 1 || maxAnswer > 4096)
        return fail(QStringLiteral("--max-answer deve estar entre 1 e 4096 (MiB)."));
    limits.maxAnswer = qint64(maxAnswer) << 20;
    for (const QString &proxy : p.values(QStringLiteral("trusted-proxy"))) {
        const QString a = normalAddress(proxy);
        if (a.isEmpty())
            return fail(QStringLiteral("--trusted-proxy deve ser um endereço IP: %1").arg(proxy));
        http.trustedProxies << a;
    }
    http.tlsCert = p.value(QStringLiteral("tls-cert"));
    http.tlsKey = p.value(QStringLiteral("tls-key"));
    http.insecure = p.isSet(QStringLiteral("insecure"));
    if (const QString why = checkHttpOptions(http); !why.isEmpty())
        return fail(why);
    const QString size = p.value(QStringLiteral("demo-size"));
    if (size != QLatin1String("demo") && size != QLatin1String("large"))
        return fail(QStringLiteral("--demo-size deve ser demo ou large."));

    // Each open connection is a descriptor: let the process have as many as the cap asks for.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        && files.rlim_cur < rlim_t(http.maxConnections) + 256) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? rlim_t(http.maxConnections) + 256
                                                         : std::min(files.rlim_max, rlim_t(http.maxConnections) + 256);
        setrlimit(RLIMIT_NOFILE, &files);
    }

    try {
        Server server(p.value(QStringLiteral("database")));
        server.setLimits(limits);
        if (p.isSet(QStringLiteral("demo")) || p.isSet(QStringLiteral("demo-size"))) {
            Db &db = server.storage().db();
            if (databaseIsEmpty(db)) {
                DemoOptions d;
                d.size = size == QLatin1String("large") ? DemoSize::Large : DemoSize::Demo;
                d.password = qEnvironmentVariable("FSM_DEMO_PASSWORD");
                if (d.password.size() < 8)
                    return fail(QStringLiteral("FSM_DEMO_PASSWORD (ao menos 8 caracteres) é necessária para criar os dados de demonstração."));
                std::fprintf(stderr, "fsm-server: carregando dados de demonstração (%s)...\n", size.toLatin1().constData());
                loadDemoData(db, d);
            }
        }
        HttpServer endpoint(server, http);
        if (!endpoint.bind())
            return fail(endpoint.error());
        std::atomic<bool> stopping{false};
        std::thread stopper([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            stopping = true;
            if (sig != 0)
                std::fprintf(stderr, "fsm-server: encerrando (sinal %d)...\n", sig);
            endpoint.stop();
        });
        std::fprintf(stderr, "fsm-server: atendendo em %s://%s:%d\n", http.tlsCert.isEmpty() ? "http" : "https",
                     http.host.toLocal8Bit().constData(), endpoint.port());
        endpoint.run();
        // listen returned: a stop signal, or the listener failed; wake the stopper either way.
        if (!stopping.exchange(true))
            pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
        server.storage().closeThisThread();
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
