// akonadi-items: what Akonadi holds, read through its client library independently of the store
// module, for tests/e2e/akonadi_test.sh; and items edited or removed as another program would.
//
//   akonadi-items collections     one line per collection that takes events or to-dos, by id:
//                                 "ID WRITABLE ITEMS NAME" (WRITABLE: yes or no)
//   akonadi-items item UID        the item whose UID is UID as KCalendarCore writes it, in a VCALENDAR
//   akonadi-items where UID       its collection's and its own Akonadi id: "COLLECTION/ITEM"
//   akonadi-items edit UID TEXT   gives the item the summary TEXT (as a calendar program would)
//   akonadi-items remove UID      removes the item
//
// Exit status: 0 done, 1 no such item, 2 usage, 3 Akonadi failed or did not answer within 30 s.
#include <Akonadi/Collection>
#include <Akonadi/CollectionFetchJob>
#include <Akonadi/CollectionFetchScope>
#include <Akonadi/Item>
#include <Akonadi/ItemDeleteJob>
#include <Akonadi/ItemFetchJob>
#include <Akonadi/ItemFetchScope>
#include <Akonadi/ItemModifyJob>
#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/Incidence>
#include <KCalendarCore/Todo>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int BoundMilliseconds = 30000;

using Akonadi::Collection;
using Akonadi::Item;
using KCalendarCore::Incidence;

// Runs job to its end; exits with status 3 when it fails or does not end within the bound.
void Run(KJob* job) {
  QEventLoop loop;
  bool ended = false;
  QObject::connect(job, &KJob::result, &loop, [&] {
    ended = true;
    loop.quit();
  });
  QTimer::singleShot(BoundMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  if (!ended || job->error() != 0) {
    std::fprintf(stderr, "akonadi-items: %s\n", ended ? qPrintable(job->errorString()) : "no answer");
    std::exit(3);
  }
}

Collection::List Collections() {
  auto* fetch = new Akonadi::CollectionFetchJob(Collection::root(), Akonadi::CollectionFetchJob::Recursive);
  fetch->fetchScope().setContentMimeTypes({KCalendarCore::Event::eventMimeType(), KCalendarCore::Todo::todoMimeType()});
  fetch->fetchScope().setListFilter(Akonadi::CollectionFetchScope::NoFilter);
  Run(fetch);
  Collection::List found;
  for (const Collection& collection : fetch->collections())
    if (!collection.isVirtual() && collection.contentMimeTypes().contains(KCalendarCore::Event::eventMimeType()))
      found.push_back(collection);
  std::sort(found.begin(), found.end(), [](const Collection& a, const Collection& b) { return a.id() < b.id(); });
  return found;
}

Item::List Items(const Collection& collection) {
  auto* fetch = new Akonadi::ItemFetchJob(collection);
  fetch->fetchScope().fetchFullPayload();
  Run(fetch);
  return fetch->items();
}

// The item whose incidence has the UID, and its collection's id; exits with status 1 when there is
// none.
Item Find(const char* uid, Collection::Id* in = nullptr) {
  for (const Collection& collection : Collections())
    for (const Item& item : Items(collection))
      if (item.hasPayload<Incidence::Ptr>() && item.payload<Incidence::Ptr>()->uid() == QLatin1String(uid)) {
        if (in != nullptr) *in = collection.id();
        return item;
      }
  std::fprintf(stderr, "akonadi-items: no item %s\n", uid);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  const auto command = [&](const char* name, int arguments) {
    return argc == 2 + arguments && std::strcmp(argv[1], name) == 0;
  };
  if (command("collections", 0)) {
    for (const Collection& collection : Collections())
      std::printf("%lld %s %d %s\n", static_cast<long long>(collection.id()),
                  (collection.rights() & Collection::CanCreateItem) != 0 ? "yes" : "no",
                  static_cast<int>(Items(collection).size()), qPrintable(collection.displayName()));
  } else if (command("item", 1)) {
    KCalendarCore::ICalFormat format;
    std::printf("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n%sEND:VCALENDAR\r\n",
                qPrintable(format.toString(Find(argv[2]).payload<Incidence::Ptr>())));
  } else if (command("where", 1)) {
    Collection::Id collection = -1;
    const Item item = Find(argv[2], &collection);
    std::printf("%lld/%lld\n", static_cast<long long>(collection), static_cast<long long>(item.id()));
  } else if (command("edit", 2)) {
    Item item = Find(argv[2]);
    const Incidence::Ptr incidence = item.payload<Incidence::Ptr>();
    incidence->setSummary(QString::fromUtf8(argv[3]));
    item.setPayload<Incidence::Ptr>(incidence);
    Run(new Akonadi::ItemModifyJob(item));
  } else if (command("remove", 1)) {
    Run(new Akonadi::ItemDeleteJob(Find(argv[2])));
  } else {
    std::fputs("usage: akonadi-items collections | item UID | where UID | edit UID TEXT | remove UID\n", stderr);
    return 2;
  }
  return 0;
}
