#include "library/output/kiv_transfer_output_parser.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace kiv::output::parser {

KivTransferOutputHeader* KivTransferOutputHeader::createInstance(int32_t type, const std::string& value,
                                                                 uint32_t index) {
    try {
        return new KivTransferOutputHeader(type, index, value);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

std::string KivTransferOutputHeader::getPathDescription(const std::string& hostname, uint16_t port,
                                                        const std::string& path) {
    if (hostname.empty()) {
        return path;
    }
    std::string description = hostname + ":" + std::to_string(port);
    if (!path.empty()) {
        description.append(":").append(path);
    }
    return description;
}

KivTransferOutputHeader::KivTransferOutputHeader(int32_t type, uint32_t index, const std::string& value)
    : type_(type), index_(index), value_(value) {}

KivTransferOutputRecord* KivTransferOutputRecord::createInstance(const std::string& result, uint16_t reason,
                                                                 const std::string& operationType,
                                                                 uint32_t sequence, uint32_t sourceIndex,
                                                                 const std::string& path) {
    try {
        return new KivTransferOutputRecord(result, reason, operationType, sequence, sourceIndex, path);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivTransferOutputRecord::KivTransferOutputRecord(const std::string& result, uint16_t reason,
                                                 const std::string& operationType, uint32_t sequence,
                                                 uint32_t sourceIndex, const std::string& path)
    : result_(result),
      reason_(reason),
      operationType_(operationType),
      sequence_(sequence),
      sourceIndex_(sourceIndex),
      path_(path) {}

}  // namespace kiv::output::parser
