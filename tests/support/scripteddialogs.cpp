/*
 * Code under test asks for a message, file name or modal screen, and the override records the
 * request, then takes the oldest entry of the matching queue. Tests fill those queues beforehand
 * through answer(), modal() and savePath(). Each entry carries a tag that expectUse() registers
 * with Qt Test and markUsed() emits when the entry is taken. An empty queue goes through fail()
 * and yields a refusing result.
 */
#include "scripteddialogs.h"

#include "platform/services/busy.h"

#include <QTest>

namespace fsm::test {

int ScriptedDialogs::message(fsm::MsgKind kind, const QString &text, int buttons)
{
    m_shown.append({kind, text, buttons, {}, false, fsm::isShowAviActive()});
    // A plain OK message consumes no answer, so scripts count only real questions.
    if (buttons == fsm::mbOK)
        return fsm::mrOk;
    if (m_answers.isEmpty()) {
        fail(QStringLiteral("pergunta sem resposta no roteiro: \"%1\"").arg(text));
        // The fallback is the least committing button the question offers: mbYesNoCancel gives
        // mrCancel, a set without Cancel gives mrNo.
        return buttons == fsm::mbOKCancel || buttons == fsm::mbYesNoCancel ? fsm::mrCancel : fsm::mrNo;
    }
    const Answer a = m_answers.dequeue();
    markUsed(a.usedTag);
    return a.button;
}

void ScriptedDialogs::detailError(const QString &summary, const QString &detail)
{
    m_shown.append({fsm::MsgKind::Error, summary, fsm::mbOK, detail, true, fsm::isShowAviActive()});
}

int ScriptedDialogs::showModal(QDialog &dialog)
{
    m_modalNames.append(dialog.objectName());
    if (m_modals.isEmpty()) {
        fail(QStringLiteral("tela modal sem roteiro: %1 \"%2\"").arg(dialog.objectName(), dialog.windowTitle()));
        dialog.setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    // Dequeued before the script runs, so a modal screen opened from inside the script takes the
    // next entry.
    const Modal m = m_modals.dequeue();
    markUsed(m.usedTag);
    const int result = m.script(dialog);
    // The dialog is never executed here, so its result is set by hand for callers that read
    // result() afterwards.
    dialog.setResult(result);
    return result;
}

QString ScriptedDialogs::saveFileName(const QString &title, const QString &suggested, const QString &filter)
{
    Q_UNUSED(filter);
    m_fileQuestions.append(title + QLatin1Char('|') + suggested);
    if (m_paths.isEmpty()) {
        fail(QStringLiteral("pergunta de arquivo sem resposta no roteiro: \"%1\"").arg(title));
        return {};
    }
    // m_paths and m_pathTexts run in parallel: both must be filled and emptied together, or a tag
    // would pair with another path.
    markUsed(m_paths.dequeue().usedTag);
    return m_pathTexts.dequeue();
}

void ScriptedDialogs::savePath(const QString &path)
{
    m_paths.enqueue({0, expectUse(QStringLiteral("arquivo %1").arg(path))});
    m_pathTexts.enqueue(path);
}

void ScriptedDialogs::answer(int button)
{
    m_answers.enqueue({button, expectUse(QStringLiteral("resposta %1").arg(button))});
}

void ScriptedDialogs::modal(ModalScript script)
{
    m_modals.enqueue({std::move(script), expectUse(QStringLiteral("tela modal"))});
}

QByteArray ScriptedDialogs::expectUse(const QString &what)
{
    if (!QTest::currentTestFunction())
        return {};  // outside a test function (a benchmark's client): nothing to expect
    // The running number tells equal entries apart: answering 1 twice gives "resposta 1" with nº
    // 1, then nº 2.
    const QByteArray tag = QStringLiteral("ScriptedDialogs: %1 do roteiro (nº %2) usada")
                               .arg(what)
                               .arg(++m_scripted)
                               .toUtf8();
    QTest::ignoreMessage(QtWarningMsg, tag.constData());
    return tag;
}

void ScriptedDialogs::markUsed(const QByteArray &usedTag)
{
    // The tag goes through "%s" because a path in it may contain percent signs.
    if (!usedTag.isEmpty())
        qWarning("%s", usedTag.constData());
}

void ScriptedDialogs::reset()
{
    // m_scripted keeps counting, so later tags don't repeat earlier numbers.
    m_shown.clear();
    m_answers.clear();
    m_modals.clear();
    m_paths.clear();
    m_pathTexts.clear();
    m_fileQuestions.clear();
    m_modalNames.clear();
    m_failures.clear();
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.text;
    return out;
}

QStringList ScriptedDialogs::texts(fsm::MsgKind kind) const
{
    QStringList out;
    for (const Shown &s : m_shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

void ScriptedDialogs::fail(const QString &what)
{
    m_failures << what;
    qCritical().noquote() << "ScriptedDialogs:" << what;
    const QByteArray msg = QStringLiteral("ScriptedDialogs: %1").arg(what).toUtf8();
    // qFail normally returns to its caller, which is why callers still supply a fallback value.
    QTest::qFail(msg.constData(), __FILE__, __LINE__);
}

ScriptedDialogs &ScriptedDialogs::current()
{
    auto *d = dynamic_cast<ScriptedDialogs *>(&fsm::Dialogs::instance());
    if (!d) {
        // a test that needs the scripted service without the test main
        fsm::Dialogs::install(std::make_unique<ScriptedDialogs>());
        d = dynamic_cast<ScriptedDialogs *>(&fsm::Dialogs::instance());
    }
    return *d;
}

} // namespace fsm::test
