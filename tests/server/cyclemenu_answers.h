#pragma once
// Answers of the server pinned byte for byte, for the tests that keep them as they are.

#include <QByteArray>
#include <QList>

namespace fixture {

struct PinnedAnswer {
    const char *name;
    const char *method;
    QByteArray params;     // the call's JSON-RPC params
    QByteArray answer;     // the whole response body
};

const QList<PinnedAnswer> &pinnedCycleMenuAnswers();

} // namespace fixture
