#include "e2/base/xmlfile.hpp"

#include "e2/base/files.hpp"

namespace e2 {

XmlLoad loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, unsigned options,
                    std::size_t maxBytes) {
  doc.reset();
  XmlLoad load;
  const auto data = readFile(path, load.error, maxBytes);
  if (!data) return load;
  const auto result = doc.load_buffer(data->data(), data->size(), options);
  if (!result) {
    load.error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    return load;
  }
  load.ok = true;
  return load;
}

}  // namespace e2
