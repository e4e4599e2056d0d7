/*
 * Gets a password from the terminal or from standard input. On the terminal, promptHidden turns
 * echo off, reads a line and puts the terminal back, and readPassword runs it twice and compares.
 * The signal handler shares g_saved and g_echoOff with the prompt.
 */
#include "terminal.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace fsm::admin {

namespace {

termios g_saved;
// Set after g_saved is filled, so the handler does not restore settings that were never read.
volatile std::sig_atomic_t g_echoOff = 0;

// Ctrl+C at the prompt gives the terminal its echo back before the program ends.
extern "C" void restoreEchoAndExit(int sig)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    // Raising the signal again under its default action ends the process by that signal, which its
    // parent can see.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// False at end of input; an empty line is a success. A trailing '\r' is dropped, so CRLF input
// gives the same password.
bool readLine(std::string *line)
{
    if (!std::getline(std::cin, *line))
        return false;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

std::optional<QString> promptHidden(const char *prompt, QString *error)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0) {
        *error = QStringLiteral("não foi possível desligar o eco do terminal");
        return std::nullopt;
    }
    g_saved = t;
    t.c_lflag &= ~tcflag_t(ECHO);
    // ECHONL still echoes Enter, so the next prompt starts on a new line.
    t.c_lflag |= ECHONL;
    auto oldInt = std::signal(SIGINT, restoreEchoAndExit);
    auto oldTerm = std::signal(SIGTERM, restoreEchoAndExit);
    g_echoOff = 1;
    // TCSAFLUSH discards what was typed before the prompt.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
    std::string line;
    const bool ok = readLine(&line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    g_echoOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    if (!ok) {
        // Input ended without Enter, so the line break is written here.
        std::fputc('\n', stderr);
        *error = QStringLiteral("nenhuma senha foi digitada");
        return std::nullopt;
    }
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

} // namespace

std::optional<QString> readPassword(bool fromStdin, QString *error)
{
    if (fromStdin) {
        std::string line;
        if (!readLine(&line)) {
            *error = QStringLiteral("--password-stdin: a entrada padrão não trouxe uma linha com a senha");
            return std::nullopt;
        }
        return QString::fromUtf8(line.data(), qsizetype(line.size()));
    }
    if (!isatty(STDIN_FILENO)) {
        *error = QStringLiteral(
            "a senha é digitada no terminal; sem terminal, passe-a numa linha da entrada padrão com --password-stdin");
        return std::nullopt;
    }
    const auto first = promptHidden("Senha: ", error);
    if (!first)
        return std::nullopt;
    const auto again = promptHidden("Repita a senha: ", error);
    if (!again)
        return std::nullopt;
    if (*first != *again) {
        *error = QStringLiteral("as duas senhas digitadas são diferentes");
        return std::nullopt;
    }
    return first;
}

} // namespace fsm::admin
