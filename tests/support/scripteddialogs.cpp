#include "scripteddialogs.h"

#include "platform/busy.h"

#include <QTest>

namespace fsm::test {

int ScriptedDialogs::message(fsm::MsgKind kind, const QString &text, int buttons)
{
    m_shown.append({kind, text, buttons, {}, false, fsm::isShowAviActive()});
    if (buttons == fsm::mbOK)
        return fsm::mrOk;
    if (m_answers.isEmpty()) {
        fail(QStringLiteral("pergunta sem resposta no roteiro: \"%1\"").arg(text));
        return buttons == fsm::mbOKCancel || buttons == fsm::mbYesNoCancel ? fsm::mrCancel : fsm::mrNo;
    }
    return m_answers.dequeue();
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
    const ModalScript script = m_modals.dequeue();
    const int result = script(dialog);
    dialog.setResult(result);
    return result;
}

void ScriptedDialogs::reset()
{
    m_shown.clear();
    m_answers.clear();
    m_modals.clear();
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
