// Owners of what GLib and libecal hand out, released on every path: a GObject reference
// (Owned), a string GLib allocated (GText), an error (Error, which also tells libecal's refusals
// and a server out of reach from a lost answer). evolution-data-server's store only.
#pragma once

#include <libecal/libecal.h>

#include <string>

#include "ground/display_text.h"
#include "ground/translation.h"

namespace eds {

// One reference of a GObject, dropped on every path.
template <class T>
class Owned {
 public:
  explicit Owned(T* object = nullptr) : object_(object) {}
  ~Owned() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* get() const { return object_; }
  T** out() { return &object_; }

 private:
  T* object_;
};

// A string that GLib allocated, freed on every path.
class GText {
 public:
  explicit GText(gchar* text = nullptr) : text_(text) {}
  ~GText() { g_free(text_); }
  GText(const GText&) = delete;
  GText& operator=(const GText&) = delete;
  std::string str() const { return text_ != nullptr ? text_ : ""; }
  gchar** out() { return &text_; }

 private:
  gchar* text_;
};

// A GError, freed on every path.
class Error {
 public:
  Error() = default;
  ~Error() { g_clear_error(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  GError** out() { return &error_; }
  bool is(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  // Whether the backend refused the call (an error of libecal's own domains) or the calendar's
  // server was out of reach: then the call stored nothing. Any other error (the answer lost: no
  // reply, a connection closed) may have come after the call was carried out.
  bool refusal() const {
    if (error_ == nullptr) return false;
    return error_->domain == E_CAL_CLIENT_ERROR || error_->domain == E_CLIENT_ERROR || outOfReach();
  }
  // Whether the store could not reach the calendar's server (refused connection, no route, no such
  // host, the calendar offline): then nothing of the call reached the server.
  bool outOfReach() const {
    if (error_ == nullptr) return false;
    if (error_->domain == G_RESOLVER_ERROR) return true;
    for (int code : {G_IO_ERROR_CONNECTION_REFUSED, G_IO_ERROR_HOST_NOT_FOUND, G_IO_ERROR_HOST_UNREACHABLE,
                     G_IO_ERROR_NETWORK_UNREACHABLE})
      if (is(G_IO_ERROR, code)) return true;
    return is(E_CLIENT_ERROR, E_CLIENT_ERROR_REPOSITORY_OFFLINE);
  }
  // What the store said, as one line: its controls replaced as in every line the tool prints.
  std::string text() const {
    if (error_ == nullptr || error_->message == nullptr) return Translated("no reason given");
    return DisplayLine(error_->message);
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace eds
