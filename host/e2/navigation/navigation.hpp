#pragma once
// The box's navigation: the service that plays and the events of the playing service.
#include <functional>

#include "e2/base/signal.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

class Navigation {
 public:
  static Navigation& instance();

  // The playing service; invalid when nothing plays.
  const eServiceReference& currentlyPlaying() const { return playing_; }
  // Plays a service (stopping the one that plays); false when it cannot be played.
  bool playService(const eServiceReference& ref);
  void stopService();

 private:
  eServiceReference playing_;
};

}  // namespace e2
