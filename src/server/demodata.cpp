/*
 * Fills a database with made-up catering data: cost types, operators, products, dishes, recipes,
 * costs, quotations, cycle menus and branches. loadDemoData() runs a Generator inside one
 * transaction, and the generator takes either the small demo path or the large one. Each step
 * keeps what later steps need in memory, as lists whose positions serve as indexes: recipes refer
 * to products, menus to dishes, patterns to dish types. The steps therefore have a fixed order,
 * products before dishes' recipes, dish types before patterns, and menus before the dated menus
 * copied from them. One random generator feeds all steps, so an added or removed draw changes the
 * values of everything generated after it.
 */
#include "demodata.h"
#include "costs.h"
#include "cyclemenu.h"
#include "demonames.h"
#include "session.h"
#include "storage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <stdexcept>

namespace fsm::server {

namespace {

using namespace demonames;

// A small deterministic generator (splitmix64): the same seed gives the same data on
// every machine and library, unlike the standard distributions.
class Rng {
public:
    // The seed is the whole starting state, and any value will do, zero included, because next()
    // adds its constant before mixing.
    explicit Rng(quint64 seed) : m_s(seed) {}
    quint64 next()
    {
        // The state advances by a fixed odd step and is then mixed in a copy, so the mixing never
        // feeds back into m_s. The arithmetic is unsigned and wraps at 64 bits by definition.
        quint64 z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends can come out: range(5, 400) takes the remainder by 396 and adds 5. hi must not be
    // below lo; range(0, -1) would make the divisor zero, so a caller picking from a list needs it
    // to be non-empty.
    int range(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }   // inclusive
    // Dropping 11 bits leaves 53, as many as a double holds exactly, so the fraction lies in [0,
    // 1) before it is scaled.
    double real(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) / double(1ull << 53); }
    // Uses up one draw whatever the answer. With 0 percent it is never true, since range() starts
    // at 1, and with 100 it always is.
    bool chance(int percent) { return range(1, 100) <= percent; }
private:
    quint64 m_s;
};

// Rounds to the given number of decimals by scaling to a whole number and back: money(2.34567, 4)
// goes through 23456.7 and 23457 to 2.3457. Quantities use it too, with 5 decimals.
double money(double v, int decimals = 2)
{
    double f = 1;
    for (int i = 0; i < decimals; ++i) f *= 10;
    return qRound64(v * f) / f;
}

// Pads with zeros on the left, code(7, 4) giving "0007". The width is a minimum: a number with
// more digits comes out whole, so the caller keeps n within the column's size.
QString code(int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }
// The names here carry accents, so the bytes of the literals are read as UTF-8 rather than as
// Latin-1.
QString u(const char *s) { return QString::fromUtf8(s); }
// Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0 and the addition into
// 1, while Monday becomes 2 and Saturday 7.
int weekdayOf(const QDate &d) { return d.dayOfWeek() % 7 + 1; }   // 1 = Sunday

// A generated product. Its place in m_products is what recipes store, and group is an index into
// kProductGroups.
struct Product {
    QString code, tree, name, unit;
    QString baseName;              // the name without the series' suffix (ProductDef::name)
    int group = 0;
    double price = 0, main = 0, side = 0;   // reais per unit; quantities per person
};

// A generated dish, identified by filAux and code together. group is an index into kDishGroups and
// decides both its usual ingredients and the menu columns it can fill.
struct Dish {
    QString filAux, code, name;
    int group = 0;
};

struct TypeDef {
    QString code, name;
    int group;                     // dish group that fills it
};

// types and percent are parallel lists: fillMenu() and demo() read percent at each position of
// types, so both must have the same length.
struct Pattern {
    QString code, name;
    QList<int> types;              // indexes into the type list, in column order
    QList<int> percent;            // per column; 0 means null
};

// firstWeekday is the weekday of day "001", with 1 for Sunday. Start dates are chosen to fall on
// that weekday, so that the days of the cycle and the calendar agree.
struct CycleDef {
    QString code, name;
    int days, firstWeekday;
};

// Holds the state shared by the steps. An object is meant for one run(): the lists are only added
// to, so a second run would start from the products and dishes of the first.
class Generator {
public:
    Generator(Db &db, const DemoOptions &o) : m_db(db), m_o(o), m_rng(o.seed) {}

    void run()
    {
        // All the steps write inside this transaction. A step that throws, for a missing password
        // or an unknown product name, leaves run() before the commit is reached.
        Transaction tx(m_db);
        costTypes();
        operators();
        if (m_o.size == DemoSize::Large) large(); else demo();
        tx.commit();
        // Comes after the commit, so an error while gathering statistics no longer affects the
        // loaded rows. The catalog query inside is PostgreSQL's own, hence the test for the
        // backend.
        if (m_o.size == DemoSize::Large && m_db.isPostgres())
            analyzeTables();
    }

private:
    // PostgreSQL plans by its tables' statistics, which autovacuum gathers a while after a
    // load: the large set, read at once, would be planned as if its tables were empty
    // (nested loops of index lookups where a hash join is some three times faster).
    void analyzeTables()
    {
        // The names are collected first and the ANALYZE statements run afterwards, so no script is
        // executed in the middle of reading the result.
        QStringList tables;
        auto q = m_db.query(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema()"), {});
        while (q.next())
            tables << q.text(0);
        for (const QString &t : std::as_const(tables)) {
            QString quoted = t;
            // Inside a quoted identifier a double quote is written twice: a table named a"b
            // becomes "a""b".
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            m_db.execScript(QStringLiteral("ANALYZE \"%1\"").arg(quoted));   // names from the catalog, quoted
        }
    }

    // Registers the kinds of cost with their display order in the third column. costs() writes
    // rows for types 1 and 2 and refers to them by these numbers.
    void costTypes()
    {
        BulkInsert b(m_db, QStringLiteral("TIPOCUSTO"), {"NRTIPOCUSTO", "NMTIPOCUSTO", "NRORDEM"});
        b.add({1, u("Custo Médio"), 1});
        b.add({2, u("Último Custo"), 2});
        b.add({6, u("Cotação Vigente"), 3});
        b.add({44, u("Cotação Média"), 4});
        b.add({48, u("Menor Cotação"), 5});
        b.finish();
    }

    void operators()
    {
        // An empty password stops the load here, before the operators are written and before the
        // transaction commits, so no operator ends up with the hash of an empty password.
        if (m_o.password.isEmpty())
            throw std::runtime_error("a senha dos operadores de demonstração não foi informada");
        BulkInsert b(m_db, QStringLiteral("OPERADOR"), {"CDOPERADOR", "NMOPERADOR", "CDFILIAL", "IDMODUFILI", "DSSENHAHASH"});
        // The two operators share one password but are set up differently: their home branches are
        // 0001 and 0002, and IDMODUFILI is N for the first and S for the second. DIETISTA is also
        // the code stamped as the author of the menus, so it has to keep this spelling.
        b.add({QStringLiteral("DIETISTA"), u("ANA PAULA FERREIRA (NUTRICIONISTA)"), QStringLiteral("0001"), QStringLiteral("N"),
               hashPassword(m_o.password)});
        b.add({QStringLiteral("NUTRI0002"), u("CARLOS EDUARDO LIMA (NUTRICIONISTA)"), QStringLiteral("0002"), QStringLiteral("S"),
               hashPassword(m_o.password)});
        b.finish();
    }

    // ---- products, dishes, recipes, costs -------------------------------------------

    void products(int wanted)
    {
        static const char *const suffix[] = {"", " - ORGÂNICO", " - CONGELADO", " - PREMIUM", " - ECONÔMICO",
                                             " - MARCA PRÓPRIA", " - IMPORTADO"};
        // Beside suffix, one factor per series: a base price of 10.00 becomes 13.50 in the second
        // series and 8.50 in the fifth. The loop's limit of 7 has to match the length of both
        // arrays.
        static const double priceFactor[] = {1.0, 1.35, 1.0, 1.25, 0.85, 0.9, 1.6};
        int n = 0;
        for (int s = 0; s < 7 && n < wanted; ++s) {
            for (int g = 0; g < kProductGroupCount && n < wanted; ++g) {
                const ProductGroup &pg = kProductGroups[g];
                for (int i = 0; i < pg.count && n < wanted; ++i) {
                    ++n;
                    Product p;
                    p.code = code(n, 10);
                    // Group code without its dots, then two digits for the series and six for the
                    // item. The third item of the second series ends in "02000003".
                    p.tree = QString(u(pg.tree)).remove(QLatin1Char('.')) + code(s + 1, 2) + code(i + 1, 6);
                    const ProductDef &def = pg.items[i];
                    p.name = u(def.name) + u(suffix[s]);
                    p.baseName = u(def.name);
                    // A product without a unit of its own takes the one of its group.
                    p.unit = u(def.unit ? def.unit : pg.unit);
                    p.price = def.price * priceFactor[s];
                    p.main = def.main;
                    p.side = def.side;
                    p.group = g;
                    // The size before the append is the index the product is about to get, so this
                    // line has to stay ahead of the append.
                    m_productByName.insert(p.name, m_products.size());
                    m_products.append(p);
                }
            }
        }
        BulkInsert b(m_db, QStringLiteral("PRODUTO"), {"CDPRODUTO", "CDARVPROD", "NMPRODUTO", "SGUNIDPROD"});
        for (const Product &p : m_products)
            b.add({p.code, p.tree, p.name, p.unit});
        b.finish();
    }

    // Every product of a series takes the values of its base product; products without a
    // row in the table stay without values.
    void nutrients()
    {
        // Points into the constant table, with the plain product name as key. Products look
        // themselves up by baseName, which is how a whole series shares one row.
        QHash<QString, const NutrientDef *> byName;
        for (int i = 0; i < kNutrientCount; ++i)
            byName.insert(u(kNutrients[i].name), &kNutrients[i]);
        // Built from the full catalogue rather than from m_products, so a row for a product beyond
        // the wanted number is accepted and only a name found nowhere in the catalogue is an
        // error. A misspelt name would otherwise silently leave its product without values.
        QSet<QString> known;
        for (int g = 0; g < kProductGroupCount; ++g)
            for (int i = 0; i < kProductGroups[g].count; ++i)
                known.insert(u(kProductGroups[g].items[i].name));
        for (auto it = byName.cbegin(); it != byName.cend(); ++it)
            if (!known.contains(it.key()))
                throw std::runtime_error(("valores nutricionais de um produto que não existe: " + it.key()).toStdString());
        BulkInsert b(m_db, QStringLiteral("NUTRIPROD"), {"CDPRODUTO", "VRENERGIA", "VRPROTEINA", "VRCARBOIDRATO", "VRGORDURA",
                                                         "VRGORDSAT", "VRFIBRA", "VRSODIO", "CDOPERADOR", "DTULTATU"});
        const QVariant when = m_db.timestamp(QDateTime(m_o.today.addDays(-60), QTime(10, 0)));
        for (const Product &p : m_products) {
            const NutrientDef *n = byName.value(p.baseName);
            if (!n) continue;
            b.add({p.code, n->energy, n->protein, n->carbohydrate, n->fat, n->saturatedFat, n->fibre, n->sodium,
                   QStringLiteral("DIETISTA"), when});
        }
        b.finish();
    }

    // The lunch target of the kind the worker-food program sets for a main meal, applied
    // to the lunch pattern.
    void nutritionTargets(const QString &pattern)
    {
        const QVariant when = m_db.timestamp(QDateTime(m_o.today.addDays(-60), QTime(10, 30)));
        BulkInsert p(m_db, QStringLiteral("PERFNUTRI"), {"CDPERFNUTRI", "NMPERFNUTRI", "CDOPERADOR", "DTULTATU"});
        p.add({QStringLiteral("00001"), u("ALMOÇO - REFEIÇÃO PRINCIPAL"), QStringLiteral("DIETISTA"), when});
        p.finish();
        // A null that still has the type double. It stands for an open end of a range: below,
        // GORDSAT has only a maximum and FIBRA only a minimum.
        const QVariant none(QMetaType::fromType<double>());
        BulkInsert f(m_db, QStringLiteral("PERFNUTRIFAIXA"), {"CDPERFNUTRI", "CDNUTRIENTE", "VRMINIMO", "VRMAXIMO"});
        f.add({QStringLiteral("00001"), QStringLiteral("ENERGIA"), 600.0, 800.0});
        f.add({QStringLiteral("00001"), QStringLiteral("PROTEINA"), 22.0, 40.0});
        f.add({QStringLiteral("00001"), QStringLiteral("CARBOIDRATO"), 82.0, 130.0});
        f.add({QStringLiteral("00001"), QStringLiteral("GORDURA"), 15.0, 27.0});
        f.add({QStringLiteral("00001"), QStringLiteral("GORDSAT"), none, 9.0});
        f.add({QStringLiteral("00001"), QStringLiteral("FIBRA"), 7.0, none});
        f.add({QStringLiteral("00001"), QStringLiteral("SODIO"), 720.0, 960.0});
        f.finish();
        BulkInsert a(m_db, QStringLiteral("PERFNUTRIPADR"), {"CDSERVPADR", "CDPERFNUTRI"});
        // Ties the profile to the pattern by its code. Both callers run patternConfig() first, so
        // the pattern's row has been written by then.
        a.add({pattern, QStringLiteral("00001")});
        a.finish();
    }

    // Finds a product by its full name, suffix included. A missing name throws instead of giving a
    // default, because an index such as 0 would quietly put the wrong product into a recipe.
    int productIndex(const QString &name) const
    {
        auto it = m_productByName.constFind(name);
        if (it == m_productByName.constEnd())
            throw std::runtime_error(("produto de demonstração ausente: " + name).toStdString());
        return it.value();
    }

    // Dish tree: level 1 group "GG", level 2 "GG01", dishes "GG01NNNNNN" (picture 99.99.999999).
    void dishes(int wanted)
    {
        BulkInsert b(m_db, QStringLiteral("PRATO"),
                     {"CDFILAUXPRAT", "CDPRATO", "NMPRATO", "CDNVPRATO", "IDRECEITA", "CDSEGMER", "DTULTATURECE"});
        const QString tree = QStringLiteral("0001");
        // Each group gets its two upper tree rows before any dish is written. Both have IDRECEITA
        // N, since they are headings and not dishes.
        for (int g = 0; g < kDishGroupCount; ++g) {
            const DishGroup &dg = kDishGroups[g];
            b.add({tree, u(dg.code), u(dg.name), QStringLiteral("1"), QStringLiteral("N"), QVariant(), QVariant()});
            b.add({tree, u(dg.code) + QStringLiteral("01"), u(dg.name), QStringLiteral("2"), QStringLiteral("N"), QVariant(), QVariant()});
        }
        QList<int> perGroup(kDishGroupCount, 0);
        // Goes round the groups one dish at a time, so they grow evenly. The loop counts what was
        // added, not i, because an exhausted group still takes its turn without adding a dish.
        for (int i = 0; int(m_dishes.size()) < wanted; ++i) {
            const int g = i % kDishGroupCount;
            const DishGroup &dg = kDishGroups[g];
            const int k = perGroup[g]++;
            // The group's list of names is used once per variant: with 10 names, k = 23 gives
            // variant 2 of the name at index 3, under the number 000024.
            const int variant = k / dg.count;
            if (variant >= kDishVariantCount) {
                // When every group has run out of variants the list can no longer grow, and this
                // limit ends the loop with fewer dishes than wanted. For 240 dishes it takes
                // effect once i passes 9600.
                if (i > wanted * 40) break;
                continue;
            }
            Dish d;
            // A few regional dishes live in the dish tree of branch 0004.
            d.filAux = (m_o.size == DemoSize::Demo && g == 2 && k >= dg.count - 2) ? QStringLiteral("0004") : tree;
            d.code = u(dg.code) + QStringLiteral("01") + code(k + 1, 6);
            // Cut to 40 characters, so a long name may lose part of its variant. recipes() looks
            // for product words in this shortened name.
            d.name = (u(dg.dishes[k % dg.count]) + u(kDishVariants[variant])).left(40);
            d.group = g;
            m_dishes.append(d);
        }
        // Written in a second pass, after all dishes exist. The segment follows the group, with
        // group 0 in SEG01, and the recipe's last change falls between 5 and 400 days ago.
        for (const Dish &d : m_dishes)
            b.add({d.filAux, d.code, d.name, QStringLiteral("3"), QStringLiteral("S"),
                   QStringLiteral("SEG%1").arg(d.group + 1, 2, 10, QLatin1Char('0')),
                   m_db.timestamp(QDateTime(m_o.today.addDays(-m_rng.range(5, 400)), QTime(m_rng.range(7, 18), m_rng.range(0, 59))))});
        b.finish();
    }

    // The gross quantity per person in the product's unit: whole units stay whole (a bread
    // roll, two eggs), weights and volumes vary a little from dish to dish.
    double quantityFor(const Product &p, bool main)
    {
        const double q = main ? p.main : p.side;
        // Returns without a random draw, so changing a product's unit or quantity here also shifts
        // the random values that follow.
        if (p.unit == QLatin1String("UN") && q >= 1) return q;
        // A quantity of 0.1 varies between 0.085 and 0.115 and is kept to 5 decimals, as small
        // amounts of seasoning would vanish with 2.
        return money(q * m_rng.real(0.85, 1.15), 5);
    }

    // Gives each dish its ingredients and remembers them in m_recipes for localRecipes(). Needs
    // the products and dishes in memory and the PRATO rows already written, because some of those
    // are updated here.
    void recipes(int withoutRecipe)
    {
        // Products by their first word, to find those a dish's name speaks of.
        QList<QPair<QString, int>> firstWords;
        for (int i = 0; i < m_products.size(); ++i) {
            const QString w = m_products[i].name.section(QLatin1Char(' '), 0, 0);
            // Words of up to three letters are left out, as they would match too many dish names
            // by accident.
            if (w.size() > 3) firstWords.append({w, i});
        }
        BulkInsert b(m_db, QStringLiteral("RECEITA"), {"CDFILAUXPRAT", "CDPRATO", "CDPRODUTO", "QTDERECE", "SGUNIDRECE"});
        for (int i = 0; i < m_dishes.size(); ++i) {
            const Dish &d = m_dishes[i];
            // Picks dishes 13, 110, 207 and so on while the count lasts, so the 240 demo dishes
            // give exactly the three asked for. They get no entry in m_recipes either, and
            // localRecipes() passes over them. A count of 0 picks none.
            if (i % 97 == 13 && withoutRecipe-- > 0) {
                m_db.exec(QStringLiteral("UPDATE PRATO SET IDRECEITA = 'N' WHERE CDFILAUXPRAT = ? AND CDPRATO = ?"), {d.filAux, d.code});
                continue;
            }
            // The products the name speaks of ("FRANGO COM QUIABO"), the first one main, then
            // the dish group's usual ingredients.
            QList<int> items;
            QSet<QString> named;
            const QStringList words = d.name.split(QLatin1Char(' '));
            for (const auto &fw : firstWords) {
                // At most three words are taken, and each word only once, so a name with FRANGO
                // brings in a single chicken product and not every one that begins with that word.
                // The matches follow the order of the products, not of the words in the dish's
                // name, and that order decides which one is main.
                if (named.size() < 3 && words.contains(fw.first) && !named.contains(fw.first)) {
                    named.insert(fw.first);
                    items.append(fw.second);
                }
            }
            const DishGroup &dg = kDishGroups[d.group];
            for (int k = 0; k < dg.ingredientCount; ++k) {
                const int p = productIndex(u(dg.ingredients[k]));
                // A product already found through the name is not added again, so each product has
                // one line per recipe.
                if (!items.contains(p)) items.append(p);
            }
            // In the large set dishes also use the products' variants.
            if (m_o.size == DemoSize::Large && !items.isEmpty()) {
                const int extra = m_rng.range(0, int(m_products.size()) - 1);
                if (!items.contains(extra)) items.append(extra);
            }
            for (int k = 0; k < items.size(); ++k) {
                const Product &p = m_products[items[k]];
                // Only the first item gets the main quantity. For a dish whose name matched no
                // product, that is the first usual ingredient of its group.
                const double q = quantityFor(p, k == 0);
                m_recipes[dishKey(d.filAux, d.code)].append({items[k], q});
                b.add({d.filAux, d.code, p.code, q, p.unit});
            }
        }
        b.finish();
    }

    // Writes a branch's own version of some recipes, taking every 11th dish from the first. Two
    // branches pick from the same sequence, so in the demo set the four dishes of 0001 are also
    // the first four of the six of 0002.
    void localRecipes(const QString &branch, int count)
    {
        BulkInsert b(m_db, QStringLiteral("RECEFILI"), {"CDFILIAL", "CDFILAUXPRAT", "CDPRATO", "CDPRODUTO", "QTDERECE", "SGUNIDRECE"});
        int made = 0;
        for (int i = 0; i < m_dishes.size() && made < count; i += 11) {
            const Dish &d = m_dishes[i];
            // A dish without a recipe gives an empty list and does not count towards made.
            const auto lines = m_recipes.value(dishKey(d.filAux, d.code));
            if (lines.isEmpty()) continue;
            ++made;
            // The branch's own way: more of the main product, one seasoning less.
            for (int k = 0; k < lines.size(); ++k) {
                // The last line is left out only when at least two others remain: three lines
                // become two, while a recipe of two keeps both.
                if (k == lines.size() - 1 && lines.size() > 2) continue;
                const Product &p = m_products[lines[k].first];
                // The main product grows by a quarter, 0.12 becoming 0.15, and the others shrink
                // by a tenth, 0.02 becoming 0.018.
                const double q = money(lines[k].second * (k == 0 ? 1.25 : 0.9), 5);
                b.add({branch, d.filAux, d.code, p.code, q, p.unit});
            }
        }
        b.finish();
    }

    // Draws anew on each call, so costs() and quotations() start from slightly different prices
    // for the same product. A caller that needs one base for several rows keeps the result.
    double basePrice(const Product &p) { return p.price * m_rng.real(0.95, 1.05); }

    void costs(const QStringList &branches, const QSet<QString> &uncosted)
    {
        BulkInsert b(m_db, QStringLiteral("CUSTOPROD"), {"CDFILIAL", "CDPRODUTO", "NRTIPOCUSTO", "DTINICUSTO", "VRCUSTOUNIT"});
        const QDate t = m_o.today;
        // Three start dates in the past, oldest first. The rows have no end date, so a later start
        // takes over from the one before it.
        const QDate starts[] = {t.addDays(-150), t.addDays(-75), t.addDays(-25)};
        for (const Product &p : m_products) {
            // Compares the part of the name before " - ", so leaving out HORTELÃ also leaves out
            // its organic, frozen and other variants.
            if (uncosted.contains(p.name.section(QStringLiteral(" - "), 0, 0)))
                continue;
            // One base per product and one factor per branch: branches differ by some percent but
            // stay close to each other.
            const double base = basePrice(p);
            for (const QString &br : branches) {
                const double f = m_rng.real(0.94, 1.10);
                for (int i = 0; i < 3; ++i) {
                    // The price rises by 3 percent of the base with each start date: factors 1.00,
                    // 1.03 and 1.06.
                    const double drift = 1.0 + 0.03 * i;
                    b.add({br, p.code, 1, starts[i], money(base * f * drift, 4)});
                    b.add({br, p.code, 2, starts[i], money(base * f * drift * m_rng.real(0.98, 1.06), 4)});
                }
                // A price announced for next month is not in force yet.
                if (m_rng.chance(15))
                    b.add({br, p.code, 1, t.addDays(15), money(base * f * 1.2, 4)});
            }
        }
        b.finish();
    }

    void quotations(const QStringList &branches, int outdated)
    {
        BulkInsert b(m_db, QStringLiteral("COTACAO"),
                     {"CDFILIAL", "CDPRODUTO", "DTCUSTOSUP", "DTFINCUSTSUP", "VRCUSTOSUP", "NMFORNECEDOR"});
        const QDate t = m_o.today;
        for (const QString &br : branches) {
            // Counted anew for each branch, so every branch gets its own share of products with an
            // expired quotation.
            int outdatedLeft = outdated;
            for (int i = 0; i < m_products.size(); ++i) {
                const Product &p = m_products[i];
                // Relies on the cleaning material being the last entry of kProductGroups; a group
                // added behind it would change which products are skipped.
                if (p.group == kProductGroupCount - 1) continue;   // foodstuff only, no cleaning material
                const double base = basePrice(p);
                const QString s1 = u(kSuppliers[i % kSupplierCount]), s2 = u(kSuppliers[(i + 2) % kSupplierCount]);
                // Of the products that get this far, those at positions 4, 13, 22 and so on are
                // taken until the count is used up.
                if (i % 9 == 4 && outdatedLeft-- > 0) {
                    // The last quotation of these products ended before today.
                    b.add({br, p.code, t.addDays(-95), t.addDays(-31), money(base, 4), s1});
                    continue;
                }
                // The first supplier's two periods meet without gap or overlap: one ends 41 days
                // ago and the next begins 40 days ago. The second supplier starts 10 days ago, so
                // today both have a valid price.
                b.add({br, p.code, t.addDays(-120), t.addDays(-41), money(base * 0.95, 4), s1});
                b.add({br, p.code, t.addDays(-40), t.addDays(20), money(base * m_rng.real(0.97, 1.05), 4), s1});
                if (i % 3 != 0)   // a second supplier overlapping the first
                    b.add({br, p.code, t.addDays(-10), t.addDays(50), money(base * m_rng.real(0.92, 1.08), 4), s2});
            }
        }
        b.finish();
    }

    // ---- cycles and menus ------------------------------------------------------------

    void cycleDays(const CycleDef &c, const QString &pattern)
    {
        BulkInsert b(m_db, QStringLiteral("CARDADIA"),
                     {"CDCARDCICLO", "CDSERVPADR", "NRCARDCICLO", "NRDIASEMCICLO", "CDOPERADOR", "DTULTATU"});
        const QVariant when = m_db.timestamp(QDateTime(m_o.today.addDays(-200), QTime(9, 0)));
        for (int n = 1; n <= c.days; ++n)
            b.add({c.code, pattern, dayText(n), (c.firstWeekday - 1 + n - 1) % 7 + 1, QStringLiteral("DIETISTA"), when});
        b.finish();
    }

    // Fills the cycle menu of (cycle, pattern); answers [day][column] the dish index or -1.
    QList<QList<int>> fillMenu(const CycleDef &c, const Pattern &p, int emptyPercent, bool someNull)
    {
        // Starts with -1 everywhere, so a cell passed over below stays marked as empty for whoever
        // reads the returned table.
        QList<QList<int>> menu(c.days, QList<int>(p.types.size(), -1));
        // Dish indexes by dish group, so that a column can choose among the dishes its type
        // allows.
        QHash<int, QList<int>> byGroup;
        for (int i = 0; i < m_dishes.size(); ++i)
            byGroup[m_dishes[i].group].append(i);
        BulkInsert b(m_db, QStringLiteral("COMPCARDCICLO"),
                     {"CDCARDCICLO", "CDSERVPADR", "NRCARDCICLO", "NRSEQCARDCICLO", "NRORDCNFCICLO", "CDTIPOPRAT",
                      "CDFILAUXPRAT", "CDPRATO", "VRPECONSCARDCICLO", "CDOPERADOR", "DTULTATU"});
        const QVariant when = m_db.timestamp(QDateTime(m_o.today.addDays(-30), QTime(14, 30)));
        for (int d = 0; d < c.days; ++d) {
            for (int col = 0; col < p.types.size(); ++col) {
                const TypeDef &t = m_types[p.types[col]];
                if (emptyPercent > 0 && m_rng.chance(emptyPercent))
                    continue;
                const QList<int> &choices = byGroup.value(t.group);
                if (choices.isEmpty()) continue;
                // Rotate through the group so neighbouring days differ.
                const int dish = choices[(d * 7 + col * 3 + m_rng.range(0, 2)) % choices.size()];
                menu[d][col] = dish;
                // A share of 0 is stored as a null of type double, not as the number 0.
                QVariant pct = p.percent[col] > 0 ? QVariant(double(p.percent[col])) : QVariant(QMetaType::fromType<double>());
                // Leaves the second column without a percentage on every ninth day, starting with
                // day 005. In the 35-day cycle those are days 005, 014, 023 and 032.
                if (someNull && d % 9 == 4 && col == 1)
                    pct = QVariant(QMetaType::fromType<double>());
                // Sequence and order are both the column plus one, the same numbers
                // patternConfig() writes to CNFCICLO, so a menu cell finds its configured type by
                // them.
                b.add({c.code, p.code, dayText(d + 1), col + 1, col + 1, t.code, m_dishes[dish].filAux, m_dishes[dish].code,
                       pct, QStringLiteral("DIETISTA"), when});
            }
        }
        b.finish();
        return menu;
    }

    // Writes the pattern and its columns. m_types must be filled before, since the pattern holds
    // only positions in that list.
    void patternConfig(const Pattern &p)
    {
        BulkInsert sp(m_db, QStringLiteral("SERVPADR"), {"CDSERVPADR", "NMSERVPADR"});
        sp.add({p.code, p.name});
        sp.finish();
        BulkInsert b(m_db, QStringLiteral("CNFCICLO"), {"CDSERVPADR", "NRSEQCNFCICLO", "NRORDCNFCICLO", "CDTIPOPRAT"});
        for (int i = 0; i < p.types.size(); ++i)
            b.add({p.code, i + 1, i + 1, m_types[p.types[i]].code});
        b.finish();
    }

    void insertTypes()
    {
        BulkInsert b(m_db, QStringLiteral("TIPOPRAT"), {"CDTIPOPRAT", "NMTIPOPRAT"});
        for (const TypeDef &t : m_types)
            b.add({t.code, t.name});
        b.finish();
    }

    void insertCycles(const QList<CycleDef> &cycles)
    {
        BulkInsert b(m_db, QStringLiteral("CARDCICLO"), {"CDCARDCICLO", "NMCARDCICLO", "NRDIASCICLO", "NRDIASEMINI"});
        for (const CycleDef &c : cycles)
            b.add({c.code, c.name, c.days, c.firstWeekday});
        b.finish();
    }

    // The last date on or before d that falls on weekday wd (1 = Sunday).
    static QDate onOrBefore(QDate d, int wd)
    {
        while (weekdayOf(d) != wd) d = d.addDays(-1);
        // With wd between 1 and 7 this goes back six days at most; a Wednesday with wd = 2 gives
        // the Monday two days earlier, and a Monday is returned unchanged.
        return d;
    }

    // ---- the two data sets -----------------------------------------------------------

    void demo()
    {
        products(150);
        nutrients();
        dishes(240);
        recipes(3);
        // The number in each entry is an index into kDishGroups. The patterns below refer to
        // entries by position, 15 being CARNE BOVINA, so new types belong at the end of the list.
        m_types = {
            {QStringLiteral("AR"), u("ARROZ"), 0},        {QStringLiteral("FE"), u("FEIJÃO"), 1},
            {QStringLiteral("PP"), u("PRATO PRINCIPAL"), 3}, {QStringLiteral("OP"), u("OPÇÃO"), 17},
            {QStringLiteral("GU"), u("GUARNIÇÃO"), 6},    {QStringLiteral("SA"), u("SALADA"), 7},
            {QStringLiteral("SO"), u("SOBREMESA"), 8},    {QStringLiteral("SU"), u("SUCO"), 9},
            {QStringLiteral("SP"), u("SOPA"), 10},        {QStringLiteral("PA"), u("PÃO"), 11},
            {QStringLiteral("BE"), u("BEBIDA QUENTE"), 13}, {QStringLiteral("FR"), u("FRUTA"), 14},
            {QStringLiteral("FI"), u("FRIOS"), 15},       {QStringLiteral("LA"), u("LATICÍNIO"), 16},
            {QStringLiteral("BO"), u("BOLO"), 12},        {QStringLiteral("CB"), u("CARNE BOVINA"), 2},
            {QStringLiteral("PE"), u("PEIXE"), 4},        {QStringLiteral("SI"), u("CARNE SUÍNA"), 5},
        };
        insertTypes();
        // Three columns share the main course here: PRATO PRINCIPAL with 70 percent, and CARNE
        // BOVINA and OPÇÃO with 30 each.
        const Pattern almoco{QStringLiteral("00001"), u("ALMOÇO PADRÃO"), {0, 1, 2, 15, 3, 4, 5, 6, 7, 9},
                             {100, 100, 70, 30, 30, 100, 100, 100, 100, 100}};
        const Pattern jantar{QStringLiteral("00002"), u("JANTAR PADRÃO"), {0, 1, 2, 4, 5, 8, 6, 7},
                             {100, 100, 100, 100, 100, 50, 100, 100}};
        const Pattern desjejum{QStringLiteral("00003"), u("DESJEJUM"), {9, 10, 11, 12, 13, 14}, {100, 100, 100, 50, 50, 30}};
        patternConfig(almoco);
        patternConfig(jantar);
        patternConfig(desjejum);
        nutritionTargets(almoco.code);
        {
            BulkInsert sp(m_db, QStringLiteral("SERVPADR"), {"CDSERVPADR", "NMSERVPADR"});
            sp.add({QStringLiteral("00004"), u("CEIA NOTURNA")});   // planned, no dish types configured yet
            sp.finish();
        }
        const QList<CycleDef> cycles = {
            {QStringLiteral("00001"), u("CICLO PADRÃO 4 SEMANAS"), 28, 2},
            {QStringLiteral("00002"), u("CICLO SEMANAL"), 7, 1},
            {QStringLiteral("00003"), u("CICLO 5 SEMANAS"), 35, 2},
        };
        insertCycles(cycles);
        {
            // The links include pairs that are only partly planned: cycle 00001 with pattern
            // 00004, and 00002 with 00001, get no days below, and 00003 with 00001 gets days but
            // no menu.
            BulkInsert b(m_db, QStringLiteral("CICLOSERVPADR"), {"CDCARDCICLO", "CDSERVPADR"});
            b.add({QStringLiteral("00001"), QStringLiteral("00001")});
            b.add({QStringLiteral("00001"), QStringLiteral("00004")});
            b.add({QStringLiteral("00002"), QStringLiteral("00001")});
            b.add({QStringLiteral("00002"), QStringLiteral("00002")});
            b.add({QStringLiteral("00003"), QStringLiteral("00001")});
            b.add({QStringLiteral("00003"), QStringLiteral("00003")});
            b.finish();
        }
        cycleDays(cycles[0], almoco.code);
        cycleDays(cycles[1], jantar.code);
        cycleDays(cycles[2], desjejum.code);
        cycleDays(cycles[2], almoco.code);   // days made, menu still to plan
        // The returned tables must live to the end of demo(), because the services below keep
        // pointers to them. About 3 percent of the cells stay empty in the first menu, none in the
        // second and about 5 percent in the third.
        const auto m1 = fillMenu(cycles[0], almoco, 3, false);
        const auto m2 = fillMenu(cycles[1], jantar, 0, false);
        const auto m3 = fillMenu(cycles[2], desjejum, 5, true);

        QStringList branches;
        {
            BulkInsert b(m_db, QStringLiteral("FILIAL"), {"CDFILIAL", "NMFILIAL"});
            for (int i = 0; i < 6; ++i) {
                branches << code(i + 1, 4);
                b.add({branches.last(), u(kBranchNames[i])});
            }
            b.finish();
        }
        localRecipes(QStringLiteral("0001"), 4);
        localRecipes(QStringLiteral("0002"), 6);
        // A few products still without cost: the dishes using them show the zero-cost mark.
        costs(branches, {u("HORTELÃ"), u("CURRY EM PÓ"), u("CAMARÃO LIMPO CONGELADO"), u("QUIABO")});
        quotations({QStringLiteral("0001"), QStringLiteral("0002")}, 10);

        // Services and the cycle each follows; dated menus of the two months before this one.
        struct Svc { QString branch, service, name; int cycle; const Pattern *pattern; const QList<QList<int>> *menu; QDate start; };
        QList<Svc> services;
        static const char *const names[] = {"ALMOÇO", "JANTAR", "DESJEJUM"};
        // names, patterns, menus and the first entries of cycles are read with the same index s,
        // so their order has to match.
        const Pattern *patterns[] = {&almoco, &jantar, &desjejum};
        const QList<QList<int>> *menus[] = {&m1, &m2, &m3};
        for (int i = 0; i < 6; ++i) {
            // The first and fourth branches have all three services, the others only lunch and
            // dinner, which makes 14 services.
            const int count = i % 3 == 0 ? 3 : 2;
            for (int s = 0; s < count; ++s) {
                const CycleDef &c = cycles[s];
                // Each branch starts a week before the previous one, at least 180 days ago, moved
                // back to the weekday of the cycle's first day. Branches are thus at different
                // points of the same cycle.
                const QDate start = onOrBefore(m_o.today.addDays(-180 - 7 * i), c.firstWeekday);
                services.append({branches[i], code(s + 1, 5), u(names[s]), s, patterns[s], menus[s], start});
            }
        }
        {
            BulkInsert sv(m_db, QStringLiteral("SERVICO"), {"CDFILIAL", "CDSERVFILI", "NMSERVICO"});
            BulkInsert fc(m_db, QStringLiteral("FILISERVCICLO"), {"CDFILIAL", "CDSERVFILI", "CDCARDCICLO", "CDSERVPADR", "DTINICICLO"});
            for (const Svc &s : services) {
                sv.add({s.branch, s.service, s.name});
                fc.add({s.branch, s.service, cycles[s.cycle].code, s.pattern->code, s.start});
            }
            sv.finish();
            fc.finish();
        }
        const QDate thisMonth(m_o.today.year(), m_o.today.month(), 1);
        // The two full months before the current one: for a day in August, from 1 June to 31 July.
        // Both ends are included in the loop below.
        const QDate from = thisMonth.addMonths(-2), to = thisMonth.addDays(-1);
        BulkInsert cd(m_db, QStringLiteral("CARDAPIO"),
                      {"CDFILIAL", "CDSERVFILI", "DTCARDAPIO", "NRORDCNFMES", "CDTIPOPRAT", "CDFILAUXPRAT", "CDPRATO",
                       "VRPECONSCARDAPIO", "CDOPERADOR", "DTULTATU"});
        const QVariant when = m_db.timestamp(QDateTime(to, QTime(17, 0)));
        for (const Svc &s : services) {
            const CycleDef &c = cycles[s.cycle];
            for (QDate d = from; d <= to; d = d.addDays(1)) {
                // Day 150 after the start of a 28-day cycle gives 150 % 28 = 10, the row of day
                // 011. The result is never negative, because a service starts at least 180 days
                // ago and the first date lies little more than three months back.
                const int day = int(s.start.daysTo(d) % c.days);
                for (int col = 0; col < s.pattern->types.size(); ++col) {
                    const int dish = (*s.menu)[day][col];
                    // Cells left empty in the cycle menu give no row in the dated menu.
                    if (dish < 0) continue;
                    // Taken from the pattern and not from the cycle menu, so the percentages left
                    // null there on some days are present in the dated menu.
                    const int pct = s.pattern->percent[col];
                    cd.add({s.branch, s.service, d, col + 1, m_types[s.pattern->types[col]].code, m_dishes[dish].filAux,
                            m_dishes[dish].code, pct > 0 ? QVariant(double(pct)) : QVariant(QMetaType::fromType<double>()),
                            QStringLiteral("DIETISTA"), when});
                }
            }
        }
        cd.finish();
        // Branch 0001 has closed the earlier of the two months.
        BulkInsert lib(m_db, QStringLiteral("CARDAPIOLIB"), {"CDFILIAL", "CDSERVFILI", "DTMESCARD", "CDOPERADOR", "DTULTATU"});
        // One row per service of the branch, dated with the first day of the month it closes. The
        // later month stays open.
        for (const Svc &s : services)
            if (s.branch == QLatin1String("0001"))
                lib.add({s.branch, s.service, from, QStringLiteral("DIETISTA"), when});
        lib.finish();
    }

    // Follows the same order of steps with one pattern and one very long cycle. It is built for
    // the size of its menu and writes no dated menus.
    void large()
    {
        products(1000);
        nutrients();
        dishes(3000);
        recipes(0);
        static const struct { const char *code; const char *name; int group; } bases[] = {
            {"A", "ARROZ", 0}, {"F", "FEIJÃO", 1}, {"P", "PRATO PRINCIPAL", 3}, {"B", "CARNE BOVINA", 2}, {"O", "OPÇÃO", 17},
            {"G", "GUARNIÇÃO", 6}, {"S", "SALADA", 7}, {"D", "SOBREMESA", 8}, {"U", "SUCO", 9}, {"C", "SOPA", 10},
            {"N", "PÃO", 11}, {"Q", "BEBIDA QUENTE", 13}, {"R", "FRUTA", 14}, {"I", "FRIOS", 15}, {"L", "LATICÍNIO", 16},
        };
        // Makes four numbered copies of each of the 15 base types: i = 16 gives code F2, name
        // FEIJÃO 2 and dish group 1. Copies share a dish group, so their columns choose from the
        // same dishes.
        for (int i = 0; i < 60; ++i) {
            const auto &b = bases[i % 15];
            const int k = i / 15 + 1;
            m_types.append({u(b.code) + QString::number(k), u(b.name) + QStringLiteral(" %1").arg(k), b.group});
        }
        insertTypes();
        Pattern p{QStringLiteral("00001"), u("ALMOÇO COMPLETO"), {}, {}};
        for (int i = 0; i < 60; ++i) {
            p.types.append(i);
            // Position 4 of each run of 15 is OPÇÃO, which gets 30 percent as in the demo lunch.
            p.percent.append(i % 15 == 4 ? 30 : 100);
        }
        patternConfig(p);
        nutritionTargets(p.code);
        // 364 days are exactly 52 weeks, so the weekdays still fit when the cycle starts over.
        const CycleDef c{QStringLiteral("00001"), u("CICLO ANUAL 52 SEMANAS"), 364, 2};
        insertCycles({c});
        {
            BulkInsert b(m_db, QStringLiteral("CICLOSERVPADR"), {"CDCARDCICLO", "CDSERVPADR"});
            b.add({c.code, p.code});
            b.finish();
        }
        cycleDays(c, p.code);
        // With no empty cells asked for, 364 days by 60 columns make 21,840 rows. The returned
        // table is not needed here.
        fillMenu(c, p, 0, false);
        QStringList branches;
        {
            BulkInsert f(m_db, QStringLiteral("FILIAL"), {"CDFILIAL", "NMFILIAL"});
            BulkInsert sv(m_db, QStringLiteral("SERVICO"), {"CDFILIAL", "CDSERVFILI", "NMSERVICO"});
            BulkInsert fc(m_db, QStringLiteral("FILISERVCICLO"), {"CDFILIAL", "CDSERVFILI", "CDCARDCICLO", "CDSERVPADR", "DTINICICLO"});
            for (int i = 1; i <= 500; ++i) {
                const QString br = code(i, 4);
                branches << br;
                f.add({br, (QStringLiteral("UNIDADE %1 - ").arg(br) + u(kCities[i % kCityCount])).left(30)});
                sv.add({br, QStringLiteral("00001"), u("ALMOÇO")});
                // The starts are spread over 52 different weeks: branch 53 counts back 1 * 7 + 30
                // = 37 days and then to the Monday on or before. The 2 must equal the first
                // weekday of the cycle above.
                fc.add({br, QStringLiteral("00001"), c.code, p.code, onOrBefore(m_o.today.addDays(-(i % 52) * 7 - 30), 2)});
            }
            f.finish();
            sv.finish();
            fc.finish();
        }
        localRecipes(QStringLiteral("0001"), 50);
        // Only the first five branches get costs and the first two get quotations; the other
        // branches exist with their service and cycle alone.
        costs(branches.mid(0, 5), {u("LOURO EM FOLHA"), u("HORTELÃ")});
        quotations(branches.mid(0, 2), 30);
    }

    // Kept by reference, so the database has to outlive the generator. The options are copied.
    Db &m_db;
    DemoOptions m_o;
    Rng m_rng;
    // Positions in this list are stored in m_productByName and m_recipes, so products may be
    // appended but not sorted or removed once loaded.
    QList<Product> m_products;
    QHash<QString, int> m_productByName;
    // fillMenu() returns positions in this list, which the dated menus look up again; its order
    // must not change after dishes().
    QList<Dish> m_dishes;
    QHash<QString, QList<QPair<int, double>>> m_recipes;   // dishKey -> (product index, quantity)
    QList<TypeDef> m_types;
};

} // namespace

// True only when there is neither an operator nor a cycle; a single row in either table is enough
// to make it false. Other tables are not looked at.
bool databaseIsEmpty(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM OPERADOR")).toInt() == 0
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM CARDCICLO")).toInt() == 0;
}

// Does not check databaseIsEmpty() itself, so that is up to the caller. Errors from the steps
// reach the caller as exceptions.
void loadDemoData(Db &db, const DemoOptions &options)
{
    Generator(db, options).run();
}

} // namespace fsm::server
