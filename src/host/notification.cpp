// The notification module loaded on first use and asked to show one notification.
#include "host/notification.h"

#include "ground/caption.h"
#include "ground/utf8.h"
#include "host/module_loader.h"

namespace {

constexpr char NotificationModule[] = "notify";
constexpr char ProgramIcon[] = "quillmark";  // the icon theme's name of data/quillmark.svg

}  // namespace

bool ShowNotification(const std::string& body) {
  std::string path, failure;
  auto* entry =
      reinterpret_cast<NotifierEntry*>(OpenModuleEntry(NotificationModule, NotifierEntryName, &path, &failure));
  const Notifier* notifier = entry != nullptr ? entry() : nullptr;
  if (notifier == nullptr || notifier->version != NotifierVersion) return false;
  const std::string title = ToUtf8(ProgramCaption);
  return notifier->notify(title.c_str(), ProgramIcon, title.c_str(), body.c_str(), NotificationWaitSeconds);
}
