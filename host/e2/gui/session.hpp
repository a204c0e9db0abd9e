#pragma once
// The session: what plug-ins receive at session start and open their screens through. The
// screens and the dialog stack come with the GUI; for now it only carries its identity.
namespace e2 {

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

}  // namespace e2
