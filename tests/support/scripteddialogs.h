#pragma once
// The dialogs service of the tests: records every message with its kind and text, answers
// questions from a queue and runs modal screens through a script. A question or a modal
// screen the test did not script fails the running test, and so does an answer or a modal
// script the test function scripted and no question or modal screen used by its end.

#include "platform/services/dialogs.h"

#include <QDialog>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

namespace fsm::test {

class ScriptedDialogs : public fsm::Dialogs {
public:
    struct Shown {
        fsm::MsgKind kind;
        QString text;
        int buttons = fsm::mbOK;
        QString detail;  // detail errors only
        bool isDetail = false;
        bool busy = false;  // the busy indicator was up when the message appeared
    };
    // Gets the modal screen, may drive it (fill fields, click buttons) and answers its result.
    using ModalScript = std::function<int(QDialog &)>;

    int message(fsm::MsgKind kind, const QString &text, int buttons = fsm::mbOK) override;
    void detailError(const QString &summary, const QString &detail) override;
    int showModal(QDialog &dialog) override;
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter) override;

    // --- script
    void answer(int button);  // the next question's answer
    void answers(const QList<int> &buttons) { for (int b : buttons) answer(b); }
    void modal(ModalScript script);
    void savePath(const QString &path);  // the next file question's answer ("" cancels)
    void reset();  // forgets everything shown and scripted (what is left unused still fails)

    // --- record
    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;                  // every text shown, in order
    QStringList texts(fsm::MsgKind kind) const; // of one kind
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    int count() const { return int(m_shown.size()); }
    QStringList modalsShown() const { return m_modalNames; }  // objectName of each modal screen
    QStringList fileQuestions() const { return m_fileQuestions; }  // "title|suggested" of each
    int pendingAnswers() const { return int(m_answers.size()); }
    int pendingModals() const { return int(m_modals.size()); }
    QStringList failures() const { return m_failures; }

    // The instance the test main installed (fails the test when another one is installed).
    static ScriptedDialogs &current();

private:
    // A scripted answer and the message its use emits: while a test function runs, Qt Test
    // expects that message before the function ends (QTest::ignoreMessage), so an answer
    // left unused fails the function with "Did not receive message: ...".
    struct Answer {
        int button;
        QByteArray usedTag;
    };
    struct Modal {
        ModalScript script;
        QByteArray usedTag;
    };
    QByteArray expectUse(const QString &what);
    static void markUsed(const QByteArray &usedTag);
    void fail(const QString &what);
    QList<Shown> m_shown;
    QQueue<Answer> m_answers;
    QQueue<Modal> m_modals;
    QQueue<Answer> m_paths;   // button unused; the path in the tag's place below
    QQueue<QString> m_pathTexts;
    QStringList m_fileQuestions;
    int m_scripted = 0;
    QStringList m_modalNames;
    QStringList m_failures;
};

} // namespace fsm::test
