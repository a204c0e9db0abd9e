#pragma once
// The sources of the playing service that skins chain converters to (the session's
// CurrentService, Event_Now, Event_Next, FrontendStatus, FrontendInfo, RecordState, TunerInfo and
// the global CurrentTime), with what each offers downstream as the framework's do:
//
//   CurrentService   service (the playing iPlayableService or None), serviceref; changed
//                    ((CHANGED_SPECIFIC, event)) for the service's events
//   EventInfo        event (the now or next eServiceEvent or None); CHANGED_ALL on a start or a
//                    new now event, CHANGED_CLEAR when the service ends
//   Clock            time (seconds since the epoch); CHANGED_POLL on each second while in exec
//   FrontendStatus   snr, snr_db, agc, ber, lock (None without a tuner); polled while in exec
//   FrontendInfo     slot_number, frontend_type, tuner_mask (the tuners in use); CHANGED_ALL when
//                    tuned or the tuners in use change, CHANGED_CLEAR when the service ends
//   RecordState      boolean, value (recordings running); CHANGED_ALL when their number changes
//   TunerInfo        getTunerUseMask(), getTunerAmount()
#include <optional>

#include "e2/base/mainloop.hpp"
#include "e2/base/signal.hpp"
#include "e2/python/ref.hpp"
#include "e2/render/element.hpp"

namespace e2::render {

class CurrentService : public Source {
 public:
  // navcore: what the caller gave (the session's nav), kept as the framework keeps it.
  explicit CurrentService(python::Ref navcore);
  const python::Ref& navcore() const { return navcore_; }
  void destroy() override;

 private:
  python::Ref navcore_;
  Connection connection_;
};

class EventInfo : public Source {
 public:
  enum { NOW = 0, NEXT = 1 };
  EventInfo(python::Ref navcore, int nowOrNext);
  int nowOrNext() const { return nowOrNext_; }
  const python::Ref& navcore() const { return navcore_; }
  void destroy() override;

 private:
  python::Ref navcore_;
  int nowOrNext_;
  Connection connection_;
};

class Clock : public Source {
 public:
  Clock();
  // Seconds since the epoch, as time.time() gives them.
  double time() const;
  void destroy() override;

 protected:
  void doSuspend(bool suspended) override;

 private:
  // Fires at the next whole second of the clock.
  void arm();
  eTimer timer_;
};

class FrontendStatus : public Source {
 public:
  // serviceSource: a callable giving the service whose tuner is reported; frontendSource: a
  // callable giving a raw front end (getFrontendStatus(dict) fills a dict). Neither: nothing.
  FrontendStatus(python::Ref serviceSource, python::Ref frontendSource, long updateInterval);
  // Reads the status and sends changed((CHANGED_ALL,)).
  void update();
  // The status dict, or None.
  python::Ref status() const;
  std::optional<long long> snr, snrDb, agc, ber, lock;
  python::Ref serviceSource, frontendSource;
  long updateInterval;
  void destroy() override;

 protected:
  void doSuspend(bool suspended) override;

 private:
  eTimer timer_;
};

class FrontendInfoSource : public Source {
 public:
  FrontendInfoSource(python::Ref serviceSource, python::Ref frontendSource, python::Ref navcore);
  // Reads the tuner's data and sends changed((CHANGED_ALL,)).
  void update();
  // The data dict, or None.
  python::Ref data() const;
  std::optional<long long> slotNumber;
  python::Ref frontendType;  // the tuner type text, or empty
  int tunerMask = 0;
  python::Ref serviceSource, frontendSource, navcore;
  void destroy() override;

 private:
  Connection connection_, recordings_;
};

class RecordState : public Source {
 public:
  explicit RecordState(python::Ref session);
  int recordsRunning() const { return running_; }
  void destroy() override;

 private:
  void count();
  python::Ref session_;
  int running_ = 0;
  Connection connection_;
};

class TunerInfo : public Source {
 public:
  enum { FE_USE_MASK = 0 };
  TunerInfo();
  int tunerUseMask() const { return mask_; }
  int tunerAmount() const;
  void destroy() override;

 private:
  void update();
  int mask_ = 0;
  Connection service_, recordings_;
};

// The tuners in use now (a bit per slot): the playing service's and the recordings'.
int tunersInUse();

}  // namespace e2::render
