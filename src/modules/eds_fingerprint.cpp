// The canonical text of a component and its SHA-256.
#include "modules/eds_fingerprint.h"

#include <algorithm>
#include <vector>

#include "modules/eds_glib.h"

namespace eds {

namespace {

// Produces a fingerprint of an iCalendar component that stays the same however its lines are
// folded and whatever order its properties and subcomponents come in. AppendUnfolded drops every
// CRLF, and the space or tab after it on a continued line. CanonicalText unfolds each property,
// leaves out X-EVOLUTION- lines, recurses into children, sorts everything and wraps it in BEGIN
// and END of the kind. Fingerprint hashes that text as SHA-256 in hex.
void AppendUnfolded(const gchar* line, std::string* text) {
  for (const gchar* c = line; *c != '\0'; ++c) {
    if (c[0] == '\r' && c[1] == '\n') {
      // With the loop's ++c this skips three characters on a continuation, so "A\r\n B" gives
      // "AB", and two otherwise, so "A\r\n" gives "A".
      c += (c[2] == ' ' || c[2] == '\t') ? 2 : 1;
      continue;
    }
    *text += *c;
  }
}

// The component's content lines unfolded, without evolution-data-server's own X-EVOLUTION-
// properties, each component's lines and subcomponents sorted.
std::string CanonicalText(ICalComponent* component) {
  std::vector<std::string> parts;
  for (ICalProperty* property = i_cal_component_get_first_property(component, I_CAL_ANY_PROPERTY); property != nullptr;
       property = i_cal_component_get_next_property(component, I_CAL_ANY_PROPERTY)) {
    GText line(i_cal_property_as_ical_string(property));
    g_object_unref(property);
    std::string unfolded;
    AppendUnfolded(line.str().c_str(), &unfolded);
    // The prefix is checked after unfolding, so a name folded across lines is still left out.
    if (!unfolded.starts_with("X-EVOLUTION-")) parts.push_back(unfolded + "\n");
  }
  for (ICalComponent* child = i_cal_component_get_first_component(component, I_CAL_ANY_COMPONENT); child != nullptr;
       child = i_cal_component_get_next_component(component, I_CAL_ANY_COMPONENT)) {
    parts.push_back(CanonicalText(child));
    g_object_unref(child);
  }
  // Child texts sort among the property lines, so neither order in the component changes the
  // result.
  std::sort(parts.begin(), parts.end());
  const std::string kind = i_cal_component_kind_to_string(i_cal_component_isa(component));
  std::string text = "BEGIN:" + kind + "\n";
  for (const std::string& part : parts) text += part;
  return text + "END:" + kind + "\n";
}

}  // namespace

std::string Fingerprint(ICalComponent* item) {
  return GText(g_compute_checksum_for_string(G_CHECKSUM_SHA256, CanonicalText(item).c_str(), -1)).str();
}

}  // namespace eds
