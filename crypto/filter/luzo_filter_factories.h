#pragma once

#include <string>

#include "crypto/filter/luzo_stream_transformation_filter.h"

namespace luzo::crypto::_filter {

// Picks the algorithm ("AES", "RSA", "DESede", "DES", "Blowfish", any letter case) and
// hands mode and padding to that algorithm's factory. Each make returns a new filter,
// owned by the caller; a refused name makes nothing.
class LuzoStreamTransformationFilterFactory {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::LuzoStreamTransformationFilterFactory";
    static LuzoStreamTransformationFilter* make(const std::string& algorithm, const std::string& mode,
                                                const std::string& padding);
};

class LuzoAESFilterFactory {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::LuzoAESFilterFactory";
    static LuzoStreamTransformationFilter* make(const std::string& mode, const std::string& padding);
};

class LuzoDESFilterFactory {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::LuzoDESFilterFactory";
    static LuzoStreamTransformationFilter* make(const std::string& mode, const std::string& padding);
};

class LuzoDES_EDE3FilterFactory {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::LuzoDES_EDE3FilterFactory";
    static LuzoStreamTransformationFilter* make(const std::string& mode, const std::string& padding);
};

class LuzoBlowfishFilterFactory {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::LuzoBlowfishFilterFactory";
    static LuzoStreamTransformationFilter* make(const std::string& mode, const std::string& padding);
};

class LuzoRSAFilterFactory {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::_filter::LuzoRSAFilterFactory";
    static LuzoStreamTransformationFilter* make(const std::string& mode, const std::string& padding);
};

}  // namespace luzo::crypto::_filter
