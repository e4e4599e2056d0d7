#pragma once
// The main of every widget test: offscreen platform, pt-BR locale (Qt's default and the
// context's) and the scripted dialogs service installed, whose answers and modal scripts each
// test function must use up (an unused one fails the function).
//
//   FSM_TEST_MAIN(TestElabCiclo)
//   #include "tst_cli_pla10100.moc"

#include "scripteddialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTest>

namespace fsm::test {

// Fixes the locale and installs the scripted dialogs; called by FSM_TEST_MAIN before the tests.
void prepareTestEnvironment();
// The scripted dialogs service of the running test.
inline ScriptedDialogs &dialogs() { return ScriptedDialogs::current(); }

// Screenshots and PDFs a test keeps for a person to look at go to <build>/shots/<test>/, and
// only when the environment sets FSM_SHOTS; otherwise the test writes nothing.
bool shotsWanted();
// The path of a kept file in that folder (made on demand); empty when FSM_SHOTS is not set.
QString shotPath(const QString &fileName);
// Keeps the widget as <name>.png there when FSM_SHOTS is set; a failed save fails the test.
void keepShot(QWidget &w, const QString &name);

// Types a text key by key; characters beyond ASCII travel as the text of a key event.
inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(w, char(ch.unicode()));
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
}

} // namespace fsm::test

#define FSM_TEST_MAIN(TestObject)                                      \
    int main(int argc, char *argv[])                                   \
    {                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                   \
        QApplication app(argc, argv);                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                       \
        fsm::test::prepareTestEnvironment();                           \
        TestObject tc;                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return QTest::qExec(&tc, argc, argv);                          \
    }
