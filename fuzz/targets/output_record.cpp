// The transfer output record file a run leaves for the next one: each line as a record and as a
// header for one to three sources, and the whole input written to a file of its own and read
// through the parser and the record finder; each header's operand, the whole rest of its line, is
// read back from its escaped form. Refusals are exceptions of the runtime; anything else that leaves is a fault.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "transfer/kivdt_output.h"

using _kiv::driver::transfer::KivdtOutputHeader;
using _kiv::driver::transfer::KivdtOutputLines;
using _kiv::driver::transfer::KivdtOutputParser;
using _kiv::driver::transfer::KivdtOutputRecord;
using _kiv::driver::transfer::KivdtOutputRecordFinder;
namespace lr = luzo::_rt;

namespace {

// One file for the process, removed when it ends.
struct InputFile {
    std::string path;
    InputFile() {
        char name[] = "/tmp/kiv_fuzz_output_record.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path = name;
    }
    ~InputFile() { unlink(path.c_str()); }
    void write(const uint8_t* data, size_t size) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    }
};

bool hasControl(const std::string& text) {
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

bool same(const KivdtOutputRecord& a, const KivdtOutputRecord& b) {
    return a.getResult() == b.getResult() && a.getReason() == b.getReason() &&
           a.getOperationType() == b.getOperationType() && a.getSequence() == b.getSequence() &&
           a.getSourceIndex() == b.getSourceIndex() && a.getPath() == b.getPath();
}

// A record the reader accepts holds none of the bytes the writer never writes (a NUL among them),
// its result is one whole word that both sides read alike, and written again by the writer it
// reads back the same.
void rewrite(const KivdtOutputRecord& record, uint32_t numberOfSources) {
    if (record.getSourceIndex() != 0 && record.getSourceIndex() >= numberOfSources) __builtin_trap();
    if (hasControl(record.getPath()) || hasControl(record.getResult()) || hasControl(record.getOperationType())) {
        __builtin_trap();
    }
    const std::string& result = record.getResult();
    const int words = (record.hasResult("OK") ? 1 : 0) + (record.hasResult("NG") ? 1 : 0) +
                      (record.hasResult("SW") ? 1 : 0) + (record.hasResult("ST") ? 1 : 0);
    if (words != 1 || result.size() != 2) __builtin_trap();
    const bool pending = record.hasResult("SW") || record.hasResult("ST");
    const std::string line =
        pending ? KivdtOutputLines::pending(result, record.getOperationType(), record.getSequence(), numberOfSources,
                                            record.getSourceIndex(), record.getPath())
                : KivdtOutputLines::record(result, record.getReason(), record.getOperationType(),
                                           record.getSequence(), numberOfSources, record.getSourceIndex(),
                                           record.getPath());
    std::unique_ptr<KivdtOutputRecord> again(KivdtOutputRecord::createInstance(line, numberOfSources));
    if (!again || !same(record, *again)) __builtin_trap();
}

// A header's operand is read back as the writer escaped it: the text it stands for, written again,
// holds no byte that could end a line and reads back the same.
void readBack(const std::string& value) {
    const std::string text = lr::readRecordText(value);
    if (text.find('\0') != std::string::npos) return;
    const std::string written = lr::recordText(text);
    if (hasControl(written) || lr::readRecordText(written) != text) __builtin_trap();
}

// A header's value is all the rest of its line, spaces and all: it ends the line, holds more than
// spaces, and written again after a keyword it reads back whole.
void wholeValue(const KivdtOutputHeader& header) {
    const std::string& line = header.getDescription();
    const std::string& value = header.getValue();
    if (value.find_first_not_of(' ') == std::string::npos || line.size() <= value.size() ||
        line.compare(line.size() - value.size(), value.size(), value) != 0) {
        __builtin_trap();
    }
    std::unique_ptr<KivdtOutputHeader> again(KivdtOutputHeader::createInstance("DST " + value, 1));
    if (!again || again->getValue() != value) __builtin_trap();
}

void describe(const KivdtOutputHeader& header) {
    if (header.getType() < 1 || header.getType() > 3) __builtin_trap();
    header.getTypeAsString();
    header.getIndex();
    readBack(header.getValue());
    wholeValue(header);
    header.getDescription();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        for (uint32_t n = 0; n <= 3; ++n) {
            try {
                std::unique_ptr<KivdtOutputRecord> record(KivdtOutputRecord::createInstance(line, n));
                if (record) rewrite(*record, n);
            } catch (const lr::LuzoException&) {
            }
            try {
                std::unique_ptr<KivdtOutputHeader> header(KivdtOutputHeader::createInstance(line, n));
                if (header) describe(*header);
            } catch (const lr::LuzoException&) {
            }
        }
        start = end + 1;
    }

    static const InputFile file;
    file.write(data, size);
    for (uint32_t n = 0; n <= 3; ++n) {
        try {
            std::unique_ptr<KivdtOutputParser> parser(KivdtOutputParser::createInstance(file.path, n));
            parser->reset();
            while (std::unique_ptr<KivdtOutputHeader> header{parser->createNextHeader()}) describe(*header);
            parser->reset();
            std::vector<std::pair<std::string, uint32_t>> transferred;
            while (std::unique_ptr<KivdtOutputRecord> record{parser->createNextRecord()}) {
                if (record->getOperationType() == "FT") {
                    transferred.emplace_back(record->getPath(), record->getSourceIndex());
                }
            }
            // The finder resets the parser itself; each asks for what the file holds, last first
            // so the rest comes from its cache, and once for a name it cannot hold.
            std::unique_ptr<KivdtOutputRecordFinder> finder(KivdtOutputRecordFinder::createInstance(parser.get()));
            for (auto it = transferred.rbegin(); it != transferred.rend(); ++it) {
                std::unique_ptr<KivdtOutputRecord> found(finder->find(it->first, it->second));
                if (found && (found->getPath() != it->first || found->getSourceIndex() != it->second)) {
                    __builtin_trap();
                }
            }
            std::unique_ptr<KivdtOutputRecord> none(finder->find("a b", 0));
            if (none) __builtin_trap();  // a path field holds no blank
        } catch (const lr::LuzoException&) {
        }
    }
    return 0;
}
