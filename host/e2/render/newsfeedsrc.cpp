// The updates source newsfeedsrc: its entry in the downloads plug-in's list and the report it keeps.
#include "e2/render/newsfeedsrc.hpp"

#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2::render {

namespace py = pybind11;

NewsFeedSource::NewsFeedSource(python::Ref session)
    : reported_(python::ref(py::bool_(false))), session_(std::move(session)), alive_(std::make_shared<bool>(true)) {
  py::object list = python::importModule(kDownloadsModule).attr("updates_event");
  // The entry reaches the source through its Python object, so that a subclass's gotUpdate
  // counts, and only while the source lives.
  py::cpp_function entry(
      [alive = std::weak_ptr<bool>(alive_), this](py::object value) {
        if (alive.expired()) return;
        python::object(self()).attr("gotUpdate")(value);
      },
      py::arg("sihay") = py::none());
  list.attr("append")(entry);
  list_ = python::ref(list);
  entry_ = python::ref(entry);
  // The first report (False) would notify here; nothing can be connected to a source that is
  // still being made, so there is no one to tell.
}

NewsFeedSource::~NewsFeedSource() {
  alive_.reset();
  if (entry_) python::ignoring("newsfeedsrc leaving updates_event", [&] { unregister(); });
}

void NewsFeedSource::gotUpdate(const python::Ref& value) {
  if (!alive_) return;
  reported_ = value ? value : python::ref(py::none());
  notify(CHANGED_ALL);
}

bool NewsFeedSource::boolean() const { return python::truthy(python::object(reported_)); }

void NewsFeedSource::unregister() {
  python::Ref entry = std::move(entry_);
  python::Ref list = std::move(list_);
  entry_.reset();
  list_.reset();
  if (!entry || !list) return;
  py::object l = python::object(list);
  py::object e = python::object(entry);
  // Another party's list: asked as Python code would ask it; an entry it dropped already is no
  // fault of anyone's.
  if (l.attr("__contains__")(e).cast<bool>()) l.attr("remove")(e);
}

void NewsFeedSource::destroy() {
  alive_.reset();
  python::ignoring("newsfeedsrc leaving updates_event", [&] { unregister(); });
  Source::destroy();
}

}  // namespace e2::render
