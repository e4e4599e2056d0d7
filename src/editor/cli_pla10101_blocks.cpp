// Blocks of cells: copy, cut, delete and paste of the grid's selected rectangle in any view,
// through the same cell primitives and change log as single cells, one question and one undo
// step for the whole block. The clipboard carries a block both as the editor's own data and
// as tab-separated dish names; text from a spreadsheet pastes back by dish code.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"

#include "platform/services/dialogs.h"
#include "platform/services/errors.h"
#include "platform/services/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSet>

namespace pla {

const QString TfrmCicloCard::kMimeBloco = QStringLiteral("application/x-fsm-pla10101-bloco");

namespace {

QString padded(const QString &digits, int width) { return digits.rightJustified(width, QLatin1Char('0')); }

bool allDigits(const QString &t)
{
    if (t.isEmpty())
        return false;
    for (const QChar ch : t)
        if (!ch.isDigit())
            return false;
    return true;
}

// The leading digits of a day as the export or the grid writes it ("001", "1", "001 - Seg").
QString dayOf(const QString &text)
{
    QString d;
    for (const QChar ch : text.trimmed()) {
        if (!ch.isDigit())
            break;
        d += ch;
    }
    return d.isEmpty() || d.size() > 3 ? QString() : padded(d, 3);
}

} // namespace

bool TfrmCicloCard::isCycleCell(int c, int r, Cell *out) const
{
    const fsm::TNewDecisionGrid &g = *ui->degCardapio;
    if (c < 0 || r < 0 || c >= g.dataColCount() || r >= g.dataRowCount())
        return false;
    Cell cell = resolve(c, r);
    const QString total = TotalCaption();
    const bool ok = !cell.day.isEmpty() && cell.day != total && !cell.type.isEmpty() && cell.type != total
                    && !(g.cellKinds(c, r) & fsm::TNewDecisionGrid::dsTotal);
    if (ok && out)
        *out = std::move(cell);
    return ok;
}

void TfrmCicloCard::applyPlacements(const QList<Placement> &list, const QString &stepName, const QString &questionKey,
                                    int skipped)
{
    // only what changes a cell counts, and the question names the dishes it would remove
    QList<Placement> todo;
    int replaced = 0;
    for (const Placement &p : list) {
        TValorArray parts;
        const bool filled = LocalizaPrato(p.day + p.type, parts) >= 0;
        if (!p.fill && !filled)
            continue;
        if (p.fill && filled && parts[0] == p.cdPrato && parts[3] == p.cdFilAux
            && PercentText(PercentValue(parts[2])) == PercentText(p.percCons))
            continue;
        replaced += filled;
        todo << p;
    }
    auto sayLeftOut = qScopeGuard([&] {
        if (skipped > 0)
            fsm::ShowInfo(Msg(QStringLiteral("block_skipped")).arg(skipped));
    });
    if (todo.isEmpty())
        return;
    if (replaced > 0
        && fsm::MessageDlg(Msg(questionKey).arg(replaced), fsm::MsgKind::Confirmation, fsm::mbYesNo) != fsm::mrYes) {
        sayLeftOut.dismiss();
        return;
    }
    {
        StepScope step(*this, stepName);
        cdsCompCardCache.disableControls();
        auto enable = qScopeGuard([this] { cdsCompCardCache.enableControls(); });
        for (const Placement &p : std::as_const(todo)) {
            TValorArray parts;
            const bool filled = LocalizaPrato(p.day + p.type, parts) >= 0;
            // the same dish keeps the cell's own name, as a single paste does
            const QString nome = filled && parts[0] == p.cdPrato && parts[3] == p.cdFilAux ? parts[1] : p.nmPrato;
            if (filled)
                removeDish(p.day, p.type);
            if (p.fill)
                putDish(p.day, p.type, p.cdPrato, nome, p.percCons, p.cdFilAux);
        }
        setSaveCommands(true);
    }
    dtsCompCardCacheStateChange();
    ui->degCardapio->viewport()->update();
}

// The block on the clipboard: the editor's own data (each dish with its offset in the block)
// and, for a spreadsheet, the dish names separated by tabs and lines.
void TfrmCicloCard::putOnClipboard(const QRect &block)
{
    QJsonArray cells, holes;
    QStringList lines;
    for (int r = block.top(); r <= block.bottom(); ++r) {
        QStringList names;
        for (int c = block.left(); c <= block.right(); ++c) {
            Cell cell;
            if (!isCycleCell(c, r, &cell)) {
                holes.append(QJsonArray{c - block.left(), r - block.top()});
                names << QString();
                continue;
            }
            names << (cell.index >= 0 ? cell.parts[1] : QString());
            if (cell.index < 0)
                continue;
            cells.append(QJsonObject{{QStringLiteral("c"), c - block.left()}, {QStringLiteral("r"), r - block.top()},
                                     {QStringLiteral("cd"), cell.parts[0]}, {QStringLiteral("nm"), cell.parts[1]},
                                     {QStringLiteral("fil"), cell.parts[3]},
                                     {QStringLiteral("perc"), PercentValue(cell.parts[2])}});
        }
        lines << names.join(QLatin1Char('\t'));
    }
    const QJsonObject data{{QStringLiteral("w"), block.width()}, {QStringLiteral("h"), block.height()},
                           {QStringLiteral("cells"), cells}, {QStringLiteral("holes"), holes}};
    auto mime = std::make_unique<QMimeData>();
    mime->setData(kMimeBloco, QJsonDocument(data).toJson(QJsonDocument::Compact));
    mime->setText(lines.join(QLatin1Char('\n')));
    QApplication::clipboard()->setMimeData(mime.release());
}

void TfrmCicloCard::clearOwnClipboard()
{
    QClipboard *cb = QApplication::clipboard();
    if (const QMimeData *m = cb->mimeData(); m && m->hasFormat(kMimeBloco))
        cb->clear();
}

void TfrmCicloCard::CopiaBloco(bool cut)
{
    putOnClipboard(ui->degCardapio->selection());
    if (cut)
        removeBlock(QStringLiteral("step_block_cut"));
}

void TfrmCicloCard::ExcluiBloco() { removeBlock(QStringLiteral("step_block_delete")); }

// Empties every dish of the selected block, after one question.
void TfrmCicloCard::removeBlock(const QString &stepKey)
{
    if (!excluirPrato())
        return;
    const QRect block = ui->degCardapio->selection();
    QList<Placement> list;
    for (int r = block.top(); r <= block.bottom(); ++r)
        for (int c = block.left(); c <= block.right(); ++c)
            if (Cell cell; isCycleCell(c, r, &cell) && cell.index >= 0)
                list << Placement{cell.day.left(3), cell.type, false, {}, {}, {}, 100};
    applyPlacements(list, Msg(stepKey).arg(block.width() * block.height()), QStringLiteral("CONF_EXCL_BLOCO"), 0);
}

void TfrmCicloCard::ColaBloco()
{
    const QMimeData *m = QApplication::clipboard()->mimeData();
    if (!m)
        return;
    if (m->hasFormat(kMimeBloco)) {
        pasteOwnBlock(m->data(kMimeBloco));
        return;
    }
    const QString text = m->text();
    if (!text.trimmed().isEmpty())
        pasteText(text);
}

// The block keeps its shape: each cell lands at its offset from the current cell; an empty
// cell of the block empties its target.
bool TfrmCicloCard::pasteOwnBlock(const QByteArray &bytes)
{
    const QJsonObject data = QJsonDocument::fromJson(bytes).object();
    const int w = data.value(QStringLiteral("w")).toInt(), h = data.value(QStringLiteral("h")).toInt();
    if (w <= 0 || h <= 0)
        return false;
    QHash<QPoint, QJsonObject> dishes;
    for (const QJsonValue v : data.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject o = v.toObject();
        dishes.insert(QPoint(o.value(QStringLiteral("c")).toInt(), o.value(QStringLiteral("r")).toInt()), o);
    }
    QSet<QPoint> holes;
    for (const QJsonValue v : data.value(QStringLiteral("holes")).toArray())
        holes.insert(QPoint(v.toArray().at(0).toInt(), v.toArray().at(1).toInt()));
    const int c0 = inActiveCol(), r0 = inActiveRow();
    QList<Placement> list;
    int skipped = 0;
    for (int dr = 0; dr < h; ++dr)
        for (int dc = 0; dc < w; ++dc) {
            const QPoint at(dc, dr);
            if (holes.contains(at))
                continue;
            const auto dish = dishes.constFind(at);
            Cell cell;
            if (!isCycleCell(c0 + dc, r0 + dr, &cell)) {
                skipped += dish != dishes.constEnd();
                continue;
            }
            Placement p{cell.day.left(3), cell.type, dish != dishes.constEnd(), {}, {}, {}, 100};
            if (p.fill) {
                p.cdPrato = dish->value(QStringLiteral("cd")).toString();
                p.nmPrato = dish->value(QStringLiteral("nm")).toString();
                p.cdFilAux = dish->value(QStringLiteral("fil")).toString();
                p.percCons = dish->value(QStringLiteral("perc")).toDouble(100);
            }
            list << p;
        }
    const Cell anchor = resolveCurrent();
    applyPlacements(list, Msg(QStringLiteral("step_block_paste")).arg(w * h).arg(cellNameOf(anchor)),
                    QStringLiteral("CONF_SUBS_BLOCO"), skipped);
    return true;
}

// Text from elsewhere: lines of the per-dish list (day, dish type, dish code, name,
// percentage, cost) keep their dish types and move by as many days as the current cell lies
// after the first line's day; any other text is a block of dish codes (or names that name
// one dish) laid out from the current cell.
void TfrmCicloCard::pasteText(const QString &text)
{
    // a spreadsheet's cells come separated by tabs; lines of the exported CSV by semicolons
    const QChar sep = !text.contains(QLatin1Char('\t')) && text.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char('\t');
    QList<QStringList> rows;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QStringList fields = line.split(sep);
        for (QString &f : fields)
            if (f.size() >= 2 && f.startsWith(QLatin1Char('"')) && f.endsWith(QLatin1Char('"')))
                f = f.mid(1, f.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        rows << fields;
    }
    while (!rows.isEmpty() && rows.last().join(QString()).trimmed().isEmpty())
        rows.removeLast();
    if (rows.isEmpty())
        return;
    const Cell anchor = resolveCurrent();
    if (!isCycleCell(inActiveCol(), inActiveRow()))
        return;
    loadDishList();
    // the dishes by code and by name (a name counts only when it names one dish)
    const int fCd = cdsPrato.fieldIndex(QStringLiteral("CDPRATO")), fNm = cdsPrato.fieldIndex(QStringLiteral("NMPRATO")),
              fFil = cdsPrato.fieldIndex(QStringLiteral("CDFILAUXPRAT"));
    QHash<QString, int> byCode, byName;
    for (int pos = 0; pos < cdsPrato.recordCount(); ++pos) {
        byCode.insert(cdsPrato.valueAt(pos, fCd).toString(), pos);
        const QString nm = cdsPrato.valueAt(pos, fNm).toString().trimmed().toUpper();
        byName.insert(nm, byName.contains(nm) ? -1 : pos);
    }
    QStringList unknown;
    auto dishOf = [&](const QString &field, Placement &p) {
        const QString t = field.trimmed();
        int pos = -1;
        if (allDigits(t) && t.size() <= 10)
            pos = byCode.value(padded(t, 10), -1);
        else
            pos = byName.value(t.toUpper(), -1);
        if (pos < 0) {
            if (!unknown.contains(t))
                unknown << t;
            return false;
        }
        p.fill = true;
        p.cdPrato = cdsPrato.valueAt(pos, fCd).toString();
        p.nmPrato = cdsPrato.valueAt(pos, fNm).toString();
        p.cdFilAux = cdsPrato.valueAt(pos, fFil).toString();
        return true;
    };

    QList<Placement> list;
    int skipped = 0;
    // the per-dish list: a day first, a dish code third (a heading line is passed over)
    QList<QStringList> dishLines;
    for (const QStringList &f : std::as_const(rows))
        if (f.size() >= 3 && !dayOf(f.at(0)).isEmpty() && allDigits(f.at(2).trimmed()))
            dishLines << f;
    if (!dishLines.isEmpty() && dishLines.size() >= rows.size() - 1) {
        const int shift = anchor.day.left(3).toInt() - dayOf(dishLines.first().at(0)).toInt();
        QStringList typeLabels;
        const int fTipo = cdsDecision.fieldIndex(QStringLiteral("NMTIPOPRAT"));
        for (int pos = 0; pos < cdsDecision.recordCount(); ++pos)
            if (const QString l = cdsDecision.valueAt(pos, fTipo).toString(); !typeLabels.contains(l))
                typeLabels << l;
        for (const QStringList &f : std::as_const(dishLines)) {
            const QString day = padded(QString::number(dayOf(f.at(0)).toInt() + shift), 3);
            const QString t = f.at(1).trimmed();
            QString type;
            for (const QString &l : std::as_const(typeLabels))
                if (l.mid(5).compare(t, Qt::CaseInsensitive) == 0 || l.mid(3, 2) == t || l == t)
                    type = l;
            Placement p{day, type, false, {}, {}, {}, 100};
            if (!dishOf(f.at(2), p))
                continue;
            if (f.size() >= 5 && !f.at(4).trimmed().isEmpty())
                p.percCons = PercentValue(QString(f.at(4)).remove(QLatin1Char('%')).trimmed());
            if (type.isEmpty() || day.toInt() <= 0 || cdsCardaDia.find(QStringLiteral("NRCARDCICLO"), {day}) < 0) {
                ++skipped;
                continue;
            }
            list << p;
        }
    } else {
        const int c0 = inActiveCol(), r0 = inActiveRow();
        for (int dr = 0; dr < rows.size(); ++dr)
            for (int dc = 0; dc < rows.at(dr).size(); ++dc) {
                const QString field = rows.at(dr).at(dc);
                Cell cell;
                if (!isCycleCell(c0 + dc, r0 + dr, &cell)) {
                    skipped += !field.trimmed().isEmpty();
                    continue;
                }
                Placement p{cell.day.left(3), cell.type, false, {}, {}, {}, 100};
                if (!field.trimmed().isEmpty() && !dishOf(field, p))
                    continue;  // an unknown text leaves its cell as it is
                list << p;
            }
    }
    applyPlacements(list, Msg(QStringLiteral("step_text_paste")).arg(cellNameOf(anchor)), QStringLiteral("CONF_SUBS_BLOCO"),
                    skipped);
    if (!unknown.isEmpty())
        fsm::MessageDlg(Msg(QStringLiteral("text_unknown")).arg(unknown.mid(0, 10).join(QStringLiteral(", "))),
                        fsm::MsgKind::Warning);
}

} // namespace pla
