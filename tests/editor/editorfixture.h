/*
 * Builds the answers a server would give for one small cycle and drives the real editor screen
 * over them. The packet functions turn one list of dishes into menu rows and cell counts that
 * agree with each other, and cardapioAnswer joins them into a GetCardapio reply. Fixture prepares
 * the elaboration screen first; its open() then queues a reply and shows an editor on it. Helpers
 * move in the grid, press keys and fill the dish dialog, and two list functions let a test compare
 * the editor's cache with its cell list. The global frmElabCiclo is shared, so Fixtures must not
 * overlap.
 */
#pragma once
// A small cycle for the editor's tests (3 days x 3 dish types) served by the recording
// fake server, with the elaboration screen the editor reads its context from.

#include "editor/cli_pla10101.h"
#include "editor/stlpratos.h"
#include "dish/cli_pla10111.h"
#include "platform/services/errors.h"
#include "platform/widgets/edits.h"
#include "elaboration/cli_pla10100.h"
#include "frame/frame.h"
#include "platform/services/context.h"
#include "platform/services/costtypes.h"
#include "support/fakeserver.h"
#include "support/testmain.h"

#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QTest>
#include <memory>

namespace edtest {

using fsm::FieldType;
using fsm::Packet;
using fsm::Row;
using fsm::test::FakeServer;

// Each entry is a three-digit order number, a two-digit type code and the name: 00202PRATO
// PRINCIPAL is order 2, type 02. menuPacket cuts it at these positions.
inline const QStringList kTipos{QStringLiteral("00101SALADA"), QStringLiteral("00202PRATO PRINCIPAL"),
                                QStringLiteral("00303SOBREMESA")};
// Three digits of the day and one of the weekday: 0012 is day 001 on weekday 2, matching the
// numbers daysPacket writes.
inline const QStringList kDias{QStringLiteral("0012"), QStringLiteral("0023"), QStringLiteral("0034")};

struct Dish {
    // dia has the three day digits only, without the weekday, while tipo must be a whole kTipos
    // entry, or pivotPacket will not count the dish.
    QString dia, tipo, cd, nm, fil;
    // An invalid QVariant stands for no percentage, which is different from 0.
    QVariant perc;
};

// day 001: SALADA = ALFACE 12,5 %, PRATO PRINCIPAL = ARROZ BRANCO (no percentage)
// day 002: SOBREMESA = PUDIM 80 %; day 003: nothing
inline QList<Dish> defaultDishes()
{
    return {{"001", kTipos[0], "0000000012", "ALFACE", "0001", 12.5},
            {"001", kTipos[1], "0000000020", "ARROZ BRANCO", "0001", QVariant()},
            {"002", kTipos[2], "0000000031", "PUDIM", "0002", 80.0}};
}

inline Packet cnfPacket()
{
    Packet p;
    p.addField("CDPADCICLO", FieldType::String, 5);
    p.addField("NRSEQCNFCICLO", FieldType::Float);
    p.addField("NRORDCNFCICLO", FieldType::Float);
    p.addField("CDTIPOPRAT", FieldType::String, 2);
    p.addField("NMTIPOPRAT", FieldType::String, 40);
    // sequence numbers differ from the order numbers on purpose
    p.rows = {Row{"00001", 10.0, 1.0, "01", "SALADA"}, Row{"00001", 20.0, 2.0, "02", "PRATO PRINCIPAL"},
              Row{"00001", 30.0, 3.0, "03", "SOBREMESA"}};
    return p;
}

inline Packet daysPacket(const QString &ciclo = "00001", const QString &padrao = "00001")
{
    Packet p;
    p.addField("CDCARDCICLO", FieldType::String, 5);
    p.addField("CDPADCICLO", FieldType::String, 5);
    p.addField("CDSERVPADR", FieldType::String, 5);
    p.addField("NRCARDCICLO", FieldType::String, 3);
    p.addField("CDOPERADOR", FieldType::String, 12);
    p.addField("NRDIASEMCICLO", FieldType::Float);
    // The weekday runs one ahead of the day number: the first day, 001, gets 2 and the third gets
    // 4.
    for (int d = 0; d < 3; ++d)
        p.rows.append(Row{ciclo, padrao, padrao, kDias[d].left(3), "DIETISTA", double(d + 2)});
    return p;
}

inline Packet menuPacket(const QList<Dish> &dishes, const QString &ciclo = "00001", const QString &padrao = "00001")
{
    Packet p;
    p.addField("CDCARDCICLO", FieldType::String, 5);
    p.addField("CDPADCICLO", FieldType::String, 5);
    p.addField("NRCARDCICLO", FieldType::String, 3);
    p.addField("NMTIPOPRAT", FieldType::String, 46);
    p.addField("NRSEQCARDCICLO", FieldType::Float);
    p.addField("NRORDCNFCICLO", FieldType::Float);
    p.addField("CDTIPOPRAT", FieldType::String, 2);
    p.addField("CDFILAUXPRAT", FieldType::String, 4);
    p.addField("CDPRATO", FieldType::String, 10);
    p.addField("VRPECONSCARDCICLO", FieldType::Float);
    p.addField("NMPRATO", FieldType::String, 40);
    // the server's order is not the editor's: the rows come last day first
    for (int i = int(dishes.size()) - 1; i >= 0; --i) {
        const Dish &d = dishes[i];
        // For 00202PRATO PRINCIPAL this gives 2, from which the row takes order 2 and sequence 20,
        // the same pair as in cnfPacket; the characters after it give type 02.
        const int ord = d.tipo.left(3).toInt();
        p.rows.append(Row{ciclo, padrao, d.dia, d.tipo, double(ord * 10), double(ord), d.tipo.mid(3, 2), d.fil, d.cd,
                          d.perc, d.nm});
    }
    return p;
}

// Writes a row for each day and type, zeros included, so the grid gets all nine cells. With the
// default dishes three of them hold 1 and six hold 0.
inline Packet pivotPacket(const QList<Dish> &dishes)
{
    Packet p;
    p.addField("NRCICLO", FieldType::String, 4);
    p.addField("NMTIPOPRAT", FieldType::String, 46);
    p.addField("VALORES", FieldType::Float);
    for (const QString &dia : kDias)
        for (const QString &tipo : kTipos) {
            double n = 0;
            for (const Dish &d : dishes)
                n += d.dia == dia.left(3) && d.tipo == tipo;
            p.rows.append(Row{dia, tipo, n});
        }
    return p;
}

inline QJsonArray cardapioAnswer(const QList<Dish> &dishes = defaultDishes(), const QString &ciclo = "00001",
                                 const QString &padrao = "00001")
{
    // The position in the array is the meaning: four empty places, then the dish types, the days,
    // the menu and the counts at indexes 4 to 7. The dish types keep pattern 00001 whatever padrao
    // is passed.
    return QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), FakeServer::ok(cnfPacket()),
                      FakeServer::ok(daysPacket(ciclo, padrao)), FakeServer::ok(menuPacket(dishes, ciclo, padrao)),
                      FakeServer::ok(pivotPacket(dishes))};
}

// The dish list with costs of GetPratoCusto.
inline Packet pratosPacket()
{
    Packet p;
    p.addField("CDPRATO", FieldType::String, 10);
    p.addField("NMPRATO", FieldType::String, 40);
    p.addField("CDNVPRATO", FieldType::String, 1);
    p.addField("CDFILAUXPRAT", FieldType::String, 4);
    p.addField("IDRECEITA", FieldType::FixedString, 1);
    p.addField("CUSTOTOT", FieldType::Float);
    p.addField("CDSEGMER", FieldType::String, 5);
    p.addField("NMPRATOUP", FieldType::String, 40);
    p.addField("CUSTOZERO", FieldType::Float);
    p.addField("DTULTATURECE", FieldType::DateTime);
    const QDateTime at(QDate(2026, 12, 1), QTime(10, 0));
    // The first three dishes are those of defaultDishes; 0000000040 is on no day there, so a test
    // can add it as a new one.
    p.rows = {Row{"0000000012", "ALFACE", "3", "0001", "S", 0.35, "00001", "ALFACE", 1.0, at},
              Row{"0000000020", "ARROZ BRANCO", "3", "0001", "S", 0.52, "00001", "ARROZ BRANCO", 1.0, at},
              Row{"0000000031", "PUDIM", "3", "0002", "S", 1.1, "00001", "PUDIM", 1.0, at},
              Row{"0000000040", "FEIJÃO CARIOCA", "3", "0001", "S", 0.61, "00001", "FEIJÃO CARIOCA", 0.0, at}};
    return p;
}

// A standard recipe for whichever dish is asked.
inline QJsonValue receitaAnswer(const FakeServer::Call &call)
{
    Packet p;
    for (const char *f : {"CDPRATO", "CDFILAUXPRAT", "CDARVPROD", "CDPRODUTO", "NMPRODUTO", "SGUNIDPROD", "SGUNIDRECE"})
        p.addField(f, FieldType::String, 20);
    p.addField("QTDERECE", FieldType::Float);
    p.addField("TIPO", FieldType::FixedString, 1);
    p.addField("CUSTOUNIT", FieldType::Float);
    p.addField("CUSTOTOT", FieldType::Float);
    // Echoes the dish code and branch from the third and fourth parameters, so the call must carry
    // at least four. The costs agree: 0.1 at 2.0 each makes 0.2.
    p.rows = {Row{call.params.at(2).toString(), call.params.at(3).toString(), "0101000001", "0000000001", "PRODUTO",
                  "KG", "KG", 0.1, "P", 2.0, 0.2}};
    return FakeServer::ok(p);
}

inline Packet tiposCustoPacket()
{
    Packet p;
    p.addField("NRTIPOCUSTO", FieldType::Integer);
    p.addField("NMTIPOCUSTO", FieldType::String, 40);
    // The type numbers are not list positions: index 1 is type 2, and index 2 is type 6.
    p.rows = {Row{qint64(1), "Custo Médio"}, Row{qint64(2), "Último Custo"}, Row{qint64(6), "Cotação Vigente"}};
    return p;
}

// Makes (c, r) the current cell and refreshes the commands, as a click there does.
inline void goTo(pla::TfrmCicloCard &ed, int c, int r)
{
    auto *g = ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"));
    g->setFocus();
    g->GotoCell(c, r);
    // GotoCell involves no key press, so the handler that follows a key is called by hand.
    ed.degCardapioKeyUp(0, {});
}

// A key pressed and released on the grid itself, as when it reaches the grid before any
// shortcut of the window could take it.
inline void gridKey(pla::TfrmCicloCard &ed, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    auto *g = ed.findChild<fsm::TNewDecisionGrid *>(QStringLiteral("degCardapio"));
    QKeyEvent press(QEvent::KeyPress, key, mods);
    // sendEvent delivers straight to the grid and returns when it has been handled, so the effects
    // can be checked at once.
    QApplication::sendEvent(g, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(g, &release);
}

// Drives the dish dialog: stands on the dish, types the percentage and confirms.
inline int chooseDish(QDialog &d, const QString &cdPrato, double percent, double *openedWith = nullptr)
{
    // The cast is unchecked: the caller must pass the dish dialog and no other.
    auto &dlg = static_cast<pla::TfrmDadosPrato &>(d);
    dlg.show();
    auto *perc = dlg.findChild<fsm::TNumberEdit *>("nedPercentCons");
    // Read before the new percentage overwrites it. Without a percentage field, openedWith is left
    // as it was.
    if (openedWith && perc)
        *openedWith = perc->value();
    dlg.cdsPrato.locate("CDPRATO", {cdPrato});
    if (perc)
        perc->setValue(percent);
    fsm::runEvent([&] { dlg.sbtConfirmaClick(); });
    // Returns the dialog's own result, so a test can tell whether the confirmation was accepted.
    return dlg.result();
}

// The dishes of the cache's rows as cell entries, sorted as StlPratos is, and StlPratos
// without its totals lines: the grid shows an edit only when the change log holds it.
inline QStringList cacheEntries(const pla::TfrmCicloCard &ed)
{
    const fsm::DataSet &c = ed.cdsCompCardCache;
    auto f = [&c](const char *name) { return c.fieldIndex(QString::fromLatin1(name)); };
    QStringList out;
    // Builds each entry from the same parts as a cell's, with day and type joined as its key, and
    // then sorts with the editor's own routine, so the result can be compared directly with
    // dishEntries.
    for (int pos = 0; pos < c.recordCount(); ++pos)
        out << pla::StlEntry(c.valueAt(pos, f("NRCARDCICLO")).toString() + c.valueAt(pos, f("NMTIPOPRAT")).toString(),
                             c.valueAt(pos, f("CDPRATO")).toString(), c.valueAt(pos, f("NMPRATO")).toString(),
                             pla::PercentText(c.valueAt(pos, f("VRPECONSCARDCICLO"))),
                             c.valueAt(pos, f("CDFILAUXPRAT")).toString());
    pla::SortStlPratos(out);
    return out;
}
inline QStringList dishEntries(const pla::TfrmCicloCard &ed)
{
    QStringList out;
    for (const QString &e : ed.StlPratos)
        if (!e.contains(ed.TotalCaption() + "%%"))
            out << e;
    return out;
}

// The elaboration screen the editors read (cycle 00001, pattern 00001, cost type 2), the
// fake server, and the editors made by the test.
struct Fixture {
    // Declared first and so destroyed last, after the screens that call it.
    FakeServer server;
    std::unique_ptr<pla::TfrmElabCiclo> elab;
    std::vector<std::unique_ptr<pla::TfrmCicloCard>> editors;

    Fixture()
    {
        fsm::test::dialogs().reset();
        fsm::context().Operador = QStringLiteral("DIETISTA");
        fsm::context().KeepConnected = false;
        elab = std::make_unique<pla::TfrmElabCiclo>();
        // The editors find the elaboration screen through this global, so it must be set before
        // open() makes one.
        pla::frmElabCiclo = elab.get();
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdCiclo"))->setText("00001");
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medPadServ"))->setText("00001");
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmCiclo"))->setText("CICLO VERÃO ");
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmServico"))->setText(" ALMOÇO");
        elab->findChild<fsm::TMaskEdit *>(QStringLiteral("medCdFiliCust"))->setText("0001");
        elab->findChild<QLineEdit *>(QStringLiteral("edtNmFiliCust"))->setText("MATRIZ");
        elab->findChild<fsm::TDateEditPlus *>(QStringLiteral("depRefer"))->setDate(QDate(2026, 12, 18));
        // The answer has to be waiting before the list of cost types is asked for.
        server.answer("ListaTipoCusto", FakeServer::ok(tiposCustoPacket()));
        elab->netCustProd->setConnected(true);
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->clear();
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->addItems(fsm::ListaTipoCusto(*elab->netCustProd));
        elab->netCustProd->setConnected(false);
        // Index 1 is the second entry of tiposCustoPacket, cost type 2.
        elab->findChild<QComboBox *>(QStringLiteral("cbbTipoCust"))->setCurrentIndex(1);
        // Clears what the set-up left on the fake server, so a test begins with none of it.
        server.reset();
    }
    ~Fixture()
    {
        // Editors go first, since they read the elaboration screen; the global is then emptied
        // before the screen it points to is freed.
        editors.clear();
        pla::frmElabCiclo = nullptr;
        elab.reset();
    }

    // An editor opened and loaded on the elaboration screen's cycle.
    pla::TfrmCicloCard &open(const QJsonArray &answer = cardapioAnswer())
    {
        // Queued before the editor is activated, so the reply is there when the menu is requested.
        server.answer("GetCardapio", answer);
        // Held by pointer, so a reference returned earlier stays valid when the vector grows.
        editors.push_back(std::make_unique<pla::TfrmCicloCard>());
        pla::TfrmCicloCard &ed = *editors.back();
        ed.resize(900, 560);
        ed.show();
        ed.ensureCreated();
        ed.activate();
        if (!QTest::qWaitForWindowExposed(&ed))
            QTest::qFail("the editor's window was never exposed", __FILE__, __LINE__);
        return ed;
    }
};

} // namespace edtest
