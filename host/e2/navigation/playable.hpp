#pragma once
// The playing service and a recording as the box reports them: the service's information
// (name, reference fields, provider, picture format, transponder, now and next event) and its
// tuner's state. There is no picture here: the values are what a receiver tuned to the service
// would plausibly report, from the reference and the service database.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2/service/database.hpp"
#include "e2/service/event.hpp"
#include "e2/service/reference.hpp"

namespace e2 {

// What the tuner of a broadcast service reports.
struct FrontendState {
  int tunerNumber = 0;       // the slot of the tuner in use
  std::string tunerType;     // "DVB-S", "DVB-C", "DVB-T", "ATSC"
  bool locked = true;
  int signalQuality = 0;     // 0..65535
  int signalQualityDb = 0;   // hundredths of a dB
  int signalPower = 0;       // 0..65535
  int bitErrorRate = 0;
};

// The picture of a service.
struct VideoFormat {
  int width = 0;
  int height = 0;
  int aspect = 0;       // the broadcast's aspect code: 3 is 16:9
  int frameRate = 0;    // millihertz
  bool progressive = false;
  int videoType = 0;    // 0 MPEG-2, 1 H.264, 7 H.265
};

class PlayableService {
 public:
  explicit PlayableService(eServiceReference ref);

  const eServiceReference& reference() const { return ref_; }
  // The service's name: the database's, the reference's own, or a file's name.
  std::string name() const;
  std::string provider() const;
  // A broadcast service (it has a tuner and a transponder), not a recording.
  bool broadcast() const { return ref_.type == eServiceReference::idDVB && ref_.getPath().empty(); }
  bool radio() const;
  // The picture; none for radio.
  std::optional<VideoFormat> video() const;
  std::optional<Transponder> transponder() const;
  // The CA system ids of a broadcast service, as the service database has them.
  std::vector<int> caids() const;
  // The tuner's state; none for a service without a tuner.
  std::optional<FrontendState> frontend() const;
  // The event running now (0) or next (1), from the guide.
  std::optional<EpgEvent> event(int nowOrNext) const;

  // iServiceInformation's getInfo: a number, or info::resNA / resIsString / resIsPyObject.
  int info(int key) const;
  // getInfoString: "" where there is no text.
  std::string infoString(int key) const;

  // A text that tells this service object from another (getPtrString).
  std::string ptrString() const;

 private:
  eServiceReference ref_;
};

// A recording of one service, made by Navigation::recordService.
class RecordableService : public std::enable_shared_from_this<RecordableService> {
 public:
  RecordableService(eServiceReference ref, bool simulate) : ref_(std::move(ref)), simulate_(simulate) {}

  const eServiceReference& reference() const { return ref_; }
  bool simulated() const { return simulate_; }
  bool running() const { return running_; }
  const std::string& filename() const { return filename_; }

  // Where the recording goes; 0 (the box has no recorder that could fail here).
  int prepare(std::string filename);
  // Starts it (evStart); 0, or -1 when it ran already or was stopped.
  int start();
  // Stops it (evEnd); 0, or -1 when it was not running.
  int stop();

 private:
  eServiceReference ref_;
  bool simulate_;
  bool running_ = false;
  bool ended_ = false;
  std::string filename_;
};

}  // namespace e2
