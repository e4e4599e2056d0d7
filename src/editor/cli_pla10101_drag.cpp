// Moving dishes by hand: a dish dragged to another cell of the grid moves there, with Ctrl
// held it is copied; the cell under the mouse shows where it lands, and a drop onto a filled
// cell asks before replacing its dish. The move itself (ArrastaPrato) goes through the same
// cell primitives, change log and undo step as every other edit.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"

#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/messages.h"

#include <QDrag>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace pla {

const QString TfrmCicloCard::kMimeArrasto = QStringLiteral("application/x-fsm-pla10101-prato");

namespace {

// The source cell a drag carries, when it comes from this editor.
bool sourceOf(const QMimeData *mime, const void *editor, int &c, int &r)
{
    if (!mime || !mime->hasFormat(TfrmCicloCard::kMimeArrasto))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(mime->data(TfrmCicloCard::kMimeArrasto)).object();
    if (o.value(QStringLiteral("editor")).toString() != QString::number(quintptr(editor), 16))
        return false;
    c = o.value(QStringLiteral("c")).toInt(-1);
    r = o.value(QStringLiteral("r")).toInt(-1);
    return c >= 0 && r >= 0;
}

} // namespace

void TfrmCicloCard::degCardapioStartDrag(int c, int r)
{
    Cell cell;
    if (!isCycleCell(c, r, &cell) || cell.index < 0)
        return;
    auto mime = std::make_unique<QMimeData>();
    const QJsonObject o{{QStringLiteral("editor"), QString::number(quintptr(this), 16)}, {QStringLiteral("c"), c},
                        {QStringLiteral("r"), r}};
    mime->setData(kMimeArrasto, QJsonDocument(o).toJson(QJsonDocument::Compact));
    mime->setText(cell.parts[1]);
    fsm::TNewDecisionGrid *g = ui->degCardapio;
    auto *drag = new QDrag(g->viewport());
    drag->setMimeData(mime.release());
    const QRect rc = g->cellRect(c + g->headerCols(), r + g->headerRows());
    if (!rc.isEmpty()) {
        drag->setPixmap(g->viewport()->grab(rc));
        drag->setHotSpot(QPoint(rc.width() / 2, rc.height() / 2));
    }
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);  // the drop does the work
}

void TfrmCicloCard::degCardapioDropQuery(int c, int r, const QMimeData *mime, bool &accept)
{
    int c0, r0;
    accept = sourceOf(mime, this, c0, r0) && QPoint(c0, r0) != QPoint(c, r) && isCycleCell(c, r);
}

void TfrmCicloCard::degCardapioDropped(int c, int r, const QMimeData *mime, bool copy)
{
    int c0, r0;
    if (sourceOf(mime, this, c0, r0))
        ArrastaPrato(c0, r0, c, r, copy);
}

void TfrmCicloCard::ArrastaPrato(int c0, int r0, int c1, int r1, bool copia)
{
    Cell from, to;
    if (!isCycleCell(c0, r0, &from) || from.index < 0 || !isCycleCell(c1, r1, &to) || from.key == to.key)
        return;
    if (!copia && !excluirPrato())
        return;
    if (to.index == -1 ? !incluirPrato() : !alterarPrato())
        return;
    if (to.index >= 0
        && fsm::ShowMsg(msgPadrao, QStringLiteral("CONF_SUBS"), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes)
        return;
    {
        StepScope step(*this, Msg(copia ? QStringLiteral("step_copy") : QStringLiteral("step_move"))
                                  .arg(from.parts[1], cellNameOf(from), cellNameOf(to)));
        if (!copia)
            removeDish(from.day.left(3), from.type);
        if (to.index >= 0)
            removeDish(to.day.left(3), to.type);
        putDish(to.day.left(3), to.type, from.parts[0], from.parts[1], PercentValue(from.parts[2]), from.parts[3]);
        setSaveCommands(true);
    }
    ui->degCardapio->GotoCell(c1, r1);
    ui->degCardapio->viewport()->update();
    degCardapioKeyUp(0, {});
}

} // namespace pla
