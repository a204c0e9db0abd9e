#pragma once
// The host's further renderers: Listbox, PositionGauge, Picon, ChannelNumber, Pig, NextEpgInfo
// and VideoSize, bound at Components.Renderer.<Name>. Like the converters they read their source
// by attribute and fail soft: a source without what they show leaves the widget empty.
#include <memory>
#include <string>
#include <vector>

#include "e2/gui/lists.hpp"
#include "e2/render/renderer.hpp"

namespace e2::render {

// Listbox: an eListbox showing the source's `content` (the content object of a list converter:
// TemplatedMultiContent's template rows, StringList's texts), or, for a source without one, its
// `list` as texts. The selection is the source's: a move tells the source
// (source.selectionChanged(index)), and what the source says of `selectionEnabled` and
// `scrollbarMode` (when it says anything) goes to the widget. In exec it takes the list keys.
class ListboxRenderer : public Renderer, public ListView {
 public:
  ListboxRenderer();
  ~ListboxRenderer() override;
  const python::Ref& contentObject() const { return content_; }
  // Shows another content object (it must hold a list content; None: none).
  void setContent(python::Ref content);
  void changed(const python::Ref& what) override;
  bool applySkin() override;
  void entryChanged(int index);
  void destroy() override;

 protected:
  std::unique_ptr<eWidget> makeWidget() const override;
  void postWidgetCreate(eWidget& w) override;
  eListbox* listbox() const override;
  bool skinItemHeight() const override;
  void selectionChanged() override;
  void doSuspend(bool suspended) override;

 private:
  python::Ref content_;
  bool ownContent_ = false;    // a string content of the source's list, made here
  bool skinSelection_ = true;  // what the skin says of the selection
};

// PositionGauge: the source's `position` within its `length` (90 kHz ticks), shown in seconds
// on a slider.
class PositionGaugeRenderer : public Renderer {
 public:
  PositionGaugeRenderer() : Renderer(Widget::Slider) {}
  void changed(const python::Ref& what) override;
  // The source's cut list changed: how many marks it has now.
  void cutlistChanged();
  int cutMarks() const { return cutMarks_; }

 private:
  int cutMarks_ = 0;
};

// Picon: the picture of the service whose reference the source's `text` is:
// <folder>/<reference with '_' for ':'>.png in the folders of the skin's `path` attribute, then
// /media/hdd/picon/, /media/usb/picon/, /usr/share/enigma2/picon/ and /picon/ of the box
// (service type 1 and then the name's letters as fall-backs, picon_default.png last); hidden
// when there is none.
class PiconRenderer : public Renderer {
 public:
  PiconRenderer() : Renderer(Widget::Pixmap) {}
  bool applySkin() override;
  void changed(const python::Ref& what) override;
  // The real path of the picture of a reference text (with the service's name for the
  // fall-back by name), "" when there is none.
  std::string piconPath(const std::string& reference, const std::string& serviceName) const;
  // The same in the box's picon folders alone, the name from the service database: what
  // Components.Renderer.Picon.getPiconName answers.
  static std::string piconName(const std::string& reference);
  const std::string& shown() const { return shown_; }

 private:
  static std::string find(const std::vector<std::string>& skinFolders, const std::string& stem);
  static std::string lookUp(const std::vector<std::string>& skinFolders, const std::string& reference,
                            const std::string& serviceName);
  std::vector<std::string> folders_;  // the skin's own, box paths
  std::string shown_;
};

// ChannelNumber: the playing service's number in the box's TV bouquets (markers that are not
// numbered count nothing), "" when it is in none.
class ChannelNumberRenderer : public Renderer {
 public:
  ChannelNumberRenderer() : Renderer(Widget::Label) {}
  static std::string numberOf(const std::string& reference);
  void changed(const python::Ref& what) override;
};

// Pig: the live picture's place; a plain widget.
class PigRenderer : public Renderer {
 public:
  PigRenderer() : Renderer(Widget::Plain) {}
  void changed(const python::Ref&) override {}
};

// NextEpgInfo: the events after the current one of the source's service from the EPG cache, one
// line each ("HH:MM name"), as many as the skin's NumberOfItems (1 unless given); with a label
// line "Next:" first unless the skin says noLabel="1".
class NextEpgInfoRenderer : public Renderer {
 public:
  NextEpgInfoRenderer() : Renderer(Widget::Label) {}
  bool applySkin() override;
  void changed(const python::Ref& what) override;

 private:
  int items_ = 1;
  bool label_ = true;
};

// VideoSize: the playing service's picture size "1920x1080", "" when unknown.
class VideoSizeRenderer : public Renderer {
 public:
  VideoSizeRenderer() : Renderer(Widget::Label) {}
  void changed(const python::Ref& what) override;
};

}  // namespace e2::render
