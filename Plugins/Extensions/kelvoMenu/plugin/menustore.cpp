#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Plugins/Extensions/kelvoMenu/boxprofile.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/plugins.hpp"
#include "e2/text/text.hpp"

namespace kelvo::plugin {
namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<xml>\n"
    "\t<homemenu>\n";
constexpr std::string_view kFooter =
    "\t</homemenu>\n"
    "</xml>\n";

// Every tag of the layout; a value holding one of them, opening or closing, would be read back
// as something else.
constexpr std::array<std::string_view, 11> kTags{"xml",   "homemenu", "content", "texto",          "ayuda",
                                                 "visible", "accion", "submenu", "submenuyuda",
                                                 "submenuacciones", "codigo"};

// The file's text as a text-mode read gives it: "\r\n" and a lone "\r" become "\n".
std::string universalNewlines(std::string_view text) {
  return e2::text::replace(e2::text::replace(text, "\r\n", "\n"), "\r", "\n");
}

// The first marker of the layout in value, or nothing.
std::optional<std::string> markerIn(std::string_view value) {
  for (auto tag : kTags) {
    for (const auto& marker : {"<" + std::string(tag) + ">", "</" + std::string(tag) + ">"}) {
      if (value.find(marker) != std::string_view::npos) return marker;
    }
  }
  return std::nullopt;
}

// The line texts of one entry, as they go into the file.
struct Written {
  std::vector<std::pair<std::string_view, std::string>> lines;  // tag, value
};

Written linesOf(const HomeMenuEntry& e) {
  Written w;
  w.lines.emplace_back("texto", e.text);
  w.lines.emplace_back("ayuda", e.help);
  w.lines.emplace_back("visible", e2::text::str(e.visibility));
  w.lines.emplace_back("accion", e2::text::str(e.action));
  if (e.action == kActionSubmenu) {
    auto parts = e2::text::split(e.code, kSubmenuSeparator);
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    w.lines.emplace_back("submenu", parts[0]);
    w.lines.emplace_back("submenuyuda", parts[1]);
    w.lines.emplace_back("submenuacciones", parts[2]);
    w.lines.emplace_back("codigo", "");
  } else {
    w.lines.emplace_back("codigo", e.code);
  }
  return w;
}

}  // namespace

e2::ConfigYesNo& kelvoMenuVelmoraSetting() {
  auto& misc = e2::config().misc();
  if (auto* setting = dynamic_cast<e2::ConfigYesNo*>(misc.find("kelvoMenuVelmora"))) return *setting;
  return misc.emplace<e2::ConfigYesNo>("kelvoMenuVelmora", true);
}

const StoreHost& hostStore() {
  static const StoreHost host{
      [] { return std::string(kArchivoXml); },
      [] {
        static const std::string modelo = boxprofile::receiverBrand(false);
        return modelo;
      },
      [] { return kelvoMenuVelmoraSetting().value(); },
      [](const std::string& path) { return e2::fileExists(realPath(path)); },
      [](const std::string& name) { return e2::python::isPluginInstalled(name); },
      [](const std::string& txt) { return e2::i18n::translate("kelvoMenu", txt); },
  };
  return host;
}

std::string devStrTm(std::string_view cadena, std::string_view inicio, std::string_view fin) {
  if (inicio.empty()) return "";
  auto start = cadena.find(inicio);
  if (start == std::string_view::npos) return "";
  start += inicio.size();
  auto end = cadena.find(inicio, start);
  std::string_view between = cadena.substr(start, end == std::string_view::npos ? end : end - start);
  if (!fin.empty()) between = between.substr(0, between.find(fin));
  return std::string(between);
}

std::string devXml(std::string_view cadena, std::string_view etiqueta) {
  const std::string tag(etiqueta);
  return devStrTm(cadena, "<" + tag + ">", "</" + tag + ">");
}

bool iskodi(std::string_view path, const StoreHost& host) {
  const std::string folder(path);
  for (const char* file : {"plugin.py", "plugin.pyc", "plugin.pyo"}) {
    if (host.fileExists(folder + file)) return true;
  }
  return false;
}

std::vector<HomeMenuEntry> cargaxml2(bool visibles, const StoreHost& host) {
  const std::string path = host.archivoXml();
  std::vector<HomeMenuEntry> lista;
  std::string contents;
  if (host.fileExists(path)) {
    auto data = e2::readFile(realPath(path));  // a file that cannot be read is logged there
    if (!data) return {};
    if (!e2::text::isValidUtf8(*data)) {
      e2::log::warning("kelvoMenu: the home menu {} cannot be read as UTF-8 text; no entries",
                       e2::log::quotePath(path));
      return {};
    }
    contents = universalNewlines(*data);
  }

  std::optional<std::string> modelo;
  auto brand = [&]() -> const std::string& {
    if (!modelo) modelo = host.modelo();
    return *modelo;
  };

  // An entry skipped for a reason that comes again is counted, not logged again.
  e2::log::Repeats repeats(e2::log::Level::Warning, "kelvoMenu: the home menu " + e2::log::quotePath(path));
  const auto blocks = e2::text::split(contents, "<content>");
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    const std::string& block = blocks[n];
    if (block.find("<texto>") == std::string::npos) continue;
    std::string texto = devXml(block, "texto");
    const std::string ayuda = devXml(block, "ayuda");
    const std::string accion = devXml(block, "accion");
    const std::string codigo = devXml(block, "codigo");
    const std::string visible = devXml(block, "visible");
    const std::string submenu = devXml(block, "submenu");
    const std::string submenuyuda = devXml(block, "submenuyuda");
    const std::string submenuacciones = devXml(block, "submenuacciones");

    if (accion == "44" && brand() == "vuplus" && host.isPluginInstalled("xbmc")) texto = "XBMC";

    const auto visibility = e2::text::tryParseInt(visible);
    if (!visibility) {
      repeats.log("visibility\n" + texto + "\n" + visible,
                  "kelvoMenu: home-menu entry {} ({}) skipped: visibility {} is not a whole number", n,
                  e2::log::quote(texto), e2::log::quote(visible));
      continue;
    }
    if (*visibility != kShown && !visibles) continue;

    std::string code = submenu.empty() ? codigo
                                       : submenu + std::string(kSubmenuSeparator) + submenuyuda +
                                             std::string(kSubmenuSeparator) + submenuacciones;

    if (accion == "-22" && !host.velmora()) continue;

    if (accion == "44") {
      bool found = false;
      for (const auto& row : kKodiRows) {
        if ((iskodi(row.folder, host) || visibles) && brand() == row.brand) {
          found = true;
          break;
        }
      }
      if (!found) continue;
    }

    const auto action = e2::text::tryParseInt(accion);
    if (!action) {
      repeats.log("action\n" + texto + "\n" + accion,
                  "kelvoMenu: home-menu entry {} ({}) skipped: action {} is not a whole number", n,
                  e2::log::quote(texto), e2::log::quote(accion));
      continue;
    }
    lista.push_back({host.translate(texto), host.translate(ayuda), *action, std::move(code), *visibility});
  }
  return lista;
}

bool guardaxml(const std::optional<std::vector<HomeMenuEntry>>& lista, const StoreHost& host) {
  if (!lista) return false;
  std::string out(kHeader);
  for (std::size_t i = 0; i < lista->size(); ++i) {
    const HomeMenuEntry& entry = (*lista)[i];
    if (entry.visibility >= kDeleted) continue;
    out += "\t\t<content>\n";
    for (const auto& [tag, value] : linesOf(entry).lines) {
      if (auto marker = markerIn(value)) {
        throw e2::text::ValueError("home-menu entry " + std::to_string(i) + " (" + e2::text::repr(entry.text) +
                                   "): its " + std::string(tag) + " holds the marker " + *marker);
      }
      out += "\t\t\t<";
      out += tag;
      out += '>';
      out += value;
      out += "</";
      out += tag;
      out += ">\n";
    }
    out += "\t\t</content>\n";
  }
  out += kFooter;
  e2::writeFileAtomic(realPath(host.archivoXml()), out);
  return true;
}

}  // namespace kelvo::plugin
