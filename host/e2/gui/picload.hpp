#pragma once
// The picture loader (Python: enigma.ePicLoad): a picture file is "decoded" into the picture a
// widget or a list cell shows (here the picture is its file: gPixmapPtr), and the loader's
// PictureData callbacks are told when it is ready, at once or on the next pass of the main loop.
// C++ owners listen on `decoded` (told first), through a Connection that ends with them.
#include <memory>
#include <string>

#include "e2/base/mainloop.hpp"
#include "e2/base/signal.hpp"
#include "e2/gui/lists.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

// enigma.loadPNG: the picture of a PNG file (a box path or a real one), null when there is no such
// regular file or it is no PNG (its first bytes are not the PNG signature). Never follows a link.
std::shared_ptr<PixmapFile> loadPNG(const std::string& path);

class ePicLoad : public std::enable_shared_from_this<ePicLoad> {
 public:
  // setPara((width, height, aspect x, aspect y, cache, resize, background[, auto orientation])).
  struct Parameters {
    int width = 0;
    int height = 0;
    double aspectX = 1;
    double aspectY = 1;
    bool cache = false;
    int resize = 1;
    std::string background = "#00000000";
  };

  ePicLoad();
  ~ePicLoad();

  void setPara(Parameters p) { para_ = std::move(p); }
  const Parameters& para() const { return para_; }
  // 0: the file (a box path or a real one) is a picture file and its callbacks follow (async:
  // on the next pass of the main loop); 1: there is no such file (the last picture stays).
  int startDecode(const std::string& file, bool async = true);
  // The last picture decoded; null before any.
  std::shared_ptr<PixmapFile> getData() const { return data_; }
  const std::string& lastFile() const { return file_; }

  // The Python callables told of a decoded picture (PictureData.get()), each with the file.
  python::Ref pictureData;
  // The C++ listeners told of a decoded picture (lastFile() is its file), before the Python ones.
  Signal decoded;
  // Whether a decode started with async waits for its callbacks.
  bool pending() const { return pending_ && pending_->pending(); }

 private:
  void tell();
  Parameters para_;
  std::shared_ptr<PixmapFile> data_;
  std::string file_;
  std::shared_ptr<DelayedCall> pending_;
};

}  // namespace e2
