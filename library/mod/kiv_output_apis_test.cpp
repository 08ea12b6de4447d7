#include "library/mod/kiv_output_apis.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using namespace ::kiv::_mod;
using ::kiv::output::parser::KivTransferOutputHeader;
using ::kiv::output::parser::KivTransferOutputRecord;
using Calls = std::vector<std::string>;
using S = const std::string&;

std::string join(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ",") + part;
    }
    return text;
}
std::string n(uint64_t value) {
    return std::to_string(value);
}
std::string ptr(const void* p) {
    return std::to_string(reinterpret_cast<uintptr_t>(p));
}

// Both sides' public listeners share these; each call is kept as "operation arguments".
template <class Base>
class CommonRecorder : public Base {
public:
    Calls calls;
    void numberOfSourcesDetermined(uint32_t count) override {
        keep("numberOfSourcesDetermined", n(count));
    }
    void sourceDetermined(uint32_t index, S host, uint16_t port, S path) override {
        keep("sourceDetermined", join({n(index), host, n(port), path}));
    }
    void destinationDetermined(S host, uint16_t port, S path) override {
        keep("destinationDetermined", join({host, n(port), path}));
    }
    void fileCompleted(uint32_t index, uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier,
                       S link, bool enter, bool exit, int64_t size, int64_t resume, int64_t written, bool directory,
                       bool asLink, bool device, bool special, uint16_t mode, uint32_t uid, uint32_t gid, int64_t mtime,
                       const unsigned char* checksum, unsigned short checksumLength,
                       unsigned char* itemChanges) override {
        keep("fileCompleted",
             join({n(index),      n(sequence),       result,          n(reason), path,      normalized, specifier,
                   link,          n(enter),          n(exit),         n(size),   n(resume), n(written), n(directory),
                   n(asLink),     n(device),         n(special),      n(mode),   n(uid),    n(gid),     n(mtime),
                   ptr(checksum), n(checksumLength), ptr(itemChanges)}));
    }
    void fileRejected(uint32_t index, uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier,
                      S link, bool enter, bool exit) override {
        keep("fileRejected",
             join({n(index), n(sequence), result, n(reason), path, normalized, specifier, link, n(enter), n(exit)}));
    }
    void fileError(uint32_t index, uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier,
                   S link, bool enter, bool exit) override {
        keep("fileError",
             join({n(index), n(sequence), result, n(reason), path, normalized, specifier, link, n(enter), n(exit)}));
    }
    void fileWaiting(uint32_t index, uint32_t sequence, S result, S path, S normalized, S specifier, bool enter,
                     bool exit) override {
        keep("fileWaiting", join({n(index), n(sequence), result, path, normalized, specifier, n(enter), n(exit)}));
    }
    void fileTransfer(uint32_t index, uint32_t sequence, S result, S path, S normalized, S specifier, bool enter,
                      bool exit) override {
        keep("fileTransfer", join({n(index), n(sequence), result, path, normalized, specifier, n(enter), n(exit)}));
    }
    void fileOmitted(uint64_t count) override {
        keep("fileOmitted", n(count));
    }

protected:
    void keep(const char* operation, const std::string& arguments) {
        calls.push_back(operation + (" " + arguments));
    }
};

class InitiatorRecorder : public CommonRecorder<::kiv::output::KivTransferInitiatorOutputListener> {
public:
    void syncFileCompleted(uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier, bool fixed,
                           uint32_t fixedIndex) override {
        keep("syncFileCompleted",
             join({n(sequence), result, n(reason), path, normalized, specifier, n(fixed), n(fixedIndex)}));
    }
    void syncFileRejected(uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier, bool fixed,
                          uint32_t fixedIndex) override {
        keep("syncFileRejected",
             join({n(sequence), result, n(reason), path, normalized, specifier, n(fixed), n(fixedIndex)}));
    }
    void syncFileError(uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier, bool fixed,
                       uint32_t fixedIndex) override {
        keep("syncFileError",
             join({n(sequence), result, n(reason), path, normalized, specifier, n(fixed), n(fixedIndex)}));
    }
};

class ResponderRecorder : public CommonRecorder<::kiv::output::KivTransferResponderOutputListener> {
public:
    void syncFileCompleted(uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier,
                           bool deleted) override {
        keep("syncFileCompleted", join({n(sequence), result, n(reason), path, normalized, specifier, n(deleted)}));
    }
    void syncFileRejected(uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier) override {
        keep("syncFileRejected", join({n(sequence), result, n(reason), path, normalized, specifier}));
    }
    void syncFileError(uint32_t sequence, S result, uint16_t reason, S path, S normalized, S specifier) override {
        keep("syncFileError", join({n(sequence), result, n(reason), path, normalized, specifier}));
    }
};

const unsigned char CHECKSUM[4] = {1, 2, 3, 4};
unsigned char itemChanges[16];

// The per-file rows both sides share, raised with the two record-code flags given.
template <class Adapter>
std::vector<std::pair<std::function<void(Adapter&)>, std::string>> fileRows(bool enter, bool exit) {
    const std::string flags = n(enter) + "," + n(exit);
    return {
        {[=](Adapter& a) {
             a.onFileCompleted(1, 2, "OK", 0, "p", "np", "sp", "lt", enter, exit, 10, 4, 6, true, false, true, false,
                               0644, 501, 20, 1700000000, CHECKSUM, 4, itemChanges);
         },
         "fileCompleted 1,2,OK,0,p,np,sp,lt," + flags + ",10,4,6,1,0,1,0,420,501,20,1700000000," + ptr(CHECKSUM) +
             ",4," + ptr(itemChanges)},
        {[=](Adapter& a) { a.onFileRejected(1, 3, "SKIP", 0x11, "p", "np", "sp", "lt", enter, exit); },
         "fileRejected 1,3,SKIP,17,p,np,sp,lt," + flags},
        {[=](Adapter& a) { a.onFileError(1, 4, "ERR", 0x8001, "p", "np", "sp", "lt", enter, exit); },
         "fileError 1,4,ERR,32769,p,np,sp,lt," + flags},
        {[=](Adapter& a) { a.onFileWaiting(2, 5, "WAIT", "p", "np", "sp", enter, exit); },
         "fileWaiting 2,5,WAIT,p,np,sp," + flags},
        {[=](Adapter& a) { a.onFileTransfer(2, 6, "XFER", "p", "np", "sp", enter, exit); },
         "fileTransfer 2,6,XFER,p,np,sp," + flags},
    };
}

template <class Adapter, class Recorder>
void checkRows(const std::vector<std::pair<std::function<void(Adapter&)>, std::string>>& rows) {
    for (const auto& [raise, expected] : rows) {
        Recorder recorder;
        std::unique_ptr<Adapter> adapter(Adapter::createInstance(&recorder));
        raise(*adapter);
        EXPECT_EQ(recorder.calls, expected.empty() ? Calls{} : Calls{expected}) << expected;
        std::unique_ptr<Adapter> none(Adapter::createInstance(nullptr));
        raise(*none);
    }
}

TEST(KivdiTransferOutputListenerAPITest, TransferAndSyncRecordsReachThePublicListenerUnchanged) {
    using A = KivdiTransferOutputListenerAPI;
    std::vector<std::pair<std::function<void(A&)>, std::string>> rows = {
        {[](A& a) { a.onNumberOfSourcesDetermined(3); }, "numberOfSourcesDetermined 3"},
        {[](A& a) { a.onSourceDetermined(1, "h", 874, "/src"); }, "sourceDetermined 1,h,874,/src"},
        {[](A& a) { a.onDestinationDetermined("d", 875, "/dst"); }, "destinationDetermined d,875,/dst"},
        {[](A& a) { a.onFileOmitted(12); }, "fileOmitted 12"},
        {[](A& a) { a.onSyncFileCompleted(7, "DEL", 0, "p", "np", "sp", true, 2); },
         "syncFileCompleted 7,DEL,0,p,np,sp,1,2"},
        {[](A& a) { a.onSyncFileRejected(8, "KEEP", 1, "p", "np", "sp", false, 0); },
         "syncFileRejected 8,KEEP,1,p,np,sp,0,0"},
        {[](A& a) { a.onSyncFileError(9, "ERR", 0x8002, "p", "np", "sp", true, 1); },
         "syncFileError 9,ERR,32770,p,np,sp,1,1"},
        {[](A& a) { a.onFilesListed(); }, ""},
        {[](A& a) { a.onFinished(true, 0); }, ""},
        {[](A& a) { a.onFileDeleting(1, 2, "p", "np", "sp", 0); }, ""},
        {[](A& a) { a.onFileAccepted(1, 2, "p", "np", "sp", false, false, false, false, false, false, 1, 0); }, ""},
        {[](A& a) { a.onFileReadFinished(1, 2, "p", "np", "sp", false, false); }, ""},
        {[](A& a) { a.onFileWriteStarted(1, 2, "p", "np", "sp", 1, 0, 0644, 1, 1, 0); }, ""},
        {[](A& a) { a.onFileWritePerformed(1, 2, "p", "np", "sp", 1, 0, 1, 1); }, ""},
        {[](A& a) { a.onFileWriteFinished(1, 2, "p", "np", "sp", 1, 0, 1); }, ""},
    };
    for (auto& row : fileRows<A>(false, false)) {
        rows.push_back(row);
    }
    // Deletion records ("DE", "DX") reach nothing.
    for (bool enter : {true, false}) {
        for (auto& row : fileRows<A>(enter, !enter)) {
            rows.emplace_back(row.first, "");
        }
    }
    checkRows<A, InitiatorRecorder>(rows);
}

TEST(KivdrTransferOutputListenerAPITest, TransferAndSyncRecordsReachThePublicListenerUnchanged) {
    using A = KivdrTransferOutputListenerAPI;
    std::vector<std::pair<std::function<void(A&)>, std::string>> rows = {
        {[](A& a) { a.onNumberOfSourcesDetermined(1); }, "numberOfSourcesDetermined 1"},
        {[](A& a) { a.onSourceDetermined(0, "", 0, "/src"); }, "sourceDetermined 0,,0,/src"},
        {[](A& a) { a.onDestinationDetermined("d", 1, "/dst"); }, "destinationDetermined d,1,/dst"},
        {[](A& a) { a.onFileOmitted(0); }, "fileOmitted 0"},
        {[](A& a) { a.onSyncFileCompleted(7, "DEL", 0, "p", "np", "sp", true); },
         "syncFileCompleted 7,DEL,0,p,np,sp,1"},
        {[](A& a) { a.onSyncFileRejected(8, "KEEP", 1, "p", "np", "sp"); }, "syncFileRejected 8,KEEP,1,p,np,sp"},
        {[](A& a) { a.onSyncFileError(9, "ERR", 2, "p", "np", "sp"); }, "syncFileError 9,ERR,2,p,np,sp"},
        {[](A& a) { a.onFilesListed(); }, ""},
        {[](A& a) { a.onFinished(false, 0x8001); }, ""},
        {[](A& a) { a.onFileDeleting(1, 2, "p", "np", "sp", 0); }, ""},
        {[](A& a) { a.onFileAccepted(1, 2, "p", "np", "sp", false, false, false, false, false, false, 1, 0); }, ""},
        {[](A& a) { a.onFileWriteStarted(1, 2, "p", "np", "sp", 1, 0, 0644, 1, 1, 0); }, ""},
        {[](A& a) { a.onFileWritePerformed(1, 2, "p", "np", "sp", 1, 0, 1, 1); }, ""},
        {[](A& a) { a.onFileWriteFinished(1, 2, "p", "np", "sp", false, false, 1, 0, 1); }, ""},
        {[](A& a) { a.onConflictedFileDeletedOnSync(1, 2, "p"); }, ""},
    };
    for (auto& row : fileRows<A>(false, false)) {
        rows.push_back(row);
    }
    for (bool enter : {true, false}) {
        for (auto& row : fileRows<A>(enter, !enter)) {
            rows.emplace_back(row.first, "");
        }
    }
    checkRows<A, ResponderRecorder>(rows);
}

// Hands out what it was given, once, and counts the resets.
class ListParser : public ::kiv::output::parser::KivTransferOutputParser {
public:
    std::deque<KivTransferOutputHeader*> headers;
    std::deque<KivTransferOutputRecord*> records;
    int resets = 0;
    ~ListParser() override {
        for (auto* header : headers) {
            delete header;
        }
        for (auto* record : records) {
            delete record;
        }
    }
    void reset() override {
        ++resets;
    }
    KivTransferOutputHeader* createNextHeader() override {
        return take(headers);
    }
    KivTransferOutputRecord* createNextRecord() override {
        return take(records);
    }

private:
    template <class T>
    static T* take(std::deque<T*>& list) {
        if (list.empty()) {
            return nullptr;
        }
        T* next = list.front();
        list.pop_front();
        return next;
    }
};

TEST(KivdTransferOutputParserAPITest, PublicHeadersAndRecordsBecomeTheEnginesAndAreDeleted) {
    ListParser parser;
    parser.headers.push_back(KivTransferOutputHeader::createInstance(1, "h:874:/src", 2));
    parser.headers.push_back(KivTransferOutputHeader::createInstance(2, "/dst", 0));
    parser.records.push_back(KivTransferOutputRecord::createInstance("OK", 0x0010, "FT", 0xABCD, 1, "a/b"));
    std::unique_ptr<KivdTransferOutputParserAPI> adapter(KivdTransferOutputParserAPI::createInstance(&parser));

    adapter->reset();
    EXPECT_EQ(parser.resets, 1);
    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputHeader> source(adapter->createNextHeader());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getType(), 1);
    EXPECT_EQ(source->getIndex(), 2u);
    EXPECT_EQ(source->getValue(), "h:874:/src");
    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputHeader> destination(adapter->createNextHeader());
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->getType(), 2);
    EXPECT_EQ(adapter->createNextHeader(), nullptr);

    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputRecord> record(adapter->createNextRecord());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getResult(), "OK");
    EXPECT_EQ(record->getReason(), 0x0010);
    EXPECT_EQ(record->getOperationType(), "FT");
    EXPECT_EQ(record->getSequence(), 0xABCDu);
    EXPECT_EQ(record->getSourceIndex(), 1u);
    EXPECT_EQ(record->getPath(), "a/b");
    EXPECT_EQ(adapter->createNextRecord(), nullptr);

    // A header the engine refuses is still deleted (the sanitizer sees a leak otherwise).
    parser.headers.push_back(KivTransferOutputHeader::createInstance(9, "?", 0));
    EXPECT_THROW(adapter->createNextHeader(), ::luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivdTransferOutputParserAPITest, EmptyPublicParserGivesAnEmptyPreviousRun) {
    ListParser parser;
    std::unique_ptr<KivdTransferOutputParserAPI> adapter(KivdTransferOutputParserAPI::createInstance(&parser));
    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputRecordFinder> finder(
        ::_kiv::driver::transfer::KivdtOutputRecordFinder::createInstance(adapter.get()));
    EXPECT_EQ(finder->find("a/b", 0), nullptr);
    EXPECT_GE(parser.resets, 1);
}

TEST(KivdTransferOutputParserAPITest, WithoutAParserEveryOperationIsAnIllegalState) {
    std::unique_ptr<KivdTransferOutputParserAPI> adapter(KivdTransferOutputParserAPI::createInstance(nullptr));
    const std::vector<std::function<void()>> operations = {
        [&] { adapter->reset(); },
        [&] { delete adapter->createNextHeader(); },
        [&] { delete adapter->createNextRecord(); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "went through without a parser";
        } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
            EXPECT_EQ(e.getClazzName(), "kiv::_mod::KivdTransferOutputParserAPI");
        }
    }
}

TEST(KivTransferOutputHeaderTest, PathDescriptionAndValues) {
    struct Row {
        std::string host;
        uint16_t port;
        std::string path;
        std::string description;
    };
    for (const Row& row : {Row{"h", 874, "/data", "h:874:/data"}, Row{"h", 874, "", "h:874"},
                           Row{"", 874, "/data", "/data"}, Row{"", 0, "", ""}, Row{"::1", 0, "x", "::1:0:x"}}) {
        EXPECT_EQ(KivTransferOutputHeader::getPathDescription(row.host, row.port, row.path), row.description);
    }
    std::unique_ptr<KivTransferOutputHeader> header(KivTransferOutputHeader::createInstance(3, "v", 4));
    EXPECT_EQ(header->getType(), 3);
    EXPECT_EQ(header->getIndex(), 4u);
    EXPECT_EQ(header->getValue(), "v");
    KivTransferOutputHeader byConstructor(1, 2, "w");
    EXPECT_EQ(byConstructor.getIndex(), 2u);
    EXPECT_EQ(byConstructor.getValue(), "w");
}

}  // namespace
