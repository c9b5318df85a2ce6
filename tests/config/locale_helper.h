// A locale with the comma as decimal separator for the tests.  The system
// may have no such locale installed, so it is compiled with localedef when
// needed, once per build tree (tests/cache/locale, then LOCPATH): compiling
// it costs a second or more, and many test cases ask for it.
#pragma once
#include <memory>
#include <wx/intl.h>

namespace qvtest {
// A German wxLocale (comma separator) for the life of the returned object;
// null when no such locale can be made on this machine.
std::unique_ptr<wxLocale> MakeCommaLocale();
} // namespace qvtest
