#include "transfer/initiator/kivdti_data_chunk_generator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/kivd_runner.h"
#include "runtime/kiv_alignment_aware_buffer.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/transfer/initiator/kivdti_sending_test_support.h"
#include "transfer/initiator/kivdti_data_chunk.h"
#include "transfer/initiator/kivdti_data_chunk_supplier.h"
#include "transfer/initiator/kivdti_file_requester.h"
#include "transfer/kivdt_local_copy.h"

namespace {

using kivdti_sending_test::ABORT;
using kivdti_sending_test::Answer;
using kivdti_sending_test::ChunkSeen;
using kivdti_sending_test::Pipeline;
using kivdti_sending_test::PRE_CONFIRM;
using kivdti_sending_test::RequestSeen;
using ::_kiv::driver::KivdModuleState;
using ::_kiv::driver::transfer::initiator::KivdtiDataChunk;

constexpr uint64_t BLOCK = 4096;

struct Shape {
    uint64_t offset;
    uint64_t length;
    bool fin;
    uint64_t finFileSize;
    bool operation = false;
    uint32_t hole = 0;
};

std::vector<Shape> shapesOf(const std::vector<ChunkSeen>& chunks) {
    std::vector<Shape> shapes;
    for (const ChunkSeen& c : chunks) {
        shapes.push_back({c.offset, c.length, c.fin, c.finFileSize, c.operation, c.hole});
    }
    return shapes;
}

bool operator==(const Shape& a, const Shape& b) {
    return a.offset == b.offset && a.length == b.length && a.fin == b.fin && a.finFileSize == b.finFileSize &&
           a.operation == b.operation && a.hole == b.hole;
}

std::ostream& operator<<(std::ostream& out, const Shape& s) {
    return out << "{" << s.offset << "," << s.length << (s.fin ? ",fin " : ",") << s.finFileSize
               << (s.operation ? ",op" : "") << ",hole " << s.hole << "}";
}

// The chunks of regular files: data chunks of the block size, and the file's end as an empty fin
// chunk unless the end of data was met inside a block.
TEST(KivdtiDataChunkGeneratorTest, RegularFilesBecomeBlocksAndAFinChunk) {
    struct Case {
        const char* name;
        uint64_t size;
        std::vector<Shape> chunks;
    };
    const std::vector<Case> cases = {
        {"empty", 0, {{0, 0, true, 0}}},
        {"under one block", 10, {{0, 10, false, 0}, {10, 0, true, 10}}},
        {"exactly three blocks", 3 * BLOCK,
         {{0, BLOCK, false, 0}, {BLOCK, BLOCK, false, 0}, {2 * BLOCK, BLOCK, false, 0}, {3 * BLOCK, 0, true, 3 * BLOCK}}},
        {"two and a half blocks", 2 * BLOCK + 2048,
         {{0, BLOCK, false, 0}, {BLOCK, BLOCK, false, 0}, {2 * BLOCK, 2048, false, 0},
          {2 * BLOCK + 2048, 0, true, 2 * BLOCK + 2048}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        const uint32_t sequence = pipeline.listFile("f", bytes);
        pipeline.listed();
        ASSERT_TRUE(pipeline.pump());
        EXPECT_EQ(shapesOf(pipeline.chunksOf(sequence)), c.chunks);
        EXPECT_EQ(pipeline.events.named("fileOnReadFinished").size(), 1U);
        EXPECT_EQ(pipeline.events.named("fileOnCompleted").size(), 1U);
        if (c.size == 10) {
            EXPECT_EQ(pipeline.chunksOf(sequence).front().data, bytes);
        }
    }
}

// The receiving side's direct I/O settings tell each data chunk which buffer kind to expect there.
TEST(KivdtiDataChunkGeneratorTest, ChunksCarryTheBufferKindTheRemoteDirectIOExpects) {
    struct Case {
        const char* name;
        bool onRemote;
        int32_t alignedMalloc;
        bool reuse;
        uint8_t flags;
    };
    const Case cases[] = {
        {"remote direct I/O off", false, 3, true, 0},
        {"kind 3, reused", true, 3, true, 0x80 | 0x10 | 0x01},
        {"kind 2, not reused", true, 2, false, 0x80 | 0x20},
        {"kind 1", true, 1, false, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        pipeline.client.setFileIOExtensionDirect(true);
        pipeline.client.setFileIOExtensionWorksOnRemote(c.onRemote);
        pipeline.client.setFileIOExtensionRemoteAlignment(4096);
        pipeline.client.setFileIOExtensionAlignedMalloc(c.alignedMalloc);
        pipeline.client.setFileIOExtensionReuseMemoryAligned(c.reuse);
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        const uint32_t sequence = pipeline.listFile("f", std::string(10, 'k'));
        pipeline.listed();
        ASSERT_TRUE(pipeline.pump());
        const std::vector<ChunkSeen> chunks = pipeline.chunksOf(sequence);
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks.front().length, 10U);
        EXPECT_EQ(unsigned {chunks.front().extraFlags}, unsigned {c.flags});
    }
}

// Each sending module names the work a security failure stopped.
template <class Module>
struct SecurityLogOf : Module {
    using Module::_logSecurityFailure;
};

TEST(KivdtiSendingModulesTest, ASecurityFailureIsLoggedWithTheModulesOwnText) {
    SecurityLogOf<::_kiv::driver::transfer::initiator::KivdtiDataChunkGenerator> generator;
    SecurityLogOf<::_kiv::driver::transfer::initiator::KivdtiDataChunkSupplier> supplier;
    SecurityLogOf<::_kiv::driver::transfer::initiator::KivdtiFileRequester> requester;
    struct Case {
        const char* text;
        std::function<void(const ::luzo::_rt::LuzoSecurityException&)> log;
    };
    const Case cases[] = {
        {"You have a security error during generating data chunks to transfer. ",
         [&](const auto& e) { generator._logSecurityFailure(e); }},
        {"You have a security error during passing data chunks to transport. ",
         [&](const auto& e) { supplier._logSecurityFailure(e); }},
        {"You have a security error during requesting files to transfer. ",
         [&](const auto& e) { requester._logSecurityFailure(e); }},
    };
    const ::luzo::_rt::LuzoSecurityException denied("test", __LINE__, "access denied");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kiv_testing::KivpLogCapture capture;
        c.log(denied);
        bool found = false;
        for (const std::string& line : capture.taken()) {
            found = found || (line.rfind(c.text, 0) == 0 && line.find("access denied") != std::string::npos);
        }
        EXPECT_TRUE(found);
    }
}

// A file that shrank after it was listed ends where its data ended; one that grew is read on; one
// replaced, or made a link, is read as what the path names when its reading starts.
TEST(KivdtiDataChunkGeneratorTest, AFileChangedAfterListingEndsWithTheBytesRead) {
    using Change = std::function<void(const std::string& path, kiv_testing::TempDir& tmp)>;
    struct Case {
        const char* name;
        uint64_t listed;
        Change change;
        std::vector<Shape> chunks;
        std::vector<std::string> data;  // each chunk's bytes, where the capture keeps them (up to 64)
    };
    const auto resize = [](uint64_t size) -> Change {
        return [size](const std::string& path, kiv_testing::TempDir&) { std::filesystem::resize_file(path, size); };
    };
    const auto append = [](const std::string& bytes) -> Change {
        return [bytes](const std::string& path, kiv_testing::TempDir&) {
            std::ofstream(path, std::ios::app) << bytes;
        };
    };
    const std::string s40(40, 's');
    const std::vector<Case> cases = {
        {"shrunk", 10000, resize(6000), {{0, BLOCK, false, 0}, {BLOCK, 6000 - BLOCK, true, 6000}}, {"", ""}},
        {"grown", 5000, resize(9000), {{0, BLOCK, false, 0}, {BLOCK, 5000 - BLOCK, false, 0}, {5000, 4000, true, 9000}},
         {"", "", ""}},
        {"grown by a byte", 40, append("g"), {{0, 40, false, 0}, {40, 1, true, 41}}, {s40, "g"}},
        {"grown at a block's end", BLOCK, append("gg"), {{0, BLOCK, false, 0}, {BLOCK, 2, true, BLOCK + 2}}, {"", "gg"}},
        {"unchanged", 40, [](const std::string&, kiv_testing::TempDir&) {}, {{0, 40, false, 0}, {40, 0, true, 40}},
         {s40, ""}},
        {"replaced", 40,
         [](const std::string& path, kiv_testing::TempDir& tmp) {
             ASSERT_EQ(0, ::rename(tmp.write("other", std::string(50, 'r')).c_str(), path.c_str()));
         },
         {{0, 40, false, 0}, {40, 10, true, 50}}, {std::string(40, 'r'), std::string(10, 'r')}},
        {"made a link", 40,
         [](const std::string& path, kiv_testing::TempDir& tmp) {
             const std::string target = tmp.write("target", std::string(30, 't'));
             ASSERT_EQ(0, ::unlink(path.c_str()));
             ASSERT_EQ(0, ::symlink(target.c_str(), path.c_str()));
         },
         {{0, 30, true, 30}}, {std::string(30, 't')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        const std::string path = pipeline.tmp.write("f", std::string(c.listed, 's'));
        const uint32_t sequence = pipeline.list(path, "f")->getSequence();
        ASSERT_NO_FATAL_FAILURE(c.change(path, pipeline.tmp));
        pipeline.listed();
        ASSERT_TRUE(pipeline.pump());
        const std::vector<ChunkSeen> chunks = pipeline.chunksOf(sequence);
        EXPECT_EQ(shapesOf(chunks), c.chunks);
        std::vector<std::string> data;
        for (const ChunkSeen& chunk : chunks) {
            data.push_back(chunk.data);
        }
        EXPECT_EQ(data, c.data);
    }
}

// A file that becomes shorter than what was already read of it fails: the chunks sent hold bytes
// it no longer has. Cut to just what was read, it ends there as a copy of what it now holds.
TEST(KivdtiDataChunkGeneratorTest, AFileCutBelowWhatWasReadFailsAndTheRunGoesOn) {
    struct Case {
        const char* name;
        uint64_t cutTo;
        bool fails;
    };
    for (const Case& c : {Case {"cut below what was read", BLOCK / 2, true}, Case {"cut to what was read", BLOCK, false}}) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        pipeline.client.setFailActionMode(kivdti_test::Node::FAIL_ACTION_TYPE::SKIP);
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        const std::string path = pipeline.tmp.write("f", std::string(4 * BLOCK, 'c'));
        const uint32_t sequence = pipeline.list(path, "f")->getSequence();
        const uint32_t next = pipeline.listFile("next", "more");
        pipeline.listed();
        int reads = 0;
        pipeline.events.onRead = [&] {
            if (++reads == 1) {
                std::filesystem::resize_file(path, c.cutTo);
            }
        };
        ASSERT_TRUE(pipeline.pump());
        const std::vector<ChunkSeen> chunks = pipeline.chunksOf(sequence);
        const auto errors = pipeline.events.named("fileOnError");
        if (c.fails) {
            // Nothing that reached the peer ends the file.
            EXPECT_TRUE(chunks.empty() || !chunks.back().fin);
            ASSERT_EQ(errors.size(), 1U);
            EXPECT_EQ(errors[0].sequence, sequence);
            EXPECT_EQ(errors[0].reason, 0xA008);
        } else {
            ASSERT_FALSE(chunks.empty());
            EXPECT_TRUE(chunks.back().fin);
            EXPECT_EQ(chunks.back().finFileSize, BLOCK);
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_EQ(pipeline.events.results(next), 1);
        EXPECT_FALSE(::_kiv::driver::KivdRunner::hasAbort(&pipeline.manager));
    }
}

// Entries without content become one operation chunk each, and are never read.
TEST(KivdtiDataChunkGeneratorTest, EntriesWithoutContentBecomeOneOperationChunk) {
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    const std::string directory = pipeline.tmp.file("d");
    std::filesystem::create_directories(directory);
    const std::string link = pipeline.tmp.file("l");
    std::filesystem::create_symlink("target", link);
    const std::string fifo = pipeline.tmp.file("p");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint32_t> sequences = {
        pipeline.list(directory, "d", true)->getSequence(),
        pipeline.list(directory, "d", true, false, false, false, true)->getSequence(),
        pipeline.list(link, "l", false, true)->getSequence(),
        pipeline.list("/dev/null", "null", false, false, true)->getSequence(),
        pipeline.list(fifo, "p", false, false, false, true)->getSequence(),
    };
    pipeline.listed();
    ASSERT_TRUE(pipeline.pump());
    for (uint32_t sequence : sequences) {
        SCOPED_TRACE(sequence);
        EXPECT_EQ(shapesOf(pipeline.chunksOf(sequence)), (std::vector<Shape> {{0, 0, true, 0, true}}));
    }
    EXPECT_TRUE(pipeline.events.named("fileOnReadFinished").empty());
    EXPECT_EQ(pipeline.events.named("fileOnCompleted").size(), sequences.size());
}

// A hole of 5 GiB is sent as two hole chunks, the larger one of 0xFFFFFFFF bytes, and no data.
TEST(KivdtiDataChunkGeneratorTest, ALargeHoleBecomesHoleChunks) {
    Pipeline pipeline;
    pipeline.client.setSyncExSparse(true);
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    if (!pipeline.manager.getProperties().isSyncExSparse()) {
        GTEST_SKIP() << "sparse reading is not part of this transfer";
    }
    const uint64_t size = 5ULL << 30;
    const std::string path = pipeline.tmp.file("sparse");
    { std::ofstream create(path, std::ios::binary); }
    std::filesystem::resize_file(path, size);
    {
        const int descriptor = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(descriptor, 0);
        const off_t data = ::lseek(descriptor, 0, SEEK_DATA);
        ::close(descriptor);
        if (data != -1) {
            GTEST_SKIP() << "this file system does not report holes";
        }
    }
    const uint32_t sequence = pipeline.list(path, "sparse")->getSequence();
    pipeline.listed();
    ASSERT_TRUE(pipeline.pump());
    const std::vector<Shape> expected = {{0, 0, false, 0, false, 0xFFFFFFFFU},
                                         {0xFFFFFFFFULL, 0, false, 0, false, static_cast<uint32_t>(size - 0xFFFFFFFFULL)},
                                         {size, 0, true, size}};
    EXPECT_EQ(shapesOf(pipeline.chunksOf(sequence)), expected);
}

// A block size the session changes while a file is read applies from the next chunk on and is
// announced to the adapter once.
TEST(KivdtiDataChunkGeneratorTest, ABlockSizeChangeAppliesToTheNextChunk) {
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    const uint32_t sequence = pipeline.listFile("f", std::string(5 * BLOCK, 'b'));
    pipeline.listed();
    int reads = 0;
    pipeline.events.onRead = [&] {
        if (++reads == 1) {
            pipeline.generator.notifyBlockSize(2 * BLOCK);
            pipeline.generator.notifyBlockSize(2 * BLOCK);
        }
    };
    ASSERT_TRUE(pipeline.pump());
    const std::vector<Shape> expected = {{0, BLOCK, false, 0},
                                         {BLOCK, 2 * BLOCK, false, 0},
                                         {3 * BLOCK, 2 * BLOCK, false, 0},
                                         {5 * BLOCK, 0, true, 5 * BLOCK}};
    EXPECT_EQ(shapesOf(pipeline.chunksOf(sequence)), expected);
    size_t announced = 0;
    for (const auto& [type, size] : pipeline.blockSizesAnnounced) {
        announced += size == 2 * BLOCK ? 1 : 0;
    }
    EXPECT_EQ(announced, 1U);
    EXPECT_EQ(pipeline.generator.getBlockSize(), 2 * BLOCK);
}

// The optimiser may raise the block size toward its maximum: the new size is announced as it is,
// but no chunk is read larger than a quarter of a chunk queue's budget, so a large file never sits
// in the queues as a few huge pieces.
TEST(KivdtiDataChunkGeneratorTest, ARaisedBlockSizeReadsChunksOfAtMostAQuarterOfTheQueueBudget) {
    using ::_kiv::driver::transfer::initiator::KivdtiManager;
    constexpr uint64_t PIECE = KivdtiManager::IN_MEMORY_CHUNK_BYTES_ / 4;
    constexpr uint32_t RAISED = 50 << 20;
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    const uint64_t size = BLOCK + 2 * PIECE + 10;
    const uint32_t sequence = pipeline.listFile("f", std::string(size, 'q'));
    pipeline.listed();
    int reads = 0;
    pipeline.events.onRead = [&] {
        if (++reads == 1) {
            pipeline.generator.notifyBlockSize(RAISED);
        }
    };
    // On the modules' own threads: the file is more than the generator's queue holds, and a step
    // of the generator would wait for the supplier's turn.
    pipeline.start();
    ASSERT_TRUE(pipeline.waitFinished());
    pipeline.stop();
    const std::vector<Shape> expected = {{0, BLOCK, false, 0},
                                         {BLOCK, PIECE, false, 0},
                                         {BLOCK + PIECE, PIECE, false, 0},
                                         {BLOCK + 2 * PIECE, 10, false, 0},
                                         {size, 0, true, size}};
    EXPECT_EQ(shapesOf(pipeline.chunksOf(sequence)), expected);
    size_t announced = 0;
    for (const auto& [type, announcedSize] : pipeline.blockSizesAnnounced) {
        announced += announcedSize == RAISED ? 1 : 0;
    }
    EXPECT_EQ(announced, 1U);
    EXPECT_EQ(pipeline.generator.getBlockSize(), RAISED);
}

// A resumed file whose rest is under one block asks its fin chunk to travel at once.
TEST(KivdtiDataChunkGeneratorTest, AResumedShortRestFlushesItsFinChunk) {
    struct Case {
        const char* name;
        uint64_t resume;
        bool flushed;
    };
    for (const Case& c : {Case {"rest under a block", 3 * BLOCK - 100, true}, Case {"rest of a block", BLOCK, false}}) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        pipeline.resuming();
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        const uint32_t sequence = pipeline.listFile("f", std::string(3 * BLOCK, 'r'));
        pipeline.listed();
        pipeline.answer = [&c](const RequestSeen& seen) -> std::optional<Answer> {
            return seen.type == PRE_CONFIRM ? Answer {0x2003, c.resume} : Answer {0x2401, c.resume};
        };
        // The chunks are taken from the generator's queue as it made them.
        std::vector<std::unique_ptr<KivdtiDataChunk>> chunks;
        for (int i = 0; i < 50 && (chunks.empty() || !chunks.back()->hasFin()); ++i) {
            pipeline.requester.perform();
            pipeline.generator.perform();
            pipeline.drain();
            while (auto* chunk = pipeline.generator.getDataChunkQueue()->poll()) {
                chunks.emplace_back(static_cast<KivdtiDataChunk*>(chunk));
            }
        }
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks.front()->getDataOffset(), c.resume);
        ASSERT_TRUE(chunks.back()->hasFin());
        EXPECT_EQ(chunks.back()->hasFlush(), c.flushed);
        for (size_t i = 0; i + 1 < chunks.size(); ++i) {
            EXPECT_FALSE(chunks[i]->hasFlush()) << i;
        }
        (void)sequence;
    }
}

// A file gone before it is opened fails alone; the peer hears of it when its protocol can.
TEST(KivdtiDataChunkGeneratorTest, AMissingFileFailsWithItsReasonAndTheRunGoesOn) {
    struct Case {
        const char* name;
        uint8_t version;
        bool abortRequest;
    };
    for (const Case& c : {Case {"third-phase abort", kivdt_test::V2_3, true}, Case {"older peer", 0x0A, false}}) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        pipeline.client.setFailActionMode(kivdti_test::Node::FAIL_ACTION_TYPE::SKIP);
        ASSERT_NO_FATAL_FAILURE(pipeline.build(c.version));
        const std::string path = pipeline.tmp.write("gone", "bytes");
        const uint32_t gone = pipeline.list(path, "gone")->getSequence();
        const uint32_t next = pipeline.listFile("next", "more");
        pipeline.listed();
        // Gone once the peer accepted it, before it is opened.
        for (int i = 0; i < 20 && pipeline.requester.getFileQueueOnAccepted()->size() == 0; ++i) {
            pipeline.requester.perform();
            pipeline.drain();
        }
        ASSERT_GE(pipeline.requester.getFileQueueOnAccepted()->size(), 1U);
        std::filesystem::remove(path);
        kiv_testing::KivpLogCapture log;
        ASSERT_TRUE(pipeline.pump());
        const auto aborts = pipeline.requestsOf(ABORT);
        if (c.abortRequest) {
            ASSERT_EQ(aborts.size(), 1U);
            EXPECT_EQ(aborts[0].sequence, gone);
            EXPECT_EQ(aborts[0].reason, 0xA001);
        } else {
            EXPECT_TRUE(aborts.empty());
            EXPECT_TRUE(log.contains("Abort notification to the counter site will not be performed due to KIV "
                                     "protocol version compatibility (file=" +
                                     std::to_string(gone) + ", reason=A001)"));
        }
        const auto errors = pipeline.events.named("fileOnError");
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0].reason, 0xA001);
        EXPECT_EQ(pipeline.events.results(next), 1);
        EXPECT_FALSE(pipeline.chunksOf(next).empty());
        EXPECT_FALSE(::_kiv::driver::KivdRunner::hasAbort(&pipeline.manager));
    }
}

// The supplier ends only once the generator ended and its queue stayed empty.
TEST(KivdtiDataChunkSupplierTest, EndsAfterTheGeneratorAndAnEmptyQueue) {
    Pipeline pipeline;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    pipeline.listed();
    EXPECT_EQ(pipeline.supplier.perform(), 17) << "the generator is still running";
    EXPECT_EQ(pipeline.requester.perform(), 127);
    EXPECT_EQ(pipeline.supplier.perform(), 17);
    EXPECT_EQ(pipeline.generator.perform(), 127);
    EXPECT_EQ(pipeline.supplier.perform(), 127);
    EXPECT_TRUE(pipeline.supplier.getState()->isFinished());
}

// Entries that settle only once the peer has their chunk (directories entered and left) fill the
// working map; the next entry then waits for room, nothing more joins the partly filled bundle
// holding their chunks, and that bundle must still go out, with and without the supplier. The
// clock creeps, so the quarter-second flush never comes to the rescue.
TEST(KivdtiDataChunkSupplierTest, APartlyFilledBundleGoesOutWhileTheGeneratorWaitsForRoom) {
    struct Case {
        const char* name;
        bool skipSupplier;
        // Listed ahead, the generator waits for room; otherwise the finder does.
        bool aheadListing;
    };
    for (const Case& c : {Case {"with the supplier, listed ahead", false, true},
                          Case {"with the supplier", false, false},
                          Case {"without the supplier, listed ahead", true, true},
                          Case {"without the supplier", true, false}}) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpSyntheticClock clock;
        Pipeline pipeline;
        pipeline.skipSupplier = c.skipSupplier;
        pipeline.client.setAheadListing(c.aheadListing);
        // Bundles large enough to hold every marker's chunk, as the block sizes of a run allow.
        pipeline.client.setInitialContentBlockSize(1 << 20);
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        const std::string directory = pipeline.tmp.file("tree");
        ASSERT_TRUE(std::filesystem::create_directory(directory));
        // Beyond the working map's 1024 entries; listed as the finder lists, while there is room.
        constexpr int MARKERS = 1300;
        std::unique_ptr<::_kiv::_rt::KivFile> local(::_kiv::_rt::KivFile::createInstance(directory));
        local->holdStatus();
        int listed = 0;
        ::_kiv::driver::transfer::initiator::KivdtiFile* pending = nullptr;
        bool finished = false;
        for (int i = 0; i < 40000 && !(finished = pipeline.finished()); ++i) {
            while (listed < MARKERS) {
                const bool enter = listed % 2 == 0;
                if (pending == nullptr) {
                    pending = ::_kiv::driver::transfer::initiator::KivdtiFile::createInstance(
                        local.get(), pipeline.manager.nextSequence(), "d" + std::to_string(listed / 2), "", false,
                        true, true, false, false, false, 0, enter, !enter, false);
                }
                if (!pipeline.manager.putFile(pending)) {
                    break;
                }
                pipeline.manager.notifyFileWaiting(pending);
                ASSERT_TRUE(pipeline.requester.getFileQueueOnWaiting()->offer(pending));
                pending = nullptr;
                if (++listed == MARKERS) {
                    pipeline.listed();
                }
            }
            clock.advance(10);
            pipeline.cycle();
        }
        EXPECT_TRUE(finished) << "the run stalled";
        if (!finished) {
            continue;
        }
        std::lock_guard<std::mutex> lock(pipeline.seenMutex);
        EXPECT_EQ(pipeline.chunks.size(), static_cast<size_t>(MARKERS));
    }
}

// A chunk whose entry the peer already settled is dropped; one of a sequence nobody knows is an
// internal error.
TEST(KivdtiDataChunkSupplierTest, ChunksOfSettledEntriesAreDropped) {
    struct Case {
        const char* name;
        bool tolerated;
        bool aborted;
    };
    for (const Case& c : {Case {"settled by the peer", true, false}, Case {"unknown", false, true}}) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        if (c.tolerated) {
            pipeline.manager.setSequenceErrorNotifiedOnAccepted(77);
        }
        ASSERT_TRUE(pipeline.generator.getDataChunkQueue()->offer(new kiv_testing::KivdtiDataChunkDouble(77, 0, "late")));
        EXPECT_EQ(pipeline.supplier.perform(), 0);
        pipeline.adapter.flushDataChunks();
        pipeline.drain();
        EXPECT_TRUE(pipeline.chunks.empty());
        EXPECT_EQ(::_kiv::driver::KivdRunner::hasAbort(&pipeline.manager), c.aborted);
        if (c.aborted) {
            EXPECT_EQ(pipeline.manager.getReasonAborting(), 0xFFFE);
        }
    }
}

// A peer that rejects one file and fails another while both are being read: each gets one result,
// the run goes on and the next file is sent.
TEST(KivdtiDataChunkGeneratorTest, APeerSettlingFilesWhileTheyAreReadLeavesTheRunIntact) {
    Pipeline pipeline;
    pipeline.client.setFailActionMode(kivdti_test::Node::FAIL_ACTION_TYPE::SKIP);
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    const std::string big(8 << 20, 'z');
    const uint32_t rejected = pipeline.listFile("rejected", big);
    const uint32_t failed = pipeline.listFile("failed", big);
    const uint32_t next = pipeline.listFile("next", "after");
    pipeline.listed();
    std::set<uint32_t> settled;
    pipeline.onChunk = [&](const ChunkSeen& chunk) {
        if (chunk.sequence == rejected && settled.insert(rejected).second) {
            pipeline.respond(rejected, 0x2C0B);
        } else if (chunk.sequence == failed && settled.insert(failed).second) {
            pipeline.respond(failed, 0xA005);
        }
    };
    pipeline.start();
    ASSERT_TRUE(pipeline.waitFinished());
    pipeline.stop();
    EXPECT_FALSE(::_kiv::driver::KivdRunner::hasAbort(&pipeline.manager));
    EXPECT_EQ(pipeline.events.results(rejected), 1);
    EXPECT_EQ(pipeline.events.results(failed), 1);
    EXPECT_EQ(pipeline.events.results(next), 1);
    ASSERT_EQ(pipeline.events.named("fileOnRejected").size(), 1U);
    EXPECT_EQ(pipeline.events.named("fileOnRejected")[0].reason, 0x2C0B);
    ASSERT_EQ(pipeline.events.named("fileOnError").size(), 1U);
    EXPECT_EQ(pipeline.events.named("fileOnError")[0].reason, 0xA005);
    EXPECT_FALSE(pipeline.chunksOf(next).empty());
}

// How a run of the listed pipeline to its end took its chunk buffers from the process's buffer
// cache: fresh ones, reused ones, and how many went back into it.
struct CacheUse {
    uint64_t fresh = 0;
    uint64_t reused = 0;
    uint64_t cachedIn = 0;
};

CacheUse runCountingCacheUse(Pipeline& pipeline) {
    using ::_kiv::_rt::KivAlignmentAwareBufferCache;
    KivAlignmentAwareBufferCache::s_flush(0);
    const auto before = KivAlignmentAwareBufferCache::s_getStatistics();
    pipeline.start();
    EXPECT_TRUE(pipeline.waitFinished());
    pipeline.stop();
    const auto after = KivAlignmentAwareBufferCache::s_getStatistics();
    CacheUse use;
    use.fresh = (after.emptyMalloc.count - before.emptyMalloc.count) +
                (after.unmatched.count - before.unmatched.count) + (after.expired.count - before.expired.count);
    use.reused = after.hit.count - before.hit.count;
    use.cachedIn = after.cachedIn.count - before.cachedIn.count;
    return use;
}

// A steady transfer takes its chunk buffers back from the payload buffer cache: a 64 MiB file in
// 1 MiB blocks needs fresh buffers only for what the queues hold at once.
TEST(KivdtiDataChunkGeneratorTest, ChunkBuffersAreReusedFromTheCache) {
    Pipeline pipeline;
    pipeline.client.setInitialContentBlockSize(1 << 20);
    constexpr uint64_t DEPTH = 4ULL << 20;
    ASSERT_NO_FATAL_FAILURE(pipeline.build(kivdt_test::V2_3, DEPTH));
    ASSERT_EQ(pipeline.manager.getDataBufferCapacity(), DEPTH);
    const uint32_t sequence = pipeline.listFile("big", std::string(64 << 20, 'c'));
    pipeline.listed();
    const CacheUse use = runCountingCacheUse(pipeline);
    EXPECT_EQ(pipeline.chunksOf(sequence).size(), 65U);
    EXPECT_EQ(use.fresh + use.reused, 65U) << "one buffer per read: 64 blocks and the read that met the end";
    EXPECT_LE(use.fresh, 2 * DEPTH / (1 << 20) + 4) << "fresh buffers only up to the queues' depth";
    EXPECT_EQ(pipeline.events.results(sequence), 1);
}

// Many small files in flight would each hold a cached buffer of the whole read size, and a large
// file after them would fill every one of those in turn: a tree of small files and one large file
// peaked at four times the large file alone. A file of one chunk reads into a buffer of its own
// size, past the cache.
TEST(KivdtiDataChunkGeneratorTest, FilesOfOneChunkReadPastTheCacheWhichServesTheLargeFile) {
    Pipeline pipeline;
    pipeline.client.setInitialContentBlockSize(1 << 20);
    constexpr uint64_t DEPTH = 4ULL << 20;
    ASSERT_NO_FATAL_FAILURE(pipeline.build(kivdt_test::V2_3, DEPTH));
    constexpr int SMALL = 300;
    std::vector<uint32_t> small;
    for (int i = 0; i < SMALL; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "s%03d", i);
        small.push_back(pipeline.listFile(name, std::string(3000 + i, static_cast<char>('a' + i % 26))));
    }
    const uint32_t big = pipeline.listFile("z", std::string(8 << 20, 'z'));
    pipeline.listed();
    const CacheUse use = runCountingCacheUse(pipeline);
    EXPECT_EQ(use.fresh + use.reused, 9U) << "only the large file's reads: 8 blocks and the one that met the end";
    EXPECT_LE(use.cachedIn, 9U);
    for (int i = 0; i < SMALL; i += 37) {
        const std::vector<ChunkSeen> chunks = pipeline.chunksOf(small[static_cast<size_t>(i)]);
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks.front().length, 3000U + static_cast<unsigned>(i)) << i;
        EXPECT_EQ(pipeline.events.results(small[static_cast<size_t>(i)]), 1);
    }
    EXPECT_EQ(pipeline.chunksOf(big).size(), 9U);
    EXPECT_EQ(pipeline.events.results(big), 1);
}

// A chunk without bytes weighs nothing in the chunk queues, so an empty file's buffer was never
// held back: a tree with a few hundred empty files had a whole read's buffer in flight for each
// (a hundred megabytes). Every file under one read gets its bytes and at most a kibibyte of room:
// a page of room doubled the buffers of a tree of 4 KiB files.
TEST(KivdtiDataChunkGeneratorTest, AFileUnderOneReadTakesABufferOfItsOwnSizeEmptyOnesToo) {
    constexpr uint64_t PAGE = 4096;
    constexpr uint64_t ROOM = 1024;
    Pipeline pipeline;
    pipeline.client.setInitialContentBlockSize(1 << 20);
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    const size_t sizes[] = {0, 0, 1, ROOM, 3000, PAGE, 5000, 200000};
    std::vector<uint32_t> sequences;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        sequences.push_back(pipeline.listFile("f" + std::to_string(i), std::string(sizes[i], 'e')));
    }
    pipeline.listed();
    ASSERT_TRUE(pipeline.pump());
    for (size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        const std::vector<ChunkSeen> chunks = pipeline.chunksOf(sequences[i]);
        ASSERT_FALSE(chunks.empty());
        for (const ChunkSeen& chunk : chunks) {
            EXPECT_LE(chunk.bufferLength, sizes[i] + ROOM);
        }
        EXPECT_TRUE(chunks.back().fin);
        EXPECT_EQ(chunks.back().finFileSize, sizes[i]);
        EXPECT_EQ(pipeline.events.results(sequences[i]), 1);
    }
}

// A session that negotiated a buffer of a gigabyte still gets no more read ahead than the chunk
// queues' own budget: a peer that stops taking chunks holds the reading of a large file after a
// few blocks, not after the whole file.
TEST(KivdtiDataChunkGeneratorTest, AStalledPeerHoldsTheReadingAtTheQueuesBudget) {
    using ::_kiv::_rt::KivAlignmentAwareBufferCache;
    using ::_kiv::driver::transfer::initiator::KivdtiManager;
    constexpr uint64_t MIB = 1 << 20;
    Pipeline pipeline;
    pipeline.client.setInitialContentBlockSize(MIB);
    ASSERT_NO_FATAL_FAILURE(pipeline.build(kivdt_test::V2_3, 1ULL << 30));
    ASSERT_EQ(pipeline.manager.getDataBufferCapacity(), 1ULL << 30);
    const uint32_t sequence = pipeline.listFile("big", std::string(64 << 20, 'r'));
    pipeline.listed();
    auto reads = [] {
        const auto now = KivAlignmentAwareBufferCache::s_getStatistics();
        return now.emptyMalloc.count + now.unmatched.count + now.expired.count + now.hit.count;
    };
    KivAlignmentAwareBufferCache::s_flush(0);
    const uint64_t before = reads();
    uint64_t readWhileStalled = 0;
    bool stalled = false;
    pipeline.onChunk = [&](const ChunkSeen&) {
        if (stalled) {
            return;
        }
        stalled = true;
        // The peer holds its first chunk until the reading stops moving.
        uint64_t last = reads();
        for (int still = 0, i = 0; still < 10 && i < 2000; ++i) {
            ::usleep(20000);
            const uint64_t now = reads();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        readWhileStalled = last - before;
    };
    pipeline.start();
    ASSERT_TRUE(pipeline.waitFinished());
    pipeline.stop();
    EXPECT_TRUE(stalled);
    // The generator's queue and the adapter's each hold up to their share and one block past it,
    // plus the block in the peer's hands and the one being read.
    const KivdtiManager::SendingQueueCapacities capacities = KivdtiManager::sendingQueueCapacities(1ULL << 30);
    EXPECT_LE(readWhileStalled, capacities.reader / MIB + 1 + capacities.session / MIB + 1 + 2);
    EXPECT_EQ(pipeline.chunksOf(sequence).size(), 65U);
    EXPECT_EQ(pipeline.events.results(sequence), 1);
}

}  // namespace

namespace {

// A file the peer settled while it waited on the accepted queue is skipped without a word and the
// run goes on with the next one.
TEST(KivdtiDataChunkGeneratorTest, AFileSettledBeforeItsReadingIsSkipped) {
    for (uint16_t reason : {uint16_t {0x2C0B}, uint16_t {0xA005}}) {
        SCOPED_TRACE(reason);
        Pipeline pipeline;
        pipeline.client.setFailActionMode(kivdti_test::Node::FAIL_ACTION_TYPE::SKIP);
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        const uint32_t settled = pipeline.listFile("settled", "never read");
        const uint32_t next = pipeline.listFile("next", "read");
        pipeline.listed();
        for (int i = 0; i < 20 && pipeline.requester.getFileQueueOnAccepted()->size() == 0; ++i) {
            pipeline.requester.perform();
            pipeline.drain();
        }
        ASSERT_GE(pipeline.requester.getFileQueueOnAccepted()->size(), 1U);
        pipeline.respond(settled, reason);
        ASSERT_TRUE(pipeline.pump());
        EXPECT_TRUE(pipeline.chunksOf(settled).empty());
        EXPECT_EQ(pipeline.events.results(settled), 1);
        EXPECT_EQ(pipeline.events.results(next), 1);
        EXPECT_FALSE(pipeline.chunksOf(next).empty());
        EXPECT_FALSE(::_kiv::driver::KivdRunner::hasAbort(&pipeline.manager));
    }
}

}  // namespace

namespace {

// Without the supplier the generator hands its chunks to the adapter, ends each file's supply and
// closes the adapter for requests at its end.
TEST(KivdtiDataChunkGeneratorTest, WithoutTheSupplierTheGeneratorFeedsTheAdapter) {
    Pipeline pipeline;
    pipeline.skipSupplier = true;
    ASSERT_NO_FATAL_FAILURE(pipeline.build());
    ASSERT_TRUE(pipeline.manager.isSkipSupplier());
    const uint32_t first = pipeline.listFile("a", std::string(BLOCK + 10, 'a'));
    const uint32_t second = pipeline.listFile("b", "");
    pipeline.listed();
    ASSERT_TRUE(pipeline.pump());
    EXPECT_EQ(shapesOf(pipeline.chunksOf(first)),
              (std::vector<Shape> {{0, BLOCK, false, 0}, {BLOCK, 10, false, 0}, {BLOCK + 10, 0, true, BLOCK + 10}}));
    EXPECT_EQ(shapesOf(pipeline.chunksOf(second)), (std::vector<Shape> {{0, 0, true, 0}}));
    EXPECT_EQ(pipeline.events.named("fileOnSupplyFinished").size(), 2U);
    EXPECT_EQ(pipeline.events.results(first), 1);
    EXPECT_EQ(pipeline.events.results(second), 1);
    EXPECT_TRUE(pipeline.supplier.getState()->isWaiting()) << "the supplier never ran";
}

// A local copy's large file goes as chunks that stand for its bytes, each as long as the bound
// allows rather than one block: few hand-offs between the halves' modules and few copies in the
// kernel. Its end is a closing chunk of its own, and the descriptor stays lent for the receiving
// half. A file under the smallest size for that keeps its bytes and lends nothing.
TEST(KivdtiDataChunkGeneratorTest, ALocalCopysLargeFileGoesInChunksOfTheBoundWithoutBytes) {
    using ::_kiv::driver::transfer::KivdtLocalCopy;
    constexpr uint64_t L = KivdtLocalCopy::CHUNK_LENGTH_;
    constexpr uint64_t SMALLEST = KivdtLocalCopy::SMALLEST_FILE_;
    static_assert(L % BLOCK == 0 && L > SMALLEST);
    struct Case {
        const char* name;
        uint64_t size;
        // The unread file's chunks; empty: it goes the reading path.
        std::vector<Shape> chunks;
    };
    const std::vector<Case> cases = {
        {"empty", 0, {}},
        {"one byte", 1, {}},
        {"a byte under the smallest", SMALLEST - 1, {}},
        {"the smallest", SMALLEST, {{0, SMALLEST, false, 0}, {SMALLEST, 0, true, SMALLEST}}},
        {"a block over the smallest", SMALLEST + BLOCK,
         {{0, SMALLEST + BLOCK, false, 0}, {SMALLEST + BLOCK, 0, true, SMALLEST + BLOCK}}},
        {"a byte under the bound", L - 1, {{0, L - 1, false, 0}, {L - 1, 0, true, L - 1}}},
        {"the bound", L, {{0, L, false, 0}, {L, 0, true, L}}},
        {"a byte over the bound", L + 1, {{0, L, false, 0}, {L, 1, false, 0}, {L + 1, 0, true, L + 1}}},
        {"three bounds", 3 * L, {{0, L, false, 0}, {L, L, false, 0}, {2 * L, L, false, 0}, {3 * L, 0, true, 3 * L}}},
        {"two bounds and a part block", 2 * L + 7,
         {{0, L, false, 0}, {L, L, false, 0}, {2 * L, 7, false, 0}, {2 * L + 7, 0, true, 2 * L + 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline;
        ASSERT_NO_FATAL_FAILURE(pipeline.build());
        auto localCopy = std::make_shared<KivdtLocalCopy>();
        pipeline.manager.setLocalCopy(localCopy);
        // Holes read as zeros and take no disk: the unread chunks never touch the bytes.
        const std::string path = pipeline.tmp.write("f", "");
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        const uint32_t sequence = pipeline.list(path, "f")->getSequence();
        pipeline.listed();
        // On their own threads: a chunk over the queue's budget waits for the supplier to take it.
        pipeline.start();
        ASSERT_TRUE(pipeline.waitFinished());
        pipeline.stop();
        const std::vector<ChunkSeen> chunks = pipeline.chunksOf(sequence);
        EXPECT_EQ(pipeline.events.named("fileOnReadFinished").size(), 1U);
        if (c.chunks.empty()) {
            EXPECT_EQ(localCopy->lent(), 0U);
            ASSERT_FALSE(chunks.empty());
            uint64_t next = 0;
            for (const ChunkSeen& chunk : chunks) {
                EXPECT_EQ(chunk.offset, next);
                EXPECT_LE(chunk.length, BLOCK);
                EXPECT_TRUE(chunk.length == 0 || chunk.carried) << "a small file's chunk came without its bytes";
                next += chunk.length;
            }
            EXPECT_EQ(next, c.size);
            EXPECT_TRUE(chunks.back().fin);
            continue;
        }
        EXPECT_EQ(localCopy->lent(), 1U);
        EXPECT_GE(localCopy->descriptor(sequence), 0);
        EXPECT_EQ(shapesOf(chunks), c.chunks);
        for (const ChunkSeen& chunk : chunks) {
            EXPECT_FALSE(chunk.carried) << "at " << chunk.offset;
        }
    }
}

}  // namespace
