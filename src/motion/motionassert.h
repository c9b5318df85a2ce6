// Precondition reports of the motion classes.  A failed check is reported
// through the toolkit's assertion handler with the condition, the message and
// the function name; the caller then goes on (each call site decides what a
// safe continuation is).
#pragma once
#include "config/linkedlist.h"

// Evaluates to the condition, so that a call site can branch on it:
//   if (!QV_CHECK_MSG(i >= 0, "bad index")) return;
#define QV_CHECK_MSG(cond, msg)                                                         \
    ((cond) ? true                                                                      \
            : (ReportAssertFailure(__FILE__, __LINE__, __func__, #cond, (msg)), false))
#define QV_CHECK(cond) QV_CHECK_MSG(cond, nullptr)
