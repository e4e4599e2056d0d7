#pragma once
// TDayLine: a line of the editor's grid with one value per cycle day (the day's cost, its
// nutrients), fed by a provider that answers for a day "001" its text and a note; a note
// marks the day's cell and is its tooltip. The grid shows it beside the pivot, a column
// when the days lie on the rows and a row when they lie on the columns.
//
//   TDayLine custo(Msg("CustoDia"), [this](const QString &dia) { return TDayLine::Value{texto(dia), nota(dia)}; });
//   ui->degCardapio->addExtraLine(&custo);

#include "platform/pivot/decisiongrid.h"

#include <functional>

namespace pla {

class TDayLine : public fsm::TGridExtraLine {
public:
    struct Value {
        QString text;
        QString note;
    };
    using Provider = std::function<Value(const QString &day)>;

    TDayLine(const QString &caption, Provider provider);

    QString caption() const override { return m_caption; }
    int dimension() const override { return 0; }   // the cycle-day dimension of the editor's pivot
    // member: the day label as the pivot holds it ("0012": day 001, weekday 2)
    QString text(const QString &member) const override;
    QString note(const QString &member) const override;

private:
    Value value(const QString &member) const;
    QString m_caption;
    Provider m_provider;
};

} // namespace pla
