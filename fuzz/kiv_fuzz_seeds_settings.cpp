// Seeds of the configuration file, transfer filter, transfer output record and file-analysis block
// targets, from the readers' test fixtures, the record writer and the block's pack path; each seed
// goes once through the reader it is meant for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/kiv_cli_unicast_path_list.h"
#include "cli/common/prop/kiv_cli_application_log_property.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "fuzz/kiv_fuzz_seeds.h"
#include "testing/cli/common/prop/kiv_cli_client_configuration_test_support.h"
#include "testing/temp_dir.h"
#include "transfer/kivd_transfer_file_filter.h"
#include "transfer/kivd_transfer_file_filter_merge_file.h"
#include "transfer/kivdt_output.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"
#include "transfer/session/kivd_transfer_files_from_file.h"

namespace kiv_fuzz::seeds {

namespace {

namespace lr = luzo::_rt;
using Bytes = std::vector<uint8_t>;
using _kiv::driver::transfer::KivdtOutputHeader;
using _kiv::driver::transfer::KivdtOutputLines;
using _kiv::driver::transfer::KivdtOutputParser;
using _kiv::driver::transfer::KivdtOutputRecord;
using _kiv::driver::transfer::KivdtOutputRecordFinder;
using _kiv::driver::transfer::filter::KivdTransferFileFilter;
using _kiv::driver::transfer::filter::KivdTransferFileFilterList;
using _kiv::driver::transfer::filter::KivdTransferFileFilterMergeFile;
using _kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;
using _kiv::driver::transfer::session::KivdTransferFilesFromFile;

template <class Read>
void accepted(const std::string& what, Read read) {
    try {
        if (!read()) fail(what + ": not read");
    } catch (const lr::LuzoException& e) {
        fail(what + ": refused: " + e.what());
    }
}

void configurationSeeds() {
    const std::string target = "config_file";
    kiv_testing::TempDir dir;
    dir.write("kiv-common.conf", "TransportTimeout 30\n");
    const std::vector<std::string> files = {
        "# client settings\n\n   \nTransportTimeout 5 # TransportTimeout 6\r\nCompressLevel 9\n"
        "StrictHostKeyChecking Ask\nAcceptableCryptMethod aes128/gcm PLAIN\nAcceptableDigestMethod SHA256 MD5\n",
        "ApplicationLogLevel DEBUG\nApplicationLog ERR FileSize 2M 4\nApplicationStatLog yes FileSize 10M 3\n"
        "TransportStatLog yes DatePattern d\nDiagnosticLog INFO no /var/d\n",
        "WSSOptions \"a b\"\nWSSCipherList 'c  d'\nMaxReceiveFileSize 10G\nMaxReceiveRate 100Mbit\n"
        "InitContentBlockSize 64k\nProtocolVersion 2.4\nHostEncoding UTF16\nTransportCharEncoding utf16 us-ascii\n",
        "Include kiv-common.conf\nFileLockTrials 5\nFileLockTrialInterval 7\nIdentityFile ~/id\n"
        "OCSPRevocationEnabled No\nrequireservercertificatesecurity NO\n",
        // Stored numbers with text after them, read by their leading number.
        "TransportTimeout 180s\nCompressLevel 6x\nFileLockTrials 4tries\nMaxRequestFileEntryAtOnce 12k\n"
        "NumberOfPasswordPrompts -1x\n",
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = "file_" + std::to_string(i);
        writeText(target, name, files[i]);
        const std::string path = dir.write("input.conf", files[i]);
        kiv_cli_testing::ProgramConfiguration configuration;
        configuration.parseConfiguration(path.c_str(), false, false, true);
        if (configuration.getErrorCode() != 0) fail(name + ": " + configuration.getErrorMessage());
    }
    // Values of ApplicationLog alone (as a file, unknown keys).
    for (const std::string text : {"ERR filesize 1k 2", "Alert datepattern yyyy-MM-dd /d", "WARNING no"}) {
        const std::string name = "application_log_" + std::to_string(text.size());
        writeText(target, name, text);
        accepted(name, [&] {
            return std::unique_ptr<_kiv::_cli::_common::prop::KivCLIApplicationLogProperty>(
                       _kiv::_cli::_common::prop::KivCLIApplicationLogProperty::createInstance("l", text, true)) !=
                   nullptr;
        });
    }
}

Bytes filterInput(uint8_t flags, uint8_t rule, uint8_t modifiers, const std::string& text) {
    Bytes bytes = {flags, rule, modifiers};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

void filterSeeds() {
    struct Seed {
        uint8_t isDirectory;
        uint8_t rule;
        uint8_t modifiers;
        std::string line;
        std::string path;
    };
    const std::vector<Seed> seeds = {
        {0, KivdTransferFileFilter::RULE_EXCLUDE_, 0, "- *.o", "d/x.o"},
        {0, KivdTransferFileFilter::RULE_INCLUDE_, 0, "+ keep.o", "./keep.o"},
        {1, KivdTransferFileFilter::RULE_EXCLUDE_, 0, "exclude cache/", "a/cache"},
        {0, KivdTransferFileFilter::RULE_EXCLUDE_, KivdTransferFileFilter::MODIFIER_NEGATE_, "exclude,! *.c", "a.txt"},
        {0, KivdTransferFileFilter::RULE_EXCLUDE_, 0, "exclude a/**", "a/b/c"},
        {0, KivdTransferFileFilter::RULE_HIDE_, 0, "H [^a].txt", "b.txt"},
        {0, KivdTransferFileFilter::RULE_SHOW_, 0, "S a?c", "abc"},
        {0, KivdTransferFileFilter::RULE_PROTECT_, 0, "P /top", "top"},
        {0, KivdTransferFileFilter::RULE_RISK_, 0, "R **/foo", "d/foo"},
        {0, KivdTransferFileFilter::RULE_CLEAR_, 0, "!", "."},
        {0, KivdTransferFileFilter::RULE_EXCLUDE_, KivdTransferFileFilter::MODIFIER_KIV_FILES_, "exclude,H", "x"},
        {0, KivdTransferFileFilter::RULE_MERGE_, 0, ". rules.txt", "x"},
    };
    for (size_t i = 0; i < seeds.size(); ++i) {
        const Seed& s = seeds[i];
        const std::string name = "seed_" + std::to_string(i);
        write("filter_rules", name, filterInput(s.isDirectory, s.rule, s.modifiers, s.line + "\n" + s.path));
        accepted(name, [&] {
            KivdTransferFileFilterList list;
            list.add(KivdTransferFileFilter::validate(s.line, false, false));
            KivdTransferFileFilter received;
            received.setRule(s.rule);
            received.setModifiers(s.modifiers);
            return list.size() == 1;
        });
    }

    kiv_testing::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"rule_lines", "- *.o\n+ src/\n\nexclude,! keep\nH .hidden\n!\nP /etc\n"},
        {"patterns", "*.tmp\ncache/\n+ build/**\n- /core\n"},
        {"files_from", "a.txt\ndir/b\n./c\n\n/abs/path\nname with blanks \n"},
    };
    for (const auto& [name, text] : lists) {
        write("filter_list_files", name, Bytes(text.begin(), text.end()));
        const std::string path = dir.write(name, text);
        accepted(name, [&, kind = name == "patterns" ? KivdTransferFileFilterMergeFile::KIND_EXCLUDE_PATTERNS_
                                                      : static_cast<unsigned char>(0)] {
            if (name == "files_from") {
                std::unique_ptr<KivdTransferFilesFromFile> reader(KivdTransferFilesFromFile::createInstance(path));
                size_t n = 0;
                for (; reader->hasNextPath(); ++n) reader->getNextPath();
                return n == 5;
            }
            std::unique_ptr<KivdTransferFileFilterMergeFile> reader(
                KivdTransferFileFilterMergeFile::createInstance(path, kind));
            KivdTransferFileFilterList rules;
            while (reader->hasNextFileFilter()) rules.add(KivdTransferFileFilter::validate(reader->getNextFileFilter(), false, false));
            return rules.size() == (name == "patterns" ? 4u : 6u);
        });
    }
}

// Operand list files: local paths, remote paths on one server (its name in another case, and
// ":path" entries that take the first one's server), a user name on the first entry only, CRLF
// endings and a line longer than any buffer.
void operandListSeeds() {
    struct Seed {
        std::string name;
        std::string text;
        size_t entries;
        bool remote;
    };
    const std::vector<Seed> seeds = {
        {"local", "a.txt\ndir/b\n./c\n/abs/path\nname with blanks \n", 5, false},
        {"remote", "host:/data/a\n:/data/b\nHOST:/data/c\n", 3, true},
        {"remote_port", "host:2222:/data/a\nhost:2222:b\n", 2, true},
        {"user_first", "alice@host:/a\nhost:/b\n", 2, true},
        {"crlf", "a\r\nb\r\n", 2, false},
        {"long_line", std::string(10000, 'x') + "\n", 1, false},
    };
    kiv_testing::TempDir dir;
    for (const Seed& seed : seeds) {
        writeText("operand_list_file", seed.name, seed.text);
        const std::string path = dir.write(seed.name, seed.text);
        accepted(seed.name, [&] {
            std::unique_ptr<_kiv::_cli::_common::KivUnicastPathList> list(
                _kiv::_cli::_common::KivUnicastPathList::createByLoadFromPath(path, 22, false, true, true));
            return list->getNumberOfTargetFilePaths() == seed.entries &&
                   list->getFirstTargetFilePath()->isRemote() == seed.remote;
        });
    }
}

// Output record files as a run writes them, each read back whole: headers, then records.
void outputRecordSeeds() {
    struct Seed {
        std::string name;
        uint32_t sources;
        std::string text;
        size_t headers;
        size_t records;
    };
    const std::vector<Seed> seeds = {
        {"one_source", 1,
         "SRC host:22:/data\nDST /backup\n" + KivdtOutputLines::record("OK", 0, "FT", 1, 1, 0, "src/a.txt") + "\n" +
             KivdtOutputLines::record("NG", 0xA003, "FT", 2, 1, 0, "src/b") + "\n" +
             KivdtOutputLines::record("OK", 0, "DE", 3, 1, 0, "src") + "\n" +
             KivdtOutputLines::pending("ST", "FT", 4, 1, 0, "src/c") + "\nEXIT 0 REASON 0000\n",
         2, 4},
        {"two_sources", 2,
         "SRC0 /a\nSRC1 /b\nDST /d\n" + KivdtOutputLines::record("OK", 0, "FT", 1, 2, 0, "dir/b") + "\n" +
             KivdtOutputLines::record("NG", 0xA001, "FT", 2, 2, 1, "dir/b") + "\n" +
             KivdtOutputLines::pending("SW", "FT", 0x1A, 2, 1, "dir/c") + "\n" + KivdtOutputLines::omitted("FT", 4) +
             "\nEXIT 0 REASON 0000\n",
         3, 3},
        {"dated", 3,
         "2024/01/02 03:04:05.000006 SRC2 /c\n2024/01/02 03:04:05.000007 TRANSFER 1\n"
         "2024/01/02 03:04:06.000000 " + KivdtOutputLines::record("NG", 0xA003, "FT", 2, 3, 2, "b") + "\r\n" +
             KivdtOutputLines::record("OK", 0, "FT", 0xFFFFFFFF, 3, 1, "evil\nOK 0000 FT 00000009 victim") + "\n",
         2, 1},
        // Operands as the writer escapes them: a line break, a backslash that reads as an escape.
        {"escaped_names", 2,
         "SRC0 " + lr::recordText("127.0.0.1:874:x\nEXIT") + "\nSRC1 " + lr::recordText("/src/\\x0a\xe9") +
             "\nDST " + lr::recordText("/dst\r\xc2\x9b") + "\n" +
             KivdtOutputLines::record("OK", 0, "FT", 1, 2, 1, "a") + "\nEXIT 0 REASON 0000\n",
         3, 1},
        // Operands with spaces, at either end too, and line breaks: each header's value is its whole rest.
        {"spaced_names", 2,
         "SRC0 " + lr::recordText("127.0.0.1:874:my dir/") + "\nSRC1 " + lr::recordText(" two\nEXIT 0 REASON 0000 ") +
             "\n2024/01/02 03:04:05.000006 DST " + lr::recordText("/dst dir/\r x") + "\n" +
             KivdtOutputLines::record("OK", 0, "FT", 1, 2, 0, "a") + "\nEXIT 0 REASON 0000\n",
         3, 1},
    };
    kiv_testing::TempDir dir;
    for (const Seed& seed : seeds) {
        writeText("output_record", seed.name, seed.text);
        const std::string path = dir.write(seed.name, seed.text);
        accepted(seed.name, [&] {
            std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(path, seed.sources));
            parser->reset();
            size_t headers = 0;
            while (std::unique_ptr<KivdtOutputHeader>(parser->createNextHeader())) ++headers;
            parser->reset();
            size_t records = 0;
            std::string last;
            uint32_t lastIndex = 0;
            while (std::unique_ptr<KivdtOutputRecord> record{parser->createNextRecord()}) {
                ++records;
                last = record->getPath();
                lastIndex = record->getSourceIndex();
            }
            std::unique_ptr<KivdtOutputRecordFinder> finder(KivdtOutputRecordFinder::createInstance(parser.get()));
            return headers == seed.headers && records == seed.records &&
                   std::unique_ptr<KivdtOutputRecord>(finder->find(last, lastIndex)) != nullptr;
        });
    }
}

// File-analysis blocks as the receiving side packs them, each read back to the same checksum.
void fileAnalysisSeeds() {
    const unsigned char values[KivdTransferFileAnalysisInfo::NUMBER_OF_ITEM_CHANGES_] = {0x80, 1, 2, 3, 4, 5,
                                                                                         6,    7, 8, 9, 10, 11};
    const Bytes digest = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76};
    struct Seed {
        std::string name;
        unsigned int flags;
        size_t checksumLength;
    };
    const std::vector<Seed> seeds = {
        {"item_changes", KivdTransferFileAnalysisInfo::FLAGS_ITEM_CHANGES_, 0},
        {"checksum", KivdTransferFileAnalysisInfo::FLAGS_CHECKSUM_, 4},
        {"both", KivdTransferFileAnalysisInfo::FLAGS_CHECKSUM_ | KivdTransferFileAnalysisInfo::FLAGS_ITEM_CHANGES_, 16},
        {"none", 0, 0},
    };
    for (const Seed& seed : seeds) {
        accepted(seed.name, [&] {
            std::unique_ptr<KivdTransferFileAnalysisInfo> built(KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(
                seed.flags, values, seed.checksumLength != 0 ? digest.data() : nullptr,
                static_cast<unsigned short>(seed.checksumLength)));
            const Bytes block(built->getBufferPtr(), built->getBufferPtr() + built->getLength());
            write("file_analysis_info", seed.name, block);
            std::unique_ptr<KivdTransferFileAnalysisInfo> read(
                KivdTransferFileAnalysisInfo::createInstance(KivdTransferFileAnalysisInfo::TYPE_, block.data(),
                                                             block.size()));
            return read->getFlags() == seed.flags && read->getChecksumLength() == seed.checksumLength &&
                   (seed.checksumLength == 0 ||
                    Bytes(read->getChecksumPtr(), read->getChecksumPtr() + seed.checksumLength) ==
                        Bytes(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(seed.checksumLength)));
        });
    }
}

}  // namespace

void settingSeeds() {
    configurationSeeds();
    filterSeeds();
    operandListSeeds();
    outputRecordSeeds();
    fileAnalysisSeeds();
}

}  // namespace kiv_fuzz::seeds
