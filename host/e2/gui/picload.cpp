/*
 * Turns a picture path into a PixmapFile that carries only the resolved path; no pixels are
 * decoded here. startDecode stores the picture, then runs tell directly or through a zero-delay
 * call, and tell notifies the C++ signal before the Python callables.
 */
#include "e2/gui/picload.hpp"

#include <filesystem>
#include <string_view>

#include "e2/base/files.hpp"

#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

std::shared_ptr<PixmapFile> loadPNG(const std::string& path) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (path.empty()) return nullptr;
  const std::string real = realPicturePath(path);
  const auto start = readFileStart(real, kSignature.size());
  if (!start || *start != kSignature) return nullptr;
  return std::make_shared<PixmapFile>(PixmapFile{real});
}

ePicLoad::ePicLoad() : pictureData(python::Ref::steal(PyList_New(0))) {}

ePicLoad::~ePicLoad() {
  if (pending_) pending_->cancel();
}

int ePicLoad::startDecode(const std::string& file, bool async) {
  const std::string real = realPicturePath(file);
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(real, ec)) return 1;
  data_ = std::make_shared<PixmapFile>(PixmapFile{real});
  file_ = real;
  // A new start replaces one still waiting, so two quick async starts give one round of callbacks,
  // with the second file.
  if (pending_) pending_->cancel();
  pending_.reset();
  if (!async) {
    tell();
    return 0;
  }
  // Held weakly, so a waiting call neither keeps the loader alive nor touches one already
  // destroyed.
  std::weak_ptr<ePicLoad> self = weak_from_this();
  pending_ = delayedCall(0, [self] {
    if (auto loader = self.lock()) loader->tell();
  });
  return 0;
}

void ePicLoad::tell() {
  pending_.reset();
  auto keep = weak_from_this().lock();  // a listener may drop the loader's owner
  decoded("a picture loader's listener");
  py::list callbacks(python::object(pictureData));
  for (auto cb : callbacks) python::callLogged("a picture loader's callback", [&] { cb(file_); });
}

}  // namespace e2
