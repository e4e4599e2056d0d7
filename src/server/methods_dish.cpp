// Methods of the dish dialog: the dish list with the cost of the standard recipe, and the
// standard and local recipes with unit and total costs.

#include "codes.h"
#include "core/layouts.h"
#include "costs.h"
#include "json.h"
#include "methods.h"
#include "rpc.h"
#include "storage.h"

namespace fsm::server {

namespace {

using PW = PacketWriter;

// Empty when the cost type and the branch exist, else the text of the failed envelope.
QString checkCostBasis(CallContext &ctx, Db &db, int costType, const QString &branch)
{
    if (const QString why = ctx.branchRefused(branch); !why.isEmpty())
        return why;
    // COUNT(*) returns a row even when nothing matches, so an unknown cost type reads as 0 and
    // needs no separate test for a missing result.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM TIPOCUSTO WHERE NRTIPOCUSTO = ?"), {costType}).toInt() == 0)
        return QStringLiteral("Tipo de custo %1 não cadastrado.").arg(costType);
    if (branch.isEmpty())
        return QStringLiteral("Filial para base de custo deve ser informada.");
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDFILIAL = ?"), {branch}).toInt() == 0)
        return QStringLiteral("Filial %1 não cadastrada.").arg(branch);
    return {};
}

// Computes the standard-recipe cost of all dishes first, then lists the dishes of one level and
// looks each cost up by key, so no recipe is calculated inside the row loop.
Reply getPratoCusto(CallContext &ctx, const QJsonArray &params)
{
    using L = layout::GetPratoCusto;
    Args a(params, L::ArgCount);
    bool ok = false;
    // Taken as text and converted here so that a non-numeric value gets the envelope message
    // below. The level is limited to one digit, matching the one-character CDNVPRATO it is
    // compared with.
    const int levels = a.text(L::Levels).trimmed().toInt(&ok);
    const int costType = a.integer(L::CostType);
    const QDate ref = a.date(L::Reference);
    const QString branch = ctx.costBranch(codes::branch(a.text(L::CostBranch)));
    if (!ok || levels < 1 || levels > 9)
        return envelopeError(QStringLiteral("Número de níveis do código de prato inválido: \"%1\".").arg(a.text(L::Levels).left(10)));
    Db &db = ctx.db();
    // Covers the checks, the cost calculation and the list query, so the commit has to wait until
    // the last row has been read.
    Transaction tx(db, Transaction::Read);
    if (const QString why = checkCostBasis(ctx, db, costType, branch); !why.isEmpty())
        return envelopeError(why);
    CostBasis basis(db, branch, costType, ref);
    const QHash<QString, DishCost> costs = basis.allDishCosts(RecipeKind::Standard);
    PW pw;
    pw.field("CDPRATO", PW::String, 10).field("NMPRATO", PW::String, 40).field("CDNVPRATO", PW::String, 1)
        .field("CDFILAUXPRAT", PW::String, 4).field("IDRECEITA", PW::FixedString, 1).field("CUSTOTOT", PW::Float)
        .field("CDSEGMER", PW::String, 5).field("NMPRATOUP", PW::String, 40).field("CUSTOZERO", PW::Float)
        .field("DTULTATURECE", PW::DateTime);
    // The comparison is for equality: level 3 lists the dishes of level 3 only, not those of
    // levels 1 and 2.
    auto q = db.query(QStringLiteral("SELECT CDPRATO, NMPRATO, CDNVPRATO, CDFILAUXPRAT, CDSEGMER, DTULTATURECE FROM PRATO "
                                     "WHERE CDNVPRATO = ? ORDER BY CDPRATO, CDFILAUXPRAT"),
                      {QString::number(levels)});
    while (q.next()) {
        const QString name = q.text(1);
        // The key takes the dish branch first and the dish code second. A dish that is not in the
        // hash gets a default-constructed DishCost, so it still appears in the list.
        const DishCost c = costs.value(dishKey(q.text(3), q.text(0)));
        pw.beginRow();
        pw.text(q.text(0));
        pw.text(name);
        pw.text(q.text(2));
        pw.text(q.text(3));
        pw.text(c.hasRecipe ? QStringLiteral("S") : QStringLiteral("N"));
        pw.number(c.perPerson);
        // The 6 is the zero-based position of CDSEGMER in the field list above, so it must change
        // if a field is added or moved before it.
        pw.variant(6, q.value(4));
        pw.text(name.toUpper());
        pw.integer(c.allCosted ? 1 : 0);
        pw.dateTime(q.dateTime(5));
        pw.endRow();
    }
    tx.commit();
    return envelopeOk(pw.finish());
}

// Serves both recipe methods, which differ only in kind: it selects the recipe to read and the
// letter written to TIPO. Both calls are decoded with the GetReceitaCusto layout, so their
// parameters must keep the same positions.
Reply recipeCost(CallContext &ctx, const QJsonArray &params, RecipeKind kind)
{
    using L = layout::GetReceitaCusto;
    Args a(params, L::ArgCount);
    const int costType = a.integer(L::CostType);
    const QDate ref = a.date(L::Reference);
    const QString prato = codes::dish(a.text(L::Dish));
    const QString filAux = codes::branch(a.text(L::DishBranch));
    const QString branch = ctx.costBranch(codes::branch(a.text(L::CostBranch)));
    Db &db = ctx.db();
    Transaction tx(db, Transaction::Read);
    if (const QString why = checkCostBasis(ctx, db, costType, branch); !why.isEmpty())
        return envelopeError(why);
    // A dish is identified by branch and code together, so the same code under another branch is a
    // different dish. The check makes an unknown dish an error instead of an empty recipe.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM PRATO WHERE CDFILAUXPRAT = ? AND CDPRATO = ?"), {filAux, prato}).toInt() == 0)
        return envelopeError(QStringLiteral("Prato %1 (árvore %2) não cadastrado.").arg(prato, filAux));
    CostBasis basis(db, branch, costType, ref);
    const QList<RecipeLine> lines = basis.recipe(filAux, prato, kind);
    // The lines are already in memory, so the transaction can end before the packet is built.
    tx.commit();
    PW pw;
    pw.field("CDPRATO", PW::String, 10).field("CDFILAUXPRAT", PW::String, 4).field("CDARVPROD", PW::String, 20)
        .field("CDPRODUTO", PW::String, 10).field("NMPRODUTO", PW::String, 50).field("SGUNIDPROD", PW::String, 10)
        .field("SGUNIDRECE", PW::String, 10).field("QTDERECE", PW::Float).field("TIPO", PW::FixedString, 1)
        .field("CUSTOUNIT", PW::Float).field("CUSTOTOT", PW::Float);
    const QString tipo = kind == RecipeKind::Standard ? QStringLiteral("P") : QStringLiteral("L");
    for (const RecipeLine &l : lines) {
        pw.beginRow();
        pw.text(l.prato); pw.text(l.filAux); pw.text(l.productTree); pw.text(l.product); pw.text(l.productName);
        pw.text(l.productUnit); pw.text(l.recipeUnit); pw.number(l.quantity); pw.text(tipo);
        // A line without a unit cost is written as 0, so in this column it looks the same as a
        // line that really costs nothing.
        pw.number(l.unitCost.value_or(0.0)); pw.number(l.total());
        pw.endRow();
    }
    return envelopeOk(pw.finish());
}

} // namespace

void registerDishMethods(MethodTable &t)
{
    t.add(kCicloCard, QStringLiteral("GetPratoCusto"), getPratoCusto);
    // The lambdas fix the recipe kind, because a registered handler receives only the context and
    // the parameters. GetReceitaCusto reads the standard recipe and GetReceFiliCusto the local
    // one.
    t.add(kCicloCard, QStringLiteral("GetReceitaCusto"), [](CallContext &ctx, const QJsonArray &p) {
        return recipeCost(ctx, p, RecipeKind::Standard);
    });
    t.add(kCicloCard, QStringLiteral("GetReceFiliCusto"), [](CallContext &ctx, const QJsonArray &p) {
        return recipeCost(ctx, p, RecipeKind::Local);
    });
}

} // namespace fsm::server
