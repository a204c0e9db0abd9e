#pragma once
// A transponder as Python sees it: the dict of getInfoObject(sTransponderData) and of a tuner's
// transponder data, keyed as the framework keys it ("tuner_type", "frequency", ...). One place
// for the service database's information and the playing service's.
#include "e2/python/ref.hpp"
#include "e2/service/database.hpp"

namespace e2 {

// A new dict (the interpreter must run).
python::Ref transponderDict(const Transponder& tp);

}  // namespace e2
