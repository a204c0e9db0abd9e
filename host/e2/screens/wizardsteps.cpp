/*
 * Turns a wizard's step file from XML into plain WizardStep values and runs none of the code found
 * in it. Text in memory and files on disk are parsed separately and then share readSteps(), which
 * reads the step elements in file order. Reading is all or nothing: the first limit that is passed
 * gives an error text and no steps.
 */
#include "e2/screens/wizardsteps.hpp"

#include <pugixml.hpp>

#include <cstring>

#include "e2/base/xmlfile.hpp"
#include "e2/text/str.hpp"

namespace e2 {

namespace {

// Every text and CDATA child of an element, joined.
std::string elementText(const pugi::xml_node& node) {
  // Source with a CDATA section in the middle comes as several nodes, joined here in order with
  // nothing between them.
  std::string out;
  for (auto child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
  }
  return out;
}

// The match is exact, so "Yes" counts as no, and so does a missing attribute, whose value is
// empty.
bool isYes(const pugi::xml_attribute& a) {
  const std::string_view v = a.value();
  return v == "yes" || v == "true" || v == "1";
}

// A step element into a step; an error text when it is past a bound.
std::string readStep(const pugi::xml_node& node, WizardStep& step) {
  // pugixml gives an empty string for a missing attribute, never null, which also keeps the strcmp
  // calls below valid.
  step.id = node.attribute("id").value();
  step.nextStep = node.attribute("nextstep").value();
  for (auto child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view tag = child.name();
    if (tag == "text") {
      step.text = child.attribute("value").value();
    } else if (tag == "list") {
      step.hasList = true;
      if (std::strcmp(child.attribute("type").value(), "dynamic") == 0) {
        step.listSource = child.attribute("source").value();
        step.listEvaluation = child.attribute("evaluation").value();
      }
      for (auto entry : child.children("listentry")) {
        // Checked before the push, so a list may hold exactly the maximum.
        if (step.list.size() == kWizardListEntriesMax) return "a list has more than the entries allowed";
        step.list.push_back({entry.attribute("caption").value(), entry.attribute("step").value()});
      }
    } else if (tag == "condition" || tag == "code") {
      std::string source = elementText(child);
      if (source.size() > kWizardCodeMax) return "a code or condition is larger than allowed";
      // Code indented to match the XML around it would be an IndentationError in Python, so the
      // common indent is removed. The size check above still counts it.
      source = text::dedent(source);
      if (tag == "condition") {
        step.condition = std::move(source);
      } else {
        if (step.code.size() == kWizardCodesMax) return "a step has more codes than allowed";
        step.code.push_back({std::move(source), isYes(child.attribute("async")),
                             std::strcmp(child.attribute("pos").value(), "after") == 0});
      }
    }
  }
  return {};
}

WizardSteps readSteps(const pugi::xml_document& doc) {
  WizardSteps out;
  const auto wizard = doc.child("wizard");
  if (!wizard) {
    out.error = "no <wizard> element";
    return out;
  }
  for (auto node : wizard.children("step")) {
    if (out.steps.size() == kWizardStepsMax) {
      out.steps.clear();
      out.error = "more steps than allowed";
      return out;
    }
    WizardStep step;
    if (std::string error = readStep(node, step); !error.empty()) {
      out.steps.clear();
      out.error = std::move(error);
      return out;
    }
    out.steps.push_back(std::move(step));
  }
  // With this, an empty error from here means there is at least one step.
  if (out.steps.empty()) out.error = "no steps";
  return out;
}

}  // namespace

WizardSteps parseWizardSteps(std::string_view xml) {
  if (xml.size() > kWizardFileMax) return {{}, "the file is larger than allowed"};
  pugi::xml_document doc;
  if (const XmlLoad load = parseXml(doc, xml); !load) return {{}, load.error};
  return readSteps(doc);
}

WizardSteps loadWizardSteps(const std::filesystem::path& path) {
  pugi::xml_document doc;
  const XmlLoad load = loadXmlFile(doc, path, pugi::parse_default, kWizardFileMax);
  // The text must not be empty, since callers recognise a failure by it.
  if (!load) return {{}, load.error.empty() ? std::string("cannot be read") : load.error};
  return readSteps(doc);
}

}  // namespace e2
