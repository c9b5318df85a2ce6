// The program's own handler of the toolkit's assertions.  A failed check in
// the toolkit or in our code (wxASSERT, wxCHECK, ReportAssertFailure) never
// shows the toolkit's developer dialog: the handler writes the assertion
// with its place (file, line, function, condition, message) into the log,
// always (LOG_ALWAYS; on stderr while no log file is open), and counts it
// for the thread it happened on.  An
// operation that calls into the toolkit watches that count (AssertWatch)
// and fails with its own message when an assertion came up meanwhile.
//
// Any thread: the handler runs on the thread that failed the check; the
// counts are per thread, so one thread's assertion never fails another
// thread's operation.
#pragma once

// Makes the handler the toolkit's assertion handler; returns true when it
// is in place (false only when the toolkit was built without assertions).
bool InstallAssertHandler();
// True while the handler above is the toolkit's one.
bool IsAssertHandlerInstalled();
// The assertions reported on the calling thread since it started.
unsigned long AssertionsOnThisThread();

// Scope of one operation: Raised() says whether an assertion was reported
// on this thread since the watch was made.
class AssertWatch {
public:
    AssertWatch() : m_start(AssertionsOnThisThread()) {}
    bool Raised() const { return AssertionsOnThisThread() != m_start; }

private:
    unsigned long m_start;
};
