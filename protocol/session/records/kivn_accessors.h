#pragma once

// Accessor forms of the node-properties classes. Each class keeps its plain values in one record
// `v_`, so that copying and resetting take every value at once; these macros give each value its
// getter and setter under the names the rest of the engine uses. Texts come back by constant
// reference. The VIRTUAL forms are for the common node properties, whose accessors are virtual.

#include <cstdint>
#include <string>

namespace _kiv::node {

// The rolling settings of one log or statistics file.
struct KivnRolling {
    bool inFileSize = false;
    bool inDatePattern = false;
    int64_t fileSize = 0;
    int32_t numberOfBackups = 0;
    std::string datePattern;
};

}  // namespace _kiv::node

#define KIVN_GETTER_(virt, type, getter, field) \
    virt type getter() const { return v_.field; }
#define KIVN_VALUE_(virt, type, getter, setter, field) \
    KIVN_GETTER_(virt, type, getter, field)            \
    virt void setter(type value) { v_.field = value; }
#define KIVN_TEXT_GETTER_(virt, getter, field) \
    virt const std::string& getter() const { return v_.field; }
#define KIVN_TEXT_(virt, getter, setter, field) \
    KIVN_TEXT_GETTER_(virt, getter, field)      \
    virt void setter(const std::string& value) { v_.field = value; }
#define KIVN_VALUE(type, getter, setter, field) KIVN_VALUE_(, type, getter, setter, field)
#define KIVN_GETTER(type, getter, field) KIVN_GETTER_(, type, getter, field)
#define KIVN_TEXT(getter, setter, field) KIVN_TEXT_(, getter, setter, field)
#define KIVN_TEXT_GETTER(getter, field) KIVN_TEXT_GETTER_(, getter, field)

#define KIVN_VIRTUAL_VALUE(type, getter, setter, field) KIVN_VALUE_(virtual, type, getter, setter, field)
#define KIVN_VIRTUAL_GETTER(type, getter, field) KIVN_GETTER_(virtual, type, getter, field)
#define KIVN_VIRTUAL_TEXT(getter, setter, field) KIVN_TEXT_(virtual, getter, setter, field)
#define KIVN_VIRTUAL_TEXT_GETTER(getter, field) KIVN_TEXT_GETTER_(virtual, getter, field)
