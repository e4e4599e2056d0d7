#pragma once
// Where each argument and each element of an answer of the remote methods sits: the wire
// is positional, so the client fills its lists and the server reads them by these names,
// and an order is written here once for both sides.
//
//   client  ref.call("GetPratos", layout::params<layout::GetPratos>({{layout::GetPratos::Branch, filial}, …}));
//           answer.at(layout::GetCardapio::Cells)
//   server  Args a(params, layout::GetPratos::ArgCount);  a.text(layout::GetPratos::Branch)

#include <QDate>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <initializer_list>
#include <stdexcept>

namespace fsm::layout {

// One argument of a list built by name.
struct Slot {
    int index;
    QVariant value;
};

// The positional list of a method's arguments, each given by its name in L (any order).
// Every position of L gets exactly one value: a missing or repeated one is a fault of the
// calling code, thrown before anything is sent.
template <class L>
QVariantList params(std::initializer_list<Slot> given)
{
    static_assert(L::ArgCount <= 64, "a list of more than 64 arguments");
    QVariantList out(L::ArgCount);
    quint64 set = 0;
    for (const Slot &s : given) {
        if (s.index < 0 || s.index >= L::ArgCount || (set >> s.index & 1u))
            throw std::logic_error("lista de argumentos: posição fora da lista ou informada duas vezes");
        set |= quint64(1) << s.index;
        out[s.index] = s.value;
    }
    if (set != (L::ArgCount == 64 ? ~quint64(0) : (quint64(1) << L::ArgCount) - 1))
        throw std::logic_error("lista de argumentos: posição sem valor");
    return out;
}

// An answer of L's size with one value in its place and null in the others.
template <class L>
QJsonArray answerWith(int index, const QJsonValue &value)
{
    QJsonArray out;
    for (int i = 0; i < L::AnswerSize; ++i)
        out.append(i == index ? value : QJsonValue());
    return out;
}

// ---- elaboration ----------------------------------------------------------------------

struct GetServPadr {
    enum : int { Pattern, Cycle, ArgCount };   // pattern "T": every pattern of the cycle
};

// Answers [Message]: empty when the days exist, else a message key or an error text.
struct Gera_Cardapio {
    enum : int { Cycle, Pattern, Operator, ArgCount };
    enum : int { Message, AnswerSize = 2 };
};

// ---- editor -----------------------------------------------------------------------------

// Answers AnswerSize elements; those before Config are null. Each named one is a result
// envelope: the pattern's dish-type configuration, the cycle days, the cycle-menu rows and
// one pivot row per (day, dish type).
struct GetCardapio {
    enum : int { Cycle, Pattern, ArgCount };
    enum : int { Config = 4, Days, Cells, Pivot, AnswerSize };
};

// Answers [List]: the cell-entry list, one entry a line, or "&" and an error text.
struct GetStlPratos {
    enum : int { Cycle, Pattern, TotalCaption, ArgCount };
    enum : int { List, AnswerSize = 2 };
};

struct UpdateCache {
    enum : int { Operator, Delta, ArgCount };
};

struct GetNrCardCiclo {
    enum : int { Cycle, Pattern, ArgCount };
};

// ---- dish dialog ------------------------------------------------------------------------

struct GetPratoCusto {
    enum : int { Levels, CostType, Reference, CostBranch, ArgCount };
};

// GetReceitaCusto and GetReceFiliCusto take the same list.
struct GetReceitaCusto {
    enum : int { CostType, Reference, Dish, DishBranch, CostBranch, ArgCount };
};

// ---- maintenance --------------------------------------------------------------------------

struct DelCardCiclo {
    enum : int { Cycle, Pattern, FirstDay, LastDay, ArgCount };
};

// The source days are three-digit texts, the target's first day a number; mode "A" or "S".
struct ImpCardCiclo {
    enum : int { SourceCycle, SourcePattern, TargetCycle, TargetPattern, SourceFirst, SourceLast, TargetFirst, Mode,
                 ArgCount };
};

// Branches: the list of branch codes; Replace "S" replaces a date's menu.
struct SetCriaCardCiclo {
    enum : int { Branches, Pattern, Month, Operator, Replace, ArgCount };
};

struct DeletaLista {
    enum : int { List, ArgCount };
};

// After a successful update: a result envelope whose data is {"filiais","datas","pratos"},
// the branches, distinct dates and dish entries of the month's dated menus of the services
// that follow a cycle with the pattern.
struct GetResumoAtuCard {
    enum : int { Branches, Pattern, Month, ArgCount };
};

// ---- cost analysis ----------------------------------------------------------------------

// The range methods take the same values, each method in its own order.
struct GetAnaliseCusto {   // GetCustoCiclo takes the same list
    enum : int { Branch, DishBranch, Cycle, FirstDay, LastDay, Pattern, Reference, CostType, ArgCount };
};
using GetCustoCiclo = GetAnaliseCusto;
struct GetMateriaPrato {
    enum : int { Branch, Cycle, Pattern, Reference, FirstDay, LastDay, CostType, ArgCount };
};
struct GetCustoZero {
    enum : int { Branch, FirstDay, LastDay, Reference, Pattern, CostType, Cycle, ArgCount };
};
using GetPratoSemReceita = GetCustoZero;   // the dishes of the range without a recipe: the same list
struct GetCotacaoDesatualizada {
    enum : int { Branch, Cycle, FirstDay, LastDay, Reference, CostType, Pattern, ArgCount };
};

// The cycle range a cost method works on. The dish-tree branch travels only where the
// method's list has a place for it.
struct CostRange {
    QString branch, dishBranch, cycle, pattern;
    int firstDay = 0, lastDay = 0;
    QDate reference;
    int costType = 0;

    template <class L>
    QVariantList toParams() const
    {
        if constexpr (requires { L::DishBranch; })
            return params<L>({{L::Branch, branch}, {L::DishBranch, dishBranch}, {L::Cycle, cycle},
                              {L::FirstDay, firstDay}, {L::LastDay, lastDay}, {L::Pattern, pattern},
                              {L::Reference, reference}, {L::CostType, costType}});
        else
            return params<L>({{L::Branch, branch}, {L::Cycle, cycle}, {L::FirstDay, firstDay}, {L::LastDay, lastDay},
                              {L::Pattern, pattern}, {L::Reference, reference}, {L::CostType, costType}});
    }

    // A reads the positions with text(i), integer(i) and date(i), checking their types
    // (the server's argument reader). The dish-tree branch is not read: every dish of a
    // range carries its own, so nothing is narrowed by it.
    template <class L, class A>
    static CostRange fromParams(const A &a)
    {
        CostRange r;
        r.branch = a.text(L::Branch);
        r.cycle = a.text(L::Cycle);
        r.pattern = a.text(L::Pattern);
        r.firstDay = a.integer(L::FirstDay);
        r.lastDay = a.integer(L::LastDay);
        r.reference = a.date(L::Reference);
        r.costType = a.integer(L::CostType);
        return r;
    }
};

struct GetMateriaProdutoPrato {
    enum : int { Branch, CostType, Reference, Dish, DishBranch, ArgCount };
};

// The cost per person of every dish of the cycle's pattern and of the listed dishes (each
// a pair [dish branch, dish]), costed as the analysis costs them; an empty cycle asks for
// the listed dishes only. The editor sums the days itself, so they follow unsaved edits.
struct GetCustoPratoCiclo {
    enum : int { Branch, Cycle, Pattern, Reference, CostType, Dishes, ArgCount };
};

// ---- nutrition --------------------------------------------------------------------------

// The range methods (per day, the range's figure, the dishes of each day, the products
// without values) take the same list. The branch is the cost branch: its local recipes.
struct GetNutriDia {
    enum : int { Branch, Cycle, Pattern, FirstDay, LastDay, ArgCount };
};
using GetNutriCiclo = GetNutriDia;
using GetNutriPratoDia = GetNutriDia;
using GetNutriSemValor = GetNutriDia;

// An empty dish: every dish.
struct GetNutriPrato {
    enum : int { Branch, Dish, DishBranch, ArgCount };
};

// The ranges of the target profile the pattern follows.
struct GetMetaNutri {
    enum : int { Pattern, ArgCount };
};

// Answers, inside its result envelope, three packets: the profiles, their ranges and every
// service pattern with the profile it follows.
struct GetPerfNutri {
    enum : int { ArgCount };
    enum : int { Profiles, Ranges, Patterns, AnswerSize };
};

// Profile empty: a new one (the answer's data is its code). Ranges: [[code, min, max]…]
// with null for a bound that does not limit; Patterns: the codes the profile applies to.
struct SetPerfNutri {
    enum : int { Operator, Profile, Name, Ranges, Patterns, ArgCount };
};

struct DelPerfNutri {
    enum : int { Operator, Profile, ArgCount };
};

// ---- day-menu import ----------------------------------------------------------------------

struct getCardapioData {
    enum : int { Branch, Service, From, To, ArgCount };
};

struct GetIniCiclo {
    enum : int { Cycle, Pattern, Weekday, ArgCount };   // weekday 1 = Sunday
};

struct GetVdFinCiclo {
    enum : int { Cycle, DayNumber, Pattern, ArgCount };
};

// Answers, inside its result envelope, four packets: each menu date with the cycle day it
// goes to, the dishes of those dates, the cycle's dish types with the proposed menu dish
// type, and the menu's dish types with their columns.
struct GetPratos {
    enum : int { Branch, Pattern, Cycle, From, To, FirstDay, LastDay, Service, ArgCount };
    enum : int { Dates, Dishes, Substitutions, MenuTypes, AnswerSize };
};

// Dates and Substitutions: the first and third packets of GetPratos, with the user's
// choices; mode "a" fills free cells, "s" replaces.
struct SetCopiaCardapio {
    enum : int { Branch, Service, Cycle, Pattern, Dates, Substitutions, Mode, ArgCount };
};

// ---- dish copy ---------------------------------------------------------------------------

// Overwrite and AllWeekdays "S" or "N"; Weekdays "_1" … "_7" run together.
struct SetCopiaPrato {
    enum : int { Dish, DishBranch, Cycle, Pattern, DishType, Overwrite, Sequence, FirstDay, LastDay, AllWeekdays,
                 Weekdays, Percent, ArgCount };
};

// The pattern and the dish type travel twice; Percents: element 1 = Sunday … 7 = Saturday,
// element 0 unused.
struct setPercConsPrato {
    enum : int { Cycle, Pattern, DishType, Percents, Dish, DishBranch, PatternAgain, DishTypeAgain, SourceDay, FirstDay,
                 LastDay, Sequence, ArgCount };
};

} // namespace fsm::layout
