/*
 * Builds a Python dict straight from a transponder's fields, choosing the keys by delivery system
 * and leaving the numbers as raw codes. It carries fewer keys than transponderData: the satellite
 * multistream values are not in it, nor are the terrestrial code rates, transmission mode, guard
 * interval, hierarchy and PLP id.
 */
#include "e2/service/transponder_dict.hpp"

#include "e2/python/python.hpp"

namespace e2 {

namespace py = pybind11;

python::Ref transponderDict(const Transponder& tp) {
  py::dict d;
  switch (tp.kind) {
    case Transponder::Kind::Satellite:
      d["tuner_type"] = "DVB-S";
      d["frequency"] = tp.frequency;
      d["symbol_rate"] = tp.symbolRate;
      d["polarization"] = tp.polarization;
      d["fec_inner"] = tp.fecInner;
      d["orbital_position"] = tp.orbitalPosition;
      d["inversion"] = tp.inversion;
      d["system"] = tp.system;
      d["modulation"] = tp.modulation;
      d["rolloff"] = tp.rolloff;
      d["pilot"] = tp.pilot;
      break;
    case Transponder::Kind::Cable:
      d["tuner_type"] = "DVB-C";
      d["frequency"] = tp.frequency;
      d["symbol_rate"] = tp.symbolRate;
      d["inversion"] = tp.inversion;
      d["fec_inner"] = tp.fecInner;
      d["modulation"] = tp.modulation;
      d["system"] = tp.system;
      break;
    case Transponder::Kind::Terrestrial:
      d["tuner_type"] = "DVB-T";
      d["frequency"] = tp.frequency;
      d["bandwidth"] = tp.bandwidth;
      d["inversion"] = tp.inversion;
      // The shared modulation field holds the constellation for terrestrial, so the key differs
      // from the other systems here.
      d["constellation"] = tp.modulation;
      d["system"] = tp.system;
      break;
    case Transponder::Kind::Atsc:
      d["tuner_type"] = "ATSC";
      d["frequency"] = tp.frequency;
      d["inversion"] = tp.inversion;
      d["modulation"] = tp.modulation;
      d["system"] = tp.system;
      break;
  }
  // d drops its own reference when the function returns, so the Ref must hold one of its own to
  // keep the dict alive.
  return python::Ref::borrow(d.ptr());
}

}  // namespace e2
