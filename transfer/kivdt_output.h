#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace _kiv::driver::transfer {

// The line forms of the output record file, for every writer of it.
class KivdtOutputLines {
public:
    // "%s %04X %s %08X [SRC%u ]%s": the source field only with two or more sources.
    static std::string record(const std::string& result, uint16_t reason, const std::string& code, uint32_t sequence,
                              uint32_t numberOfSources, uint32_t sourceIndex, const std::string& path);
    // "%s ---- %s %08X [SRC%u ]%s".
    static std::string pending(const std::string& result, const std::string& code, uint32_t sequence,
                               uint32_t numberOfSources, uint32_t sourceIndex, const std::string& path);
    // "SW ---- %s %llu FILES OMITTED".
    static std::string omitted(const std::string& code, unsigned long long count);
    // The path as written: control characters become "?" so that a name cannot start a line of its own.
    static std::string pathField(const std::string& path);
};

// Root of the parsers of the output record file.
class KivdTransferOutputParser {
public:
    virtual ~KivdTransferOutputParser() = default;
    virtual void reset() = 0;
    // New objects the caller owns, or null at the end.
    virtual class KivdtOutputHeader* createNextHeader() = 0;
    virtual class KivdtOutputRecord* createNextRecord() = 0;
};

class KivdtOutputHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtOutputHeader";
    static const std::string SRC_;
    static const std::string DST_;
    static const std::string TRANSFER_;

    // Null when the line is no header; a malformed source header raises.
    static KivdtOutputHeader* createInstance(const std::string& line, uint32_t numberOfSources);
    // Type 1 source, 2 destination, 3 transfer; any other raises LuzoIllegalArgumentException.
    static KivdtOutputHeader* createInstance(int32_t type, uint32_t index, const std::string& value);

    int32_t getType() const { return type_; }
    const std::string& getTypeAsString() const { return typeString_; }
    uint32_t getIndex() const { return index_; }
    const std::string& getValue() const { return value_; }
    const std::string& getDescription() const { return description_; }

private:
    KivdtOutputHeader(int32_t type, uint32_t index, const std::string& value, const std::string& description);

    int32_t type_;
    std::string typeString_;
    uint32_t index_;
    std::string value_;
    std::string description_;
};

class KivdtOutputRecord {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtOutputRecord";

    // Null when the line is no record.
    static KivdtOutputRecord* createInstance(const std::string& line, uint32_t numberOfSources);
    static KivdtOutputRecord* createInstance(const std::string& result, uint16_t reason,
                                             const std::string& operationType, uint32_t sequence,
                                             uint32_t sourceIndex, const std::string& path);

    const std::string& getResult() const { return result_; }
    // The result is this whole word, without regard to case; what each side decides on.
    bool hasResult(const char* word) const;
    uint16_t getReason() const { return reason_; }
    const std::string& getOperationType() const { return operationType_; }
    uint32_t getSequence() const { return sequence_; }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    const std::string& getPath() const { return path_; }

private:
    KivdtOutputRecord() = default;

    std::string result_;
    uint16_t reason_ = 0;
    std::string operationType_;
    uint32_t sequence_ = 0;
    uint32_t sourceIndex_ = 0;
    std::string path_;
};

// Reads the file line by line, each line whole: the tail of a long one never reads as a line of
// its own. A line longer than LINE_LIMIT_ is passed over as one that no writer writes.
class KivdtOutputParser : public KivdTransferOutputParser {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtOutputParser";
    static constexpr size_t LINE_LIMIT_ = 1 << 20;

    static KivdtOutputParser* createInstance(const std::string& path, uint32_t numberOfSources);
    ~KivdtOutputParser() override;

    // LuzoFileNotFoundException "Opening a file to read the application output." when it cannot be opened.
    void reset() override;
    // LuzoIllegalStateException without an open file.
    KivdtOutputHeader* createNextHeader() override;
    KivdtOutputRecord* createNextRecord() override;

private:
    KivdtOutputParser(const std::string& path, uint32_t numberOfSources);
    bool _nextLine(std::string& line);

    FILE* file_ = nullptr;
    std::string path_;
    uint32_t numberOfSources_;
};

// The last run's record of a file, read on demand; records passed over wait in a cache (at most
// 100,000) keyed by their exact path.
class KivdtOutputRecordFinder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtOutputRecordFinder";
    static constexpr size_t MAX_CACHED_RECORDS_ = 100000;

    // The parser is borrowed and reset; null raises LuzoNullPointerException.
    static KivdtOutputRecordFinder* createInstance(KivdTransferOutputParser* parser);
    ~KivdtOutputRecordFinder() = default;

    // Owned by the caller, or null.
    KivdtOutputRecord* find(const std::string& path, uint32_t sourceIndex);
    // Paths match without regard to case, for records of a volume that ignores case.
    void setIgnoreCase(bool ignoreCase) { ignoreCase_ = ignoreCase; }

private:
    explicit KivdtOutputRecordFinder(KivdTransferOutputParser* parser);

    KivdTransferOutputParser* parser_;
    bool ignoreCase_ = false;
    // By path (its name key) and source: several sources can each have a record of one path.
    std::map<std::pair<std::string, uint32_t>, std::unique_ptr<KivdtOutputRecord>> cache_;
};

}  // namespace _kiv::driver::transfer
