#include "protocol/messages/kivp_multiple_file_request_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_length_kept.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpMultipleFileRequestMessage;
using _kiv::proto::msg::_struct::KivpStructException;
using Bytes = std::vector<uint8_t>;
using Message = KivpMultipleFileRequestMessage;

const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
std::string str(const uint8_t* p, size_t n) {
    return p == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(p), n);
}

Bytes sent(Message& message) {
    kiv_testing::KivpMemoryFilter memory;
    message.s_send(memory.filter.get());
    return memory.stage->sent;
}

// Reads a header and the message around it, as the receiving transport does.
std::unique_ptr<Message> received(const Bytes& wire, size_t cutAt = SIZE_MAX) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(wire, cutAt);
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_TRUE(header->isMultipleFileRequest());
    std::unique_ptr<Message> message(Message::createInstance(header.release()));
    message->s_recv(memory.filter.get());
    message->s_recv(memory.filter.get());  // the payload is read once
    EXPECT_EQ(memory.stage->position, wire.size());
    return message;
}

// The first-body id and the next-body ids of every body after the 8-byte fixed part.
std::vector<uint8_t> payloadIds(const Bytes& wire, size_t headerLength = 12) {
    std::vector<uint8_t> ids = {wire.at(headerLength)};
    for (size_t at = headerLength + 8; at + 4 <= wire.size();) {
        ids.push_back(wire[at]);
        const size_t length = ((wire[at + 2] << 8) | wire[at + 3]) * 8u;
        if (length == 0) {
            break;
        }
        at += length;
    }
    return ids;
}

template <class Call>
std::string messageFailure(Call call) {
    try {
        call();
    } catch (const KivpMessageException& e) {
        return e.getMessage();
    }
    return "<none>";
}

// A pre-confirm with source index and transfer flags, then a confirm.
std::unique_ptr<Message> twoEntries() {
    std::unique_ptr<Message> message(Message::createInstance());
    message->setFileSequence(11);
    message->setSourceIndex(3);
    message->setFileRequestType(1);
    message->setPath('/', 5, text("a/b.c"), true, false, false, true);
    message->setFileLength(1000);
    message->setLastModified(1700000000);
    message->setFileAttributes(1, 4, text("ATTR"));
    message->setTransferFileRequestExtraOptionsFlags(0x2000);
    message->fixExtraOptions();
    message->fixFileRequest();
    message->setFileSequence(12);
    message->setFileRequestType(2);
    message->setFileLength(24);
    const Bytes digest(16, 0x77);
    message->setDigest(3, 15, digest.data());
    message->fixFileRequest();
    return message;
}

TEST(KivpMultipleFileRequestMessageTest, TwoEntriesRoundTrip) {
    auto message = twoEntries();
    EXPECT_EQ(message->getNumberOfFileRequests(), 2u);
    EXPECT_EQ(message->_lengthInFile(), 1024u);
    const uint32_t total = message->_fix2send();
    const Bytes wire = sent(*message);
    EXPECT_EQ(wire.size(), total);
    EXPECT_EQ(message->_length(), total);
    EXPECT_EQ(((wire[6] << 8) | wire[7]), static_cast<int>(total));
    EXPECT_EQ(wire[4], 0xC2);
    EXPECT_EQ(Bytes(wire.begin() + 13, wire.begin() + 20), Bytes(7, 0));
    EXPECT_EQ(payloadIds(wire), (std::vector<uint8_t>{0x44, 0x4E, 0x42, 0x58, 0x44, 0x42, 0x00}));

    auto back = received(wire);
    ASSERT_EQ(back->getNumberOfFileRequests(), 2u);
    back->resetIterator();
    message->resetIterator();
    for (int entry = 0; entry < 2; ++entry) {
        ASSERT_TRUE(back->hasNext());
        back->next();
        message->next();
        EXPECT_EQ(back->getFileSequence(), message->getFileSequence());
        EXPECT_EQ(back->hasSourceIndex(), message->hasSourceIndex());
        EXPECT_EQ(back->getSourceIndex(), message->getSourceIndex());
        EXPECT_EQ(back->isFileRequestType(1), message->isFileRequestType(1));
        EXPECT_EQ(back->isFileRequestType(2), message->isFileRequestType(2));
        EXPECT_EQ(str(back->getPathPtr(), back->getPathLength()), str(message->getPathPtr(), message->getPathLength()));
        EXPECT_EQ(back->getPathSeparator(), message->getPathSeparator());
        EXPECT_EQ(back->isPathIndicateFile(), message->isPathIndicateFile());
        EXPECT_EQ(back->isPathIndicateRelative(), message->isPathIndicateRelative());
        EXPECT_EQ(back->hasFileLength(), message->hasFileLength());
        EXPECT_EQ(back->getFileLength(), message->getFileLength());
        EXPECT_EQ(back->hasLastModified(), message->hasLastModified());
        EXPECT_EQ(back->getLastModified(), message->getLastModified());
        EXPECT_EQ(back->getFileAttributesType(), message->getFileAttributesType());
        EXPECT_EQ(str(back->getFileAttributesPtr(), back->getFileAttributesLength()),
                  str(message->getFileAttributesPtr(), message->getFileAttributesLength()));
        EXPECT_EQ(back->getDigestAlgorithm(), message->getDigestAlgorithm());
        EXPECT_EQ(str(back->getDigestPtr(), back->getDigestLengthInBytes()),
                  str(message->getDigestPtr(), message->getDigestLengthInBytes()));
        back->resetExtraOptionsIterator();
        message->resetExtraOptionsIterator();
        EXPECT_EQ(back->hasNextExtraOptions(), message->hasNextExtraOptions());
        if (message->hasNextExtraOptions()) {
            back->nextExtraOptions();
            message->nextExtraOptions();
            EXPECT_TRUE(back->hasTransferFileRequestExtraOptionsFlags(0x2000));
            EXPECT_FALSE(back->hasTransferFileRequestExtraOptionsFlags(0x8000));
        }
    }
    EXPECT_FALSE(back->hasNext());
    EXPECT_EQ(messageFailure([&] { back->next(); }), "Already reached to the end of the iterator.");
    EXPECT_EQ(back->getFileSequence(), 12u);  // the failed next() changed nothing
    EXPECT_EQ(back->_lengthInFile(), 1024u);
}

TEST(KivpMultipleFileRequestMessageTest, EmptyMessage) {
    std::unique_ptr<Message> message(Message::createInstance());
    EXPECT_EQ(message->_fix2send(), 20u);
    const Bytes wire = sent(*message);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()), Bytes(8, 0));
    auto back = received(wire);
    back->resetIterator();
    EXPECT_FALSE(back->hasNext());
    EXPECT_EQ(messageFailure([&] { back->next(); }), "Already reached to the end of the iterator.");
    EXPECT_EQ(back->getNumberOfFileRequests(), 0u);
}

TEST(KivpMultipleFileRequestMessageTest, ThreeEntriesChainThroughTheirIndicators) {
    std::unique_ptr<Message> message(Message::createInstance());
    for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
        message->setFileSequence(sequence);
        message->setChangeFileAttributesRequestType(1);
        message->fixFileRequest();
    }
    message->_fix2send();
    EXPECT_EQ(payloadIds(sent(*message)), (std::vector<uint8_t>{0x44, 0x56, 0x44, 0x56, 0x44, 0x56, 0x00}));
}

TEST(KivpMultipleFileRequestMessageTest, CurrentEntryLifecycle) {
    std::unique_ptr<Message> message(Message::createInstance());
    EXPECT_FALSE(message->hasFileRequest());
    EXPECT_EQ(message->getFileSequence(), 0u);
    EXPECT_EQ(message->getPathPtr(), nullptr);
    EXPECT_FALSE(message->isPathIndicateFile());
    EXPECT_EQ(message->getFileStatDeleteResultReason(), 0);
    EXPECT_EQ(message->getNumberOfDirectoryRequests(), 0u);
    const uint32_t empty = message->_length();
    message->fixFileRequest();  // nothing current: nothing changes
    EXPECT_EQ(message->getNumberOfFileRequests(), 0u);
    EXPECT_EQ(message->_length(), empty);

    message->setRenameFileRequestType(1);
    EXPECT_TRUE(message->hasFileRequest());
    EXPECT_EQ(message->getNumberOfFileRequests(), 0u);
    EXPECT_EQ(message->_length(), empty);  // not counted until appended
    message->fixFileRequest();
    EXPECT_FALSE(message->hasFileRequest());
    EXPECT_EQ(message->getNumberOfFileRequests(), 1u);
    EXPECT_EQ(message->_length(), empty + 8 + 16);
    EXPECT_EQ(message->_lengthInFile(), 0u);

    // An entry reached through the cursor is not appended again.
    message->resetIterator();
    message->next();
    message->fixFileRequest();
    EXPECT_EQ(message->getNumberOfFileRequests(), 1u);

    // The inert message-level flags of the single form.
    message->setFlags(0xFF);
    message->setModeFlags(0xFF);
    EXPECT_FALSE(message->hasFlags(0x01));
    EXPECT_FALSE(message->hasModeFlags(0x01));
    EXPECT_EQ(message->getModeFlagsCopy(), 0);
}

TEST(KivpMultipleFileRequestMessageTest, SummedFileLengthCountsEachEntryOnce) {
    std::unique_ptr<Message> message(Message::createInstance());
    message->setFileLength(100);
    message->fixFileRequest();
    EXPECT_EQ(message->_lengthInFile(), 100u);
    message->setFileLength(20);
    message->fixFileRequest();
    EXPECT_EQ(message->_lengthInFile(), 120u);
    // Fixing an entry reached through the cursor, even after changing it, keeps one count each.
    message->resetIterator();
    message->next();
    message->setFileLength(300);
    message->fixFileRequest();
    EXPECT_EQ(message->_lengthInFile(), 320u);
    message->_reset_length_in_file_cache();
    message->setFileLength(5);
    message->fixFileRequest();
    EXPECT_EQ(message->_lengthInFile(), 325u);
    // Entries of no length first (directories, links): their sum of 0 is kept and grows.
    std::unique_ptr<Message> empties(Message::createInstance());
    for (uint64_t length : {0, 0, 0, 40, 0, 2}) {
        empties->setFileLength(length);
        empties->fixFileRequest();
        EXPECT_LE(empties->_lengthInFile(), 42u);
    }
    EXPECT_EQ(empties->_lengthInFile(), 42u);
}

TEST(KivpMultipleFileRequestMessageTest, TheLengthKeptWhileEntriesAreAddedIsTheLengthCountedAfresh) {
    std::unique_ptr<Message> message(Message::createInstance());
    auto recounted = [&message] { return kiv_testing::keptLengthCountedAfresh(*message); };
    uint32_t previous = recounted();
    for (uint32_t sequence = 1; sequence <= 12; ++sequence) {
        SCOPED_TRACE(sequence);
        const Bytes path(sequence * 7, 'p');
        message->setFileSequence(sequence);
        message->setFileRequestType(1);
        message->setPath('/', static_cast<uint16_t>(path.size()), path.data(), sequence % 2 == 0, false, true, true);
        if (sequence % 3 == 0) {
            message->setTransferFileRequestExtraOptionsFlags(0x8000);
            message->fixExtraOptions();
        }
        if (sequence % 4 == 0) {
            message->setDirectoryRequestPath(3, reinterpret_cast<const uint8_t*>("d/e"));
            message->fixDirectoryRequest();
        }
        message->fixFileRequest();
        const uint32_t now = recounted();
        EXPECT_GT(now, previous);
        previous = now;
    }
    // An entry fixed again after a change is counted afresh too.
    message->resetIterator();
    message->next();
    const Bytes longer(400, 'q');
    message->setPath('/', static_cast<uint16_t>(longer.size()), longer.data(), true, false, true, true);
    message->fixFileRequest();
    EXPECT_GT(recounted(), previous);
}

TEST(KivpMultipleFileRequestMessageTest, TransferFlagsCreateEntryAndExtraOptions) {
    std::unique_ptr<Message> message(Message::createInstance());
    message->setTransferFileRequestExtraOptionsFlags(0x8000);
    EXPECT_TRUE(message->hasFileRequest());
    EXPECT_TRUE(message->hasTransferFileRequestExtraOptions());
    EXPECT_TRUE(message->hasTransferFileRequestExtraOptionsFlags(0x8000));
    message->clearTransferFileRequestExtraOptionsFlags(0x8000);
    EXPECT_FALSE(message->hasTransferFileRequestExtraOptionsFlags(0x8000));
    message->setTransferFileRequestExtraOptionsFlags(0x4000);
    message->setFileRequestType(1);
    message->fixExtraOptions();
    EXPECT_FALSE(message->hasTransferFileRequestExtraOptions());
    message->fixFileRequest();
    message->_fix2send();
    auto back = received(sent(*message));
    back->resetIterator();
    back->next();
    back->resetExtraOptionsIterator();
    back->nextExtraOptions();
    EXPECT_TRUE(back->hasTransferFileRequestExtraOptionsFlags(0x4000));
    EXPECT_THROW(back->nextExtraOptions(), KivpStructException);
    try {
        back->nextDirectoryRequest();
        ADD_FAILURE() << "no exception";
    } catch (const KivpMessageException& e) {
        EXPECT_NE(dynamic_cast<const KivpStructException*>(&e.getCause()), nullptr);
    }
}

// One entry of the round-trip table: what the builder sets, and so what both the built and the
// received message must give back.
struct TableEntry {
    uint32_t sequence = 0;
    uint8_t type = 1;
    bool hasPath = false;
    std::string path;
    bool isDirectory = false;
    bool hasSource = false;
    uint32_t source = 0;
    std::string attributes;
    bool hasLength = false;
    uint64_t length = 0;
    bool hasTime = false;
    int64_t time = 0;
    bool hasLink = false;
    std::string link;
    std::string digest;
    bool resume = false;
    std::vector<std::string> directories;
    uint16_t extra = 0;
    uint16_t abort = 0;
};

void build(Message& message, const TableEntry& entry) {
    message.setFileSequence(entry.sequence);
    if (entry.hasSource) {
        message.setSourceIndex(entry.source);
    }
    message.setFileRequestType(entry.type);
    if (entry.hasPath) {
        message.setPath('/', static_cast<uint16_t>(entry.path.size()), text(entry.path.c_str()), !entry.isDirectory,
                        entry.isDirectory, false, true);
    }
    if (!entry.attributes.empty()) {
        message.setFileAttributes(1, static_cast<uint16_t>(entry.attributes.size()), text(entry.attributes.c_str()));
    }
    if (entry.hasLength) {
        message.setFileLength(entry.length);
    }
    if (entry.hasTime) {
        message.setLastModified(entry.time);
    }
    if (entry.hasLink) {
        message.setLinkTargetName(static_cast<uint16_t>(entry.link.size()), text(entry.link.c_str()));
    }
    if (!entry.digest.empty()) {
        message.setDigest(3, static_cast<uint8_t>(entry.digest.size() - 1), text(entry.digest.c_str()));
    }
    if (entry.resume) {
        message.setResumeRequestFlags(0x80);
    }
    for (const std::string& directory : entry.directories) {
        message.setDirectoryRequestFlags(0x80);
        message.setDirectoryRequestFileAttributes(1, 3, text("DIR"));
        message.setDirectoryRequestPath(static_cast<uint16_t>(directory.size()), text(directory.c_str()));
        message.fixDirectoryRequest();
    }
    if (entry.extra != 0) {
        message.setTransferFileRequestExtraOptionsFlags(entry.extra);
        message.fixExtraOptions();
    }
    if (entry.abort != 0) {
        message.setFileAbortReason(entry.abort);
    }
    message.fixFileRequest();
}

void expectEntry(Message& message, const TableEntry& entry, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(message.getFileSequence(), entry.sequence);
    EXPECT_EQ(message.hasSourceIndex(), entry.hasSource);
    EXPECT_EQ(message.getSourceIndex(), entry.source);
    EXPECT_TRUE(message.isFileRequestType(entry.type));
    EXPECT_EQ(str(message.getPathPtr(), message.getPathLength()), entry.path.empty() ? "<null>" : entry.path);
    EXPECT_EQ(message.getPathSeparator(), entry.hasPath ? '/' : 0);
    EXPECT_EQ(message.isPathIndicateFile(), entry.hasPath && !entry.isDirectory);
    EXPECT_EQ(message.isPathIndicateDirectory(), entry.isDirectory);
    EXPECT_EQ(str(message.getFileAttributesPtr(), message.getFileAttributesLength()),
              entry.attributes.empty() ? "<null>" : entry.attributes);
    EXPECT_EQ(message.hasFileLength(), entry.hasLength);
    EXPECT_EQ(message.getFileLength(), entry.length);
    EXPECT_EQ(message.hasLastModified(), entry.hasTime);
    EXPECT_EQ(message.getLastModified(), entry.time);
    EXPECT_EQ(message.isPathIndicateLink(), entry.hasLink);
    EXPECT_EQ(str(message.getLinkTargetNamePtr(), message.getLinkTargetNameLength()),
              entry.link.empty() ? "<null>" : entry.link);
    if (!entry.digest.empty()) {
        EXPECT_EQ(str(message.getDigestPtr(), message.getDigestLengthInBytes()), entry.digest);
    } else {
        EXPECT_EQ(message.getDigestPtr(), nullptr);
    }
    EXPECT_EQ(message.hasResumeRequest(), entry.resume);
    message.resetDirectoryRequestIterator();
    for (const std::string& directory : entry.directories) {
        ASSERT_TRUE(message.hasNextDirectoryRequest());
        message.nextDirectoryRequest();
        EXPECT_TRUE(message.hasDirectoryRequestFlags(0x80));
        const uint16_t attributes = message.getDirectoryRequestFileAttributesLength();
        EXPECT_EQ(str(message.getDirectoryRequestFileAttributesPtr(), attributes), "DIR");
        // An empty path reads back as no bytes, null or not.
        const uint16_t length = message.getDirectoryRequestPathLength();
        EXPECT_EQ(length == 0 ? std::string() : str(message.getDirectoryRequestPathPtr(), length), directory);
    }
    EXPECT_FALSE(message.hasNextDirectoryRequest());
    message.resetExtraOptionsIterator();
    EXPECT_EQ(message.hasNextExtraOptions(), entry.extra != 0);
    if (entry.extra != 0) {
        message.nextExtraOptions();
        EXPECT_TRUE(message.hasTransferFileRequestExtraOptionsFlags(entry.extra));
        EXPECT_FALSE(message.hasTransferFileRequestExtraOptionsFlags(static_cast<uint16_t>(~entry.extra)));
    }
    EXPECT_EQ(message.hasFileAbort(), entry.abort != 0);
    EXPECT_EQ(message.getFileAbortReason(), entry.abort);
}

// FNV-1a of the bytes on the wire.
uint64_t digestOf(const Bytes& wire) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (uint8_t byte : wire) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    return hash;
}

std::vector<TableEntry> manyEntries(size_t count) {
    std::vector<TableEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        TableEntry entry;
        entry.sequence = static_cast<uint32_t>(1000 + i);
        entry.hasPath = true;
        entry.path = "d" + std::to_string(i % 17) + "/" + std::string(i % 300, static_cast<char>('a' + i % 26));
        entry.isDirectory = i % 9 == 0;
        entry.hasSource = i % 2 == 0;
        entry.source = entry.hasSource ? static_cast<uint32_t>(i % 3) : 0;
        entry.attributes = std::string(8 + i % 40, static_cast<char>('A' + i % 26));
        entry.hasLength = true;
        entry.length = i * 4096;
        entry.hasTime = i % 5 != 0;
        entry.time = entry.hasTime ? 1700000000 + static_cast<int64_t>(i) : 0;
        entry.hasLink = i % 7 == 0;
        entry.link = entry.hasLink ? "../target/" + std::to_string(i) : "";
        if (entry.isDirectory) {
            entry.extra = static_cast<uint16_t>(i % 2 == 0 ? 0x8000 : 0x4000);
        }
        if (i % 11 == 0) {
            entry.directories = {"d" + std::to_string(i % 17)};
        }
        entry.abort = static_cast<uint16_t>(i % 13 == 0 ? 0x0304 : 0);
        entries.push_back(entry);
    }
    return entries;
}

TEST(KivpMultipleFileRequestMessageTest, ATableOfMessagesGoesOutAsAlwaysAndComesBackWhole) {
    // The longest name one body carries: a body is at most 65528 bytes, of them 16 head and
    // fixed part, and 8 for a length.
    const std::string longest(65512, 'n');
    const std::string longestWithLength(65504, 'm');
    TableEntry longName;
    longName.sequence = 7;
    longName.hasPath = true;
    longName.path = longest;
    TableEntry everything;
    everything.sequence = 8;
    everything.hasPath = true;
    everything.path = longestWithLength;
    everything.hasSource = true;
    everything.source = 2;
    everything.hasLength = true;
    everything.length = 77;
    everything.resume = true;
    everything.directories = {"x", std::string(300, 'y'), ""};
    everything.extra = 0x2C00;
    everything.abort = 0x0102;
    TableEntry confirm;
    confirm.sequence = 9;
    confirm.type = 2;
    confirm.hasLength = true;
    confirm.length = 5;
    confirm.hasTime = true;
    confirm.time = -3;
    confirm.digest = std::string(32, '\x5a');
    TableEntry emptyName;
    emptyName.sequence = 10;
    emptyName.hasPath = true;
    emptyName.hasLink = true;
    TableEntry oneByte;
    oneByte.sequence = 11;
    oneByte.hasPath = true;
    oneByte.path = "z";
    oneByte.hasSource = true;
    oneByte.attributes = "A";
    TableEntry abortOnly;
    abortOnly.sequence = 12;
    abortOnly.type = 4;
    abortOnly.abort = 0x0220;

    struct Case {
        const char* name;
        std::vector<TableEntry> entries;
        // The bytes the table has always gone out as.
        uint64_t wireDigest;
    };
    const std::vector<Case> cases = {
        {"no entries", {}, 0x2f71c187ec853bf8},
        {"an empty name and a link to nothing", {emptyName}, 0xdba7703b5d54fb97},
        {"a name of one byte with a source", {oneByte}, 0xd979b838dd4d8e90},
        {"the longest name alone", {longName}, 0x23033da161bfc27c},
        {"the longest name with every extension", {everything}, 0x0546eb4c22389a1d},
        {"a confirm with a digest, then an abort", {confirm, abortOnly}, 0x646692e15ca41d12},
        {"every kind in turn", {emptyName, oneByte, everything, confirm, abortOnly, longName}, 0x9ec167c99cbf4d11},
        {"500 entries of names up to 302 bytes", manyEntries(500), 0xa336aa6bcceb7e3e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Message> message(Message::createInstance());
        for (const TableEntry& entry : c.entries) {
            build(*message, entry);
        }
        ASSERT_EQ(message->getNumberOfFileRequests(), c.entries.size());
        const uint32_t total = message->_fix2send();
        const Bytes wire = sent(*message);
        EXPECT_EQ(wire.size(), total);
        EXPECT_EQ(digestOf(wire), c.wireDigest) << std::hex << "0x" << digestOf(wire);
        std::unique_ptr<Message> back = received(wire);
        ASSERT_EQ(back->getNumberOfFileRequests(), c.entries.size());
        message->resetIterator();
        back->resetIterator();
        for (size_t i = 0; i < c.entries.size(); ++i) {
            message->next();
            back->next();
            expectEntry(*message, c.entries[i], "built entry " + std::to_string(i));
            expectEntry(*back, c.entries[i], "received entry " + std::to_string(i));
        }
        EXPECT_FALSE(back->hasNext());
        uint64_t inFile = 0;
        for (const TableEntry& entry : c.entries) {
            inFile += entry.length;
        }
        EXPECT_EQ(message->_lengthInFile(), inFile);
        EXPECT_EQ(back->_lengthInFile(), inFile);
    }
}

TEST(KivpMultipleFileRequestMessageTest, SendingAndReceivingHappenOnce) {
    auto message = twoEntries();
    message->_fix2send();
    kiv_testing::KivpMemoryFilter memory;
    message->s_send(memory.filter.get());
    const size_t once = memory.stage->sent.size();
    message->s_send(memory.filter.get());
    EXPECT_EQ(memory.stage->sent.size(), once);
    EXPECT_EQ(memory.stage->notes, (std::vector<std::string>{}));  // a transport is not told
}

TEST(KivpMultipleFileRequestMessageTest, EntryFailuresBecomeMessageFailures) {
    std::unique_ptr<Message> message(Message::createInstance());
    message->setFileSequence(1);
    message->fixFileRequest();
    try {
        message->_fix2send();
        ADD_FAILURE() << "no exception";
    } catch (const KivpMessageException& e) {
        EXPECT_NE(dynamic_cast<const KivpStructException*>(&e.getCause()), nullptr);
        EXPECT_EQ(e.getClazzName(), Message::CLAZZ);
    }
    std::unique_ptr<Message> refused(Message::createInstance());
    try {
        refused->setPath('/', 3, nullptr, true, false, false, false);
        ADD_FAILURE() << "no exception";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getCause().getMessage(),
                  "The given length of a path is over zero, but the given buffer for that is null.");
    }
}

TEST(KivpMultipleFileRequestMessageTest, JumboLengthIsCachedAfterTheFix) {
    std::unique_ptr<Message> message(Message::createInstance());
    const Bytes path(60000, 'p');
    for (uint32_t sequence = 1; sequence <= 2; ++sequence) {
        message->setFileSequence(sequence);
        message->setFileRequestType(1);
        message->setPath('/', static_cast<uint16_t>(path.size()), path.data(), true, false, false, false);
        message->fixFileRequest();
    }
    const uint32_t before = message->_length();
    ASSERT_GT(before, 0xFFFFu);
    const uint32_t total = message->_fix2send();
    EXPECT_EQ(total, before + 4);
    EXPECT_EQ(message->_length(), total);
    const Bytes wire = sent(*message);
    EXPECT_EQ(wire.size(), total);
    EXPECT_EQ(wire[11], 1);  // the jumbo frame header heads the chain
    auto back = received(wire);
    EXPECT_EQ(back->getNumberOfFileRequests(), 2u);
}

TEST(KivpMultipleFileRequestMessageTest, MalformedPayloadsAreRefused) {
    // The header of an 8-byte empty payload, declaring its true total.
    const auto withHeader = [](Bytes payload) {
        Bytes wire = {0x13, 0x20, 0x00, 0x00, 0xC2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        const size_t total = wire.size() + payload.size();
        wire[6] = static_cast<uint8_t>(total >> 8);
        wire[7] = static_cast<uint8_t>(total);
        wire.insert(wire.end(), payload.begin(), payload.end());
        return wire;
    };
    EXPECT_EQ(messageFailure([&] {
                  received(withHeader({0x42, 0, 0, 0, 0, 0, 0, 0}));
              }),
              "Unknown next message body on MultipleFileRequestMessage.");

    // An entry whose last directory request names a resume request.
    Bytes entry = {
        0x44, 0,    0,    0,    0,    0,    0,    0,    0x42, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05,  // indicator
        0x46, 0x00, 0x00, 0x02, 0x02, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     // file request
        0x4B, 0x04, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0,    0,    0,    0};
    EXPECT_EQ(messageFailure([&] { received(withHeader(entry)); }),
              "Unknown next message body on MultipleFileRequestMessage.");

    // Non-zero reserved bytes of the fixed part are ignored.
    auto lenient = received(withHeader({0x00, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(lenient->getNumberOfFileRequests(), 0u);
}

TEST(KivpMultipleFileRequestMessageTest, FixedPartCutShortIsAnIOFailure) {
    kiv_testing::KivpLogCapture log;
    const Bytes wire = {0x13, 0x20, 0x00, 0x00, 0xC2, 0x00, 0x00, 0x14, 0x00, 0x00,
                        0x00, 0x00, 0x44, 0,    0,    0,    0,    0,    0,    0};
    EXPECT_THROW(received(wire, 12 + 5), _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (5 < 8)."));
}

TEST(KivpMultipleFileRequestMessageTest, ChainIsBoundedByTheDeclaredTotal) {
    auto message = twoEntries();
    const uint32_t total = message->_fix2send();
    Bytes wire = sent(*message);
    // Declare 16 bytes less: the second entry's file request would run past the message.
    wire[6] = static_cast<uint8_t>((total - 16) >> 8);
    wire[7] = static_cast<uint8_t>(total - 16);
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(wire);
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    std::unique_ptr<Message> back(Message::createInstance(header.release()));
    try {
        back->s_recv(memory.filter.get());
        ADD_FAILURE() << "no exception";
    } catch (const KivpMessageException& e) {
        EXPECT_NE(dynamic_cast<const KivpStructException*>(&e.getCause()), nullptr);
    }
    EXPECT_LE(memory.stage->position, total - 16);
    // The entries read before the failing one stay.
    EXPECT_EQ(back->getNumberOfFileRequests(), 1u);
}

}  // namespace
