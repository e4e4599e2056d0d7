// The editor's client-side load of the large cycle (364 days x 60 dish types, every cell
// filled), split into its phases, against parsing the answer's JSON alone; with the
// day-cost line against without; a full repaint of a 1920x1080 grid; printing the cycle to a PDF.
//
//   bench_editor                      the benchmarks
//   bench_editor --memory baseline    the client with the elaboration screen only, then exits
//   bench_editor --memory editor      the same with the large cycle open in the editor
// Peak memory: run both modes under /usr/bin/time -v and compare "Maximum resident set size".

#include "core/envelope.h"
#include "core/packet.h"
#include "core/wirereader.h"
#include "editor/cli_pla10101.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "platform/services/context.h"
#include "platform/services/costtypes.h"
#include "platform/pivot/decisiongrid.h"
#include "platform/report/tablereport.h"
#include "platform/widgets/edits.h"
#include "platform/net/netconnection.h"
#include "platform/net/transport_http.h"
#include "server/demodata.h"
#include "server/httpserver.h"
#include "server/server.h"
#include "support/fakeserver.h"

#include <benchmark/benchmark.h>

#include <QTest>

#include <QApplication>
#include <QBuffer>
#include <QPdfWriter>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <malloc.h>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <httplib.h>
#include <memory>
#include <thread>
#include <vector>

namespace {
// The editor's pivot grid, found by its name as the tests find it.
fsm::TNewDecisionGrid *grid(pla::TfrmCicloCard &ed)
{
    return ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"));
}
}

using fsm::FieldType;
using fsm::Packet;
using fsm::Row;
using fsm::test::FakeServer;

namespace {

constexpr int kDays = 364;
constexpr int kTypes = 60;
constexpr int kDishes = 3000;

const char *const kTipoNomes[] = {"SALADA", "SALADA COZIDA", "PRATO PRINCIPAL", "OPÇÃO", "GUARNIÇÃO", "ARROZ",
                                  "FEIJÃO", "SOBREMESA", "FRUTA", "SUCO", "SOPA", "PÃO"};
const char *const kPratoNomes[] = {"ARROZ BRANCO", "FEIJÃO CARIOCA", "FRANGO ASSADO", "CARNE DE PANELA",
                                   "ALFACE AMERICANA", "TOMATE EM RODELAS", "PUDIM DE LEITE", "MAMÃO PAPAIA",
                                   "SUCO DE LARANJA", "PURÊ DE BATATA", "FAROFA DE OVOS", "LEGUMES SALTEADOS"};

QString tipoLabel(int t)
{
    return QStringLiteral("%1%2%3 %4").arg(t + 1, 3, 10, QChar('0')).arg(t % 100, 2, 10, QChar('0'))
        .arg(QString::fromUtf8(kTipoNomes[t % 12])).arg(t / 12 + 1);
}

QJsonArray largeAnswer()
{
    Packet cnf;
    cnf.addField("CDPADCICLO", FieldType::String, 5);
    cnf.addField("NRSEQCNFCICLO", FieldType::Float);
    cnf.addField("NRORDCNFCICLO", FieldType::Float);
    cnf.addField("CDTIPOPRAT", FieldType::String, 2);
    cnf.addField("NMTIPOPRAT", FieldType::String, 40);
    for (int t = 0; t < kTypes; ++t)
        cnf.rows.append(Row{"00001", double(t + 1), double(t + 1), QStringLiteral("%1").arg(t % 100, 2, 10, QChar('0')),
                            tipoLabel(t).mid(5)});
    Packet days;
    days.addField("CDCARDCICLO", FieldType::String, 5);
    days.addField("CDPADCICLO", FieldType::String, 5);
    days.addField("CDSERVPADR", FieldType::String, 5);
    days.addField("NRCARDCICLO", FieldType::String, 3);
    days.addField("CDOPERADOR", FieldType::String, 12);
    days.addField("NRDIASEMCICLO", FieldType::Float);
    Packet menu;
    for (const char *f : {"CDCARDCICLO", "CDPADCICLO", "NRCARDCICLO", "NMTIPOPRAT"})
        menu.addField(f, FieldType::String, 5);
    menu.addField("NRSEQCARDCICLO", FieldType::Float);
    menu.addField("NRORDCNFCICLO", FieldType::Float);
    for (const char *f : {"CDTIPOPRAT", "CDFILAUXPRAT", "CDPRATO"})
        menu.addField(f, FieldType::String, 10);
    menu.addField("VRPECONSCARDCICLO", FieldType::Float);
    menu.addField("NMPRATO", FieldType::String, 40);
    Packet pivot;
    pivot.addField("NRCICLO", FieldType::String, 4);
    pivot.addField("NMTIPOPRAT", FieldType::String, 46);
    pivot.addField("VALORES", FieldType::Float);
    for (int d = 0; d < kDays; ++d) {
        const QString dia = QStringLiteral("%1").arg(d + 1, 3, 10, QChar('0'));
        days.rows.append(Row{"00001", "00001", "00001", dia, "DIETISTA", double(d % 7 + 1)});
        for (int t = 0; t < kTypes; ++t) {
            const int p = (d * kTypes + t * 7) % kDishes;
            const QString nome = QStringLiteral("%1 %2").arg(QString::fromUtf8(kPratoNomes[p % 12])).arg(p);
            menu.rows.append(Row{"00001", "00001", dia, tipoLabel(t), double(t + 1), double(t + 1),
                                 QStringLiteral("%1").arg(t % 100, 2, 10, QChar('0')), "0001",
                                 QStringLiteral("%1").arg(p + 1, 10, 10, QChar('0')),
                                 (p % 5) ? QVariant(double(50 + p % 50) + 0.5) : QVariant(), nome});
            pivot.rows.append(Row{dia + QString::number(d % 7 + 1), tipoLabel(t), 1.0});
        }
    }
    return QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), FakeServer::ok(cnf), FakeServer::ok(days),
                      FakeServer::ok(menu), FakeServer::ok(pivot)};
}

const QByteArray &answerBytes()
{
    static const QByteArray bytes = QJsonDocument(largeAnswer()).toJson(QJsonDocument::Compact);
    return bytes;
}

// GetCustoPratoCiclo's answer for the large cycle: every dish it serves, one in 40 without
// a recipe and one in 25 with two products without a cost.
const QByteArray &costsBytes()
{
    static const QByteArray bytes = [] {
        Packet p;
        p.addField("CDFILAUXPRAT", FieldType::String, 4);
        p.addField("CDPRATO", FieldType::String, 10);
        p.addField("CUSTO", FieldType::Float);
        p.addField("IDRECEITA", FieldType::FixedString, 1);
        p.addField("PRODSEMCUSTO", FieldType::String);
        for (int d = 0; d < kDishes; ++d)
            p.rows.append(Row{"0001", QStringLiteral("%1").arg(d + 1, 10, 10, QChar('0')), d % 40 ? 0.5 + (d % 97) / 50.0 : 0.0,
                              d % 40 ? "S" : "N", d % 25 ? QString() : QStringLiteral("SAL REFINADO\nÓLEO DE SOJA")});
        return QJsonDocument(QJsonArray{FakeServer::ok(p)}).toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

Packet tiposCusto()
{
    Packet p;
    p.addField("NRTIPOCUSTO", FieldType::Integer);
    p.addField("NMTIPOCUSTO", FieldType::String, 40);
    p.rows = {Row{qint64(1), "Custo Médio"}};
    return p;
}

// The client the editor needs: the elaboration screen on cycle 00001 and the fake server
// that answers GetCardapio by parsing the answer's text, as the HTTP transport does.
struct Client {
    FakeServer server;
    std::unique_ptr<pla::TfrmElabCiclo> elab;
    Client()
    {
        fsm::context().Operador = QStringLiteral("DIETISTA");
        elab = std::make_unique<pla::TfrmElabCiclo>();
        pla::frmElabCiclo = elab.get();
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText("00001");
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText("00001");
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->setText("CICLO ANUAL");
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->setText("ALMOÇO");
        server.answer("ListaTipoCusto", FakeServer::ok(tiposCusto()));
        elab->netCustProd->setConnected(true);
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->addItems(fsm::ListaTipoCusto(*elab->netCustProd));
        elab->netCustProd->setConnected(false);
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->setCurrentIndex(0);
        server.on("GetCardapio", [](const FakeServer::Call &) {
            return QJsonValue(QJsonDocument::fromJson(answerBytes()).array());
        });
        server.on("GetCustoPratoCiclo", [](const FakeServer::Call &) {
            return QJsonDocument::fromJson(costsBytes()).array().at(0);
        });
    }
    ~Client()
    {
        pla::frmElabCiclo = nullptr;
    }
    std::unique_ptr<pla::TfrmCicloCard> editor(bool costLine = false)
    {
        auto ed = std::make_unique<pla::TfrmCicloCard>();
        ed->mnuCustoDia->setChecked(costLine);
        ed->resize(1920, 1080);
        ed->show();
        ed->ensureCreated();
        if (!QTest::qWaitForWindowExposed(ed.get()))
            qFatal("the editor's window was never exposed");
        return ed;
    }
};

std::unique_ptr<Client> g_client;

Client &client()
{
    if (!g_client)
        g_client = std::make_unique<Client>();
    return *g_client;
}

fsm::Packet packetOf(const QJsonArray &a, int i)
{
    return fsm::Packet::fromJson(fsm::ResultEnvelope::fromJson(a.at(i)).data.toObject());
}

void BM_ParseAnswerJson(benchmark::State &state)
{
    const QByteArray &bytes = answerBytes();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.counters["bytes"] = double(bytes.size());
}

// From the answer's text to a painted grid, the way the editor's activation does it.
void BM_FullLoad(benchmark::State &state)
{
    auto ed = client().editor();
    for (auto _ : state) {
        ed->RefreshCardMens = true;
        ed->FormActivate();  // ends by painting the editor and its grid
    }
}

// The two measured side by side in each iteration, so that the machine's load weighs on
// both alike: the ratio of the whole load to parsing the answer's JSON alone.
void BM_LoadToParseRatio(benchmark::State &state)
{
    auto ed = client().editor();
    qint64 parse = 0, load = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        QJsonDocument doc = QJsonDocument::fromJson(answerBytes());
        benchmark::DoNotOptimize(doc);
        parse += t.nsecsElapsed();
        t.start();
        ed->RefreshCardMens = true;
        ed->FormActivate();  // ends by painting the editor and its grid
        load += t.nsecsElapsed();
    }
    state.counters["parse_ms"] = double(parse) / 1e6 / double(state.iterations());
    state.counters["load_ms"] = double(load) / 1e6 / double(state.iterations());
    state.counters["ratio"] = parse ? double(load) / double(parse) : 0;
}

// Opening the large cycle with the day-cost line on (the dish costs' answer parsed and
// loaded, the days summed, the line and the marks painted) against opening it without,
// side by side in each iteration.
void BM_LoadWithCostLine(benchmark::State &state)
{
    auto plain = client().editor(false);
    auto costed = client().editor(true);
    qint64 without = 0, with = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        plain->RefreshCardMens = true;
        plain->FormActivate();   // ends by painting the editor, the line and the marks included
        without += t.nsecsElapsed();
        t.start();
        costed->RefreshCardMens = true;
        costed->FormActivate();
        with += t.nsecsElapsed();
    }
    if (!costed->custos().loaded() || costed->CustoMedioDia() <= 0)
        state.SkipWithError("the cost line did not load");
    state.counters["without_ms"] = double(without) / 1e6 / double(state.iterations());
    state.counters["with_ms"] = double(with) / 1e6 / double(state.iterations());
    state.counters["ratio"] = without ? double(with) / double(without) : 0;
}

// ---- the whole open over HTTP ---------------------------------------------------------

// A real fsm-server with the large data set on loopback HTTP, in this process, and an
// elaboration screen whose connections go to it (the fake server's transport is set aside
// while it is in use).
struct HttpSite {
    QTemporaryDir dir;
    std::unique_ptr<fsm::server::Server> server;
    std::unique_ptr<fsm::server::HttpServer> http;
    std::thread thread;
    std::unique_ptr<pla::TfrmElabCiclo> elab;
    std::string token;

    HttpSite()
    {
        const QString password = QStringLiteral("senha-do-benchmark");
        server = std::make_unique<fsm::server::Server>(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("large.sqlite")));
        fsm::server::DemoOptions o;
        o.size = fsm::server::DemoSize::Large;
        o.password = password;
        fsm::server::loadDemoData(server->storage().db(), o);
        fsm::server::HttpOptions h;
        h.port = 0;
        h.threads = 4;
        http = std::make_unique<fsm::server::HttpServer>(*server, h);
        if (!http->bind())
            qFatal("the benchmark's server cannot listen");
        thread = std::thread([this] { http->run(); });
        fsm::sessionLogin(QStringLiteral("127.0.0.1"), http->port(), QStringLiteral("DIETISTA"), password);
        token = fsm::context().SessionToken.toStdString();
    }
    ~HttpSite()
    {
        elab.reset();
        http->stop();
        thread.join();
        server->storage().closeThisThread();
    }
    // The elaboration screen on cycle 00001, pattern 00001, its cost types read from the server.
    void openElaboration()
    {
        if (elab)
            return;
        elab = std::make_unique<pla::TfrmElabCiclo>();
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText("00001");
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText("00001");
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->setText("CICLO ANUAL");
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->setText("ALMOÇO");
        elab->netCustProd->setConnected(true);
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->addItems(fsm::ListaTipoCusto(*elab->netCustProd));
        elab->netCustProd->setConnected(false);
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->setCurrentIndex(0);
    }
    // GetCardapio of the large cycle as the editor asks it, its answer's body.
    std::string getCardapio(httplib::Client &c) const
    {
        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"GetCardapio","params":["00001","00001"]})";
        auto r = c.Post("/rpc/Pla10100.rdmCicloCard", {{"Authorization", "Bearer " + token}}, body, "application/json");
        if (!r || r->status != 200)
            qFatal("GetCardapio over HTTP failed");
        return r->body;
    }
};

std::unique_ptr<HttpSite> g_httpSite;   // made on first use, gone before the application

// Opening the large cycle in the editor over HTTP, from the call to a painted grid: the
// server's answer (the same call alone, kept alive), the whole open, the client's part (the
// whole less the answer) and the bare JSON parse of the same answer, measured side by side
// in each iteration.
void BM_OpenOverHttp(benchmark::State &state)
{
    Client &fake = client();   // the fake server's screens stay as they are, set aside meanwhile
    const fsm::TNetConnection::TransportFactory fakeTransport = fsm::TNetConnection::transportFactory();
    fsm::TNetConnection::setTransportFactory({});
    pla::TfrmElabCiclo *const fakeElab = pla::frmElabCiclo;
    if (!g_httpSite)
        g_httpSite = std::make_unique<HttpSite>();
    HttpSite &site = *g_httpSite;
    site.openElaboration();
    pla::frmElabCiclo = site.elab.get();
    httplib::Client raw("127.0.0.1", site.http->port());
    raw.set_keep_alive(true);
    raw.set_tcp_nodelay(true);
    raw.set_read_timeout(60, 0);
    std::vector<double> answer, parse, open;
    {
        auto ed = fake.editor();
        QElapsedTimer t;
        for (auto _ : state) {
            t.start();
            const std::string body = site.getCardapio(raw);
            answer.push_back(double(t.nsecsElapsed()) / 1e6);
            const QByteArray bytes = QByteArray::fromStdString(body);
            t.start();
            QJsonDocument doc = QJsonDocument::fromJson(bytes);
            benchmark::DoNotOptimize(doc);
            parse.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            ed->RefreshCardMens = true;
            ed->FormActivate();   // GetCardapio over HTTP, the load, and the painted grid
            open.push_back(double(t.nsecsElapsed()) / 1e6);
            state.counters["answer_MB"] = double(bytes.size()) / 1e6;
        }
        if (grid(*ed)->dataRowCount() < 364)
            qFatal("the editor did not show the large cycle");
    }
    pla::frmElabCiclo = fakeElab;
    fsm::TNetConnection::setTransportFactory(fakeTransport);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double a = median(answer), p = median(parse), o = median(open);
    state.counters["answer_ms"] = a;
    state.counters["parse_ms"] = p;
    state.counters["open_ms"] = o;
    state.counters["client_ms"] = o - a;
    state.counters["client_to_parse"] = (o - a) / p;
    std::printf("open over HTTP (medians of %zu): whole %.0f ms (goal <= 150 ms) = server answer %.0f ms + client %.0f ms; "
                "client / bare JSON parse (%.0f ms) %.2fx (goal <= 3x)\n",
                open.size(), o, a, o - a, p, (o - a) / p);
}

void BM_Phase1_Packets(benchmark::State &state)
{
    const QJsonArray a = QJsonDocument::fromJson(answerBytes()).array();
    for (auto _ : state)
        for (int i = 4; i <= 7; ++i) {
            fsm::Packet p = packetOf(a, i);
            benchmark::DoNotOptimize(p);
        }
}

// The same four packets read straight from the answer's bytes (the JSON parse included).
void BM_Phase1_PacketsFromBytes(benchmark::State &state)
{
    const QByteArray &bytes = answerBytes();
    for (auto _ : state) {
        const fsm::RpcResult r = fsm::RpcResult::fromResultBytes(bytes);
        for (int i = 4; i <= 7; ++i) {
            std::optional<fsm::Packet> p = r.envelopePacket(i);
            if (!p)
                state.SkipWithError("a packet was not read from the bytes");
            benchmark::DoNotOptimize(p);
        }
    }
}

void BM_Phase2_DataSets(benchmark::State &state)
{
    const QJsonArray a = QJsonDocument::fromJson(answerBytes()).array();
    const Packet cnf = packetOf(a, 4), days = packetOf(a, 5), menu = packetOf(a, 6), pivot = packetOf(a, 7);
    auto ed = client().editor();
    for (auto _ : state) {
        ed->cdsCompCardTemp.loadPacket(menu);
        ed->cdsCompCardStlPratos.loadPacket(menu);
        ed->cdsCardadiaStlPratos.loadPacket(days);
        ed->cdsCompCardCache.loadPacket(menu);
        ed->cdsCnfCaMes.loadPacket(cnf);
        ed->cdsCardaDia.loadPacket(days);
        ed->cdsDecision.loadPacket(pivot);
    }
}

void BM_Phase3_StlPratos(benchmark::State &state)
{
    const QJsonArray a = QJsonDocument::fromJson(answerBytes()).array();
    const Packet days = packetOf(a, 5), menu = packetOf(a, 6);
    auto ed = client().editor();
    for (auto _ : state) {
        state.PauseTiming();
        ed->cdsCompCardStlPratos.loadPacket(menu);
        ed->cdsCardadiaStlPratos.loadPacket(days);
        state.ResumeTiming();
        ed->MontaStlPratos(true);
    }
    state.counters["entries"] = double(ed->StlPratos.size());
}

void BM_Phase4_PivotLayout(benchmark::State &state)
{
    auto ed = client().editor();
    ed->FormActivate();
    for (auto _ : state) {
        ed->decCardapio.refresh();
        ed->MudaVisual(2);
    }
}

void BM_Phase5_FirstPaint(benchmark::State &state)
{
    auto ed = client().editor();
    for (auto _ : state) {
        state.PauseTiming();
        ed->RefreshCardMens = true;
        ed->FormActivate();
        state.ResumeTiming();
        grid(*ed)->viewport()->repaint();
    }
}

// A full repaint of the grid filling a 1920x1080 viewport, in each view.
void BM_Repaint1080p(benchmark::State &state)
{
    auto ed = client().editor();
    ed->FormActivate();
    ed->inVisual = int(state.range(0));
    ed->MudaVisual(ed->inVisual);
    grid(*ed)->resize(1920, 1080);
    grid(*ed)->GotoCell(30, 100);
    for (auto _ : state)
        grid(*ed)->viewport()->repaint();
    state.counters["viewport_w"] = grid(*ed)->viewport()->width();
    state.counters["viewport_h"] = grid(*ed)->viewport()->height();
}

// What painting costs per value cell outside the painter: the grid's own text and kinds,
// and the editor's hook (cell key, search in the list, formatting).
void BM_ValueCellTexts(benchmark::State &state)
{
    auto ed = client().editor();
    ed->FormActivate();
    const bool hook = state.range(0) != 0;
    for (auto _ : state)
        for (int r = 100; r < 160; ++r)
            for (int c = 20; c < 34; ++c) {
                QString text = grid(*ed)->Cells(c, r);
                const auto kinds = grid(*ed)->cellKinds(c, r);
                QFont f;
                QColor fill, fc;
                if (hook)
                    ed->degCardapioDecisionDrawCell(c, r, text, f, fill, fc, kinds);
                benchmark::DoNotOptimize(text);
            }
    state.counters["cells"] = 60 * 14;
}

// Printing the large cycle to a PDF in memory: the report built from the loaded editor,
// then laid out and drawn; Arg(0) a week a page (52 pages), Arg(1) the whole cycle scaled
// to one page.
void BM_PrintLargeCycle(benchmark::State &state)
{
    auto ed = client().editor();
    ed->RefreshCardMens = true;
    ed->FormActivate();
    pla::TfrmCicloCard::OpcoesImpressao o;
    o.cicloInteiro = state.range(0) == 1;
    int pages = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        fsm::TTableReport rep = ed->RelatorioCiclo(o);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&out);
        pages = rep.render(pdf);
        bytes = out.size();
    }
    state.counters["pages"] = pages;
    state.counters["pdf_MB"] = double(bytes) / 1e6;
}

BENCHMARK(BM_ValueCellTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintLargeCycle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseAnswerJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadToParseRatio)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_OpenOverHttp)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();
BENCHMARK(BM_LoadWithCostLine)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_Phase1_Packets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase1_PacketsFromBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase2_DataSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase3_StlPratos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase4_PivotLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase5_FirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint1080p)->Arg(2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int memoryRun(const QString &mode)
{
    Client &c = client();
    benchmark::DoNotOptimize(answerBytes().size());  // both modes hold the answer's text
    std::unique_ptr<pla::TfrmCicloCard> ed;
    if (mode == QLatin1String("editor")) {
        ed = c.editor();
        ed->FormActivate();
        grid(*ed)->viewport()->repaint();
    }
    QApplication::processEvents();
    // what stays resident with the screen open, freed memory given back first
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS") || line.startsWith("VmHWM"))
                fprintf(stderr, "%s: %s\n", qPrintable(mode), line.simplified().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int rc = 0;
    if (argc >= 3 && QByteArray(argv[1]) == "--memory") {
        rc = memoryRun(QString::fromLatin1(argv[2]));
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    g_httpSite.reset();
    g_client.reset();  // the screens go before the application
    return rc;
}
