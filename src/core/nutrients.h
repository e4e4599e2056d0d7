#pragma once
// The nutrients the module follows, in the order every list shows them: their codes (the
// target ranges' CDNUTRIENTE) and the columns of the products' values (NUTRIPROD) and of
// the answers. Energy in kcal, sodium in mg, the others in g. Shared by client and server
// so that both mark a value outside its range alike.

#include <QString>
#include <array>
#include <optional>

namespace fsm::nutrients {

inline constexpr int kCount = 7;

struct Def {
    const char *code;     // CDNUTRIENTE
    const char *column;   // NUTRIPROD column and answer field
};

inline constexpr std::array<Def, kCount> kDefs{{
    {"ENERGIA", "VRENERGIA"},
    {"PROTEINA", "VRPROTEINA"},
    {"CARBOIDRATO", "VRCARBOIDRATO"},
    {"GORDURA", "VRGORDURA"},
    {"GORDSAT", "VRGORDSAT"},
    {"FIBRA", "VRFIBRA"},
    {"SODIO", "VRSODIO"},
}};

// The index of a code, or -1.
inline int indexOf(const QString &code)
{
    for (int i = 0; i < kCount; ++i)
        if (code.compare(QLatin1String(kDefs[i].code), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A target's range for one nutrient; a missing bound does not limit.
struct Range {
    std::optional<double> min, max;
    bool isSet() const { return min.has_value() || max.has_value(); }
    // Values are compared as shown, to a tenth, so 800.04 kcal is not marked against 800.
    bool outside(double v) const
    {
        const double shown = qRound64(v * 10.0) / 10.0;
        return (min && shown < *min) || (max && shown > *max);
    }
};

using Ranges = std::array<Range, kCount>;
using Values = std::array<double, kCount>;

} // namespace fsm::nutrients
