// The source an item goes to, found in evolution-data-server's registry: the default of the
// item's kind, or the one whose UID, display name as shown or untranslated display name is the
// collection's name; connected, a read-only one refused; and an item read back from it by its UID.
#pragma once

#include <string>

#include "modules/eds_call.h"

namespace eds {

// A kind of source, with the messages that name it (whole sentences, so that a translation can
// say each as its language does).
struct Kind {
  const char* extension;
  ECalClientSourceType type;
  ICalComponentKind component;
  const char* source;     // one source of the kind: "%s" its display name
  const char* noDefault;  // the registry has no default source of the kind
  const char* noSource;   // "%s": the name that matched no source, "%s": sources or noSources
  const char* sources;    // "%s": the display names of the sources there are
  const char* noSources;  // there are none
  const char* otherKind;  // "%s": the name that matched a source of the other kind
};
extern const Kind Calendar;
extern const Kind TaskList;

// The registry of sources on the session bus; null with *failure set.
ESourceRegistry* OpenRegistry(Job* job, std::string* failure);

// The source of kind that name names (empty: the default), with a reference of its own; null with
// *failure saying which sources there are, or that name is one of otherKind.
ESource* FindSource(ESourceRegistry* registry, const Kind& kind, const Kind& otherKind, const std::string& name,
                    std::string* failure);

// The source's calendar or task list, connected (where: the source as lines name it); null with
// *failure when it cannot be opened or stays read-only.
ECalClient* Connect(ESource* source, const Kind& kind, const std::string& where, Job* job, std::string* failure);

// Reads the item uid back from the calendar: true with *found, or not found (*found null);
// false when the calendar did not say.
bool ReadBack(ECalClient* calendar, const std::string& uid, Job* job, Owned<ICalComponent>* found, Error* error);

}  // namespace eds
