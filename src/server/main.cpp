// fsm-server: the application server of the menu-cycle planning module.

#include "server/demodata.h"
#include "server/httpserver.h"
#include "server/migrations.h"
#include "server/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

using namespace fsm::server;

// Returns 2 so that a caller can write "return fail(...)" and end main with that exit status. The
// message goes out in the local 8-bit encoding, since it is meant for a terminal or a log.
static int fail(const QString &msg)
{
    std::fprintf(stderr, "fsm-server: %s\n", msg.toLocal8Bit().constData());
    return 2;
}

// An IP address in the form the HTTP layer writes a peer's (empty when it is none).
static QString normalAddress(const QString &text)
{
    // Parsing and printing again gives one spelling per address, so plain string comparison is
    // enough later: "2001:0DB8::0001" becomes "2001:db8::1". IPv4 is tried first. A host name or
    // an address with a port parses as neither and gives the empty result.
    const QByteArray b = text.trimmed().toLatin1();
    // INET6_ADDRSTRLEN has room for the longest text of either family with its terminating null,
    // so one buffer serves both attempts.
    char out[INET6_ADDRSTRLEN];
    in_addr a4;
    if (inet_pton(AF_INET, b.constData(), &a4) == 1 && inet_ntop(AF_INET, &a4, out, sizeof out))
        return QString::fromLatin1(out);
    in6_addr a6;
    if (inet_pton(AF_INET6, b.constData(), &a6) == 1 && inet_ntop(AF_INET6, &a6, out, sizeof out))
        return QString::fromLatin1(out);
    return {};
}

// The settings file (--config): one option a line, "name = value" with the options' long
// names ("listen = 0.0.0.0:8088", "trusted-proxy = 10.0.0.2"), "#" starts a comment; an
// option without a value takes sim/não. Its options go before the command line's, so the
// command line wins. False with the reason in *error when the file cannot be used.
static bool settingsArguments(const QString &file, const QStringList &known, const QStringList &flags, QStringList *out,
                              QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("não foi possível ler o arquivo de configuração %1: %2").arg(file, f.errorString());
        return false;
    }
    // Options are appended to *out as lines are read, so after a failure it may hold those of the
    // earlier lines. The caller must drop the list when the result is false, as main does.
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        // The cut is at the first "#" wherever it stands, so a value cannot contain one. "threads
        // = 8 # small host" is read as "threads = 8", and a line with only a comment becomes empty
        // and is skipped, though it still counts in lineNo.
        const QString line = QString::fromUtf8(f.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        // Only the first "=" separates name and value, so a database URL may contain further ones.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        const QString where = QStringLiteral("%1, linha %2").arg(file).arg(lineNo);
        // "config" is refused although it is a known name, so a settings file cannot name another
        // one. The help option is not in the known list either and is refused in the same way.
        if (name == QLatin1String("config") || !known.contains(name)) {
            *error = QStringLiteral("%1: opção desconhecida \"%2\"").arg(where, name);
            return false;
        }
        // A flag is passed on by its bare name or not at all: "demo = sim" adds "--demo", "demo =
        // não" adds nothing. The value must not be passed along, because the parser would take it
        // for a positional argument.
        if (flags.contains(name)) {
            const QString v = value.toLower();
            if (v.isEmpty() || v == QLatin1String("sim") || v == QLatin1String("yes") || v == QLatin1String("true")
                || v == QLatin1String("1"))
                *out << QStringLiteral("--") + name;
            else if (v != QStringLiteral("não") && v != QLatin1String("nao") && v != QLatin1String("no")
                     && v != QLatin1String("false") && v != QLatin1String("0")) {
                *error = QStringLiteral("%1: %2 aceita sim ou não, não \"%3\"").arg(where, name, value);
                return false;
            }
        } else if (value.isEmpty()) {
            *error = QStringLiteral("%1: %2 precisa de um valor (%2 = ...)").arg(where, name);
            return false;
        } else {
            *out << QStringLiteral("--") + name << value;
        }
    }
    return true;
}

int main(int argc, char *argv[])
{
    // SIGTERM/SIGINT are taken by one thread with sigwait, so no handler runs inside a worker.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Threads inherit the mask of the thread that creates them, so this has to come before
    // anything that may start one. It also makes sigwait work, which needs the signals blocked. A
    // stop signal that arrives during startup stays pending until the stopper thread waits for it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a connection the client has closed could end the whole process; now
    // the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fsm-server"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Servidor de aplicação do planejamento de cardápios do ciclo."));
    p.addHelpOption();
    // Kept in a variable because the settings file is checked against the same list: an option
    // added here can be set there too. One without a value name counts as a flag.
    const QList<QCommandLineOption> options{
        {QStringLiteral("listen"), QStringLiteral("Endereço e porta (padrão 127.0.0.1:8088)."),
         QStringLiteral("host:porta"), QStringLiteral("127.0.0.1:8088")},
        {QStringLiteral("database"), QStringLiteral("sqlite:<arquivo> ou postgresql://usuario@host:porta/banco."),
         QStringLiteral("url"), QStringLiteral("sqlite:fsm.sqlite")},
        {QStringLiteral("demo"),
         QStringLiteral("Carrega os dados de demonstração num banco vazio (senha em FSM_DEMO_PASSWORD).")},
        {QStringLiteral("demo-size"), QStringLiteral("demo ou large (carga para benchmarks)."),
         QStringLiteral("tamanho"), QStringLiteral("demo")},
        {QStringLiteral("threads"), QStringLiteral("Número de threads que executam as chamadas (padrão 32)."),
         QStringLiteral("n"), QStringLiteral("32")},
        {QStringLiteral("queue"), QStringLiteral("Chamadas aguardando uma thread livre; além disso, 503 (padrão 256)."),
         QStringLiteral("n"), QStringLiteral("256")},
        {QStringLiteral("max-connections"),
         QStringLiteral("Conexões abertas ao mesmo tempo; além disso, 503 (padrão 4096)."), QStringLiteral("n"),
         QStringLiteral("4096")},
        {QStringLiteral("max-body"), QStringLiteral("Tamanho máximo de uma requisição, em MiB (padrão 32)."),
         QStringLiteral("MiB"), QStringLiteral("32")},
        {QStringLiteral("max-batch"), QStringLiteral("Chamadas num lote; além disso, o lote é recusado (padrão 50)."),
         QStringLiteral("n"), QStringLiteral("50")},
        {QStringLiteral("max-answer"),
         QStringLiteral("Tamanho máximo da resposta de uma requisição, em MiB (padrão 64)."), QStringLiteral("MiB"),
         QStringLiteral("64")},
        {QStringLiteral("trusted-proxy"),
         QStringLiteral("Endereço de um balanceador cujo X-Forwarded-For indica o cliente (pode repetir)."),
         QStringLiteral("endereço")},
        {QStringLiteral("keep-alive"), QStringLiteral("Segundos até fechar uma conexão ociosa (padrão 5)."),
         QStringLiteral("s"), QStringLiteral("5")},
        {QStringLiteral("tls-cert"), QStringLiteral("Certificado TLS (PEM)."), QStringLiteral("arquivo")},
        {QStringLiteral("tls-key"), QStringLiteral("Chave privada TLS (PEM)."), QStringLiteral("arquivo")},
        {QStringLiteral("insecure"), QStringLiteral("Aceita HTTP sem TLS num endereço que não é local.")},
        {QStringLiteral("config"),
         QStringLiteral("Arquivo de configuração (nome = valor, uma opção por linha; a linha de comando prevalece)."),
         QStringLiteral("arquivo")},
    };
    p.addOptions(options);
    QStringList args = QCoreApplication::arguments();
    // The settings file has to be found by hand, because its options must be in the argument list
    // before the parser sees it. Both "--config file" and "--config=file" are recognised, and the
    // search ends at the first one.
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString file;
        if (args.at(i) == QLatin1String("--config") && i + 1 < args.size())
            file = args.at(i + 1);
        else if (args.at(i).startsWith(QLatin1String("--config=")))
            file = args.at(i).mid(9);
        else
            continue;
        QStringList known, flags, fromFile;
        for (const QCommandLineOption &o : options) {
            known << o.names().first();
            if (o.valueName().isEmpty())
                flags << o.names().first();
        }
        QString why;
        if (!settingsArguments(file, known, flags, &fromFile, &why))
            return fail(why);
        // The program name stays first, then come the file's options, then the original arguments.
        // value() returns the last occurrence, so "threads = 8" in the file and "--threads 16" on
        // the command line give 16. trusted-proxy is read with values(), so there both sources add
        // up.
        args = args.mid(0, 1) + fromFile + args.mid(1);
        break;
    }
    // Prints a message and exits the process itself on an unknown option or --help.
    p.process(args);

    HttpOptions http;
    const QString listen = p.value(QStringLiteral("listen"));
    // The last colon is the separator because an IPv6 host contains colons: "[::1]:8088" splits
    // into "[::1]" and 8088, and the brackets are removed below. With no colon, or with nothing
    // before it, portOk stays false and the value is refused.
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
    // Text that is not a number converts to 0, so the lower bound refuses it too.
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
    // Widened before the shift: the permitted 4096 MiB is 4294967296 bytes, which does not fit in
    // an int.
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
    // Takes the whole structure, so it has to follow the last assignment to http. A non-empty
    // answer is the reason not to start.
    if (const QString why = checkHttpOptions(http); !why.isEmpty())
        return fail(why);
    const QString size = p.value(QStringLiteral("demo-size"));
    if (size != QLatin1String("demo") && size != QLatin1String("large"))
        return fail(QStringLiteral("--demo-size deve ser demo ou large."));

    // Each open connection is a descriptor: let the process have as many as the cap asks for.
    rlimit files{};
    // Only ever raises the soft limit. With the default cap of 4096 the target is 4352; if the
    // hard limit is 4096, the process gets 4096 and starts all the same.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        && files.rlim_cur < rlim_t(http.maxConnections) + 256) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? rlim_t(http.maxConnections) + 256
                                                         : std::min(files.rlim_max, rlim_t(http.maxConnections) + 256);
        setrlimit(RLIMIT_NOFILE, &files);
    }

    try {
        Server server(p.value(QStringLiteral("database")));
        server.setLimits(limits);
        // Giving --demo-size is enough to ask for the data; its default value does not count as
        // set.
        if (p.isSet(QStringLiteral("demo")) || p.isSet(QStringLiteral("demo-size"))) {
            Db &db = server.storage().db();
            // several servers started at once on an empty database: one loads, the others find it loaded
            const StartLock turn(db);
            // Must be asked while the lock is held, or two servers could both find the database
            // empty. When it already has data, no password is needed.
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
        // Has to come before the stopper thread exists: returning while a std::thread is still
        // joinable would terminate the program.
        if (!endpoint.bind())
            return fail(endpoint.error());
        std::atomic<bool> stopping{false};
        // Uses locals of this block by reference, so it must be joined before they go out of
        // scope. It sets stopping before calling stop(), so that when run() returns because of
        // that call, main already sees true and sends no second signal.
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
