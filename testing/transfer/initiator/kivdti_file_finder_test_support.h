#pragma once

// A sending manager set up over a negotiated push and loaded, with the file requester's waiting
// queue, for the finder's tests: the entries the finder sends are read back from the queue.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_properties.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_file_finder.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/kivdt_output.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transport/kivt_clock.h"

namespace kivdti_finder_test {

constexpr uint8_t WITH_MODULE_CONTROL = 0x0C;  // 1.4

// What one sent entry looked like when it was taken from the waiting queue.
struct Sent {
    std::string specifier;
    std::string path;
    uint16_t abortReason = 0;
    bool directory = false, link = false, special = false, enter = false, exit = false, includes = false;
    bool resumeRequest = false;
    std::string linkTarget;
    uint32_t sourceIndex = 0;
    unsigned long directories = 0;
    // The status the listing read and the entry carries to its requests; mode 0 when it carries none.
    bool listed = false;
    uint16_t listedMode = 0;
    // The modes of the directory entries the entry carries, as its request reads them.
    std::vector<uint16_t> directoryModes;
};

// The previous run's record lines for resuming.
class RecordLines : public ::_kiv::driver::transfer::KivdTransferOutputParser {
public:
    struct Line {
        std::string result;
        std::string path;
        uint32_t sourceIndex;
    };
    std::vector<Line> lines;
    void reset() override { next_ = 0; }
    ::_kiv::driver::transfer::KivdtOutputHeader* createNextHeader() override { return nullptr; }
    ::_kiv::driver::transfer::KivdtOutputRecord* createNextRecord() override {
        if (next_ >= lines.size()) {
            return nullptr;
        }
        const Line& line = lines[next_];
        return ::_kiv::driver::transfer::KivdtOutputRecord::createInstance(
            line.result, 0, "FT", static_cast<uint32_t>(++next_), line.sourceIndex, line.path);
    }

private:
    size_t next_ = 0;
};

// Records the idle waits instead of waiting; stops the finder (its thread started) after the
// given number.
class RecordingSleeps : public ::_kiv::transport::KivtTimeSource {
public:
    std::vector<long long> sleeps;
    ::_kiv::driver::KivdRunner* stopAfter = nullptr;
    size_t limit = 3;
    int now(struct timeval* tv) override { return ::_kiv::transport::KivtTimeSource::system().now(tv); }
    void sleep(long long microseconds) override { _record(microseconds); }
    bool waitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock, long long microseconds) override {
        // The stop rings the waiting module's wakeup, whose lock this wait holds.
        lock.unlock();
        _record(microseconds);
        lock.lock();
        return false;
    }

private:
    void _record(long long microseconds) {
        sleeps.push_back(microseconds);
        if (stopAfter != nullptr && sleeps.size() >= limit) {
            stopAfter->stop();
        }
    }
};

class FinderTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        fresh();
        waiting.setCapacity(~0ULL);
    }
    // Default settings of a push to "server", no source yet.
    void fresh() {
        client = kivdti_test::Node();
        client.setDstHost("server");
        client.setDestination("/tmp");
    }

    // Negotiates the client's settings, sets the manager up and loads it. With records the
    // manager resumes from them.
    void load(RecordLines* records = nullptr, bool loaded = true) {
        finder.reset();
        manager.reset();
        sent();
        if (client.getNumberOfSources() == 0) {
            client.addSource("/etc/hostname");
        }
        sending = std::make_unique<kivdti_test::Sending>(WITH_MODULE_CONTROL);
        ASSERT_NO_FATAL_FAILURE(sending->negotiate(client));
        if (records != nullptr) {
            // The negotiated driver again, resuming from the records; the first one's adapters go
            // with it.
            delete sending->driver->getInitiator();
            delete sending->driver->getResponder();
            sending->driver.reset(kivdti_test::Sending::Driver::createInstance(
                sending->intercepter.get(), sending->peers.client.handler.get(), &sending->peers.client.properties,
                false, false, true, records));
        }
        // Relative operands and implied directories are placed in the test's directory.
        sending->session().setWorkingDirectory(tmp.path());
        adapter.setSessionDriver(&driverDouble);
        manager = std::make_unique<_kiv::driver::transfer::initiator::KivdtiManager>();
        manager->bind(&adapter);
        manager->setDataChunkGeneratorState(&generator);
        manager->setDataChunkSupplierState(&supplier);
        finder = std::make_unique<_kiv::driver::transfer::initiator::KivdtiFileFinder>(&sleeper);
        manager->setFileFinderState(&finder->getState());
        manager->setFileRequesterState(&requester);
        if (withSyncResponder) {
            manager->setFileSyncResponderState(&syncResponder);
        }
        manager->setup(sending->driver.get(), node, nullptr);
        if (loaded) {
            manager->notifyLoading();
            manager->notifyLoaded();
        }
        finder->setManager(manager.get());
        finder->setFileQueueOnWaiting(&waiting);
    }

    // Steps the finder on this thread until it ends (or the step limit) and returns its last code.
    uint8_t runToEnd(int limit = 100000) {
        uint8_t code = 0;
        for (int i = 0; i < limit; ++i) {
            code = finder->perform();
            if (code >= 127) {
                break;
            }
        }
        return code;
    }

    // The entries the finder sent, in order, taken off the waiting queue.
    std::vector<Sent> sent() {
        std::vector<Sent> out;
        while (auto* file = static_cast<_kiv::driver::transfer::initiator::KivdtiFile*>(waiting.poll())) {
            Sent s;
            s.specifier = file->getSpecifier();
            s.path = file->getPath();
            s.abortReason = file->getAbortReason();
            s.directory = file->isToPerformAsDirectory();
            s.link = file->isToPerformAsLink();
            s.special = file->isToPerformAsSpecial();
            s.enter = file->isDirectoryEnter();
            s.exit = file->isDirectoryExit();
            s.includes = file->includesSourceDirectoryNameInSpecifier();
            s.resumeRequest = file->isResumeRequest();
            s.linkTarget = file->getLinkTargetName();
            s.sourceIndex = file->getSourceIndex();
            s.directories = file->getNumberOfDirectories();
            for (unsigned long i = 0; i < s.directories; ++i) {
                auto* directory = file->getDirectory(i);
                directory->readFileAttributes();
                ::luzo::io::LuzoFileAttributes attributes;
                attributes.load(directory->getFileAttributesType(), directory->getFileAttributesPtr(),
                                directory->getFileAttributesLength());
                s.directoryModes.push_back(attributes.getMode() & 07777);
            }
            s.listed = file->hasListedStatus();
            if (s.listed) {
                file->loadListedFileAttributes(0);
                s.listedMode = file->getMode() & 07777;
            }
            out.push_back(s);
        }
        return out;
    }
    static std::vector<std::string> specifiers(const std::vector<Sent>& entries) {
        std::vector<std::string> out;
        for (const Sent& s : entries) {
            out.push_back(s.specifier);
        }
        return out;
    }
    static const Sent* find(const std::vector<Sent>& entries, const std::string& specifier) {
        for (const Sent& s : entries) {
            if (s.specifier == specifier && !s.enter && !s.exit) {
                return &s;
            }
        }
        return nullptr;
    }

    kivdti_test::Node client;
    std::unique_ptr<kivdti_test::Sending> sending;
    _kiv::driver::transfer::session::KivpSessionInitiator_ adapter {0, false, true};
    kiv_testing::KivdtInitiatorDouble driverDouble;
    _kiv::driver::transfer::KivdtModuleState generator, supplier, requester, syncResponder;
    bool withSyncResponder = false;
    _kiv::node::KivnProperties node;
    _kiv::driver::transfer::KivdtFileQueue waiting;
    std::unique_ptr<_kiv::driver::transfer::initiator::KivdtiManager> manager;
    RecordingSleeps sleeper;
    // Declared after the manager: it goes first.
    std::unique_ptr<_kiv::driver::transfer::initiator::KivdtiFileFinder> finder;
};

}  // namespace kivdti_finder_test
