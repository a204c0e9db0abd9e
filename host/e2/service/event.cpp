#include "e2/service/event.hpp"

#include <exception>

#include "e2/text/time.hpp"

namespace e2 {

std::string EpgEvent::beginTimeString() const {
  try {
    return text::strftime("%d.%m, %H:%M", text::localtime(begin));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace e2
