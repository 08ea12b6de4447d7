/*
 * Checks that deferred event paths are filled once, on first use, and that copies no longer depend
 * on the entry they came from. A counting fill function shows when the entry is read, and
 * destroying the entry afterwards shows who still needs it. The second test repeats this through a
 * file event.
 */
#include "transfer/kivdt_event_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "transfer/initiator/kivdti_event_listener.h"

namespace {

using ::_kiv::driver::transfer::KivdtEventPaths;

// The fill function sees the entry as const, so the counter is mutable.
struct Entry {
    std::string name;
    mutable int fills = 0;
};

void fillFrom(const void* entry, std::string& path, std::string& sourcePath, std::string& destinationPath) {
    const Entry& e = *static_cast<const Entry*>(entry);
    ++e.fills;
    path = "n/" + e.name;
    sourcePath = "s/" + e.name;
    destinationPath = "d/" + e.name;
}

TEST(KivdtEventPaths, DeferredPathsAreTakenOnceWhenFirstAskedAndCopiesOutliveTheEntry) {
    auto entry = std::make_unique<Entry>(Entry {"a", 0});
    KivdtEventPaths paths;
    paths.defer(&fillFrom, entry.get());
    EXPECT_EQ(entry->fills, 0);
    // The entry as it is when asked, not when deferred.
    entry->name = "b";
    // The first getter fills all three strings at once; the two after it read stored values, so
    // the count stays at 1.
    EXPECT_EQ(paths.sourcePath(), "s/b");
    EXPECT_EQ(paths.path(), "n/b");
    EXPECT_EQ(paths.destinationPath(), "d/b");
    EXPECT_EQ(entry->fills, 1);

    KivdtEventPaths unasked;
    unasked.defer(&fillFrom, entry.get());
    // Copying resolves the source first, so unasked holds its own strings from here on. The
    // assignment below finds nothing left to fill, and both copies together cost one fill: 2 in
    // total.
    KivdtEventPaths kept(unasked);
    KivdtEventPaths assigned;
    assigned = unasked;
    EXPECT_EQ(entry->fills, 2);
    entry.reset();
    EXPECT_EQ(kept.path(), "n/b");
    EXPECT_EQ(assigned.destinationPath(), "d/b");
    EXPECT_EQ(unasked.sourcePath(), "s/b");

    // Set paths replace a deferred fill that was never asked for.
    Entry other {"c", 0};
    KivdtEventPaths replaced;
    replaced.defer(&fillFrom, &other);
    // set() drops the pending fill, so the entry is never read.
    replaced.set("p", "q", "r");
    EXPECT_EQ(replaced.path(), "p");
    EXPECT_EQ(replaced.sourcePath(), "q");
    EXPECT_EQ(other.fills, 0);
}

TEST(KivdtEventPaths, AFileEventKeptByAListenerHoldsItsPaths) {
    auto entry = std::make_unique<Entry>(Entry {"x", 0});
    ::_kiv::driver::transfer::initiator::KivdtiFileEvent event;
    event.setValues(1, 2, false, false, false, false, false, false, &fillFrom, entry.get(), 0, 10, 4, 0);
    // The copy must be made while the entry lives, because copying is what reads the paths.
    const ::_kiv::driver::transfer::initiator::KivdtiFileEvent kept = event;
    entry.reset();
    EXPECT_EQ(kept.getPath(), "n/x");
    EXPECT_EQ(kept.getSourcePath(), "s/x");
    EXPECT_EQ(kept.getDestinationPath(), "d/x");
    EXPECT_EQ(kept.getSequence(), 2u);
    EXPECT_EQ(kept.getSize(), 10);
    EXPECT_EQ(kept.getSizeReadOrWrittenReceived(), 4);
}

}  // namespace
