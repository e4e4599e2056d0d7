// Undo and redo, step by step: every change the planner makes (a dish entered, deleted, cut
// or pasted, a block, a move) is one step that knows what it did to the cell list and the
// change log the cache had before and after it. Undoing or redoing puts both back together,
// so the grid shows what a Confirm would send. The history starts again at every load, save
// and Cancelar.

#include "editor/cli_pla10101.h"
#include "ui_cli_pla10101.h"

#include "platform/services/errors.h"

#include <QAction>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace pla {

namespace {

bool ordinalLess(const QString &a, const QString &b) { return QStringView(a).compare(QStringView(b)) < 0; }

// What `after` holds that `before` does not (added) and the reverse (removed); both sorted.
void diffSorted(const QStringList &before, const QStringList &after, QStringList &removed, QStringList &added)
{
    auto b = before.cbegin(), a = after.cbegin();
    while (b != before.cend() || a != after.cend()) {
        if (a == after.cend() || (b != before.cend() && ordinalLess(*b, *a))) {
            removed << *b++;
        } else if (b == before.cend() || ordinalLess(*a, *b)) {
            added << *a++;
        } else {
            ++a;
            ++b;
        }
    }
}

bool sameLog(const fsm::Packet &x, const fsm::Packet &y)
{
    if (x.changes.size() != y.changes.size())
        return false;
    for (qsizetype i = 0; i < x.changes.size(); ++i) {
        const fsm::Change &a = x.changes.at(i), &b = y.changes.at(i);
        if (a.op != b.op || a.old != b.old || a.row != b.row)
            return false;
    }
    return true;
}

} // namespace

TfrmCicloCard::StepScope::StepScope(TfrmCicloCard &ed, const QString &name) : m_ed(ed), m_outer(ed.m_stepDepth == 0)
{
    ++m_ed.m_stepDepth;
    if (!m_outer)
        return;
    m_ed.m_open = EditStep();
    m_ed.m_open.name = name;
    m_ed.m_open.logBefore = m_ed.cdsCompCardCache.delta();
    m_ed.m_open.view = m_ed.inVisual;
    m_ed.m_open.col = m_ed.inActiveCol();
    m_ed.m_open.row = m_ed.inActiveRow();
    m_ed.m_openList = m_ed.StlPratos;
    SortStlPratos(m_ed.m_openList);
}

TfrmCicloCard::StepScope::~StepScope()
{
    --m_ed.m_stepDepth;
    if (m_outer)
        m_ed.closeStep();  // also when the command ended early: what it did is undoable
}

void TfrmCicloCard::StepScope::rename(const QString &name)
{
    if (m_outer)
        m_ed.m_open.name = name;
}

void TfrmCicloCard::closeStep()
{
    EditStep step = std::move(m_open);
    m_open = EditStep();
    QStringList now = StlPratos;
    SortStlPratos(now);
    diffSorted(m_openList, now, step.removed, step.added);
    m_openList.clear();
    step.logAfter = cdsCompCardCache.delta();
    if (step.removed.isEmpty() && step.added.isEmpty() && sameLog(step.logBefore, step.logAfter))
        return;  // a refused question or a cancelled dialog: nothing to undo
    m_undo.push_back(std::move(step));
    m_redo.clear();
    refreshUndoCommands();
}

void TfrmCicloCard::connectUndo()
{
    auto button = [this](QToolButton *&b, const char *name, QStyle::StandardPixmap icon) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setEnabled(false);
        addToMenuPanel(b);
    };
    button(sbtDesfazer, "sbtDesfazer", QStyle::SP_ArrowBack);
    button(sbtRefazer, "sbtRefazer", QStyle::SP_ArrowForward);
    auto item = [this](QAction *&a, const char *name, const QList<QKeySequence> &keys) {
        a = new QAction(Msg(QString::fromLatin1(name)), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setEnabled(false);
        addMenuItem(a);
        mnuManutencao->removeAction(a);
        mnuManutencao->insertAction(mnuIncluir, a);  // beside Confirm and Cancel
    };
    item(mnuDesfazer, "mnuDesfazer", {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    item(mnuRefazer, "mnuRefazer", {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    fsm::connectEvent(sbtDesfazer, &QToolButton::clicked, this, &TfrmCicloCard::sbtDesfazerClick);
    fsm::connectEvent(sbtRefazer, &QToolButton::clicked, this, &TfrmCicloCard::sbtRefazerClick);
    fsm::connectEvent(mnuDesfazer, &QAction::triggered, this, &TfrmCicloCard::sbtDesfazerClick);
    fsm::connectEvent(mnuRefazer, &QAction::triggered, this, &TfrmCicloCard::sbtRefazerClick);
    refreshUndoCommands();
}

void TfrmCicloCard::clearHistory()
{
    m_undo.clear();
    m_redo.clear();
    refreshUndoCommands();
}

void TfrmCicloCard::refreshUndoCommands()
{
    if (!sbtDesfazer)
        return;
    const bool canUndo = !m_undo.empty(), canRedo = !m_redo.empty();
    sbtDesfazer->setEnabled(canUndo);
    mnuDesfazer->setEnabled(canUndo);
    sbtRefazer->setEnabled(canRedo);
    mnuRefazer->setEnabled(canRedo);
    const QString undo = canUndo ? Msg(QStringLiteral("undo_step")).arg(m_undo.back().name) : Msg(QStringLiteral("mnuDesfazer"));
    const QString redo = canRedo ? Msg(QStringLiteral("redo_step")).arg(m_redo.back().name) : Msg(QStringLiteral("mnuRefazer"));
    sbtDesfazer->setToolTip(undo);
    sbtRefazer->setToolTip(redo);
    mnuDesfazer->setStatusTip(undo);
    mnuRefazer->setStatusTip(redo);
}

QStringList TfrmCicloCard::undoSteps() const
{
    QStringList names;
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it)
        names << it->name;
    return names;
}

QStringList TfrmCicloCard::redoSteps() const
{
    QStringList names;
    for (auto it = m_redo.rbegin(); it != m_redo.rend(); ++it)
        names << it->name;
    return names;
}

void TfrmCicloCard::sbtDesfazerClick()
{
    if (m_undo.empty() || m_stepDepth > 0)
        return;
    EditStep step = std::move(m_undo.back());
    m_undo.pop_back();
    applyStep(step, true);
    m_redo.push_back(std::move(step));
    refreshUndoCommands();
}

void TfrmCicloCard::sbtRefazerClick()
{
    if (m_redo.empty() || m_stepDepth > 0)
        return;
    EditStep step = std::move(m_redo.back());
    m_redo.pop_back();
    applyStep(step, false);
    m_undo.push_back(std::move(step));
    refreshUndoCommands();
}

// The cell list and the change log together: the entries the step put in go (undo) or come
// back (redo), and the cache takes the change log it had before (undo) or after (redo).
void TfrmCicloCard::applyStep(const EditStep &step, bool undo)
{
    const QStringList &drop = undo ? step.added : step.removed;
    const QStringList &put = undo ? step.removed : step.added;
    for (const QString &e : drop) {
        const auto it = std::lower_bound(StlPratos.begin(), StlPratos.end(), e, ordinalLess);
        if (it != StlPratos.end() && *it == e)
            StlPratos.erase(it);
    }
    StlPratos.append(put);
    SortStlPratos(StlPratos);
    restoreChangeLog(undo ? step.logBefore : step.logAfter);
    setSaveCommands(cdsCompCardCache.changeCount() != 0);
    if (step.view == inVisual)
        ui->degCardapio->GotoCell(step.col, step.row);
    ui->degCardapio->viewport()->update();
    degCardapioKeyUp(0, {});
}

// Back to the content as loaded or saved, then the changes of the log once more, in the log's
// order: deletes and modifies find their row by the cell's key as it was loaded.
void TfrmCicloCard::restoreChangeLog(const fsm::Packet &log)
{
    fsm::DataSet &c = cdsCompCardCache;
    c.cancelUpdates();
    const QList<fsm::FieldDef> &fields = c.fields();
    const int fDia = log.fieldIndex(QStringLiteral("NRCARDCICLO")), fSeq = log.fieldIndex(QStringLiteral("NRSEQCARDCICLO")),
              fOrd = log.fieldIndex(QStringLiteral("NRORDCNFCICLO"));
    const QString keys = QStringLiteral("NRCARDCICLO;NRSEQCARDCICLO;NRORDCNFCICLO");
    auto write = [&](const fsm::Row &row) {
        for (int i = 0; i < int(fields.size()) && i < int(row.size()); ++i)
            c.setValue(fields.at(i).name, row.at(i));
        c.post();
    };
    for (const fsm::Change &ch : log.changes) {
        switch (ch.op) {
        case fsm::Change::Delete:
            if (c.locate(keys, {ch.old.value(fDia), ch.old.value(fSeq), ch.old.value(fOrd)}))
                c.remove();
            break;
        case fsm::Change::Modify:
            if (c.locate(keys, {ch.old.value(fDia), ch.old.value(fSeq), ch.old.value(fOrd)})) {
                c.edit();
                write(ch.row);
            }
            break;
        case fsm::Change::Insert:
            c.append();
            write(ch.row);
            break;
        }
    }
}

} // namespace pla
