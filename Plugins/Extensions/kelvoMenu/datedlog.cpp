#include "Plugins/Extensions/kelvoMenu/datedlog.hpp"

#include <stdexcept>

namespace kelvo {

void DatedLog::write(std::string_view, bool) const { throw std::logic_error("DatedLog::write: not built yet"); }

}  // namespace kelvo
