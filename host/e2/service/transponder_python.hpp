#pragma once
// Transponder data as Python sees it, for whoever publishes it: the service database's and the
// playing service's getInfoObject(sTransponderData), a tuner's transponder data, and
// Tools.Transponder.ConvertToHumanReadable. Free of pybind11.
#include "e2/python/ref.hpp"
#include "e2/service/transponder.hpp"

namespace e2::python {

// A dict of the entries in their order (transponderData or humanReadable): numbers as ints,
// texts as strs.
Ref transponderDict(const TransponderEntries& entries);
// A transponder's data (transponderData) as such a dict.
inline Ref transponderDict(const Transponder& tp) { return transponderDict(transponderData(tp)); }

}  // namespace e2::python
