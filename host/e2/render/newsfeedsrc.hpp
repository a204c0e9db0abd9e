#pragma once
// Components.Sources.newsfeedsrc.newsfeedsrc: a source holding the downloads plug-in's last
// updates-available report, as `boolean` (its truth) and `value` (the object reported, kept as
// it came). The host makes one per session among the session's global sources under
// "newsfeedsrc", so skins write source="session.newsfeedsrc" and the updates converter finds it.
//
// The downloads plug-in (Plugins.Extensions.kelvoMenu.kvoPlugins.descargasKVO.plugin, another
// party's) calls every entry of its list `updates_event` with the value. The source appends an
// entry of its own to that list as it is made and removes it as it is destroyed; the entry
// reaches the source only while it lives, so a report that comes after destroy() (from a copy
// of the list, say) changes nothing. Without the plug-in the source cannot be made (ImportError).
#include <memory>

#include "e2/python/ref.hpp"
#include "e2/render/element.hpp"

namespace e2::render {

class NewsFeedSource : public Source {
 public:
  // The downloads plug-in's module.
  static constexpr const char* kDownloadsModule = "Plugins.Extensions.kelvoMenu.kvoPlugins.descargasKVO.plugin";

  // Registers in the plug-in's updates_event (raises ImportError without the plug-in).
  explicit NewsFeedSource(python::Ref session);
  ~NewsFeedSource() override;

  // A report of the plug-in: the value is kept as it is and every report sends
  // changed((CHANGED_ALL,)), also one equal to the last.
  void gotUpdate(const python::Ref& value);
  // The last report (False before any); Python's truth of it.
  const python::Ref& reported() const { return reported_; }
  bool boolean() const;
  const python::Ref& session() const { return session_; }
  bool registered() const { return bool(entry_); }
  // Leaves updates_event (once: a second call does nothing), then the element's destroy.
  void destroy() override;

 private:
  void unregister();
  python::Ref reported_;
  python::Ref session_;
  python::Ref list_;   // the plug-in's updates_event as it was when the source was made
  python::Ref entry_;  // this source's entry in it
  std::shared_ptr<bool> alive_;
};

}  // namespace e2::render
