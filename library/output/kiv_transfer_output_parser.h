#pragma once

#include <cstdint>
#include <string>

// How a program supplies the records of a previous run (the input of a resumed transfer) from a
// source of its own.
namespace kiv::output::parser {

class KivTransferOutputHeader {
public:
    static constexpr const char* CLAZZ = "kiv::output::parser::KivTransferOutputHeader";

    // A new header the caller deletes; note the order: type, value, index.
    static KivTransferOutputHeader* createInstance(int32_t type, const std::string& value, uint32_t index);
    // "HOST:PORT:PATH", "HOST:PORT" for an empty path, or the path alone without a host name.
    static std::string getPathDescription(const std::string& hostname, uint16_t port, const std::string& path);

    KivTransferOutputHeader(int32_t type, uint32_t index, const std::string& value);
    virtual ~KivTransferOutputHeader() = default;

    // The header kind of the output record file: 1 source, 2 destination, 3 transfer.
    int32_t getType() const { return type_; }
    // The source index of a source header.
    uint32_t getIndex() const { return index_; }
    const std::string& getValue() const { return value_; }

private:
    int32_t type_;
    uint32_t index_;
    std::string value_;
};

class KivTransferOutputRecord {
public:
    static constexpr const char* CLAZZ = "kiv::output::parser::KivTransferOutputRecord";

    // A new record the caller deletes.
    static KivTransferOutputRecord* createInstance(const std::string& result, uint16_t reason,
                                                   const std::string& operationType, uint32_t sequence,
                                                   uint32_t sourceIndex, const std::string& path);

    KivTransferOutputRecord(const std::string& result, uint16_t reason, const std::string& operationType,
                            uint32_t sequence, uint32_t sourceIndex, const std::string& path);
    virtual ~KivTransferOutputRecord() = default;

    const std::string& getResult() const { return result_; }
    uint16_t getReason() const { return reason_; }
    // The two-letter record code, such as "FT".
    const std::string& getOperationType() const { return operationType_; }
    uint32_t getSequence() const { return sequence_; }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    const std::string& getPath() const { return path_; }

private:
    std::string result_;
    uint16_t reason_;
    std::string operationType_;
    uint32_t sequence_;
    uint32_t sourceIndex_;
    std::string path_;
};

// A program's reader of a previous run. createNextHeader and createNextRecord hand over a new
// object the caller deletes, or null at the end.
class KivTransferOutputParser {
public:
    KivTransferOutputParser() = default;
    virtual ~KivTransferOutputParser() = default;

    virtual void reset() = 0;
    virtual KivTransferOutputHeader* createNextHeader() = 0;
    virtual KivTransferOutputRecord* createNextRecord() = 0;
};

}  // namespace kiv::output::parser
