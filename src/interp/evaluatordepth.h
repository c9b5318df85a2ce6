// Nesting guard of the evaluator (formulas and conditions).
#pragma once
#include "config/errors.h"
#include "interp/evaluator.h"
#include "interp/fileparser.h"

namespace interp {

// Counts the nesting of formulas on this thread; raises -1044 beyond
// kMaxFormulaDepth.  A thread-wide count also covers the nesting that runs
// through the reader's variable lookup (#[#[#[...]]]).
class DepthGuard {
public:
    explicit DepthGuard(FileParser& r)
    {
        if (++Depth() > kMaxFormulaDepth) {
            --Depth();
            r.RaiseError(ERR_FORMULA_COMPLEX);
        }
    }
    ~DepthGuard() { --Depth(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    static int& Depth()
    {
        static thread_local int depth = 0;
        return depth;
    }
};

} // namespace interp
